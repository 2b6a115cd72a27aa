/*
 * Turns a duration into a short text and supplies the shared durations. Format walks kUnits until
 * a bound exceeds the value, then divides, truncates and appends the unit's name; a value no row
 * takes keeps the millennium defaults. For example, 90 seconds fails the 60 bound, passes the 3600
 * one and gives 90 / 60 = 1.5, so "1 minutes".
 */
#include "vq_time.h"

#include "vq_text_copy.h"
#include "vq_time_constants.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
struct Unit {
    double below;   // the unit applies to durations under this many seconds
    double divisor; // seconds per counted unit
    const char* name;
};

// Rows must stay in ascending order of below, because the first match wins. Each name starts with
// the space that separates it from the count.
constexpr Unit kUnits[] = {
    {0.001, 0.000001, " microseconds"},
    {1.0, 0.001, " milliseconds"},
    {60.0, 1.0, " seconds"},
    {3600.0, 60.0, " minutes"},
    {kSecondsPerHour * 24.0, kSecondsPerHour, " hours"},
    {kSecondsPerDay * 365.255, kSecondsPerDay, " days"},
    {kSecondsPerYear * 1000.0, kSecondsPerYear, " years"},
};
constexpr const char* kMillenia = " millenia";
constexpr double kSecondsPerMillenium = kSecondsPerYear * 1000.0;

// Truncates toward zero into the 32-bit range.
int32_t ClampedCount(double value) {
    // Converting an out-of-range double to an integer is undefined, so both limits are tested
    // before the cast.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
} // namespace

void VqTime::Format(char* buffer, size_t length) const {
    const double v = seconds_;
    // NaN fails every comparison, so it would otherwise reach the integer cast.
    if (std::isnan(v) || std::isinf(v) || v == DBL_MAX) {
        VqCopyText(buffer, length, "infinity");
        return;
    }
    const char* unit = kMillenia;
    double divisor = kSecondsPerMillenium;
    for (const Unit& candidate : kUnits) {
        if (v < candidate.below) {
            unit = candidate.name;
            divisor = candidate.divisor;
            break;
        }
    }
    char text[48];
    auto [end, error] = std::to_chars(text, text + 16, ClampedCount(v / divisor));
    (void)error; // 16 characters hold every 32-bit number
    // to_chars writes no terminator; strcpy adds it along with the unit.
    std::strcpy(end, unit);
    VqCopyText(buffer, length, text);
}

VqDays::VqDays(double days) : VqTime(days * kSecondsPerDay) {}

const VqMilliseconds& VqQuarterSecond() {
    static const VqMilliseconds duration(250);
    return duration;
}

const VqMilliseconds& VqTwentiethSecond() {
    static const VqMilliseconds duration(50);
    return duration;
}

const VqDays& VqOneDay() {
    static const VqDays duration(1.0);
    return duration;
}
