// The engine's clipboard and drag and drop over 1,000 and 10,000 selected frames with short
// texts, through the engine as a host uses it:
//   drop: an in-process drag of the selection onto another document's window through the drag
//         manager, the target importing the engine's archived items ('XRTD').
// The small size runs over ten documents, so both sizes move 10,000 frames per round. The sizes
// are timed in turns, seven rounds after a warm-up; each target document is made anew (untimed)
// before each drop. The figures are per frame; the target of each is the 10,000 figure over the
// 1,000 figure, at most 1.30.
// Every figure checks its work: every dropped frame arrived with its text.
#include "bench_report.h"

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
#undef GetClassInfo

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 7;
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

private:
    int32_t n_;
    Page source_;
    Page target_;
};

struct Size {
    int32_t n = 0;
    std::vector<std::unique_ptr<Scene>> scenes;
    double Frames() const { return static_cast<double>(n) * static_cast<double>(scenes.size()); }
};

Size BuildSize(int32_t n, int32_t count) {
    Size size;
    size.n = n;
    for (int32_t i = 0; i < count; ++i)
        size.scenes.push_back(std::make_unique<Scene>(n));
    return size;
}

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

void RunFigures() {
    PlayerControl player;
    CompressorBinding compressor;
    if (!player.Loaded() || !compressor.Loaded())
        throw std::runtime_error("the player or compressor library did not load");
    if (foStartUp(nullptr) != 0)
        throw std::runtime_error("foStartUp failed");
    constexpr int32_t kSmall = 1000;
    constexpr int32_t kLarge = 10000;
    Size small = BuildSize(kSmall, kLarge / kSmall);
    Size large = BuildSize(kLarge, 1);
    const std::vector<Figure> figures = {
        {"'XRTD' drop", [](Scene& scene) { scene.Target().Renew(); },
         [](Scene& scene) {
             return DragSelection(scene.Source().Document(), scene.Target().Window(), 20, 20) == 0;
         },
         Arrived},
    };
    Run(figures, {&small, &large});
    small.scenes.clear();
    large.scenes.clear();
    foShutDown();
}

} // namespace

int main() {
    try {
        RunFigures();
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    } catch (...) {
        std::printf("failed: an engine exception\n");
        return 1;
    }
    return bench::ExitCode();
}
