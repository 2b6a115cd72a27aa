// Typing into the main text: 1,000 character events per run at the end and in the middle of
// 100 KB and of 1 MB. A key costs the typing command's keystroke (the kit's undo record
// extended, the character inserted), the box's auto-grow and the caret scrolled into view;
// none of that may grow with the text. The two sizes are timed in turns.
#include "bench_report.h"
#include "textedit_bench.h"
#include "vq_item_event.h"

#include <string>
#include <vector>

namespace textedit {
namespace {

constexpr int kKeysPerRun = 1000;
constexpr char kPhrase[] = "the quick brown fox jumps over the lazy dog ";

// One run: a new typing run from the caret placed at offset (-1: the end).
void TypeRun(Scene& scene, int32_t offset) {
    scene.MakeCurrent();
    VqKitText& text = scene.Text();
    text.EndTypingRun();
    const int32_t at = offset < 0 ? text.GetTextSize() : offset;
    text.SetSelection(at, at, 0);
    VqWindow* window = text.GetWindow(0);
    for (int i = 0; i < kKeysPerRun; ++i) {
        VqItemEvent event(258, window,
                          static_cast<unsigned char>(kPhrase[i % (sizeof kPhrase - 1)]), 1);
        text.HandleEvent(event, kRouteTarget);
    }
}

// One size: its scene, the offset of its middle and the typing commands its runs made.
struct Size {
    Size(World& world, size_t bytes)
        : world(world), bytes(bytes), scene(world, SampleText(bytes)),
          middle(static_cast<int32_t>(bytes / 2)) {}
    // One run at offset (-1: the end), counting the commands it made.
    void Type(int32_t offset) {
        const size_t logged = world.textCommands.log.size();
        TypeRun(scene, offset);
        commands += world.textCommands.log.size() - logged;
    }
    World& world;
    size_t bytes;
    Scene scene;
    int32_t middle;
    size_t commands = 0;
};

// Checks one size after its ten runs at the end and ten in the middle (each a warm-up and nine
// timed): every key went in where it was typed, one typing command per run.
void CheckSize(Size& size) {
    VqKitText& text = size.scene.Text();
    const std::string name = std::to_string(size.bytes);
    bench::Check(("every key went in, " + name).c_str(),
                 text.GetTextSize() == static_cast<int32_t>(size.bytes) + 20 * kKeysPerRun);
    bench::Check(("one typing command per run, " + name).c_str(), size.commands == 20);
    std::string run;
    for (int i = 0; i < kKeysPerRun; ++i)
        run += kPhrase[i % (sizeof kPhrase - 1)];
    const std::string all = text.GetAllText();
    bench::Check(("the keys are where they were typed, " + name).c_str(),
                 all.compare(static_cast<size_t>(size.middle), run.size(), run) == 0 &&
                     all.compare(all.size() - run.size(), run.size(), run) == 0);
}

} // namespace

void TypingFigures(World& world) {
    Size small(world, kSmall);
    Size large(world, kLarge);
    // The sizes in turns, run after run, so that a change in the machine's load falls on both
    // alike, and each size's n-th run types into a paragraph as long as the other's.
    const std::vector<bench::Sample> end =
        bench::MeasureInTurns({[&] { small.Type(-1); }, [&] { large.Type(-1); }}, 9);
    const std::vector<bench::Sample> middle = bench::MeasureInTurns(
        {[&] { small.Type(small.middle); }, [&] { large.Type(large.middle); }}, 9);
    CheckSize(small);
    CheckSize(large);
    const bench::Sample smallEnd = bench::PerUnit(end[0], kKeysPerRun);
    const bench::Sample largeEnd = bench::PerUnit(end[1], kKeysPerRun);
    const bench::Sample smallMiddle = bench::PerUnit(middle[0], kKeysPerRun);
    const bench::Sample largeMiddle = bench::PerUnit(middle[1], kKeysPerRun);
    bench::PrintSample("typed key at the end, 100 KB", smallEnd, 1e6, "us");
    bench::PrintSample("typed key at the end, 1 MB", largeEnd, 1e6, "us");
    bench::PrintSample("typed key in the middle, 100 KB", smallMiddle, 1e6, "us");
    bench::PrintSample("typed key in the middle, 1 MB", largeMiddle, 1e6, "us");
    bench::CheckRatio("typed key at the end, 1 MB over 100 KB", largeEnd, smallEnd, 1.30, 1e6,
                      "us");
    bench::CheckRatio("typed key in the middle, 1 MB over 100 KB", largeMiddle, smallMiddle, 1.30,
                      1e6, "us");
}

} // namespace textedit
