// The engine's time constants, in seconds. The year has 365.255 days.
#pragma once

// Builds the longer units up from the hour, with reciprocals that turn seconds into units by
// multiplication.
inline constexpr double kSecondsPerHour = 3600.0;
inline constexpr double kSecondsPerDay = kSecondsPerHour * 24.0;
inline constexpr double kSecondsPerWeek = kSecondsPerDay * 7.0;
inline constexpr double kSecondsPerYear = kSecondsPerDay * 365.255;

inline constexpr double kHoursPerSecond = 1.0 / kSecondsPerHour;
inline constexpr double kDaysPerSecond = 1.0 / kSecondsPerDay;
inline constexpr double kWeeksPerSecond = 1.0 / kSecondsPerWeek;
inline constexpr double kYearsPerSecond = 1.0 / kSecondsPerYear;

// Exact comparison suits these whole values: 86400 * 365.255 = 31558032. A changed factor stops
// the build.
static_assert(kSecondsPerDay == 86400.0 && kSecondsPerWeek == 604800.0);
static_assert(kSecondsPerYear == 31558032.0);
