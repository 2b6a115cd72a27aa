// Containers in a document: anchoring to the host text, cursors, trackers and border hits,
// the selection band and the drawing passes, checked in the fakes' logs and DIB pixels.
#include "container_fixture.h"

#include "archive_bytes.h"
#include "dib_canvas.h"
#include "vq_dword_array.h"
#include "vq_archive.h"
#include "vq_gdi_guards.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_layout_attributes.h"
#include "vq_memory_stream.h"
#include "vq_property_request.h"
#include "vq_selection_handles.h"
#include "vq_tracker.h"

#include <algorithm>

namespace {

using H = VqGeometryHint;

// Builds the scene shared by the anchoring tests: a narrow noting main text whose second paragraph
// wraps over many lines, and a frame over it whose vertical position attribute holds an anchor
// chosen by the test. A test moves the frame and then compares the anchor with 999 or with the
// paragraph start the kit reports.
class Anchoring : public ContainerTest {
protected:
    // The first paragraph takes offsets 0 to 16, its return included, so the second starts at 17.
    // Its twelve repeats of 23 characters end before offset 293, and the whole text has 301
    // characters.
    void SetUp() override {
        ContainerTest::SetUp();
        std::string text = "First paragraph.\r";
        for (int i = 0; i < 12; ++i)
            text += "second paragraph words ";
        text += "\rThird.\r";
        main = NoteMainText(text, {0, 0, 120, 600});
        frame = AddFrame({10, 40, 60, 80});
        frame->SetGeometryHints(H(1, 10), H(4, 0), H(3, 50), H(3, 40), 0, 0);
        // 999 lies past the end of the 301 characters, so no paragraph can start there. An anchor
        // that still reads 999 was left alone, and any other value was computed during the move.
        position = new VqVerticalPositionAttribute(999);
        frame->SetAttribute(position);
        // Drops the notices recorded while the scene was built, so the tests can count those of
        // their own moves.
        ClearLogs();
    }
    // The character the kit finds under a container's wrap rectangle at location.
    int32_t CharUnder(const VqPoint& location) {
        VqRect exclusion;
        frame->GetExclusionRect(exclusion);
        // The wrap rectangle stands 8 pixels outside the frame, and its top left corner decides
        // the anchor. A frame at (10, 140) is therefore looked up at (2, 132).
        const VqPoint corner(location.x - 8, location.y - 8);
        return main->CharOffsetAtPoint(corner);
    }
    int32_t ParagraphOf(int32_t offset) { return ParagraphStart(*main, offset); }
    // Passes no size, so the move changes the location alone.
    void MoveTo(const VqPoint& location) { frame->MoveAndResize(&location, nullptr, 0, 1); }
    // Asks the frame for the attribute on every call instead of using the pointer kept in
    // position, so a test sees what the frame holds now. The answer is null when the frame has no
    // such attribute.
    VqVerticalPositionAttribute* Position() {
        return dynamic_cast<VqVerticalPositionAttribute*>(
            frame->FindAttribute(VqVerticalPositionAttribute::kId));
    }

