// Mapping into windows, regions and the drawing passes, checked in the pixels of a DIB section
// drawn through a VqWindow on a memory device context with a clip rectangle; the selection
// handles' geometry, iteration, hit testing and drawing.
#include "dib_canvas.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_color_attributes.h"
#include "vq_cursor_user.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_item_list.h"
#include "vq_selection_handles.h"
#include "vq_unavailable_item.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

namespace {

// A COLORREF keeps red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// notation, hence 0x0000FF for red.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF; // COLORREF
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0xFF0000;

// A white canvas with a window on it, clipped to itself. The window goes before the DC.
class Canvas : public testsupport::DibCanvas {
public:
    // The base class is built first, so dc() is ready when the window is made from it.
    explicit Canvas(int width = 64, int height = 64)
        : DibCanvas(width, height), window(std::make_unique<VqWindow>(dc(), 0)) {
        Clear();
    }
    // The old clip must go first, since it would limit the fill: DrawReversed, for one, cuts what
    // it painted out of the clip. A clip is then set again because ExcludeClipRegion throws
    // without one. The window's bounds and origin are left as they are.
    void Clear() {
        window->RemoveClip();
        FillSolidRect(dc(), VqRect(0, 0, width(), height()), kWhite);
        window->SetClipRect(VqRect(0, 0, width(), height()));
    }
    // The pixel as a COLORREF.
    uint32_t At(int x, int y) const { return ColorRef(x, y); }
    // Whether every pixel of r has colour, and none outside r (within the canvas) has it.
    bool ExactlyFilled(const VqRect& r, uint32_t colour) const {
        // The rectangle is half open: its right column and bottom row count as outside. Asking for
        // kWhite over the whole canvas therefore checks that nothing was painted.
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                if ((At(x, y) == colour) != inside)
                    return false;
            }
        return true;
    }

    std::unique_ptr<VqWindow> window;
};

class Drawing : public ::testing::Test {
protected:
    // The default back of 1 stands for no back colour attribute, so the colour 1 itself cannot be
    // requested. Bounds are in the parent's coordinates, and the child added last becomes the
    // head, the one in front.
    RecordingItem* Add(VqItem& parent, const char* name, VqRect bounds, uint32_t back = 1) {
        auto* item = new RecordingItem(name, &log);
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        if (back != 1) {
            auto* colour = new VqBackColorAttribute();
            colour->SetColorRef(back);
            item->SetAttribute(colour);
        }
        parent.AddChild(item);
        return item;
    }

    FakeEngineServices services;
    // The items write to this log through its address. The tests keep their documents as locals,
    // which are destroyed before the fixture, so the log outlives the items.
    RecordingItem::Log log;
    Canvas canvas;
};

TEST_F(Drawing, ABackColourFillsExactlyTheItemsWindowRectangle) {
    FakeDocument document;
    document.SetSizeField({64, 64});
    Add(document, "A", {10, 12, 30, 40}, kRed);
    // An item's point maps to the window by adding the bounds' corner and subtracting the origin.
    // Left is 10 + 2 - 4 = 8, top 12 + 3 - 4 = 11, right 30 + 2 - 4 = 28 and bottom 40 + 3 - 4 =
    // 39.
    canvas.window->SetBounds({2, 3, 64, 64});
    canvas.window->SetOrigin({4, 4});
    document.Draw(*canvas.window);
    EXPECT_TRUE(canvas.ExactlyFilled({8, 11, 28, 39}, kRed));
}

TEST_F(Drawing, AChildOfTheRootMapsIntoTheWindowByBoundsAndOrigin) {
    FakeDocument document;
    RecordingItem* child = Add(document, "C", {10, 20, 30, 40});
    canvas.window->SetBounds({5, 5, 64, 64});
    canvas.window->SetOrigin({0, 100});
    // Across, 10 + 5 - 0 = 15; down, 20 + 5 - 100 = -75. Points that scroll out of the window keep
    // their negative coordinates, and mapping back must return the start point.
    EXPECT_EQ(child->PointToWindow({10, 20}, *canvas.window), VqPoint(15, -75));
    EXPECT_EQ(child->RectToWindow({10, 20, 30, 40}, *canvas.window), VqRect(15, -75, 35, -55));
    EXPECT_EQ(child->RegionToWindow(VqRegion(VqRect(10, 20, 30, 40)), *canvas.window).GetBox(),
              VqRect(15, -75, 35, -55));
    EXPECT_EQ(child->PointFromWindow({15, -75}, *canvas.window), VqPoint(10, 20));
}

