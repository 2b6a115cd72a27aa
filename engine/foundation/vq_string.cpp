/*
 * Holds text in a buffer that is either owned or the one shared empty buffer, with capacity_
 * telling which. Growth goes through Reallocate, which allocates, copies the part to keep and only
 * then frees the old buffer. Assign and the append methods write the characters first, then the
 * terminator and length_. Code that fills the buffer directly calls ReserveBuffer, writes, and
 * then SyncLength to bring length_ back in step.
 */
#include "vq_string.h"

#include "vq_alloc.h"
#include "vq_checked_alloc.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {
// The buffer of every empty string: constant data, so a stray write faults at once. Nothing
// here writes to a string of capacity 0 (ReserveBuffer gives such a string its own buffer
// first, SyncLength leaves it alone).
constinit const char gEmptyBuffer[1] = {0};
char* EmptyBuffer() {
    return const_cast<char*>(gEmptyBuffer);
}

size_t TextLength(const char* text) {
    return text ? std::strlen(text) : 0;
}
} // namespace

VqString::VqString() noexcept : text_(EmptyBuffer()), length_(0), capacity_(0) {}

// Delegating first gives the fields valid values, which Assign reads when it compares capacities
// and frees the old buffer.
VqString::VqString(const char* text) : VqString() {
    Assign(text);
}

VqString::VqString(const VqString& other) : VqString() {
    Assign(other);
}

VqString::VqString(VqString&& other) noexcept
    : text_(other.text_), length_(other.length_), capacity_(other.capacity_) {
    other.text_ = EmptyBuffer();
    other.length_ = other.capacity_ = 0;
}

VqString& VqString::operator=(const VqString& other) {
    Assign(other);
    return *this;
}

VqString& VqString::operator=(VqString&& other) noexcept {
    if (this != &other) {
        // Freeing first leaves this string on the shared empty buffer, so the swaps hand that
        // state to other.
        FreeBuffer();
        std::swap(text_, other.text_);
        std::swap(length_, other.length_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

VqString& VqString::operator=(const char* text) {
    Assign(text);
    return *this;
}

VqString::~VqString() {
    FreeBuffer();
}

void VqString::FreeBuffer() {
    // Capacity 0 marks the shared buffer, which must not reach VqFree; a second call in a row
    // therefore frees nothing.
    if (capacity_ != 0)
        VqFree(text_);
    text_ = EmptyBuffer();
    length_ = capacity_ = 0;
}

void VqString::Reallocate(size_t n, size_t keep) {
    // For this value n + 1 would wrap to 0 and ask for an empty block.
    if (n == SIZE_MAX)
        VqRaiseAllocation(n);
    auto* buffer = static_cast<char*>(VqAllocChecked(n + 1));
    std::memcpy(buffer, text_, keep);
    buffer[keep] = 0;
    size_t length = keep;
    // Resets the length and capacity too, so all three fields are set again below.
    FreeBuffer();
    text_ = buffer;
    length_ = length;
    capacity_ = n;
}

void VqString::Assign(const char* text) {
    size_t n = TextLength(text);
    if (n == 0) {
        Clear();
        return;
    }
    if (text == text_)
        return;
    if (capacity_ < n) {
        // The source may lie inside this buffer only when it fits; so a new buffer never
        // copies from freed memory.
        Reallocate(n, 0);
    }
    // The source may be a tail of this very buffer, as when "cd" inside "abcd" is assigned, so the
    // ranges can overlap.
    std::memmove(text_, text, n);
    text_[n] = 0;
    length_ = n;
}

void VqString::Assign(const VqString& other) {
    if (this == &other)
        return;
    if (other.length_ == 0) {
        Clear();
        return;
    }
    if (capacity_ < other.length_)
        Reallocate(other.length_, 0);
    std::memcpy(text_, other.text_, other.length_);
    text_[other.length_] = 0;
    length_ = other.length_;
}

void VqString::AppendText(const char* text) {
    size_t n = TextLength(text);
    if (n == 0)
        return;
    // Keeps the total at SIZE_MAX - 1 or less, so neither the sum nor the extra terminator byte
    // wraps.
    if (n > SIZE_MAX - 1 - length_)
        VqRaiseAllocation(SIZE_MAX);
    size_t total = length_ + n;
    if (capacity_ < total) {
        // The text may be this string's own buffer, which Reallocate frees: copy it first.
        if (text >= text_ && text <= text_ + length_) {
            // The copy has its own buffer, so the append below can reallocate this one without
            // losing the source.
            VqString copy(text);
            AppendString(copy);
            return;
        }
        Reallocate(total, length_);
    }
    // Appending "abc" to itself with room for 6 copies 3 characters from offset 0 to offset 3.
    // That overwrites the old terminator, so a new one is set at 6.
    std::memmove(text_ + length_, text, n);
    text_[total] = 0;
    length_ = total;
}

void VqString::AppendString(const VqString& other) {
    if (other.length_ == 0)
        return;
    size_t n = other.length_;
    if (n > SIZE_MAX - 1 - length_)
        VqRaiseAllocation(SIZE_MAX);
    size_t total = length_ + n;
    if (capacity_ < total) {
        if (this == &other) {
            VqString copy(other);
            AppendString(copy);
            return;
        }
        Reallocate(total, length_);
    }
    std::memmove(text_ + length_, other.text_, n);
    text_[total] = 0;
    length_ = total;
}

void VqString::Clear() {
    FreeBuffer();
}

char* VqString::ReserveBuffer(size_t n) {
    // Capacity 0 is replaced even for n = 0, since the shared buffer must not be written; the new
    // buffer then has room for 1 character.
    if (capacity_ < n || capacity_ == 0)
        Reallocate(n ? n : 1, length_);
    return text_;
}

char* VqString::ResizeBuffer(size_t n) {
    ReserveBuffer(n);
    SyncLength(static_cast<ptrdiff_t>(n));
    return text_;
}

void VqString::SyncLength(ptrdiff_t n) {
    if (capacity_ == 0)
        return; // the shared empty buffer stays as it is
    size_t length;
    if (n < 0) {
        // Never read past the buffer, even when the caller wrote no terminator.
        const void* end = std::memchr(text_, 0, capacity_);
        length = end ? static_cast<size_t>(static_cast<const char*>(end) - text_) : capacity_;
    } else {
        // With capacity 5 a request for 9 gives length 5, which keeps the terminator inside the
        // capacity + 1 bytes allocated.
        length = static_cast<size_t>(n) < capacity_ ? static_cast<size_t>(n) : capacity_;
    }
    text_[length] = 0;
    length_ = length;
}

bool VqString::UsesSharedEmptyBuffer() const {
    return text_ == gEmptyBuffer;
}

bool VqString::operator==(const VqString& other) const {
    // Equal lengths are checked first, so memcmp stays within both texts; zero bytes inside the
    // text are compared like others.
    return length_ == other.length_ && std::memcmp(text_, other.text_, length_) == 0;
}

bool VqString::operator==(const char* text) const {
    size_t n = TextLength(text);
    // The C string ends at its first zero, so a text with a zero byte inside its length equals no
    // C string.
    return length_ == n && std::memcmp(text_, text ? text : "", n) == 0;
}

const char* VqString::CheckInvariants() const {
    if (length_ > capacity_)
        return "length exceeds capacity";
    if ((capacity_ == 0) != (text_ == gEmptyBuffer))
        return "shared empty buffer and capacity 0 disagree";
    if (text_[length_] != 0)
        return "no terminator at the length";
    return nullptr;
}
