// VqWindow: a window handle, its device context, the rectangle the view occupies in the
// window's client area (bounds) and the document point shown at that rectangle's top-left
// corner (origin). A document point d lies at window client point d - origin + bounds top-left.
//
// The device context is none, fetched on demand with GetDC (state 1, released with ReleaseDC)
// or owned (state 2, deleted with DeleteDC); a borrowed one (state 0) is never released here.
// A copy takes handle, bounds and origin and fetches its own context; an assignment shares the
// source's context without ever releasing it. GDI failures raise VqException, except in the
// destructor, which never throws.
//
// A small value: items embed one each. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_rect.h"
#include "vq_region.h"

#include <cstdint>

struct HWND__;
struct HDC__;

class VqWindow : public VqExceptionAware {
public:
    enum DcState : int32_t { kDcNone = 0, kDcFetched = 1, kDcOwned = 2 };

    VqWindow() = default;
    explicit VqWindow(HWND__* handle) : handle_(handle) {}
    // A window on a device context alone; owns != 0 makes the window delete it. A null context
    // raises VqException.
    VqWindow(HDC__* dc, int owns);
    VqWindow(const VqWindow& other);
    VqWindow& operator=(const VqWindow& other);
    ~VqWindow() override;

    // The device context, fetched on first use; no handle or a refused fetch raises VqException.
    HDC__* GetDC();
    // The same handle changes nothing; otherwise the context is released and the handle taken.
    void SetWindow(HWND__* handle);
    HWND__* GetHandle() const { return handle_; }
    bool HasHandle() const { return handle_ != nullptr; }

    void SetBounds(const VqRect& bounds) { bounds_ = bounds; }
    // Both raise VqException when the bounds are empty in both directions (never set).
    void GetBounds(VqRect& out) const;
    VqRect Bounds() const;
    // The bounds as stored, empty or not (mapping uses them without the check).
    const VqRect& RawBounds() const { return bounds_; }

    VqPoint GetOrigin() const { return origin_; }
    void SetOrigin(const VqPoint& origin) { origin_ = origin; }

    // Plus or minus the bounds' top-left corner.
    VqRect RectToWindow(const VqRect& rect) const { return rect + bounds_.TopLeft(); }
    VqRect RectFromWindow(const VqRect& rect) const { return rect - bounds_.TopLeft(); }

    // InvalidateRect of the handle (null rect: the whole client area); failure raises. Nothing
    // for a window that exists but is not shown.
    void InvalidateRect(const VqRect* rect, int erase);
    // InvalidateRgn of the handle; its result.
    int InvalidateRegion(const VqRegion& region, int erase);
    // InvalidateRgn of the whole client area; its result.
    int InvalidateAll(int erase);
    // ValidateRect of the whole client area: nothing is due for painting; a refusal raises.
    void Validate();
    // Scrolls the pixels of rect (window coordinates; null: the bounds, which must have been
    // set: VqException) by delta within that rectangle (ScrollDC). With moveUpdate the
    // window's pending update region moves along, so repaints still due travel with the
    // contents. The uncovered area is copied into out when given; otherwise it is invalidated
    // without erase. A refused GDI call raises VqException.
    void Scroll(const VqPoint& delta, int moveUpdate, const VqRect* rect, VqRegion* out);
    // Whether any part of the rectangle (window coordinates) lies in the context's clip area.
    int RectVisible(const VqRect& rect);

    // Clipping of the device context. Regions are in logical coordinates; the mapping is taken
    // as a pure translation (LPtoDP of the logical origin). Refused selections raise.
    // The rectangle, or a copy of the region, becomes the clip region.
    void SetClipRect(const VqRect& rect);
    void SetClipRegion(const VqRegion& region);
    // No clip region.
    void RemoveClip();
    // 1 with the clip region copied into region; 0 when the context has none.
    int GetClipRegion(VqRegion& region);
    // The clip region minus region becomes the clip region; without a clip region: VqException.
    void ExcludeClipRegion(const VqRegion& region);
    // Screen to client coordinates of the handle, and back.
    VqPoint ScreenToClient(const VqPoint& point) const;
    VqPoint ClientToScreen(const VqPoint& point) const;
    // The rectangle moved by the screen position of the client area's (0, 0).
    VqRect ClientRectToScreen(const VqRect& rect) const;
    // A window on the handle's parent (none for a top-level window).
    VqWindow GetParentWindow() const;

    // Selects a clip region for its lifetime and then puts back the one it found (or none).
    // The destructor never throws; a failed restore is reported to the debugger.
    class TemporaryClip : public VqExceptionAware {
    public:
        TemporaryClip(VqWindow& window, const VqRegion& region);
        TemporaryClip(const TemporaryClip&) = delete;
        TemporaryClip& operator=(const TemporaryClip&) = delete;
        ~TemporaryClip() override;

    private:
        VqWindow& window_;
        VqRegion saved_; // logical coordinates
        int hadClip_ = 0;
    };

    int32_t GetDcState() const { return dcState_; }

private:
    void ReleaseDc() noexcept;
    // The device offset of the logical origin.
    VqPoint DeviceOffset();
    void SelectClip(const VqRegion& logical);

    HWND__* handle_ = nullptr;
    HDC__* dc_ = nullptr;
    VqRect bounds_;
    VqPoint origin_;
    int32_t dcState_ = kDcNone;
};
