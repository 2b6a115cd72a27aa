/*
 * Checks date formatting, calendar changes, offsets and the reading of the current time. A date
 * holds seconds and an offset, and the stamp it shows is the sum of the two. At builds a date from
 * raw values, and Formatted and Fields read the shown stamp back as text and as calendar fields.
 * PinnedClock replaces the clocks where an exact current time is needed.
 */
#include "vq_clock.h"
#include "vq_date.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>

namespace {

// The buffer is four bytes longer than Format is told and filled with '#', so a write just past
// the end shows. Returning c_str() cuts the result at the terminator.
std::string Formatted(const VqDate& date, size_t length = 64) {
    std::string buffer(length + 4, '#');
    date.Format(buffer.data(), length);
    EXPECT_EQ(buffer[length], '#') << "wrote past the buffer";
    return buffer.c_str();
}

// The calendar fields of a date's shown stamp, in universal time.
std::tm Fields(const VqDate& date) {
    // The fraction is dropped before the offset is added. Using gmtime keeps the machine's own
    // time zone out of the result.
    std::time_t stamp = static_cast<std::time_t>(std::trunc(date.Seconds())) + date.Offset();
    const std::tm* fields = std::gmtime(&stamp);
    EXPECT_NE(fields, nullptr);
    return fields ? *fields : std::tm{};
}

VqDate At(double seconds, int32_t offset = 0) {
    VqDate date(VqDate::kZero);
    // The offset goes first: SetOffset changes the seconds to keep the shown stamp, so in the
    // other order the seconds asked for would not survive.
    date.SetOffset(offset);
    date.SetSeconds(seconds);
    return date;
}

// Pins the clocks for one test.
struct PinnedClock {
    // The lambdas capture nothing, so their values are static and outlast the object; a test sets
    // all three itself.
    static inline int64_t now = 0;
    static inline uint32_t ticks = 0;
    static inline int32_t zone = 0;
    VqClock clock{[] { return now; }, [] { return ticks; }, [] { return zone; }};
    PinnedClock() { VqClock::Install(&clock); }
    ~PinnedClock() { VqClock::Install(nullptr); }
};

TEST(VqDate, FormatShowsTheCLibraryText) {
    struct Case {
        double seconds;
        int32_t offset;
        size_t length;
        const char* expected;
    };
    // The length counts the terminator. The text has 25 characters, so 26 holds it whole, 25 loses
    // the newline and 4 leaves "Thu". Seconds that have no calendar date give an empty text.
    const Case cases[] = {
        {0.0, 0, 64, "Thu Jan 01 00:00:00 1970\n"},
        {0.9, 0, 64, "Thu Jan 01 00:00:00 1970\n"},
        {1000000000.5, 0, 64, "Sun Sep 09 01:46:40 2001\n"},
        {999996400.0, 3600, 64, "Sun Sep 09 01:46:40 2001\n"},
        {0.0, 0, 4, "Thu"},
        {0.0, 0, 26, "Thu Jan 01 00:00:00 1970\n"},
        {0.0, 0, 25, "Thu Jan 01 00:00:00 1970"},
        {-100.0, 0, 64, ""},
        {std::nan(""), 0, 64, ""},
        {1e300, 0, 64, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Formatted(At(c.seconds, c.offset), c.length), c.expected) << c.seconds;
    // A zero date ignores the offset given to it; with 500 kept it would show 00:08:20.
    EXPECT_EQ(Formatted(VqDate(VqDate::kZero, 500)), "Thu Jan 01 00:00:00 1970\n");
}

TEST(VqDate, SetOffsetKeepsTheShownStamp) {
    VqDate date = At(1000000000.75);
    const std::string before = Formatted(date);
    for (int32_t offset : {3600, -7200, 86400 * 30, 0, 1}) {
        // The seconds move against the offset: at 3600 they become 999996400.75, and the sum is
        // still 1000000000.75.
        EXPECT_EQ(date.SetOffset(offset), offset);
        EXPECT_EQ(date.Offset(), offset);
        EXPECT_EQ(Formatted(date), before) << offset;
    }
    date.Reset();
    EXPECT_EQ(date.Seconds(), 0.0);
    EXPECT_EQ(date.Offset(), 0);
}

TEST(VqDate, SetDateAndSetTimeReplaceCalendarFields) {
    struct Case {
        int32_t day, month, year;
        int expectedYear; // years since 1900
    };
    // Months count from 0, and a year may be given in full or since 1900: 96 and 1996 are the
    // same, and 2999 gives 1099. The last case is 29 February of a leap year.
    const Case cases[] = {
        {15, 5, 96, 96},      {15, 5, 1996, 96},  {1, 0, 1970, 70},
        {31, 11, 2999, 1099}, {29, 1, 2000, 100},
    };
    for (int32_t offset : {0, 3600}) {
        for (const Case& c : cases) {
            VqDate date = At(1000000000.0, offset); // 2001-09-09 01:46:40
            date.SetDate(c.day, c.month, c.year);
            std::tm fields = Fields(date);
            EXPECT_EQ(fields.tm_year, c.expectedYear) << c.year;
            EXPECT_EQ(fields.tm_mon, c.month) << c.year;
            EXPECT_EQ(fields.tm_mday, c.day) << c.year;
            // SetDate must keep the shown time of day, which is 01:46:40 without an offset and
            // 02:46:40 with 3600.
            EXPECT_EQ(fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec,
                      1 * 3600 + 46 * 60 + 40 + offset)
                << c.year;
        }
        VqDate date = At(1000000000.0, offset);
        date.SetTime(13, 14, 15, 250);
        std::tm fields = Fields(date);
        EXPECT_EQ(fields.tm_mday, 9);
        EXPECT_EQ(fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec,
                  13 * 3600 + 14 * 60 + 15);
        // The last argument of SetTime is in thousandths, so 250 becomes a fraction of 0.25.
        EXPECT_DOUBLE_EQ(date.Seconds() - std::trunc(date.Seconds()), 0.25);
    }
}

TEST(VqDate, CalendarFailuresRaise) {
    VqDate year3800 = At(1000000000.0);
    EXPECT_THROW(year3800.SetDate(1, 0, 1900), VqException);
    // After this failure the date stands at 0, not at its former seconds.
    EXPECT_EQ(year3800.Seconds(), 0.0);

    for (double seconds : {-1.0, -86400.0, std::nan(""), 1e300}) {
        VqDate date = At(seconds);
        // The current seconds cannot be split into fields, so even valid new values raise. SetDate
        // meets the same bad seconds because the failed SetTime leaves them alone.
        EXPECT_THROW(date.SetTime(1, 2, 3, 0), VqException) << seconds;
        EXPECT_THROW(date.SetDate(1, 2, 1999), VqException) << seconds;
    }

    VqDate date(VqDate::kZero);
    try {
        date.Interpret("Thu Jan 01 00:00:00 1970");
        ADD_FAILURE() << "Interpret returned";
    } catch (const VqNotImplemented& e) {
        EXPECT_STREQ(e.Text(), "VqDate::Interpret");
    }
}

TEST(VqDate, NowFollowsTheClock) {
    PinnedClock pinned;
    PinnedClock::now = 1000000;
    PinnedClock::ticks = 123456;
    PinnedClock::zone = -3600; // an hour east of universal time
    VqDate date(VqDate::kNow, 7);
    // The ticks give just the fraction, 123456 modulo 1000 or 0.456. The zone is subtracted, so
    // -3600 adds an hour, and the offset of 7 is added: 1003607.456 in all.
    EXPECT_DOUBLE_EQ(date.Seconds(), 1000000 + 0.456 + 3600 + 7);
    EXPECT_EQ(date.Offset(), 7);

    VqDate zero(VqDate::kZero, 7);
    EXPECT_EQ(zero.Seconds(), 0.0);
    EXPECT_EQ(zero.Offset(), 0);

    PinnedClock::now = 2000000;
    PinnedClock::ticks = 98765999;
    date.SetOffset(-20);
    // SetNow answers the ticks in whole seconds, 98765999 / 1000 = 98765, and the remaining 999
    // become the fraction. It applies the offset already set, -20.
    EXPECT_EQ(date.SetNow(), 98765u);
    EXPECT_DOUBLE_EQ(date.Seconds(), 2000000 + 0.999 + 3600 - 20);
    EXPECT_EQ(date.Offset(), -20);
}

TEST(VqDate, NowIsTheRealTimeInUniversalTime) {
    VqDate date;
    const double now = static_cast<double>(std::time(nullptr));
    // The two clocks are read one after the other and time() gives whole seconds, so a small
    // difference is allowed.
    EXPECT_LT(std::fabs(date.Seconds() - now), 2.0);
}

} // namespace
