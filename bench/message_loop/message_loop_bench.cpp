// Cost of one pass of the client's loop step with 0, 10 and 100 hooks in each list, a million
// messages per timing. The anchor is the step with no hooks, timed in the same round as the
// steps with hooks, so that a change in the machine's load falls on both: the cost per hook,
// (c100 - c0) / 100, must stay within 1.3 times (c10 - c0) / 10, so the hooks cost linearly.
// Each figure is the median of seven rounds after a warm-up round. Every hook must be called
// once per message.
#include "bench_report.h"
#include "dispatch_hooks.h"
#include "message_loop.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kMessages = 1000000;
volatile int32_t g_sink;
int64_t g_calls;
bool g_everyHookCalled = true;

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

// The loop step's seconds per message with hooks in each list, once.
double PerMessage(HWND window, int hooks) {
    ClearDispatchHooks();
    for (int i = 0; i < hooks; ++i) {
        AddDispatchHook(HookList::Pre, kAllHooks[i]);
        AddDispatchHook(HookList::Post, kAllHooks[i]);
    }
    MSG message = {};
    message.hwnd = window;
    message.message = WM_USER;
    int64_t before = g_calls;
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kMessages; ++i)
        ProcessLoopMessage(&message);
    QueryPerformanceCounter(&stop);
    ClearDispatchHooks();
    g_everyHookCalled &= g_calls - before == int64_t(kMessages) * hooks * 2;
    return double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart) / kMessages;
}

bench::Sample MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    bench::Sample s;
    s.median = values[values.size() / 2];
    s.spread = s.median > 0 ? (values.back() - values.front()) / s.median : 0;
    return s;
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
    constexpr int kRounds = 7;
    std::vector<double> c0, c10, c100, perHook10, perHook100;
    for (int round = 0; round <= kRounds; ++round) {
        double t0 = PerMessage(window, 0);
        double t10 = PerMessage(window, 10);
        double t100 = PerMessage(window, 100);
        if (round == 0)
            continue; // warm-up
        c0.push_back(t0);
        c10.push_back(t10);
        c100.push_back(t100);
        perHook10.push_back((t10 - t0) / 10);
        perHook100.push_back((t100 - t0) / 100);
    }
    bench::Check("every hook called once per message", g_everyHookCalled);
    bench::PrintSample("loop step, 0 hooks per list", MedianOf(c0), 1e9, "ns/message");
    bench::PrintSample("loop step, 10 hooks per list", MedianOf(c10), 1e9, "ns/message");
    bench::PrintSample("loop step, 100 hooks per list", MedianOf(c100), 1e9, "ns/message");
    bench::Sample hook10 = MedianOf(perHook10), hook100 = MedianOf(perHook100);
    bench::PrintSample("cost per hook, 10 hooks per list", hook10, 1e9, "ns/hook");
    bench::PrintSample("cost per hook, 100 hooks per list", hook100, 1e9, "ns/hook");
    bench::Check("hooks cost more than no hooks", hook10.median > 0 && hook100.median > 0);
    bench::CheckRatio("cost per hook with 100 hooks / with 10 hooks", hook100, hook10, 1.3, 1e9,
                      "ns/hook");
    DestroyWindow(window);
    return bench::ExitCode();
}
