// Documents streamed into a shown handle as a host streams a download, and displayed meanwhile:
//   feed:    a builder document of 1 MB and of 10 MB fed to a new handle in 1 KB chunks
//            (foStreamBegin, then foStreamAdd), the window invalidated and displayed
//            (foDisplay of its 1024 x 768 view) every 100 chunks;
//   display: the loaded document displayed once more, its whole view invalidated first.
// Both documents are frames on a grid inside the 8188-pixel limit, each frame with a
// 500-character text in two styles; only the number of frames differs. The sizes are timed in
// turns, round after round after a warm-up. The figures are per MB of the document; the target of
// each is the 10 MB figure over the 1 MB figure, at most 1.30.
// Every figure checks its work: each feed ends with the stream done and every frame in the
// window's document, and each display leaves no update region.
#include "bench_report.h"
#include "sample_text.h"

#include "document_builder.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "folioeng.h"

#include "library_bindings.h" // windows.h
#include "test_host.h"
#undef GetClassInfo

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr uint32_t kChunk = 1024;
constexpr int kChunksPerDisplay = 100;
constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;
constexpr int kGridLimit = 8188; // the largest document side in pixels
constexpr size_t kTextLength = 500;
constexpr int kRuns = 5;

// A new handle on the window; disposed of with the object.
class Handle {
public:
    explicit Handle(HWND window) {
        DocumentInitParams params{window, nullptr, 96, 96};
        if (foInitDocument(&handle_, &params) != 0)
            throw std::runtime_error("foInitDocument failed");
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_)
            foDisposeDocument(&handle_);
    }
    foDocumentDefaults* Get() const { return handle_; }

private:
    foDocumentDefaults* handle_ = nullptr;
};

struct Corpus {
    std::vector<uint8_t> bytes;
    int32_t frames = 0; // the document's children
    double Megabytes() const { return static_cast<double>(bytes.size()) / kMegabyte; }
};

// The bytes of a document of count frames of side pixels, as the engine writes it.
Corpus Build(int count, int side) {
    TestHost host(kViewWidth, kViewHeight, nullptr);
    Handle handle(host.Window());
    DocumentBuilder builder(handle.Get());
    Corpus corpus;
    const double building = bench::Seconds([&] {
        builder.AddFrameGrid(count, side, kGridLimit, bench::SampleText(kTextLength));
        corpus.frames = builder.Document().GetChildCount();
        corpus.bytes = builder.Bytes();
    });
    // Progress on stderr: a full-size run takes minutes before its first figure.
    std::fprintf(stderr, "built %d frames (%zu bytes) in %.1f s\n", count, corpus.bytes.size(),
                 building);
    if (corpus.bytes.empty() || corpus.frames < count)
        throw std::runtime_error("the builder made " + std::to_string(corpus.frames) +
                                 " frames of " + std::to_string(count) + " and " +
                                 std::to_string(corpus.bytes.size()) + " bytes");
    return corpus;
}

// Whether the window has nothing left to paint.
bool Painted(HWND window) {
    return !GetUpdateRect(window, nullptr, FALSE);
}

bool Display(HWND window, foDocumentDefaults* handle) {
    InvalidateRect(window, nullptr, FALSE);
    return foDisplay(handle) == 0 && Painted(window);
}

// One size: the document, and the host the runs stream it into.
class Size {
public:
    Size(const char* name, Corpus corpus)
        : name_(name), corpus_(std::move(corpus)), host_(kViewWidth, kViewHeight, nullptr) {}

    // A new handle fed the whole document; answers whether the feed and displays came out right.
    bool Feed() {
        handle_ = std::make_unique<Handle>(host_.Window());
        foDocumentDefaults* handle = handle_->Get();
        const std::vector<uint8_t>& bytes = corpus_.bytes;
        bool ok = true;
        uint16_t done = 0;
        int chunks = 0;
        for (size_t at = 0; at < bytes.size(); at += kChunk) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kChunk, bytes.size() - at));
            done = 0;
            ok = (at == 0 ? foStreamBegin(handle, bytes.data(), n, &done, nullptr)
                          : foStreamAdd(handle, bytes.data() + at, n, &done)) == 0 &&
                 ok;
            if (++chunks % kChunksPerDisplay == 0)
                ok = Display(host_.Window(), handle) && ok;
        }
        return ok && done == 1 && RequireDocument(handle).GetChildCount() == corpus_.frames;
    }
    // The loaded document displayed whole, then the handle disposed of (untimed by the caller).
    bool FinalDisplay() { return handle_ && Display(host_.Window(), handle_->Get()); }
    void Dispose() { handle_.reset(); }

    const char* Name() const { return name_; }
    double Megabytes() const { return corpus_.Megabytes(); }

