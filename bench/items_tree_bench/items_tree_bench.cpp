// Per-item cost of drawing and archiving item trees, at 10,000 items against 1,000. Every pass
// visits each item a constant number of times, so the per-item figure holds: each figure's
// growth from 1k to 10k divided by its anchor's growth over the same sizes must stay at or below
// 1.30 (the 10k / 1k ratio alone is printed too: the anchor's shows what the machine adds).
//   Draw:           a document whose children are 1-pixel strips stacked down a 64-pixel-wide
//                   DIB section, each with a back colour, the head at the top, drawn back to
//                   front.
//   DrawReversed:   the same drawn front to back with an update record (every strip cuts the
//                   clip region and joins the painted region).
//     anchor of both: the same strips filled with a fresh solid brush each by plain GDI.
//   write:          a kind-1 document of a root with n/100 groups of 99 items, every item with
//                   two attributes, every tenth sharing one stream.
//   read:           that document read back.
//   read, children first: the same tree written with each grandchild ahead of its parent, so
//                   every item waits for its parent in the archive.
//     anchor of the write: memcpy of the document's bytes.
//     anchor of both reads: that memcpy, plus as many item-sized heap blocks as a read takes,
//                   each filled and held until all are made (a read fills memory the caches
//                   no longer hold at 10k, which a copy of the bytes alone never shows).
// The 1k figures run ten documents per round, so both sizes do the same work; the two sizes are
// timed in turns, and each figure is the median of seven rounds (drawing) or fifteen (archiving)
// after a warm-up round, timed around the measured step. Every pass checks its result: the
// strips' colours and the painted region, every item read back.
#include "bench_main.h"
#include "bench_report.h"
#include "dib_canvas.h"

#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_alloc.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_doc_instance.h"
#include "vq_memory_stream.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 64;
constexpr int kRounds = 7;
// Archiving rounds: a read allocates thousands of blocks, so single rounds vary more under load
// than drawing ones, and the median wants more of them.
constexpr int kTreeRounds = 15;
volatile uint32_t gSink;

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

using Canvas = testsupport::DibCanvas;

uint32_t StripColor(int i) {
    return static_cast<uint32_t>(0x10 + i % 200) | 0x8000;
}

// Seconds of each timed round.
struct DrawFigures {
    std::vector<double> draw, reversed, anchor;
    bool sound = true;
};

// One document of n strips on its own canvas.
struct StripDocument {
    explicit StripDocument(int n) : canvas(kWidth, n), window(canvas.dc(), 0) {
        document.SetSizeField({kWidth, n});
        // Added bottom first: the head, added last, is the top strip.
        for (int i = n - 1; i >= 0; --i) {
            auto* strip = new RecordingItem();
            strip->SetTranslation({0, i});
            strip->SetSizeField({kWidth, 1});
            auto* colour = new VqBackColorAttribute();
            colour->SetColorRef(StripColor(i));
            strip->SetAttribute(colour);
            document.AddChild(strip);
        }
    }
    Canvas canvas;
    VqWindow window;
    FakeDocument document;
};

// Runs round(size, keep) for both sizes in turns, rounds times after a warm-up round (keep
// false), so that a change in the machine's load falls on both alike: their ratio is the
// figure. The order alternates, so that neither size always runs on the heap the other left.
template <class Size, class Round>
void InTurns(int rounds, Size& small, Size& large, const Round& round) {
    for (int r = 0; r <= rounds; ++r) {
        Size* order[2] = {&small, &large};
        if (r % 2)
            std::swap(order[0], order[1]);
        for (Size* size : order)
            round(*size, r > 0);
    }
}

// One size of the drawing figures: repeat documents of n strips.
struct DrawSize {
    DrawSize(int n, int repeat) : n(n) {
        for (int r = 0; r < repeat; ++r)
            documents.push_back(std::make_unique<StripDocument>(n));
    }
    int n;
    std::vector<std::unique_ptr<StripDocument>> documents;
    DrawFigures figures;
};

// One round of one size: Draw, DrawReversed and the GDI anchor over every document.
void DrawRound(DrawSize& size, bool keep) {
    DrawFigures& figures = size.figures;
    auto& documents = size.documents;
    const int n = size.n;
    auto record = [keep](std::vector<double>& times, double seconds) {
        if (keep)
            times.push_back(seconds);
    };
    for (auto& d : documents)
        d->window.SetClipRect({0, 0, kWidth, n});
    double t = Now();
    for (auto& d : documents)
        d->document.Draw(d->window);
    GdiFlush();
    record(figures.draw, Now() - t);

    std::vector<std::unique_ptr<VqItem::VqItemUpdateInfo>> records;
    for (auto& d : documents) {
        records.push_back(std::make_unique<VqItem::VqItemUpdateInfo>());
        records.back()->first.SetRect({0, 0, kWidth, n});
        d->window.SetClipRect({0, 0, kWidth, n});
    }
    t = Now();
    for (size_t r = 0; r < documents.size(); ++r)
        documents[r]->document.DrawReversed(documents[r]->window, records[r].get());
    GdiFlush();
    record(figures.reversed, Now() - t);
    for (auto& updated : records)
        figures.sound = figures.sound && updated->second.GetBox() == VqRect(0, 0, kWidth, n);

    t = Now();
    for (auto& d : documents) {
        for (int i = 0; i < n; ++i) {
            HBRUSH brush = CreateSolidBrush(StripColor(i));
            const RECT r{0, i, kWidth, i + 1};
            FillRect(d->canvas.dc(), &r, brush);
            DeleteObject(brush);
        }
    }
    GdiFlush();
    record(figures.anchor, Now() - t);
}

