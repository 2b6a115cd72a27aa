// The bytes of one text in a gap buffer: an edit moves the gap to its offset (cost of the
// travel) and then inserts or removes in place.
//
// Invariants: 0 <= gapStart <= gapEnd <= buffer size; the text is buffer[0, gapStart) followed
// by buffer[gapEnd, size).
#pragma once

#include "kit_alloc.h"

namespace pgkit {

class GapText {
public:
    explicit GapText(KitMemGlobals* mem) : buf_(KitAlloc<char>(mem)) {}
    GapText(const GapText&) = delete;
    GapText& operator=(const GapText&) = delete;

    int32_t Size() const { return static_cast<int32_t>(buf_.size() - (gapEnd_ - gapStart_)); }
    char At(int32_t i) const {
        size_t u = static_cast<size_t>(i);
        return u < gapStart_ ? buf_[u] : buf_[u + (gapEnd_ - gapStart_)];
    }
    // Requires 0 <= at <= Size(). Strong guarantee on allocation failure.
    void Insert(int32_t at, const char* bytes, int32_t n);
    // Requires 0 <= at, at + n <= Size().
    void Erase(int32_t at, int32_t n);
    // Copies [at, at + n) into out; requires the range inside the text.
    void CopyOut(int32_t at, int32_t n, char* out) const;
    // Makes room for extra more bytes without moving the text later.
    void Reserve(int32_t extra);
    // Moves the gap to the end and answers the contiguous bytes (valid until the next edit).
    char* Contiguous();
    bool CheckInvariants() const { return gapStart_ <= gapEnd_ && gapEnd_ <= buf_.size(); }

private:
    void MoveGap(size_t to);
    void Grow(size_t need);
    KVec<char> buf_;
    size_t gapStart_ = 0;
    size_t gapEnd_ = 0;
};

} // namespace pgkit
