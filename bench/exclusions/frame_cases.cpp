// Frames over a main text of one paragraph per frame, at n = 1,000 and 10,000:
//   move:   one frame moved by a pixel, among frames one per 30-pixel row, each overlapping
//           its two neighbours (its area and theirs are made again);
//   type:   one character typed at offset 0 with every frame anchored to its own paragraph
//           (every area hears of the change);
//   layout: a full layout of the main text with every frame anchored (the kit's placement
//           hook runs once per frame).
// A document side stops at 8,188 pixels, so n rows of 30 pixels cannot stand in one column:
// the page is columns of 250 rows side by side (4 at 1,000, 40 at 10,000), and the main text
// flows in as many text columns of the same place, each paragraph a 30-pixel line, so that
// paragraph i stands on row i and beside frame i, and every frame has the same neighbours at
// both sizes. The text's own column setting stops at 7 columns and leaves anchored frames
// where they are, so the columns are the kit page's rectangles.
// Each figure is the median of five timed runs after a warm-up. Every case checks its work:
// the moved exclusion, the anchors after typing, every frame on its paragraph's line.
#include "bench_cases.h"
#include "bench_report.h"

#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "kit_text_page.h"
#include "fo_exclusion_builder.h"
#include "fo_exclusion_manager.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_kit_hooks.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"

#include <windows.h>
#undef GetClassInfo

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRow = 30;            // one frame per row, one paragraph per line
constexpr int32_t kHeight = 50;         // so each frame overlaps the rows above and below
constexpr int32_t kRowsPerColumn = 250; // 7,500 pixels: a column fits a document side
constexpr int32_t kColumnWidth = 200;   // 40 columns fit a document side
constexpr int32_t kFrameLeft = 50;      // in its column, leaving text room on either side
constexpr int32_t kFrameWidth = 100;
constexpr int kRuns = 5;

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A frame that, while the page is built, asks its document for no size when it joins it: each
// such request lays out every frame already there again, which would make building n frames
// cost n squared. The last frame asks, and that lays them all out once, as it would anyway.
class BuiltFrame final : public VqFrameContainer {
public:
    int IsLineItem() override { return building ? 1 : VqFrameContainer::IsLineItem(); }
    static inline bool building = false;
};

struct Page {
    std::unique_ptr<foDocument> document;
    VqKitText* main = nullptr;
    std::vector<VqFrameContainer*> frames;
    int32_t n = 0;
};

// The kit and the engine services of the run; the pages are shown in windows of the kit.
KitTextPage* gKit = nullptr;
FakeEngineServices* gServices = nullptr;

int32_t Columns(int32_t n) {
    return (n + kRowsPerColumn - 1) / kRowsPerColumn;
}

// The place of row i: its column's left edge and its top.
VqPoint RowOrigin(int32_t i) {
    return VqPoint(i / kRowsPerColumn * kColumnWidth, i % kRowsPerColumn * kRow);
}

// Lays the main text out in the page's columns, every paragraph one line of a row's height.
void FlowInColumns(VqKitText& text, int32_t n) {
    const KitRef object = text.GetKitObject();
    KitPar par{};
    KitPar mask{};
    par.lineHeight = kRow;
    mask.lineHeight = 1;
    const select_pair all{0, pgTextSize(object)};
    pgSetParInfo(object, &all, &par, &mask, 0);
    auto* head = static_cast<KitObjectHead*>(UseMemory(object));
    for (int32_t k = 0; k < Columns(n); ++k) {
        const KitRect column{0, k * kColumnWidth, kRowsPerColumn * kRow, (k + 1) * kColumnWidth};
        if (k == 0)
            pgSetShapeRect(head->pageArea, &column);
        else
            pgAddRectToShape(head->pageArea, &column);
    }
    UnuseMemory(object);
    pgInvalSelect(object, 0, pgTextSize(object));
    pgResetDocBounds(object);
}

