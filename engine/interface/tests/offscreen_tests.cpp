// Offscreen painting: tiles, their copies into the window, brush origins, the printing path,
// refused bitmaps, and the engine palette with the buffer it selects.
#include "dib_canvas.h"
#include "engine_fixture.h"
#include "offscreen_buffer.h"
#include "vq_app_data_map.h"
#include "vq_dd_bitmap.h"
#include "fo_document.h"
#include "vq_gdi_guards.h"
#include "vq_palette.h"
#include "vq_window.h"

#include <vector>

namespace {

using testsupport::DibCanvas;

// A document that fills what it is asked to draw with a colour of its own position and records
// each draw: the memory window's origin and brush origin.
class RecordingDocument : public foDocument {
public:
    RecordingDocument() : foDocument(96, 96) {}
    void Draw(VqWindow& window) override {
        const VqPoint origin = window.GetOrigin();
        POINT brush{};
        GetBrushOrgEx(window.GetDC(), &brush);
        draws.push_back({origin, VqPoint(brush.x, brush.y)});
        if (printing)
            FillSolidRect(window.GetDC(), VqRect(10, 10, 20, 20), 0x000000);
        else
            FillSolidRect(window.GetDC(), VqRect(0, 0, 250, 250), ColourAt(origin));
    }
    int IsPrinting() override { return printing; }

    // The colour the document gives the tile whose document origin is origin.
    static uint32_t ColourAt(VqPoint origin) {
        return RGB(40 + origin.x / 250 * 60, 40 + origin.y / 250 * 60, 0x80);
    }

    struct Drawn {
        VqPoint origin;
        VqPoint brush;
    };
    std::vector<Drawn> draws;
    int printing = 0;
};

// Canvas pixel (x, y) as a COLORREF.
uint32_t PixelAt(const DibCanvas& canvas, int x, int y) {
    return GetPixel(canvas.dc(), x, y);
}

class OffscreenTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
    }
};

TEST_F(OffscreenTest, AnAreaIsCutIntoTiles) {
    DibCanvas canvas(700, 300);
    canvas.Fill(0xFFFFFF);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds(VqRect(0, 0, 600, 260));
    RecordingDocument document;
    OffscreenBuffer* buffer = GetOffscreenBuffer();
    ASSERT_NE(buffer, nullptr);
    buffer->PaintDocument(window, document);

    ASSERT_EQ(document.draws.size(), 6u); // 3 x 2
    EXPECT_EQ(document.draws[2].origin, VqPoint(500, 0));
    EXPECT_EQ(document.draws[3].origin, VqPoint(0, 250));
    // Each window point shows its tile; nothing beyond the area is copied.
    EXPECT_EQ(PixelAt(canvas, 0, 0), RecordingDocument::ColourAt({0, 0}));
    EXPECT_EQ(PixelAt(canvas, 599, 0), RecordingDocument::ColourAt({500, 0}));
    EXPECT_EQ(PixelAt(canvas, 599, 259), RecordingDocument::ColourAt({500, 250}));
    EXPECT_EQ(PixelAt(canvas, 260, 255), RecordingDocument::ColourAt({250, 250}));
    EXPECT_EQ(PixelAt(canvas, 600, 100), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(canvas, 100, 260), 0xFFFFFFu);
    // Between paints the memory window is back at the origin without a clip.
    VqRegion clip;
    EXPECT_EQ(buffer->memoryWindow->GetOrigin(), VqPoint(0, 0));
    EXPECT_EQ(buffer->memoryWindow->GetClipRegion(clip), 0);
}

TEST_F(OffscreenTest, ScrolledWindowsAndOneTile) {
    DibCanvas canvas(300, 300);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds(VqRect(20, 30, 270, 280)); // exactly 250 x 250
    window.SetOrigin(VqPoint(1000, 500));
    RecordingDocument document;
    GetOffscreenBuffer()->PaintDocument(window, document);
    ASSERT_EQ(document.draws.size(), 1u);
    // The document point shown at the bounds' top-left is drawn at the memory origin.
    EXPECT_EQ(document.draws[0].origin, VqPoint(1000, 500));
    EXPECT_EQ(PixelAt(canvas, 20, 30), RecordingDocument::ColourAt({1000, 500}));
    EXPECT_EQ(PixelAt(canvas, 10, 10), 0xFFFFFFu);
}

TEST_F(OffscreenTest, BrushOriginsLineUpWithTheWindow) {
    EXPECT_EQ(TileBrushOrigin(3, 250), -7);
    EXPECT_EQ(TileBrushOrigin(3, 0), 3);
    EXPECT_EQ(TileBrushOrigin(-13, 0), -5);
    DibCanvas canvas(520, 20);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds(VqRect(0, 0, 520, 20));
    SetBrushOrgEx(canvas.dc(), 3, 0, nullptr);
    RecordingDocument document;
    GetOffscreenBuffer()->PaintDocument(window, document);
    ASSERT_EQ(document.draws.size(), 3u);
    EXPECT_EQ(document.draws[1].brush.x, -7);
}

