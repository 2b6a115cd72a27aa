// The engine's clipboard and drag and drop over 1,000 and 10,000 selected frames with short
// texts, through the engine as a host uses it:
//   copy: foCopy of the selection and the rendering of the engine's archived items ('XRTD'),
//         as the host's window does when another program asks for them;
//   paste: foPaste of that archive into another document while another window owns the
//         clipboard;
//   drop: an in-process drag of the selection onto another document's window through the drag
//         manager, the target importing the engine's archived items ('XRTD').
// The small size runs over ten documents, so both sizes move 10,000 frames per round. The sizes
// are timed in turns, seven rounds after a warm-up; each target document is made anew (untimed)
// before each paste and drop. The figures are per frame; the target of each is the 10,000 figure
// over the 1,000 figure, at most 1.30. Every figure checks its work: the archive was rendered,
// every pasted or dropped frame arrived with its text. A first argument below 1 scales both sizes
// down for a quick look (their ratio stays 10); a second one runs only the figures whose names
// hold it ("copy", "paste", "drop").
#include "bench_main.h"
#include "bench_report.h"
#include "scene_sizes.h"

#include "document_builder.h"
#include "document_drag.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "folioeng.h"
#include "item_report.h"
#include "vq_frame_container.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_selection.h"

#include "library_bindings.h" // windows.h
#include "test_host.h"
#include "windows_clipboard.h"
#undef GetClassInfo

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 7;
// The program's arguments: the share of the sizes to run at, and a part of the names of the
// figures to run (all when empty).
double gScale = 1;
std::string gOnly;
constexpr char kText[] = "short text";

// A document on a window of its own.
class Page {
public:
    Page() : host_(400, 300, nullptr) { Open(); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() { foDisposeDocument(&handle_); }

    // Disposes of the document and makes an empty one on the same window.
    void Renew() {
        foDisposeDocument(&handle_);
        Open();
    }
    foDocumentDefaults* Handle() const { return handle_; }
    foDocument& Document() const { return RequireDocument(handle_); }
    HWND Window() const { return host_.Window(); }
    size_t Count() const {
        size_t count = 0;
        VqItemList children = Document().GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* item = it.First(); item; item = it.Next())
            ++count;
        return count;
    }

private:
    void Open() {
        DocumentInitParams params{host_.Window(), nullptr, 96, 96};
        if (foInitDocument(&handle_, &params) != 0)
            throw std::runtime_error("foInitDocument failed");
    }

    TestHost host_;
    foDocumentDefaults* handle_ = nullptr;
};

