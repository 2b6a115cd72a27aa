/*
 * Times work with the performance counter, reduces the times to a median and a spread, prints them
 * and tallies targets and checks. Times flow from Seconds through Summarize and often PerUnit into
 * the print and ratio functions. CheckRatio and CheckGrowth count as targets and Check as a check,
 * all in plain globals that nothing resets. ExitCode turns those counts into the program's result,
 * so it must come after the last of them.
 */
#include "bench_report.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace bench {
namespace {

int gTargets = 0;
int gMet = 0;
int gFailedChecks = 0;

// Counts one target, met or missed, and passes the verdict through so that callers can return it.
// The flush also pushes out the target line the caller has just printed.
bool Tally(bool met) {
    ++gTargets;
    gMet += met;
    std::fflush(stdout);
    return met;
}

} // namespace

double Seconds(const std::function<void()>& work) {
    LARGE_INTEGER frequency, start, stop;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&stop);
    // Subtracts the ticks as integers before converting, so a large counter value costs the
    // difference no precision.
    return double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

Sample Measure(const std::function<void()>& work, int runs) {
    runs = std::max(runs, 5);
    work();
    std::vector<double> times;
    times.reserve(runs);
    for (int run = 0; run < runs; ++run)
        times.push_back(Seconds(work));
    return Summarize(std::move(times));
}

std::vector<Sample> MeasureInTurns(const std::vector<std::function<void()>>& works, int runs) {
    runs = std::max(runs, 5);
    for (const auto& work : works)
        work();
    // Indexed by work first and round second, so each inner vector can go to Summarize as it is.
    std::vector<std::vector<double>> times(works.size());
    for (int run = 0; run < runs; ++run)
        for (size_t i = 0; i < works.size(); ++i)
            times[i].push_back(Seconds(works[i]));
    std::vector<Sample> samples;
    for (auto& t : times)
        samples.push_back(Summarize(std::move(t)));
    return samples;
}

// Takes its own copy because it sorts. Times of 1, 2, 3 and 10 give a median of 2.5 and a spread
// of 9 / 2.5 = 3.6, printed as 360%. No times at all give a zero sample, which CheckRatio counts
// as missed.
Sample Summarize(std::vector<double> times) {
    Sample s;
    if (times.empty())
        return s;
    std::sort(times.begin(), times.end());
    size_t mid = times.size() / 2;
    s.median = times.size() % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
    s.spread = s.median > 0 ? (times.back() - times.front()) / s.median : 0;
    return s;
}

Sample PerUnit(const Sample& sample, double count) {
    Sample s = sample;
    // Only the median is divided: the spread is already relative to it and is the same in any
    // unit. count must not be zero.
    s.median /= count;
    return s;
}

void PrintSample(const char* name, const Sample& sample, double scale, const char* unit) {
    std::printf("figure %s: %.3g %s (spread %.0f%%)\n", name, sample.median * scale, unit,
                sample.spread * 100);
    std::fflush(stdout);
}

void PrintFigure(const char* name, double value, const char* unit) {
    std::printf("figure %s: %.3g %s\n", name, value, unit);
    std::fflush(stdout);
}

void PrintSizeRatio(const char* name, const Sample& larger, const Sample& smaller) {
    // Prints 0 when the smaller median is not positive, in place of a division that would mean
    // nothing.
    PrintFigure(name, smaller.median > 0 ? larger.median / smaller.median : 0, "");
}

// A median of zero or less is no measurement (a difference of two times that the machine's
// noise swamped): the target it takes part in is missed, never met by a negative ratio.
bool CheckRatio(const char* name, const Sample& ours, const Sample& anchor, double limit,
                double scale, const char* unit) {
    const bool measured = ours.median > 0 && anchor.median > 0;
    // The huge value is never printed: without a measurement the line shows 0.00 and met is false
    // whatever the limit.
    const double ratio = measured ? ours.median / anchor.median : 1e300;
    const bool met = measured && ratio <= limit;
    std::printf("target %s: ours %.3g %s, anchor %.3g %s, ratio %.2f, target <= %.2f: %s%s\n", name,
                ours.median * scale, unit, anchor.median * scale, unit, measured ? ratio : 0.0,
                limit, met ? "met" : "missed",
                measured ? "" : " (a median is not positive: not measured)");
    return Tally(met);
}

bool CheckGrowth(const char* name, const Sample& ours1, const Sample& ours2, const Sample& anchor1,
                 const Sample& anchor2, double limit) {
    const bool measured =
        ours1.median > 0 && ours2.median > 0 && anchor1.median > 0 && anchor2.median > 0;
    // If ours goes from 10 to 12 ns per record, it grows 1.2 times; an anchor going from 8 to 10
    // grows 1.25 times. The ratio is 0.96, within a limit of 1.30, although ours is slower at both
    // sizes.
    const double ours = measured ? ours2.median / ours1.median : 0;
    const double anchor = measured ? anchor2.median / anchor1.median : 0;
    const double ratio = measured ? ours / anchor : 0;
    const bool met = measured && ratio <= limit;
    std::printf("target %s growth: ours %.2fx, anchor %.2fx, ratio %.2f, target <= %.2f: %s%s\n",
                name, ours, anchor, ratio, limit, met ? "met" : "missed",
                measured ? "" : " (a median is not positive: not measured)");
    return Tally(met);
}

bool Check(const char* name, bool ok) {
    std::printf("check %s: %s\n", name, ok ? "ok" : "FAILED");
    std::fflush(stdout);
    // Failed checks are counted apart from targets, so they show in the tally without changing its
    // "met" figures.
    gFailedChecks += !ok;
    return ok;
}

int ExitCode() {
    std::printf("targets: %d of %d met, checks: %d failed\n", gMet, gTargets, gFailedChecks);
    std::fflush(stdout);
    // A run that recorded no target and no check answers 0, since 0 of 0 counts as met.
    return gMet == gTargets && gFailedChecks == 0 ? 0 : 1;
}

void ReportScaling(const std::string& name, bool ok, const std::vector<SizedRuns>& sizes,
                   const char* unit, double limit) {
    // Stands before the early return, so failed work is recorded even when there are no sizes to
    // report.
    Check((name + ": every " + unit).c_str(), ok);
    if (sizes.empty())
        return;
    const std::string perUnit = std::string("us/") + unit;
    std::vector<Sample> figures;
    for (const SizedRuns& size : sizes) {
        // Twenty milliseconds over 10,000 units, for example, become 2 us per unit once printed
        // with the scale of 1e6.
        figures.push_back(PerUnit(Summarize(size.seconds), size.units));
        PrintSample((name + " per " + unit + " at " + std::to_string(size.size)).c_str(),
                    figures.back(), 1e6, perUnit.c_str());
    }
    // Only the first and last sizes enter the target; those between are just printed. A single
    // size is compared with itself, giving a ratio of 1.
    CheckRatio((name + " per " + unit + ", " + std::to_string(sizes.back().size) + " over " +
                std::to_string(sizes.front().size))
                   .c_str(),
               figures.back(), figures.front(), limit, 1e6, perUnit.c_str());
}

} // namespace bench
