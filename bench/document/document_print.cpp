// Printing per page: documents whose main text runs over 10 and over 100 pages printed into an
// enhanced-metafile DC through a spooler that only counts. A page costs the same however long
// the document is: the per-page figure at 100 pages over the one at 10 is at most 1.3.
#include "bench_report.h"
#include "document_bench.h"
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "print_job.h"
#include "print_spooler.h"
#include "vq_kit_text.h"
#include "vq_window.h"

#include <windows.h>
#undef DrawText
#undef GetClassInfo

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int32_t kPageWidth = 500;
constexpr int32_t kViewHeight = 400;
// Documents stop at 8188 pixels: 100 pages of 80 fit.
constexpr int32_t kPageHeight = 80;

// Counts the pages; every call succeeds.
class CountingSpooler : public PrintSpooler {
public:
    CountingSpooler() : previous_(SetPrintSpooler(this)) {}
    CountingSpooler(const CountingSpooler&) = delete;
    CountingSpooler& operator=(const CountingSpooler&) = delete;
    ~CountingSpooler() override { SetPrintSpooler(previous_); }
    int StartDocA(HDC__*, const _DOCINFOA*) override { return 1; }
    int StartPage(HDC__*) override {
        ++pages;
        return 1;
    }
    int EndPage(HDC__*) override { return 1; }
    int EndDoc(HDC__*) override { return 1; }
    int pages = 0;

private:
    PrintSpooler* previous_;
};

// A document in a window whose main text holds lines enough for the pages, printed on pages
// of kPageHeight pixels with a page number below each.
class PrintScene {
public:
    explicit PrintScene(int32_t pages) {
        window_ = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, kPageWidth, kViewHeight, nullptr,
                                  nullptr, nullptr, nullptr);
        VqWindow view(window_);
        view.SetBounds(VqRect(0, 0, kPageWidth, kViewHeight));
        document_ = std::make_unique<foDocument>(view, 96, 96);
        document_->SetSizeField(VqPoint(kPageWidth, kViewHeight));
        VqKitText* text = document_->GetMainText();
        text->SetBounds(VqRect(0, 0, kPageWidth, kViewHeight), 0, 0);
        text->CreateTextObject(reinterpret_cast<intptr_t>(window_), 0, 1, 0, 0, 0);
        // As many lines as fill the pages (less a little for the margins): measured on a
        // hundred lines first.
        const std::string sample = Lines(100);
        text->SetText(sample.data(), static_cast<int32_t>(sample.size()));
        const int32_t hundredLines = pgTotalTextHeight(text->GetKitObject(), 1);
        const int32_t lines =
            (pages * kPageHeight - 8) * 100 / (hundredLines > 0 ? hundredLines : 1600);
        const std::string content = Lines(lines);
        text->SetText(content.data(), static_cast<int32_t>(content.size()));
        page_.right = kPageWidth;
        page_.bottom = kPageHeight + 20;
        page_.footerHeight = 20;
    }
    PrintScene(const PrintScene&) = delete;
    PrintScene& operator=(const PrintScene&) = delete;
    ~PrintScene() {
        document_.reset();
        DestroyWindow(window_);
    }

    // One print run of every page; answers the pages printed (-1 when the run failed or
    // printed fewer than the layout's count; lines carried over may add pages).
    int32_t Print(uint32_t last = 0) {
        CountingSpooler spooler;
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        PrintJob job(document_.get());
        const PrintResult result = job.Run(dc, &page_, "bench", 1, last);
        DeleteEnhMetaFile(CloseEnhMetaFile(dc));
        const int32_t expected = last ? static_cast<int32_t>(last) : job.GetPageCount();
        return !result.failed && spooler.pages >= expected ? spooler.pages : -1;
    }

private:
    static std::string Lines(int32_t count) {
        std::string content;
        for (int32_t line = 1; line <= count; ++line)
            content += "Line " + std::to_string(line) + " of the printed sample, in one font\r";
        return content;
    }

    HWND window_ = nullptr;
    std::unique_ptr<foDocument> document_;
    PageRecord page_;
};

// What the pages after the first add, per page: a run's own costs (the layout for the page
// and back) fall out.
bench::Sample PerFurtherPage(const bench::Sample& all, const bench::Sample& first, int32_t pages) {
    bench::Sample perPage;
    perPage.median = (all.median - first.median) / (pages > 1 ? pages - 1 : 1);
    perPage.spread = std::max(all.spread, first.spread);
    return perPage;
}
} // namespace

void document_bench::RunPrintFigures() {
    FakeEngineServices services;
    KitTestEnvironment kit;
    PrintScene small(10);
    PrintScene large(100);
    int32_t smallPages = 0;
    int32_t largePages = 0;
    int32_t firstPages = 0;
    const std::vector<bench::Sample> samples = bench::MeasureInTurns(
        {[&] { smallPages = small.Print(); }, [&] { firstPages += small.Print(1) == 1; },
         [&] { largePages = large.Print(); }, [&] { firstPages += large.Print(1) == 1; }},
        7);
    bench::PrintFigure("printing: pages of the short document", smallPages, "pages");
    bench::PrintFigure("printing: pages of the long document", largePages, "pages");
    bench::Check("printing: every page of about 10 printed", smallPages >= 9 && smallPages <= 12);
    bench::Check("printing: every page of about 100 printed",
                 largePages >= 90 && largePages <= 102);
    bench::Check("printing: the first page alone printed", firstPages == 2 * 8);
    const bench::Sample perPageSmall = PerFurtherPage(samples[0], samples[1], smallPages);
    const bench::Sample perPageLarge = PerFurtherPage(samples[2], samples[3], largePages);
    bench::PrintSample("printing per page, 10 pages", perPageSmall, 1e6, "us");
    bench::PrintSample("printing per page, 100 pages", perPageLarge, 1e6, "us");
    bench::CheckRatio("printing per page, 100 / 10 pages", perPageLarge, perPageSmall, 1.30, 1e6,
                      "us");
}
