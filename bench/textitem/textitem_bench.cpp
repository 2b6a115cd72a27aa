// The text item at 100 KB and 1 MB of text: writing its record with its content, and reading it
// back (per KB); auto-grow after typing one character, and painting a 600 x 800 view of it into
// a DIB section (per call). What a text does per keystroke and per paint must not grow with the
// text, and archiving must grow with it linearly: each 1 MB figure over its 100 KB figure
// (per KB for the archive) is at most 1.3.
#include "bench_main.h"
#include "bench_report.h"
#include "sample_text.h"
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "vq_kit_text.h"
#include "vq_doc_instance.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"

#include <windows.h>
#undef DrawText
#undef GetClassInfo

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

double Now() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

constexpr int kViewWidth = 600;
constexpr int kViewHeight = 800;
constexpr int kTypedPerRound = 200;
constexpr int kGrowRounds = 9;
constexpr int kPaintsPerRun = 10;

// An engine document on a fixed page in a window of the kit, whose own main text, of the view's
// size, holds the text.
class Scene {
public:
    Scene(KitTextPage& kit, const std::string& content) {
        document_ = kit.NewDocument(services_, kViewWidth, kViewHeight);
        window_ = kit.windows.back();
        text_ = FillMainText(*document_, content);
        text_->SetAutoGrow(1);
        text_->SetSelection(static_cast<int32_t>(content.size() / 2),
                            static_cast<int32_t>(content.size() / 2), 0);
        // The DIB section the view is painted into.
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kViewWidth;
        info.bmiHeader.biHeight = -kViewHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        canvas_ = std::make_unique<VqWindow>(dc_, 0);
        canvas_->SetBounds(VqRect(0, 0, kViewWidth, kViewHeight));
    }
    ~Scene() {
        canvas_.reset();
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        document_.reset();
    }

    VqKitText& Text() { return *text_; }
    foDocument& Document() { return *document_; }
    HWND Host() const { return window_; }
    VqWindow& Canvas() { return *canvas_; }
    const uint32_t* Pixels() const { return static_cast<const uint32_t*>(bits_); }

private:
    FakeEngineServices services_;
    HWND window_ = nullptr; // the kit's
    std::unique_ptr<foDocument> document_;
    VqKitText* text_ = nullptr; // the document's main text
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
    std::unique_ptr<VqWindow> canvas_;
};

// Writes the scene's document: the text's record with the text as RTF.
void WriteScene(Scene& scene, VqDocInstance& instance, VqMemoryStream& stream) {
    stream.Seek(0);
    instance.WriteDocument(scene.Document(), stream, 0);
    stream.SetLength(stream.Tell());
}

// Reads the written document back and shows it in the same window, as the engine does with a
// document that has arrived: its main text gets its kit object and reads its content. Answers
// the size of the text read back (-1 when there is none).
int32_t ReadScene(Scene& scene, VqDocInstance& instance, VqMemoryStream& stream) {
    stream.Seek(0);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, scene.Host()));
    auto* document = dynamic_cast<foDocument*>(read.get());
    if (!document)
        return -1;
    VqWindow view(scene.Host());
    view.SetBounds(VqRect(0, 0, kViewWidth, kViewHeight));
    document->AttachToWindow(view);
    VqKitText* text = document->GetMainText();
    if (!text)
        return -1;
    const intptr_t host = reinterpret_cast<intptr_t>(scene.Host());
    text->CreateTextObject(host, host, 1, 0, 0, 0);
    text->RebuildTextObject(1);
    return text->GetTextSize();
}

struct Figures {
    bench::Sample write; // per KB
    bench::Sample read;  // per KB
    bench::Sample grow;  // per insertion and auto-grow
    bench::Sample paint; // per DrawFirstPass
};

Figures Run(KitTextPage& kit, size_t bytes) {
    const std::string content = bench::SampleText(bytes);
    Scene scene(kit, content);
    VqKitText& text = scene.Text();
    Figures f;
    const double kb = static_cast<double>(bytes) / 1024.0;

    VqDocInstance instance;
    VqMemoryStream stream;
    f.write = bench::PerUnit(bench::Measure([&] { WriteScene(scene, instance, stream); }), kb);
    bool whole = true;
    f.read = bench::PerUnit(bench::Measure([&] {
                                whole = whole &&
                                        ReadScene(scene, instance, stream) == text.GetTextSize();
                            }),
                            kb);
    bench::Check(("the text reads back whole, " + std::to_string(bytes)).c_str(), whole);

    // Each round types kTypedPerRound keys at the caret; only the auto-grow after each is timed.
    const int32_t before = text.GetTextSize();
    std::vector<double> rounds;
    for (int round = 0; round <= kGrowRounds; ++round) {
        double seconds = 0;
        for (int i = 0; i < kTypedPerRound; ++i) {
            pgInsert(text.GetKitObject(), "x", 1, -1, 2, 0, 0);
            const double start = Now();
            text.AutoGrow(1, 0, 1);
            seconds += Now() - start;
        }
        if (round > 0) // the first round warms up
            rounds.push_back(seconds);
    }
    f.grow = bench::PerUnit(bench::Summarize(rounds), kTypedPerRound);
    bench::Check(("every key went in, " + std::to_string(bytes)).c_str(),
                 text.GetTextSize() == before + (kGrowRounds + 1) * kTypedPerRound);

    f.paint = bench::PerUnit(bench::Measure([&] {
                                 for (int i = 0; i < kPaintsPerRun; ++i)
                                     text.DrawFirstPass(scene.Canvas(), nullptr);
                             }),
                             kPaintsPerRun);
    size_t inked = 0;
    for (int i = 0; i < kViewWidth * kViewHeight; ++i)
        inked += (scene.Pixels()[i] & 0xFFFFFF) != 0xFFFFFF;
    bench::Check(("the view shows text, " + std::to_string(bytes)).c_str(), inked > 1000);
    return f;
}

} // namespace

static void RunBenchmark() {
    KitTextPage kit;
    const Figures small = Run(kit, 100 * 1024);
    const Figures large = Run(kit, 1024 * 1024);
    bench::PrintSample("record written, 100 KB", small.write, 1e6, "us/KB");
    bench::PrintSample("record written, 1 MB", large.write, 1e6, "us/KB");
    bench::PrintSample("record read with its content, 100 KB", small.read, 1e6, "us/KB");
    bench::PrintSample("record read with its content, 1 MB", large.read, 1e6, "us/KB");
    bench::PrintSample("auto-grow after a key, 100 KB", small.grow, 1e6, "us");
    bench::PrintSample("auto-grow after a key, 1 MB", large.grow, 1e6, "us");
    bench::PrintSample("first pass of a 600 x 800 view, 100 KB", small.paint, 1e6, "us");
    bench::PrintSample("first pass of a 600 x 800 view, 1 MB", large.paint, 1e6, "us");
    bench::CheckRatio("record written per KB, 1 MB over 100 KB", large.write, small.write, 1.30,
                      1e6, "us/KB");
    bench::CheckRatio("record read per KB, 1 MB over 100 KB", large.read, small.read, 1.30, 1e6,
                      "us/KB");
    bench::CheckRatio("auto-grow after a key, 1 MB over 100 KB", large.grow, small.grow, 1.30, 1e6,
                      "us");
    bench::CheckRatio("first pass, 1 MB over 100 KB", large.paint, small.paint, 1.30, 1e6, "us");
}

int main() {
    return bench::Main(RunBenchmark);
}
