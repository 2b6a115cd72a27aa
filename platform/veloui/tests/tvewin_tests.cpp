// The text window: sizes, fonts, magnification, drawing and lifetime.
#include "dib_canvas.h"
#include "tvewin.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// 32 lies 4 from both 28 and 36 and goes to 28, while 33 is nearer to 36. Sizes outside the range
// end at 8 or 72, and the largest int checks that the distance arithmetic copes with extremes.
TEST(TextSizes, NearestPointSizesTieToTheSmaller) {
    const std::pair<int, int> cases[] = {{7, 8},   {8, 8},    {13, 12}, {15, 14},        {32, 28},
                                         {33, 36}, {100, 72}, {-5, 8},  {0x7FFFFFFF, 72}};
    for (auto [in, out] : cases)
        EXPECT_EQ(TveGetNearestPointSize(in), out) << in;
}

using Dib = testsupport::DibCanvas;

class TextWindow : public testing::Test {
protected:
    void SetUp() override {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        RECT r{0, 0, 300, 200};
        tve =
            TveWindowCreate(WS_CHILD | WS_VISIBLE, &r, parent, 42, GetModuleHandleA(nullptr), 6, 1);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(tve, nullptr);
        hwnd = TveWindowGetWindow(tve);
    }
    // The object goes before the parent, because destroying the parent would also destroy its
    // child window.
    void TearDown() override {
        TveWindowDestroy(tve);
        DestroyWindow(parent);
    }
    // Asks the window for its font, so the tests check what it really reports. The font handle
    // still belongs to the window and must not be deleted here.
    LOGFONTA Font() {
        HFONT f = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
        LOGFONTA lf{};
        GetObjectA(f, sizeof lf, &lf);
        return lf;
    }
    // Expected heights are computed from the screen's own vertical resolution, so the tests hold
    // at any display scaling.
    static int Dpi() {
        HDC screen = GetDC(nullptr);
        int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return dpi;
    }
    HWND parent = nullptr;
    TveWindow* tve = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(TextWindow, FontFollowsSizeStyleAndMagnification) {
    EXPECT_EQ(GetDlgCtrlID(hwnd), 42);
    EXPECT_EQ(GetParent(hwnd), parent);
    LOGFONTA lf = Font();
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // The height is in hundredths of a point, hence 7200 for 72 points to the inch. 10 points at
    // 96 dots per inch give -13; the minus sign asks for character height rather than cell height.
    EXPECT_EQ(lf.lfHeight, -MulDiv(1000, Dpi(), 7200));
    // Style 15 sets four bits at once; the checks below expect bold, italic, underline and
    // strikeout from it.
    ASSERT_TRUE(TveSetDefaultFont(hwnd, "Arial", 10, 15, RGB(0, 0, 0)));
    ASSERT_TRUE(TveSetMagnification(hwnd, 200));
    lf = Font();
    EXPECT_EQ(lf.lfHeight, -MulDiv(2000, Dpi(), 7200));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_TRUE(lf.lfUnderline);
    EXPECT_TRUE(lf.lfStrikeOut);
    // 10 percent is raised to the lower limit of 25, so 10 points become 2.5, written as 250
    // hundredths.
    TveSetMagnification(hwnd, 10);
    EXPECT_EQ(Font().lfHeight, -MulDiv(250, Dpi(), 7200));
    // 1000 percent is cut to the upper limit of 400, which makes 40 points.
    TveSetMagnification(hwnd, 1000);
    EXPECT_EQ(Font().lfHeight, -MulDiv(4000, Dpi(), 7200));
    // 13 points snap to 12, and the magnification of 400 set before outlives the change of font:
    // 12 * 400 is 4800 hundredths.
    TveSetDefaultFont(hwnd, "Arial", 13, 0, 0);
    EXPECT_EQ(Font().lfHeight, -MulDiv(12 * 400, Dpi(), 7200));
}

TEST_F(TextWindow, SettersAnswerZeroForOtherWindowsAndTextReadsBack) {
    EXPECT_FALSE(TveSetText(parent, "x"));
    EXPECT_FALSE(TveSetBackColor(parent, 0));
    EXPECT_FALSE(TveSetMagnification(nullptr, 100));
    EXPECT_FALSE(TveSetDefaultFont(parent, "Arial", 10, 0, 0));
    ASSERT_TRUE(TveSetText(hwnd, "hello there"));
    // Six bytes hold five characters and the terminator; the answer counts only the characters.
    char buffer[6];
    EXPECT_EQ(SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 5);
    EXPECT_STREQ(buffer, "hello");
}

TEST_F(TextWindow, PrintClientDrawsBackgroundInTheMarginAndTextColourInTheText) {
    TveSetBackColor(hwnd, RGB(10, 200, 30));
    TveSetDefaultFont(hwnd, "Arial", 20, 0, RGB(200, 0, 0));
    TveSetText(hwnd, "MMMM");
    Dib dib(300, 200);
    SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dib.dc()), PRF_CLIENT);
    // The first six rows are margin over the full width, so one pixel of another colour there
    // fails the test.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(dib.ColorRef(x, y), RGB(10, 200, 30)) << x << "," << y;
    int ink = 0;
    // Counts only pixels of the exact text colour. Smoothed glyph edges have mixed colours, so the
    // test asks for a modest minimum and not for an exact number.
    for (int y = 6; y < 60; ++y)
        for (int x = 6; x < 150; ++x)
            ink += dib.ColorRef(x, y) == RGB(200, 0, 0);
    EXPECT_GT(ink, 20);
}

