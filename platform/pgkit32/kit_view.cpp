/*
 * Maps points between page and window coordinates. On the way to the window the scroll is taken
 * off first and the rest scaled about the origin; the way back undoes this in reverse order. Sums
 * are 64-bit, and only ToWindow narrows its results.
 */
#include "kit_view.h"

#include <algorithm>

namespace pgkit {

namespace {
// Rounds down where / truncates toward zero: -3 over 2 gives -2, not -1, so rounding does not
// change direction at the origin.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int32_t Clamp32(int64_t v) {
    // At half the int32_t range, the difference of two clamped edges still fits in 32 bits.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}
} // namespace

int32_t KitView::Num() const {
    // The int16_t cast keeps the sign of the high half. Den makes the same test, so both fall back
    // to 1 together and neither divisor can be zero.
    int32_t num = static_cast<int16_t>(static_cast<uint32_t>(scaling.scale) >> 16);
    int32_t den = static_cast<int32_t>(scaling.scale & 0xFFFF);
    return (num > 0 && den > 0) ? num : 1;
}

int32_t KitView::Den() const {
    int32_t num = static_cast<int16_t>(static_cast<uint32_t>(scaling.scale) >> 16);
    int32_t den = static_cast<int32_t>(scaling.scale & 0xFFFF);
    return (num > 0 && den > 0) ? den : 1;
}

int64_t KitView::ToWindowH(int64_t h) const {
    int64_t o = scaling.origin.h;
    return o + FloorDiv((h - scrollH - o) * Num(), Den());
}

int64_t KitView::ToWindowV(int64_t v) const {
    int64_t o = scaling.origin.v;
    return o + FloorDiv((v - scrollV - o) * Num(), Den());
}

int64_t KitView::ToPageH(int64_t h) const {
    int64_t o = scaling.origin.h;
    // Rounding down twice can lose a pixel: with origin 0, scroll 10 and scale 3/2, page 15
    // becomes window 7, which comes back as 14.
    return o + FloorDiv((h - o) * Den(), Num()) + scrollH;
}

int64_t KitView::ToPageV(int64_t v) const {
    int64_t o = scaling.origin.v;
    return o + FloorDiv((v - o) * Den(), Num()) + scrollV;
}

KitRect KitView::ToWindow(const KitRect& r) const {
    return KitRect{Clamp32(ToWindowV(r.top)), Clamp32(ToWindowH(r.left)),
                   Clamp32(ToWindowV(r.bottom)), Clamp32(ToWindowH(r.right))};
}

} // namespace pgkit