void MeasureDrawings(DrawSize& small, DrawSize& large) {
    InTurns(kRounds, small, large, DrawRound);
    for (DrawSize* size : {&small, &large}) {
        // The last strip drawn front to back shows its own colour.
        const uint32_t p = size->documents[0]->canvas.Rgb(0, size->n - 1);
        const uint32_t expected = StripColor(size->n - 1);
        size->figures.sound =
            size->figures.sound && ((p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF)) == expected;
    }
}

std::unique_ptr<FakeDocument> BuildTree(int n, VqMemoryStream*& shared) {
    auto document = std::make_unique<FakeDocument>();
    document->SetSizeField({8000, 8000});
    shared = new VqMemoryStream();
    shared->Write("shared stream bytes", 19);
    int index = 0;
    for (int g = 0; g < n / 100; ++g) {
        auto* group = new RecordingItem();
        group->SetSizeField({4000, 4000});
        group->AdoptGeometry(new VqGeometry(VqRect(g, g, 4000 + g, 4000 + g)));
        document->AddChild(group);
        for (int i = 0; i < 100; ++i, ++index) {
            RecordingItem* item = group;
            if (i > 0) {
                item = new RecordingItem();
                item->SetTranslation({i, i});
                item->SetSizeField({10, 10});
                item->AdoptGeometry(new VqGeometry(VqRect(i, i, i + 10, i + 10)));
                group->AddChild(item);
            }
            item->tag = index;
            auto* colour = new VqBackColorAttribute();
            colour->SetColorRef(static_cast<uint32_t>(index));
            item->SetAttribute(colour);
            item->SetAttribute(new VqHyperLinkStyleAttribute(index));
            if (index % 10 == 0)
                item->SetStream(shared, 0);
        }
    }
    return document;
}

int CountItems(const VqItem& item) {
    int count = 1;
    if (VqItemList* children = item.GetChildList())
        for (VqPtrList::Node* node = children->Elements().GetHead(); node; node = node->next)
            count += CountItems(*static_cast<VqItem*>(static_cast<VqObject*>(node->data)));
    return count;
}

// Seconds of each timed round.
struct TreeFigures {
    std::vector<double> write, read, readFirst, memcpy;
    // The read's anchor: the memcpy above plus the blocks a read takes from the heap.
    std::vector<double> readAnchor;
    bool sound = true;
};

// One size of the archiving figures: repeat documents of n items, each with an output stream
// that keeps its block from round to round, as a program saving the same document again would:
// the figure is the cost of the records, not of the heap mapping and faulting in fresh pages for
// a growing megabyte block (which a 100 KB block of the 1k documents never needs).
// The size of each of the read anchor's blocks: an item's.
constexpr size_t kBlockBytes = sizeof(RecordingItem);

struct TreeSize {
    TreeSize(VqDocInstance& instance, int n, int repeat) : n(n) {
        for (int r = 0; r < repeat; ++r) {
            VqMemoryStream* shared = nullptr;
            documents.push_back(BuildTree(n, shared));
            streams.push_back(std::make_unique<VqMemoryStream>());
        }
        // The blocks one read of a document takes, for the read's anchor.
        instance.WriteDocument(*documents[0], *streams[0], 0);
        streams[0]->Seek(0);
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        std::unique_ptr<VqObject> read(instance.ReadFromStream(*streams[0], nullptr));
        VqAllocHook::Remove();
        blocks = hook.requests;
    }
    int n;
    size_t blocks = 0; // heap blocks taken by one read of a document
    std::vector<std::unique_ptr<FakeDocument>> documents;
    std::vector<std::unique_ptr<VqMemoryStream>> streams;
    TreeFigures figures;
};

