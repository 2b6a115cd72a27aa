// Cost of reading a kind-1 document through the reentrant demultiplexer, fed in 1 KB chunks
// until it is done, at 1 MB and 10 MB (milliseconds per MB). Both documents have the same mix:
// test objects, every second one with a 64 KB memory stream of its own. Chunks are appended to
// a memory stream whose block grows by a factor of 8 towards the announced length, and the body
// is read once, so the cost per MB stays flat: the 10 MB figure may be at most 1.30 times the
// 1 MB figure.
#include "bench_timer.h"

#include "corpus_builder.h"
#include "vq_doc_instance.h"
#include "vq_memory_stream.h"
#include "vq_object.h"
#include "vq_reentrant_demultiplexer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

volatile uint32_t gSink;

constexpr uint32_t kChunk = 1024;
constexpr size_t kStreamBytes = 64 * 1024;

// A document of about megabytes MB.
VqMemoryStream* BuildDocument(uint32_t megabytes) {
    CorpusShape shape;
    shape.streamEvery = 2;
    shape.streamBytes = kStreamBytes;
    shape.objectCount = megabytes * 1024 * 1024 / (kStreamBytes / 2);
    auto* stream = new VqMemoryStream();
    BuildCorpusDocument(*stream, shape);
    return stream;
}

double MillisecondsPerMegabyte(uint32_t megabytes) {
    std::unique_ptr<VqMemoryStream> document(BuildDocument(megabytes));
    const uint8_t* bytes = document->Data();
    uint32_t length = document->Length();
    auto load = [&] {
        VqReentrantDemultiplexer demux(nullptr);
        int done = 0;
        for (uint32_t at = 0; at < length && !done; at += kChunk) {
            uint32_t n = length - at < kChunk ? length - at : kChunk;
            done = demux.AddBytes(bytes + at, n);
        }
        if (demux.GetState() != VqReentrantDemultiplexer::kDone)
            std::printf("the document did not load\n");
        gSink = demux.GetReceived();
    };
    // The best of fifteen runs: the machine is shared, and the figure is the cost of the work.
    double seconds =
        std::min({bench::BestOfFive(load), bench::BestOfFive(load), bench::BestOfFive(load)});
    return seconds * 1000.0 / (static_cast<double>(length) / (1024.0 * 1024.0));
}

} // namespace

int main() {
    VqDocInstance instance;
    double mb1 = MillisecondsPerMegabyte(1);
    double mb10 = MillisecondsPerMegabyte(10);
    bench::PrintFigure("demultiplex 1 MB document in 1 KB chunks", mb1, "ms/MB");
    bench::PrintFigure("demultiplex 10 MB document in 1 KB chunks", mb10, "ms/MB");
    return bench::PrintRatio("demultiplex 10 MB / 1 MB", mb10 / mb1) ? 0 : 1;
}
