// Length units of the item model. In memory lengths are pixels of an item's resolution; archives
// store 1/864 inch (1/12 point). Constants are single precision, arithmetic double, results
// truncated toward zero.
#pragma once

#include <cstdint>

// truncate(v * resolution * 0.0011574074f + 0.5)
int32_t UnitsToPixels(int32_t units, int32_t resolution);
// truncate(v / resolution * 864 + 0.5); a resolution of 0 gives 0.
int32_t PixelsToUnits(int32_t pixels, int32_t resolution);
// p * 12
int32_t PointsToUnits(int32_t points);
// truncate(u * 0.083333336f + 0.5)
int32_t UnitsToPoints(int32_t units);
// The engine's default resolution: the screen's pixels per inch from the engine services,
// asked on first use and kept; 72 by 72 until services are installed.
void GetDefaultScreenResolution(int32_t& x, int32_t& y);
// Forgets the kept default, so the next use asks the services again (tests).
void ResetDefaultScreenResolution();
