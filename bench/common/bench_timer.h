// Timing for the benchmark programs: the best of five runs per figure, measured with the
// performance counter, printed as "name: value unit".
#pragma once

#include <functional>

namespace bench {

// Runs work five times and answers the best run in seconds.
double BestOfFive(const std::function<void()>& work);

// Prints "name: value unit".
void PrintFigure(const char* name, double value, const char* unit);

// Prints "ratio name: value (target <= limit): met" or "missed"; answers whether it was met.
bool PrintRatio(const char* name, double value, double limit = 1.30);

} // namespace bench
