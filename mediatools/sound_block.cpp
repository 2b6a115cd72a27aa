/*
 * Adds up the playing time of a sound block by walking its length-prefixed sub-blocks and querying
 * the decoder for each.
 */
#include "sound_block.h"

#include "codec_formats.h"
#include "media_result.h"

namespace mediatools {

int SumSoundBlock(const uint8_t* payload, size_t length, uint32_t* durationMs, bool* headerSeen) {
    uint64_t total = *durationMs;
    for (size_t at = 0; at < length;) {
        size_t n = payload[at];
        // Compared by subtraction, which cannot underflow because at < length; on failure
        // *durationMs keeps its old value.
        if (n > length - at - 1)
            return kMediaBadData;
        uint32_t ms = 0, flags = 0;
        if (VqaDBlockQuery(payload + at + 1, uint32_t(n), &ms, &flags) != 0)
            return kMediaBadData;
        total += ms;
        if (flags & mediacodec::kSoundHeaderFlags)
            *headerSeen = true;
        at += 1 + n;
    }
    *durationMs = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
    return kMediaOk;
}

} // namespace mediatools
