#include "vq_units.h"

#include "vq_engine_services.h"

namespace {
constexpr float kUnitToInch = 0.0011574074f;
constexpr float kUnitToPoint = 0.083333336f;
bool gDefaultKnown = false;
int32_t gDefaultX = 72;
int32_t gDefaultY = 72;
} // namespace

int32_t UnitsToPixels(int32_t units, int32_t resolution) {
    return static_cast<int32_t>(
        static_cast<double>(units) * resolution * static_cast<double>(kUnitToInch) + 0.5);
}

int32_t PixelsToUnits(int32_t pixels, int32_t resolution) {
    if (resolution == 0)
        return 0;
    return static_cast<int32_t>(static_cast<double>(pixels) / resolution * 864.0 + 0.5);
}

int32_t PointsToUnits(int32_t points) {
    return points * 12;
}

int32_t UnitsToPoints(int32_t units) {
    return static_cast<int32_t>(static_cast<double>(units) * static_cast<double>(kUnitToPoint) +
                                0.5);
}

void GetDefaultScreenResolution(int32_t& x, int32_t& y) {
    if (!gDefaultKnown) {
        // Read on first use, not at library load: no GDI while the loader lock is held.
        if (VqEngineServices* services = FindEngineServices()) {
            int32_t sx = 0;
            int32_t sy = 0;
            services->GetScreenPixelsPerInch(sx, sy);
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
