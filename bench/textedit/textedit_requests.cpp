// The text settings request (class 101) as the host asks it whenever the selection changes:
// every character, paragraph and column field of a 1,000-character selection in the middle of
// a main text of 100 KB and of 1 MB, dispatched through the document. What one get costs must
// depend on the selection, not on the text around it: the 1 MB figure over the 100 KB figure
// is at most 1.3.
#include "bench_report.h"
#include "text_defaults_record.h"
#include "textedit_bench.h"
#include "vq_property_request.h"
#include "vq_selection.h"

#include <cstring>
#include <string>

namespace textedit {
namespace {

constexpr int32_t kSelected = 1000;
constexpr int kGetsPerRun = 200;

// Every field a text answers on a get of class 101.
constexpr uint32_t kAllTextFields =
    TextDefaultsRecord::kStyles | TextDefaultsRecord::kFace | TextDefaultsRecord::kTypeSize |
    TextDefaultsRecord::kTextColor | TextDefaultsRecord::kBackColor |
    TextDefaultsRecord::kJustification | TextDefaultsRecord::kLineSpacing |
    TextDefaultsRecord::kColumnCount | TextDefaultsRecord::kColumnGap |
    TextDefaultsRecord::kColumnStyle | TextDefaultsRecord::kIndent | TextDefaultsRecord::kIndent2 |
    TextDefaultsRecord::kTabs | TextDefaultsRecord::kLeading;

struct GetResult {
    int32_t answered = 0;
    TextDefaultsRecord block;
};

GetResult GetSettings(foDocument& document) {
    GetResult result;
    result.block.fieldMask = kAllTextFields;
    result.block.indentSelector = 1;
    PropertyRequest request;
    request.requestClass = kRequestTextFormat;
    request.data = &result.block;
    request.get = 1;
    document.DispatchPropertyRequest(request);
    result.answered = request.answered;
    return result;
}

bench::Sample MeasureGets(World& world, size_t bytes, const char* size) {
    Scene scene(world, SampleText(bytes));
    VqKitText& text = scene.Text();
    // Bold runs every 50 characters: the kit finds the selection's among many.
    for (int32_t at = 0; at + 25 < text.GetTextSize(); at += 50) {
        text.SetSelection(at, at + 25, 0);
        text.SetTextStyles(1, 1, 0, 0, 0);
    }
    const int32_t middle = text.GetTextSize() / 2;
    text.SetSelection(middle, middle + kSelected, 0);
    text.SetTextFace("Arial", 0, 0);
    scene.Document().GetSelection().Select(&text, 0);

    const GetResult first = GetSettings(scene.Document());
    bench::Check((std::string("the text answers the get, ") + size).c_str(),
                 first.answered == 1 &&
                     first.block.filledFlags == (kAllTextFields & ~TextDefaultsRecord::kIndent) &&
                     std::strcmp(first.block.faceName, "Arial") == 0 &&
                     (first.block.sameFlags & TextDefaultsRecord::kFace) != 0);
    int32_t answered = 0;
    const bench::Sample sample = bench::Measure([&] {
        for (int i = 0; i < kGetsPerRun; ++i)
            answered += GetSettings(scene.Document()).answered;
    });
    // The warm-up and five timed runs.
    bench::Check((std::string("every get was answered, ") + size).c_str(),
                 answered == kGetsPerRun * 6);
    return bench::PerUnit(sample, kGetsPerRun);
}

} // namespace

void RequestFigures(World& world) {
    const bench::Sample small = MeasureGets(world, kSmall, "100 KB");
    const bench::Sample large = MeasureGets(world, kLarge, "1 MB");
    bench::PrintSample("class 101 get over 1,000 characters, 100 KB", small, 1e6, "us");
    bench::PrintSample("class 101 get over 1,000 characters, 1 MB", large, 1e6, "us");
    bench::CheckRatio("class 101 get, 1 MB over 100 KB", large, small, 1.30, 1e6, "us");
}

} // namespace textedit