TEST_F(Drawing, WithoutABackColourTheFirstPassPaintsAndReportsNothing) {
    FakeDocument document;
    document.SetSizeField({64, 64});
    RecordingItem* a = Add(document, "A", {10, 10, 30, 30});
    VqItem::VqItemUpdateInfo record;
    // The first region of the record is what needs painting, the second collects what was painted.
    // An item without a back colour must add nothing to it, or the items behind it would be left
    // unpainted.
    record.first.SetRect({0, 0, 64, 64});
    a->DrawFirstPass(*canvas.window, &record);
    EXPECT_TRUE(record.second.IsEmpty());
    EXPECT_TRUE(canvas.ExactlyFilled({0, 0, 64, 64}, kWhite));
    VqRegion clip;
    // The clip must be unchanged as well, since a reversed pass takes painted areas out of it.
    ASSERT_EQ(canvas.window->GetClipRegion(clip), 1);
    EXPECT_EQ(clip.GetBox(), VqRect(0, 0, 64, 64));
}

TEST_F(Drawing, DrawPaintsTheTailFirstAndDrawReversedTheHeadFirst) {
    FakeDocument document;
    document.SetSizeField({64, 64});
    Add(document, "back", {0, 0, 40, 40}, kBlue);
    Add(document, "front", {20, 20, 60, 60}, kGreen); // the head
    log.clear();
    document.Draw(*canvas.window);
    EXPECT_EQ(canvas.At(30, 30), kGreen); // the front child painted last
    EXPECT_EQ(canvas.At(5, 5), kBlue);
    EXPECT_EQ(log, (RecordingItem::Log{"back.Draw", "front.Draw"}));

    // The first pass painted both children, so the canvas has to be white again before the
    // reversed pass can prove anything.
    canvas.Clear();
    VqItem::VqItemUpdateInfo record;
    record.first.SetRect({0, 0, 64, 64});
    log.clear();
    document.DrawReversed(*canvas.window, &record);
    EXPECT_EQ(log, (RecordingItem::Log{"front.DrawReversed", "back.DrawReversed"}));
    EXPECT_EQ(canvas.At(30, 30), kGreen); // front to back: the overlap keeps the front colour
    EXPECT_EQ(canvas.At(5, 5), kBlue);
    EXPECT_EQ(canvas.At(50, 5), kWhite);
    // The union of the two squares is not a rectangle, as its corner at 50, 5 belongs to neither,
    // so comparing boxes would not be enough. Two empty differences, one each way, prove the
    // regions equal.
    VqRegion both(VqRect(0, 0, 40, 40));
    both.Unite(VqRegion(VqRect(20, 20, 60, 60)));
    EXPECT_TRUE((both - record.second).IsEmpty());
    EXPECT_TRUE((record.second - both).IsEmpty());
    VqRegion clip;
    canvas.window->GetClipRegion(clip);
    EXPECT_FALSE(clip.Contains({30, 30})); // what was painted left the clip region
    EXPECT_TRUE(clip.Contains({50, 5}));
}

TEST_F(Drawing, HiddenChildrenAreSkippedWhereTheDocumentSkipsThem) {
    FakeDocument document;
    document.SetSizeField({64, 64});
    RecordingItem* a = Add(document, "A", {0, 0, 20, 20}, kRed);
    a->SetHidden(1);
    document.Draw(*canvas.window);
    EXPECT_EQ(canvas.At(5, 5), kRed); // a plain document draws them
    canvas.Clear();
    // Whether hidden children are skipped is decided by the document: the item is hidden in both
    // passes, and only this switch differs.
    document.skipHidden = 1;
    document.Draw(*canvas.window);
    EXPECT_EQ(canvas.At(5, 5), kWhite);
}

