// The RTF reader over an in-memory target, fed whole and in two chunks split at a position
// taken from the input: both give the same text, runs, links and failure. The first two bytes
// choose the split; the rest is the document.
#include "fuzz_check.h"
#include "pg_rtf_parser.h"
#include "rtf_memory_sink.h"

#include <vector>

namespace {

struct Outcome {
    RtfMemorySink sink;
    int32_t failure = 0;
};

void Feed(Outcome& out, const uint8_t* data, size_t size, size_t split) {
    {
        PgRtfParser parser(out.sink);
        try {
            if (split > 0 && split < size)
                parser.Parse(data, split);
            parser.Parse(data, size);
        } catch (const PgRtfFailure& failure) {
            FUZZ_CHECK(failure.code >= 1 && failure.code <= 4);
            out.failure = failure.code;
        }
    }
    for (const RtfMemoryRun& run : out.sink.runs)
        FUZZ_CHECK(run.start < run.end && run.end <= static_cast<int32_t>(out.sink.text.size()));
    for (const PgRtfHyperlink& link : out.sink.links) {
        FUZZ_CHECK(link.data1.size() <= kPgRtfMaxBlock && link.data2.size() <= kPgRtfMaxBlock);
        FUZZ_CHECK(link.start >= 0 && link.start <= link.end);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t split = static_cast<size_t>(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    Outcome whole;
    Feed(whole, data, size, 0);
    Outcome pieces;
    Feed(pieces, data, size, size == 0 ? 0 : split % size);
    FUZZ_CHECK(whole.failure == pieces.failure);
    if (whole.failure == 0) {
        FUZZ_CHECK(whole.sink.text == pieces.sink.text);
        FUZZ_CHECK(whole.sink.runs == pieces.sink.runs);
        FUZZ_CHECK(whole.sink.links == pieces.sink.links);
    }
    return 0;
}
