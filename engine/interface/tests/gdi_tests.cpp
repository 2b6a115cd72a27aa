// Windows and GDI guards: the window's screen mapping, validation and parent, the screen
// context and its measures, clipping on memory and DIB-section contexts, and guards whose
// restoring call fails.
#include "dib_canvas.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_screen_dc.h"
#include "vq_window.h"

#include <memory>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A shown top-level window with a child, both with known client areas.
class ShownWindows : public ::testing::Test {
protected:
    // The popup has no border or caption, so its client area starts at its own corner. The child's
    // client origin is therefore 40 + 10 = 50 and 30 + 20 = 50 in screen coordinates.
    void SetUp() override {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 40, 30, 300, 200, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 20, 100, 80, parent,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(child, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp stopped it early, hence the null check.
        // Destroying the parent destroys the child too, so the child needs no call of its own.
        if (parent)
            DestroyWindow(parent);
    }
    HWND parent = nullptr;
    HWND child = nullptr;
};

TEST_F(ShownWindows, ValidateAndInvalidateAllSetTheUpdateRegion) {
    VqWindow window(parent);
    EXPECT_EQ(window.InvalidateAll(FALSE), 1);
    // With a null rectangle GetUpdateRect only tells whether an update region exists, and FALSE
    // keeps it from sending an erase message, so the query itself changes nothing.
    EXPECT_TRUE(GetUpdateRect(parent, nullptr, FALSE));
    window.Validate();
    EXPECT_FALSE(GetUpdateRect(parent, nullptr, FALSE));
    // The handle is meant to name no window, so that the validating call fails and the wrapper has
    // to turn that failure into an exception.
    VqWindow none(reinterpret_cast<HWND>(static_cast<intptr_t>(0x7FFF0)));
    EXPECT_THROW(none.Validate(), VqException);
}

TEST_F(ShownWindows, ScreenMappingAndParent) {
    VqWindow window(child);
    // The expected point comes from Windows itself, so the test holds wherever the windows really
    // end up.
    POINT expected{7, 9};
    ClientToScreen(child, &expected);
    const VqPoint screen = window.ClientToScreen(VqPoint(7, 9));
    EXPECT_EQ(screen.x, expected.x);
    EXPECT_EQ(screen.y, expected.y);
    EXPECT_EQ(window.ScreenToClient(screen).x, 7);

    POINT origin{0, 0};
    ClientToScreen(child, &origin);
    // Every edge moves by the client origin and the size of 29 by 38 is kept. With the origin at
    // (50, 50) the result is left 51, top 52, right 80, bottom 90.
    const VqRect moved = window.ClientRectToScreen(VqRect(1, 2, 30, 40));
    EXPECT_EQ(moved.left, origin.x + 1);
    EXPECT_EQ(moved.top, origin.y + 2);
    EXPECT_EQ(moved.right, origin.x + 30);
    EXPECT_EQ(moved.bottom, origin.y + 40);

    EXPECT_EQ(window.GetParentWindow().GetHandle(), parent);
    EXPECT_EQ(VqWindow(parent).GetParentWindow().GetHandle(), nullptr);
}

TEST(ScreenDC, ContextAndMeasures) {
    {
        VqScreenDC screen;
        ASSERT_NE(screen.GetDC(), nullptr);
        // The state stays kDcNone although the object does hold a context.
        EXPECT_EQ(screen.GetDcState(), VqWindow::kDcNone);
        int32_t x = 0, y = 0;
        GetScreenPixelsPerInch(x, y);
        EXPECT_EQ(x, GetDeviceCaps(screen.GetDC(), LOGPIXELSX));
        EXPECT_EQ(y, GetDeviceCaps(screen.GetDC(), LOGPIXELSY));
        EXPECT_GT(x, 0);
    }
    const int depth = GetScreenColorDepth();
    EXPECT_TRUE(depth == 4 || depth == 8 || depth == 24) << depth;
}

TEST(ScreenDC, ColorDepthOfBitsAndPlanes) {
    struct Case {
        int bits, planes, depth;
    };
    // The depth does not follow from the product alone: 16 bits in one plane give 24, while 8 bits
    // in two planes, also 16 in product, give 4.
    const Case cases[] = {{16, 1, 24}, {4, 1, 4},   {1, 4, 4},   {1, 1, 4}, {2, 1, 4},
                          {8, 1, 8},   {24, 1, 24}, {32, 1, 24}, {8, 2, 4}, {1, 8, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(ColorDepthOf(c.bits, c.planes), c.depth) << c.bits << " bits, " << c.planes;
}

// The clip operations on a memory context and on a DIB section.
class ContextKinds : public ::testing::TestWithParam<bool> {
protected:
    // The parameter picks the context: true borrows the canvas's, false creates a memory context.
    // Only the created one is stored in owned, so the destructor never deletes the canvas's
    // context.
    ContextKinds() {
        if (GetParam()) {
            canvas = std::make_unique<testsupport::DibCanvas>(64, 64);
            dc = canvas->dc();
        } else {
            dc = CreateCompatibleDC(nullptr);
            owned = dc;
        }
    }
    ~ContextKinds() override {
        if (owned)
            DeleteDC(owned);
    }
    std::unique_ptr<testsupport::DibCanvas> canvas;
    HDC dc = nullptr;
    HDC owned = nullptr;
};

TEST_P(ContextKinds, ClipRectFollowsTheViewportOrigin) {
    VqWindow window(dc, 0);
    // Clip regions are kept in device units, so the logical square 0 to 5 has to arrive as 10 to
    // 15 across and 20 to 25 down.
    SetViewportOrgEx(dc, 10, 20, nullptr);
    window.SetClipRect(VqRect(0, 0, 5, 5));
    // GetClipRgn fills a region that already exists, so an empty one is made first. It reports the
    // clip that was set, not the visible area, so the tiny bitmap of a new memory context does not
    // shrink the box.
    HRGN device = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(dc, device), 1);
    RECT box;
    GetRgnBox(device, &box);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.right, 15);
    EXPECT_EQ(box.bottom, 25);
    DeleteObject(device);
    VqRegion logical;
    // Reading back through the wrapper must undo the viewport offset and give the logical
    // rectangle again.
    ASSERT_EQ(window.GetClipRegion(logical), 1);
    const VqRect bounds = logical.GetBox();
    EXPECT_EQ(bounds, VqRect(0, 0, 5, 5));
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

TEST_P(ContextKinds, TemporaryClipLeavesNoClipWhereThereWasNone) {
    VqWindow window(dc, 0);
    window.RemoveClip();
    {
        // The inner scope ends the guard's life. Its destructor has to bring back the state of
        // having no clip at all (result 0), which differs from having an empty clip region (result
        // 1).
        VqWindow::TemporaryClip clip(window, VqRegion(VqRect(1, 1, 4, 4)));
        VqRegion inside;
        EXPECT_EQ(window.GetClipRegion(inside), 1);
    }
    VqRegion after;
    EXPECT_EQ(window.GetClipRegion(after), 0);
    EXPECT_THROW(window.ExcludeClipRegion(VqRegion(VqRect(0, 0, 1, 1))), VqException);
}

TEST_P(ContextKinds, AGuardWhoseContextWentAwayStillReturns) {
    HDC doomed = CreateCompatibleDC(dc);
    ASSERT_NE(doomed, nullptr);
    {
        VqTextColor color(doomed, 0x0000FF);
        VqBackgroundMode mode(doomed, TRANSPARENT);
        VqGdiSelector pen(doomed, CreatePen(PS_SOLID, 1, 0), 1);
        // The context is deleted while three guards still refer to it. They are then destroyed in
        // reverse order, pen first. An exception leaving one of these destructors would end the
        // program, so reaching the last line is the check.
        ASSERT_TRUE(DeleteDC(doomed));
    } // each restore fails; the destructors report and return
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(MemoryAndDib, ContextKinds, ::testing::Values(false, true));

TEST(WindowBounds, EmptyOnlyWhenEmptyBothWays) {
    VqWindow window;
    // A height of 0 with a width of 100 still counts as bounds; only a rectangle with both at 0
    // makes Bounds throw.
    window.SetBounds(VqRect(0, 0, 100, 0));
    EXPECT_EQ(window.Bounds(), VqRect(0, 0, 100, 0));
    window.SetBounds(VqRect(0, 0, 0, 0));
    EXPECT_THROW(window.Bounds(), VqException);
}

} // namespace
