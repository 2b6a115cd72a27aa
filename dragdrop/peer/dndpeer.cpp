// dndpeer: the other process of the drag manager's tests and benchmark. As a receiver it reads
// every drop in full and reports it; as a sender it drags onto a window it is told; as a
// hostile peer it sends malformed drag messages it is told. Reports go back by WM_COPYDATA.
#include "dndkit.h"
#include "dnd_state.h"
#include "drag_seam.h"
#include "drag_wire.h"
#include "peer_messages.h"
#include "sender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace {

HWND controller = nullptr;
HWND mainWindow = nullptr;
HWND secondWindow = nullptr;
// Messages seen since the last drop, in arrival order. PeerReceive reports and clears it, so a
// drag that comes and goes without a drop still shows up in the next drop's report.
std::string tracking;
std::string script;      // how this window answers queries as a hostile source
int repliesReceived = 0; // drag replies that reached the main window

// Drags over a scripted path: the source window first, then the target, then the button-up.
class PeerSeam : public dnd::DragSeam {
public:
    HWND source = nullptr;
    HWND target = nullptr;
    int moves = 0;
    int steps = 0;
    // Stands over the source (100,100) until the first step has set moves, then over the target
    // (200,100). WindowAt splits at x = 200, so 100 gives the source and both 200 and 201 give the
    // target.
    BOOL CursorPos(POINT* point) override {
        *point = POINT{moves > 0 ? 200 : 100, 100};
        return TRUE;
    }
    HWND WindowAt(POINT point) override { return point.x >= 200 ? target : source; }
    // Each call plays one step by feeding HandleDragMouse directly, so no real mouse input is
    // needed. moves is set before the first event, so that CursorPos already agrees with the point
    // being handled. A fourth call finds the script used up and returns -1.
    int WaitMouseMessage(HWND, MSG*) override {
        switch (steps++) {
        case 0:
            moves = 1;
            dnd::HandleDragMouse(WM_MOUSEMOVE, POINT{200, 100});
            return 1;
        case 1:
            dnd::HandleDragMouse(WM_MOUSEMOVE, POINT{201, 100});
            return 1;
        case 2:
            dnd::HandleDragMouse(WM_LBUTTONUP, POINT{201, 100});
            return 1;
        default:
            return -1;
        }
    }
    void Pause(DWORD) override {}
};

int32_t __cdecl PeerTracking(int32_t message, HWND, UINT_PTR, uint32_t) {
    tracking += std::to_string(message) + " ";
    return 0;
}

// piece is the number WinMain registered with this handler, used as the piece size for
// ReadWholeDrag. The report goes out by SendMessage, so the controller has handled it before this
// handler returns.
int32_t __cdecl PeerReceive(HWND, UINT_PTR piece, uint32_t drag) {
    std::string report =
        "drop\ntracking " + tracking + "\n" + dndpeer::ReadWholeDrag(drag, uint32_t(piece));
    POINT mouse{}, pinned{};
    int32_t r = GetDragMouse(drag, &mouse, &pinned);
    report += "mouse " + std::to_string(r) + " " + std::to_string(mouse.x) + " " +
              std::to_string(mouse.y) + "\n";
    dndpeer::SendText(controller, dndpeer::kPeerReport, mainWindow, report);
    tracking.clear();
    return 0;
}