    // Plain pointers into the document's tree. The fixture deletes none of them, so a test that
    // takes one out must put it back or own it.
    NotingText* main = nullptr;
    VqFrameContainer* frame = nullptr;
    VqVerticalPositionAttribute* position = nullptr;
};

// The frame starts at top 40. The move to 43 stays within the tolerance and leaves both the anchor
// and the notice log untouched; the move from 43 to 140 goes well beyond it and anchors the frame
// anew.
TEST_F(Anchoring, ThreePixelsKeepTheAnchorAndFourReanchor) {
    MoveTo({10, 43});
    EXPECT_EQ(Position()->anchor, 999);
    EXPECT_TRUE(document->NoticesOf(1).empty());
    MoveTo({10, 140});
    const int32_t expected = ParagraphOf(CharUnder({10, 140}));
    EXPECT_EQ(Position()->anchor, expected);
    // Keeps the comparison above meaningful: if the lookup itself gave 999, an anchor that never
    // changed would pass.
    EXPECT_NE(expected, 999);
    ASSERT_EQ(document->NoticesOf(1).size(), 1u);
    const NoticedDocument::Notice notice = document->NoticesOf(1)[0];
    EXPECT_TRUE(notice.hasRect);
    // 10 - 8 = 2 and 140 - 8 = 132.
    EXPECT_EQ(notice.rect.TopLeft(), VqPoint(2, 132)); // the wrap rectangle, standoff 8
    // Invalidated compares whole pairs, so a call for another range, even an overlapping one, does
    // not satisfy this.
    EXPECT_TRUE(main->Invalidated(0, -1));
}

// The same move is made twice. With the location locked it is dropped and the top stays at 40;
// under the suspended layout flag it goes through and the top becomes 200.
TEST_F(Anchoring, ALockedLocationIgnoresARelayoutMoveUnlessLayoutIsSuspended) {
    frame->SetAttribute(new VqLockLocationAttribute(1, 1));
    MoveTo({10, 200});
    EXPECT_EQ(Bounds(*frame).top, 40);
    {
        // The flag is set for this block alone. The janitor takes it back at the closing brace,
        // which the last check of the test relies on.
        DocumentFlagJanitor suspend(document.get(), foDocument::kLayoutSuspended, 1);
        MoveTo({10, 200});
    }
    EXPECT_EQ(Bounds(*frame).top, 200);
    EXPECT_FALSE(document->HasFlag(foDocument::kLayoutSuspended));
}

// The first move is long enough to anchor the frame anew, but the flag uses it up: the anchor
// stays and the flag falls to 0. The second move then finds no flag and anchors as usual.
TEST_F(Anchoring, SkipOnceWorksOnce) {
    Position()->skipOnce = 1;
    MoveTo({10, 140});
    EXPECT_EQ(Position()->anchor, 999);
    EXPECT_EQ(Position()->skipOnce, 0);
    MoveTo({10, 240});
    EXPECT_EQ(Position()->anchor, ParagraphOf(CharUnder({10, 240})));
}

TEST_F(Anchoring, TheAnchorPositionIsTheDistanceBelowTheParagraphTop) {
    // A wrap rectangle whose top lies inside the long second paragraph.
    const VqRect first = main->GetTextRect(0, 1);
    // Offset 20 lies inside the second paragraph, which starts at 17. GetParagraphRange widens the
    // two values in place to the whole paragraph.
    int32_t start = 20, end = 21;
    main->GetParagraphRange(start, end);
    ASSERT_GT(start, 0);
    const VqRect paragraph = main->GetTextRect(start, end);
    // Guarantees that a point two lines below the paragraph's top is still inside the paragraph.
    ASSERT_GT(paragraph.Height(), 3 * first.Height());
    const int32_t wrapTop = paragraph.top + 2 * first.Height();
    frame->SetBounds({10, wrapTop + 8, 60, wrapTop + 48}, 0, 0);
    // The anchor position is measured from the wrap rectangle, so that has to follow the new
    // bounds first.
    frame->UpdateExclusionRect();
    EXPECT_EQ(frame->GetAnchorPosition(), wrapTop - paragraph.top);
    // Without a host text there is nothing to measure against.
    document->SetMainText(nullptr);
    EXPECT_EQ(frame->GetAnchorPosition(), 0);
    // Gives the text back to the document before the fixture is torn down, since the test merely
    // borrowed its place.
    document->SetMainText(main);
}

TEST_F(Anchoring, WithoutADocumentAMoveClearsThePendingFlags) {
    // RemoveChild hands the frame to the caller, so the test owns it from here. The attribute
    // stays with the frame, which keeps position valid.
    std::unique_ptr<VqItem> removed(document->RemoveChild(frame));
    position->reanchorPending = position->anchorOnLoad = position->skipOnce = 1;
    MoveTo({10, 200});
    // One sum checks that all three flags were cleared. The move has no document to anchor in, so
    // the anchor keeps its old value.
    EXPECT_EQ(position->reanchorPending + position->anchorOnLoad + position->skipOnce, 0);
    EXPECT_EQ(position->anchor, 999);
}

// ---- Events ----

TEST_F(ContainerTest, AReadOnlyDocumentShowsTheArrowAndNeitherTrackerNorBand) {
    // The frame is selected and the document holds the exclusive state before it is made
    // read-only. Feedback is first seen to be on, so the later 0 comes from the read-only state
    // and not from a missing selection.
    VqFrameContainer* frame = AddFrame({10, 10, 110, 110});
    document->GetSelection().Select(frame, 0);
    document->AcquireExclusive();
    EXPECT_EQ(frame->ShowsSelectionFeedback(), 1);
    SetReadOnly(*document, 1);
    VqWindow window;
    window.SetBounds({0, 0, 400, 600});
    VqItemEvent move(WM_MOUSEMOVE, &window, 0, 0, VqPoint(50, 50));
    frame->HandleEvent(move, kRouteTarget);
    EXPECT_EQ(services.cursorRequests, std::vector<int16_t>{1});
    EXPECT_EQ(frame->NewResizeTracker(&window, {50, 50}), nullptr);
    EXPECT_EQ(frame->ShowsSelectionFeedback(), 0);
    // Pairs with AcquireExclusive above.
    document->ReleaseExclusive();
}

TEST_F(ContainerTest, CursorsFollowTheLocksAndTheHandles) {
    // The locks and the selection flag are the input, point is where the mouse moves, and cursor
    // is the one number the services must be asked for.
    struct Case {
        int32_t sizeLock, locationLock, selected;
        VqPoint point;
        int16_t cursor;
    };
    // The frame covers 10 to 110 both ways. Unselected, a locked location turns cursor 3 into 15,
    // and a locked size as well turns it into 1. Selected, the points on the edge answer for their
    // handle: the corner (10, 10) gives 12, the middle of the right side (110, 60) gives 15 and
    // the middle of the top (60, 10) gives 13.
    const Case cases[] = {
        {0, 0, 0, {50, 50}, 3},  {0, 1, 0, {50, 50}, 15},  {1, 1, 0, {50, 50}, 1},
        {1, 0, 0, {50, 50}, 3},  {0, 0, 1, {10, 10}, 12},  {0, 0, 1, {60, 60}, 3},
        {0, 1, 1, {60, 60}, 15}, {0, 0, 1, {110, 60}, 15}, {0, 0, 1, {60, 10}, 13},
    };
    VqWindow window;
    window.SetBounds({0, 0, 400, 600});
    for (const Case& c : cases) {
        VqFrameContainer* frame = AddFrame({10, 10, 110, 110});
        frame->SetAttribute(new VqLockSizeAttribute(c.sizeLock, 1));
        frame->SetAttribute(new VqLockLocationAttribute(c.locationLock, 1));
        if (c.selected)
            document->GetSelection().Select(frame, 0);
        // Comes after the selection, so that the single cursor request expected below can only
        // stem from the mouse move.
        ClearLogs();
        VqItemEvent move(WM_MOUSEMOVE, &window, 0, 0, c.point);
        frame->HandleEvent(move, kRouteTarget);
        EXPECT_EQ(move.handled, 1);
        EXPECT_EQ(services.cursorRequests, std::vector<int16_t>{c.cursor})
            << c.sizeLock << c.locationLock << c.selected << " " << c.point.x;
        // Moves the selection to the document before the frame is deleted, which would otherwise
        // leave a selected item that no longer exists. Deleting the frame lets the next case start
        // with a fresh one in the same place.
        document->GetSelection().Select(document.get(), 0);
        delete document->RemoveChild(frame);
    }
}

TEST_F(ContainerTest, AClickInsideASelectedFrameMovesAndOnTheBandResizes) {
    // The points asked about below are in the document's coordinates, where the frame's left side
    // is at 50. The band reaches from outside that side inwards to the child.
    auto* frame = Place(new VqFrameContainer(), {50, 50, 250, 250});
    frame->SetAttribute(new VqBorderStyleAttribute(1, 1, 1, 1, 0x1111));
    document->AddChild(frame);
    auto* picture = Place(new RecordingItem(), {20, 20, 180, 180});
    frame->AddChild(picture);
    document->GetSelection().Select(frame, 0);
    EXPECT_EQ(frame->IsOnBorder({150, 150}), 0); // inside the child
    EXPECT_EQ(frame->IsOnBorder({52, 150}), 1);  // on the border
    EXPECT_EQ(frame->IsOnBorder({45, 150}), 1);  // within a handle outside
    EXPECT_EQ(frame->IsOnBorder({40, 150}), 0);  // beyond it
    EXPECT_EQ(frame->IsOnBorder({75, 150}), 1);  // between the child and the border

    VqWindow* window = frame->GetPaintWindow(1);
    VqItemEvent inside(WM_LBUTTONDOWN, window, 0, 0, VqPoint(150, 150));
    frame->HandleEvent(inside, kRouteTarget);
    EXPECT_EQ(inside.handled, 1);
    // The document's tracker moves the selection.
    ASSERT_FALSE(services.trackerLog.empty());
    EXPECT_EQ(services.trackerLog[0], "foItemMoveTracker 1");
    EXPECT_EQ(services.movedItems, std::vector<VqItem*>{frame});
    // Remembers the length of the log after the first click, so the entry at this index is the
    // first one the second click causes.
    const size_t moved = services.trackerLog.size();
    EXPECT_EQ(
        std::count(services.trackerLog.begin(), services.trackerLog.end(), "VqItemResizeTracker"),
        0);
    VqItemEvent band(WM_LBUTTONDOWN, window, 0, 0, VqPoint(52, 150));
    frame->HandleEvent(band, kRouteTarget);
    // Must stop the test on failure, because the next line reads the entry at index moved.
    ASSERT_GT(services.trackerLog.size(), moved);
    EXPECT_EQ(services.trackerLog[moved], "VqItemResizeTracker");
    // A locked size makes the tracker unavailable.
    frame->SetAttribute(new VqLockSizeAttribute(1, 1));
    EXPECT_EQ(frame->NewResizeTracker(window, {52, 150}), nullptr);
    // Keeping the aspect ratio asks for the aspect tracker.
    frame->SetAttribute(new VqLockSizeAttribute(0, 1));
    frame->SetAttribute(new VqKeepAspectRatioAttribute(1, VqPoint(2, 1)));
    // The caller owns a new tracker. The size lock was set back to 0 beforehand, since a locked
    // size yields no tracker whatever the aspect attribute says.
    std::unique_ptr<VqTracker> aspect(frame->NewResizeTracker(window, {52, 150}));
    EXPECT_EQ(services.trackerLog.back(), "VqItemAspectResizeTracker");
}

// ---- Drawing ----

// The band of a selected frame drawn by the container and by a reference fill.
void ExpectBandMatchesReference(VqFrameContainer* frame, const VqPoint& origin) {
    // Both canvases start white, which is what lets an inverting draw be compared with a plain
    // black hatch.
    testsupport::DibCanvas drawn(160, 160);
    testsupport::DibCanvas reference(160, 160);
    {
        VqWindow window(drawn.dc(), 0);
        window.SetBounds({0, 0, 160, 160});
        window.SetOrigin(origin);
        frame->DrawSelectionBand(window, nullptr);
    }
    {
        VqWindow window(reference.dc(), 0);
        window.SetBounds({0, 0, 160, 160});
        window.SetOrigin(origin);
        VqRect bounds;
        frame->GetBounds(bounds);
        VqRect paint;
        frame->GetPaintBounds(paint);
        const VqRect outer = frame->RectToWindow(paint, window);
        VqRegion band = VqRegion(outer) - VqRegion(frame->RectToWindow(bounds, window));
        HDC dc = reference.dc();
        // A hatch brush repeats every 8 pixels. Its origin is tied to the band's own corner, so
        // the lines move with the frame; an outer.left of 27 gives an origin of 3. Without this
        // the two patterns could be shifted against each other.
        SetBrushOrgEx(dc, outer.left % 8, outer.top % 8, nullptr);
        // In opaque mode the gaps between the hatch lines are filled with the background colour,
        // so they come out white as well.
        SetBkMode(dc, OPAQUE);
        HBRUSH brush = CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0)); // white inverted
        FillRgn(dc, band.GetHandle(), brush);
        // The brush was passed to FillRgn and never selected into the device context, so it can be
        // deleted at once.
        DeleteObject(brush);
    }
    EXPECT_EQ(drawn.Pixels(), reference.Pixels()) << origin.x << ", " << origin.y;
    bool any = false;
    // Two blank canvases would also be equal, so at least one drawn pixel must differ from white.
    for (uint32_t p : drawn.Pixels())
        any = any || p != 0xFFFFFF;
    EXPECT_TRUE(any);
}

