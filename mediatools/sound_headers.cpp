#include "sound_headers.h"

#include "media_result.h"

#include <algorithm>
#include <cstring>

namespace mediatools {

namespace {

uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Be16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
bool Is(const uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

constexpr uint32_t kAifcVersion1 = 0xA2805140;

} // namespace

namespace {

// Chunk ids are four printable characters; anything else means a walk has lost its way.
bool PlausibleId(const uint8_t* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    return true;
}

// Where the WAV chunks are: offsets of the "fmt " and "data" chunk ids (0: not found).
struct WavChunks {
    size_t fmt = 0;
    size_t data = 0;
};

enum class WalkResult {
    kFound,       // both chunks found, the data chunk inside the file or the file cut short
    kDataFirst,   // a "data" chunk before any "fmt " chunk
    kShortFormat, // a "fmt " chunk shorter than the format fields read from it
    kCut,         // the buffer ends before the data chunk, inside what the RIFF size announces
    kLost,        // the chunk sizes lead nowhere; resumeAt is where whole chunks end
};

// Walks the chunks by their sizes from after "WAVE". Text inside a chunk, such as a comment
// holding "metadata", is never taken for a chunk id.
WalkResult WalkWavChunks(const uint8_t* data, size_t length, WavChunks* found, size_t* resumeAt) {
    const uint64_t riffEnd = 8 + uint64_t(Le32(data + 4));
    const bool whole = riffEnd <= length;
    size_t at = 12;
    *resumeAt = at;
    while (length - at >= 8) {
        if (!PlausibleId(data + at))
            return WalkResult::kLost;
        const uint32_t size = Le32(data + at + 4);
        const uint64_t bodyEnd = uint64_t(at) + 8 + size;
        if (Is(data + at, "data")) {
            if (found->fmt == 0)
                return WalkResult::kDataFirst;
            // A file cut short (or a header-only buffer) keeps its header's data size; in a
            // whole file the samples have to be there.
            if (whole && bodyEnd > length)
                return WalkResult::kLost;
            found->data = at;
            return WalkResult::kFound;
        }
        if (Is(data + at, "fmt ") && found->fmt == 0) {
            // The 16 bytes of format fields would otherwise be read from the chunks after it.
            if (size < 16)
                return WalkResult::kShortFormat;
            found->fmt = at;
        }
        if (bodyEnd > length)
            return !whole && bodyEnd <= riffEnd ? WalkResult::kCut : WalkResult::kLost;
        at = size_t(bodyEnd);
        *resumeAt = at;
        // A chunk of an odd size is followed by a zero pad byte. Some writers leave it out, and
        // the next id starts at once: a byte that is not zero cannot be the pad.
        if ((size & 1) != 0 && at < length && data[at] == 0)
            ++at;
    }
    return whole ? WalkResult::kLost : WalkResult::kCut;
}

// The byte-by-byte search of the ids, for files whose chunk sizes lead nowhere. It starts where
// the walk's whole chunks end, and in a whole file it passes over a "data" whose samples would
// leave the file.
int ScanWavChunks(const uint8_t* data, size_t length, size_t from, WavChunks* found) {
    const bool whole = 8 + uint64_t(Le32(data + 4)) <= length;
    if (found->fmt == 0) {
        for (size_t at = from; at + 4 <= length; ++at) {
            if (Is(data + at, "data"))
                return kMediaBadData;
            if (Is(data + at, "fmt ")) {
                found->fmt = at;
                break;
            }
        }
        if (found->fmt == 0)
            return kMediaBadData;
    }
    for (size_t at = std::max(from, found->fmt + 24); at + 4 <= length; ++at) {
        if (!Is(data + at, "data"))
            continue;
        if (whole && length - at >= 8 && Le32(data + at + 4) > length - at - 8)
            continue;
        found->data = at;
        return kMediaOk;
    }
    return kMediaSoundTooShort;
}

} // namespace

int ReadWavHeader(const uint8_t* data, size_t length, uint32_t* dataOffset, SoundFormatInfo* info) {
    if (data == nullptr)
        return kMediaBadData;
    if (length < 44)
        return kMediaSoundTooShort;
    if (!Is(data, "RIFF") || !Is(data + 8, "WAVE"))
        return kMediaNotWave;
    WavChunks chunks;
    size_t resumeAt = 12;
    switch (WalkWavChunks(data, length, &chunks, &resumeAt)) {
    case WalkResult::kFound:
        break;
    case WalkResult::kDataFirst:
    case WalkResult::kShortFormat:
        return kMediaBadData;
    case WalkResult::kCut:
        return kMediaSoundTooShort;
    case WalkResult::kLost:
        if (int rc = ScanWavChunks(data, length, resumeAt, &chunks); rc != kMediaOk)
            return rc;
        break;
    }
    const size_t fmt = chunks.fmt;
    if (length - fmt < 8 + 16)
        return kMediaSoundTooShort;
    const uint8_t* f = data + fmt + 8;
    SoundFormatInfo out;
    out.formatTag = Le16(f);
    out.channels = Le16(f + 2);
    out.sampleRate = Le32(f + 4);
    out.bytesPerSecond = Le32(f + 8);
    out.blockAlign = Le16(f + 12);
    out.bitsPerSample = Le16(f + 14);
    // Only plain PCM is uncompressed; any other tag (mu-law, ADPCM, float) is its own code.
    out.compressionCode = out.formatTag == 1 ? 0 : out.formatTag;
    const size_t chunk = chunks.data;
    if (length - chunk <= 8)
        return kMediaSoundTooShort;
    out.dataSize = Le32(data + chunk + 4);
    *dataOffset = uint32_t(chunk + 8);
    *info = out;
    return kMediaOk;
}

int ReadExtendedRate(const uint8_t bytes[10], uint32_t* rate) {
    *rate = 0;
    bool negative = (bytes[0] & 0x80) != 0;
    int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | bytes[2 + i];
    if (negative || exponent == 0 || exponent == 0x7FFF || mantissa == 0)
        return kMediaBadData;
    // value = mantissa * 2^(exponent - 16383 - 63)
    int shift = exponent - 16383 - 63;
    uint64_t value = 0;
    if (shift >= 0) {
        if (shift >= 32)
            return kMediaBadData;
        if (mantissa > (uint64_t(0xFFFFFFFFu) >> shift))
            return kMediaBadData;
        value = mantissa << shift;
    } else {
        value = -shift >= 64 ? 0 : mantissa >> -shift;
    }
    if (value == 0 || value > 0xFFFFFFFFu)
        return kMediaBadData;
    *rate = uint32_t(value);
    return kMediaOk;
}

int ReadAiffHeader(const uint8_t* data, size_t length, uint32_t* dataOffset,
                   SoundFormatInfo* info) {
    if (data == nullptr || dataOffset == nullptr || info == nullptr)
        return kMediaBadArgument;
    if (length < 12)
        return kMediaSoundTooShort;
    uint32_t formSize = Be32(data + 4);
    bool aifc = Is(data + 8, "AIFC");
    if (!Is(data, "FORM") || formSize <= 3 || !(aifc || Is(data + 8, "AIFF")) || formSize < 30 ||
        (aifc && formSize <= 45))
        return kMediaBadData;
    // Chunks are read inside both the form and the buffer; a form longer than the buffer is a
    // file cut short.
    bool cut = uint64_t(formSize) + 8 > length;
    size_t end = cut ? length : size_t(formSize) + 8;
    const uint8_t* comm = nullptr;
    const uint8_t* ssnd = nullptr;
    uint32_t commSize = 0, ssndSize = 0;
    bool version = false;
    for (size_t at = 12; end - at >= 8;) {
        uint32_t size = Be32(data + at + 4);
        if (size > end - at - 8) {
            if (cut)
                break;
            return kMediaBadData;
        }
        const uint8_t* body = data + at + 8;
        if (Is(data + at, "COMM")) {
            comm = body;
            commSize = size;
        } else if (Is(data + at, "SSND")) {
            ssnd = body;
            ssndSize = size;
        } else if (Is(data + at, "FVER")) {
            version = size == 4 && Be32(body) == kAifcVersion1;
        }
        at += 8 + size_t(size) + (size & 1);
        if (at > end)
            break;
    }
    if (comm == nullptr)
        return cut ? kMediaSoundTooShort : kMediaBadData;
    if (aifc && !version)
        return kMediaBadData;
    if (commSize < (aifc ? 22u : 18u))
        return kMediaBadData;
    SoundFormatInfo out;
    out.formatTag = 0;
    out.channels = Be16(comm);
    uint32_t frames = Be32(comm + 2);
    out.bitsPerSample = Be16(comm + 6);
    int rc = ReadExtendedRate(comm + 8, &out.sampleRate);
    if (rc != kMediaOk)
        return rc;
    if (aifc)
        out.compressionCode = Is(comm + 18, "NONE") ? 0 : Be32(comm + 18);
    out.bytesPerSecond = uint32_t(uint64_t(out.bitsPerSample / 8) * out.channels * out.sampleRate);
    uint32_t offset = 0;
    if (frames != 0) {
        if (ssnd == nullptr)
            return cut ? kMediaSoundTooShort : kMediaBadData;
        if (ssndSize < 8)
            return kMediaBadData;
        // The SSND offset word skips alignment bytes before the first sample.
        uint32_t skip = Be32(ssnd);
        if (skip > ssndSize - 8)
            return kMediaBadData;
        out.blockAlign = uint16_t(Be32(ssnd + 4));
        out.dataSize = ssndSize - 8 - skip;
        offset = uint32_t(ssnd + 8 + skip - data);
    }
    *dataOffset = offset;
    *info = out;
    return kMediaOk;
}

int CheckPcmFormat(const SoundFormatInfo& info, PcmFormatCheck* check) {
    if (info.compressionCode != 0 || info.channels != 1 ||
        (info.bitsPerSample != 8 && info.bitsPerSample != 16))
        return kMediaBadData;
    PcmFormatCheck out;
    switch (info.sampleRate) {
    case 8000:
        out.rateCode = 0;
        break;
    case 22050:
        out.rateCode = 1;
        break;
    case 11025:
        out.rateCode = 2;
        break;
    default:
        return kMediaBadData;
    }
    out.flags = info.bitsPerSample == 8 ? kEightBitSamplesFlag : 0;
    out.bytesPerSample = info.bitsPerSample / 8;
    if (check != nullptr)
        *check = out;
    return kMediaOk;
}

} // namespace mediatools
