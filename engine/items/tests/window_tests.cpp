// The engine window value and item invalidation in a real window under the null driver.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

// A rectangle counts as empty only when both extents are zero. The default window has neither, so
// Bounds() throws, while {0, 0, 100, 0} has a width and can still be read.
TEST(Window, BoundsReadersRaiseOnlyWhenEmptyBothWays) {
    VqWindow window;
    EXPECT_THROW(window.Bounds(), VqException);
    window.SetBounds({0, 0, 100, 0});
    VqRect out;
    window.GetBounds(out);
    EXPECT_EQ(out, VqRect(0, 0, 100, 0));
    EXPECT_THROW(window.GetDC(), VqException); // no handle
    EXPECT_EQ(window.RectToWindow({1, 1, 2, 2}), VqRect(1, 1, 2, 2));
    window.SetBounds({5, 7, 100, 100});
    // Bounds at (5, 7) with the origin left alone shift by the corner: 1+5=6, 1+7=8, 2+5=7, 2+7=9.
    // RectFromWindow subtracts the same amounts.
    EXPECT_EQ(window.RectToWindow({1, 1, 2, 2}), VqRect(6, 8, 7, 9));
    EXPECT_EQ(window.RectFromWindow({6, 8, 7, 9}), VqRect(1, 1, 2, 2));
}

// Gives each test a real popup window of its own. SetUp leaves it visible with nothing to repaint,
// so what TakeUpdate later returns comes from the test's own calls. A test's local documents and
// windows are destroyed before TearDown destroys the handle they refer to.
class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ItemsTestWindow";
        // The result is not checked because the class stays registered for the process. When a
        // second test runs in it, this call fails and CreateWindowExA uses the class already
        // there.
        RegisterClassA(&wc);
        // Shown, but far from the screen area and never activated, so that other programs'
        // synthetic mouse input running beside the tests never lands on it.
        hwnd = CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "ItemsTestWindow", "items",
                               WS_POPUP, 20000, 20000, 400, 300, nullptr, nullptr, wc.hInstance,
                               nullptr);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(IsWindowVisible(hwnd));
        UpdateWindow(hwnd);
        // Clears what showing the window left to repaint, so tests start from an empty update
        // region.
        ValidateRect(hwnd, nullptr);
    }
    void TearDown() override { DestroyWindow(hwnd); }

    // The update region's rectangles, validated afterwards.
    std::vector<RECT> TakeUpdate() {
        std::vector<RECT> rects;
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        // FALSE keeps the query from sending an erase message. With nothing to update, the result
        // stays empty.
        if (GetUpdateRgn(hwnd, region, FALSE) != NULLREGION) {
            // The first call, without a buffer, only asks for the size in bytes. The data is a
            // header followed by nCount rectangles, which is why the count comes from the header
            // and not from the buffer size.
            const DWORD size = GetRegionData(region, 0, nullptr);
            std::vector<char> buffer(size);
            auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
            GetRegionData(region, size, data);
            const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
            rects.assign(r, r + data->rdh.nCount);
        }
        DeleteObject(region);
        // Without this the next call would return these rectangles again, mixed with the new ones.
        ValidateRect(hwnd, nullptr);
        return rects;
    }

    // The bounds place the view in the client area, and the origin is the document point shown at
    // the corner of those bounds.
    VqWindow MakeView(VqRect bounds, VqPoint origin) {
        VqWindow view(hwnd);
        view.SetBounds(bounds);
        view.SetOrigin(origin);
        return view;
    }

    FakeEngineServices services;
    // Tests hand its address to their items. As a fixture member it outlives the documents local
    // to a test body.
    RecordingItem::Log log;
    HWND hwnd = nullptr;
};

bool SameRect(const RECT& r, int l, int t, int rr, int b) {
    return r.left == l && r.top == t && r.right == rr && r.bottom == b;
}

TEST_F(RealWindowTest, ChildOfTheRootLandsAtDocumentPointPlusBoundsMinusOrigin) {
    FakeDocument document(MakeView({5, 5, 400, 300}, {0, 10}));
    auto* child = new RecordingItem("C", &log);
    child->SetTranslation({10, 20});
    child->SetSizeField({30, 40});
    document.AddChild(child);
    // Discards whatever building the tree invalidated, so the next call shows the effect of
    // Invalidate alone.
    TakeUpdate();
    child->Invalidate(1, nullptr);
    const std::vector<RECT> rects = TakeUpdate();
    ASSERT_EQ(rects.size(), 1u);
    // Left is 10+5-0=15 and top is 20+5-10=15. The size 30 by 40 then gives right 45 and bottom
    // 55.
    EXPECT_TRUE(SameRect(rects[0], 15, 15, 45, 55))
        << rects[0].left << "," << rects[0].top << "," << rects[0].right << "," << rects[0].bottom;
    VqWindow* window = child->GetWindow(1);
    EXPECT_EQ(child->PointToWindow({10, 20}, *window), VqPoint(15, 15));
    EXPECT_EQ(child->PointFromWindow({15, 15}, *window), VqPoint(10, 20));
    // The inverse subtracts the bounds and adds the origin: top 15-5+10=20, bottom 55-5+10=60.
    EXPECT_EQ(child->RectFromWindow({15, 15, 45, 55}, *window), VqRect(10, 20, 40, 60));
}

