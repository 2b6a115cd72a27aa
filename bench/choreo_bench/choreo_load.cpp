// Loading choreographed documents: a background picture of stratum 2 and eight plain texts that
// carry nearly all the bytes, written through the engine's choreography instance and fed to the
// demultiplexer.
#include "bench_report.h"
#include "choreo_bench.h"

#include "choreo_doc_instance.h"
#include "fo_document.h"
#include "placed_item.h"
#include "vq_geometry.h"
#include "vq_image_tiler.h"
#include "vq_item_iterators.h"
#include "vq_memory_stream.h"
#include "vq_reentrant_demultiplexer.h"
#include "vq_stream_surrogate.h"
#include "vq_text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace choreo_bench {
namespace {

// Build gives each text an equal share of the requested size, so a 4 MB document carries eight
// texts of 524,288 bytes.
constexpr int kTexts = 8;
constexpr double kMB = 1024.0 * 1024.0;

VqMemoryStream* StreamOf(const std::string& bytes) {
    auto* stream = new VqMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Rewinds the stream, so that whoever takes it reads from the first byte.
    stream->Seek(0);
    return stream;
}

// Bytes held by the item streams of the tree, the background's included.
uint64_t MediaBytes(foDocument& document) {
    uint64_t total = 0;
    if (VqImageTiler* tiler = document.GetImageTiler())
        if (VqSharedStream* stream = tiler->GetSharedStream())
            total += stream->Length();
    // The walk goes two levels down, children and their children, and counts nothing deeper. Build
    // and Load both total with this function, so the two sums stay comparable as long as both go
    // through the same walk.
    VqItem::ChildIterator children(&document);
    for (VqItem* child = children.First(); child; child = children.Next()) {
        VqItem::ChildIterator inner(child);
        for (VqItem* item = inner.First(); item; item = inner.Next())
            total += item->GetStreamsLength();
        total += child->GetStreamsLength();
    }
    return total;
}

// A written document beside the media total of the tree it was written from; Load compares what it
// reads back with that total.
struct Loadable {
    std::string bytes;
    uint64_t media = 0;
};

// A kind-2 document of about size bytes.
Loadable Build(VqChoreoDocInstance& instance, size_t size) {
    foDocument document(96, 96);
    document.SetSizeField({800, 1200});
    document.SetChoreographySettings({1, 0});
    auto* tiler = new VqImageTiler(StreamOf(MakeBmp(16, 16)));
    tiler->SetStratum(2);
    document.SetBackgroundImage(tiler);
    const size_t each = size / kTexts;
    for (int t = 0; t < kTexts; ++t) {
        std::string text;
        // The loop below stops at the first line that reaches each, so the text overshoots by less
        // than one line, which the spare 64 bytes hold without a reallocation.
        text.reserve(each + 64);
        for (size_t i = 0; text.size() < each; ++i)
            text += "text " + std::to_string(t) + " line " + std::to_string(i) + "\r\n";
        // Cuts off the overshoot, so that all eight texts have the same length; the last line may
        // end in its middle.
        text.resize(each);
        Place(document, new VqText(text.c_str()), {100, 100 + 40 * t, 300, 130 + 40 * t});
    }
    VqMemoryStream out;
    instance.WriteDocument(document, out, 1);
    Loadable loadable;
    // Counted from the tree in memory, not from the written bytes, so the check in Load does not
    // rest on the file alone.
    loadable.media = MediaBytes(document);
    loadable.bytes.resize(out.Length());
    out.Seek(0);
    out.Read(loadable.bytes.data(), out.Length());
    return loadable;
}

// Feeds the document in chunks of chunk bytes; whether the load completed with every media
// byte in place.
bool Load(const Loadable& document, size_t chunk) {
    std::unique_ptr<VqObject> taken;
    int done = 0;
    {
        VqReentrantDemultiplexer demux(nullptr);
        for (size_t at = 0; at < document.bytes.size();) {
            const size_t n = std::min(chunk, document.bytes.size() - at);
            done = demux.AddBytes(document.bytes.data() + at, static_cast<uint32_t>(n));
            at += n;
        }
        // The last AddBytes must have answered non-zero and the state must be kDone. Otherwise
        // taken stays null, the cast below yields null and the load counts as failed.
        if (done && demux.GetState() == VqReentrantDemultiplexer::kDone)
            taken.reset(demux.TakeDocument());
    }
    auto* read = dynamic_cast<foDocument*>(taken.get());
    return read && MediaBytes(*read) == document.media;
}

void Figure(VqChoreoDocInstance& instance, const char* name, size_t small, size_t large,
            size_t chunk, const char* smallName, const char* largeName) {
    const Loadable a = Build(instance, small);
    const Loadable b = Build(instance, large);
    bool whole = true;
    // Load stands before whole in each condition: the other way round, one failure would
    // short-circuit the later loads and their timings would measure nothing.
    std::vector<bench::Sample> samples = bench::MeasureInTurns(
        {[&] { whole = Load(a, chunk) && whole; }, [&] { whole = Load(b, chunk) && whole; }});
    // Divides by the length of the written document, not by the nominal size it was asked for.
    const bench::Sample perA = bench::PerUnit(samples[0], a.bytes.size() / kMB);
    const bench::Sample perB = bench::PerUnit(samples[1], b.bytes.size() / kMB);
    bench::PrintSample(smallName, perA, 1e3, "ms/MB");
    bench::PrintSample(largeName, perB, 1e3, "ms/MB");
    bench::Check(name, whole);
    bench::CheckRatio(name, perB, perA, 1.3, 1e3, "ms/MB");
}

} // namespace

void RunLoadFigures() {
    VqChoreoDocInstance instance;
    Figure(instance, "kind-2 load in 1 KB chunks, 40 MB / 4 MB per MB", 4 << 20, 40 << 20, 1024,
           "kind-2 load in 1 KB chunks, 4 MB", "kind-2 load in 1 KB chunks, 40 MB");
    // With a chunk of 1, every byte costs its own AddBytes call, about two million of them per run
    // for the larger document.
    Figure(instance, "kind-2 load one byte at a time, 2 MB / 256 KB per MB", 256 << 10, 2 << 20, 1,
           "kind-2 load one byte at a time, 256 KB", "kind-2 load one byte at a time, 2 MB");
}

} // namespace choreo_bench
