// MIDI compressor over any bytes: a result code of its family with out length 0, or a stream
// within the output that scans with picture, MIDI and information block, whose MIDI duration
// equals the information block's, and that the MIDI stripper takes apart cleanly.
#include "block_cursor.h"
#include "fuzz_check.h"
#include "info_record.h"
#include "media_result.h"
#include "midi_compressor.h"
#include "stream_tools.h"

#include <vector>

using namespace mediatools;

namespace {

bool KnownFailure(int rc) {
    switch (rc) {
    case kMediaMidiCut:
    case kMediaBadMidi:
    case kMediaUnsupportedMidi:
    case kMediaMidiFormat2OrLongEvent:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(2 * size + 300);
    uint32_t outLength = 0xA5A5A5A5u;
    int rc = MidiCompress(data, size, out.data(), uint32_t(out.size()), &outLength);
    if (rc != kMediaOk) {
        FUZZ_CHECK(KnownFailure(rc) && outLength == 0);
        return 0;
    }
    FUZZ_CHECK(outLength > 0 && outLength <= out.size());
    const uint8_t* stream = out.data();
    XrtStreamSummary summary;
    FUZZ_CHECK(ScanXrtStream(stream, outLength, &summary) == kMediaOk);
    FUZZ_CHECK(summary.picturePresent && summary.midiPresent && summary.infoPresent);
    FUZZ_CHECK(!summary.soundPresent);

    BlockIterator it(stream, outLength, true);
    XrtBlock block;
    bool sawInfo = false;
    while (it.Next(&block)) {
        if (block.type != kBlockInfo)
            continue;
        XrtInfoRecord info;
        FUZZ_CHECK(DecodeInfoRecord(block.payload, block.length, &info) == kMediaOk);
        FUZZ_CHECK(info.midiPresent && info.midiDuration == summary.midiDuration);
        sawInfo = true;
    }
    FUZZ_CHECK(sawInfo && it.Offset() == outLength);

    // One byte less than the required room is refused before anything is written.
    std::vector<uint8_t> small(2 * size + 299);
    uint32_t smallLength = 1;
    FUZZ_CHECK(MidiCompress(data, size, small.data(), uint32_t(small.size()), &smallLength) ==
                   kMediaOutputTooSmall &&
               smallLength == 0);

    uint32_t stripped = 0;
    FUZZ_CHECK(RemoveMidi(out.data(), outLength, &stripped) == kMediaOk);
    FUZZ_CHECK(stripped < outLength);
    return 0;
}
