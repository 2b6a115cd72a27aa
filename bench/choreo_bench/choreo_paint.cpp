// Painting what choreographed documents show: a still picture with a mask repainted from the
// display's cached copies, and the document's tiled background.
#include "bench_report.h"
#include "choreo_bench.h"

#include "dib_canvas.h"
#include "display_manager.h"
#include "fake_xrt_item.h"
#include "fo_document.h"
#include "recording_item.h"
#include "vq_image_tiler.h"
#include "vq_kit_text.h"
#include "vq_memory_stream.h"
#include "vq_window.h"

#include <memory>
#include <string>

namespace choreo_bench {
namespace {

// RunPaintFigures multiplies the pixel count by this too, so the cost per pixel stays right when
// it changes: 20 x 200 x 200 = 800,000 pixels per run for the small picture.
constexpr int kRepaints = 20;

VqMemoryStream* StreamOf(const std::string& bytes) {
    auto* stream = new VqMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// A canvas with the window that draws into it.
struct Surface {
    Surface(int width, int height) : canvas(width, height), window(canvas.dc(), 0) {
        window.SetBounds({0, 0, width, height});
    }
    // Must stay declared before window, whose constructor takes this canvas's dc: members are
    // initialised in the order of their declaration.
    testsupport::DibCanvas canvas;
    VqWindow window;
};

// A picture of side x side shown by a media item, repainted kRepaints times per run.
struct Picture {
    explicit Picture(int side) : side(side), surface(side, side) {
        item = new FakeXrtItem();
        root->AddChild(item);
        item->SetStream(StreamOf(MakeBmp(side, side)), 0);
        item->SetSizeField({side, side});
        item->GetDisplayManager()->Reset();
    }
    // Nothing about the item changes between the draws, so each one repaints the same still
    // picture over its whole area.
    void Repaint() {
        const VqRect rect(0, 0, side, side);
        for (int i = 0; i < kRepaints; ++i)
            item->GetDisplayManager()->Draw(surface.window, rect, nullptr, nullptr);
    }
    // Meant to be asked after the timed runs. One warm-up and five rounds of 20 repaints make 120
    // draws, and there must still be exactly one copy of the image and one of the mask. The pixel
    // compared lies inside the picture, at (66, 100) for a side of 200.
    bool Shown() {
        displayManager* display = item->GetDisplayManager();
        return display->NeedsBackground() && display->GetImageCopyCount() == 1 &&
               display->GetMaskCopyCount() == 1 &&
               surface.canvas.Rgb(side / 3, side / 2) == BmpPixel(side / 3, side / 2, side);
    }

    int side;
    Surface surface;
    // Declared after surface and so destroyed before it: the item goes while the window it was
    // drawn into still exists.
    std::unique_ptr<VqItem> root = std::make_unique<RecordingItem>();
    FakeXrtItem* item = nullptr; // owned by root
};

// A document whose background is a 16 x 16 picture, painted over width x height.
struct Background {
    Background(int width, int height) : surface(width, height) {
        document.SetSizeField({width, height});
        document.SetBackgroundImage(new VqImageTiler(StreamOf(MakeBmp(16, 16))));
        // The record points into this object, so a copied or moved Background would still draw
        // into the window of the one it came from.
        record.window = &surface.window;
        record.rect = VqRect(0, 0, width, height);
    }
    void Paint() { document.DrawBackground(record); }
    bool Shown() {
        // Samples nine points: the corners, the edges and one inside the second tile across and
        // the third down. Tiles start at the top left corner, so (17, 35) must show tile pixel (1,
        // 3). At 800 x 600 the last row, 599, falls on tile row 7, which also checks a tile cut
        // off by the edge.
        const int w = surface.canvas.width(), h = surface.canvas.height();
        for (int x : {0, 17, w - 1})
            for (int y : {0, 35, h - 1})
                if (surface.canvas.Rgb(x, y) != BmpPixel(x % 16, y % 16, 16))
                    return false;
        return true;
    }

    Surface surface;
    foDocument document{96, 96};
    KitDrawRecord record;
};

} // namespace

void RunPaintFigures() {
    {
        Picture small(200), large(800);
        std::vector<bench::Sample> samples =
            bench::MeasureInTurns({[&] { small.Repaint(); }, [&] { large.Repaint(); }});
        // Each run makes kRepaints passes over the picture, so the divisor is repaints times
        // pixels; the large picture comes to 12,800,000.
        const bench::Sample a = bench::PerUnit(samples[0], double(kRepaints) * 200 * 200);
        const bench::Sample b = bench::PerUnit(samples[1], double(kRepaints) * 800 * 800);
        bench::PrintSample("repaint of a still masked picture, 200 x 200", a, 1e9, "ns/pixel");
        bench::PrintSample("repaint of a still masked picture, 800 x 800", b, 1e9, "ns/pixel");
        // Shown runs after the measurement, so reading pixels back adds nothing to the times.
        bench::Check("masked pictures painted from one copy of each",
                     small.Shown() && large.Shown());
        bench::CheckRatio("repaint of a still masked picture, 800 x 800 / 200 x 200 per pixel", b,
                          a, 1.3, 1e9, "ns/pixel");
    }
    {
        Background small(800, 600), large(1600, 1200);
        std::vector<bench::Sample> samples =
            bench::MeasureInTurns({[&] { small.Paint(); }, [&] { large.Paint(); }});
        // Paint draws the background once per run, so the divisor here is the plain pixel count,
        // 480,000 for the small surface.
        const bench::Sample a = bench::PerUnit(samples[0], 800.0 * 600);
        const bench::Sample b = bench::PerUnit(samples[1], 1600.0 * 1200);
        bench::PrintSample("tiled background, 800 x 600", a, 1e9, "ns/pixel");
        bench::PrintSample("tiled background, 1600 x 1200", b, 1e9, "ns/pixel");
        bench::Check("backgrounds tiled", small.Shown() && large.Shown());
        bench::CheckRatio("tiled background, 1600 x 1200 / 800 x 600 per pixel", b, a, 1.3, 1e9,
                          "ns/pixel");
    }
}

} // namespace choreo_bench
