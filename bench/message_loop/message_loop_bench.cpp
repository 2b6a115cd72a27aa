// Cost of one pass of the client's loop step with 0, 10 and 100 hooks in each list, a million
// messages per timed run. The anchor is the step with no hooks, in the same run: the cost per
// hook, (c100 - c0) / 100, must stay within 1.3 times (c10 - c0) / 10, so the hooks cost
// linearly. Every hook must be called once per message.
#include "bench_report.h"
#include "dispatch_hooks.h"
#include "message_loop.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr int kMessages = 1000000;
volatile int32_t g_sink;
int64_t g_calls;

template <int N> int32_t Hook(MSG* message) {
    g_sink = g_sink + N + static_cast<int32_t>(message->message);
    ++g_calls;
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

// The loop step's time per message with hooks in each list.
bench::Sample PerMessage(HWND window, int hooks) {
    ClearDispatchHooks();
    for (int i = 0; i < hooks; ++i) {
        AddDispatchHook(HookList::Pre, kAllHooks[i]);
        AddDispatchHook(HookList::Post, kAllHooks[i]);
    }
    MSG message = {};
    message.hwnd = window;
    message.message = WM_USER;
    g_calls = 0;
    int runs = 0;
    bench::Sample s = bench::Measure([&] {
        for (int i = 0; i < kMessages; ++i)
            ProcessLoopMessage(&message);
        ++runs;
    });
    ClearDispatchHooks();
    char name[96];
    std::snprintf(name, sizeof name, "every hook called once per message, %d hooks per list",
                  hooks);
    bench::Check(name, g_calls == int64_t(runs) * kMessages * hooks * 2);
    return bench::PerUnit(s, kMessages);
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
    const bench::Sample c0 = PerMessage(window, 0);
    const bench::Sample c10 = PerMessage(window, 10);
    const bench::Sample c100 = PerMessage(window, 100);
    bench::PrintSample("loop step, 0 hooks per list", c0, 1e9, "ns/message");
    bench::PrintSample("loop step, 10 hooks per list", c10, 1e9, "ns/message");
    bench::PrintSample("loop step, 100 hooks per list", c100, 1e9, "ns/message");
    bench::Sample perHook10, perHook100;
    perHook10.median = (c10.median - c0.median) / 10;
    perHook100.median = (c100.median - c0.median) / 100;
    bench::Check("hooks cost more than no hooks", perHook10.median > 0 && perHook100.median > 0);
    bench::CheckRatio("cost per hook with 100 hooks / with 10 hooks", perHook100, perHook10, 1.3,
                      1e9, "ns/hook");
    DestroyWindow(window);
    return bench::ExitCode();
}
