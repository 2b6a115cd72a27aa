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
struct HPALETTE__;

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

// Selects a GDI object into a device context for its lifetime and then selects back the one it
// displaced; with the delete flag the object is deleted afterwards. A refused selection raises.
class VqGdiSelector : public VqExceptionAware {
public:
    VqGdiSelector(HDC__* dc, void* object, int deleteAfter = 0);
    VqGdiSelector(const VqGdiSelector&) = delete;
    VqGdiSelector& operator=(const VqGdiSelector&) = delete;
    ~VqGdiSelector() override;

private:
    HDC__* dc_;
    void* object_;
    void* previous_;
    int delete_;
};

// Selects (as a background palette) and realizes a palette for its lifetime; a null palette does
// nothing. The destructor selects back the palette it displaced and, with the delete flag,
// deletes the palette it selected. A refused selection or realization raises VqException.
class VqTempPalette : public VqExceptionAware {
public:
    VqTempPalette(HDC__* dc, HPALETTE__* palette, int deleteAfter = 0);
    VqTempPalette(const VqTempPalette&) = delete;
    VqTempPalette& operator=(const VqTempPalette&) = delete;
    ~VqTempPalette() override;

    // Selects and realizes another palette (null: nothing). The palette it displaces is the one
    // restored at the end, and the new one the one deleted (with the delete flag). A refused
    // realization selects the displaced palette back before raising.
    void Select(HPALETTE__* palette);

protected:
    // Selects nothing yet (for subclasses that make their palette first).
    explicit VqTempPalette(HDC__* dc);
    void SetDeleteAfter() { delete_ = 1; }

private:
    HDC__* dc_;
    HPALETTE__* palette_ = nullptr;
    HPALETTE__* previous_ = nullptr;
    int delete_ = 0;
};

// A VqTempPalette over a copy of the system palette, deleted at the end; on a screen without
// a palette it selects nothing.
class VqSystemPalette : public VqTempPalette {
public:
    explicit VqSystemPalette(HDC__* dc);
};

// SetTextColor for its lifetime.
class VqTextColor : public VqExceptionAware {
public:
    VqTextColor(HDC__* dc, uint32_t color);
    VqTextColor(const VqTextColor&) = delete;
    VqTextColor& operator=(const VqTextColor&) = delete;
    ~VqTextColor() override;

private:
    HDC__* dc_;
    uint32_t previous_;
};

// SetBkColor for its lifetime.
class VqBackgroundColor : public VqExceptionAware {
public:
    VqBackgroundColor(HDC__* dc, uint32_t color);
    VqBackgroundColor(const VqBackgroundColor&) = delete;
    VqBackgroundColor& operator=(const VqBackgroundColor&) = delete;
    ~VqBackgroundColor() override;

private:
    HDC__* dc_;
    uint32_t previous_;
};

// The screen's colour class, computed once per process: 4 for 1, 2 or 4 bits, 8 for 8 bits,
// else 24 (the bit count is PLANES when that is not 1, else BITSPIXEL).
int GetScreenColorDepth();

// FillRect and FrameRect with a temporary solid brush of the colour (0x00BBGGRR).
void FillSolidRect(HDC__* dc, const VqRect& rect, uint32_t color);
void FrameSolidRect(HDC__* dc, const VqRect& rect, uint32_t color);
