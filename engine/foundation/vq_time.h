// Durations in seconds, held as a double, with a readable form.
#pragma once

#include "vq_exception_aware.h"

#include <cstddef>
#include <cstdint>

class VqTime : public VqExceptionAware {
public:
    explicit VqTime(double seconds = 0.0) : seconds_(seconds) {}
    VqTime(const VqTime&) = default;
    VqTime& operator=(const VqTime&) = default;

    double Seconds() const { return seconds_; }
    void SetSeconds(double seconds) { seconds_ = seconds; }

    // Writes the duration as "<count> <unit>" into buffer (length bytes, always NUL-terminated
    // when length > 0; a longer text is cut). The unit is the first that fits: microseconds
    // (also every negative duration), milliseconds, seconds, minutes, hours, days, years,
    // "millenia"; the count is truncated toward zero and clamped to the 32-bit range. Not a
    // number, either infinity and the largest double give "infinity".
    virtual void Format(char* buffer, size_t length) const;

private:
    double seconds_;
};

// A duration given in whole milliseconds.
class VqMilliseconds : public VqTime {
public:
    explicit VqMilliseconds(int64_t milliseconds)
        : VqTime(static_cast<double>(milliseconds) / 1000.0) {}
};

// A duration given in days.
class VqDays : public VqTime {
public:
    explicit VqDays(double days);
};

// Durations the engine shares, made on first use.
const VqMilliseconds& VqQuarterSecond();   // 250 milliseconds
const VqMilliseconds& VqTwentiethSecond(); // 50 milliseconds
const VqDays& VqOneDay();
