// Typing into the main text: 1,000 character events per run at the end and in the middle of
// 100 KB and of 1 MB. A key costs the typing command's keystroke (the kit's undo record
// extended, the character inserted), the box's auto-grow and the caret scrolled into view;
// none of that may grow with the text.
#include "bench_report.h"
#include "textedit_bench.h"
#include "vq_item_event.h"

#include <string>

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

struct Figures {
    bench::Sample end;
    bench::Sample middle;
};

Figures Measure(World& world, size_t bytes) {
    const std::string content = SampleText(bytes);
    Scene scene(world, content);
    VqKitText& text = scene.Text();
    const size_t logged = world.textCommands.log.size();
    const int32_t middle = static_cast<int32_t>(bytes / 2);
    Figures f;
    f.end = bench::PerUnit(bench::Measure([&] { TypeRun(scene, -1); }, 9), kKeysPerRun);
    f.middle = bench::PerUnit(bench::Measure([&] { TypeRun(scene, middle); }, 9), kKeysPerRun);
    // Ten runs of each (one warm-up, nine timed), one typing command per run.
    const std::string size = std::to_string(bytes);
    bench::Check(("every key went in, " + size).c_str(),
                 text.GetTextSize() == static_cast<int32_t>(bytes) + 20 * kKeysPerRun);
    bench::Check(("one typing command per run, " + size).c_str(),
                 world.textCommands.log.size() - logged == 20);
    std::string run;
    for (int i = 0; i < kKeysPerRun; ++i)
        run += kPhrase[i % (sizeof kPhrase - 1)];
    const std::string all = text.GetAllText();
    bench::Check(("the keys are where they were typed, " + size).c_str(),
                 all.compare(static_cast<size_t>(middle), run.size(), run) == 0 &&
                     all.compare(all.size() - run.size(), run.size(), run) == 0);
    return f;
}

} // namespace

void TypingFigures(World& world) {
    const Figures small = Measure(world, kSmall);
    const Figures large = Measure(world, kLarge);
    bench::PrintSample("typed key at the end, 100 KB", small.end, 1e6, "us");
    bench::PrintSample("typed key at the end, 1 MB", large.end, 1e6, "us");
    bench::PrintSample("typed key in the middle, 100 KB", small.middle, 1e6, "us");
    bench::PrintSample("typed key in the middle, 1 MB", large.middle, 1e6, "us");
    bench::CheckRatio("typed key at the end, 1 MB over 100 KB", large.end, small.end, 1.30, 1e6,
                      "us");
    bench::CheckRatio("typed key in the middle, 1 MB over 100 KB", large.middle, small.middle, 1.30,
                      1e6, "us");
}

} // namespace textedit
