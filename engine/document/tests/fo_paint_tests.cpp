// The engine document's painting in a DIB-section window: the background of the first repaint
// and of later ones, nothing while printing, invalidation and the visibility test.
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "recording_item.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

// Checks painting by reading pixels and update regions back rather than by logging calls. The
// first fixture selects a 32-bit DIB section into a memory DC, wraps it in a VqWindow and fills it
// with a sentinel colour, so a pixel that still holds the sentinel was not painted. Its tests set
// a clip rectangle, let the document draw and count pixels through the bits pointer. The second
// fixture needs a real, shown window, because there the result is the update region that Windows
// keeps for the handle. Both declare the fake services and the kit before the document, so the
// document is destroyed first.
constexpr int kWidth = 200;
constexpr int kHeight = 100;
constexpr uint32_t kSentinel = 0x00FF00;   // green, as the DIB holds it (0x00RRGGBB)
constexpr uint32_t kBackground = 0x0000FF; // red as a COLORREF (0x00BBGGRR)
// The same red as kBackground with the byte order turned round: a COLORREF keeps red in the low
// byte, a 32-bit DIB pixel in the third.
constexpr uint32_t kBackgroundPixel = 0xFF0000;

// A document whose background colour the test chooses.
class ColouredDocument : public foDocument {
public:
    using foDocument::foDocument;
    // Read on each call, so a test can change colour between two repaints and tell their pixels
    // apart.
    uint32_t GetBackgroundColor(int32_t) override { return colour; }
    uint32_t colour = kBackground;
};

class Painting : public ::testing::Test {
protected:
    Painting() {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = kWidth;
        // A negative height puts row 0 at the top, and 32-bit rows need no padding, so pixel (x,
        // y) is bits[y * kWidth + x].
        info.bmiHeader.biHeight = -kHeight; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                  nullptr, 0);
        old = SelectObject(dc, bitmap);
        window = std::make_unique<VqWindow>(dc, 0);
        window->SetBounds({0, 0, kWidth, kHeight});
        Fill(kSentinel);
    }
    // The window goes before the DC it draws on. The bitmap must be selected out before
    // DeleteObject, which fails on a bitmap still selected into a DC.
    ~Painting() override {
        window.reset();
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Fill(uint32_t pixel) {
        // GDI may batch its drawing, so the batch is flushed before the bits are touched directly;
        // otherwise an earlier fill could land on top of the sentinel.
        GdiFlush();
        for (int i = 0; i < kWidth * kHeight; ++i)
            bits[i] = pixel;
    }
    uint32_t At(int x, int y) {
        GdiFlush();
        // The top byte of a 32-bit BI_RGB pixel carries no colour and GDI may leave anything in
        // it, so it is masked off before comparing.
        return bits[y * kWidth + x] & 0xFFFFFF;
    }
    // How many pixels inside (or outside) rect hold pixel.
    int Count(const VqRect& rect, uint32_t pixel, bool inside) {
        GdiFlush();
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Right and bottom are exclusive, so an empty rectangle contains no pixel and
                // counting outside it covers the whole bitmap.
                const bool in =
                    x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                if (in == inside && (bits[y * kWidth + x] & 0xFFFFFF) == pixel)
                    ++n;
            }
        return n;
    }

    FakeEngineServices services;
    KitTestEnvironment kit;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    std::unique_ptr<VqWindow> window;
    RecordingItem::Log log; // outlives the document's children
    ColouredDocument document{96, 96};
};

TEST_F(Painting, TheFirstRepaintFillsTheWholeWindowLaterOnesOnlyTheUpdateRegion) {
    const VqRect update(10, 10, 50, 50);
    // 40 x 40 = 1600 pixels inside, which leaves 200 x 100 - 1600 = 18400 outside.
    const int area = update.Width() * update.Height();
    ASSERT_TRUE(document.HasFlag(foDocument::kNotPainted));
    // The clip is set even for the first repaint, to show that this one paints beyond it.
    window->SetClipRect(update);
    document.Repaint(*window);
    EXPECT_EQ(Count(update, kBackgroundPixel, true), area);
    EXPECT_EQ(Count(update, kBackgroundPixel, false), kWidth * kHeight - area);
    EXPECT_FALSE(document.HasFlag(foDocument::kNotPainted));

    Fill(kSentinel);
    window->SetClipRect(update);
    // A new colour separates the second repaint from the first. As a COLORREF 0xFF0000 is blue,
    // which the DIB holds as 0x0000FF.
    document.colour = 0xFF0000; // blue
    document.Repaint(*window);
    EXPECT_EQ(Count(update, 0x0000FF, true), area);
    EXPECT_EQ(Count(update, kSentinel, false), kWidth * kHeight - area);
}

TEST_F(Painting, ARepaintWhilePrintingPaintsNothingAndKeepsTheFirstPaintPending) {
    // With the flag set, neither Repaint nor DrawFirstPass may touch the bitmap, and kNotPainted
    // has to survive so that the next repaint on screen still covers the whole window. Visibility
    // does not depend on the flag.
    document.SetFlags(document.GetFlags() | foDocument::kPrinting);
    document.Repaint(*window);
    EXPECT_EQ(At(0, 0), kSentinel);
    EXPECT_EQ(At(kWidth - 1, kHeight - 1), kSentinel);
    EXPECT_TRUE(document.HasFlag(foDocument::kNotPainted));
    document.DrawFirstPass(*window, nullptr);
    EXPECT_EQ(At(5, 5), kSentinel);
    EXPECT_EQ(document.IsVisible(*window), 1);
}

