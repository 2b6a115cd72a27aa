/*
 * Builds and frees the callback table that block removal uses for its memory work.
 */
#include "stream_ops.h"

#include "media_memory.h"

#include <cstring>

namespace mediatools {

namespace {
void Copy(void* to, const void* from, size_t n) {
    // Ranges may overlap: RemoveKind moves kept blocks down within one buffer.
    std::memmove(to, from, n);
}
void Fill(void* to, int value, size_t n) {
    std::memset(to, value, n);
}
} // namespace

StreamOps* CreateStreamOps() {
    auto* ops = static_cast<StreamOps*>(MediaAlloc(sizeof(StreamOps)));
    if (ops == nullptr)
        return nullptr;
    // No constructor runs, so a new field needs assigning here.
    ops->allocate = MediaAlloc;
    ops->release = MediaFree;
    ops->copy = Copy;
    ops->fill = Fill;
    return ops;
}

void FreeStreamOps(StreamOps* ops) {
    MediaFree(ops);
}

} // namespace mediatools
