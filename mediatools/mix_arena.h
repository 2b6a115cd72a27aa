// Memory of one mixing call: every list, entry and buffer is cut from chunks that the arena
// allocates and gives up together, so a call makes a few large allocations and releases them at
// once. An arena is owned by one call on one thread.
//
// Standard chunks given up go to a small process-wide cache (at most kCachedChunks, guarded by
// a lock) that the next call takes them from: a call that mixed minutes of sound would
// otherwise meet megabytes of freshly mapped memory each time, and touching it first costs more
// than the mixing. ReleaseCachedChunks frees the cache. Taking a chunk from the cache and giving
// one back pass the allocation seam like allocating and freeing one (MediaReuse, MediaKeep).
//
// Invariant: chunks_[0 .. used_) are live MediaAlloc blocks, standard ones of kChunkBytes;
// cursor_ .. limit_ is the free rest of the chunk being cut.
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

    // Frees the chunks the cache holds; any thread.
    static void ReleaseCachedChunks();

private:
    void* Allocate(size_t n, bool zero);
    static constexpr size_t kTableStep = 250;        // chunk table grows by this many slots
    static constexpr size_t kChunkBytes = 256 << 10; // standard chunk
    static constexpr size_t kCachedChunks = 32;      // 8 MB kept at most
    struct Chunk {
        void* block;
        bool standard;
    };
    friend class MixChunkCache;
    Chunk* chunks_ = nullptr;
    size_t used_ = 0;
    size_t slots_ = 0;
    uint8_t* cursor_ = nullptr;
    uint8_t* limit_ = nullptr;
};

} // namespace mediatools
