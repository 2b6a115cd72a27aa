// A time stamp: seconds since the C library's epoch (a double) and an offset in seconds.
// The stamp shown is trunc(seconds) + offset; SetOffset keeps that sum.
//
// Calendar conversions use the C library (gmtime to break a stamp up, mktime to build one, both
// of the runtime's range: 1970 to 3000). Clocks are read through VqClock.
#pragma once

#include "vq_exception_aware.h"

#include <cstddef>
#include <cstdint>

class VqDate : public VqExceptionAware {
public:
    enum Mode : int32_t {
        kNow = 0,  // the current time (any mode other than kZero)
        kZero = 1, // seconds 0, offset 0
    };

    // kZero: seconds 0 and offset 0 (offset is dropped). Any other mode: the current time,
    // seconds = now + (ticks mod 1000) / 1000 - time zone + offset, offset kept.
    explicit VqDate(int32_t mode = kNow, int32_t offset = 0);
    VqDate(const VqDate&) = default;
    VqDate& operator=(const VqDate&) = default;

    double Seconds() const { return seconds_; }
    int32_t Offset() const { return offset_; }
    void SetSeconds(double seconds) { seconds_ = seconds; }

    // Slot 1: the C library's ctime text (local time, ending with a newline) of
    // trunc(seconds) + offset, into buffer (length bytes, always NUL-terminated when length > 0;
    // a longer text is cut). A stamp the library cannot show gives the empty text.
    virtual void Format(char* buffer, size_t length) const;
    // Slot 2: not available; raises VqNotImplemented "VqDate::Interpret".
    virtual void Interpret(const char* text);
    // Slot 3: keeps the day and sets the time of day. Raises VqException when the stamp cannot
    // be broken up (a negative count) or the result cannot be built (seconds are then 0).
    virtual void SetTime(int32_t hour, int32_t minute, int32_t second, int32_t milliseconds);
    // Slot 4: keeps the time of day and sets day of month and month as given, and the year: a
    // year above 1900 counts from 0, one of 1900 or below counts from 1900 (96 is 1996, 1900 is
    // 3800). Raises as SetTime does.
    virtual void SetDate(int32_t day, int32_t month, int32_t year);
    // Slot 5: the current time as the constructor takes it, offset kept. Answers the tick
    // count in whole seconds.
    virtual uint32_t SetNow();
    // Slot 6: seconds 0, offset 0.
    virtual void Reset();
    // Slot 7: sets the offset, moving seconds so that seconds + offset stays; answers it.
    virtual int32_t SetOffset(int32_t offset);

private:
    // Replaces calendar fields of the stamp through change, then rebuilds the seconds.
    template <class Change> void Rebuild(Change change, double milliseconds);

    double seconds_ = 0.0;
    int32_t offset_ = 0;
};
