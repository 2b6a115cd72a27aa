/*
 * Answers the item factory's requests in tests: file bytes are classified by content, and media
 * items and compressors are made as fakes. SniffFileFormat reads the whole file and hands it to
 * FormatOf, which asks the library's probe first and tests for plain text only when the probe
 * yields no mapped type. The compressor makers share one status field and one log, so a test sets
 * the status before the maker is called.
 */
#include "fake_media_services.h"

#include "fake_xrt_item.h"
#include "vq_file_stream.h"
#include "vqmkkez.h"

#include <vector>

namespace {
// The engine's format code of a compressor library type.
uint16_t FormatOfType(int32_t type) {
    switch (type) {
    case VQM_TYPE_XRT:
        return 3;
    case VQM_TYPE_BMP:
        return 10;
    case VQM_TYPE_GIF:
        return 13;
    case VQM_TYPE_JPEG:
        return 12;
    case VQM_TYPE_MIDI:
        return 29;
    case VQM_TYPE_WAV:
        return 17;
    case VQM_TYPE_SOUND_KIND:
        return 30;
    case VQM_TYPE_PICTURE_KIND:
        return 24;
    default:
        return 0;
    }
}

bool IsPrintableText(const uint8_t* data, uint32_t length) {
    if (length == 0)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t c = data[i];
        // Tab, CR and LF are the control characters let through. Bytes from 0x80 up pass too,
        // because c is unsigned, so 8-bit text counts as printable.
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
        if (c == 0x7F)
            return false;
    }
    return true;
}
} // namespace

uint16_t FakeMediaServices::FormatOf(const uint8_t* data, uint32_t length) {
    int32_t type = 0;
    if (length > 0 && length <= 0x7FFFFFFFu &&
        VqmGetType(data, static_cast<int32_t>(length), &type) == VQM_OK)
        if (uint16_t format = FormatOfType(type))
            return format;
    // Reached when the probe fails, when its type maps to 0, and when the length is 0 or above
    // what int32_t holds.
    return IsPrintableText(data, length) ? 8 : 0;
}

uint16_t FakeMediaServices::SniffFileFormat(const VqFileSpec& file) {
    // Counted before the file is opened, so an open that throws is counted too.
    ++fileSniffCount;
    VqFileStream stream(file, 1, VqStream::kRead);
    const uint32_t length = stream.Length();
    std::vector<uint8_t> bytes(length);
    if (length)
        stream.Read(bytes.data(), length);
    return FormatOf(bytes.data(), length);
}

VqXrtItem* FakeMediaServices::NewFoXrtItem() {
    auto* item = new FakeXrtItem();
    ++itemCount;
    return item;
}

compressor* FakeMediaServices::NewImageCompressor(VqStream* source, uint16_t format,
                                                  uint16_t method, uint16_t quality) {
    return new FakeCompressor(source, "imageCompressor", {format, method, quality},
                              compressorStatus, &compressorLog);
}

compressor* FakeMediaServices::NewAudioCompressor(VqStream* source, uint16_t method,
                                                  uint16_t valueA, uint16_t valueB) {
    return new FakeCompressor(source, "audioCompressor", {method, valueA, valueB}, compressorStatus,
                              &compressorLog);
}

compressor* FakeMediaServices::NewMidiCompressor(VqStream* source) {
    return new FakeCompressor(source, "midiCompressor", {}, compressorStatus, &compressorLog);
}