// n frames with short texts, every one selected, and a page that receives them.
class Scene {
public:
    explicit Scene(int32_t n) : n_(n) {
        DocumentBuilder(source_.Handle()).AddFrameGrid(n, 24, 2400, kText);
        VqSelection& selection = source_.Document().GetSelection();
        VqItemList children = source_.Document().GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* item = it.First(); item; item = it.Next())
            selection.AddFirst(item);
        // The target lies beside the source, so that the drag leaves the source's window.
        SetWindowPos(target_.Window(), nullptr, 450, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    int32_t Frames() const { return n_; }
    Page& Source() { return source_; }
    Page& Target() { return target_; }
    // The source's copied items as the engine renders them ('XRTD'), kept for the paste.
    std::string archive;

private:
    int32_t n_;
    Page source_;
    Page target_;
};

// One size: count documents of n frames each.
using Size = bench::SceneSize<Scene>;

// One figure: an untimed preparation, the timed step for one scene, which answers whether it
// succeeded, and an untimed check of what it did.
struct Figure {
    const char* name;
    std::function<void(Scene&)> prepare;
    std::function<bool(Scene&)> step;
    std::function<bool(Scene&)> check;
};

// Times the figures over every scene of each size, in turns, round after round (one untimed
// round first); prints the per-frame figures, the checks and the targets.
void Run(const std::vector<Figure>& figures, const std::vector<Size*>& sizes) {
    std::vector<std::vector<std::vector<double>>> seconds(
        figures.size(), std::vector<std::vector<double>>(sizes.size()));
    std::vector<bool> ok(figures.size(), true);
    for (int run = 0; run <= kRuns; ++run) {
        for (size_t s = 0; s < sizes.size(); ++s) {
            for (size_t f = 0; f < figures.size(); ++f) {
                double took = 0;
                for (auto& scene : sizes[s]->scenes) {
                    figures[f].prepare(*scene);
                    bool done = true;
                    took += bench::Seconds([&] { done = figures[f].step(*scene); });
                    ok[f] = ok[f] && done && figures[f].check(*scene);
                }
                if (run > 0)
                    seconds[f][s].push_back(took);
            }
        }
    }
    for (size_t f = 0; f < figures.size(); ++f) {
        std::vector<bench::SizedRuns> runs;
        for (size_t s = 0; s < sizes.size(); ++s)
            runs.push_back({sizes[s]->n, static_cast<double>(sizes[s]->Frames()), seconds[f][s]});
        bench::ReportScaling(figures[f].name, ok[f], runs, "frame");
    }
}

// Every frame of the source arrived in the target with its text.
bool Arrived(Scene& scene) {
    const std::string items = DescribeItems(scene.Target().Document());
    size_t texts = 0;
    for (size_t at = items.find(kText); at != std::string::npos; at = items.find(kText, at + 1))
        ++texts;
    return scene.Target().Count() == static_cast<size_t>(scene.Frames()) &&
           texts == static_cast<size_t>(scene.Frames());
}

// The source's selection copied and its archived items rendered, as the host's window does when
// another program asks for them.
bool CopyAndRender(Scene& scene, UINT xrtd) {
    return foCopy(scene.Source().Handle()) == 0 && foWriteTypeToPublicClipboard(xrtd) == 0;
}

// Keeps the rendered archive for the paste; whether it was rendered, not only announced (the
// bytes are there without asking the engine), and holds at least the frames' texts.
bool KeepArchive(Scene& scene, UINT xrtd) {
    scene.archive = ClipboardBytes(xrtd);
    return scene.archive.size() > static_cast<size_t>(scene.Frames()) * sizeof kText;
}

// scale: the share of the sizes to run at (1 for the figures of the table).
void RunFigures(double scale) {
    PlayerControl player;
    CompressorBinding compressor;
    if (!player.Loaded() || !compressor.Loaded())
        throw std::runtime_error("the player or compressor library did not load");
    // The engine's clipboard lives on the frame window, which renders through the exports as a
    // host's does; the other window stands for another program.
    TestHost frame(100, 100, nullptr);
    frame.ForwardRendering(&foWriteTypeToPublicClipboard, &foWriteAllToPublicClipboard);
    const HWND other = CreateWindowA("STATIC", "other program", WS_POPUP, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr);
    const UINT xrtd = RegisterClipboardFormatA("XRTD");
    if (!other || !xrtd || foStartUp(frame.Window()) != 0)
        throw std::runtime_error("foStartUp failed");
    const auto smallFrames = std::max<int32_t>(1, static_cast<int32_t>(std::lround(1000 * scale)));
    const int32_t largeFrames = 10 * smallFrames;
    if (scale != 1)
        bench::PrintFigure("scale of the sizes", scale, "");
    Size small = bench::BuildSceneSize<Scene>(smallFrames, 10);
    Size large = bench::BuildSceneSize<Scene>(largeFrames, 1);
    const std::vector<Figure> figures = {
        {"copy and 'XRTD' rendering", [](Scene&) {},
         [xrtd](Scene& scene) { return CopyAndRender(scene, xrtd); },
         [xrtd](Scene& scene) { return KeepArchive(scene, xrtd); }},
        {"'XRTD' paste",
         [other, xrtd](Scene& scene) {
             scene.Target().Renew();
             if (scene.archive.empty() && !(CopyAndRender(scene, xrtd) && KeepArchive(scene, xrtd)))
                 throw std::runtime_error("the archive was not made");
             // The engine's own list would stand for the archive while it owned the clipboard.
             foClearPrivateClipboard();
             if (!OfferOnClipboard(other, xrtd, scene.archive))
                 throw std::runtime_error("the archive was not offered");
         },
         [](Scene& scene) { return foPaste(scene.Target().Handle()) == 0; }, Arrived},
        {"'XRTD' drop", [](Scene& scene) { scene.Target().Renew(); },
         [](Scene& scene) {
             return DragSelection(scene.Source().Document(), scene.Target().Window(), 20, 20) == 0;
         },
         Arrived},
    };
    std::vector<Figure> chosen;
    for (const Figure& figure : figures) {
        if (std::string(figure.name).find(gOnly) != std::string::npos)
            chosen.push_back(figure);
    }
    if (chosen.empty())
        throw std::runtime_error("no figure is named so");
    Run(chosen, {&small, &large});
    small.scenes.clear();
    large.scenes.clear();
    OfferOnClipboard(other);
    DestroyWindow(other);
    foShutDown();
}

} // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0 && scale <= 1)) {
        std::printf("usage: clipboard_drag_bench [scale, above 0 and at most 1 [part of a figure's "
                    "name]]\n");
        return 1;
    }
    gScale = scale;
    gOnly = argc > 2 ? argv[2] : "";
    return bench::Main([] { RunFigures(gScale); });
}
