/*
 * Keeps a time stamp as seconds plus an offset and converts it through the C library. ShownStamp
 * guards the conversions in Format and Rebuild; SetTime and SetDate only supply the fields that
 * Rebuild replaces. The constructor and SetNow share CurrentSeconds.
 */
#include "vq_date.h"

#include "vq_clock.h"
#include "vq_exception.h"
#include "vq_text_copy.h"

#include <cmath>
#include <ctime>

namespace {
// Beyond this no calendar conversion of the runtime succeeds, and the conversion to a whole
// count stays defined.
constexpr double kLargestStamp = 1e15;

// The stamp shown: trunc(seconds) + offset; false when it is out of every calendar's range.
bool ShownStamp(double seconds, int32_t offset, std::time_t* stamp) {
    // Written as a negated "less than" so that NaN is refused too.
    if (!(std::fabs(seconds) < kLargestStamp))
        return false;
    *stamp = static_cast<std::time_t>(static_cast<int64_t>(seconds) + offset);
    return true;
}

double CurrentSeconds(int32_t offset) {
    const VqClock& clock = VqClock::Current();
    // The tick count only supplies a fraction: 12345 ticks add 0.345. It is not aligned with the
    // clock's whole seconds.
    return static_cast<double>(clock.now()) + (clock.tickCount() % 1000) * 0.001 -
           clock.timeZone() + offset;
}
} // namespace

VqDate::VqDate(int32_t mode, int32_t offset) {
    if (mode != kZero) {
        seconds_ = CurrentSeconds(offset);
        offset_ = offset;
    }
}

void VqDate::Format(char* buffer, size_t length) const {
    std::time_t stamp = 0;
    const char* text = ShownStamp(seconds_, offset_, &stamp) ? std::ctime(&stamp) : nullptr;
    VqCopyText(buffer, length, text);
}

void VqDate::Interpret(const char*) {
    throw VqNotImplemented("VqDate::Interpret");
}

template <class Change> void VqDate::Rebuild(Change change, double milliseconds) {
    std::time_t stamp = 0;
    const std::tm* parts = ShownStamp(seconds_, offset_, &stamp) ? std::gmtime(&stamp) : nullptr;
    if (!parts)
        throw VqException();
    // Copied because the library owns the returned structure and later calls may overwrite it.
    std::tm fields = *parts;
    change(fields);
    // mktime normalises fields out of range, so January 32 becomes February 1.
    const std::time_t built = std::mktime(&fields);
    if (built == static_cast<std::time_t>(-1)) {
        seconds_ = 0.0;
        throw VqException();
    }
    // The offset is taken off because ShownStamp adds it again. The milliseconds argument is
    // already scaled to seconds, 250 arriving as 0.25.
    seconds_ = static_cast<double>(built) + milliseconds - offset_;
}

void VqDate::SetTime(int32_t hour, int32_t minute, int32_t second, int32_t milliseconds) {
    Rebuild(
        [&](std::tm& fields) {
            fields.tm_hour = hour;
            fields.tm_min = minute;
            fields.tm_sec = second;
        },
        milliseconds * 0.001);
}

void VqDate::SetDate(int32_t day, int32_t month, int32_t year) {
    Rebuild(
        [&](std::tm& fields) {
            fields.tm_mday = day;
            fields.tm_mon = month;
            fields.tm_year = year > 1900 ? year - 1900 : year;
        },
        0.0);
}

uint32_t VqDate::SetNow() {
    seconds_ = CurrentSeconds(offset_);
    return VqClock::Current().tickCount() / 1000;
}

void VqDate::Reset() {
    seconds_ = 0.0;
    offset_ = 0;
}

int32_t VqDate::SetOffset(int32_t offset) {
    // Going from offset 3600 to 0 turns 1000 seconds into 4600, so the sum stays 4600. Subtracting
    // as doubles avoids integer overflow.
    seconds_ += static_cast<double>(offset_) - offset;
    offset_ = offset;
    return offset_;
}
