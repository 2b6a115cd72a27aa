// zlib streams of the codec. Their memory comes from the global heap, without exceptions, like
// the rest of the codec's: a failed allocation is zlib's Z_MEM_ERROR, and a test that limits
// the heap reaches it too.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace mediacodec {

inline voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size)
        return Z_NULL;
    return ::operator new(size_t(items) * size, std::nothrow);
}

inline void ZlibFree(voidpf, voidpf block) {
    ::operator delete(block);
}

// A stream ready for deflateInit or inflateInit with the heap above.
inline void UseCodecHeap(z_stream* s) {
    s->zalloc = ZlibAlloc;
    s->zfree = ZlibFree;
    s->opaque = Z_NULL;
}

// An inflate stream on the codec's heap; ready is false when zlib could not set it up.
struct InflateStream {
    z_stream stream{};
    bool ready = false;

    InflateStream() {
        UseCodecHeap(&stream);
        ready = inflateInit(&stream) == Z_OK;
    }
    ~InflateStream() {
        if (ready)
            inflateEnd(&stream);
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;
};

} // namespace mediacodec