TEST_F(Drawing, ASelectedChildOfTheExclusiveDocumentShowsItsHandles) {
    FakeDocument document;
    document.SetSizeField({64, 64});
    RecordingItem* a = Add(document, "A", {20, 20, 50, 40});
    document.AcquireExclusive();
    document.GetSelection().Select(a, 0);
    document.Draw(*canvas.window);
    VqSelectionHandles* handles = a->GetSelectionHandles();
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles->GetSize(), 8);
    // Handles run clockwise from the top left and lie outside the item, touching its edges. With
    // size 8, the first ends at 20, 20 and so starts at 12, 12; the second is centred on (20 + 50)
    // / 2 = 35 and spans 31 to 39.
    const VqRect expected[8] = {{12, 12, 20, 20}, {31, 12, 39, 20}, {50, 12, 58, 20},
                                {50, 26, 58, 34}, {50, 40, 58, 48}, {31, 40, 39, 48},
                                {12, 40, 20, 48}, {12, 26, 20, 34}};
    for (int h = 1; h <= 8; ++h) {
        const VqRect& r = expected[h - 1];
        EXPECT_EQ(handles->GetHandleRect(h), r) << h;
        EXPECT_EQ(canvas.At(r.left, r.top), 0u) << h;             // black frame
        EXPECT_EQ(canvas.At(r.right - 1, r.bottom - 1), 0u) << h; // black frame
        EXPECT_EQ(canvas.At(r.left + 3, r.top + 3), kWhite) << h; // white fill
    }
    EXPECT_EQ(canvas.At(35, 30), kWhite); // inside the item: nothing

    canvas.Clear();
    // The item stays selected here. Losing the exclusive state alone is enough to keep the handles
    // from being drawn.
    document.ReleaseExclusive();
    document.Draw(*canvas.window);
    EXPECT_EQ(canvas.At(12, 12), kWhite);
    canvas.Clear();
    document.AcquireExclusive();
    document.GetSelection().Deselect(a); // the only selected item stays selected
    // Selecting the document is what takes the item out of the selection, since the Deselect
    // before it had no effect.
    document.GetSelection().Select(&document, 0);
    document.Draw(*canvas.window);
    EXPECT_EQ(canvas.At(12, 12), kWhite); // not selected
}

TEST_F(Drawing, HandleSizeFollowsTheHorizontalScales) {
    struct Case {
        double scale;
        int32_t size;
    } cases[] = {{1.5, 12}, {1.3, 10}, {1.1, 8}, {1.0, 8}};
    for (const Case& c : cases) {
        FakeDocument document;
        RecordingItem* a = Add(document, "A", {0, 0, 10, 10});
        a->SetScale(c.scale, 3.0, 0);
        EXPECT_EQ(a->MakeSelectionHandles(*canvas.window)->GetSize(), c.size) << c.scale;
    }
}

TEST_F(Drawing, RegionsAndHitsOfAnItem) {
    FakeDocument document;
    RecordingItem* a = Add(document, "A", {10, 10, 30, 30});
    // The item's right edge at 30 is exclusive, so a rectangle starting at 30 misses it and one
    // starting at 29 overlaps it by a single column.
    EXPECT_EQ(a->IntersectsRect({30, 10, 40, 30}), 0); // touching only
    EXPECT_EQ(a->IntersectsRect({29, 10, 40, 30}), 1);
    EXPECT_EQ(a->ContainsPoint({10, 10}), 1);
    EXPECT_EQ(a->ContainsPoint({30, 10}), 0);
    // The child's box becomes {40, -10, 50, -5} when the item's 10, 10 is subtracted, and together
    // with the item's own {10, 10, 30, 30} this spans {10, -10, 50, 30}.
    Add(*a, "C", {50, 0, 60, 5}); // a child outside the item adds to its region
    // The child's region is taken through the item's inverse transform (kept as the engine
    // has it: right for an item at 0, 0, containers override it).
    EXPECT_EQ(a->GetRegionCopy().GetBox(), VqRect(10, -10, 50, 30));
    canvas.window->SetBounds({5, 5, 64, 64});
    VqRegion inWindow;
    a->GetWindowRegion(inWindow, *canvas.window, 1);
    EXPECT_EQ(inWindow.GetBox(), VqRect(10, -10, 50, 30)); // no handle: not mapped
    a->GetWindowRegion(inWindow, *canvas.window, 0);
    EXPECT_TRUE(inWindow.IsEmpty());
    // The region is in the coordinates of the item's parent, so only the window's 5, 5 is added
    // and not the item's own 10, 10.
    EXPECT_EQ(a->RegionToWindow(VqRegion(VqRect(0, 0, 1, 1)), *canvas.window).GetBox(),
              VqRect(5, 5, 6, 6));
    EXPECT_EQ(a->RegionFromWindow(VqRegion(VqRect(5, 5, 6, 6)), *canvas.window).GetBox(),
              VqRect(0, 0, 1, 1));
}

