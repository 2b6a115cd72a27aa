// Per-item cost of drawing and archiving item trees, at 10,000 items against 1,000. Every pass
// visits each item a constant number of times, so the per-item figure should hold: each ratio of
// the 10k figure to the 1k figure must stay at or below 1.30.
//   Draw:           a document whose children are 1-pixel strips stacked down a 64-pixel-wide
//                   DIB section, each with a back colour, the head at the top, drawn back to
//                   front.
//   DrawReversed:   the same drawn front to back with an update record (every strip cuts the
//                   clip region and joins the painted region).
//   write:          a kind-1 document of a root with n/100 groups of 99 items, every item with
//                   two attributes, every tenth sharing one stream.
//   read:           that document read back.
//   read, children first: the same tree written with each grandchild ahead of its parent, so
//                   every item waits for its parent in the archive.
// Anchor: the same strips filled with a fresh solid brush each by plain GDI (its growth is
// printed beside ours). The 1k figures run ten documents per round, so both sizes do the same
// work; each figure is the best of seven rounds, timed around the measured step.
#include "bench_timer.h"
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
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 64;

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

struct DrawFigures {
    double draw = 1e30, reversed = 1e30, anchor = 1e30;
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
    DrawFigures best;
    std::vector<std::unique_ptr<StripDocument>> documents;
    for (int r = 0; r < repeat; ++r)
        documents.push_back(std::make_unique<StripDocument>(n));
    for (int round = 0; round < 7; ++round) {
        for (auto& d : documents)
            d->window.SetClipRect({0, 0, kWidth, n});
        double t = Now();
        for (auto& d : documents)
            d->document.Draw(d->window);
        GdiFlush();
        best.draw = std::min(best.draw, Now() - t);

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
        best.reversed = std::min(best.reversed, Now() - t);
        for (auto& record : records)
            best.sound = best.sound && record->second.GetBox() == VqRect(0, 0, kWidth, n);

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
        best.anchor = std::min(best.anchor, Now() - t);
    }
    // The last strip drawn front to back shows its own colour.
    const uint32_t p = documents[0]->canvas.Rgb(0, n - 1);
    const uint32_t expected = StripColor(n - 1);
    best.sound = best.sound && ((p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF)) == expected;
    const double per = 1e6 / (static_cast<double>(n) * repeat);
    best.draw *= per;
    best.reversed *= per;
    best.anchor *= per;
    return best;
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

struct TreeFigures {
    double write = 1e30, read = 1e30, readFirst = 1e30;
    bool sound = true;
};

TreeFigures MeasureTree(int n, int repeat) {
    TreeFigures best;
    VqDocInstance instance;
    std::vector<std::unique_ptr<FakeDocument>> documents;
    for (int r = 0; r < repeat; ++r) {
        VqMemoryStream* shared = nullptr;
        documents.push_back(BuildTree(n, shared));
    }
    for (int round = 0; round < 7; ++round) {
        for (int first = 0; first < 2; ++first) {
            std::vector<std::unique_ptr<VqMemoryStream>> streams;
            for (auto& d : documents) {
                d->grandchildrenFirst = first;
                streams.push_back(std::make_unique<VqMemoryStream>());
            }
            double t = Now();
            for (size_t r = 0; r < documents.size(); ++r)
                instance.WriteDocument(*documents[r], *streams[r], 0);
            const double wrote = Now() - t;
            if (!first)
                best.write = std::min(best.write, wrote);
            std::vector<std::unique_ptr<VqObject>> read(documents.size());
            for (auto& stream : streams)
                stream->Seek(0);
            t = Now();
            for (size_t r = 0; r < documents.size(); ++r)
                read[r].reset(instance.ReadFromStream(*streams[r], nullptr));
            const double took = Now() - t;
            if (first)
                best.readFirst = std::min(best.readFirst, took);
            else
                best.read = std::min(best.read, took);
            for (auto& object : read) {
                auto* readDocument = dynamic_cast<FakeDocument*>(object.get());
                best.sound = best.sound && readDocument && CountItems(*readDocument) == n + 1;
            }
        }
    }
    const double per = 1e6 / (static_cast<double>(n) * repeat);
    best.write *= per;
    best.read *= per;
    best.readFirst *= per;
    return best;
}

} // namespace

int main() {
    FakeEngineServices services;
    const DrawFigures drawSmall = MeasureDrawing(1000, 10);
    const DrawFigures drawLarge = MeasureDrawing(10000, 1);
    const TreeFigures treeSmall = MeasureTree(1000, 10);
    const TreeFigures treeLarge = MeasureTree(10000, 1);
    if (!drawSmall.sound || !drawLarge.sound || !treeSmall.sound || !treeLarge.sound) {
        std::printf("items_tree_bench: a pass gave a wrong result\n");
        return 1;
    }
    struct Row {
        const char* name;
        double small, large;
    } rows[] = {
        {"Draw", drawSmall.draw, drawLarge.draw},
        {"DrawReversed", drawSmall.reversed, drawLarge.reversed},
        {"write", treeSmall.write, treeLarge.write},
        {"read", treeSmall.read, treeLarge.read},
        {"read, children first", treeSmall.readFirst, treeLarge.readFirst},
    };
    bench::PrintFigure("anchor GDI strips at 1k", drawSmall.anchor, "us/item");
    bench::PrintFigure("anchor GDI strips at 10k", drawLarge.anchor, "us/item");
    bench::PrintFigure("anchor growth 10k/1k", drawLarge.anchor / drawSmall.anchor, "");
    bool met = true;
    for (const Row& row : rows) {
        bench::PrintFigure((std::string(row.name) + " at 1k").c_str(), row.small, "us/item");
        bench::PrintFigure((std::string(row.name) + " at 10k").c_str(), row.large, "us/item");
        met &= bench::PrintRatio((std::string(row.name) + " 10k/1k").c_str(), row.large / row.small,
                                 1.30);
    }
    return met ? 0 : 1;
}
