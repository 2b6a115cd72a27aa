// dnd_transfer: how fast a receiver reads flavor data from a sender in another process (the
// peer program), piece by piece over WM_COPYDATA, from 1 KB to 16 MB. Anchor in the same run:
// bare WM_COPYDATA messages of the piece size to the peer, as many as carry the same bytes.
// Targets: the 16 MB read within 2 times the bare messages, and its growth from 1 MB within
// 1.3 times theirs. Each read is timed in turns with its bare messages, nine rounds after a
// warm-up, so that a change in the machine's load falls on both alike; the growth is then the
// quotient of two such ratios. Every read must answer the whole flavor. The same read inside one
// process is printed too, without a target.
#include "bench_main.h"
#include "bench_report.h"
#include "dndkit.h"
#include "dnd_state.h"
#include "drag_seam.h"
#include "peer_messages.h"
#include "protocol.h"
#include "sender.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> reports;
bench::Sample readSample;
uint32_t readSize = 0;
bool readOk = false;
// While set, each read is timed in turns with bare messages of the piece size carrying as many
// bytes to peer (which ignores them), and bareSample gets their figure.
HWND barePeer = nullptr;
HWND bareFrom = nullptr;
bench::Sample bareSample;
constexpr int kRuns = 9;

LRESULT CALLBACK ControllerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::string text;
    if (message == WM_COPYDATA && dndpeer::TextOf(lParam, dndpeer::kPeerReport, &text)) {
        reports.push_back(text);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int32_t __cdecl Accept(int32_t, HWND, UINT_PTR, uint32_t) {
    return 0;
}

// Bare messages of the piece size to peer, as many as carry size bytes.
void SendBare(uint32_t size) {
    static const std::vector<uint8_t> block(dnd::kMaxPiece, 0x5A);
    for (uint32_t at = 0; at < size; at += dnd::kMaxPiece) {
        COPYDATASTRUCT cds{0x42415245, DWORD(std::min(dnd::kMaxPiece, size - at)),
                           const_cast<uint8_t*>(block.data())};
        SendMessageA(barePeer, WM_COPYDATA, reinterpret_cast<WPARAM>(bareFrom),
                     reinterpret_cast<LPARAM>(&cds));
    }
}

// Reads the dropped flavor whole: a warm-up read, then the timed ones, in turns with the bare
// messages when they are asked for.
int32_t __cdecl TimedReceive(HWND, UINT_PTR, uint32_t drag) {
    std::vector<uint8_t> buffer(readSize);
    readOk = true;
    auto read = [&] {
        uint32_t count = readSize;
        if (GetFlavorData(drag, 1, 0x58525466, buffer.data(), &count, 0) != 0 || count != readSize)
            readOk = false;
    };
    if (barePeer) {
        const std::vector<bench::Sample> t =
            bench::MeasureInTurns({read, [] { SendBare(readSize); }}, kRuns);
        readSample = t[0];
        bareSample = t[1];
    } else {
        readSample = bench::Measure(read, kRuns);
    }
    return 0;
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

bool WaitFor(const std::string& prefix, std::string* found) {
    DWORD deadline = GetTickCount() + 30000;
    while (GetTickCount() < deadline) {
        for (const std::string& report : reports)
            if (report.rfind(prefix, 0) == 0) {
                *found = report;
                return true;
            }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    return false;
}

// Drags from a window of this process onto another one of its windows.
class LocalSeam : public dnd::DragSeam {
public:
    HWND source = nullptr, target = nullptr;
    int step = 0;
    BOOL CursorPos(POINT* point) override {
        *point = POINT{100, 100};
        return TRUE;
    }
    HWND WindowAt(POINT point) override { return point.x >= 200 ? target : source; }
    int WaitMouseMessage(HWND, MSG*) override {
        if (step++ == 0) {
            dnd::HandleDragMouse(WM_MOUSEMOVE, POINT{200, 100});
            return 1;
        }
        dnd::HandleDragMouse(WM_LBUTTONUP, POINT{200, 100});
        return 1;
    }
    void Pause(DWORD) override {}
};

void PrintRead(const char* label, uint32_t size, const bench::Sample& sample) {
    uint32_t pieces = (size + dnd::kMaxPiece - 1) / dnd::kMaxPiece;
    char name[96];
    std::snprintf(name, sizeof name, "%s %u KB pieces per read", label, size / 1024);
    bench::PrintFigure(name, pieces, "");
    std::snprintf(name, sizeof name, "%s %u KB messages per read", label, size / 1024);
    bench::PrintFigure(name, pieces * 2.0, "");
    std::snprintf(name, sizeof name, "%s %u KB read", label, size / 1024);
    bench::PrintSample(name, sample, 1000, "ms");
    std::snprintf(name, sizeof name, "%s %u KB throughput", label, size / 1024);
    bench::PrintFigure(name, size / sample.median / 1e6, "MB/s");
}

} // namespace

static void RunBenchmark() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = ControllerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "DndBenchWindow";
    RegisterClassA(&wc);
    HWND controller = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                      100, nullptr, nullptr, instance, nullptr);
    HWND receiver = CreateWindowExA(0, wc.lpszClassName, "receiver", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                    100, nullptr, nullptr, instance, nullptr);
    InstallTrackingHandler(Accept, receiver, 0);
    InstallReceiveHandler(TimedReceive, receiver, 0);

    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program = path;
    program = program.substr(0, program.rfind('\\') + 1) + "..\\dragdrop\\dndpeer.exe";
    char command[512];
    std::snprintf(command, sizeof command, "\"%s\" %lx sender", program.c_str(),
                  static_cast<unsigned long>(dnd::FromHandle(controller)));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string ready;
    unsigned long peerValue = 0;
    if (!CreateProcessA(program.c_str(), command, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process) ||
        !WaitFor("ready", &ready) || std::sscanf(ready.c_str(), "ready %lx", &peerValue) != 1) {
        std::printf("dnd_transfer: the peer program did not start (%s)\n", program.c_str());
        bench::Check("the peer program starts", false);
        return;
    }
    HWND peer = dnd::ToHandle(uint32_t(peerValue));
    auto hex = [](HWND w) {
        char text[16];
        std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(dnd::FromHandle(w)));
        return std::string(text);
    };

    bool ok = true;
    bench::Sample read1, read16, bare1, bare16;
    barePeer = peer;
    bareFrom = controller;
    for (uint32_t size = 1024; size <= (16u << 20); size *= 4) {
        readSize = size;
        reports.clear();
        dndpeer::SendText(peer, dndpeer::kPeerCommand, controller,
                          "drag " + hex(receiver) + " " + std::to_string(size));
        char name[64];
        std::snprintf(name, sizeof name, "every %u KB read whole", size / 1024);
        if (!bench::Check(name, readOk)) {
            ok = false;
            continue;
        }
        PrintRead("peer", size, readSample);
        if (size == (1u << 20)) {
            read1 = readSample;
            bare1 = bareSample;
        }
        if (size == (16u << 20)) {
            read16 = readSample;
            bare16 = bareSample;
        }
    }
    barePeer = nullptr;
    bench::PrintSample("bare WM_COPYDATA of the piece size, 1024 KB", bare1, 1000, "ms");
    bench::PrintSample("bare WM_COPYDATA of the piece size, 16384 KB", bare16, 1000, "ms");

    // The same 16 MB read inside one process.
    {
        HWND source = CreateWindowExA(0, wc.lpszClassName, "source", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                      100, nullptr, nullptr, instance, nullptr);
        LocalSeam seam;
        seam.source = source;
        seam.target = receiver;
        dnd::SetSeam(&seam);
        readSize = 16u << 20;
        std::vector<uint8_t> bytes(readSize, 0x33);
        uint32_t drag = 0;
        NewDrag(&drag);
        AddDragItemFlavor(drag, 1, 0x58525466, bytes.data(), readSize, 0);
        TrackDrag(drag);
        DisposeDrag(drag);
        dnd::SetSeam(nullptr);
        if (readOk)
            PrintRead("same process", readSize, readSample);
        DestroyWindow(source);
    }

    dndpeer::SendText(peer, dndpeer::kPeerCommand, controller, "quit");
    WaitForSingleObject(process.hProcess, 10000);
    if (!ok)
        return;
    bench::CheckRatio("peer 16384 KB read / bare WM_COPYDATA of the piece size", read16, bare16,
                      2.0, 1000, "ms");
    bench::CheckGrowth("peer read 1024 KB to 16384 KB / bare WM_COPYDATA", read1, read16, bare1,
                       bare16);
}

int main() {
    return bench::Main(RunBenchmark);
}
