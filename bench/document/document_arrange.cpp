// Arrangement of the selection at 100 and 10,000 selected frames that do not wrap text:
//   align:     AlignSelection type 1 (left edges), one undo step of one move per frame;
//   same size: MakeSelectionSameSize type 3, one undo step of one bounds change per frame.
// The small size runs over 100 documents, so both sizes move 10,000 frames per round. The sizes
// are timed in turns, seven rounds after a warm-up; each step is undone, untimed, after its
// round, so every round starts from the same layout. The figures are per frame; the target is
// the 10,000 figure over the 100 figure, at most 1.30.
// Every case checks its work: after the last run every frame stands where the step put it,
// and the undo put every frame back.
#include "bench_report.h"
#include "document_bench.h"

#include "fake_engine_services.h"
#include "fo_document.h"
#include "vq_document_defaults.h"
#include "vq_command_stack.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_selection.h"
#include "vq_window.h"
#include "vq_exception.h"
#include "vq_item_event.h"

#include <windows.h>
#undef GetClassInfo

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kViewWidth = 800;
constexpr int32_t kViewHeight = 600;
constexpr int32_t kColumns = 50;
constexpr int kRuns = 7;

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A hidden window that shows the document.
class BenchWindow {
public:
    BenchWindow() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DocumentBenchWindow";
        RegisterClassA(&wc);
        handle = CreateWindowExA(0, wc.lpszClassName, "document", WS_POPUP, 0, 0, kViewWidth,
                                 kViewHeight, nullptr, nullptr, wc.hInstance, nullptr);
    }
    BenchWindow(const BenchWindow&) = delete;
    BenchWindow& operator=(const BenchWindow&) = delete;
    ~BenchWindow() { DestroyWindow(handle); }
    HWND handle;
};

// A document of n frames in a grid, 20 x 10 pixels each with varied widths and heights, none
// wrapping text and none with a caption, every one selected; the first selected is the one
// that was placed last.
struct Scene {
    std::unique_ptr<foDocument> document;
    std::vector<VqFrameContainer*> frames;
};

// The host's handle of the shown documents (canned creation information).
foDocumentDefaults* gHandle = nullptr;

Scene Build(HWND window, int32_t n) {
    Scene scene;
    VqWindow view(window);
    view.SetBounds({0, 0, kViewWidth, kViewHeight});
    scene.document = std::make_unique<foDocument>(view, 96, 96);
    scene.document->SetDocumentDefaults(gHandle);
    const int32_t rows = (n + kColumns - 1) / kColumns;
    scene.document->SetSizeField({kColumns * 40, rows * 30 + 30});
    for (int32_t i = 0; i < n; ++i) {
        auto* frame = new VqFrameContainer();
        const int32_t x = (i % kColumns) * 40 + 10;
        const int32_t y = (i / kColumns) * 30 + 10;
        const VqRect bounds(x, y, x + 20 + i % 7, y + 10 + i % 5);
        frame->SetTranslation(bounds.TopLeft());
        frame->SetSizeField({bounds.Width(), bounds.Height()});
        frame->AdoptGeometry(new VqGeometry(bounds));
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        frame->SetAttribute(new VqTextWrapAttribute(0));
        scene.document->AddChild(frame);
        scene.frames.push_back(frame);
    }
    VqSelection& selection = scene.document->GetSelection();
    for (VqFrameContainer* frame : scene.frames)
        selection.AddFirst(frame);
    return scene;
}

std::vector<VqRect> BoundsOf(const Scene& scene) {
    std::vector<VqRect> out;
    for (VqFrameContainer* frame : scene.frames) {
        VqRect bounds;
        frame->GetBounds(bounds);
        out.push_back(bounds);
    }
    return out;
}

// One size of the figures: count documents of n frames each, and their frames' bounds as
// built. The small size takes as many frames in all as the large one, so both runs are long
// enough to time well.
struct Size {
    int32_t n = 0;
    std::vector<Scene> scenes;
    std::vector<std::vector<VqRect>> built;
};

