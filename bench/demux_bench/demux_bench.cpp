// Cost of reading a kind-1 document through the reentrant demultiplexer, fed in 1 KB chunks
// until it is done, at 1 MB and 10 MB, against memcpy of the same bytes in the same 1 KB chunks
// in the same run. Both documents have the same mix: test objects, every second one with a 64 KB
// memory stream of its own. Targets: at least 1/100 of memcpy's throughput at both sizes, and
// growth from 1 MB to 10 MB within 1.3 times memcpy's. Every load must reach the done state
// having received the whole document.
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

struct Figures {
    bench::Sample ours, memcpy; // seconds per byte
};

Figures Measure(uint32_t megabytes) {
    std::unique_ptr<VqMemoryStream> document(BuildDocument(megabytes));
    const uint8_t* bytes = document->Data();
    uint32_t length = document->Length();
    bool loaded = true;
    Figures f;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                VqReentrantDemultiplexer demux(nullptr);
                                int done = 0;
                                for (uint32_t at = 0; at < length && !done; at += kChunk) {
                                    uint32_t n = length - at < kChunk ? length - at : kChunk;
                                    done = demux.AddBytes(bytes + at, n);
                                }
                                loaded &= demux.GetState() == VqReentrantDemultiplexer::kDone &&
                                          demux.GetReceived() == length;
                                gSink = demux.GetReceived();
                            }),
                            length);
    std::vector<uint8_t> copy(length);
    f.memcpy = bench::PerUnit(bench::Measure([&] {
                                  for (uint32_t at = 0; at < length; at += kChunk) {
                                      uint32_t n = length - at < kChunk ? length - at : kChunk;
                                      std::memcpy(copy.data() + at, bytes + at, n);
                                  }
                                  gSink = copy[length / 2];
                              }),
                              length);
    char name[96];
    std::snprintf(name, sizeof name, "every %u MB load done", megabytes);
    bench::Check(name, loaded);
    std::snprintf(name, sizeof name, "the %u MB copy matches", megabytes);
    bench::Check(name, std::memcmp(copy.data(), bytes, length) == 0);
    std::snprintf(name, sizeof name, "demultiplex %u MB in 1 KB chunks / memcpy", megabytes);
    bench::CheckRatio(name, f.ours, f.memcpy, 100.0, 1024.0 * 1024.0 * 1000.0, "ms/MB");
    return f;
}

} // namespace

static void RunBenchmark() {
    VqDocInstance instance;
    Figures mb1 = Measure(1);
    Figures mb10 = Measure(10);
    bench::CheckGrowth("demultiplex 1 MB to 10 MB / memcpy", mb1.ours, mb10.ours, mb1.memcpy,
                       mb10.memcpy);
}

int main() {
    return bench::Main(RunBenchmark);
}
