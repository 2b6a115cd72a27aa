/*
 * Checks the text VqTime::Format writes into a caller's buffer, then the values of the derived
 * durations and unit constants. The text names the largest unit that fits at least once, with the
 * count cut towards zero.
 */
#include "vq_time.h"
#include "vq_time_constants.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

std::string Formatted(const VqTime& time, size_t length = 64) {
    // The extra characters lie beyond the length Format is told; the first of them must still be
    // '#' afterwards.
    std::string buffer(length + 4, '#');
    time.Format(buffer.data(), length);
    EXPECT_EQ(buffer[length], '#') << "wrote past the buffer";
    return buffer.c_str();
}

TEST(VqTime, FormatChoosesTheUnitAndTruncatesTheCount) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        const char* expected;
    };
    // Worked cases: 3599 s is 59.98 minutes, so 59. Negative times reach no larger unit and stay
    // in microseconds. Counts beyond a 32-bit integer stop at its limits, as 1e30 shows.
    const Case cases[] = {
        {59.9, "59 seconds"},
        {60.0, "1 minutes"},
        {0.5, "500 milliseconds"},
        {86400.0, "1 days"},
        {31558032.0, "1 years"},
        {31558032000.0, "1 millenia"},
        {0.0, "0 microseconds"},
        {1e-7, "0 microseconds"},
        {0.00099, "990 microseconds"},
        {-1.0, "-1000000 microseconds"},
        {3599.0, "59 minutes"},
        {86399.0, "23 hours"},
        {kSecondsPerDay * 365.255 - 1.0, "365 days"},
        {std::nan(""), "infinity"},
        {infinity, "infinity"},
        {-infinity, "infinity"},
        {DBL_MAX, "infinity"},
        {1e30, "2147483647 millenia"},
        {-1e30, "-2147483648 microseconds"},
        {-DBL_MAX, "-2147483648 microseconds"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(VqTime(c.seconds)), c.expected) << c.seconds;
}

TEST(VqTime, FormatNeverExceedsTheBuffer) {
    struct Case {
        double seconds;
        size_t length;
        const char* expected;
    };
    // The length includes the terminating null: 5 leaves room for the four characters "59 s", and
    // 11 just fits "59 seconds".
    const Case cases[] = {
        {59.9, 5, "59 s"},        {59.9, 10, "59 second"}, {59.9, 11, "59 seconds"},
        {std::nan(""), 4, "inf"}, {60.0, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(VqTime(c.seconds), c.length), c.expected) << c.length;
    // With length 0 not even the terminator may be written.
    char untouched = '#';
    VqTime(1.0).Format(&untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST(VqTime, DerivedDurationsAndConstants) {
    EXPECT_EQ(VqMilliseconds(250).Seconds(), 0.25);
    EXPECT_EQ(VqMilliseconds(-1500).Seconds(), -1.5);
    EXPECT_EQ(VqDays(2).Seconds(), 172800.0);
    EXPECT_EQ(VqQuarterSecond().Seconds(), 0.25);
    EXPECT_EQ(VqTwentiethSecond().Seconds(), 0.05);
    EXPECT_EQ(VqOneDay().Seconds(), 86400.0);
    // Repeated calls must give the same object, not equal copies.
    EXPECT_EQ(&VqOneDay(), &VqOneDay());
    EXPECT_EQ(Formatted(VqQuarterSecond()), "250 milliseconds");
    EXPECT_EQ(Formatted(VqDays(1)), "1 days");
    EXPECT_DOUBLE_EQ(kSecondsPerYear * kYearsPerSecond, 1.0);
    EXPECT_EQ(kSecondsPerWeek, 604800.0);
    EXPECT_DOUBLE_EQ(kHoursPerSecond * 3600.0, 1.0);
    EXPECT_DOUBLE_EQ(kDaysPerSecond * 86400.0, 1.0);
    EXPECT_DOUBLE_EQ(kWeeksPerSecond * 604800.0, 1.0);
}

} // namespace
