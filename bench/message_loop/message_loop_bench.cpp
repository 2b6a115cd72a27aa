// Cost of one pass of the client's loop step with 0, 10 and 100 hooks in each list. The anchor
// is the step with no hooks, timed beside the steps with hooks: the cost per hook at h hooks is
// (c(h) - c(0)) / h, and with 100 hooks it must stay within 1.3 times the cost with 10, so the
// hooks cost linearly.
// The per-hook cost at 10 hooks is a small difference of two large times, so the machine's load
// would swamp it. Each round therefore alternates short slices of the three steps, a million
// messages through each step in all, takes each slice triple's differences, and keeps the
// median over the triples: a change in load lasting longer than a triple falls on all three
// alike, and a slice that lost the processor drops out. Each figure is the median of nine
// rounds after a warm-up round, and the noise of the per-hook costs (their spread over the
// rounds) must stay under 10%. Every hook must be called once per message.
#include "bench_main.h"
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

constexpr int kSlices = 200;
constexpr int kSliceMessages = 5000;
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

void InstallHooks(int hooks) {
    ClearDispatchHooks();
    for (int i = 0; i < hooks; ++i) {
        AddDispatchHook(HookList::Pre, kAllHooks[i]);
        AddDispatchHook(HookList::Post, kAllHooks[i]);
    }
}

double Seconds(const LARGE_INTEGER& start, const LARGE_INTEGER& stop) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

// Figures of one round, in seconds per message or per hook.
struct RoundFigures {
    double c0, c10, c100, perHook10, perHook100;
};

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One round: kSlices triples of slices of kSliceMessages messages through the step with 0, 10
// and 100 hooks. Each figure is the median over the triples, so a slice that lost the processor
// to another program drops out instead of moving the figure.
RoundFigures Round(HWND window) {
    constexpr int kHooks[3] = {0, 10, 100};
    MSG message = {};
    message.hwnd = window;
    message.message = WM_USER;
    std::vector<double> c0, c10, c100, perHook10, perHook100;
    for (int slice = 0; slice < kSlices; ++slice) {
        double t[3];
        for (int k = 0; k < 3; ++k) {
            InstallHooks(kHooks[k]);
            const int64_t before = g_calls;
            LARGE_INTEGER start, stop;
            QueryPerformanceCounter(&start);
            for (int i = 0; i < kSliceMessages; ++i)
                ProcessLoopMessage(&message);
            QueryPerformanceCounter(&stop);
            t[k] = Seconds(start, stop) / kSliceMessages;
            g_everyHookCalled &= g_calls - before == int64_t(kSliceMessages) * kHooks[k] * 2;
        }
        c0.push_back(t[0]);
        c10.push_back(t[1]);
        c100.push_back(t[2]);
        perHook10.push_back((t[1] - t[0]) / 10);
        perHook100.push_back((t[2] - t[0]) / 100);
    }
    ClearDispatchHooks();
    return {MedianOf(c0), MedianOf(c10), MedianOf(c100), MedianOf(perHook10), MedianOf(perHook100)};
}

} // namespace

static void RunBenchmark() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Sink;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LoopBenchSink";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    constexpr int kRounds = 9;
    std::vector<double> c0, c10, c100, perHook10, perHook100;
    for (int round = 0; round <= kRounds; ++round) {
        const RoundFigures f = Round(window);
        if (round == 0)
            continue; // warm-up
        c0.push_back(f.c0);
        c10.push_back(f.c10);
        c100.push_back(f.c100);
        perHook10.push_back(f.perHook10);
        perHook100.push_back(f.perHook100);
    }
    bench::Check("every hook called once per message", g_everyHookCalled);
    bench::PrintSample("loop step, 0 hooks per list", bench::Summarize(c0), 1e9, "ns/message");
    bench::PrintSample("loop step, 10 hooks per list", bench::Summarize(c10), 1e9, "ns/message");
    bench::PrintSample("loop step, 100 hooks per list", bench::Summarize(c100), 1e9, "ns/message");
    bench::Sample hook10 = bench::Summarize(perHook10), hook100 = bench::Summarize(perHook100);
    bench::PrintSample("cost per hook, 10 hooks per list", hook10, 1e9, "ns/hook");
    bench::PrintSample("cost per hook, 100 hooks per list", hook100, 1e9, "ns/hook");
    bench::Check("hooks cost more than no hooks", hook10.median > 0 && hook100.median > 0);
    bench::Check("noise of the per-hook costs under 10%",
                 hook10.spread < 0.10 && hook100.spread < 0.10);
    bench::CheckRatio("cost per hook with 100 hooks / with 10 hooks", hook100, hook10, 1.3, 1e9,
                      "ns/hook");
    DestroyWindow(window);
}

int main() {
    return bench::Main(RunBenchmark);
}
