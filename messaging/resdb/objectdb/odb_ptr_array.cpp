/*
 * Keeps one malloc block of pointer slots and resizes it in steps of fGrowBy, with fCapacity
 * always describing the block that fItems points to.
 */
#include "odb_ptr_array.h"

#include "odb_error.h"

#include <cstdlib>
#include <cstring>

COdbPtrArray::COdbPtrArray() {
    fItems = static_cast<void**>(std::malloc(sizeof(void*) * size_t(fCapacity)));
    FailIfNull(fItems);
}

COdbPtrArray::~COdbPtrArray() {
    std::free(fItems);
}

int32_t COdbPtrArray::append(void* p) {
    if (fCount >= fCapacity) {
        gOdbLastError = 0;
        int32_t capacity = fCapacity + fGrowBy;
        void* grown = std::realloc(fItems, sizeof(void*) * size_t(capacity));
        // The result is checked before fItems is replaced, because a failed realloc leaves the old
        // block valid and still owned by the array.
        FailIfNull(grown);
        fItems = static_cast<void**>(grown);
        fCapacity = capacity;
    }
    fItems[fCount++] = p;
    return fCount;
}

void* COdbPtrArray::get(int32_t i) const {
    if (i < 0 || i >= fCount)
        return nullptr;
    return fItems[i];
}

void COdbPtrArray::set(int32_t i, void* p) {
    if (i >= 0 && i < fCount)
        fItems[i] = p;
}

void COdbPtrArray::removeAt(int32_t i) {
    if (i < 0 || i >= fCount)
        return;
    // Moves the tail down one slot to close the gap; for the last index the length is 0 and
    // nothing moves.
    std::memmove(fItems + i, fItems + i + 1, sizeof(void*) * size_t(fCount - i - 1));
    --fCount;
    // One spare step is tolerated, so alternating appends and removals do not resize each time: at
    // capacity 12, count 8 keeps the block and count 7 shrinks it to 8.
    if (fCapacity > fCount + fGrowBy) {
        // Shrinking never fails in a way that loses data: keep the old block when it does.
        int32_t capacity = fCapacity - fGrowBy;
        void* shrunk = std::realloc(fItems, sizeof(void*) * size_t(capacity));
        if (shrunk != nullptr) {
            fItems = static_cast<void**>(shrunk);
            fCapacity = capacity;
        }
    }
}

bool COdbPtrArray::check() const {
    return fCount >= 0 && fCount <= fCapacity && fCapacity >= 4 && fCapacity % fGrowBy == 0 &&
           fItems != nullptr;
}