TEST_F(ContainerTest, TheSelectionBandIsAnInvertedBackwardHatch) {
    VqFrameContainer* frame = AddFrame({30, 30, 100, 90});
    document->GetSelection().Select(frame, 0);
    document->AcquireExclusive(); // the window shows selection feedback
    // The two origins differ by 8 and 16, whole periods of the hatch, so the pattern has the same
    // phase in both while the band lies elsewhere.
    for (VqPoint origin : {VqPoint(5, 3), VqPoint(-3, -13)})
        ExpectBandMatchesReference(frame, origin);
}

TEST_F(ContainerTest, AFrameBeingLoadedDrawsNoBorderUntilItsLoadEnds) {
    VqFrameContainer* frame = AddFrame({10, 10, 50, 50});
    // The frame writes its own body so that it can read it back below. Reading takes the draw
    // level to 0, and the end of the load raises it to 1000.
    const Bytes body = WriteBytes([&](VqArchive& a) { frame->SerializeBody(a, 0); });
    testsupport::DibCanvas canvas(64, 64);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds({0, 0, 64, 64});
    ReadBytes(body, [&](VqArchive& a) { frame->SerializeBody(a, 0); });
    EXPECT_EQ(frame->GetDrawLevel(), 0);
    frame->DrawFirstPass(window, nullptr);
    // The point (10, 20) lies on the left border of the frame, which starts at x = 10. It stays
    // white while the level is 0 and takes the fore colour once the load has ended.
    EXPECT_EQ(canvas.ColorRef(10, 20), RGB(255, 255, 255));
    VqMemoryStream stream;
    VqArchive loading(&stream, 1, VqArchive::kDocument);
    frame->EndArchive(loading);
    EXPECT_EQ(frame->GetDrawLevel(), 1000);
    frame->DrawFirstPass(window, nullptr);
    EXPECT_EQ(canvas.ColorRef(10, 20), frame->GetColor(foContainer::kFore));
    // A body of another class version is not read at all.
    ReadBytes(Bytes{}, [&](VqArchive& a) { frame->SerializeBody(a, 1); });
    // A body that was read would have left the level at 0, as above, so 1000 shows that the call
    // stopped at the version.
    EXPECT_EQ(frame->GetDrawLevel(), 1000);
}

