// dnd_transfer: how fast a receiver reads flavor data from a sender in another process (the
// peer program), piece by piece over WM_COPYDATA, against a bare 1 MiB WM_COPYDATA and against
// the same read inside one process.
#include "bench_timer.h"
#include "dndkit.h"
#include "dnd_state.h"
#include "drag_seam.h"
#include "peer_messages.h"
#include "protocol.h"
#include "sender.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> reports;
double bestSeconds = 0;
uint32_t readSize = 0;
bool readOk = false;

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

// Reads the dropped flavor whole, five times, keeping the best time.
int32_t __cdecl TimedReceive(HWND, UINT_PTR, uint32_t drag) {
    std::vector<uint8_t> buffer(readSize);
    readOk = true;
    bestSeconds = bench::BestOfFive([&] {
        uint32_t count = readSize;
        if (GetFlavorData(drag, 1, 0x58525466, buffer.data(), &count, 0) != 0 || count != readSize)
            readOk = false;
    });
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

void PrintRead(const char* label, uint32_t size, double seconds) {
    uint32_t pieces = (size + dnd::kMaxPiece - 1) / dnd::kMaxPiece;
    char name[96];
    std::snprintf(name, sizeof name, "%s %u KB pieces per read", label, size / 1024);
    bench::PrintFigure(name, pieces, "");
    std::snprintf(name, sizeof name, "%s %u KB messages per read", label, size / 1024);
    bench::PrintFigure(name, pieces * 2.0, "");
    std::snprintf(name, sizeof name, "%s %u KB read", label, size / 1024);
    bench::PrintFigure(name, seconds * 1000, "ms");
    std::snprintf(name, sizeof name, "%s %u KB throughput", label, size / 1024);
    bench::PrintFigure(name, size / seconds / 1e6, "MB/s");
}

} // namespace

int main() {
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
        return 1;
    }
    HWND peer = dnd::ToHandle(uint32_t(peerValue));
    auto hex = [](HWND w) {
        char text[16];
        std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(dnd::FromHandle(w)));
        return std::string(text);
    };

    bool ok = true;
    double ms1 = 0, ms16 = 0, throughput16 = 0;
    for (uint32_t size = 1024; size <= (16u << 20); size *= 4) {
        readSize = size;
        reports.clear();
        dndpeer::SendText(peer, dndpeer::kPeerCommand, controller,
                          "drag " + hex(receiver) + " " + std::to_string(size));
        if (!readOk) {
            std::printf("dnd_transfer: reading %u bytes failed\n", size);
            ok = false;
            continue;
        }
        PrintRead("peer", size, bestSeconds);
        if (size == (1u << 20))
            ms1 = bestSeconds * 1000;
        if (size == (16u << 20)) {
            ms16 = bestSeconds * 1000;
            throughput16 = size / bestSeconds / 1e6;
        }
    }

    // A bare 1 MiB WM_COPYDATA to the peer, which ignores it.
    std::vector<uint8_t> block(1u << 20, 0x5A);
    double bare = bench::BestOfFive([&] {
        for (int i = 0; i < 16; ++i) {
            COPYDATASTRUCT cds{0x42415245, DWORD(block.size()), block.data()};
            SendMessageA(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(controller),
                         reinterpret_cast<LPARAM>(&cds));
        }
    });
    double baseline = 16.0 * block.size() / bare / 1e6;
    bench::PrintFigure("bare 1024 KB WM_COPYDATA throughput", baseline, "MB/s");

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
            PrintRead("same process", readSize, bestSeconds);
        DestroyWindow(source);
    }

    dndpeer::SendText(peer, dndpeer::kPeerCommand, controller, "quit");
    WaitForSingleObject(process.hProcess, 10000);
    if (ms1 <= 0 || ms16 <= 0)
        return 1;
    ok &= bench::PrintRatio("16 MB read / 1 MB read", ms16 / ms1, 20.0);
    ok &=
        bench::PrintRatio("bare throughput / 16 MB read throughput", baseline / throughput16, 2.0);
    return ok ? 0 : 1;
}