TEST_F(Painting, WithoutImageOrColourTheBackgroundIsTheBrowserBackground) {
    // Blue C0, green 80, red 40, so the DIB pixel reads 0x4080C0.
    services.browserInfo.backgroundColor = 0x00C08040; // as a COLORREF
    foDocument plain(96, 96);
    window->SetClipRect({0, 0, 20, 20});
    plain.Repaint(*window);
    EXPECT_EQ(At(0, 0), 0x4080C0u);
    EXPECT_EQ(At(kWidth - 1, kHeight - 1), 0x4080C0u); // the first repaint covers the window
}

TEST_F(Painting, TheBackgroundStaysInsideTheWindowsBounds) {
    window->SetBounds({20, 10, 120, 60});
    KitDrawRecord record;
    record.window = window.get();
    // Far larger than the window's bounds, so the 100 x 50 painted pixels can only come from
    // cutting the rectangle to the bounds.
    record.rect = VqRect(0, 0, 1000, 1000);
    document.DrawBackground(record);
    const VqRect bounds(20, 10, 120, 60);
    EXPECT_EQ(Count(bounds, kBackgroundPixel, true), 100 * 50);
    EXPECT_EQ(Count(bounds, kBackgroundPixel, false), 0);

    Fill(kSentinel);
    // In turn: right of the bounds, ending exactly at their left edge of 20, without width, and
    // wholly empty. None shares a pixel with the bounds.
    const VqRect outside[] = {{300, 0, 400, 50}, {0, 0, 20, 100}, {50, 30, 50, 40}, {0, 0, 0, 0}};
    for (const VqRect& r : outside) {
        record.rect = r;
        document.DrawBackground(record);
    }
    EXPECT_EQ(Count(VqRect(), kBackgroundPixel, false), 0);
    record.window = nullptr;
    EXPECT_NO_THROW(document.DrawBackground(record));
}

TEST_F(Painting, TheSecondPassDrawsTheChildrenAndTheMainText) {
    AddPlaced(document, new RecordingItem("A", &log), {10, 10, 30, 30});
    document.DrawSecondPass(*window, nullptr);
    // The pass is run once without and once with update info, and the log must show at least two
    // draws of A in total.
    VqItem::VqItemUpdateInfo record;
    document.DrawSecondPass(*window, &record);
    int draws = 0;
    for (const auto& entry : log)
        if (entry.rfind("A.Draw", 0) == 0)
            ++draws;
    EXPECT_GE(draws, 2);
}

TEST_F(Painting, VisibilityFollowsTheClipRegion) {
    EXPECT_EQ(document.IsVisible(*window), 1); // no clip region
    window->SetClipRect({10, 10, 20, 20});
    EXPECT_EQ(document.IsVisible(*window), 1);
    // An empty clip rectangle is still a clip region, one that nothing lies in, unlike having no
    // region at all.
    window->SetClipRect({10, 10, 10, 10});
    EXPECT_EQ(document.IsVisible(*window), 0);
}

TEST_F(Painting, AnOffscreenBufferOfTheServicesPaintsInsteadOfTheDocument) {
    EXPECT_FALSE(document.PaintOffscreen(*window));
    // The services are asked both times, hence two paints at the end; their answer decides what
    // PaintOffscreen returns.
    services.offscreenAnswer = 1;
    EXPECT_TRUE(document.PaintOffscreen(*window));
    EXPECT_EQ(services.offscreenPaints, 2);
}

// Invalidation needs a window with a handle.
class Invalidation : public ::testing::Test {
protected:
    Invalidation() {
        hwnd = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        // Windows collects no update region for a hidden window, so it has to be shown, here
        // without taking the focus.
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 400, 300});
        document = std::make_unique<foDocument>(view, 96, 96);
        document->SetSize({400, 1000}, 0, 0);
        // Clears what showing the window and sizing the document invalidated, so the first
        // UpdateBox sees just the test's own invalidation.
        ValidateRect(hwnd, nullptr);
    }
    ~Invalidation() override {
        document.reset();
        DestroyWindow(hwnd);
    }
    // Answers the bounding box of the update region and empties the region, so successive calls
    // report separate invalidations. With nothing invalid the box is all zeros.
    VqRect UpdateBox() {
        RECT r{};
        GetUpdateRect(hwnd, &r, FALSE);
        ValidateRect(hwnd, nullptr);
        return VqRect(r.left, r.top, r.right, r.bottom);
    }

    FakeEngineServices services;
    KitTestEnvironment kit;
    HWND hwnd = nullptr;
    std::unique_ptr<foDocument> document;
};

TEST_F(Invalidation, WithoutARectangleTheVisiblePartIsInvalidated) {
    // With the origin at 500 the window shows 500 to 800 of the 1000 high document, so document
    // rows 550 to 600 become window rows 50 to 100.
    document->GetWindow(1)->SetOrigin({0, 500});
    document->Invalidate(0, nullptr);
    EXPECT_EQ(UpdateBox(), VqRect(0, 0, 400, 300));
    const VqRect part(0, 550, 100, 600);
    document->Invalidate(0, &part);
    EXPECT_EQ(UpdateBox(), VqRect(0, 50, 100, 100));
}

TEST_F(Invalidation, NothingIsInvalidatedOnceTheDocumentIsGoingAway) {
    document->SetFlags(document->GetFlags() | foDocument::kGoingAway);
    document->Invalidate(1, nullptr);
    EXPECT_EQ(UpdateBox(), VqRect());
    document->SetFlags(document->GetFlags() & ~foDocument::kGoingAway);
}

TEST_F(Invalidation, TheViewIsInvalidatedAroundTheMainText) {
    document->InvalidateView(1);
    EXPECT_EQ(UpdateBox(), VqRect(0, 0, 400, 300));
    document->InvalidateView(0);
    const VqRect box = UpdateBox();
    EXPECT_FALSE(box.IsEmpty()); // the margins at least
}

} // namespace
