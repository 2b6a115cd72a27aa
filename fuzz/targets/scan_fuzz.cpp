// Scan: any bytes give a validation error or a summary of flags 0/1, through the body and the
// export alike; a short summary gets exactly its first bytes.
#include "fuzz_check.h"
#include "media_result.h"
#include "stream_tools.h"
#include "vqae400_exports.h"

#include <cstring>

using namespace mediatools;

// The validator's result is the reference: the export must return the same code, and the scan must
// fail with that code or succeed when it is kMediaOk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XrtStreamSummary summary;
    int rc = ScanXrtStream(data, size, &summary);
    int valid = ValidateXrtStream(data, size);
    FUZZ_CHECK(VqAEValidateXrtStream(data, uint32_t(size)) == valid);
    // The summary is declared without initial values, so a refused stream returns here before any
    // field is read.
    if (valid != kMediaOk) {
        FUZZ_CHECK(rc == valid);
        return 0;
    }
    FUZZ_CHECK(rc == kMediaOk);
    FUZZ_CHECK(summary.picturePresent <= 1 && summary.soundPresent <= 1 &&
               summary.midiPresent <= 1 && summary.infoPresent <= 1);
    FUZZ_CHECK(summary.reserved4 == 0 && summary.reserved5 == 0);
    // The rule runs one way: an absent stream must report duration 0, but a present one may also
    // report 0.
    FUZZ_CHECK(summary.soundPresent || summary.soundDuration == 0);
    FUZZ_CHECK(summary.midiPresent || summary.midiDuration == 0);

    uint8_t whole[40];
    // The nonzero fill makes the tail check below pass only if the export itself zeroes the bytes
    // past the summary.
    std::memset(whole, 0xAA, sizeof whole);
    FUZZ_CHECK(VqAEScanXrtStream(data, uint32_t(size), whole, sizeof whole) == kMediaOk);
    // This compares raw bytes, so any padding in the struct would have to match too.
    FUZZ_CHECK(std::memcmp(whole, &summary, sizeof summary) == 0);
    for (size_t i = sizeof summary; i < sizeof whole; ++i)
        FUZZ_CHECK(whole[i] == 0);
    uint8_t part[7];
    FUZZ_CHECK(VqAEScanXrtStream(data, uint32_t(size), part, sizeof part) == kMediaOk);
    FUZZ_CHECK(std::memcmp(part, &summary, sizeof part) == 0);
    return 0;
}
