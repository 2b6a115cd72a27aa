// Plain lossless decompressor through vqdw400's exports, one handle reused across several
// streams. Input: records of {u16 capacity, u16 length, length bytes}, little-endian. Output
// never exceeds the capacity; a stream that decodes to n bytes decodes the same with room for
// exactly n and is refused with room for n - 1; what decodes re-compresses and round-trips.
#include "codec_formats.h"
#include "fuzz_check.h"

#include <cstring>
#include <vector>

namespace {

// Cuts the input into records and feeds each stream to one decompressor handle. CheckStream
// decodes it with the given capacity, then with exactly enough room, then with one byte too few,
// and finally compresses the result and decodes that. The handle carries state between calls, so
// each decode is preceded by a reset, also after a stream that failed.
void CheckStream(void* handle, const uint8_t* in, uint32_t n, uint32_t capacity) {
    // The extra byte at index capacity is a guard; it must still be 0xEE after the call.
    std::vector<uint8_t> out(capacity + 1, 0xEE);
    // Starts non-zero so that the check for 0 after a failure proves the call wrote it.
    uint32_t produced = 0xA5A5A5A5u;
    FUZZ_CHECK(VqLosslessDecompressReset(handle) == mediacodec::kCodecOk);
    int32_t rc = VqLosslessDecompressBlock(handle, in, n, out.data(), capacity, &produced);
    FUZZ_CHECK(out[capacity] == 0xEE);
    if (rc != mediacodec::kCodecOk) {
        FUZZ_CHECK(rc == mediacodec::kCodecBadData || rc == mediacodec::kCodecNoRoom);
        FUZZ_CHECK(produced == 0);
        return;
    }
    FUZZ_CHECK(produced <= capacity);
    std::vector<uint8_t> exact(produced);
    uint32_t again = 0;
    FUZZ_CHECK(VqLosslessDecompressReset(handle) == mediacodec::kCodecOk);
    FUZZ_CHECK(VqLosslessDecompressBlock(handle, in, n, exact.data(), produced, &again) ==
               mediacodec::kCodecOk);
    FUZZ_CHECK(again == produced);
    FUZZ_CHECK(produced == 0 || std::memcmp(exact.data(), out.data(), produced) == 0);
    // Skipped for empty output, where produced - 1 would wrap to the largest 32-bit value.
    if (produced > 0) {
        FUZZ_CHECK(VqLosslessDecompressReset(handle) == mediacodec::kCodecOk);
        FUZZ_CHECK(VqLosslessDecompressBlock(handle, in, n, exact.data(), produced - 1, &again) ==
                       mediacodec::kCodecNoRoom &&
                   again == 0);
    }
    // largestInput has 16 bits. The caller's capacity is also a 16-bit value, so its streams stay
    // within this limit.
    if (produced <= 0xFFFF) {
        VqLosslessParams params{};
        params.size = sizeof params;
        params.largestInput = uint16_t(produced);
        std::vector<uint8_t> packed(VqLosslessBound(produced));
        FUZZ_CHECK(VqLosslessCompress(out.data(), produced, packed.data(), &params) == 0);
        // One byte more than needed, so an empty result still has a real buffer to decode into.
        std::vector<uint8_t> round(produced + 1);
        FUZZ_CHECK(VqLosslessDecompressReset(handle) == mediacodec::kCodecOk);
        // outLength is filled in by the compress call above; packed itself is sized for the worst
        // case.
        FUZZ_CHECK(VqLosslessDecompressBlock(handle, packed.data(), params.outLength, round.data(),
                                             uint32_t(round.size()),
                                             &again) == mediacodec::kCodecOk);
        FUZZ_CHECK(again == produced);
        FUZZ_CHECK(produced == 0 || std::memcmp(round.data(), out.data(), produced) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    void* handle = nullptr;
    FUZZ_CHECK(VqLosslessDecompressCreate(&handle) == mediacodec::kCodecOk && handle != nullptr);
    size_t at = 0;
    // at never passes size, because n is clamped below, so the unsigned subtraction cannot wrap.
    // Fewer than four trailing bytes are ignored.
    while (size - at >= 4) {
        // Low byte first: 0x58 0x1B gives 0x1B58 = 7000.
        uint32_t capacity = uint32_t(data[at] | (data[at + 1] << 8));
        uint32_t n = uint32_t(data[at + 2] | (data[at + 3] << 8));
        at += 4;
        // A record that claims more bytes than remain is still tested, with what is left.
        if (n > size - at)
            n = uint32_t(size - at);
        CheckStream(handle, data + at, n, capacity);
        at += n;
    }
    VqLosslessDecompressDestroy(handle);
    return 0;
}
