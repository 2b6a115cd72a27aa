// VqString: a counted 8-bit string with an owned buffer.
//
// Invariants (CheckInvariants):
//  - the text has a terminator at [length], and length <= capacity;
//  - a string of capacity 0 points at the one shared empty buffer, and only such a string does;
//    the shared buffer is constant data, never written and never freed.
// Buffers are exact when made: length + 1 bytes, capacity = length. Assign reuses a buffer that
// is large enough; appending grows the buffer to the exact new length when it is too small.
// Every buffer comes from VqAlloc; a refused one raises VqAllocationException and leaves the
// string as it was.
//
// A value: copies get their own exact buffer. Not thread-safe.
#pragma once

#include "vq_exception_aware.h"

#include <cstddef>

class VqString : public VqExceptionAware {
public:
    VqString() noexcept;
    // null or "" gives the shared empty buffer.
    VqString(const char* text);
    VqString(const VqString& other);
    VqString(VqString&& other) noexcept;
    VqString& operator=(const VqString& other);
    VqString& operator=(VqString&& other) noexcept;
    VqString& operator=(const char* text);
    ~VqString() override;

    // Replace the text (null: empty). Reallocates only when the capacity is too small.
    void Assign(const char* text);
    void Assign(const VqString& other);
    // Append a C string (null: nothing) or another string (also itself).
    void AppendText(const char* text);
    void AppendString(const VqString& other);
    // Back to the shared empty buffer; the own buffer is freed.
    void Clear();

    // Answer the writable characters with room for at least n of them (at least 1) plus a
    // terminator; the text is kept, and the string then has a buffer of its own. The caller may
    // write up to n characters, then calls SyncLength.
    char* ReserveBuffer(size_t n);
    // ReserveBuffer(n), then length n (the characters past the old length are undefined until
    // the caller writes them; the terminator is set).
    char* ResizeBuffer(size_t n);
    // Set the length to n, or to the C-string length of the text when n is -1, and put a
    // terminator there. n is clamped to the capacity.
    void SyncLength(ptrdiff_t n = -1);

    const char* Text() const { return text_; }
    operator const char*() const { return text_; }
    size_t Length() const { return length_; }
    size_t Capacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }
    bool UsesSharedEmptyBuffer() const;

    bool operator==(const VqString& other) const;
    bool operator==(const char* text) const;

    const char* CheckInvariants() const;

private:
    // Buffer of exactly n characters plus a terminator holding the first `keep` characters of
    // the text; frees the old buffer. n > 0.
    void Reallocate(size_t n, size_t keep);
    void FreeBuffer();

    char* text_;      // the shared empty buffer when capacity_ is 0
    size_t length_;   // characters before the terminator
    size_t capacity_; // characters the buffer holds besides the terminator
};