// Dragging from this process onto target; size 0 drags the four test items.
LRESULT DragOnto(HWND target, uint32_t size) {
    // The seam is a local object, so it has to be unset again before this function returns.
    PeerSeam seam;
    seam.source = mainWindow;
    seam.target = target;
    dnd::SetSeam(&seam);
    uint32_t drag = 0;
    int32_t r = NewDrag(&drag);
    std::string report = "dragged " + std::to_string(r);
    if (r == 0) {
        // Declared outside the branch so that the buffer handed to AddDragItemFlavor still exists
        // during TrackDrag and DisposeDrag.
        std::vector<uint8_t> bytes;
        if (size) {
            bytes.resize(size);
            // The low byte of i * 7 repeats every 256 bytes, so i >> 10 is added to tell the
            // kilobytes apart: byte 0 is 0, while byte 1024 is 0 + 1 = 1. A block delivered from a
            // wrong kilobyte then changes the data.
            for (uint32_t i = 0; i < size; ++i)
                bytes[i] = uint8_t(i * 7 + (i >> 10));
            AddDragItemFlavor(drag, 1, 0x58525466, bytes.data(), size, 0);
        } else {
            dndpeer::MakeTestDrag(drag);
        }
        r = TrackDrag(drag);
        // The second number is there only when NewDrag succeeded: "dragged 0 0" against a lone
        // error code.
        report += " " + std::to_string(r);
        DisposeDrag(drag);
    }
    dnd::SetSeam(nullptr);
    dndpeer::SendText(controller, dndpeer::kPeerReport, mainWindow, report);
    return 0;
}

// Hostile: sends one raw drag message with a record of size bytes (filled from a valid one).
LRESULT SendRaw(HWND target, unsigned code, uint32_t size, uint32_t targetField, HWND from) {
    dnd::DragRecord record;
    record.source = dnd::FromHandle(mainWindow);
    record.target = targetField;
    record.drag = 1;
    // Never smaller than a record, because EncodeDragRecord writes a full one. A size of 4 still
    // encodes everything but sends only the first 4 bytes; a larger size sends 0xA5 after the
    // record.
    std::vector<uint8_t> bytes(std::max<uint32_t>(size, dnd::kDragRecordSize), 0xA5);
    dnd::EncodeDragRecord(
        record, std::span<uint8_t, dnd::kDragRecordSize>(bytes.data(), dnd::kDragRecordSize));
    COPYDATASTRUCT cds{dnd::kCodeBase + code, size, size ? bytes.data() : nullptr};
    return SendMessageA(target, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&cds));
}

// A query this process sends as a hostile receiver.
LRESULT SendQuery(HWND source, unsigned code, uint32_t size, const dnd::DragRecord& record,
                  HWND from) {
    std::vector<uint8_t> bytes(std::max<uint32_t>(size, dnd::kDragRecordSize), 0);
    dnd::EncodeDragRecord(
        record, std::span<uint8_t, dnd::kDragRecordSize>(bytes.data(), dnd::kDragRecordSize));
    COPYDATASTRUCT cds{dnd::kCodeBase + code, size, bytes.data()};
    return SendMessageA(source, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&cds));
}

LRESULT Reply(HWND to, HWND from, unsigned code, const void* data, uint32_t size) {
    COPYDATASTRUCT cds{dnd::kCodeBase + code, size, const_cast<void*>(data)};
    return SendMessageA(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&cds));
}

// Answers a query as the script says, reporting the result of every reply it sent.
LRESULT HostileAnswer(HWND asking, unsigned code) {
    dnd::DragRecord answer;
    answer.sizeOrWanted = 100;
    uint8_t record[dnd::kDragRecordSize];
    dnd::EncodeDragRecord(answer, record);
    std::vector<LRESULT> results;
    if (script == "replies" && code == dnd::kQueryDataSize) {
        // The order matters: the two wrong replies come while the query is still open, and the
        // last one comes after the genuine reply. The results are reported in this same order.
        results.push_back(Reply(asking, secondWindow, 0x24, record, 36)); // unrelated window
        results.push_back(Reply(asking, mainWindow, 0x23, record, 36));   // wrong code
        results.push_back(Reply(asking, mainWindow, 0x24, record, 36));   // genuine
        results.push_back(Reply(asking, mainWindow, 0x24, record, 36));   // second
    } else if (script == "replies" && code == dnd::kQueryData) {
        // Far more than the 100 bytes named in the answer to the size query.
        std::vector<uint8_t> big(4096, 0xEE);
        results.push_back(Reply(asking, mainWindow, 0x25, big.data(), 4096));
    } else if (script == "replies" && code == dnd::kQueryMouse) {
        uint8_t block[dnd::kMouseBlockSize] = {};
        results.push_back(Reply(asking, mainWindow, 0x26, block, 27));
    } else if (script == "replies" && code == dnd::kQueryBounds) {
        uint8_t block[dnd::kBoundsBlockSize] = {};
        results.push_back(Reply(asking, mainWindow, 0x28, block, 15));
    }
    std::string report = "replied";
    for (LRESULT r : results)
        report += " " + std::to_string(r);
    dndpeer::SendText(controller, dndpeer::kPeerReport, mainWindow, report);
    return 0;
}

