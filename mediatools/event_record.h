// The 7-byte event record of type-57 blocks: byte 0 = 0x01 | 0x10 flag A | 0x20 value A
// negative | 0x40 flag B | 0x80 value B negative; bytes 1-4 time, little-endian; byte 5
// |value B| / 257; byte 6 |value A| / 257 (255 when the quotient exceeds a byte).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediatools {

// Field order is that of the 20-byte records the mixer's callers pass in memory.
struct XrtEventRecord {
    uint32_t time = 0; // ms
    uint32_t flagB = 0;
    int32_t valueB = 0;
    uint32_t flagA = 0;
    int32_t valueA = 0;
};
static_assert(sizeof(XrtEventRecord) == 20);

constexpr size_t kEventRecordBytes = 7;

void EncodeEventRecord(const XrtEventRecord& record, uint8_t out[kEventRecordBytes]);
// Takes a record only when the payload is 7 bytes and the low four bits of byte 0 are 1;
// values come back as byte * 257, negated when their sign bit is set.
bool DecodeEventRecord(const uint8_t* payload, size_t length, XrtEventRecord* record);

} // namespace mediatools
