// Hotspots: their archive record, cursors, clicks that reach the host (one that deletes the
// hotspot or its document included), the tracker's conditions, handles, and the inverted
// outline read back from DIB pixels.
#include "link_fixture.h"

#include "archive_bytes.h"
#include "dib_canvas.h"
#include "vq_archive.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_selection_handles.h"
#include "vq_system_colors.h"

namespace {

// The base class is constructed before the window member, so dc() is ready when the window is
// built on it. The clip rectangle covers the whole 160 by 120 bitmap, so a stray pixel anywhere on
// it can be seen by the tests.
class Canvas : public testsupport::DibCanvas {
public:
    Canvas() : DibCanvas(160, 120), window(dc(), 0) { window.SetClipRect({0, 0, 160, 120}); }
    VqWindow window;
};

class Hotspots : public LinkTest {
protected:
    // The base set-up has to come first, because AddHotspot puts the hotspot into the document
    // made there. Selecting the document itself is how these tests take the selection off a
    // hotspot.
    void SetUp() override {
        LinkTest::SetUp();
        hotspot = AddHotspot({20, 30, 80, 70});
        // The document selects what joins it; these tests start with nothing selected.
        document->GetSelection().Select(document.get(), 0);
    }
    VqItemEvent Event(uint32_t message, const VqPoint& point) {
        return VqItemEvent(message, &canvas.window, 0, 0, point);
    }
    Bytes Write(foDocument& doc) {
        VqMemoryStream stream;
        instance.WriteDocument(doc, stream, 0);
        return Contents(stream);
    }
    // Gives null when the stream yields no object or one that is not a document; such an object is
    // deleted here, since nobody else would hold it. Exceptions from the read pass through to the
    // caller.
    std::unique_ptr<foDocument> Read(const Bytes& bytes) {
        VqMemoryStream stream;
        Fill(stream, bytes);
        VqObject* object = instance.ReadFromStream(stream, nullptr);
        auto* doc = dynamic_cast<foDocument*>(object);
        if (!doc)
            delete object;
        return std::unique_ptr<foDocument>(doc);
    }

    // Not owned by the fixture: the document deletes its children, so the pointer is dead once the
    // document is reset. After RemoveChild the hotspot belongs to the caller.
    VqHotspotHyperLink* hotspot = nullptr;
    Canvas canvas;
    VqDocInstance instance;
};

TEST_F(Hotspots, WithoutColoursTheRecordEndsWithFlagsZero) {
    SetTarget(*hotspot, 2, "ab");
    // The qualified call bypasses the override and writes the base item's part alone. The full
    // record must begin with exactly these bytes, so only the hotspot's own tail is spelled out
    // below.
    const Bytes base = WriteBytes([&](VqArchive& a) { hotspot->VqItem::Serialize(a, 0); });
    const Bytes all = WriteBytes([&](VqArchive& a) { hotspot->Serialize(a, 0); });
    Bytes expected = base;
    for (uint8_t b : Hex("12 12 61 62 10 10"))
        expected.push_back(b);
    EXPECT_EQ(all, expected);
}

TEST_F(Hotspots, TargetAndBothColoursRoundTripThroughADocument) {
    SetTarget(*hotspot, 5, "http://x", "shown");
    hotspot->SetOwnColor(0x102030);
    hotspot->SetOwnVisitedColor(0x405060);
    // Set before writing, so that the 0 found after reading shows the flag was left out of the
    // record and not merely unset from the start.
    hotspot->SetFlags(1);
    VqHotspotHyperLink* plain = AddHotspot({100, 10, 140, 40});
    const Bytes bytes = Write(*document);
    // CountAll covers links in every document, so the two originals are part of this number and
    // the copy adds two more.
    const size_t before = VqHyperLink::CountAll();
    std::unique_ptr<foDocument> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(VqHyperLink::CountAll(), before + 2);
    VqItemList children = read->GetChildren();
    ASSERT_EQ(children.GetCount(), 2u);
    VqHotspotHyperLink* colored = nullptr;
    VqHotspotHyperLink* uncolored = nullptr;
    // The two copies are told apart by their colours, not by position, so the test does not depend
    // on the order of the children.
    VqItemListIterator it(&children);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        auto* h = dynamic_cast<VqHotspotHyperLink*>(item);
        ASSERT_NE(h, nullptr);
        (h->HasOwnColor() ? colored : uncolored) = h;
    }
    ASSERT_NE(colored, nullptr);
    ASSERT_NE(uncolored, nullptr);
    EXPECT_EQ(colored->Info().Peek().kind, 5);
    EXPECT_EQ(Data1(*colored), "http://x");
    EXPECT_TRUE(colored->Info().SameData2("shown", 5));
    EXPECT_EQ(colored->GetColor(), 0x102030u);
    EXPECT_EQ(colored->GetVisitedColor(), 0x405060u);
    EXPECT_EQ(colored->GetFlags(), 0) << "the visited state is not stored";
    EXPECT_FALSE(uncolored->HasOwnVisitedColor());
    VqRect bounds;
    colored->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(20, 30, 80, 70));
    (void)plain;
    // Deleting the document must take both of its hotspots along, which brings the count back to
    // its start.
    read.reset();
    EXPECT_EQ(VqHyperLink::CountAll(), before);
}

