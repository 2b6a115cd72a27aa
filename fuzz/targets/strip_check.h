// Shared body of the two stripper targets. A stripper either fails and leaves the stream and
// the length byte-identical, or succeeds with a stream no longer than the input that holds no
// block of the removed kind (when the scan saw that kind) and strips to itself again. Failing
// any one allocation gives a memory error with the stream untouched, or the same result.
#pragma once

#include "block_cursor.h"
#include "fuzz_check.h"
#include "media_memory.h"
#include "media_result.h"
#include "stream_tools.h"

#include <cstring>
#include <vector>

namespace stripcheck {

using Stripper = int (*)(uint8_t*, size_t, uint32_t*);

inline bool Same(const uint8_t* a, const uint8_t* b, size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

inline bool Removed(int type, bool sound) {
    return sound ? mediatools::IsSoundType(type) : type == mediatools::kBlockMidi;
}

inline void Check(const uint8_t* data, size_t size, Stripper strip, bool sound) {
    using namespace mediatools;
    std::vector<uint8_t> stream(data, data + size);
    uint32_t newLength = 0xA5A5A5A5u;
    int rc = strip(stream.data(), stream.size(), &newLength);
    const uint32_t reported = newLength;
    if (rc != kMediaOk) {
        FUZZ_CHECK(Same(stream.data(), data, size) && newLength == 0xA5A5A5A5u);
    } else {
        FUZZ_CHECK(newLength == 0xA5A5A5A5u || size >= kStreamHeaderBytes);
        if (newLength == 0xA5A5A5A5u)
            newLength = uint32_t(size); // nothing was removed
        FUZZ_CHECK(newLength <= size);
        XrtStreamSummary before;
        FUZZ_CHECK(ScanXrtStream(data, size, &before) == kMediaOk);
        if (sound ? before.soundPresent : before.midiPresent) {
            BlockIterator it(stream.data(), newLength, true);
            XrtBlock block;
            while (it.Next(&block))
                FUZZ_CHECK(!Removed(block.type, sound));
            FUZZ_CHECK(it.Offset() == newLength);
        }
        std::vector<uint8_t> again(stream.begin(), stream.begin() + newLength);
        uint32_t againLength = newLength;
        FUZZ_CHECK(strip(again.data(), again.size(), &againLength) == kMediaOk);
        FUZZ_CHECK(againLength == newLength && Same(again.data(), stream.data(), newLength));
    }

    // The same call with one refused allocation, chosen from the input.
    size_t failAt = 1 + (size == 0 ? 0 : data[size - 1] % 6);
    std::vector<uint8_t> retry(data, data + size);
    uint32_t retryLength = 0xA5A5A5A5u;
    MediaAllocHook hook;
    hook.failAt = failAt;
    MediaAllocHook::Install(&hook);
    int retryRc = strip(retry.data(), retry.size(), &retryLength);
    MediaAllocHook::Remove();
    if (retryRc == kMediaNoMemory || retryRc == kMediaSetupFailed) {
        FUZZ_CHECK(Same(retry.data(), data, size) && retryLength == 0xA5A5A5A5u);
    } else {
        FUZZ_CHECK(retryRc == rc && retry == stream);
        FUZZ_CHECK(retryLength == reported);
    }
}

} // namespace stripcheck
