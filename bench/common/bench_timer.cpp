/*
 * Turns wall-clock measurements of a callable into seconds and writes figures and pass-or-miss
 * ratios to stdout, flushing after each line.
 */
#include "bench_timer.h"

#include <windows.h>

#include <cstdio>
#include <limits>

namespace bench {

double BestOfFive(const std::function<void()>& work) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 5; ++run) {
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&stop);
        // Ticks over ticks per second: 25,000 ticks at 10,000,000 per second give 0.0025.
        double seconds = double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        if (seconds < best)
            best = seconds;
    }
    return best;
}

void PrintFigure(const char* name, double value, const char* unit) {
    std::printf("%s: %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

bool PrintRatio(const char* name, double value, double limit) {
    // The unrounded value decides, limit included: 1.304 against 1.30 prints as 1.30 yet is
    // missed, as is NaN.
    bool met = value <= limit;
    std::printf("ratio %s: %.2f (target <= %.2f): %s\n", name, value, limit,
                met ? "met" : "missed");
    std::fflush(stdout);
    return met;
}

} // namespace bench
