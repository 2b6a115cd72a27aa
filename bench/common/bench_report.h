// Figures and targets of the benchmark programs. Every target is a ratio of our time to an
// anchor's time measured in the same run over the same data: the container, call or copy that a
// user would pick instead. A scaling target compares our growth between two sizes with the
// anchor's growth between the same sizes, so what the caches and the heap add to both cancels.
//
// Each benchmark prints its figures, then one "target ..." line per target ending in "met" or
// "missed", and returns ExitCode() from main: non-zero when any target was missed or any check
// of the work itself failed. scripts/bench.sh counts those lines.
//
// Single-threaded: the tally is a plain global of the program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// A figure in seconds: the median of the timed runs and their spread, (slowest - fastest) /
// median.
struct Sample {
    double median = 0;
    double spread = 0;
};

// Seconds taken by one run of work, by the performance counter.
double Seconds(const std::function<void()>& work);

// Runs work once untimed (warm-up), then runs timed times (at least five), and answers the
// median and spread of the timed runs. work must do the same amount of work on each call.
Sample Measure(const std::function<void()>& work, int runs = 5);

// Times several works in turns: each once untimed (warm-up), then runs rounds (at least five)
// in which each work runs once, timed; answers each work's median and spread, in the order
// given. A change in what else the machine runs falls on all of them alike, which matters when
// their figures are divided by each other (ours by the anchor's, one size by another).
std::vector<Sample> MeasureInTurns(const std::vector<std::function<void()>>& works, int runs = 5);

// The median and spread of timed runs given in seconds (at least one), for benchmarks that
// time one step of each run themselves.
Sample Summarize(std::vector<double> seconds);

// The same figure per unit of work (per record, per byte, per look-up): both fields / count.
Sample PerUnit(const Sample& sample, double count);

// Prints "figure name: median unit (spread p%)", the median multiplied by scale first (1e9 for
// nanoseconds from seconds, for example).
void PrintSample(const char* name, const Sample& sample, double scale, const char* unit);

// Prints "figure name: value unit" for a figure that is not a timing (a count, a throughput).
void PrintFigure(const char* name, double value, const char* unit);

// Prints "figure name: R" with R = larger.median / smaller.median: one size's figure over the
// other's, for a figure whose target is its growth against an anchor's (CheckGrowth). Alone such
// a ratio holds what the caches and the heap add at the larger size, so it is no target.
void PrintSizeRatio(const char* name, const Sample& larger, const Sample& smaller);

// Target: ours.median / anchor.median <= limit. Prints
// "target name: ours X, anchor Y, ratio R, target <= L: met" (X and Y in the unit given after
// scaling) and answers whether it was met. A median of zero or less misses the target.
bool CheckRatio(const char* name, const Sample& ours, const Sample& anchor, double limit,
                double scale, const char* unit);

// Target: (ours2 / ours1) / (anchor2 / anchor1) <= limit, where 1 and 2 are the same work at
// two sizes (10 times apart or more), each given per unit of work. Prints the target line with
// both growths and answers whether it was met. A median of zero or less misses the target.
bool CheckGrowth(const char* name, const Sample& ours1, const Sample& ours2, const Sample& anchor1,
                 const Sample& anchor2, double limit = 1.30);

// One size of a per-unit scaling figure: the size as the figure lines name it, the units of
// work each timed run did, and the seconds of each timed run.
struct SizedRuns {
    long long size = 0;
    double units = 0;
    std::vector<double> seconds;
};

// Checks that the work of every run held (ok), prints the figure per unit at each size
// ("name per frame at N" for unit "frame", in microseconds) and checks the last size's figure
// against the first's: at most limit. Sizes run from the smallest to the largest.
void ReportScaling(const std::string& name, bool ok, const std::vector<SizedRuns>& sizes,
                   const char* unit, double limit = 1.30);

// A check of the work itself (a count, a checksum, a round trip). Prints
// "check name: ok" or "check name: FAILED" and answers ok.
bool Check(const char* name, bool ok);

// 0 when every target was met and every check passed, 1 otherwise; prints the tally line
// "targets: m of n met, checks: k failed".
int ExitCode();

} // namespace bench
