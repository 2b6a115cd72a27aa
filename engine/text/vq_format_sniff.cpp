/*
 * Asks three detectors in turn and returns the first code that is not 0: the stream info, the
 * compressor probe, then a scan of the bytes as text. The scan reads blocks of 64 KB and carries
 * its brace depth and backslash run from one block to the next.
 */
#include "vq_format_sniff.h"

#include "compressor_type_probe.h"
#include "stream_info.h"
#include "vq_file_stream.h"
#include "vq_stream.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kScanBlock = 64 * 1024;

// Text: printable ASCII, white space and bytes from 128; braces counted unless escaped.
uint16_t ScanText(VqStream& stream) {
    VqStream::Positioner keep(&stream);
    stream.Seek(0);
    const uint32_t count = stream.Length();
    std::unique_ptr<uint8_t[]> block(new uint8_t[kScanBlock]);
    int32_t depth = 0;
    uint32_t backslashes = 0; // the run of backslashes just before the byte
    uint32_t index = 0;
    bool stopped = false;
    while (index < count && !stopped) {
        const uint32_t n = count - index < kScanBlock ? count - index : kScanBlock;
        stream.Read(block.get(), n);
        for (uint32_t i = 0; i < n; ++i, ++index) {
            const uint8_t c = block[i];
            // A zero byte passes only as the very last one; anywhere else it stops the scan and
            // the result is 0.
            const bool accepted = (c >= 32 && c <= 126) || (c >= 9 && c <= 13) || c >= 128 ||
                                  (c == 0 && index == count - 1);
            if (!accepted) {
                stopped = true;
                break;
            }
            // A brace after an odd run of backslashes is text, as the writer escapes it.
            if ((c == '{' || c == '}') && backslashes % 2 == 0)
                depth += c == '{' ? 1 : -1;
            // After one backslash the run is 1 and a brace is skipped; after two it is 2 and the
            // brace counts.
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
    }
    if (index != count)
        return 0;
    // An empty stream also gets here and counts as plain text, as do unbalanced braces.
    if (depth != 0 || count <= 6)
        return 8;
    VqStream::Positioner again(&stream);
    stream.Seek(0);
    char head[7] = {};
    stream.Read(head, 6);
    return std::strncmp(head, "{\\rtf1", 6) == 0 ? 28 : 8;
}

} // namespace

uint16_t SniffFormat(VqStream& stream) {
    streamInfo info(stream);
    if (info.IsValid() && info.GetReadyWord() != 0) {
        if (const uint16_t code = info.GetFormat())
            return code;
    }
    if (const uint16_t code = CompressorTypeProbe(stream).GetFormat())
        return code;
    return ScanText(stream);
}

uint16_t SniffStreamFormat(VqStream& stream) {
    return SniffFormat(stream);
}

uint16_t SniffFileFormat(const VqFileSpec& spec) {
    VqFileStream file(spec, 1, VqStream::kRead);
    return SniffStreamFormat(file);
}
