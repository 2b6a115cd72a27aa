// VqPointerSet: a set of non-null pointers, for marking objects once in a pass (an archive's
// "record started" test).
//
// Slots: one flat array of pointers, a power of two long, at most half full, probed linearly
// from the slot that a multiplicative hash of the pointer picks (high bits of the product, so
// that objects 16 or more bytes apart spread evenly). A null slot is empty. A look-up reads one
// or two neighbouring slots, usually in one cache line, and an insertion allocates nothing
// until the set doubles; at a hundred thousand objects this costs a fraction of a chained map,
// whose look-ups follow a bucket pointer and then an entry pointer into separate blocks.
//
// Invariants (CheckInvariants): count == non-null slots; count * 2 <= slot count once there
// are slots; every pointer is reached from its home slot without passing an empty slot; no
// pointer appears twice.
//
// Blocks come from VqAlloc; a refused one raises VqAllocationException and leaves the set as it
// was. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

class VqPointerSet {
public:
    VqPointerSet() = default;
    VqPointerSet(const VqPointerSet&) = delete;
    VqPointerSet& operator=(const VqPointerSet&) = delete;
    ~VqPointerSet(); // RemoveAll

    // Adds p; answers true when it was not in the set before (null is never added: false).
    bool Insert(const void* p);
    // Whether p is in the set (false for null).
    bool Contains(const void* p) const;
    // Frees the slots; count 0.
    void RemoveAll();

    size_t GetCount() const { return count_; }
    size_t GetSlotCount() const { return mask_ ? mask_ + 1 : 0; }

    const char* CheckInvariants() const;

private:
    size_t Home(const void* p) const;
    void Grow(); // doubles the slots; the set is unchanged when the block is refused

    const void** slots_ = nullptr;
    size_t mask_ = 0; // slot count - 1; 0 without slots
    size_t count_ = 0;
};
