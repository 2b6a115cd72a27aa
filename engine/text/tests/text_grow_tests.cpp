// Auto-grow and the text areas of real texts: growth and shrinking by the rule's thresholds,
// exclusions, growth upward, suspended layout, columns, the main text and re-entry.
#include "text_scene.h"

#include <gtest/gtest.h>

namespace {

// A free text box of the width with three lines of a fixed 20-pixel height, growing.
struct GrowingBox {
    GrowingBox(TextScene& scene, int32_t top, int32_t height)
        : text(scene.AddText(VqRect(20, top, 320, top + height), "one\rtwo\rthree")) {
        // The leading is set while everything is selected so that it covers all three lines; the
        // selection is then collapsed again.
        text->SelectAll(0);
        text->SetLeading(15, 0, 0); // 20 pixels at 96 dpi
        text->SetSelection(0, 0, 0);
        text->SetAutoGrow(1);
        // Switching growth on and changing the leading may already have altered the height, so the
        // requested one is set again last.
        Resize(height);
    }
    int32_t Content() { return pgTotalTextHeight(text->GetKitObject(), 1); }
    // The step is 35 % of the first line's height with the fraction cut off, so a 20-pixel line
    // gives 7. Expected heights in the tests are the content plus this step.
    int32_t Step() {
        select_pair range{0, 0};
        KitRect line{};
        pgTextRect(text->GetKitObject(), &range, 0, 0, &line);
        return static_cast<int32_t>((line.bottom - line.top) * 0.35);
    }
    VqRect Bounds() {
        VqRect r;
        text->GetBounds(r);
        return r;
    }
    void Resize(int32_t height) {
        VqRect r = Bounds();
        r.bottom = r.top + height;
        text->SetBounds(r, 0, 0);
        // No text has a height of -1, so the next AutoGrow cannot take the content for unchanged.
        text->lastTextHeight = -1;
    }
    VqKitText* text;
};

TEST(TextAutoGrow, ABoxAsHighAsItsContentGrowsByOneStep) {
    TextScene scene;
    GrowingBox box(scene, 20, 100);
    const int32_t content = box.Content();
    ASSERT_EQ(60, content);
    box.Resize(content);
    box.text->AutoGrow(0, 0, 0);
    // A box that only just fits its content still grows, from 60 to 60 + 7 = 67, and the top edge
    // stays where it was.
    EXPECT_EQ(content + box.Step(), box.Bounds().Height());
    EXPECT_EQ(20, box.Bounds().top);
}

TEST(TextAutoGrow, ShrinksBelowThreeQuartersOnlyWhenAllowed) {
    TextScene scene;
    GrowingBox box(scene, 20, 100);
    const int32_t content = box.Content(); // 60: 75 % of 80
    box.Resize(81);                        // 74 %
    // The first argument allows shrinking. With 0 the box stays at 81 although the text fills less
    // than three quarters of it; with 1 it drops to 60 + 7 = 67.
    box.text->AutoGrow(0, 0, 0);
    EXPECT_EQ(81, box.Bounds().Height());
    box.text->lastTextHeight = -1;
    box.text->AutoGrow(1, 0, 0);
    EXPECT_EQ(content + box.Step(), box.Bounds().Height());
    box.Resize(80); // exactly 75 %
    box.text->AutoGrow(1, 0, 0);
    EXPECT_EQ(80, box.Bounds().Height());
}

TEST(TextAutoGrow, AnExclusionBelowTheTextIsCovered) {
    TextScene scene;
    GrowingBox box(scene, 20, 100);
    VqRect page, visible;
    box.text->GetAreaBounds(page, visible);
    // The hole runs from 120 to 150 below the page top, past both the 60 pixels of text and the
    // box height of 100. The height is then taken from the bottom of the hole: 150 + 7 = 157.
    const KitRect hole{page.top + 120, page.left, page.top + 150, page.left + 40};
    pgInsertExclusion(box.text->GetKitObject(), &hole, 0, 0, 0);
    box.text->AutoGrow(0, 0, 0);
    EXPECT_EQ(150 + box.Step(), box.Bounds().Height());
}

TEST(TextAutoGrow, GrowingUpwardKeepsTheBottomEdge) {
    TextScene scene;
    GrowingBox box(scene, 300, 40);
    // Direction 1 grows upward. The bottom stays at 300 + 40 = 340 and the top moves to 340 - 60 -
    // 7 = 273.
    box.text->growDirection = 1;
    box.text->AutoGrow(0, 0, 0);
    const VqRect r = box.Bounds();
    EXPECT_EQ(340, r.bottom);
    EXPECT_EQ(340 - box.Content() - box.Step(), r.top);
}

TEST(TextAutoGrow, SuspendedLayoutChangesNeitherSizeNorAreas) {
    TextScene scene;
    GrowingBox box(scene, 20, 30);
    VqRect pageBefore, visible;
    box.text->GetAreaBounds(pageBefore, visible);
    // The flag is set only after the box is built. At 30 pixels high with 60 pixels of text the
    // box would otherwise grow, so an unchanged height shows that the flag was obeyed.
    scene.document->SetFlags(foDocument::kLayoutSuspended);
    box.text->AutoGrow(1, 0, 0);
    box.text->ApplyVisibleArea();
    EXPECT_EQ(30, box.Bounds().Height());
    VqRect pageAfter;
    box.text->GetAreaBounds(pageAfter, visible);
    EXPECT_EQ(pageBefore, pageAfter);
    scene.document->SetFlags(0);
}

TEST(TextAutoGrow, NoDirectionAndReentryDoNothing) {
    TextScene scene;
    GrowingBox box(scene, 20, 30);
    box.text->growDirection = 0;
    box.text->AutoGrow(1, 0, 0);
    EXPECT_EQ(30, box.Bounds().Height());
    box.text->growDirection = 2;
    // growBusy marks a growth in progress, and AutoGrow does nothing while it is set. The same
    // call after clearing it changes the height, which proves that the flag alone held it back.
    box.text->growBusy = 1;
    box.text->AutoGrow(1, 0, 0);
    EXPECT_EQ(30, box.Bounds().Height());
    box.text->growBusy = 0;
    box.text->AutoGrow(1, 0, 0);
    EXPECT_NE(30, box.Bounds().Height());
    // Growth with the same height and onlyWhenChanged does nothing.
    box.Resize(30);
    box.text->lastTextHeight = box.Content();
    // The third argument skips the work when the content height equals lastTextHeight. The box is
    // too small here, so only that comparison keeps it at 30.
    box.text->AutoGrow(1, 0, 1);
    EXPECT_EQ(30, box.Bounds().Height());
}

// A page that grows its child's text again from inside the size request.
class ReenteringPage : public PageItem {
public:
    // AutoGrow asks the parent for the new size through this method, which calls AutoGrow on the
    // same text again before the base class does the resizing. Unless the inner call returns at
    // once, the two would call each other without end. Resetting lastTextHeight makes sure that
    // the height comparison is not what stops it.
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override {
        ++requests;
        if (auto* text = dynamic_cast<VqKitText*>(child)) {
            text->lastTextHeight = -1;
            text->AutoGrow(1, 0, 0);
        }
        return PageItem::ResizeForChild(child, size, answer, ignoreRelative, rect);
    }
    int requests = 0;
};

TEST(TextAutoGrow, AGrowthThatReentersItselfResizesOnce) {
    TextScene scene;
    auto* page = new ReenteringPage();
    scene.document->AddChild(page);
    page->SetBounds(VqRect(0, 0, 600, 800), 0, 0);
    VqKitText* text = scene.AddTextTo(*page, VqRect(10, 10, 210, 30), "one\rtwo\rthree\rfour");
    text->SetBounds(VqRect(10, 10, 210, 30), 0, 0);
    // The setup above may have sent size requests of its own, so counting starts here.
    page->requests = 0;
    text->lastTextHeight = -1;
    text->AutoGrow(1, 0, 0);
    EXPECT_EQ(1, page->requests);
    // The flag must be released when the growth ends, or the text would never grow again.
    EXPECT_EQ(0, text->growBusy);
    VqRect r;
    text->GetBounds(r);
    EXPECT_GT(r.Height(), 20);
}

TEST(TextAutoGrow, ScalesAtTheirLimits) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 210, 60), "scaled text that wraps a little");
    DibCanvas canvas(600, 800, 0xFFFFFF);
    // The values put extremes into the two 16-bit halves: 0x7FFF0001, for instance, is 32767 over
    // 1. The getter must return each one as it was set, while growing, drawing and the region only
    // have to return.
    for (int32_t scale : {0, -1, 0x7FFF0001, 0x00017FFF, static_cast<int32_t>(0x80000001u),
                          0x0001FFFF, 0x7FFFFFFF}) {
        text->SetScalingFactor(scale, 1);
        EXPECT_EQ(scale, text->GetScalingFactor());
        text->lastTextHeight = -1;
        text->AutoGrow(1, 0, 0);
        text->DrawFirstPass(canvas.Window(), nullptr);
        VqRegion region;
        text->GetRegion(region);
    }
}

