// Cost of reading a kind-1 document through the reentrant demultiplexer, fed in 1 KB chunks
// until it is done, at 1 MB and 10 MB, against memcpy of the same bytes in the same 1 KB chunks
// in the same run. Both documents have the same mix: test objects, every second one with a 64 KB
// memory stream of its own. Targets: at least 1/100 of memcpy's throughput at both sizes, and
// growth from 1 MB to 10 MB within 1.3 times memcpy's, the four works timed in turns. Every
// load must reach the done state having received the whole document.
#include "bench_main.h"
#include "bench_report.h"

#include "corpus_builder.h"
#include "vq_doc_instance.h"
#include "vq_memory_stream.h"
#include "vq_object.h"
#include "vq_reentrant_demultiplexer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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

// One size: the document, its copy buffer, and whether every load of it was done and whole.
// Each timed run does its work repeat times, so that both sizes run about 10 MB per run: a run
// of a single megabyte is too short to time on a busy machine.
struct Size {
    Size(uint32_t megabytes, int repeat)
        : megabytes(megabytes), repeat(repeat), document(BuildDocument(megabytes)),
          copy(document->Length()) {}

    void Load() {
        for (int r = 0; r < repeat; ++r)
            LoadOnce();
    }
    void Copy() {
        for (int r = 0; r < repeat; ++r)
            CopyOnce();
    }

    // One load of the whole document through a fresh demultiplexer, in 1 KB chunks.
    void LoadOnce() {
        const uint8_t* bytes = document->Data();
        const uint32_t length = document->Length();
        VqReentrantDemultiplexer demux(nullptr);
        int done = 0;
        for (uint32_t at = 0; at < length && !done; at += kChunk) {
            uint32_t n = length - at < kChunk ? length - at : kChunk;
            done = demux.AddBytes(bytes + at, n);
        }
        loaded &=
            demux.GetState() == VqReentrantDemultiplexer::kDone && demux.GetReceived() == length;
        gSink = demux.GetReceived();
    }

    // The anchor: the same bytes copied in the same 1 KB chunks.
    void CopyOnce() {
        const uint8_t* bytes = document->Data();
        const uint32_t length = document->Length();
        for (uint32_t at = 0; at < length; at += kChunk) {
            uint32_t n = length - at < kChunk ? length - at : kChunk;
            std::memcpy(copy.data() + at, bytes + at, n);
        }
        gSink = copy[length / 2];
    }

    uint32_t megabytes;
    int repeat;
    std::unique_ptr<VqMemoryStream> document;
    std::vector<uint8_t> copy;
    bool loaded = true;
};

constexpr int kRuns = 15;

} // namespace

static void RunBenchmark() {
    VqDocInstance instance;
    Size mb1(1, 10), mb10(10, 1);
    // Both sizes, ours and the anchor, in turns: a change in the machine's load falls on all
    // four alike, which matters because the growth divides each by another.
    const std::vector<bench::Sample> t = bench::MeasureInTurns(
        {[&] { mb1.Load(); }, [&] { mb10.Load(); }, [&] { mb1.Copy(); }, [&] { mb10.Copy(); }},
        kRuns);
    bench::Sample ours[2], anchor[2];
    Size* sizes[2] = {&mb1, &mb10};
    for (int i = 0; i < 2; ++i) {
        Size& size = *sizes[i];
        const double length = double(size.document->Length()) * size.repeat;
        ours[i] = bench::PerUnit(t[i], length);
        anchor[i] = bench::PerUnit(t[2 + i], length);
        char name[96];
        std::snprintf(name, sizeof name, "every %u MB load done", size.megabytes);
        bench::Check(name, size.loaded);
        std::snprintf(name, sizeof name, "the %u MB copy matches", size.megabytes);
        bench::Check(name,
                     std::memcmp(size.copy.data(), size.document->Data(), size.copy.size()) == 0);
        std::snprintf(name, sizeof name, "demultiplex %u MB in 1 KB chunks", size.megabytes);
        bench::PrintSample(name, ours[i], 1024.0 * 1024.0 * 1000.0, "ms/MB");
        std::snprintf(name, sizeof name, "memcpy of %u MB in 1 KB chunks", size.megabytes);
        bench::PrintSample(name, anchor[i], 1024.0 * 1024.0 * 1000.0, "ms/MB");
        std::snprintf(name, sizeof name, "demultiplex %u MB in 1 KB chunks / memcpy",
                      size.megabytes);
        bench::CheckRatio(name, ours[i], anchor[i], 100.0, 1024.0 * 1024.0 * 1000.0, "ms/MB");
    }
    bench::CheckGrowth("demultiplex 1 MB to 10 MB / memcpy", ours[0], ours[1], anchor[0],
                       anchor[1]);
}

int main() {
    return bench::Main(RunBenchmark);
}