TEST_F(Drawing, PaintBlankFillsLeavesWhite) {
    // The canvas starts red so that white pixels can only come from PaintBlank.
    FillSolidRect(canvas.dc(), VqRect(0, 0, 64, 64), kRed);
    FakeDocument document;
    RecordingItem* a = Add(document, "A", {0, 0, 10, 10});
    Add(*a, "C", {20, 20, 30, 30});
    a->PaintBlank(*canvas.window);
    EXPECT_EQ(canvas.At(25, 25), kWhite);
    EXPECT_EQ(canvas.At(5, 5), kRed); // an item with children only asks them
}

TEST_F(Drawing, ListBroadcastsSurviveAnItemLeaving) {
    FakeDocument document;
    document.SetSizeField({64, 64});
    RecordingItem* a = Add(document, "A", {0, 0, 10, 10}, kRed);
    RecordingItem* b = Add(document, "B", {20, 0, 30, 10}, kBlue);
    RecordingItem* c = Add(document, "C", {40, 0, 50, 10}, kGreen);
    VqItemList list;
    list.AddTail(a);
    list.AddTail(b);
    list.AddTail(c);
    // While a moves (and invalidates), b, the next one, leaves the list.
    a->leaveList = &list;
    // When called during a broadcast, the item removes leaver from leaveList, or itself if leaver
    // is null. Here b is the very next entry, so a loop that had saved its next position
    // beforehand would step onto a removed one.
    a->leaver = b;
    list.MoveAllBy({0, 5});
    VqRect bounds;
    a->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(0, 5, 10, 15));
    b->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(20, 0, 30, 10)); // gone before its turn
    c->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(40, 5, 50, 15));
    // Adding b back at the tail makes the order a, c, b. After the draw below, in which a removes
    // itself, c and b remain.
    list.AddTail(b);
    // While a draws, it leaves the list itself.
    a->leaveList = &list;
    a->leaver = nullptr;
    list.DrawAll(*canvas.window);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(canvas.At(5, 8), kRed);
    EXPECT_EQ(canvas.At(45, 8), kGreen);
    EXPECT_EQ(canvas.At(25, 5), kBlue);
    canvas.Clear();
    document.AcquireExclusive();
    document.GetSelection().Select(c, 0);
    list.DrawAllWithHandles(*canvas.window);
    EXPECT_EQ(canvas.At(45, 8), kGreen);
    // After the move c covers {40, 5, 50, 15}, so its bottom-right handle starts at exactly 50,
    // 15, and that pixel belongs to the black frame.
    EXPECT_EQ(canvas.At(50, 15), 0u); // c's bottom-right handle
    canvas.Clear();
    list.PaintBlankAll(*canvas.window);
    EXPECT_TRUE(canvas.ExactlyFilled({0, 0, 64, 64}, kWhite));
}