// Each byte position is tried twice: once with the stream cut off before it, once with all its
// bits flipped. A damaged read may throw VqException or still return a document, which is dropped
// at once; both are accepted. Any other exception fails the test, and so does a link or document
// left alive afterwards.
TEST_F(Hotspots, DamagedRecordsFailCleanly) {
    SetTarget(*hotspot, 5, "http://example/target", "shown text");
    hotspot->SetOwnColor(0x102030);
    const Bytes whole = Write(*document);
    const size_t links = VqHyperLink::CountAll();
    const int documents = LiveDocuments();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        try {
            Read(part);
        } catch (const VqException&) {
        }
        Bytes flipped = whole;
        flipped[cut] ^= 0xFF;
        try {
            Read(flipped);
        } catch (const VqException&) {
        }
        EXPECT_EQ(VqHyperLink::CountAll(), links) << cut;
        EXPECT_EQ(LiveDocuments(), documents) << cut;
    }
}

// The cases share one fixture and run in order. Nothing clears the selection made by the fourth
// case, so the fifth relies on it too, and unselected cases must stay in front. The point (22, 32)
// lies just inside the corner at (20, 30), where a handle sits. With hidden links no cursor is
// requested, yet the move still counts as handled.
TEST_F(Hotspots, CursorsFollowTheDocumentsState) {
    const struct {
        const char* what;
        int readOnly;
        int32_t shown;
        int selected;
        VqPoint point;
        std::vector<int16_t> cursors;
    } cases[] = {
        {"read-only", 1, 1, 0, {50, 50}, {4}},
        {"editable, shown", 0, 1, 0, {50, 50}, {11}},
        {"editable, hidden", 0, 0, 0, {50, 50}, {}},
        {"selected, on a corner handle", 0, 1, 1, {22, 32}, {12}},
        {"selected, inside", 0, 1, 1, {50, 50}, {11}},
    };
    for (const auto& c : cases) {
        SetReadOnly(*document, c.readOnly);
        services.hyperlinksShown = c.shown;
        if (c.selected)
            document->GetSelection().Select(hotspot, 0);
        services.cursorRequests.clear();
        VqItemEvent move = Event(WM_MOUSEMOVE, c.point);
        hotspot->HandleEvent(move, 1);
        EXPECT_EQ(services.cursorRequests, c.cursors) << c.what;
        EXPECT_EQ(move.handled, 1) << c.what;
    }
}

TEST_F(Hotspots, AClickSendsEventTwoAndANonzeroAnswerMarksItVisited) {
    SetTarget(*hotspot, 2, "http://a");
    for (int32_t answer : {0, 1}) {
        // The flag is cleared on each turn, so a 1 afterwards can only come from this click.
        // Answers are looked up by event number, here 2.
        hotspot->SetFlags(0);
        services.hostEvents.clear();
        services.hostAnswers[2] = answer;
        VqItemEvent click = Event(WM_LBUTTONDOWN, {50, 50});
        hotspot->HandleEvent(click, 1);
        ASSERT_EQ(services.hostEvents.size(), 1u);
        EXPECT_EQ(services.hostEvents[0].event, 2);
        EXPECT_EQ(services.hostEvents[0].data1, "http://a");
        EXPECT_EQ(hotspot->GetFlags(), answer ? 1 : 0);
        EXPECT_TRUE(services.trackerLog.empty()) << "not selected: no tracker";
    }
}

