// Scope guards over device-context state and GDI objects, and two small drawing functions.
//
// Each guard changes one piece of state in its constructor (raising VqException when GDI
// refuses) and puts it back in its destructor. Destructors never throw: a failed restore or
// delete is reported to the debugger (OutputDebugStringA) and otherwise ignored.
#pragma once

#include "vq_exception_aware.h"
#include "vq_rect.h"

#include <cstdint>

struct HDC__;

// Deletes a GDI object when it ends: either its own (the constructor's object) or whatever the
// caller's variable holds then (the variable is set to null first).
class VqGdiObjectJanitor : public VqExceptionAware {
public:
    explicit VqGdiObjectJanitor(void* object) : object_(object), watched_(&object_) {}
    explicit VqGdiObjectJanitor(void** variable) : watched_(variable) {}
    VqGdiObjectJanitor(const VqGdiObjectJanitor&) = delete;
    VqGdiObjectJanitor& operator=(const VqGdiObjectJanitor&) = delete;
    ~VqGdiObjectJanitor() override;
    // Stops watching; answers the object (null when nothing is watched). The variable keeps it.
    void* Release();

private:
    void* object_ = nullptr;
    void** watched_;
};

// SetROP2 for its lifetime.
class VqDrawMode : public VqExceptionAware {
public:
    VqDrawMode(HDC__* dc, int mode);
    VqDrawMode(const VqDrawMode&) = delete;
    VqDrawMode& operator=(const VqDrawMode&) = delete;
    ~VqDrawMode() override;

private:
    HDC__* dc_;
    int previous_;
};

// SetBkMode for its lifetime.
class VqBackgroundMode : public VqExceptionAware {
public:
    VqBackgroundMode(HDC__* dc, int mode);
    VqBackgroundMode(const VqBackgroundMode&) = delete;
    VqBackgroundMode& operator=(const VqBackgroundMode&) = delete;
    ~VqBackgroundMode() override;

private:
    HDC__* dc_;
    int previous_;
};

// FillRect and FrameRect with a temporary solid brush of the colour (0x00BBGGRR).
void FillSolidRect(HDC__* dc, const VqRect& rect, uint32_t color);
void FrameSolidRect(HDC__* dc, const VqRect& rect, uint32_t color);
