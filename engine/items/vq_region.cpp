/*
 * Wraps region calls around one owned handle that may be null. Operations that write a region
 * first create a handle if theirs is missing, while the reading ones answer as for an empty
 * region. The binary operators build a fresh result and let Combine fill it, and the moving
 * operators copy and then call Offset.
 */
#include "vq_region.h"

#include <windows.h>

namespace {
HRGN NewEmpty() {
    return CreateRectRgn(0, 0, 0, 0);
}

// result = a op b (either may be null: an empty region).
void Combine(HRGN result, HRGN a, HRGN b, int mode) {
    if (!result)
        return;
    // CombineRgn needs two real sources for these modes, so one temporary empty region stands in
    // for either or both null operands.
    HRGN empty = nullptr;
    if (!a || !b)
        empty = NewEmpty();
    CombineRgn(result, a ? a : empty, b ? b : empty, mode);
    if (empty)
        DeleteObject(empty);
}
} // namespace

VqRegion::VqRegion() : handle_(NewEmpty()) {}

VqRegion::VqRegion(const VqRect& rect)
    : handle_(CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom)) {}

// RGN_COPY writes into an existing region, so an empty one is made first.
VqRegion::VqRegion(const VqRegion& other) : VqExceptionAware(other), handle_(NewEmpty()) {
    if (handle_ && other.handle_)
        CombineRgn(handle_, other.handle_, nullptr, RGN_COPY);
}

VqRegion::VqRegion(VqRegion&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
}

VqRegion& VqRegion::operator=(const VqRegion& other) {
    if (this == &other)
        return *this;
    // A region that was moved from has no handle and gets a new one here.
    if (!handle_)
        handle_ = NewEmpty();
    if (handle_) {
        if (other.handle_)
            CombineRgn(handle_, other.handle_, nullptr, RGN_COPY);
        else
            SetRectRgn(handle_, 0, 0, 0, 0);
    }
    return *this;
}

VqRegion& VqRegion::operator=(VqRegion&& other) noexcept {
    // Without this test a self-move would delete the handle and then lose it.
    if (this != &other) {
        if (handle_)
            DeleteObject(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

VqRegion::~VqRegion() {
    if (handle_)
        DeleteObject(handle_);
}

VqRect VqRegion::GetBox() const {
    RECT box{};
    if (!handle_ || GetRgnBox(handle_, &box) == ERROR)
        return VqRect();
    return VqRect(box.left, box.top, box.right, box.bottom);
}

int VqRegion::SetRect(const VqRect& rect) {
    if (!handle_)
        handle_ = NewEmpty();
    if (!handle_)
        return 0;
    return SetRectRgn(handle_, rect.left, rect.top, rect.right, rect.bottom) ? 1 : 0;
}

int VqRegion::Contains(const VqPoint& point) const {
    return handle_ && PtInRegion(handle_, point.x, point.y) ? 1 : 0;
}

VqRegion VqRegion::operator&(const VqRegion& other) const {
    VqRegion result;
    Combine(result.handle_, handle_, other.handle_, RGN_AND);
    return result;
}

VqRegion VqRegion::operator-(const VqRegion& other) const {
    VqRegion result;
    Combine(result.handle_, handle_, other.handle_, RGN_DIFF);
    return result;
}

// The offset is applied to a copy, so this region stays where it is.
VqRegion VqRegion::operator+(const VqPoint& point) const {
    VqRegion result(*this);
    result.Offset(point);
    return result;
}

VqRegion VqRegion::operator-(const VqPoint& point) const {
    VqRegion result(*this);
    result.Offset(VqPoint(-point.x, -point.y));
    return result;
}

void VqRegion::Unite(const VqRegion& other) {
    if (!handle_)
        handle_ = NewEmpty();
    // The handle is both target and first source, which CombineRgn allows; if creation failed,
    // Combine returns at once.
    Combine(handle_, handle_, other.handle_, RGN_OR);
}

void VqRegion::Offset(const VqPoint& point) {
    if (handle_)
        OffsetRgn(handle_, point.x, point.y);
}
