// Per-container cost of frames and separators at 1,000 and 10,000 containers, and the growth
// between the two (at most 1.30: the cost of one container must not depend on how many others
// the document holds):
//   archive: a document written and read back (nine tenths frames with border, colours and
//            margins, half of them with a caption; the rest separators anchored to a main text
//            with one paragraph per container).
//   draw:    the document drawn front to back with an update record over the frames stacked as
//            full-width strips, one of them selected.
//   style:   GetStyle, then ApplyStyle with every frame bit, on every frame.
// Each figure is the median of five rounds after a warm-up round. Every step checks its work:
// the containers read back, the pixels drawn, the styles applied.
#include "bench_report.h"

#include "dib_canvas.h"
#include "fake_draw_tool.h"
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "kit_text_page.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_doc_instance.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_iterators.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"
#include "vq_separator.h"

#include <windows.h>
#undef GetClassInfo

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int32_t kStrip = 8;
constexpr int32_t kStrips = 400; // positions before strips stack again

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The page is shown in a window of the kit, so its texts have their kit objects.
std::unique_ptr<foDocument> Build(KitTextPage& kit, FakeEngineServices& services, int32_t n) {
    std::unique_ptr<foDocument> document = kit.NewDocument(services, 400, kStrip * kStrips);
    std::string paragraphs;
    for (int32_t i = 0; i < n; ++i)
        paragraphs += "p\r";
    FillMainText(*document, paragraphs);
    // The separators anchor to their paragraphs as they join. Captions flow with the main
    // text's styles: they come last.
    std::vector<VqFrameContainer*> captioned;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t y = (i % kStrips) * kStrip;
        if (i % 10 == 9) {
            auto* separator = new VqSeparator();
            separator->SetTranslation({0, y});
            separator->SetSizeField({400, 4});
            separator->SetAttribute(new VqVerticalPositionAttribute(2 * i));
            document->AddChild(separator);
            continue;
        }
        auto* frame = new VqFrameContainer();
        const VqRect bounds(0, y, 400, y + kStrip);
        frame->SetTranslation(bounds.TopLeft());
        frame->SetSizeField({bounds.Width(), bounds.Height()});
        frame->AdoptGeometry(new VqGeometry(bounds));
        frame->SetAttribute(new VqBorderStyleAttribute(1, 1, 2, 1, 0x1111));
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        if (i % 2)
            captioned.push_back(frame);
        frame->SetAttribute(new VqFaceColorAttribute(10, 20, 30));
        frame->SetAttribute(new VqShadowColorAttribute(40, 50, 60));
        frame->SetAttribute(new VqHighlightColorAttribute(70, 80, 90));
        frame->SetAttribute(new VqBackColorAttribute(200, 210, 220));
        frame->SetInnerMargins({1, 1, 1, 1});
        document->AddChild(frame);
    }
    ContainerStyle below;
    below.requestMask = ContainerStyle::kCaptionPosition;
    below.captionPosition = 1;
    for (VqFrameContainer* frame : captioned)
        frame->ApplyStyle(below);
    return document;
}

int32_t CountContainers(VqItem& document) {
    int32_t count = 0;
    VqItem::ChildIterator it(&document);
    for (VqItem* item = it.First(); item; item = it.Next())
        count += dynamic_cast<foContainer*>(item) != nullptr;
    return count;
}

struct Figures {
    std::vector<double> archive, draw, style;
};

void Round(foDocument* document, int32_t n, Figures& figures, bool keep) {
    VqDocInstance instance;

    // Archive.
    double t = Now();
    VqMemoryStream stream;
    instance.WriteDocument(*document, stream, 0);
    stream.Seek(0);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
    const double archive = Now() - t;
    auto* back = dynamic_cast<foDocument*>(read.get());
    bench::Check(("archive round trip at " + std::to_string(n)).c_str(),
                 back && CountContainers(*back) == n);
    read.reset();

    // Draw.
    VqItem* selected = nullptr;
    {
        VqItem::ChildIterator it(document);
        for (VqItem* item = it.First(); item && !selected; item = it.Next())
            if (dynamic_cast<VqFrameContainer*>(item))
                selected = item;
    }
    document->GetSelection().Select(selected, 0);
    testsupport::DibCanvas canvas(400, kStrip * kStrips);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds({0, 0, 400, kStrip * kStrips});
    window.SetClipRect({0, 0, 400, kStrip * kStrips});
    t = Now();
    {
        VqItem::VqItemUpdateInfo record;
        record.first.SetRect({0, 0, 400, kStrip * kStrips});
        document->DrawReversed(window, &record);
    }
    const double draw = Now() - t;
    bench::Check(("frames drawn at " + std::to_string(n)).c_str(), canvas.Rgb(200, 0) != 0xFFFFFF);

    // Style.
    std::vector<VqFrameContainer*> frames;
    VqItem::ChildIterator it(document);
    for (VqItem* item = it.First(); item; item = it.Next())
        if (auto* frame = dynamic_cast<VqFrameContainer*>(item))
            frames.push_back(frame);
    t = Now();
    for (VqFrameContainer* frame : frames) {
        ContainerStyle style;
        frame->GetStyle(style);
        style.requestMask = 0xFFFFFFFF;
        style.thickness = 2;
        frame->ApplyStyle(style);
    }
    const double styled = Now() - t;
    ContainerStyle check;
    frames.back()->GetStyle(check);
    bench::Check(("styles applied at " + std::to_string(n)).c_str(), check.thickness == 2);
    if (keep) {
        figures.archive.push_back(archive);
        figures.draw.push_back(draw);
        figures.style.push_back(styled);
    }
}

void Report(const char* name, const std::vector<double>& small, const std::vector<double>& large) {
    const bench::Sample one = bench::PerUnit(bench::Summarize(small), 1000);
    const bench::Sample ten = bench::PerUnit(bench::Summarize(large), 10000);
    bench::PrintSample((std::string(name) + " at 1k").c_str(), one, 1e6, "us/container");
    bench::PrintSample((std::string(name) + " at 10k").c_str(), ten, 1e6, "us/container");
    bench::CheckRatio((std::string(name) + " per container, 10k over 1k").c_str(), ten, one, 1.30,
                      1e6, "us/container");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        // One timed round at one size after a warm-up round, as the full run times them:
        // "frames_bench n". The first round gives every frame the attributes the style sets.
        FakeEngineServices services;
        FakeItemCommands commands;
        KitTextPage kit;
        Figures one;
        const int32_t n = std::atoi(argv[1]);
        std::unique_ptr<foDocument> document = Build(kit, services, n);
        Round(document.get(), n, one, false);
        Round(document.get(), n, one, true);
        std::printf("n %d: archive %.3f s, draw %.3f s, style %.3f s\n", n, one.archive[0],
                    one.draw[0], one.style[0]);
        return 0;
    }
    FakeEngineServices services;
    FakeItemCommands commands;
    KitTextPage kit;
    Figures small, large;
    std::unique_ptr<foDocument> one = Build(kit, services, 1000);
    std::unique_ptr<foDocument> ten = Build(kit, services, 10000);
    Round(one.get(), 1000, small, false);
    Round(ten.get(), 10000, large, false);
    for (int r = 0; r < kRounds; ++r) {
        Round(one.get(), 1000, small, true);
        Round(ten.get(), 10000, large, true);
    }
    Report("archive", small.archive, large.archive);
    Report("draw", small.draw, large.draw);
    Report("style", small.style, large.style);
    return bench::ExitCode();
}
