/*
 * Takes the payload of one MIDI block, inflates it when the stream is compressed, and feeds the
 * record data to the caller's duration reader. The compression choice, decompressor and reader
 * belong to the caller and carry over between blocks, so blocks must arrive in stream order.
 */
#include "midi_block_reader.h"

#include "codec_formats.h"
#include "media_result.h"

namespace mediatools {

ScanDecompressor::~ScanDecompressor() {
    if (handle_ != nullptr)
        VqLosslessDecompressDestroy(handle_);
}

int ScanDecompressor::Inflate(const uint8_t* in, size_t n, uint8_t* out, size_t cap,
                              size_t* produced) {
    if (handle_ == nullptr && VqLosslessDecompressCreate(&handle_) != 0)
        return kMediaNoMemory;
    uint32_t length = 0;
    // The handle is kept between calls, so it is reset before each block.
    int rc = VqLosslessDecompressReset(handle_);
    if (rc == 0)
        rc = VqLosslessDecompressBlock(handle_, in, uint32_t(n), out, uint32_t(cap), &length);
    if (rc != 0)
        return rc == mediacodec::kCodecNoMemory ? kMediaNoMemory : kMediaBadData;
    *produced = length;
    return kMediaOk;
}

int ReadMidiBlock(const uint8_t* payload, size_t length, int* compressed, ScanDecompressor& dec,
                  uint8_t* buffer, MidiDurationReader& reader) {
    bool tagged = length >= 2 && payload[0] == 0 && payload[1] == 4;
    if (*compressed < 0)
        *compressed = tagged ? 1 : 0;
    // Once the stream counts as uncompressed, a later payload starting 00 04 is read as a record
    // of type 4, which the reader refuses.
    if (*compressed == 0)
        return reader.Feed(payload, length);
    if (!tagged || length < 4 || payload[2] != 2 || payload[3] != 0)
        return kMediaUnknownMidiCompression;
    size_t produced = 0;
    int rc = dec.Inflate(payload + 4, length - 4, buffer, kMidiDecompressedMax, &produced);
    if (rc != kMediaOk)
        return rc;
    return reader.Feed(buffer, produced);
}

} // namespace mediatools