// Pixels of the rectangle that are not white.
int32_t InkIn(const testsupport::DibCanvas& canvas, const VqRect& rect) {
    // The rectangle is cut to the canvas first, so one that is empty or lies wholly outside counts
    // 0.
    int32_t ink = 0;
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, canvas.height()); ++y)
        for (int x = std::max(rect.left, 0); x < std::min(rect.right, canvas.width()); ++x)
            ink += canvas.Rgb(x, y) != 0xFFFFFF;
    return ink;
}

TEST_F(ContainerTest, TheCaptionDrawsInTheFirstPass) {
    AddMainText("");
    // Kind 0 leaves out the border attribute, so no border can add ink. The top at 40 leaves room
    // on the canvas for a caption above the frame.
    VqFrameContainer* frame = AddFrame({10, 40, 60, 80}, 0);
    SetCaptionPosition(frame, 2);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(caption->GetKitObject(), 0u);
    // Nothing selected: no caret or highlight in the caption.
    document->GetSelection().Select(document.get(), 0);
    testsupport::DibCanvas canvas(64, 96);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds({0, 0, 64, 96});
    const VqRect place = caption->RectToWindow(Bounds(*caption), window);
    // An empty place would make every count below 0 whatever was drawn.
    ASSERT_FALSE(place.IsEmpty());
    frame->DrawFirstPass(window, nullptr);
    const int32_t empty = InkIn(canvas, place); // the caret of the selected caption at most
    caption->SetText("WWW", 3);
    // Passes draw over each other on this canvas, so it is whitened before each new count.
    canvas.Fill(0xFFFFFF);
    frame->DrawFirstPass(window, nullptr);
    EXPECT_GT(InkIn(canvas, place), empty + 20) << "the caption did not draw its text";
    // With an update record the caption draws through it.
    canvas.Fill(0xFFFFFF);
    VqItem::VqItemUpdateInfo record;
    window.SetClipRect({0, 0, 64, 96});
    // first holds the area to repaint, here the whole canvas. After the pass second must no longer
    // be empty, which shows that the caption's drawing went through the record.
    record.first.SetRect({0, 0, 64, 96});
    frame->DrawFirstPass(window, &record);
    EXPECT_GT(InkIn(canvas, place), empty + 20);
    EXPECT_FALSE(record.second.IsEmpty());
}

