/*
 * Wraps a window handle and its GDI device context, for painting, clipping and scrolling. Calls
 * that need a context go through GetDC, which fetches one on first use and notes in dcState_ how
 * ReleaseDc has to give it up. Clip regions are logical for callers but device-based in GDI, so
 * SelectClip adds DeviceOffset and GetClipRegion takes it off again. ExcludeClipRegion and
 * TemporaryClip are built on that pair.
 */
#include "vq_window.h"

#include "vq_exception.h"

#include <windows.h>

VqWindow::VqWindow(HDC dc, int owns) : dc_(dc), dcState_(owns ? kDcOwned : kDcNone) {
    if (!dc)
        throw VqException();
}

// dc_ and dcState_ keep their initial values, so two copies cannot release the same context. A
// copy of a window made from a context alone has no handle either, and its GetDC raises.
VqWindow::VqWindow(const VqWindow& other)
    : VqExceptionAware(other), handle_(other.handle_), bounds_(other.bounds_),
      origin_(other.origin_) {}

VqWindow& VqWindow::operator=(const VqWindow& other) {
    // Without this test ReleaseDc would clear dc_ before it could be copied from itself.
    if (this == &other)
        return *this;
    ReleaseDc();
    handle_ = other.handle_;
    dc_ = other.dc_;
    bounds_ = other.bounds_;
    origin_ = other.origin_;
    // The source stays responsible for the shared context, which is usable here only while the
    // source keeps it.
    dcState_ = kDcNone;
    return *this;
}

VqWindow::~VqWindow() {
    ReleaseDc();
}

void VqWindow::ReleaseDc() noexcept {
    if (dc_) {
        // ReleaseDC needs the handle the context was fetched from, so this has to run before
        // handle_ changes, as SetWindow and the assignment do.
        if (dcState_ == kDcFetched)
            ::ReleaseDC(handle_, dc_);
        else if (dcState_ == kDcOwned)
            ::DeleteDC(dc_);
    }
    dc_ = nullptr;
    dcState_ = kDcNone;
}

HDC VqWindow::GetDC() {
    if (!dc_) {
        if (!handle_)
            throw VqException();
        HDC dc = ::GetDC(handle_);
        if (!dc)
            throw VqException();
        dc_ = dc;
        dcState_ = kDcFetched;
    }
    return dc_;
}

void VqWindow::SetWindow(HWND handle) {
    if (handle == handle_)
        return;
    ReleaseDc();
    handle_ = handle;
}

void VqWindow::GetBounds(VqRect& out) const {
    out = Bounds();
}

VqRect VqWindow::Bounds() const {
    // Only bounds empty in both directions count as unset: 100 wide and 0 high passes.
    if (bounds_.left >= bounds_.right && bounds_.top >= bounds_.bottom)
        throw VqException();
    return bounds_;
}

void VqWindow::InvalidateRect(const VqRect* rect, int erase) {
    // A window that is not shown keeps no update region (showing it paints it whole): the
    // call would only cost a trip to the window manager.
    if (handle_ && ::IsWindow(handle_) && !::IsWindowVisible(handle_))
        return;
    RECT r;
    if (rect)
        r = RECT{rect->left, rect->top, rect->right, rect->bottom};
    // A handle whose window has been destroyed passes the visibility test above and raises here.
    if (!::InvalidateRect(handle_, rect ? &r : nullptr, erase))
        throw VqException();
}

int VqWindow::RectVisible(const VqRect& rect) {
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    return ::RectVisible(GetDC(), &r) ? 1 : 0;
}

int VqWindow::InvalidateRegion(const VqRegion& region, int erase) {
    return ::InvalidateRgn(handle_, region.GetHandle(), erase) ? 1 : 0;
}

VqPoint VqWindow::DeviceOffset() {
    POINT origin{0, 0};
    // With a viewport origin of (10, 20) and no other mapping, logical (0, 0) gives the offset
    // (10, 20).
    if (!::LPtoDP(GetDC(), &origin, 1))
        throw VqException();
    return VqPoint(origin.x, origin.y);
}

void VqWindow::SelectClip(const VqRegion& logical) {
    const VqRegion device = logical + DeviceOffset();
    // The handle is checked first because SelectClipRgn takes a null region as a request to remove
    // the clip. GDI selects a copy, so device may be destroyed on return.
    if (!device.GetHandle() || ::SelectClipRgn(GetDC(), device.GetHandle()) == ERROR)
        throw VqException();
}