TEST_F(OffscreenTest, PrintingFillsWhiteAndCopiesThroughThePalette) {
    DibCanvas canvas(300, 100);
    canvas.Fill(0x00FF00);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds(VqRect(0, 0, 300, 100));
    RecordingDocument document;
    document.printing = 1;
    OffscreenBuffer* buffer = GetOffscreenBuffer();
    ASSERT_NE(buffer, nullptr);
    // What an earlier paint left in the bitmap must not show.
    FillSolidRect(buffer->memoryWindow->GetDC(), VqRect(0, 0, 250, 250), 0x0000FF);
    buffer->PaintDocument(window, document);
    ASSERT_EQ(document.draws.size(), 2u);
    EXPECT_EQ(PixelAt(canvas, 5, 5), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(canvas, 15, 15), 0x000000u);
    EXPECT_EQ(PixelAt(canvas, 265, 15), 0x000000u);
    EXPECT_EQ(PixelAt(canvas, 299, 99), 0xFFFFFFu);
}

TEST_F(OffscreenTest, ABufferWithoutBitmapCountsAsNone) {
    OffscreenBuffer refused(VqPoint(1 << 20, 1 << 20)); // more than GDI makes
    EXPECT_FALSE(refused.HasBitmap());
    EXPECT_NE(refused.memoryWindow, nullptr);

    ASSERT_NE(GetOffscreenBuffer(), nullptr);
    auto* data = static_cast<OffscreenData*>(VqAppDataMap::GetSlot(kOffscreenDataSlot));
    ASSERT_NE(data, nullptr);
    delete data->buffer;
    data->buffer = new OffscreenBuffer(VqPoint(1 << 20, 1 << 20));
    RecordingDocument document;
    DibCanvas canvas(10, 10);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds(VqRect(0, 0, 10, 10));
    EXPECT_EQ(GetEngineServices().PaintDocumentOffscreen(nullptr, window), 0);
    EXPECT_EQ(GetOffscreenBuffer(), nullptr); // dropped; the document paints directly
    EXPECT_NE(GetOffscreenBuffer(), nullptr); // and the next paint tries again
}

TEST_F(OffscreenTest, DetachingHandsOverTheBitmap) {
    OffscreenBuffer buffer(VqPoint(40, 30));
    ASSERT_TRUE(buffer.HasBitmap());
    std::unique_ptr<VqDDBitmap> bitmap(buffer.DetachBitmap());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 40);
    EXPECT_EQ(buffer.memoryWindow, nullptr);
    EXPECT_EQ(buffer.bitmap, nullptr);
}

TEST_F(OffscreenTest, SettingThePaletteRebuildsTheBuffer) {
    ASSERT_NE(GetOffscreenBuffer(), nullptr);
    PALETTEENTRY entries[2] = {{1, 2, 3, 0}, {200, 100, 50, 0}};
    struct {
        WORD version, count;
        PALETTEENTRY entries[2];
    } logical{0x300, 2, {entries[0], entries[1]}};
    HPALETTE mine = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    ASSERT_EQ(foSetPalette(mine), 0);
    // A copy: the caller's palette stays its own.
    EXPECT_NE(GetEnginePalette()->GetHandle(), mine);
    EXPECT_TRUE(DeleteObject(mine));
    auto* data = static_cast<OffscreenData*>(VqAppDataMap::GetSlot(kOffscreenDataSlot));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->buffer, nullptr);
    OffscreenBuffer* rebuilt = GetOffscreenBuffer();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(GetCurrentObject(rebuilt->memoryWindow->GetDC(), OBJ_PAL),
              GetEnginePalette()->GetHandle());

    HPALETTE copy = foGetPalette();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, GetEnginePalette()->GetHandle());
    PALETTEENTRY read[2] = {};
    EXPECT_EQ(GetPaletteEntries(copy, 0, 2, read), 2u);
    EXPECT_EQ(read[1].peRed, 200);
    EXPECT_TRUE(DeleteObject(copy));
}

TEST_F(OffscreenTest, ShutdownEmptiesThePaletteSlot) {
    PALETTEENTRY entry{9, 9, 9, 0};
    struct {
        WORD version, count;
        PALETTEENTRY entries[1];
    } logical{0x300, 1, {entry}};
    HPALETTE mine = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    ASSERT_EQ(foSetPalette(mine), 0);
    DeleteObject(mine);
    ASSERT_EQ(foShutDown(), 0);
    EXPECT_EQ(VqAppDataMap::GetSlot(kEnginePaletteSlot), nullptr);
    EXPECT_EQ(VqAppDataMap::GetSlot(kOffscreenDataSlot), nullptr);
    ASSERT_EQ(foStartUp(nullptr), 0);
    HPALETTE fresh = foGetPalette();
    PALETTEENTRY read[256] = {};
    ASSERT_EQ(GetPaletteEntries(fresh, 0, 256, read), 256u);
    EXPECT_EQ(read[0x24].peRed, 36);
    EXPECT_EQ(read[0x24].peGreen, 36);
    EXPECT_EQ(read[0x24].peBlue, 0);
    EXPECT_EQ(read[255].peBlue, 255);
    DeleteObject(fresh);
}

} // namespace
