// Information records: the decoder never reads outside the payload, and whatever it accepts
// re-encodes to a version-2 payload that is stable from then on. Varints read and written back
// agree.
#include "fuzz_check.h"
#include "info_record.h"
#include "media_result.h"

#include <cstring>

using namespace mediatools;

namespace {

bool SameRecord(const XrtInfoRecord& a, const XrtInfoRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckVarints(const uint8_t* data, size_t size) {
    size_t pos = 0;
    while (pos < size) {
        size_t start = pos;
        uint32_t value = 0;
        if (ReadInfoVarint(data, size, &pos, &value) != kMediaOk)
            return;
        FUZZ_CHECK(pos > start && pos - start <= 5);
        uint8_t out[5];
        size_t n = 0;
        FUZZ_CHECK(WriteInfoVarint(value, out, sizeof out, &n) == kMediaOk);
        size_t back = 0;
        uint32_t again = 0;
        FUZZ_CHECK(ReadInfoVarint(out, n, &back, &again) == kMediaOk && back == n);
        FUZZ_CHECK(again == value);
        // Leading 0x80 groups may pad the input; the writer never writes them.
        FUZZ_CHECK(n <= pos - start);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckVarints(data, size);
    XrtInfoRecord record;
    int rc = DecodeInfoRecord(data, size, &record);
    if (rc != kMediaOk) {
        FUZZ_CHECK(rc == kMediaBadData || rc == kMediaBadInfoNumber);
        FUZZ_CHECK(SameRecord(record, XrtInfoRecord()));
        return 0;
    }
    uint8_t first[kMaxInfoPayload];
    size_t firstLength = 0;
    FUZZ_CHECK(EncodeInfoRecord(record, first, sizeof first, &firstLength) == kMediaOk);
    XrtInfoRecord decoded;
    FUZZ_CHECK(DecodeInfoRecord(first, firstLength, &decoded) == kMediaOk);
    uint8_t second[kMaxInfoPayload];
    size_t secondLength = 0;
    FUZZ_CHECK(EncodeInfoRecord(decoded, second, sizeof second, &secondLength) == kMediaOk);
    FUZZ_CHECK(firstLength == secondLength && std::memcmp(first, second, firstLength) == 0);
    // A version-2 payload as the writer makes it decodes to the record it came from.
    if (data[0] == 2 && size == firstLength && std::memcmp(data, first, size) == 0)
        FUZZ_CHECK(SameRecord(record, decoded));
    // Too little room is refused, never overrun.
    if (firstLength > 3) {
        uint8_t small[kMaxInfoPayload];
        size_t smallLength = 0;
        FUZZ_CHECK(EncodeInfoRecord(record, small, firstLength - 1, &smallLength) ==
                   kMediaOutputTooSmall);
    }
    return 0;
}
