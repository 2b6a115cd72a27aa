// The property exports over 1,000 and 10,000 selected frame containers, through the engine's
// exports as a host calls them:
//   set colour: foSetFrameColor (face colour), one undo step of one style change per frame;
//   undo:       foUndo of that step;
//   get style:  foGetFrameStyle, every field collected over every frame;
//   get bounds: foGetBounds of the frames;
//   count:      foCountSelectionsByType of the frames.
// The small size runs over ten documents, so both sizes work on 10,000 frames per round. The
// sizes are timed in turns, seven rounds after a warm-up; each set is undone in its round, so
// every round starts from the same colours. The figures are per selected frame; the target of
// each is the 10,000 figure over the 1,000 figure, at most 1.30.
// Every figure checks its work: the colour was set on every frame and undone from every frame,
// the style and bounds gets saw every frame, the count counted every frame.
#include "bench_main.h"
#include "bench_report.h"
#include "scene_sizes.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "folioeng.h"
#include "placed_item.h"
#include "vq_command_stack.h"
#include "vq_frame_container.h"
#include "vq_item_iterator.h"
#include "vq_selection.h"

#include "test_host.h" // windows.h
#undef GetClassInfo

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int32_t kColumns = 100;
constexpr int kRuns = 7;
constexpr uint32_t kColors[2] = {0x336699, 0x996633};

// One document of n frames in a grid, every one selected, on a window of its own.
class Scene {
public:
    explicit Scene(int32_t n) : host_(400, 300, nullptr), n_(n) {
        DocumentInitParams params{host_.Window(), nullptr, 96, 96};
        if (foInitDocument(&handle_, &params) != 0)
            throw std::runtime_error("foInitDocument failed");
        foDocument& document = RequireDocument(handle_);
        std::vector<VqItem*> frames;
        document.HoldLayout();
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x = (i % kColumns) * 30, y = (i / kColumns) * 20;
            frames.push_back(Place(document, new VqFrameContainer(), {x, y, x + 24, y + 16}));
        }
        document.ReleaseLayout();
        VqSelection& selection = document.GetSelection();
        const VqItemList old = selection.GetItems();
        VqItemListIterator it(&old);
        for (VqItem* item = it.First(); item; item = it.Next())
            selection.RemoveItem(item);
        for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
            selection.AddFirst(*frame);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() { foDisposeDocument(&handle_); }

    foDocumentDefaults* Handle() const { return handle_; }
    int32_t Frames() const { return n_; }
    uint32_t UndoSteps() const {
        return RequireDocument(handle_).GetCommandStack().UndoStack().GetCount();
    }

private:
    TestHost host_;
    foDocumentDefaults* handle_ = nullptr;
    int32_t n_;
};

// One size: count documents of n frames each.
using Size = bench::SceneSize<Scene>;

// What one figure does to one document; it answers whether its work came out right.
using Step = std::function<bool(Scene&)>;

struct Figure {
    const char* name;
    Step step;
};

// Times the figures over every document of each size, in turns, round after round (one
// untimed round first); prints the per-frame figures, the checks and the targets.
void Run(const std::vector<Figure>& figures, std::vector<Size*> sizes) {
    std::vector<std::vector<std::vector<double>>> seconds(
        figures.size(), std::vector<std::vector<double>>(sizes.size()));
    std::vector<bool> ok(figures.size(), true);
    for (int run = 0; run <= kRuns; ++run) {
        for (size_t s = 0; s < sizes.size(); ++s) {
            for (size_t f = 0; f < figures.size(); ++f) {
                bool done = true;
                const double took = bench::Seconds([&] {
                    for (auto& scene : sizes[s]->scenes)
                        done = figures[f].step(*scene) && done;
                });
                ok[f] = ok[f] && done;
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

// The face colour every selected frame shows, or NO_COLOR when they differ or none answered.
uint32_t FaceColor(Scene& scene) {
    uint32_t color = 0;
    int16_t same = 0;
    if (foGetFrameColor(scene.Handle(), 5, &color, &same) != 0 || !same)
        return NO_COLOR;
    return color;
}

void RunFigures() {
    if (foStartUp(nullptr) != 0)
        throw std::runtime_error("foStartUp failed");
    constexpr int32_t kSmall = 1000;
    constexpr int32_t kLarge = 10000;
    Size small = bench::BuildSceneSize<Scene>(kSmall, kLarge / kSmall);
    Size large = bench::BuildSceneSize<Scene>(kLarge, 1);
    int round = 0;
    const std::vector<Figure> figures = {
        {"set colour",
         [&](Scene& scene) {
             const uint32_t color = kColors[round++ & 1];
             const uint32_t steps = scene.UndoSteps();
             return foSetFrameColor(scene.Handle(), 5, &color) == 0 &&
                    scene.UndoSteps() == steps + 1 && FaceColor(scene) == color;
         }},
        {"undo of the colour",
         [&](Scene& scene) {
             const uint32_t steps = scene.UndoSteps();
             return foUndo(scene.Handle()) == 0 && scene.UndoSteps() + 1 == steps &&
                    FaceColor(scene) != kColors[(round - 1) & 1];
         }},
        {"get frame style",
         [&](Scene& scene) {
             ContainerStyle style;
             return foGetFrameStyle(scene.Handle(), &style) == 0 &&
                    (style.uniformMask & ContainerStyle::kFaceColor) != 0;
         }},
        {"get bounds",
         [&](Scene& scene) {
             BoundsRecord bounds{};
             int16_t same = 1;
             return foGetBounds(scene.Handle(), kKindFrame, &bounds, &same) == 0 &&
                    bounds.width == 24 && same == 0;
         }},
        {"count by type",
         [&](Scene& scene) {
             return foCountSelectionsByType(scene.Handle(), kKindFrame) == scene.Frames();
         }},
    };
    Run(figures, {&small, &large});
    small.scenes.clear();
    large.scenes.clear();
    foShutDown();
}

} // namespace

int main() {
    return bench::Main(RunFigures);
}
