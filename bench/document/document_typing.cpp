// One typing run of 1,000 and of 100,000 keys into a text of 10 KB, as the text item drives its
// typing command: the first key executed through the document, every later key asked whether
// it may join the run and appended. The keys are sample text, a paragraph break every 500
// keys as in the text typed into (the kit lays out the paragraph at the caret on each key). A key
// costs the kit record's extension and the insertion; neither may grow with the run, so the
// 100,000-key figure per key over the 1,000-key figure must stay at most 1.30. The sizes are timed
// in turns, seven rounds after a warm-up, each run on the same 10 KB text with an empty history
// (both set up untimed). Every run checks its work: every key went in where the caret stood, the
// run is one undo step, and its undo gives the 10 KB text back.
#include "bench_report.h"
#include "document_bench.h"

#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_document.h"
#include "fo_text_commands.h"
#include "kit_test_environment.h"
#include "sample_text.h"
#include "vq_command_stack.h"
#include "vq_document_defaults.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"
#include "vq_typing_command.h"
#include "vq_window.h"

#include <windows.h>
#undef GetClassInfo
#undef DrawText

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kViewWidth = 600;
constexpr int32_t kViewHeight = 800;
constexpr size_t kTextBytes = 10 * 1024;
constexpr int kSmallRun = 1000;
constexpr int kLargeRun = 100000;
constexpr int kRounds = 7;

// A document in a fixed page whose window calls cost nothing: the figures are the typing
// command's own.
class TypingDocument : public foDocument {
public:
    explicit TypingDocument(const VqWindow& window) : foDocument(window, 96, 96) {
        SetAutoGrow(0, 0);
    }
    ~TypingDocument() override {
        DeleteExclusionManager();
        DeleteChildren();
    }
    void InvalidateView(int32_t) override {}
    int32_t SendStyleInfo(VqItem*, int32_t) override { return 0; }
    void RecalculateSize() override {}
    void ScrollTextIntoView(int32_t, int32_t, int32_t) override {}
    uint32_t GetBackgroundColor(int32_t) override { return 0xFFFFFF; }
    void DrawBackground(KitDrawRecord&) override {}
    void SetCursor(int16_t) override {}
    void GetSize(VqPoint& out) const override { VqItem::GetSize(out); }
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override {
        return VqItem::ResizeForChild(child, size, answer, ignoreRelative, rect);
    }
};

class TypingScene {
public:
    TypingScene() : previous_(SetTextCommands(&foTextCommands::Instance())) {
        window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, kViewWidth, kViewHeight, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        document_ = std::make_unique<TypingDocument>(VqWindow(window_));
        document_->SetSizeField({kViewWidth, kViewHeight});
        document_->GetWindow(0)->SetBounds({0, 0, kViewWidth, kViewHeight});
        handle_.document = document_.get();
        document_->SetDocumentDefaults(&handle_);
        services_.windowDocument = document_.get();
        services_.windowHandle = &handle_;
        text_ = new VqKitText();
        const VqRect bounds(0, 0, kViewWidth, kViewHeight);
        text_->SetTranslation(bounds.TopLeft());
        text_->SetSizeField({bounds.Width(), bounds.Height()});
        text_->AdoptGeometry(new VqGeometry(bounds));
        document_->AddChild(text_);
    }
    TypingScene(const TypingScene&) = delete;
    TypingScene& operator=(const TypingScene&) = delete;
    ~TypingScene() {
        document_.reset();
        services_.windowHandle = nullptr;
        handle_.document = nullptr;
        if (window_)
            DestroyWindow(window_);
        SetTextCommands(previous_);
    }

    // The 10 KB text, the caret at its end, no history (untimed).
    void Reset(const std::string& content) {
        document_->GetCommandStack().Reset();
        text_->SetText(content.data(), static_cast<int32_t>(content.size()));
        const int32_t end = text_->GetTextSize();
        text_->SetSelection(end, end, 0);
    }
    // One typing run of the keys, as the text item runs it.
    void TypeRun(const std::string& keys) {
        VqTextCommands& makers = GetTextCommands();
        VqTypingCommand* run = makers.NewTypingCommand(text_, keys[0]);
        document_->ExecuteCommand(run);
        for (size_t i = 1; i < keys.size(); ++i) {
            if (!run->CanAppendKey(keys[i]))
                return; // the check below reports it
            run->AppendKey(keys[i]);
        }
    }
    VqKitText& Text() { return *text_; }
    VqCommandStack& Stack() { return document_->GetCommandStack(); }

private:
    KitTestEnvironment kit_;
    FakeEngineServices services_;
    FakeItemCommands itemCommands_;
    VqTextCommands* previous_;
    HWND window_ = nullptr;
    foDocumentDefaults handle_;
    std::unique_ptr<TypingDocument> document_;
    VqKitText* text_ = nullptr; // owned by the document
};

// Seconds of one run of the keys, its setup untimed; checks the run's work.
double TimedRun(TypingScene& scene, const std::string& content, const std::string& keys,
                bool check) {
    scene.Reset(content);
    const double seconds = bench::Seconds([&] { scene.TypeRun(keys); });
    if (check) {
        const std::string size = std::to_string(keys.size()) + " keys";
        const std::string all = scene.Text().GetAllText();
        bench::Check(("every key went in at the caret, " + size).c_str(),
                     all.size() == content.size() + keys.size() &&
                         all.compare(0, content.size(), content) == 0 &&
                         all.compare(content.size(), std::string::npos, keys) == 0);
        bench::Check(("the run is one undo step, " + size).c_str(),
                     scene.Stack().UndoStack().GetCount() == 1);
        scene.Stack().Undo();
        bench::Check(("its undo gives the text back, " + size).c_str(),
                     scene.Text().GetAllText() == content);
    }
    return seconds;
}

} // namespace

namespace document_bench {

void RunTypingFigures() {
    TypingScene scene;
    const std::string content = bench::SampleText(kTextBytes);
    const std::string smallKeys = bench::SampleText(kSmallRun);
    const std::string largeKeys = bench::SampleText(kLargeRun);
    TimedRun(scene, content, smallKeys, false); // warm-up
    TimedRun(scene, content, largeKeys, false);
    std::vector<double> small;
    std::vector<double> large;
    for (int round = 0; round < kRounds; ++round) {
        const bool last = round == kRounds - 1;
        small.push_back(TimedRun(scene, content, smallKeys, last));
        large.push_back(TimedRun(scene, content, largeKeys, last));
    }
    const bench::Sample perKeySmall = bench::PerUnit(bench::Summarize(small), kSmallRun);
    const bench::Sample perKeyLarge = bench::PerUnit(bench::Summarize(large), kLargeRun);
    bench::PrintSample("typed key, run of 1,000 into 10 KB", perKeySmall, 1e6, "us");
    bench::PrintSample("typed key, run of 100,000 into 10 KB", perKeyLarge, 1e6, "us");
    bench::CheckRatio("typed key, run of 100,000 over run of 1,000", perKeyLarge, perKeySmall, 1.30,
                      1e6, "us");
}

} // namespace document_bench
