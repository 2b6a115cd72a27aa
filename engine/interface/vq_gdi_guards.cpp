#include "vq_gdi_guards.h"

#include "vq_exception.h"

#include <windows.h>

VqGdiObjectJanitor::~VqGdiObjectJanitor() {
    if (!watched_ || !*watched_)
        return;
    void* object = *watched_;
    *watched_ = nullptr;
    if (!DeleteObject(static_cast<HGDIOBJ>(object)))
        OutputDebugStringA("VqGdiObjectJanitor: a GDI object could not be deleted\n");
}

void* VqGdiObjectJanitor::Release() {
    void* object = watched_ ? *watched_ : nullptr;
    watched_ = nullptr;
    return object;
}

VqDrawMode::VqDrawMode(HDC dc, int mode) : dc_(dc), previous_(SetROP2(dc, mode)) {
    if (!previous_)
        throw VqException();
}

VqDrawMode::~VqDrawMode() {
    if (!SetROP2(dc_, previous_))
        OutputDebugStringA("VqDrawMode: the mix mode could not be restored\n");
}

VqBackgroundMode::VqBackgroundMode(HDC dc, int mode) : dc_(dc), previous_(SetBkMode(dc, mode)) {
    if (!previous_)
        throw VqException();
}

VqBackgroundMode::~VqBackgroundMode() {
    if (!SetBkMode(dc_, previous_))
        OutputDebugStringA("VqBackgroundMode: the background mode could not be restored\n");
}

namespace {
HBRUSH SolidBrush(uint32_t color) {
    HBRUSH brush = CreateSolidBrush(color);
    if (!brush)
        throw VqException();
    return brush;
}
} // namespace

void FillSolidRect(HDC dc, const VqRect& rect, uint32_t color) {
    void* handle = SolidBrush(color);
    VqGdiObjectJanitor owner(handle);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(handle));
}

void FrameSolidRect(HDC dc, const VqRect& rect, uint32_t color) {
    void* handle = SolidBrush(color);
    VqGdiObjectJanitor owner(handle);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FrameRect(dc, &r, static_cast<HBRUSH>(handle));
}