TEST(Handles, GeometryOfTheEightHandles) {
    // An odd size is raised to the next even one, 7 to 8, so that a middle handle can be centred
    // with equal halves.
    VqSelectionHandles odd({0, 0, 10, 10}, 0, 0, 0, 7, 0);
    EXPECT_EQ(odd.GetSize(), 8);
    VqSelectionHandles handles({0, 0, 100, 50}, 0, 0xFFFFFF, 0, 8, 0);
    EXPECT_EQ(handles.GetHandleRect(1), VqRect(-8, -8, 0, 0));
    // The bottom middle is centred on 50 and reaches 4 to each side, 46 to 54. The right middle is
    // centred on 25, from 21 to 29.
    EXPECT_EQ(handles.GetHandleRect(6), VqRect(46, 50, 54, 58));
    EXPECT_EQ(handles.GetHandleRect(4), VqRect(100, 21, 108, 29));
    EXPECT_EQ(handles.IsDirty(), 0);
    handles.SetBounds({0, 0, 10, 10});
    EXPECT_EQ(handles.IsDirty(), 1);
    // The fourth argument puts the handles inside the bounds, so the bottom-right one ends at 100,
    // 50 instead of starting there. Inside handles also need room: the minimum is 18 each way,
    // while outside ones manage with 1.
    VqSelectionHandles inside({0, 0, 100, 50}, 0, 0, 1, 8, 0);
    EXPECT_EQ(inside.GetHandleRect(5), VqRect(92, 42, 100, 50));
    EXPECT_EQ(inside.MinimumSize(), VqPoint(18, 18));
    EXPECT_EQ(handles.MinimumSize(), VqPoint(1, 1));
}

// Collects the handles the iterator yields, in order. Handles are numbered from 1, so 0 can mark
// the end.
std::vector<int32_t> Shown(const VqSelectionHandles& handles) {
    std::vector<int32_t> shown;
    HandleIterator it(handles);
    for (int32_t h = it.First(); h; h = it.Next())
        shown.push_back(h);
    return shown;
}

