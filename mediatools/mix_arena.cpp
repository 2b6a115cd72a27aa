/*
 * Cuts the requests of one mixing call from chunks by moving a cursor, with no way to free a
 * single piece. When the current chunk's rest is too short, Allocate adds a chunk to the table,
 * trying the process-wide cache before the allocator if the standard size will do. The destructor
 * walks that table, offers standard chunks to the cache and frees the refused ones along with the
 * oversized ones.
 */
#include "mix_arena.h"

#include "media_memory.h"

#include <cstring>
#include <mutex>

namespace mediatools {

namespace {
constexpr size_t kAlign = 16;
}

// Freed standard chunks, shared by every arena of the process.
class MixChunkCache {
public:
    static void* Take() {
        std::lock_guard<std::mutex> guard(lock_);
        return count_ != 0 ? chunks_[--count_] : nullptr;
    }
    static bool Give(void* chunk) {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ == MixArena::kCachedChunks)
            return false;
        chunks_[count_++] = chunk;
        return true;
    }
    static void Release() {
        std::lock_guard<std::mutex> guard(lock_);
        while (count_ != 0)
            MediaFreeKept(chunks_[--count_]);
    }

private:
    static inline std::mutex lock_;
    static inline void* chunks_[MixArena::kCachedChunks] = {};
    static inline size_t count_ = 0;
};

MixArena::~MixArena() {
    for (size_t i = 0; i < used_; ++i) {
        if (chunks_[i].standard && MixChunkCache::Give(chunks_[i].block))
            MediaKeep(chunks_[i].block);
        else
            MediaFree(chunks_[i].block);
    }
    MediaFree(chunks_);
}

void MixArena::ReleaseCachedChunks() {
    MixChunkCache::Release();
}

void* MixArena::Allocate(size_t n, bool zero) {
    if (n > SIZE_MAX - kAlign)
        return nullptr;
    // Rounds up to a multiple of 16, so 20 bytes take 32; the test above keeps the sum from
    // wrapping.
    size_t rounded = (n + kAlign - 1) & ~(kAlign - 1);
    if (cursor_ == nullptr || size_t(limit_ - cursor_) < rounded) {
        if (used_ == slots_) {
            auto* table = static_cast<Chunk*>(MediaAlloc((slots_ + kTableStep) * sizeof(Chunk)));
            if (table == nullptr)
                return nullptr;
            if (used_ != 0)
                std::memcpy(table, chunks_, used_ * sizeof(Chunk));
            MediaFree(chunks_);
            chunks_ = table;
            slots_ += kTableStep;
        }
        size_t size = rounded > kChunkBytes ? rounded : kChunkBytes;
        void* kept = size == kChunkBytes ? MixChunkCache::Take() : nullptr;
        void* block = kept != nullptr ? MediaReuse(kept) : MediaAlloc(size);
        if (block == nullptr) {
            // Another thread may have filled the cache since Take, so the chunk is freed when Give
            // refuses it.
            if (kept != nullptr && !MixChunkCache::Give(kept))
                MediaFreeKept(kept);
            return nullptr;
        }
        auto* chunk = static_cast<uint8_t*>(block);
        chunks_[used_++] = Chunk{chunk, size == kChunkBytes};
        // A large request takes a chunk of its own and leaves the current chunk's rest usable.
        if (size != kChunkBytes && cursor_ != nullptr) {
            if (zero)
                std::memset(chunk, 0, rounded);
            return chunk;
        }
        // An oversized first request lands here too: its cursor then meets limit_, and the next
        // nonzero request opens a new chunk.
        cursor_ = chunk;
        limit_ = chunk + size;
    }
    uint8_t* p = cursor_;
    cursor_ += rounded;
    if (zero)
        std::memset(p, 0, rounded);
    return p;
}

} // namespace mediatools