private:
    const char* name_;
    Corpus corpus_;
    TestHost host_;
    std::unique_ptr<Handle> handle_;
};

// scale: the share of the documents' sizes to run at (1 for the figures of the table; a smaller
// one for a quick look, whose sizes keep their ratio of 10).
void RunFigures(double scale) {
    // Saving packs the texts through the compressor library; kind 2 needs the player library.
    PlayerControl player;
    CompressorBinding compressor;
    if (!player.Loaded() || !compressor.Loaded())
        throw std::runtime_error("the player or compressor library did not load");
    if (foStartUp(nullptr) != 0)
        throw std::runtime_error("foStartUp failed");
    // The frames a megabyte takes, from a small document of the same frames.
    constexpr int kProbe = 40;
    const Corpus empty = Build(0, 60);
    const Corpus probe = Build(kProbe, 60);
    const double perFrame =
        static_cast<double>(probe.bytes.size() - empty.bytes.size()) / static_cast<double>(kProbe);
    const int small = static_cast<int>(std::ceil(scale * kMegabyte / perFrame));
    const int large = 10 * small;
    // Sides that fit the larger grid inside the limit; the smaller uses the same ones.
    const int across = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(large))));
    const int side = kGridLimit / across - 4;
    if (side < 8)
        throw std::runtime_error("the frames do not fit the grid");
    Size sizes[] = {{"1 MB", Build(small, side)}, {"10 MB", Build(large, side)}};
    if (scale != 1)
        bench::PrintFigure("scale of the sizes", scale, "");
    for (const Size& size : sizes)
        bench::PrintFigure((std::string("document of ") + size.Name()).c_str(), size.Megabytes(),
                           "MB");
    bench::PrintFigure("frames at 1 MB", small, "frames");
    bench::PrintFigure("frame side", side, "pixels");

    std::vector<std::vector<double>> feed(2), display(2);
    bool fed = true, shown = true;
    for (int run = 0; run <= kRuns; ++run) {
        for (int s = 0; s < 2; ++s) {
            bool ok = true;
            const double feeding = bench::Seconds([&] { ok = sizes[s].Feed(); });
            fed = fed && ok;
            const double showing = bench::Seconds([&] { ok = sizes[s].FinalDisplay(); });
            std::fprintf(stderr, "round %d, %s: feed %.2f s, final display %.3f s\n", run,
                         sizes[s].Name(), feeding, showing);
            shown = shown && ok;
            sizes[s].Dispose();
            if (run > 0) {
                feed[s].push_back(feeding);
                display[s].push_back(showing);
            }
        }
    }
    bench::Check("every feed done with every frame, every display painted", fed);
    bench::Check("every final display painted", shown);
    const struct {
        const char* name;
        std::vector<std::vector<double>>& seconds;
    } figures[] = {{"feed", feed}, {"final display", display}};
    for (const auto& figure : figures) {
        bench::Sample perMegabyte[2];
        for (int s = 0; s < 2; ++s) {
            perMegabyte[s] =
                bench::PerUnit(bench::Summarize(figure.seconds[s]), sizes[s].Megabytes());
            bench::PrintSample((std::string(figure.name) + " at " + sizes[s].Name()).c_str(),
                               perMegabyte[s], 1e3, "ms/MB");
        }
        bench::CheckRatio((std::string(figure.name) + " per MB, 10 MB over 1 MB").c_str(),
                          perMegabyte[1], perMegabyte[0], 1.30, 1e3, "ms/MB");
    }
    foShutDown();
}

} // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0 && scale <= 1)) {
        std::printf("usage: stream_display_bench [scale, above 0 and at most 1]\n");
        return 1;
    }
    try {
        RunFigures(scale);
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    } catch (...) {
        std::printf("failed: an engine exception\n");
        return 1;
    }
    return bench::ExitCode();
}