TEST_F(ContainerTest, RedrawsGoThroughTheExclusionNotices) {
    VqFrameContainer* frame = AddFrame({10, 10, 50, 50});
    ClearLogs();
    frame->Invalidate(1, nullptr);
    // The fixture's document records each notice with its kind: a redraw arrives as 5 with the
    // erase argument passed on, hiding as 6, and showing again leaves a last notice of kind 0 with
    // a rectangle.
    ASSERT_EQ(document->NoticesOf(5).size(), 1u);
    EXPECT_EQ(document->NoticesOf(5)[0].argument, 1);
    frame->SetHidden(1);
    EXPECT_EQ(document->NoticesOf(6).size(), 1u);
    // Counted after hiding, so redraws caused by the hiding itself do not disturb the comparison.
    const size_t redraws = document->NoticesOf(5).size();
    frame->Invalidate(1, nullptr);
    EXPECT_EQ(document->NoticesOf(5).size(), redraws); // hidden: nothing
    frame->SetHidden(0);
    EXPECT_EQ(document->NoticesOf(0).back().hasRect, true);
    const size_t shown = document->NoticesOf(5).size();
    // The level is already 1000, so setting it again must not ask for a redraw.
    frame->SetDrawToolValue(1000);
    EXPECT_EQ(document->NoticesOf(5).size(), shown); // unchanged value
    VqItemEvent changed(kEventStreamChanged, nullptr, 1000, 0);
    // Takes the level down first, so the 1000 found afterwards must come from the notification,
    // which carries it as its parameter.
    frame->SetDrawToolValue(0);
    frame->HandleNotification(changed, kRouteNotifyOne);
    EXPECT_EQ(frame->GetDrawLevel(), 1000);
}