// A source whose thread never takes a message: it sends an enter to target and, until that
// send returns, processes nothing (not even queries about its own drag). Reports
// "hung-enter <sent> <result>".
DWORD WINAPI HungSource(LPVOID context) {
    HWND target = static_cast<HWND>(context);
    // The window belongs to the thread that creates it, so messages for it wait on this thread and
    // not on the peer's main loop.
    HWND source = CreateWindowExA(0, "DndPeerHung", "hung", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    dnd::DragRecord record;
    record.source = dnd::FromHandle(source);
    record.target = dnd::FromHandle(target);
    record.drag = 1;
    uint8_t bytes[dnd::kDragRecordSize];
    dnd::EncodeDragRecord(record, bytes);
    COPYDATASTRUCT cds{dnd::kCodeBase + dnd::kEnter, dnd::kDragRecordSize, bytes};
    DWORD_PTR result = 0;
    // SMTO_BLOCK keeps this thread from handling incoming sends while it waits, which a plain
    // SendMessage would do. The wait is limited to 60 seconds; a zero return means it timed out or
    // failed.
    LRESULT sent = SendMessageTimeoutA(target, WM_COPYDATA, reinterpret_cast<WPARAM>(source),
                                       reinterpret_cast<LPARAM>(&cds), SMTO_BLOCK, 60000, &result);
    dndpeer::SendText(controller, dndpeer::kPeerReport, source,
                      "hung-enter " + std::to_string(sent != 0) + " " + std::to_string(result));
    // Destroyed only after the report, which names this window as its sender.
    DestroyWindow(source);
    return 0;
}

// Runs inside the controller's SendMessage, so the return value is the controller's answer and a
// drag is over before the controller continues. An unknown verb gives -1.
LRESULT Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "drag") {
        // The form is "drag <target hex> <size>". std::hex sticks to the stream, so std::dec has
        // to come before the size: "drag 10 10" means window 16 and 10 bytes. Without a size it
        // stays 0.
        unsigned long target = 0, size = 0;
        in >> std::hex >> target >> std::dec >> size;
        return DragOnto(dnd::ToHandle(uint32_t(target)), uint32_t(size));
    }
    if (verb == "raw") {
        // raw <target hex> <code hex> <size> <target field hex> <from: main|second>
        unsigned long target = 0, code = 0, size = 0, field = 0;
        std::string from;
        in >> std::hex >> target >> code >> std::dec >> size >> std::hex >> field >> from;
        return SendRaw(dnd::ToHandle(uint32_t(target)), unsigned(code), uint32_t(size),
                       uint32_t(field), from == "second" ? secondWindow : mainWindow);
    }
    if (verb == "query") {
        // query <source hex> <code hex> <size> <drag> <item> <index> <offset> <wanted> <from>
        unsigned long source = 0, code = 0, size = 0, drag = 0, item = 0, index = 0;
        unsigned long offset = 0, wanted = 0;
        std::string from;
        in >> std::hex >> source >> code >> std::dec >> size >> drag >> item >> index >> offset >>
            wanted >> from;
        dnd::DragRecord record;
        record.source = uint32_t(source);
        record.target = dnd::FromHandle(mainWindow);
        record.drag = uint32_t(drag);
        record.item = uint32_t(item);
        // One number from the command fills both index fields, cut to 16 bits.
        record.itemIndex = uint16_t(index);
        record.flavorIndex = uint16_t(index);
        // The type is fixed; the command line has no field for it.
        record.type = 0x54455854;
        record.flagsOrOffset = uint32_t(offset);
        record.sizeOrWanted = uint32_t(wanted);
        return SendQuery(dnd::ToHandle(uint32_t(source)), unsigned(code), uint32_t(size), record,
                         from == "second" ? secondWindow : mainWindow);
    }
    if (verb == "hang") {
        // hang <target hex>
        unsigned long target = 0;
        in >> std::hex >> target;
        // A thread of its own lets the main thread go on taking messages. The command therefore
        // answers 0 at once, and the "hung-enter" report follows later.
        HANDLE thread =
            CreateThread(nullptr, 0, HungSource, dnd::ToHandle(uint32_t(target)), 0, nullptr);
        if (!thread)
            return -1;
        // Gives up only the handle; the thread runs on.
        CloseHandle(thread);
        return 0;
    }
    if (verb == "script") {
        in >> script;
        return 0;
    }
    if (verb == "replies") {
        // Reading also resets, so the answer counts the replies since the previous "replies"
        // command.
        int count = repliesReceived;
        repliesReceived = 0;
        return count;
    }
    if (verb == "quit") {
        // Only ends the loop in WinMain once this handler has returned, so the controller still
        // gets its answer.
        PostQuitMessage(0);
        return 0;
    }
    return -1;
}

