// The memory context of the strippers and the size count: four callbacks, allocated at the
// start of a call and freed at its end. Documented as 16 bytes (four 32-bit pointers); here
// every field is pointer-sized.
#pragma once

#include <cstddef>

namespace mediatools {

struct StreamOps {
    void* (*allocate)(size_t n);
    void (*release)(void* block);
    void (*copy)(void* to, const void* from, size_t n);
    void (*fill)(void* to, int value, size_t n);
};
static_assert(sizeof(StreamOps) == 4 * sizeof(void*));
static_assert(sizeof(void*) != 4 || sizeof(StreamOps) == 16);

// Allocates a context with the default callbacks (the allocation seam, memmove, memset); null
// when memory is refused. Free it with FreeStreamOps.
StreamOps* CreateStreamOps();
void FreeStreamOps(StreamOps* ops);

// Owns a context for one call.
class StreamOpsScope {
public:
    StreamOpsScope() : ops_(CreateStreamOps()) {}
    ~StreamOpsScope() { FreeStreamOps(ops_); }
    StreamOpsScope(const StreamOpsScope&) = delete;
    StreamOpsScope& operator=(const StreamOpsScope&) = delete;
    StreamOps* get() const { return ops_; }

private:
    StreamOps* ops_;
};

} // namespace mediatools