TEST_F(RealWindowTest, AParentInvalidatesExactlyItsChildren) {
    FakeDocument document(MakeView({0, 0, 400, 300}, {0, 0}));
    auto* parent = new RecordingItem("P", &log);
    parent->SetSizeField({300, 200});
    auto* a = new RecordingItem("A", &log);
    a->SetTranslation({10, 10});
    a->SetSizeField({20, 20});
    auto* b = new RecordingItem("B", &log);
    b->SetTranslation({100, 100});
    b->SetSizeField({30, 10});
    document.AddChild(parent);
    parent->AddChild(a);
    parent->AddChild(b);
    TakeUpdate();
    parent->Invalidate(1, nullptr);
    const std::vector<RECT> rects = TakeUpdate();
    // Two rectangles, not one of 300 by 200: the parent passes the call down and adds no area of
    // its own.
    ASSERT_EQ(rects.size(), 2u);
    // GDI orders a region's rectangles from top to bottom, so A comes first because it lies
    // higher, whatever the order of the children.
    EXPECT_TRUE(SameRect(rects[0], 10, 10, 30, 30));
    EXPECT_TRUE(SameRect(rects[1], 100, 100, 130, 110));

    // A hidden parent invalidates nothing, itself or below.
    parent->SetHidden(1);
    TakeUpdate();
    parent->Invalidate(1, nullptr);
    a->Invalidate(1, nullptr);
    EXPECT_TRUE(TakeUpdate().empty());

    // An explicit rectangle invalidates that area in outer coordinates.
    parent->SetHidden(0);
    TakeUpdate();
    const VqRect area(1, 2, 3, 4);
    parent->Invalidate(1, &area);
    const std::vector<RECT> one = TakeUpdate();
    ASSERT_EQ(one.size(), 1u);
    // The parent's translation, the bounds and the origin are all zero here, so the area arrives
    // unchanged.
    EXPECT_TRUE(SameRect(one[0], 1, 2, 3, 4));
}

TEST_F(RealWindowTest, DetachClearsTheSubtreeAndAttachReachesIt) {
    FakeDocument document(MakeView({0, 0, 400, 300}, {0, 0}));
    auto* parent = new RecordingItem("P", &log);
    auto* child = new RecordingItem("C", &log);
    parent->AddChild(child);
    EXPECT_EQ(child->GetWindow(0), nullptr);
    // The argument decides what a missing window means: 0 returns null, 1 throws.
    EXPECT_THROW(child->GetWindow(1), VqItemException);
    document.AddChild(parent);
    // The window is found through the root; the own windows stay empty until attached.
    EXPECT_EQ(child->GetWindow(1)->GetHandle(), hwnd);
    EXPECT_FALSE(child->GetOwnWindow().HasHandle());
    parent->AttachToWindow(*document.GetWindow(1));
    EXPECT_TRUE(parent->GetOwnWindow().HasHandle());
    EXPECT_TRUE(child->GetOwnWindow().HasHandle());

    parent->DetachFromWindow();
    EXPECT_FALSE(parent->GetOwnWindow().HasHandle());
    EXPECT_FALSE(child->GetOwnWindow().HasHandle());
    // Still a child: the parent's window is found again through the root.
    EXPECT_EQ(child->GetWindow(0)->GetHandle(), hwnd);

    VqItem* removed = document.RemoveChild(parent);
    // RemoveChild cuts the link to the root, so neither the item nor its child can find a window
    // any more. The item is handed back, and the test deletes it.
    EXPECT_EQ(removed->GetWindow(0), nullptr);
    EXPECT_EQ(child->GetWindow(0), nullptr);
    delete removed;
}

TEST_F(RealWindowTest, WindowCopiesAndAssignmentsFollowTheContextRules) {
    VqWindow window(hwnd);
    HDC dc = window.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(window.GetDcState(), VqWindow::kDcFetched);
    {
        VqWindow copy(window);
        // Copy construction takes the handle but not the device context.
        EXPECT_EQ(copy.GetDcState(), VqWindow::kDcNone);
        EXPECT_EQ(copy.GetHandle(), hwnd);
        HDC own = copy.GetDC(); // fetches its own
        EXPECT_NE(own, nullptr);
        EXPECT_EQ(copy.GetDcState(), VqWindow::kDcFetched);
    }
    {
        VqWindow assigned;
        assigned = window;
        EXPECT_EQ(assigned.GetDC(), dc); // shared, borrowed
        // The state records whether this object fetched a context itself, not whether it has one.
        // A borrowed context therefore reads as kDcNone, and its fetcher stays responsible for it.
        EXPECT_EQ(assigned.GetDcState(), VqWindow::kDcNone);
    }
    window.SetWindow(hwnd);
    // Setting the handle it already has leaves the state at fetched; only the null handle below
    // resets it.
    EXPECT_EQ(window.GetDcState(), VqWindow::kDcFetched);
    EXPECT_EQ(window.RectVisible({0, 0, 10, 10}), 1);
    window.SetWindow(nullptr);
    EXPECT_EQ(window.GetDcState(), VqWindow::kDcNone);
}

} // namespace