TEST_F(ContainerTest, ClipboardQuestionsGoToTheChildren) {
    VqFrameContainer* frame = AddFrame({10, 10, 150, 150});
    EXPECT_EQ(frame->RenderClipboardFormat(1), 0);
    VqDWordArray formats;
    frame->GetClipboardFormats(formats);
    EXPECT_EQ(formats.GetSize(), 1u);
    VqSeparator* separator = AddSeparator(*document, {0, 200, 100, 210});
    VqDWordArray separatorFormats;
    separator->GetClipboardFormats(separatorFormats);
    // Stops the test before entries 1 and 2 are read from a shorter array.
    ASSERT_EQ(separatorFormats.GetSize(), 3u);
    EXPECT_EQ(separatorFormats.GetAt(1), 2u);
    EXPECT_EQ(separatorFormats.GetAt(2), 8u);
    std::unique_ptr<VqTList<uint16_t>> data(frame->GetDataFormats());
    ASSERT_EQ(data->GetCount(), 1u);
    // The test owns the list: FreeAll releases the elements and the unique_ptr then releases the
    // list itself.
    data->FreeAll();
}

// ---- What the draw tools and the document ask of a frame ----

TEST_F(ContainerTest, AFrameIsVisibleThroughItsPaintBoundsOrItsCaption) {
    AddMainText("");
    VqFrameContainer* frame = AddFrame({10, 10, 50, 50});
    SetCaptionPosition(frame, 1);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    testsupport::DibCanvas canvas(200, 200);
    VqWindow window(canvas.dc(), 0);
    window.SetBounds({0, 0, 200, 200});
    VqRect paint;
    frame->GetPaintBounds(paint);
    const VqRect paintInWindow = frame->RectToWindow(paint, window);
    // Clipped to the caption's part outside the paint bounds: visible through the caption alone.
    const VqRect captionInWindow = caption->RectToWindow(Bounds(*caption), window);
    // The caption's rectangle without whatever part the paint bounds cover. Clipping to it leaves
    // the caption as the one possible reason for the frame to be visible.
    const VqRegion captionOnly = VqRegion(captionInWindow) - VqRegion(paintInWindow);
    ASSERT_FALSE(captionOnly.IsEmpty());
    window.SetClipRegion(captionOnly);
    EXPECT_EQ(frame->IsVisible(window), 1);
    // Clipped to the paint bounds alone.
    window.SetClipRect(paintInWindow);
    EXPECT_EQ(frame->IsVisible(window), 1);
    // Clipped away from both.
    window.SetClipRect({150, 150, 200, 200});
    EXPECT_EQ(frame->IsVisible(window), 0);
    // Without the caption, its place shows nothing of the frame.
    SetCaptionPosition(frame, 3);
    ASSERT_EQ(frame->GetText(), nullptr);
    // The region was computed while the caption existed and is used again now that it is gone, so
    // the answer changes from 1 to 0 for the same clip.
    window.SetClipRegion(captionOnly);
    EXPECT_EQ(frame->IsVisible(window), 0);
}