// The first row meets all three conditions and each later row breaks exactly one, so none of them
// can be dropped unnoticed. A click that starts no tracker is left with handled at 0.
TEST_F(Hotspots, TheTrackerRunsOnlyWhenSelectedEditableAndShown) {
    const struct {
        int selected;
        int readOnly;
        int32_t shown;
        bool tracks;
    } cases[] = {
        {1, 0, 1, true},
        {0, 0, 1, false},
        {1, 1, 1, false},
        {1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SetReadOnly(*document, c.readOnly);
        services.hyperlinksShown = c.shown;
        // The selection outlives a row, so it is set in both directions each time.
        if (c.selected)
            document->GetSelection().Select(hotspot, 0);
        else
            document->GetSelection().Select(document.get(), 0);
        services.trackerLog.clear();
        VqItemEvent click = Event(WM_LBUTTONDOWN, {50, 50});
        hotspot->HandleEvent(click, 1);
        EXPECT_EQ(!services.trackerLog.empty(), c.tracks) << c.selected << c.readOnly << c.shown;
        EXPECT_EQ(click.handled, c.tracks ? 1 : 0);
    }
    hotspot->SetAttribute(new VqLockSizeAttribute(1, 1));
    EXPECT_EQ(hotspot->NewResizeTracker(&canvas.window, {50, 50}), nullptr);
}

// The host runs inside HandleEvent, so the hotspot can be destroyed while its own method is still
// on the stack. The answer 1 matters: it would normally lead to marking the link visited, so the
// handler must notice that the hotspot is gone before it touches a member or starts a tracker. The
// event belongs to the caller and can still be marked handled.
TEST_F(Hotspots, AHostThatDeletesTheHotspotOrTheDocumentIsSurvived) {
    document->GetSelection().Select(hotspot, 0);
    services.hostAnswers[2] = 1;
    services.onHost = [&](int16_t event, void*) {
        if (event != 2)
            return;
        services.onHost = nullptr;
        // RemoveChild comes before the delete so that the document no longer lists the hotspot
        // when it goes.
        document->RemoveChild(hotspot);
        delete hotspot;
    };
    VqItemEvent click = Event(WM_LBUTTONDOWN, {50, 50});
    const size_t before = VqHyperLink::CountAll();
    VqHotspotHyperLink* target = hotspot;
    target->HandleEvent(click, 1);
    // One link fewer proves that the callback really ran and deleted the hotspot during the click.
    EXPECT_EQ(VqHyperLink::CountAll(), before - 1);
    EXPECT_EQ(click.handled, 1);
    EXPECT_TRUE(services.trackerLog.empty());

    hotspot = AddHotspot({20, 30, 80, 70});
    // The second half goes further: resetting the document destroys the hotspot together with its
    // parent, so neither may be used after the host returns.
    services.onHost = [&](int16_t event, void*) {
        if (event == 2)
            document.reset();
    };
    VqItemEvent again = Event(WM_LBUTTONDOWN, {50, 50});
    hotspot->HandleEvent(again, 1);
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(again.handled, 1);
}

// The scale of 7 at 1.0 becomes 7 * 1.5 = 10.5 at 1.5 and is kept as 10. The handle sizes expected
// for them are 8 and 10. The second call returns the same object with a new size, so a pointer
// from an earlier call sees later changes.
TEST_F(Hotspots, HandlesAtScaleOneAndAHalf) {
    document->SetScaleFactors(1.5, 1.5);
    document->GetSelection().Select(hotspot, 0);
    EXPECT_EQ(hotspot->GetCumulativeScale(), 10);
    VqSelectionHandles* handles = hotspot->MakeSelectionHandles(canvas.window);
    EXPECT_EQ(handles->GetSize(), 10);
    EXPECT_EQ(handles->IsInside(), 1);
    EXPECT_EQ(handles->GetFillColor(), 0xFFFFFFu);
    EXPECT_EQ(handles->GetFrameColor(), GetActiveCaptionColor());
    document->SetScaleFactors(1.0, 1.0);
    EXPECT_EQ(hotspot->GetCumulativeScale(), 7);
    EXPECT_EQ(hotspot->MakeSelectionHandles(canvas.window), handles) << "updated in place";
    EXPECT_EQ(handles->GetSize(), 8);
}

// Inverting flips all 24 colour bits: 0x336699 becomes 0xCC9966. Right and bottom are exclusive,
// so the last frame pixel is (79, 69) and (80, 70) stays as it was. The two corner pixels matter:
// if two sides of the frame both inverted a corner, it would look untouched.
TEST_F(Hotspots, TheOutlineInvertsAndDrawingItTwiceRestoresThePixels) {
    canvas.Fill(0x336699);
    hotspot->DrawFirstPass(canvas.window, nullptr);
    // Window rectangle (20, 30) - (80, 70): its one-pixel frame is inverted, nothing else.
    EXPECT_EQ(canvas.Rgb(20, 30), 0xCC9966u);
    EXPECT_EQ(canvas.Rgb(79, 69), 0xCC9966u);
    EXPECT_EQ(canvas.Rgb(50, 30), 0xCC9966u);
    EXPECT_EQ(canvas.Rgb(21, 31), 0x336699u);
    EXPECT_EQ(canvas.Rgb(80, 70), 0x336699u);
    EXPECT_EQ(canvas.Rgb(19, 30), 0x336699u);
    // Inverting is its own undo, so a second pass must bring back the background on the whole
    // bitmap.
    hotspot->DrawFirstPass(canvas.window, nullptr);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            ASSERT_EQ(canvas.Rgb(x, y), 0x336699u) << x << "," << y;
}

TEST_F(Hotspots, NothingIsDrawnInAReadOnlyDocumentOrWithLinksHidden) {
    for (int readOnly : {1, 0}) {
        SetReadOnly(*document, readOnly);
        // Each turn leaves just one reason not to draw: first read-only with links shown, then
        // editable with links hidden. The hotspot is selected both times, so its handles must stay
        // away as well as its outline.
        services.hyperlinksShown = readOnly ? 1 : 0;
        canvas.Fill(0xFFFFFF);
        document->GetSelection().Select(hotspot, 0);
        hotspot->Draw(canvas.window);
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x)
                ASSERT_EQ(canvas.Rgb(x, y), 0xFFFFFFu) << readOnly << " " << x << "," << y;
    }
}

