/*
 * Edits and reads text around a movable gap. Insert calls Grow before MoveGap, so a failed
 * allocation leaves the text as it was. Erase just widens the gap over the removed bytes, and the
 * buffer does not shrink. Offsets at or past gapStart_ are read with the gap's length added.
 */
#include "gap_text.h"

#include <cstring>

namespace pgkit {

void GapText::MoveGap(size_t to) {
    size_t gap = gapEnd_ - gapStart_;
    if (to < gapStart_) {
        size_t n = gapStart_ - to;
        std::memmove(buf_.data() + to + gap, buf_.data() + to, n);
    } else if (to > gapStart_) {
        size_t n = to - gapStart_;
        std::memmove(buf_.data() + gapStart_, buf_.data() + gapEnd_, n);
    }
    gapStart_ = to;
    gapEnd_ = to + gap;
}

void GapText::Grow(size_t need) {
    size_t gap = gapEnd_ - gapStart_;
    if (gap >= need)
        return;
    size_t size = buf_.size() - gap;
    // Keeps the text length within what Size() can return as int32_t.
    if (need > static_cast<size_t>(INT32_MAX) - size)
        Fail(KIT_ERR_MEMORY);
    size_t want = size + need;
    size_t cap = buf_.size() < 32 ? 64 : buf_.size() * 2;
    // Doubling may not be enough: an empty buffer asked for 100 bytes gets 116, not 64.
    if (cap < want + 16)
        cap = want + 16;
    // The only step that can fail; the members change after it.
    KVec<char> next(cap, 0, buf_.get_allocator());
    std::memcpy(next.data(), buf_.data(), gapStart_);
    size_t tail = buf_.size() - gapEnd_;
    std::memcpy(next.data() + cap - tail, buf_.data() + gapEnd_, tail);
    gapEnd_ = cap - tail;
    buf_.swap(next);
}

void GapText::Reserve(int32_t extra) {
    if (extra > 0)
        Grow(static_cast<size_t>(extra));
}

void GapText::Insert(int32_t at, const char* bytes, int32_t n) {
    if (n <= 0)
        return;
    Grow(static_cast<size_t>(n));
    MoveGap(static_cast<size_t>(at));
    std::memcpy(buf_.data() + gapStart_, bytes, static_cast<size_t>(n));
    gapStart_ += static_cast<size_t>(n);
}

void GapText::Erase(int32_t at, int32_t n) {
    if (n <= 0)
        return;
    MoveGap(static_cast<size_t>(at));
    gapEnd_ += static_cast<size_t>(n);
}

void GapText::CopyOut(int32_t at, int32_t n, char* out) const {
    size_t a = static_cast<size_t>(at), e = a + static_cast<size_t>(n);
    size_t gap = gapEnd_ - gapStart_;
    if (a < gapStart_) {
        size_t first = (e < gapStart_ ? e : gapStart_) - a;
        std::memcpy(out, buf_.data() + a, first);
        out += first;
        a += first;
    }
    if (a < e)
        std::memcpy(out, buf_.data() + a + gap, e - a);
}

char* GapText::Contiguous() {
    MoveGap(buf_.size() - (gapEnd_ - gapStart_));
    return buf_.data();
}

} // namespace pgkit
