#include "vq_window.h"

#include "vq_exception.h"

#include <windows.h>

VqWindow::VqWindow(HDC dc, int owns) : dc_(dc), dcState_(owns ? kDcOwned : kDcNone) {
    if (!dc)
        throw VqException();
}

VqWindow::VqWindow(const VqWindow& other)
    : VqExceptionAware(other), handle_(other.handle_), bounds_(other.bounds_),
      origin_(other.origin_) {}

VqWindow& VqWindow::operator=(const VqWindow& other) {
    if (this == &other)
        return *this;
    ReleaseDc();
    handle_ = other.handle_;
    dc_ = other.dc_;
    bounds_ = other.bounds_;
    origin_ = other.origin_;
    dcState_ = kDcNone;
    return *this;
}

VqWindow::~VqWindow() {
    ReleaseDc();
}

void VqWindow::ReleaseDc() noexcept {
    if (dc_) {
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
    if (bounds_.left >= bounds_.right && bounds_.top >= bounds_.bottom)
        throw VqException();
    return bounds_;
}

void VqWindow::InvalidateRect(const VqRect* rect, int erase) {
    RECT r;
    if (rect)
        r = RECT{rect->left, rect->top, rect->right, rect->bottom};
    if (!::InvalidateRect(handle_, rect ? &r : nullptr, erase))
        throw VqException();
}

int VqWindow::RectVisible(const VqRect& rect) {
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    return ::RectVisible(GetDC(), &r) ? 1 : 0;
}
