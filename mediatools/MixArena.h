// Memory of one mixing call: every list, entry and buffer is cut from chunks that the arena
// allocates and frees together, so a call makes a few large allocations and releases them at
// once. Single-threaded, owned by one call.
//
// Invariant: chunks_[0 .. used_) are live MediaAlloc blocks; cursor_ .. limit_ is the free
// rest of the last of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

class MixArena {
public:
    MixArena() = default;
    ~MixArena();
    MixArena(const MixArena&) = delete;
    MixArena& operator=(const MixArena&) = delete;

    // n bytes aligned for any entry type, zero-filled; null when memory is refused (the arena
    // stays usable). The bytes live until the arena is destroyed.
    void* Allocate(size_t n) { return Allocate(n, true); }
    // The same without the zero fill, for buffers that are written before they are read.
    void* AllocateBytes(size_t n) { return Allocate(n, false); }

    // count zero-filled objects of a trivially constructible type; null when refused or when
    // the size overflows.
    template <typename T> T* AllocateArray(size_t count) {
        if (count > SIZE_MAX / sizeof(T))
            return nullptr;
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }

    size_t ChunkCount() const { return used_; }

private:
    void* Allocate(size_t n, bool zero);
    static constexpr size_t kTableStep = 250;    // chunk table grows by this many slots
    static constexpr size_t kChunkBytes = 60000; // 2500 entries of 24 bytes
    void** chunks_ = nullptr;
    size_t used_ = 0;
    size_t slots_ = 0;
    uint8_t* cursor_ = nullptr;
    uint8_t* limit_ = nullptr;
};

} // namespace mediatools
