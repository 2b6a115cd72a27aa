// The one allocation seam of the media stream tools: every buffer they allocate comes from
// MediaAlloc, so tests can count requests and make the n-th one fail.
#pragma once

#include <cstddef>

namespace mediatools {

// n bytes, or null when refused. Blocks of 0 bytes are real, distinct blocks.
void* MediaAlloc(size_t n);
// Frees a block from MediaAlloc; null is ignored.
void MediaFree(void* block);

// Blocks that a caller keeps for reuse rather than freeing (the mixer's chunk cache) pass the
// seam as well, so the hook sees the same requests whether or not a kept block is at hand.
// MediaReuse is a request for a kept block, counted and refused as MediaAlloc's are: it answers
// the block, or null when refused (the block is then still the caller's to keep or free).
// MediaKeep counts a block given back to the keeper as freed; MediaFreeKept frees a kept block
// without counting it again.
void* MediaReuse(void* kept);
void MediaKeep(void* block);
void MediaFreeKept(void* block);

// Test hook. Single-threaded tests install it; while none is installed nothing is counted.
struct MediaAllocHook {
    size_t requests = 0; // MediaAlloc calls seen
    size_t failAt = 0;   // the request with this 1-based number answers null; 0: none fails
    size_t granted = 0;  // blocks handed out
    size_t released = 0; // non-null blocks freed (also ones granted before the hook)

    static void Install(MediaAllocHook* hook);
    static void Remove();
};

// Owns one MediaAlloc block for a scope.
class MediaBuffer {
public:
    explicit MediaBuffer(size_t n) : data_(static_cast<unsigned char*>(MediaAlloc(n))) {}
    ~MediaBuffer() { MediaFree(data_); }
    MediaBuffer(const MediaBuffer&) = delete;
    MediaBuffer& operator=(const MediaBuffer&) = delete;
    unsigned char* get() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    unsigned char* data_;
};

} // namespace mediatools