void VqWindow::SetClipRect(const VqRect& rect) {
    SelectClip(VqRegion(rect));
}

void VqWindow::SetClipRegion(const VqRegion& region) {
    SelectClip(region);
}

void VqWindow::RemoveClip() {
    if (::SelectClipRgn(GetDC(), nullptr) == ERROR)
        throw VqException();
}

int VqWindow::GetClipRegion(VqRegion& region) {
    VqRegion clip;
    // GetClipRgn fills an existing region and answers -1 for failure, 0 for no clip and 1 for a
    // copied one. On 0 the caller's region is left untouched.
    const int result = ::GetClipRgn(GetDC(), clip.GetHandle());
    if (result < 0)
        throw VqException();
    if (result == 0)
        return 0;
    const VqPoint offset = DeviceOffset();
    region = clip - offset;
    return 1;
}

void VqWindow::ExcludeClipRegion(const VqRegion& region) {
    VqRegion clip;
    if (!GetClipRegion(clip))
        throw VqException();
    SelectClip(clip - region);
}

VqPoint VqWindow::ScreenToClient(const VqPoint& point) const {
    POINT p{point.x, point.y};
    ::ScreenToClient(handle_, &p);
    return VqPoint(p.x, p.y);
}

VqPoint VqWindow::ClientToScreen(const VqPoint& point) const {
    POINT p{point.x, point.y};
    ::ClientToScreen(handle_, &p);
    return VqPoint(p.x, p.y);
}

VqRect VqWindow::ClientRectToScreen(const VqRect& rect) const {
    return rect + ClientToScreen(VqPoint(0, 0));
}

VqWindow VqWindow::GetParentWindow() const {
    return VqWindow(::GetParent(handle_));
}

int VqWindow::InvalidateAll(int erase) {
    return ::InvalidateRgn(handle_, nullptr, erase) ? 1 : 0;
}

void VqWindow::Validate() {
    if (!::ValidateRect(handle_, nullptr))
        throw VqException();
}

VqWindow::TemporaryClip::TemporaryClip(VqWindow& window, const VqRegion& region) : window_(window) {
    // The old clip has to be read before the new one replaces it.
    hadClip_ = window_.GetClipRegion(saved_);
    window_.SetClipRegion(region);
}

VqWindow::TemporaryClip::~TemporaryClip() {
    // An exception leaving a destructor would end the program, so a failed restore is caught here.
    try {
        if (hadClip_)
            window_.SetClipRegion(saved_);
        else
            window_.RemoveClip();
    } catch (...) {
        OutputDebugStringA("VqWindow::TemporaryClip: the clip region could not be restored\n");
    }
}

void VqWindow::Scroll(const VqPoint& delta, int moveUpdate, const VqRect* rect, VqRegion* out) {
    const VqRect area = rect ? *rect : Bounds();
    HDC dc = GetDC();
    VqRegion uncovered;
    if (!uncovered.GetHandle())
        throw VqException();
    // A window on a context alone has no update region to move.
    if (moveUpdate && handle_) {
        VqRegion pending;
        if (!pending.GetHandle() || ::GetUpdateRgn(handle_, pending.GetHandle(), FALSE) == ERROR)
            throw VqException();
        if (!pending.IsEmpty()) {
            // Validate first, then invalidate the moved region: the repaints that were due
            // for the old pixels are due where those pixels go.
            pending.Offset(delta);
            if (!::ValidateRect(handle_, nullptr))
                throw VqException();
            ::InvalidateRgn(handle_, pending.GetHandle(), FALSE);
        }
    }
    const RECT r{area.left, area.top, area.right, area.bottom};
    // The same rectangle serves as scroll area and clip, so pixels outside it stay as they are. An
    // area 100 wide scrolled by 10 to the right loses its last 10 columns and uncovers its first
    // 10.
    if (!::ScrollDC(dc, delta.x, delta.y, &r, &r, uncovered.GetHandle(), nullptr))
        throw VqException();
    // With neither out nor a handle, the uncovered area is reported nowhere.
    if (out)
        *out = uncovered;
    else if (handle_)
        ::InvalidateRgn(handle_, uncovered.GetHandle(), FALSE);
}