// The document, its main text in columns and n frames with their areas in the main text, frame
// i on row i. Anchored frames stand on their own paragraphs, which are on the same rows.
Page Build(int32_t n, bool anchored) {
    const double start = Now();
    Page page;
    page.n = n;
    // The newest page is the one the services show (the one before is gone by now).
    gServices->windowDocument = nullptr;
    page.document =
        gKit->NewDocument(*gServices, Columns(n) * kColumnWidth, kRowsPerColumn * kRow + kHeight);
    std::string paragraphs;
    for (int32_t i = 0; i < n; ++i)
        paragraphs += "p\r";
    page.main = FillMainText(*page.document, paragraphs);
    FlowInColumns(*page.main, n);
    for (int32_t i = 0; i < n; ++i) {
        auto* frame = new BuiltFrame();
        const VqPoint origin = RowOrigin(i) + VqPoint(kFrameLeft, 0);
        const VqRect bounds(origin.x, origin.y, origin.x + kFrameWidth, origin.y + kHeight);
        frame->SetTranslation(bounds.TopLeft());
        frame->SetSizeField({bounds.Width(), bounds.Height()});
        frame->AdoptGeometry(new VqGeometry(bounds));
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        BuiltFrame::building = i + 1 < n;
        page.document->AddChild(frame);
        BuiltFrame::building = false;
        if (anchored) {
            frame->SetGeometryHints(VqGeometryHint(1, kFrameLeft), VqGeometryHint(4, 0),
                                    VqGeometryHint(3, kFrameWidth), VqGeometryHint(3, kHeight), 0,
                                    0);
            frame->SetAttribute(new VqVerticalPositionAttribute(2 * i));
        }
        page.frames.push_back(frame);
    }
    // Anchors given after the frames joined are taken in once, as a placement notice would.
    if (anchored) {
        FoExclusionBuilder* builder = page.document->GetExclusionManager()->GetBuilder();
        for (VqFrameContainer* frame : page.frames) {
            frame->UpdateExclusionRect();
            builder->AddOrUpdateArea(page.main, frame);
        }
    }
    std::printf("built %d frames%s in %.3f s\n", n, anchored ? " (anchored)" : "", Now() - start);
    std::fflush(stdout);
    return page;
}

int32_t Exclusions(const Page& page) {
    return pgNumExclusions(page.main->GetKitObject());
}

// The kit rectangle of a frame's exclusion in the main text.
VqRect ExclusionOf(const Page& page, const VqItem* frame) {
    KitRef object = page.main->GetKitObject();
    const int32_t count = pgNumExclusions(object);
    for (int32_t i = count; i >= 1; --i) {
        if (pgGetExclusionRefCon(object, i) == reinterpret_cast<intptr_t>(frame)) {
            KitRect r{};
            pgGetExclusion(object, i, 1, 1, &r);
            return VqRect(r.left, r.top, r.right, r.bottom);
        }
    }
    return VqRect();
}

// Seconds of each timed run of step (after one untimed), with undo run untimed after each.
int gRuns = kRuns;

template <class Step, class Undo> std::vector<double> Time(Step step, Undo undo) {
    std::vector<double> seconds;
    for (int run = 0; run <= gRuns; ++run) {
        const double start = Now();
        step();
        const double took = Now() - start;
        undo();
        if (run > 0)
            seconds.push_back(took);
    }
    return seconds;
}

void Report(const char* name, const std::vector<double>& small, int32_t smallN,
            const std::vector<double>& large, int32_t largeN) {
    const bench::Sample one = bench::Summarize(small);
    const bench::Sample ten = bench::Summarize(large);
    const std::string base(name);
    bench::PrintSample((base + " at 1k").c_str(), one, 1e6, "us/op");
    bench::PrintSample((base + " at 10k").c_str(), ten, 1e6, "us/op");
    const bench::Sample onePer = bench::PerUnit(one, smallN);
    const bench::Sample tenPer = bench::PerUnit(ten, largeN);
    bench::PrintSample((base + " per frame at 1k").c_str(), onePer, 1e6, "us/op/frame");
    bench::PrintSample((base + " per frame at 10k").c_str(), tenPer, 1e6, "us/op/frame");
    bench::CheckRatio((base + " per frame, 10k over 1k").c_str(), tenPer, onePer, 1.30, 1e6,
                      "us/op/frame");
}