// One round of one size: write, copy and read the documents, then write and read them with
// every grandchild ahead of its parent. keep is false for the warm-up round.
void TreeRound(VqDocInstance& instance, TreeSize& size, bool keep) {
    TreeFigures& figures = size.figures;
    auto& documents = size.documents;
    auto& streams = size.streams;
    auto record = [keep](std::vector<double>& times, double seconds) {
        if (keep)
            times.push_back(seconds);
    };
    for (int first = 0; first < 2; ++first) {
        for (size_t r = 0; r < documents.size(); ++r) {
            documents[r]->grandchildrenFirst = first;
            streams[r]->Seek(0);
        }
        double t = Now();
        for (size_t r = 0; r < documents.size(); ++r)
            instance.WriteDocument(*documents[r], *streams[r], 0);
        const double wrote = Now() - t;
        for (auto& stream : streams)
            stream->SetLength(stream->Tell());
        if (!first) {
            record(figures.write, wrote);
            // The anchor: the same bytes copied.
            std::vector<std::vector<uint8_t>> copies;
            for (auto& stream : streams)
                copies.emplace_back(stream->Length());
            // A hundred copies, so that the copy is long enough to time.
            t = Now();
            for (int k = 0; k < 100; ++k)
                for (size_t r = 0; r < streams.size(); ++r)
                    std::memcpy(copies[r].data(), streams[r]->Data(), copies[r].size());
            const double copied = (Now() - t) / 100;
            record(figures.memcpy, copied);
            gSink = copies[0][copies[0].size() / 2];
            // As many item-sized blocks as the reads take, each filled and held until all are
            // made as the read documents are, and freed untimed as those are.
            std::vector<void*> held;
            held.reserve(size.blocks * documents.size());
            t = Now();
            for (size_t r = 0; r < documents.size(); ++r)
                for (size_t b = 0; b < size.blocks; ++b) {
                    // Filled, as a constructor fills its object.
                    void* block = VqAlloc(kBlockBytes);
                    if (!block)
                        throw std::bad_alloc();
                    held.push_back(std::memset(block, 0, kBlockBytes));
                }
            record(figures.readAnchor, copied + (Now() - t));
            for (void* block : held)
                VqFree(block);
        }
        std::vector<std::unique_ptr<VqObject>> read(documents.size());
        for (auto& stream : streams)
            stream->Seek(0);
        t = Now();
        for (size_t r = 0; r < documents.size(); ++r)
            read[r].reset(instance.ReadFromStream(*streams[r], nullptr));
        const double took = Now() - t;
        record(first ? figures.readFirst : figures.read, took);
        for (auto& object : read) {
            auto* readDocument = dynamic_cast<FakeDocument*>(object.get());
            figures.sound =
                figures.sound && readDocument && CountItems(*readDocument) == size.n + 1;
        }
    }
}

void MeasureTrees(VqDocInstance& instance, TreeSize& small, TreeSize& large) {
    InTurns(kTreeRounds, small, large,
            [&instance](TreeSize& size, bool keep) { TreeRound(instance, size, keep); });
}

// Both of a figure's targets: its 10k / 1k ratio, and its growth over its anchor's.
void Report(const char* name, const char* anchor, const std::vector<double>& small,
            const std::vector<double>& large, const std::vector<double>& anchorSmall,
            const std::vector<double>& anchorLarge) {
    auto per = [](const std::vector<double>& times) {
        return bench::PerUnit(bench::Summarize(times), 10000.0);
    };
    const std::string base(name);
    bench::PrintSample((base + " at 1k").c_str(), per(small), 1e6, "us/item");
    bench::PrintSample((base + " at 10k").c_str(), per(large), 1e6, "us/item");
    bench::PrintSample((std::string(anchor) + " at 1k").c_str(), per(anchorSmall), 1e6, "us/item");
    bench::PrintSample((std::string(anchor) + " at 10k").c_str(), per(anchorLarge), 1e6, "us/item");
    bench::PrintSizeRatio((base + " per item 10k / 1k").c_str(), per(large), per(small));
    bench::CheckGrowth((base + " 1k to 10k / " + anchor).c_str(), per(small), per(large),
                       per(anchorSmall), per(anchorLarge));
}

} // namespace

static void RunBenchmark() {
    FakeEngineServices services;
    // 10,000 items per round at both sizes.
    DrawSize smallDrawing(1000, 10), largeDrawing(10000, 1);
    MeasureDrawings(smallDrawing, largeDrawing);
    const DrawFigures& drawSmall = smallDrawing.figures;
    const DrawFigures& drawLarge = largeDrawing.figures;
    VqDocInstance instance;
    TreeSize small(instance, 1000, 10), large(instance, 10000, 1);
    MeasureTrees(instance, small, large);
    const TreeFigures& treeSmall = small.figures;
    const TreeFigures& treeLarge = large.figures;
    bench::Check("strips drawn in their colours, 1k", drawSmall.sound);
    bench::Check("strips drawn in their colours, 10k", drawLarge.sound);
    bench::Check("every document read back whole, 1k", treeSmall.sound);
    bench::Check("every document read back whole, 10k", treeLarge.sound);
    const char* const strips = "GDI strips";
    Report("Draw", strips, drawSmall.draw, drawLarge.draw, drawSmall.anchor, drawLarge.anchor);
    Report("DrawReversed", strips, drawSmall.reversed, drawLarge.reversed, drawSmall.anchor,
           drawLarge.anchor);
    const char* const copy = "memcpy of the document";
    Report("write", copy, treeSmall.write, treeLarge.write, treeSmall.memcpy, treeLarge.memcpy);
    const char* const copyAndBlocks = "memcpy and the read's heap blocks";
    Report("read", copyAndBlocks, treeSmall.read, treeLarge.read, treeSmall.readAnchor,
           treeLarge.readAnchor);
    Report("read, children first", copyAndBlocks, treeSmall.readFirst, treeLarge.readFirst,
           treeSmall.readAnchor, treeLarge.readAnchor);
}

int main() {
    return bench::Main(RunBenchmark);
}
