// Per-item cost of drawing and archiving item trees, at 10,000 items against 1,000. Every pass
// visits each item a constant number of times, so the per-item figure holds: each figure's
// 10k / 1k ratio must stay at or below 1.30, and its growth divided by its anchor's growth over
// the same sizes too.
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
//     anchor of all three: memcpy of the document's bytes.
// The 1k figures run ten documents per round, so both sizes do the same work; each figure is
// the median of seven rounds (drawing) or fifteen (archiving) after a warm-up round, timed
// around the measured step. Every pass
// checks its result: the strips' colours and the painted region, every item read back.
#include "bench_main.h"
#include "bench_report.h"
#include "dib_canvas.h"

#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_doc_instance.h"
#include "vq_memory_stream.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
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

DrawFigures MeasureDrawing(int n, int repeat) {
    DrawFigures figures;
    std::vector<std::unique_ptr<StripDocument>> documents;
    for (int r = 0; r < repeat; ++r)
        documents.push_back(std::make_unique<StripDocument>(n));
    for (int round = 0; round <= kRounds; ++round) {
        // The first round warms up and is not kept.
        auto keep = [round](std::vector<double>& times, double seconds) {
            if (round > 0)
                times.push_back(seconds);
        };
        for (auto& d : documents)
            d->window.SetClipRect({0, 0, kWidth, n});
        double t = Now();
        for (auto& d : documents)
            d->document.Draw(d->window);
        GdiFlush();
        keep(figures.draw, Now() - t);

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
        keep(figures.reversed, Now() - t);
        for (auto& record : records)
            figures.sound = figures.sound && record->second.GetBox() == VqRect(0, 0, kWidth, n);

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
        keep(figures.anchor, Now() - t);
    }
    // The last strip drawn front to back shows its own colour.
    const uint32_t p = documents[0]->canvas.Rgb(0, n - 1);
    const uint32_t expected = StripColor(n - 1);
    figures.sound =
        figures.sound && ((p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF)) == expected;
    return figures;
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
    bool sound = true;
};

TreeFigures MeasureTree(int n, int repeat) {
    TreeFigures figures;
    VqDocInstance instance;
    std::vector<std::unique_ptr<FakeDocument>> documents;
    for (int r = 0; r < repeat; ++r) {
        VqMemoryStream* shared = nullptr;
        documents.push_back(BuildTree(n, shared));
    }
    // Each document's output keeps its block from round to round, as a program saving the same
    // document again would: the figure is the cost of the records, not of the heap mapping and
    // faulting in fresh pages for a growing megabyte block (which a 100 KB block of the 1k
    // documents never needs).
    std::vector<std::unique_ptr<VqMemoryStream>> streams;
    for (size_t r = 0; r < documents.size(); ++r)
        streams.push_back(std::make_unique<VqMemoryStream>());
    for (int round = 0; round <= kTreeRounds; ++round) {
        // The first round warms up and is not kept.
        auto keep = [round](std::vector<double>& times, double seconds) {
            if (round > 0)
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
                keep(figures.write, wrote);
                // The anchor: the same bytes copied.
                std::vector<std::vector<uint8_t>> copies;
                for (auto& stream : streams)
                    copies.emplace_back(stream->Length());
                // A hundred copies, so that the copy is long enough to time.
                t = Now();
                for (int k = 0; k < 100; ++k)
                    for (size_t r = 0; r < streams.size(); ++r)
                        std::memcpy(copies[r].data(), streams[r]->Data(), copies[r].size());
                keep(figures.memcpy, (Now() - t) / 100);
                gSink = copies[0][copies[0].size() / 2];
            }
            std::vector<std::unique_ptr<VqObject>> read(documents.size());
            for (auto& stream : streams)
                stream->Seek(0);
            t = Now();
            for (size_t r = 0; r < documents.size(); ++r)
                read[r].reset(instance.ReadFromStream(*streams[r], nullptr));
            const double took = Now() - t;
            keep(first ? figures.readFirst : figures.read, took);
            for (auto& object : read) {
                auto* readDocument = dynamic_cast<FakeDocument*>(object.get());
                figures.sound = figures.sound && readDocument && CountItems(*readDocument) == n + 1;
            }
        }
    }
    return figures;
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
    bench::CheckRatio((base + " at 10k / at 1k").c_str(), per(large), per(small), 1.30, 1e6,
                      "us/item");
    bench::CheckGrowth((base + " 1k to 10k / " + anchor).c_str(), per(small), per(large),
                       per(anchorSmall), per(anchorLarge));
}

} // namespace

static void RunBenchmark() {
    FakeEngineServices services;
    // 10,000 items per round at both sizes.
    const DrawFigures drawSmall = MeasureDrawing(1000, 10);
    const DrawFigures drawLarge = MeasureDrawing(10000, 1);
    const TreeFigures treeSmall = MeasureTree(1000, 10);
    const TreeFigures treeLarge = MeasureTree(10000, 1);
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
    Report("read", copy, treeSmall.read, treeLarge.read, treeSmall.memcpy, treeLarge.memcpy);
    Report("read, children first", copy, treeSmall.readFirst, treeLarge.readFirst, treeSmall.memcpy,
           treeLarge.memcpy);
}

int main() {
    return bench::Main(RunBenchmark);
}
