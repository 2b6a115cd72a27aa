// VqTracker: a modal mouse tracker (resize, move). Made by the engine services' makers and owned
// by whoever made the request; slot 1 runs the tracking until the primary button is released
// and answers its result.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"

#include <cstdint>

class VqWindow;

class VqTracker : public VqExceptionAware {
public:
    VqTracker() = default;
    VqTracker(const VqTracker&) = delete;
    VqTracker& operator=(const VqTracker&) = delete;
    // Slot 0.
    ~VqTracker() override = default;
    // Slot 1: tracks from the press at point (window client coordinates) in window.
    virtual int32_t Track(VqWindow* window, const VqPoint& point) = 0;
};