Size BuildSize(HWND window, int32_t n, int32_t count) {
    Size size;
    size.n = n;
    for (int32_t i = 0; i < count; ++i) {
        size.scenes.push_back(Build(window, n));
        size.built.push_back(BoundsOf(size.scenes.back()));
    }
    return size;
}

// Whether a scene's frames stand as the step should leave them, given their bounds as built.
using Placed =
    std::function<bool(const std::vector<VqRect>& built, const std::vector<VqRect>& now)>;

// Times step over every scene of each size in turns, round after round (one untimed round
// first), undoing every step untimed after its round; checks the frames after the last round's
// step and again after its undo; prints the per-frame figures and the target.
void Figure(const char* name, std::vector<Size*> sizes,
            const std::function<void(foDocument&)>& step, const Placed& placed) {
    std::vector<std::vector<double>> seconds(sizes.size());
    bool stepped = true;
    for (int run = 0; run <= kRuns; ++run) {
        for (size_t s = 0; s < sizes.size(); ++s) {
            Size& size = *sizes[s];
            const double start = Now();
            for (Scene& scene : size.scenes)
                step(*scene.document);
            const double took = Now() - start;
            for (size_t i = 0; i < size.scenes.size(); ++i) {
                if (run == kRuns)
                    stepped = stepped && placed(size.built[i], BoundsOf(size.scenes[i]));
                size.scenes[i].document->GetCommandStack().Undo();
            }
            if (run > 0)
                seconds[s].push_back(took);
        }
    }
    bool back = true;
    for (Size* size : sizes)
        for (size_t i = 0; i < size->scenes.size(); ++i)
            back = back && BoundsOf(size->scenes[i]) == size->built[i];
    const std::string base(name);
    bench::Check((base + ": every frame placed").c_str(), stepped);
    bench::Check((base + ": the undo puts every frame back").c_str(), back);

    std::vector<bench::Sample> perFrame;
    for (size_t s = 0; s < sizes.size(); ++s) {
        const double frames = static_cast<double>(sizes[s]->n) * sizes[s]->scenes.size();
        perFrame.push_back(bench::PerUnit(bench::Summarize(seconds[s]), frames));
        bench::PrintSample((base + " per frame at " + std::to_string(sizes[s]->n)).c_str(),
                           perFrame.back(), 1e6, "us/frame");
    }
    bench::CheckRatio((base + " per frame, " + std::to_string(sizes.back()->n) + " over " +
                       std::to_string(sizes.front()->n))
                          .c_str(),
                      perFrame.back(), perFrame.front(), 1.30, 1e6, "us/frame");
}

} // namespace

namespace document_bench {

void RunArrangeFigures() {
    FakeEngineServices services;
    foDocumentDefaults handle;
    gHandle = &handle;
    services.windowHandle = &handle;
    BenchWindow window;
    constexpr int32_t kSmall = 100;
    constexpr int32_t kLarge = 10000;
    Size small = BuildSize(window.handle, kSmall, kLarge / kSmall);
    Size large = BuildSize(window.handle, kLarge, 1);
    // Every frame's left edge on the first selected frame's (the one built last).
    Figure(
        "align", {&small, &large}, [](foDocument& document) { document.AlignSelection(1); },
        [](const std::vector<VqRect>& built, const std::vector<VqRect>& now) {
            bool ok = true;
            for (size_t i = 0; i < now.size(); ++i)
                ok = ok && now[i].left == built.back().left && now[i].Width() == built[i].Width() &&
                     now[i].top == built[i].top;
            return ok;
        });
    // Every frame the first selected frame's size, its top-left kept.
    Figure(
        "same size", {&small, &large},
        [](foDocument& document) { document.MakeSelectionSameSize(3); },
        [](const std::vector<VqRect>& built, const std::vector<VqRect>& now) {
            bool ok = true;
            for (size_t i = 0; i < now.size(); ++i)
                ok = ok && now[i].Width() == built.back().Width() &&
                     now[i].Height() == built.back().Height() &&
                     now[i].TopLeft() == built[i].TopLeft();
            return ok;
        });
    gHandle = nullptr;
}

} // namespace document_bench