TEST_F(TextWindow, SixEqualWordsTwoWordsWideDrawThreeBands) {
    // Words are measured in the window's own font, so the width chosen below suits whatever font
    // the system supplies.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    SIZE two{}, one{};
    GetTextExtentPoint32A(dc, "MMM MMM", 7, &two);
    GetTextExtentPoint32A(dc, "MMM", 3, &one);
    // The window's font has to be out of the device context before that is deleted, since the
    // window goes on using it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Room for two words and a blank, not three.
    int width = two.cx + one.cx / 2 + 12;
    // Half a word of spare room keeps a third word from fitting, and the 12 allows for six pixels
    // of margin on each side.
    SetWindowPos(hwnd, nullptr, 0, 0, width, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    TveSetText(hwnd, "MMM MMM MMM MMM MMM MMM");
    Dib dib(width, 200);
    SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dib.dc()), PRF_CLIENT);
    int bands = 0;
    bool inInk = false;
    // A band begins at a row with ink that follows a row without. Capital M has no separate parts
    // above or below, so each line of text makes one band.
    for (int y = 0; y < 200; ++y) {
        bool ink = false;
        for (int x = 0; x < width && !ink; ++x)
            ink = dib.ColorRef(x, y) == RGB(0, 0, 0);
        bands += ink && !inInk;
        inInk = ink;
    }
    EXPECT_EQ(bands, 3);
}

// Once its window is gone the object reports a null window and refuses to be moved, yet it must
// still accept TveWindowDestroy from TearDown.
TEST_F(TextWindow, AWindowDestroyedFirstLeavesTheObjectSafe) {
    DestroyWindow(hwnd);
    EXPECT_EQ(TveWindowGetWindow(tve), nullptr);
    EXPECT_FALSE(TveSetText(hwnd, "late"));
    EXPECT_EQ(TveWindowDeferWindowPos(tve, nullptr, nullptr, 0, 0, 1, 1, 0), nullptr);
    // TearDown frees the object.
}

TEST_F(TextWindow, DeferWindowPosMovesAtOnceWithoutABatch) {
    EXPECT_EQ(
        TveWindowDeferWindowPos(tve, nullptr, nullptr, 5, 7, 50, 60, SWP_NOZORDER | SWP_NOACTIVATE),
        nullptr);
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Treats the rectangle as two points and turns screen positions into the parent's client
    // positions. The bottom is then 7 + 60 = 67.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 67);
    HDWP batch = BeginDeferWindowPos(1);
    // The returned handle replaces the old one, because the system may move a batch to a larger
    // structure as it grows.
    batch =
        TveWindowDeferWindowPos(tve, batch, nullptr, 9, 9, 50, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_NE(batch, nullptr);
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    // The window still stands at 5 here; only EndDeferWindowPos below applies the move to 9.
    EXPECT_EQ(r.left, 5);
    EndDeferWindowPos(batch);
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 9);
}

} // namespace
