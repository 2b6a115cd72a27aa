// The texts of a transfer's progress: percentages, sizes and time estimates before and during
// a transfer. Plain C++ over numbers.
#pragma once

#include <cstdint>
#include <string>

namespace transfer {

// The line speed a transfer is estimated with when none is known.
constexpr uint32_t kDefaultSpeed = 28800;
// How long a transfer runs before its measured rate is trusted.
constexpr uint32_t kEstimateDelayMs = 3000;

// done × 100 / length, at most 100; a length of 0 counts as 100.
unsigned Percent(uint64_t done, uint64_t length);

// Minutes for a size at a line speed (bits per second): size / ((speed / 300 + 1) × 109),
// which is tenths of a minute; below 7 gives 0, above 15 rounds to whole minutes, else 1.
uint32_t MinutesForSize(uint32_t size, uint32_t speed);

// "Less than a minute %s.", "About 1 minute %s." or "About %ld minutes %s." for a size.
std::string EstimateBefore(uint32_t size, uint32_t speed, const char* suffix);

// The estimate of the rest of a transfer from the rate measured so far: "Calculating Transfer
// Time" before kEstimateDelayMs or while nothing arrived, else the minutes of the remaining
// bytes (one more above 200 minutes, one more for a remainder above 30 seconds) as "Less than
// a minute %s", "About 1 minute %s" or "About %ld minutes %s".
std::string EstimateDuring(uint64_t done, uint64_t length, uint32_t elapsedMs, const char* suffix);

// "  0K", "< 1K" or "  %ldK".
std::string SizeText(uint32_t bytes);

// "Selected file size: %s. %s" with the size text and its estimate, or "No files selected."
// for count 0.
std::string SelectionLine(uint32_t count, uint32_t bytes, uint32_t speed);

} // namespace transfer
