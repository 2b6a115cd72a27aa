/*
 * Cuts small requests from the current chunk by moving a cursor and takes a new chunk when the
 * rest is too short. Each chunk is entered in a table that grows by copying, and the destructor
 * walks that table, so single pieces are never freed.
 */
#include "MixArena.h"

#include "MediaMemory.h"

#include <cstring>

namespace mediatools {

namespace {
constexpr size_t kAlign = 16;
}

MixArena::~MixArena() {
    for (size_t i = 0; i < used_; ++i)
        MediaFree(chunks_[i]);
    MediaFree(chunks_);
}

void* MixArena::Allocate(size_t n, bool zero) {
    if (n > SIZE_MAX - kAlign)
        return nullptr;
    // Rounds up to a multiple of 16, for example 20 to 32; the check above keeps the addition from
    // wrapping. A request for 0 bytes stays 0 and still yields a non-null pointer unless a needed
    // chunk is refused.
    size_t rounded = (n + kAlign - 1) & ~(kAlign - 1);
    if (cursor_ == nullptr || size_t(limit_ - cursor_) < rounded) {
        if (used_ == slots_) {
            auto** table = static_cast<void**>(MediaAlloc((slots_ + kTableStep) * sizeof(void*)));
            if (table == nullptr)
                return nullptr;
            if (used_ != 0)
                std::memcpy(table, chunks_, used_ * sizeof(void*));
            MediaFree(chunks_);
            chunks_ = table;
            slots_ += kTableStep;
        }
        size_t size = rounded > kChunkBytes ? rounded : kChunkBytes;
        auto* chunk = static_cast<uint8_t*>(MediaAlloc(size));
        if (chunk == nullptr)
            return nullptr;
        chunks_[used_++] = chunk;
        // A large request takes a chunk of its own and leaves the current chunk's rest usable.
        if (size != kChunkBytes && cursor_ != nullptr) {
            if (zero)
                std::memset(chunk, 0, rounded);
            return chunk;
        }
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