TEST(Handles, MiddlesNeedRoomAndNoHollow) {
    const std::vector<int32_t> all{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int32_t> corners{1, 3, 5, 7};
    // With inside handles of size 8, the top and bottom middles, 2 and 6, need a width of 27 and
    // vanish at 26. The side middles, 4 and 8, depend on the height in the same way. For outside
    // handles the limit is 10, so 9 is too small.
    EXPECT_EQ(Shown(VqSelectionHandles({0, 0, 26, 100}, 0, 0, 1, 8, 0)),
              (std::vector<int32_t>{1, 3, 4, 5, 7, 8}));
    EXPECT_EQ(Shown(VqSelectionHandles({0, 0, 27, 100}, 0, 0, 1, 8, 0)), all);
    EXPECT_EQ(Shown(VqSelectionHandles({0, 0, 10, 9}, 0, 0, 0, 8, 0)),
              (std::vector<int32_t>{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(Shown(VqSelectionHandles({0, 0, 9, 10}, 0, 0, 0, 8, 0)),
              (std::vector<int32_t>{1, 3, 4, 5, 7, 8}));
    // Hollow handles have no middles, however large the bounds are.
    EXPECT_EQ(Shown(VqSelectionHandles({0, 0, 500, 500}, 0, 0, 0, 8, 1)), corners);
}

TEST(Handles, HitTestAndOffsets) {
    VqSelectionHandles handles({0, 0, 100, 50}, 0, 0, 0, 8, 0);
    VqPoint offset;
    // The hit test includes the right edge, although the handle's rectangle {100, 21, 108, 29}
    // excludes it when drawn; 109 misses. The offset leads from the point to the edge the handle
    // drags: 100 - 108 = -8.
    EXPECT_EQ(handles.HitTest({108, 25}, &offset), 4); // on the right edge of handle 4
    EXPECT_EQ(offset, VqPoint(-8, 0));
    EXPECT_EQ(handles.HitTest({-8, -8}, nullptr), 1);
    EXPECT_EQ(handles.HitTest({50, 25}, nullptr), 0);
    EXPECT_EQ(handles.HitTest({109, 25}, nullptr), 0);
    // With inside handles of size 8, the first covers 0 to 8 both ways and so includes the centre
    // at 5, 5. The centre must still give 0, or a small item could not be grabbed as a whole.
    VqSelectionHandles small({0, 0, 10, 10}, 0, 0, 1, 8, 0);
    EXPECT_EQ(small.HitTest({5, 5}, nullptr), 0); // the centre wins over handle 1
    EXPECT_EQ(small.HitTest({0, 0}, nullptr), 1);
    const VqPoint p(30, 20);
    // Each offset is the handle's corner or edge minus the point: for handle 5, 100 - 30 = 70 and
    // 50 - 20 = 30. A middle handle drags one edge only, so its other coordinate stays 0, and
    // handle 0 moves nothing.
    const VqPoint offsets[9] = {{0, 0},   {-30, -20}, {0, -20},  {70, -20}, {70, 0},
                                {70, 30}, {0, 30},    {-30, 30}, {-30, 0}};
    for (int32_t h = 0; h <= 8; ++h)
        EXPECT_EQ(handles.HandleOffset(p, h), offsets[h]) << h;
    for (int32_t h = 0; h <= 9; ++h) {
        // Opposite handles share a cursor because they drag along the same line. Numbers outside 1
        // to 8 get 3.
        const int32_t expected = h == 1 || h == 5   ? 12
                                 : h == 2 || h == 6 ? 13
                                 : h == 3 || h == 7 ? 14
                                 : h == 4 || h == 8 ? 15
                                                    : 3;
        EXPECT_EQ(CursorForHandle(h), expected) << h;
    }
    // The cursors themselves are the interaction tests' business.
    const std::unique_ptr<VqCursorUser> cursor(handles.NewHandleCursor(1));
    EXPECT_NE(cursor, nullptr);
    EXPECT_EQ(handles.NewHandleCursor(0), nullptr);
}

TEST(Handles, SolidAndOutlineDrawing) {
    Canvas canvas;
    VqSelectionHandles handles({10, 10, 50, 40}, kRed, kBlue, 1, 8, 0);
    VqRegion painted;
    handles.Draw(*canvas.window, 0, &painted);
    const VqRect one = handles.GetHandleRect(1);
    EXPECT_EQ(canvas.At(one.left, one.top), kRed);
    EXPECT_EQ(canvas.At(one.left + 3, one.top + 3), kBlue);
    EXPECT_EQ(canvas.At(30, 25), kWhite);
    EXPECT_TRUE(painted.Contains({one.left, one.top}));
    EXPECT_FALSE(painted.Contains({30, 25}));
    // The corner handles lie inside the bounds, so the box of the painted region is the bounds
    // themselves, although the middle was left alone.
    EXPECT_EQ(painted.GetBox(), VqRect(10, 10, 50, 40));

    canvas.Clear();
    // The size of 9 is raised to 10, which makes the first handle {10, 10, 20, 20}. The fill shows
    // on both sides of the inner frame, at 1 and at 4.
    VqSelectionHandles hollow({10, 10, 50, 40}, kRed, kBlue, 1, 9, 1);
    hollow.Draw(*canvas.window, 0, nullptr);
    const VqRect h1 = hollow.GetHandleRect(1); // size 10: inner frame inset by 3
    EXPECT_EQ(canvas.At(h1.left + 3, h1.top + 3), kRed);
    EXPECT_EQ(canvas.At(h1.left + 1, h1.top + 1), kBlue);
    EXPECT_EQ(canvas.At(h1.left + 4, h1.top + 4), kBlue);
    EXPECT_EQ(canvas.At(30, 12), kWhite); // no middle handles

    canvas.Clear();
    // Half of the canvas turns green so that the outline crosses two backgrounds. Drawing it a
    // second time must restore both exactly, which is how it is erased.
    FillSolidRect(canvas.dc(), VqRect(0, 0, 32, 64), kGreen);
    const std::vector<uint32_t> before = canvas.Pixels();
    handles.Draw(*canvas.window, 1, nullptr);
    EXPECT_NE(canvas.Pixels(), before);
    handles.Draw(*canvas.window, 1, nullptr);
    EXPECT_EQ(canvas.Pixels(), before);
}

TEST(Window, ClipOperationsWorkInLogicalCoordinates) {
    Canvas canvas;
    // A shifted origin separates the two coordinate systems: GDI keeps the clip region in device
    // units, here {10, 20, 15, 25}, while VqWindow takes and returns logical ones, {0, 0, 5, 5}.
    SetViewportOrgEx(canvas.dc(), 10, 20, nullptr);
    canvas.window->SetClipRect({0, 0, 5, 5});
    // GetClipRgn copies into a region that must already exist, and returns 1 only if a clip is
    // set.
    HRGN raw = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(canvas.dc(), raw), 1);
    RECT box;
    GetRgnBox(raw, &box);
    DeleteObject(raw);
    EXPECT_EQ(VqRect(box.left, box.top, box.right, box.bottom), VqRect(10, 20, 15, 25));
    VqRegion clip;
    ASSERT_EQ(canvas.window->GetClipRegion(clip), 1);
    EXPECT_EQ(clip.GetBox(), VqRect(0, 0, 5, 5));
    canvas.window->ExcludeClipRegion(VqRegion(VqRect(0, 0, 5, 2)));
    canvas.window->GetClipRegion(clip);
    EXPECT_EQ(clip.GetBox(), VqRect(0, 2, 5, 5));
    {
        // The temporary clip replaces the current one and does not intersect it: its row 1 was
        // just excluded, so an intersection would be empty. Leaving the block restores the former
        // clip.
        VqWindow::TemporaryClip temporary(*canvas.window, VqRegion(VqRect(1, 1, 2, 2)));
        canvas.window->GetClipRegion(clip);
        EXPECT_EQ(clip.GetBox(), VqRect(1, 1, 2, 2));
    }
    canvas.window->GetClipRegion(clip);
    EXPECT_EQ(clip.GetBox(), VqRect(0, 2, 5, 5));
    canvas.window->RemoveClip();
    EXPECT_EQ(canvas.window->GetClipRegion(clip), 0);
    EXPECT_THROW(canvas.window->ExcludeClipRegion(VqRegion(VqRect(0, 0, 1, 1))), VqException);
    { VqWindow::TemporaryClip temporary(*canvas.window, VqRegion(VqRect(1, 1, 2, 2))); }
    EXPECT_EQ(canvas.window->GetClipRegion(clip), 0); // no clip before: none after
}

TEST_F(Drawing, TheUnavailableItemIsAHatchedBoxBothWays) {
    // Drawn with plain GDI calls as the expected picture. The comparison is pixel by pixel, so the
    // hatch must line up as well as the frame.
    Canvas reference;
    {
        const RECT r{10, 10, 40, 30};
        FillRect(reference.dc(), &r, static_cast<HBRUSH>(VqUnavailableItem::GetHatchBrush()));
        FrameRect(reference.dc(), &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    for (int reversed = 0; reversed < 2; ++reversed) {
        canvas.Clear();
        FakeDocument document;
        document.SetSizeField({64, 64});
        auto* unavailable = new VqUnavailableItem();
        unavailable->SetTranslation({10, 10});
        unavailable->SetSizeField({30, 20});
        auto* colour = new VqBackColorAttribute();
        colour->SetColorRef(kRed);
        // The red must not show in either pass, since the item paints its own box and ignores the
        // attribute.
        unavailable->SetAttribute(colour); // whatever its attributes
        document.AddChild(unavailable);
        if (reversed) {
            VqItem::VqItemUpdateInfo record;
            record.first.SetRect({0, 0, 64, 64});
            document.DrawReversed(*canvas.window, &record);
            EXPECT_EQ(record.second.GetBox(), VqRect(10, 10, 40, 30));
        } else {
            document.Draw(*canvas.window);
        }
        EXPECT_EQ(canvas.Pixels(), reference.Pixels()) << reversed;
        EXPECT_EQ(canvas.At(10, 10), 0u);
        EXPECT_EQ(canvas.At(5, 5), kWhite);
    }
    // Both calls return the same brush, so it is shared, and a caller must not delete it.
    EXPECT_EQ(VqUnavailableItem::GetHatchBrush(), VqUnavailableItem::GetHatchBrush());
}

} // namespace