TEST_F(ContainerTest, TheBackgroundRegionIsTheInsideOfTheBorderInWindowCoordinates) {
    // Kind 7 at 2 points and 96 dpi: a border 9 pixels wide.
    VqFrameContainer* frame = AddFrame({20, 30, 120, 100}, 7, 2);
    ASSERT_EQ(frame->GetBorderWidth(nullptr, 0, 1), 9);
    ContainerStyle style;
    style.requestMask = ContainerStyle::kBackColor;
    style.backColor = RGB(0, 255, 0);
    frame->ApplyStyle(style);
    for (VqPoint origin : {VqPoint(0, 0), VqPoint(5, 3), VqPoint(-3, -13)}) {
        VqWindow window;
        window.SetBounds({0, 0, 400, 600});
        window.SetOrigin(origin);
        VqRegion region;
        frame->GetBackgroundRegion(window, region);
        // The frame's bounds (20, 30, 120, 100) moved in by 9 on each side: 29, 39, 111 and 91.
        const VqRect inside = frame->RectToWindow(VqRect(29, 39, 111, 91), window);
        // Taking each region from the other and finding nothing left proves them equal. One
        // difference alone would accept a region that is too small or too large.
        EXPECT_TRUE((region - VqRegion(inside)).IsEmpty()) << origin.x << ", " << origin.y;
        EXPECT_TRUE((VqRegion(inside) - region).IsEmpty()) << origin.x << ", " << origin.y;
    }
    // No back colour: nothing to fill.
    style.backColor = NO_COLOR;
    frame->ApplyStyle(style);
    ASSERT_EQ(frame->GetColor(foContainer::kBack), NO_COLOR);
    VqWindow window;
    window.SetBounds({0, 0, 400, 600});
    // Starts with an area in it, so a call that left the region untouched would fail the check.
    VqRegion region(VqRect(0, 0, 10, 10));
    frame->GetBackgroundRegion(window, region);
    EXPECT_TRUE(region.IsEmpty());
}

