/*
 * Turns byte counts, line speeds and elapsed times into the progress texts a user reads. Before a
 * transfer the minutes come from size and nominal speed, during one from the measured rate, and
 * both end in MinutesText for the wording. The functions keep no state between calls.
 */
#include "transfer_estimates.h"

#include <cstdio>

namespace transfer {
namespace {

std::string MinutesText(uint64_t minutes, const char* suffix, bool period) {
    const char* text = suffix != nullptr ? suffix : "";
    char line[256];
    if (minutes == 0)
        std::snprintf(line, sizeof line, "Less than a minute %s", text);
    else if (minutes == 1)
        std::snprintf(line, sizeof line, "About 1 minute %s", text);
    else
        std::snprintf(line, sizeof line, "About %llu minutes %s",
                      static_cast<unsigned long long>(minutes), text);
    return period ? std::string(line) + "." : std::string(line);
}

} // namespace

unsigned Percent(uint64_t done, uint64_t length) {
    if (length == 0 || done >= length)
        return 100;
    // The division rounds down, so 999 of 1000 bytes shows 99 and 100 is kept for the end.
    return static_cast<unsigned>(done * 100 / length);
}

uint32_t MinutesForSize(uint32_t size, uint32_t speed) {
    // At 28800 a tenth of a minute is 97 * 109 = 10573 bytes, so 1048576 bytes make 99 tenths and
    // round to 10 minutes. The added 1 keeps the divisor above zero at speeds below 300.
    const uint32_t tenths = size / ((speed / 300 + 1) * 109);
    if (tenths < 7)
        return 0;
    if (tenths > 15)
        return (tenths + 5) / 10;
    return 1;
}

std::string EstimateBefore(uint32_t size, uint32_t speed, const char* suffix) {
    return MinutesText(MinutesForSize(size, speed), suffix, true);
}

std::string EstimateDuring(uint64_t done, uint64_t length, uint32_t elapsedMs, const char* suffix) {
    if (elapsedMs < kEstimateDelayMs || done == 0)
        return "Calculating Transfer Time";
    const uint64_t remaining = done < length ? length - done : 0;
    // Seconds left at the measured rate of done bytes per elapsed milliseconds.
    const uint64_t seconds =
        static_cast<uint64_t>(static_cast<double>(remaining) * elapsedMs / done / 1000.0);
    // With 100000 of 1000000 bytes done in 10 seconds, 90 seconds remain: 1 minute, as a remainder
    // of exactly 30 does not round up. At 91 seconds it becomes 2.
    uint64_t minutes = seconds / 60;
    if (minutes > 200)
        ++minutes;
    if (seconds % 60 > 30)
        ++minutes;
    return MinutesText(minutes, suffix, false);
}

std::string SizeText(uint32_t bytes) {
    if (bytes == 0)
        return "  0K";
    if (bytes < 1024)
        return "< 1K";
    char text[32];
    // Whole kilobytes, rounded down: 2047 bytes show as 1K.
    std::snprintf(text, sizeof text, "  %luK", static_cast<unsigned long>(bytes / 1024));
    return text;
}

std::string SelectionLine(uint32_t count, uint32_t bytes, uint32_t speed) {
    if (count == 0)
        return "No files selected.";
    char text[256];
    std::snprintf(text, sizeof text, "Selected file size: %s. %s", SizeText(bytes).c_str(),
                  EstimateBefore(bytes, speed, "to transfer").c_str());
    return text;
}

} // namespace transfer
