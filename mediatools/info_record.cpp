/*
 * Converts the information record between its structure and a compact form: a version byte, flag
 * bytes, then the fields that the flags announce. The fields carry no tags, so encoder and decoder
 * must visit them in the same order under matching conditions. Both keep a running result code in
 * small lambdas that store no further field after a failure, which is why the calls in between go
 * unchecked.
 */
#include "info_record.h"

#include "media_result.h"

namespace mediatools {

// Collects groups of seven bits from the low end and writes them in reverse, with the high bit set
// on all but the last. 300 gives groups 0x2C and 0x02 and is written as 82 2C; 0 still takes one
// byte.
int WriteInfoVarint(uint32_t value, uint8_t* out, size_t cap, size_t* pos) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    // With *pos past cap the subtraction wraps to a huge number, and the second test catches that
    // case.
    if (cap - *pos < size_t(n) || *pos > cap)
        return kMediaOutputTooSmall;
    for (int i = n - 1; i >= 0; --i)
        out[(*pos)++] = uint8_t(groups[i] | (i > 0 ? 0x80 : 0));
    return kMediaOk;
}

int ReadInfoVarint(const uint8_t* data, size_t length, size_t* pos, uint32_t* value) {
    // Five groups can carry 35 bits, so the sum is kept in 64 bits and refused when it exceeds 32.
    // A fifth byte that still has its high bit set is refused too.
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (*pos >= length)
            return kMediaBadInfoNumber;
        uint8_t b = data[(*pos)++];
        v = (v << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            if (v > 0xFFFFFFFFu)
                return kMediaBadInfoNumber;
            *value = uint32_t(v);
            return kMediaOk;
        }
    }
    return kMediaBadInfoNumber;
}

int EncodeInfoRecord(const XrtInfoRecord& r, uint8_t* out, size_t cap, size_t* length) {
    *length = 0;
    if (cap < 3)
        return kMediaOutputTooSmall;
    size_t pos = 0;
    out[pos++] = 2;
    out[pos++] = uint8_t((r.noDurations ? 0x01 : 0) | (r.ownPicture ? 0x02 : 0) |
                         (r.soundPresent ? 0x04 : 0) | (r.midiPresent ? 0x08 : 0) |
                         (r.midiParameterPresent ? 0x10 : 0) | (r.syncPresent ? 0x20 : 0) |
                         (r.soundExtrasPresent ? 0x40 : 0));
    // The two low bits announce the leads. The decoder reads the leads by these bits, not by the
    // sound and MIDI bits of the byte before.
    out[pos++] = uint8_t((r.soundPresent ? 0x01 : 0) | (r.midiPresent ? 0x02 : 0) |
                         (r.syncEnabled ? 0x40 : 0));
    int rc = kMediaOk;
    auto put = [&](uint32_t v) {
        if (rc == kMediaOk)
            rc = WriteInfoVarint(v, out, cap, &pos);
    };
    auto putByte = [&](uint8_t b) {
        if (rc == kMediaOk && pos < cap)
            out[pos++] = b;
        else
            rc = kMediaOutputTooSmall;
    };
    if (r.soundPresent)
        put(r.soundLead);
    if (r.midiPresent)
        put(r.midiLead);
    if (!r.noDurations) {
        if (r.soundPresent)
            put(r.soundDuration);
        if (r.midiPresent)
            put(r.midiDuration);
    }
    if (r.midiParameterPresent)
        put(r.midiParameter);
    if (r.syncPresent) {
        putByte(uint8_t(r.syncMode));
        if (r.syncMode == 2 || r.syncMode == 3)
            put(r.syncOffset);
    }
    if (r.soundExtrasPresent) {
        putByte(r.extraFlag ? 1 : 0);
        put(r.extraValue2);
        put(r.extraValue1);
        put(r.extraValue3);
    }
    // On failure *length stays 0, though out may already hold part of the record.
    if (rc == kMediaOk)
        *length = pos;
    return rc;
}

int DecodeInfoRecord(const uint8_t* payload, size_t length, XrtInfoRecord* record) {
    *record = XrtInfoRecord();
    if (payload == nullptr || length < 2)
        return kMediaBadData;
    uint8_t version = payload[0];
    if (version != 1 && version != 2)
        return kMediaBadData;
    // Filled locally and copied out at the end, so a failure leaves the caller's record at its
    // defaults.
    XrtInfoRecord r;
    size_t pos = 1;
    uint8_t a = payload[pos++];
    r.noDurations = a & 0x01;
    r.ownPicture = (a >> 1) & 1;
    r.soundPresent = (a >> 2) & 1;
    r.midiPresent = (a >> 3) & 1;
    r.midiParameterPresent = (a >> 4) & 1;
    r.syncPresent = (a >> 5) & 1;
    r.soundExtrasPresent = (a >> 6) & 1;
    int rc = kMediaOk;
    auto get = [&](uint32_t* v) {
        if (rc == kMediaOk)
            rc = ReadInfoVarint(payload, length, &pos, v);
    };
    auto getByte = [&](uint32_t* v) {
        if (rc != kMediaOk)
            return;
        if (pos >= length)
            rc = kMediaBadData;
        else
            *v = payload[pos++];
    };
    if (version == 2) {
        uint32_t b = 0;
        getByte(&b);
        r.syncEnabled = (b >> 6) & 1;
        if (b & 0x01)
            get(&r.soundLead);
        if (b & 0x02)
            get(&r.midiLead);
    } else {
        // Version 1 has no second flag byte: each lead is 4000 when its part is present, and sync
        // counts as enabled when both parts are.
        r.soundLead = r.soundPresent ? 4000 : 0;
        r.midiLead = r.midiPresent ? 4000 : 0;
        r.syncEnabled = r.soundPresent && r.midiPresent;
    }
    if (!r.noDurations) {
        if (r.soundPresent)
            get(&r.soundDuration);
        if (r.midiPresent)
            get(&r.midiDuration);
    }
    if (r.midiParameterPresent)
        get(&r.midiParameter);
    if (r.syncPresent) {
        getByte(&r.syncMode);
        if (rc == kMediaOk && r.syncMode > 3)
            rc = kMediaBadData;
        if (r.syncMode == 2 || r.syncMode == 3)
            get(&r.syncOffset);
    }
    if (r.soundExtrasPresent) {
        uint32_t flag = 0;
        getByte(&flag);
        r.extraFlag = flag != 0;
        get(&r.extraValue2);
        get(&r.extraValue1);
        get(&r.extraValue3);
    }
    // The fields must use up the payload exactly; bytes left over make it bad data.
    if (rc == kMediaOk && pos != length)
        rc = kMediaBadData;
    if (rc == kMediaOk)
        *record = r;
    return rc;
}

} // namespace mediatools
