/*
 * Packs an event record into seven bytes and back. Signs travel in the flag byte and magnitudes as
 * quotients by 257, so a round trip keeps the time exactly but cuts values toward zero to a
 * multiple of 257, at most 65535.
 */
#include "event_record.h"

namespace mediatools {

namespace {

uint8_t Magnitude(int32_t value) {
    // Unsigned negation handles the most negative value.
    uint32_t m = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    // 1000 gives 3, which decodes as 771; 70000 gives 272 and is held at 255.
    uint32_t q = m / 257;
    return uint8_t(q > 255 ? 255 : q);
}

} // namespace

void EncodeEventRecord(const XrtEventRecord& r, uint8_t out[kEventRecordBytes]) {
    out[0] = uint8_t(0x01 | (r.flagA ? 0x10 : 0) | (r.valueA < 0 ? 0x20 : 0) |
                     (r.flagB ? 0x40 : 0) | (r.valueB < 0 ? 0x80 : 0));
    for (int i = 0; i < 4; ++i)
        out[1 + i] = uint8_t(r.time >> (8 * i));
    out[5] = Magnitude(r.valueB);
    out[6] = Magnitude(r.valueA);
}

bool DecodeEventRecord(const uint8_t* p, size_t length, XrtEventRecord* r) {
    if (p == nullptr || length != kEventRecordBytes || (p[0] & 0x0F) != 1)
        return false;
    r->flagA = (p[0] >> 4) & 1;
    r->flagB = (p[0] >> 6) & 1;
    r->time =
        uint32_t(p[1]) | (uint32_t(p[2]) << 8) | (uint32_t(p[3]) << 16) | (uint32_t(p[4]) << 24);
    r->valueB = int32_t(p[5]) * 257 * ((p[0] & 0x80) ? -1 : 1);
    r->valueA = int32_t(p[6]) * 257 * ((p[0] & 0x20) ? -1 : 1);
    return true;
}

} // namespace mediatools
