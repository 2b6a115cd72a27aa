// The counting seam of the player and compressor stand-ins: every buffer they keep comes through
// CountedAllocator (or is reported with CountBytes), so tests can see the bytes held now and at
// most. Allocation failure throws std::bad_alloc, caught at each exported entry point.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace vqkez {

// Adds (positive) or removes (negative) bytes held.
void CountBytes(std::ptrdiff_t delta);
size_t BytesNow();
size_t BytesPeak();
void ResetBytesPeak();

template <class T> struct CountedAllocator {
    using value_type = T;
    CountedAllocator() = default;
    template <class U> CountedAllocator(const CountedAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        T* p = static_cast<T*>(::operator new(n * sizeof(T)));
        CountBytes(std::ptrdiff_t(n * sizeof(T)));
        return p;
    }
    void deallocate(T* p, size_t n) {
        CountBytes(-std::ptrdiff_t(n * sizeof(T)));
        ::operator delete(p);
    }
    template <class U> bool operator==(const CountedAllocator<U>&) const { return true; }
};

template <class T> using CountedVector = std::vector<T, CountedAllocator<T>>;
using Bytes = CountedVector<unsigned char>;

} // namespace vqkez
