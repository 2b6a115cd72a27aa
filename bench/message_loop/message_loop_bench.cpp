// Cost of one pass of the client's loop step with 0, 10 and 100 hooks in each list. The extra
// cost should grow linearly with the hooks: (c100 - c0) / (c10 - c0) near 10.
#include "bench_timer.h"
#include "dispatch_hooks.h"
#include "message_loop.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr int kMessages = 200000;
volatile int32_t g_sink;

template <int N> int32_t Hook(MSG* message) {
    g_sink = g_sink + N + static_cast<int32_t>(message->message);
    return 0;
}

template <size_t... I> constexpr auto MakeHooks(std::index_sequence<I...>) {
    return std::array<DispatchHookProc, sizeof...(I)>{Hook<static_cast<int>(I)>...};
}
const auto kAllHooks = MakeHooks(std::make_index_sequence<100>());

LRESULT CALLBACK Sink(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER)
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

double NsPerMessage(HWND window, int hooks) {
    ClearDispatchHooks();
    for (int i = 0; i < hooks; ++i) {
        AddDispatchHook(HookList::Pre, kAllHooks[i]);
        AddDispatchHook(HookList::Post, kAllHooks[i]);
    }
    MSG message = {};
    message.hwnd = window;
    message.message = WM_USER;
    const double seconds = bench::BestOfFive([&] {
        for (int i = 0; i < kMessages; ++i)
            ProcessLoopMessage(&message);
    });
    ClearDispatchHooks();
    return seconds * 1e9 / kMessages;
}

} // namespace

int main() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Sink;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LoopBenchSink";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    const double c0 = NsPerMessage(window, 0);
    const double c10 = NsPerMessage(window, 10);
    const double c100 = NsPerMessage(window, 100);
    bench::PrintFigure("loop step, 0 hooks per list", c0, "ns/message");
    bench::PrintFigure("loop step, 10 hooks per list", c10, "ns/message");
    bench::PrintFigure("loop step, 100 hooks per list", c100, "ns/message");
    const double ratio = (c100 - c0) / (c10 - c0);
    const bool met = ratio >= 5.0 && ratio <= 20.0;
    std::printf("ratio (c100 - c0) / (c10 - c0): %.2f (target 5 to 20): %s\n", ratio,
                met ? "met" : "missed");
    DestroyWindow(window);
    return met ? 0 : 1;
}
