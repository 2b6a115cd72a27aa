/*
 * Converts lengths between stored units, pixels and points, and keeps one process-wide default
 * resolution. The conversions are plain arithmetic without state; the default is filled from the
 * engine services on the first successful query and stays until it is reset.
 */
#include "vq_units.h"

#include "vq_engine_services.h"
#include "vq_numbers.h"

namespace {
constexpr float kUnitToInch = 0.0011574074f;
constexpr float kUnitToPoint = 0.083333336f;
bool gDefaultKnown = false;
int32_t gDefaultX = 72;
int32_t gDefaultY = 72;
} // namespace

// Adding 0.5 before truncating rounds a positive length to the nearest pixel: 100 units at 96 per
// inch give 11.11, then 11.61, so 11.
int32_t UnitsToPixels(int32_t units, int32_t resolution) {
    return TruncateToInt32(
        static_cast<double>(units) * resolution * static_cast<double>(kUnitToInch) + 0.5);
}

int32_t PixelsToUnits(int32_t pixels, int32_t resolution) {
    if (resolution == 0)
        return 0;
    return TruncateToInt32(static_cast<double>(pixels) / resolution * 864.0 + 0.5);
}

int32_t PointsToUnits(int32_t points) {
    // Multiplied in 64 bits, because 200000000 points make 2400000000 units, more than an int32_t
    // holds.
    return SaturateToInt32(static_cast<int64_t>(points) * 12);
}

int32_t UnitsToPoints(int32_t units) {
    return TruncateToInt32(static_cast<double>(units) * static_cast<double>(kUnitToPoint) + 0.5);
}

void GetDefaultScreenResolution(int32_t& x, int32_t& y) {
    if (!gDefaultKnown) {
        // Read on first use, not at library load: no GDI while the loader lock is held.
        if (VqEngineServices* services = FindEngineServices()) {
            int32_t sx = 0;
            int32_t sy = 0;
            services->GetScreenPixelsPerInch(sx, sy);
            // Both values must be positive to be kept; otherwise the caller gets 72 by 72 and the
            // next call asks again.
            if (sx > 0 && sy > 0) {
                gDefaultX = sx;
                gDefaultY = sy;
                gDefaultKnown = true;
            }
        }
    }
    x = gDefaultX;
    y = gDefaultY;
}

void ResetDefaultScreenResolution() {
    gDefaultKnown = false;
    gDefaultX = 72;
    gDefaultY = 72;
}
