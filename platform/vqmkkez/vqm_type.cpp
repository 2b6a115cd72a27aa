/*
 * Tells a buffer's media type and holds the two forced test values, kept in atomics so that
 * threads can share them. VqmGetType looks at the forced status first, then the arguments, then
 * the forced type, and only then at the data.
 */
#include "media_sniff.h"
#include "test_hooks.h"
#include "vqmkkez.h"

#include <atomic>

namespace {

std::atomic<int32_t> forcedStatus{0};
std::atomic<int32_t> forcedType{0};

} // namespace

int32_t vqkez::TakeForcedStatus() {
    // Reads and clears in one step, so a single call gets the status even when several threads
    // ask.
    return forcedStatus.exchange(0);
}

extern "C" void VqmTestForceStatus(int32_t status) {
    forcedStatus.store(status);
}

extern "C" void VqmTestForceType(int32_t type) {
    forcedType.store(type);
}

extern "C" int32_t VqmGetType(const void* data, int32_t length, int32_t* type) {
    if (int32_t forced = vqkez::TakeForcedStatus())
        return forced;
    if (!data || length <= 0 || !type)
        return VQM_ERR_TYPE_ARGUMENT;
    // Only read, not cleared, so unlike the status it holds for later calls too.
    if (int32_t t = forcedType.load()) {
        *type = t;
        return VQM_OK;
    }
    mediacodec::MediaInfo info =
        mediacodec::MediaSniff(static_cast<const uint8_t*>(data), static_cast<size_t>(length));
    int32_t t = mediacodec::MediaCompressorType(info.kind);
    if (t == 0)
        return VQM_ERR_TYPE_UNKNOWN;
    *type = t;
    return VQM_OK;
}