// Both windows take commands, but only mainWindow looks at drag messages. Commands are tried
// first, as both kinds arrive as WM_COPYDATA.
LRESULT CALLBACK PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::string text;
    if (message == WM_COPYDATA && dndpeer::TextOf(lParam, dndpeer::kPeerCommand, &text))
        return Command(text);
    if (message == WM_COPYDATA && lParam && window == mainWindow) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if ((cds->dwData & dnd::kCodeMask) == dnd::kCodeBase) {
            unsigned code = unsigned(cds->dwData & 0xFF);
            // Counted replies still go on to DefWindowProcA. Queries are answered here only while
            // a script is set; otherwise they go there too.
            if (code >= 0x20 && code <= 0x28)
                ++repliesReceived;
            if (code >= 0x10 && code <= 0x18 && !script.empty())
                return HostileAnswer(reinterpret_cast<HWND>(wParam), code);
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    unsigned long controllerValue = 0;
    char mode[32] = {};
    unsigned long piece = 1024;
    // The controller window and the mode are required, the piece size is optional: "3f0a receiver
    // 4096". The limit of 31 leaves room for the terminator in mode.
    if (std::sscanf(commandLine, "%lx %31s %lu", &controllerValue, mode, &piece) < 2)
        return 2;
    controller = dnd::ToHandle(uint32_t(controllerValue));
    WNDCLASSA wc{};
    wc.lpfnWndProc = PeerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DndPeerWindow";
    RegisterClassA(&wc);
    WNDCLASSA hung{};
    // The hung window gets the default procedure, so it takes no commands and counts no replies.
    hung.lpfnWndProc = DefWindowProcA;
    hung.hInstance = instance;
    hung.lpszClassName = "DndPeerHung";
    RegisterClassA(&hung);
    mainWindow = CreateWindowExA(0, wc.lpszClassName, "peer", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                                 nullptr, nullptr, instance, nullptr);
    secondWindow = CreateWindowExA(0, wc.lpszClassName, "peer 2", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                   200, nullptr, nullptr, instance, nullptr);
    // Handlers are installed before the ready report, so the controller cannot start a drop that
    // would miss them. Other modes just wait for commands.
    if (std::strcmp(mode, "receiver") == 0) {
        InstallTrackingHandler(PeerTracking, mainWindow, 0);
        InstallReceiveHandler(PeerReceive, mainWindow, piece);
    }
    // Needs at most 24 bytes: "ready ", two values of up to 8 hex digits, a space and the
    // terminator.
    char ready[64];
    std::snprintf(ready, sizeof ready, "ready %lx %lx", (unsigned long)dnd::FromHandle(mainWindow),
                  (unsigned long)dnd::FromHandle(secondWindow));
    dndpeer::SendText(controller, dndpeer::kPeerReport, mainWindow, ready);
    MSG msg;
    // Messages sent from other processes reach PeerProc inside GetMessageA, without being returned
    // by it. The loop ends on a quit and also on an error (-1).
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