TEST(TextAutoGrow, TheMainTextTellsItsParentAndKeepsItsBounds) {
    TextScene scene;
    VqKitText* main = FillMainText(*scene.document, "a\rb\rc\rd");
    main->SetAutoGrow(1);
    VqRect before;
    main->GetBounds(before);
    scene.document->notifications.clear();
    main->lastTextHeight = -1;
    main->AutoGrow(1, 0, 0);
    VqRect after;
    main->GetBounds(after);
    EXPECT_EQ(before, after);
    // The main text does not resize itself: it sends its parent a single notification, 1026, and
    // leaves its own bounds alone. Those from the setup were cleared above so that only this
    // growth is counted.
    ASSERT_EQ(1u, scene.document->notifications.size());
    EXPECT_EQ(1026u, scene.document->notifications[0]);
    // While an archive pass runs the parent is not told.
    scene.document->notifications.clear();
    scene.document->SetFlags(foDocument::kArchivePass);
    main->lastTextHeight = -1;
    main->AutoGrow(1, 0, 0);
    EXPECT_TRUE(scene.document->notifications.empty());
    scene.document->SetFlags(0);
}

TEST(TextAreas, TwoColumnsShareTheirPage) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(0, 0, 400, 300), "columns");
    text->SetColumns(2, 10, 0);
    int32_t width = 0, gap = 0;
    EXPECT_EQ(2, text->GetColumnLayout(width, gap));
    // Two columns share what the gap leaves: (400 - 10) / 2 = 195. The bounds of the page shape
    // then run from 0 to 195 + 10 + 195 = 400.
    EXPECT_EQ(195, width);
    EXPECT_EQ(10, gap);
    // The page shape holds the two columns side by side.
    VqKitText::PgRecUser head(text->GetKitObject(), 1);
    KitRect bounds{};
    pgShapeBounds(head->pageArea, &bounds);
    EXPECT_EQ(0, bounds.left);
    EXPECT_EQ(400, bounds.right);
    // One column again: the page is one rectangle.
    text->SetColumns(0, 0, 0);
    EXPECT_EQ(1, text->GetColumns());
}

TEST(TextAreas, MovingAndLockedGeometry) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 110, 60), "moved");
    text->MoveAreaTo(VqPoint(50, 70));
    VqRect page, visible;
    text->GetAreaBounds(page, visible);
    EXPECT_EQ(VqPoint(50, 70), visible.TopLeft());
    // The kit's page follows a move of the item.
    text->SetBounds(VqRect(30, 40, 130, 90), 0, 0);
    text->GetAreaBounds(page, visible);
    EXPECT_EQ(VqPoint(30, 40), page.TopLeft());
    // The main text refuses hints and answers absolute zeros.
    VqKitText* main = scene.AddMainText();
    VqGeometryHint l(2, 5), t(2, 5), r(3, 5), b(4, 5);
    // A refusal returns 0 and also overwrites the hints, leaving kind 1 and value 0. The last call
    // therefore passes those rewritten hints to an ordinary text, which accepts them.
    EXPECT_EQ(0, main->AcceptGeometryHints(l, t, r, b));
    EXPECT_EQ(1, l.kind);
    EXPECT_EQ(0, b.value);
    EXPECT_EQ(1, text->AcceptGeometryHints(l, t, r, b));
}

} // namespace
