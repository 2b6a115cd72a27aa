// The kit's small growable array of pointers. It never owns what the pointers point to.
//
// Invariants: 0 <= count <= capacity; capacity >= 4 and a multiple of grow-by (4); capacity never
// exceeds count + 2 * grow-by after a removal.
#pragma once

#include <cstdint>

class COdbPtrArray {
public:
    // Capacity 4, grow-by 4; failure to allocate raises 12.
    COdbPtrArray();
    // Frees the storage, not the pointed objects.
    ~COdbPtrArray();
    COdbPtrArray(const COdbPtrArray&) = delete;
    COdbPtrArray& operator=(const COdbPtrArray&) = delete;

    // Appends p, growing by grow-by when full (gOdbLastError cleared first; failure raises 12).
    // Answers the new count.
    int32_t append(void* p);
    // The pointer at i, or null when i is outside 0..count-1.
    void* get(int32_t i) const;
    // Replaces the pointer at i; an index outside the array changes nothing.
    void set(int32_t i, void* p);
    // Removes the pointer at i (outside the array: nothing), shrinking the storage by grow-by
    // when the capacity then exceeds count + grow-by.
    void removeAt(int32_t i);

    int32_t count() const { return fCount; }
    int32_t capacity() const { return fCapacity; }
    // Answers whether the invariants above hold.
    bool check() const;

private:
    int32_t fGrowBy = 4;
    int32_t fCount = 0;
    int32_t fCapacity = 4;
    void** fItems = nullptr; // fCapacity slots from malloc
};