TEST_F(ContainerTest, ADragNearAViewEdgeScrollsOneStepTowardsIt) {
    VqFrameContainer* frame = AddFrame({10, 10, 150, 150});
    document->GetWindow(0)->SetBounds({0, 0, 400, 300});
    // The host refuses every scroll, so each request starts from the origin.
    services.hostAnswers[603] = 1;
    struct Case {
        VqPoint point;
        int32_t dx, dy; // 0, 0: no scroll at all
    };
    // The view is 400 by 300 and the scrolling strip is 20 pixels deep: x = 19 scrolls and 20 does
    // not, 381 scrolls and 380 does not, and likewise 281 and 280 downwards. Near a corner both
    // directions apply. A point far outside the view still moves one step, not more.
    const Case cases[] = {
        {{200, 150}, 0, 0},  {{19, 150}, 1, 0},  {{20, 150}, 0, 0},    {{380, 150}, 0, 0},
        {{381, 150}, -1, 0}, {{200, 19}, 0, 1},  {{200, 281}, 0, -1},  {{200, 280}, 0, 0},
        {{5, 295}, 1, -1},   {{-40, -40}, 1, 1}, {{900, 900}, -1, -1},
    };
    for (const Case& c : cases) {
        ClearLogs();
        frame->AutoScroll(c.point);
        const std::vector<FakeEngineServices::HostEvent> scrolls = services.HostEventsOf(603);
        if (c.dx == 0 && c.dy == 0) {
            EXPECT_TRUE(scrolls.empty()) << c.point.x << ", " << c.point.y;
            continue;
        }
        ASSERT_EQ(scrolls.size(), 1u) << c.point.x << ", " << c.point.y;
        // One line towards the edge: the origin asked for moves back by a line's height.
        const VqPoint line = document->GetMainText()->ScrollUnitsToPixels(2, 1, 1);
        // With a line of 16 pixels, the point (19, 150) has dx = 1 and must ask for the origin
        // (-16, 0).
        EXPECT_EQ(scrolls[0].point, VqPoint(-c.dx * line.x, -c.dy * line.y))
            << c.point.x << ", " << c.point.y;
    }
    // Outside a document there is no view to scroll.
    VqFrameContainer loose;
    loose.AutoScroll({0, 0});
}

TEST_F(ContainerTest, TheEndOfARequestReachesTheAttachedCaptionAndItsSubtree) {
    AddMainText(); // a caption flows with the main text's styles
    VqFrameContainer* frame = AddFrame({10, 10, 150, 150});
    frame->AddChild(Place(new RecordingItem(), {20, 20, 40, 40})); // content hears nothing here
    // Sends a fresh request each time and returns how many items answered it. The count goes from
    // 0 without a caption to 1 with one and 2 with a child in it; the frame's other child never
    // adds to it.
    auto survey = [&] {
        int32_t kinds = 0;
        PropertyRequest request;
        request.fieldMask = 0;
        request.data = &kinds;
        frame->EndRequest(request);
        return request.answered;
    };
    EXPECT_EQ(survey(), 0);
    SetCaptionPosition(frame, 1);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(survey(), 1);
    caption->AddChild(Place(new RecordingItem(), {0, 0, 5, 5}));
    EXPECT_EQ(survey(), 2);
    // A caption handed out is no longer the frame's to ask.
    std::unique_ptr<VqKitText> detached(frame->DetachText());
    ASSERT_EQ(detached.get(), caption);
    EXPECT_EQ(survey(), 0);
}

TEST_F(ContainerTest, AFrameRedrawsWhenItBecomesOrStopsBeingPrimary) {
    VqFrameContainer* frame = AddFrame({10, 10, 150, 150});
    for (int becomes : {1, 0}) {
        // Cleared on each pass, so the two redraws are counted separately for becoming primary and
        // for losing it.
        ClearLogs();
        if (becomes)
            frame->OnBecomePrimary();
        else
            frame->OnLosePrimary();
        // The item's own redraw, then the frame's, both erasing.
        const std::vector<NoticedDocument::Notice> redraws = document->NoticesOf(5);
        ASSERT_EQ(redraws.size(), 2u) << becomes;
        for (const NoticedDocument::Notice& redraw : redraws) {
            EXPECT_EQ(redraw.item, frame) << becomes;
            EXPECT_EQ(redraw.argument, 1) << becomes;
        }
    }
}

} // namespace