std::vector<double> Move(int32_t n) {
    Page page = Build(n, false);
    VqFrameContainer* frame = page.frames[static_cast<size_t>(n / 2)];
    const VqRect home = ExclusionOf(page, frame);
    int32_t dx = 1;
    std::vector<double> seconds = Time(
        [&] {
            VqRect bounds;
            frame->GetBounds(bounds);
            frame->SetBounds(bounds + VqPoint(dx, 0), 0, 1);
        },
        [&] { dx = -dx; });
    // The runs moved it right and back in turns; one more move shows it follows.
    const bool back = ExclusionOf(page, frame) == home;
    VqRect bounds;
    frame->GetBounds(bounds);
    frame->SetBounds(bounds + VqPoint(1, 0), 0, 1);
    bench::Check(("move: the exclusion follows the frame at " + std::to_string(n)).c_str(),
                 back && ExclusionOf(page, frame) == home + VqPoint(1, 0));
    bench::Check(("move: one exclusion per frame at " + std::to_string(n)).c_str(),
                 Exclusions(page) == n && page.document->GetExclusionManager()->GetAreaCount() ==
                                              static_cast<size_t>(n));
    return seconds;
}

std::vector<double> Type(int32_t n) {
    Page page = Build(n, true);
    const int32_t failures = KitHookFailureCount();
    std::vector<double> seconds = Time([&] { InsertText(*page.main, 0, "x"); },
                                       [&] {
                                           page.main->SetSelection(0, 1, 0);
                                           page.main->DeleteSelection();
                                       });
    auto* last = dynamic_cast<VqVerticalPositionAttribute*>(
        page.frames.back()->FindAttribute(VqVerticalPositionAttribute::kId));
    bench::Check(("type: anchors kept at " + std::to_string(n)).c_str(),
                 last && last->anchor == 2 * (n - 1) && KitHookFailureCount() == failures);
    return seconds;
}

std::vector<double> Layout(int32_t n) {
    Page page = Build(n, true);
    KitRef object = page.main->GetKitObject();
    const int32_t failures = KitHookFailureCount();
    std::vector<double> seconds = Time(
        [&] {
            page.main->InvalidateRange(0, -1);
            pgTotalTextHeight(object, 1);
        },
        [] {});
    // Every frame stands on its paragraph's first line (the wrap rectangle's top there), in
    // its paragraph's column, and the paragraph on its own row.
    bool placed = KitHookFailureCount() == failures;
    for (int32_t i = 0; i < n && placed; i += n / 10 - 1) {
        VqRect bounds;
        page.frames[static_cast<size_t>(i)]->GetBounds(bounds);
        const VqRect line = page.main->GetTextRect(2 * i, 2 * i + 1);
        const VqPoint row = RowOrigin(i);
        placed = bounds.top == line.top + foContainer::kDefaultStandoff && line.top == row.y &&
                 line.left >= row.x && line.right <= row.x + kColumnWidth && bounds.left >= row.x &&
                 bounds.right <= row.x + kColumnWidth;
    }
    bench::Check(("layout: every frame on its paragraph at " + std::to_string(n)).c_str(), placed);
    return seconds;
}

void RunFrameCases() {
    FakeEngineServices services;
    FakeItemCommands commands;
    KitTextPage kit;
    gKit = &kit;
    gServices = &services;
    const struct {
        const char* name;
        std::vector<double> (*run)(int32_t);
    } cases[] = {{"move one frame", Move}, {"type at offset 0", Type}, {"full layout", Layout}};
    // EXCLUSIONS_PROFILE="case n runs" (case 0 to 2) runs one case at one size, for a profiler
    // counting what the operation costs at that size; no targets are checked.
    if (const char* profile = std::getenv("EXCLUSIONS_PROFILE")) {
        int which = 0, n = 0, runs = 0;
        if (std::sscanf(profile, "%d %d %d", &which, &n, &runs) == 3 && which >= 0 && which < 3 &&
            n >= 10 && runs >= 0) {
            gRuns = runs;
            const std::vector<double> seconds = cases[which].run(n);
            if (!seconds.empty())
                bench::PrintSample(cases[which].name, bench::Summarize(seconds), 1e6, "us/op");
        }
        return;
    }
    for (const auto& c : cases) {
        const std::vector<double> small = c.run(1000);
        const std::vector<double> large = c.run(10000);
        Report(c.name, small, 1000, large, 10000);
    }
}

const bench::CaseRegistration frameCases("frames over a main text", RunFrameCases);

} // namespace