// Passing a record instead of null turns the pass from drawing into reporting: the hotspot's area
// is added to the record's first region and no pixel changes.
TEST_F(Hotspots, WithAnUpdateRecordOnlyTheRectangleIsReported) {
    canvas.Fill(0xFFFFFF);
    VqItem::VqItemUpdateInfo record;
    hotspot->DrawFirstPass(canvas.window, &record);
    EXPECT_EQ(canvas.Rgb(20, 30), 0xFFFFFFu) << "nothing drawn";
    EXPECT_TRUE(record.first.Contains({50, 50})) << "a transparent rectangle joins the area";
    EXPECT_FALSE(record.first.Contains({10, 10}));
}

} // namespace

namespace {

// A document shown in a top-level window of its own, found by the engine services.
class WindowedHotspots : public LinkTest {
protected:
    void SetUp() override {
        // Shown far from the screen area and never activated (hidden windows collect no
        // update region), so no input running beside the tests lands on it.
        hwnd = CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 20000,
                               20000, 400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
        VqWindow view(hwnd);
        // The view gets a fixed size before the document is built on it. With the document at the
        // window's origin, the hotspot's rectangle can be compared directly with the window's
        // update rectangle.
        view.SetBounds({0, 0, 400, 300});
        document = std::make_unique<foDocument>(view, 96, 96);
        document->SetAutoGrow(0, 0);
        document->SetSizeField({400, 300});
        // The handle and the document point at each other, and the services hand out the handle;
        // this is how the engine gets from a document to its window.
        handle.document = document.get();
        document->SetDocumentDefaults(&handle);
        services.windowHandle = &handle;
        hotspot = AddHotspot({40, 50, 120, 90});
        // Creating the window and adding the hotspot may already have marked areas for repaint.
        // Clearing them last means Dirty() shows only what the test itself caused.
        ValidateRect(hwnd, nullptr);
    }
    // The document goes first, while its window still exists.
    void TearDown() override {
        document.reset();
        services.windowHandle = nullptr;
        DestroyWindow(hwnd);
    }
    // Gives the rectangle around the pending update region, or all zeros when nothing is pending.
    // FALSE asks for no background erase, and the region stays pending, so calling this changes
    // nothing.
    RECT Dirty() {
        RECT r{};
        GetUpdateRect(hwnd, &r, FALSE);
        return r;
    }
    HWND hwnd = nullptr;
    foDocumentDefaults handle;
    VqHotspotHyperLink* hotspot = nullptr;
};

TEST_F(WindowedHotspots, AVisitedClickInvalidatesTheHotspotInItsWindow) {
    services.hostAnswers[2] = 1;
    VqItemEvent click(WM_LBUTTONDOWN, hotspot->GetPaintWindow(1), 0, 0, VqPoint(60, 60));
    hotspot->HandleEvent(click, 1);
    EXPECT_EQ(hotspot->GetFlags(), 1);
    const RECT dirty = Dirty();
    // The repainted area may be somewhat larger than the hotspot but must cover it. The width
    // check rules out a repaint of the whole 400-pixel window.
    EXPECT_LE(dirty.left, 40);
    EXPECT_LE(dirty.top, 50);
    EXPECT_GE(dirty.right, 120);
    EXPECT_GE(dirty.bottom, 90);
    EXPECT_LT(dirty.right - dirty.left, 400) << "only the hotspot";
}

TEST_F(WindowedHotspots, SettingChangesRepaintEveryHotspot) {
    // The call names no item, so the hotspot has to be found without help from the test. Here the
    // update rectangle must match its bounds exactly.
    VqHyperLink::UpdateAllAppearances();
    const RECT dirty = Dirty();
    EXPECT_EQ(dirty.left, 40);
    EXPECT_EQ(dirty.top, 50);
    EXPECT_EQ(dirty.right, 120);
    EXPECT_EQ(dirty.bottom, 90);
}

// Each turn makes one memory request fail, starting with the first and moving on by one, so the
// read is interrupted at every stage in turn. The loop ends at the first turn that gives the whole
// document; if none does before 400, the last check fails.
TEST_F(WindowedHotspots, ReadingUnderRefusedMemoryFailsCleanly) {
    SetTarget(*hotspot, 5, "http://example/target", "shown text");
    hotspot->SetOwnColor(0x102030);
    VqDocInstance instance;
    VqMemoryStream written;
    instance.WriteDocument(*document, written, 0);
    const Bytes bytes = Contents(written);
    const size_t links = VqHyperLink::CountAll();
    const int documents = LiveDocuments();
    bool whole = false;
    for (size_t failAt = 1; failAt < 400 && !whole; ++failAt) {
        VqMemoryStream stream;
        Fill(stream, bytes);
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        VqObject* read = nullptr;
        // Any exception type is accepted here. When the read throws, the pointer stays null, and
        // the cast and the delete below cope with that.
        try {
            read = instance.ReadFromStream(stream, nullptr);
        } catch (...) {
        }
        // Removed before anything else is done, because the checks below may need memory
        // themselves and the hook is a local that ends with this turn.
        VqAllocHook::Remove();
        if (auto* doc = dynamic_cast<foDocument*>(read)) {
            VqItemList children = doc->GetChildren();
            // Fewer requests than failAt means the refusal was never reached, so this read ran
            // undisturbed. A document returned in spite of a refusal does not count as whole.
            if (children.GetCount() == 1 && hook.requests < failAt) {
                auto* copy = dynamic_cast<VqHotspotHyperLink*>(children.GetHead());
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(Data1(*copy), "http://example/target");
                whole = true;
            }
        }
        delete read;
        // Checked on every turn, failed or not: whatever a broken-off read had built so far must
        // be gone again.
        EXPECT_EQ(VqHyperLink::CountAll(), links) << failAt;
        EXPECT_EQ(LiveDocuments(), documents) << failAt;
    }
    EXPECT_TRUE(whole) << "a read with enough memory gives the whole document";
}

} // namespace
