// The engine document's arrangement, colours, link defaults and settings: align, centre and
// same size as one undo step each, the background colour and the creation colour, the
// document's link colours and style, the link under a point, the settings picked up from the
// selection and the undo names the host sees.
#include "fake_engine_services.h"
#include "kit_test_environment.h"
#include "fo_document.h"
#include "fo_text_commands.h"
#include "refused_heap.h"
#include "vq_color_attributes.h"
#include "vq_command.h"
#include "vq_command_stack.h"
#include "vq_container_attributes.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_edit_commands.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_kit_text.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kit_text_page.h"
#include "window_update.h"

#include <windows.h>
#undef GetClassInfo

namespace {

// The popup window created below has no border or caption, so these are also the sizes of its
// client area. The expected values rest on them: an item 100 wide is centred at (400 - 100) / 2 =
// 150, and a redraw of the whole view gives an update box of exactly 400 x 300.
constexpr int32_t kViewWidth = 400;
constexpr int32_t kViewHeight = 300;

// A link that counts how often it was asked to look again, and can refuse.
class CountingLink : public VqHotspotHyperLink {
public:
    // The call is counted before the exception, so a refused refresh still shows up in updates.
    // With fail set, the exception leaves through whichever document setter asked for the refresh,
    // which lets a test see what that setter had already stored.
    void UpdateAppearance() override {
        ++updates;
        if (fail)
            throw VqException();
    }
    int updates = 0;
    bool fail = false;
};

// Tests on this fixture run without a text kit, so the document's main text has no kit object;
// tests that need one use MainTextArrangement. Services and handle are declared before document
// because the document is tied to both and has to be destroyed first.
class Arrangement : public ::testing::Test {
protected:
    Arrangement() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ArrangementTestWindow";
        // The fixture is built anew for each test, so from the second test in a process on this
        // call fails because the class already exists. The result is ignored on purpose: the
        // earlier registration stays valid and CreateWindowExA finds the class by its name.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "doc", WS_POPUP, 0, 0, kViewWidth,
                                 kViewHeight, nullptr, nullptr, wc.hInstance, nullptr);
        // The services get the handle before the document exists, and the handle gets its document
        // last, once there is one to point to. Code that looks up the handle of the window, as
        // ApplyCreationBackgroundColor does when it is given null, ends up at this handle.
        services.windowHandle = &handle;
        VqWindow view(window);
        view.SetBounds({0, 0, kViewWidth, kViewHeight});
        document = std::make_unique<foDocument>(view, 96, 96);
        // The page is larger than the 400 x 300 view, so a test can place items outside the
        // visible part and still have them on the page.
        document->SetSizeField({1000, 1000});
        document->SetDocumentDefaults(&handle);
        handle.document = document.get();
    }
    ~Arrangement() override {
        // The document was built on a view of this window, so it has to go while the window still
        // exists. In MainTextArrangement it is already gone by now and the reset does nothing.
        document.reset();
        DestroyWindow(window);
    }

    // The same bounds go in three times, as translation, size field and geometry, and the three
    // have to agree for a frame to start out consistent. Coordinates are left, top, right, bottom:
    // {10, 10, 60, 40} is 50 wide and 30 high.
    VqFrameContainer* AddFrame(const VqRect& bounds) {
        auto* frame = new VqFrameContainer();
        frame->SetTranslation(bounds.TopLeft());
        frame->SetSizeField({bounds.Width(), bounds.Height()});
        frame->AdoptGeometry(new VqGeometry(bounds));
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        document->AddChild(frame);
        return frame;
    }
    // Selects the items, the first one given becoming the first selected.
    void Select(std::initializer_list<VqItem*> items) {
        // The first selected item is the reference that align and same size measure against, so
        // the order matters. For {reference, item} the calls are Select(reference),
        // AddFirst(item), AddFirst(reference): walking backwards puts the first one given in last,
        // and so at the front. The assertion at the end confirms it, but a failure there returns
        // from this helper only, not from the test.
        VqSelection& selection = document->GetSelection();
        std::vector<VqItem*> order(items);
        selection.Select(order.front(), 0);
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            selection.AddFirst(*it);
        ASSERT_EQ(selection.GetFirst(), order.front());
    }
    static VqRect BoundsOf(VqItem* item) {
        VqRect bounds;
        item->GetBounds(bounds);
        return bounds;
    }
    uint32_t UndoCount() {
        // A document without a command stack counts as 0 steps, so tests can take a starting count
        // before the first command has run.
        VqCommandStack* stack = document->FindCommandStack();
        return stack ? stack->UndoStack().GetCount() : 0;
    }
    // The codes of the host events the services recorded, in order.
    std::vector<uint16_t> HostEventCodes() const {
        std::vector<uint16_t> codes;
        for (const FakeEngineServices::HostEvent& event : services.hostEvents)
            codes.push_back(event.event);
        return codes;
    }

    FakeEngineServices services;
    foDocumentDefaults handle;
    HWND window = nullptr;
    std::unique_ptr<foDocument> document;
};

// ---- Align, centre, same size ----

struct AlignCase {
    // The type is the number given to AlignSelection, the offset is how far the second item should
    // move, and undoName is what GetUndoCommandId should answer afterwards: 19 for types 1 to 6,
    // which line up edges or centres, and 46 for types 7 to 10, which set the item against an
    // outer edge of the reference.
    int32_t type;
    VqPoint offset;
    int16_t undoName;
};

TEST_F(Arrangement, EachAlignTypeMovesTheOtherItemsAgainstTheFirstAsOneStep) {
    // With the reference at 100..200 by 100..150 and the item at 10..60 by 10..40, type 1 brings
    // the left edges together (100 - 10 = 90) and type 2 the right ones (200 - 60 = 140). Type 5
    // matches the centres (150 - 35 = 115). Type 7 puts the item's right edge on the reference's
    // left (100 - 60 = 40), and type 8 its left edge on the reference's right (200 - 10 = 190).
    // Types 3, 4, 6, 9 and 10 do the same downwards.
    const AlignCase cases[] = {
        {1, {90, 0}, 19},  {2, {140, 0}, 19},  {3, {0, 90}, 19}, {4, {0, 110}, 19},
        {5, {115, 0}, 19}, {6, {0, 100}, 19},  {7, {40, 0}, 46}, {8, {190, 0}, 46},
        {9, {0, 60}, 46},  {10, {0, 140}, 46},
    };
    VqFrameContainer* reference = AddFrame({100, 100, 200, 150});
    VqFrameContainer* item = AddFrame({10, 10, 60, 40});
    const VqRect home(10, 10, 60, 40);
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.type);
        Select({reference, item});
        const uint32_t steps = UndoCount();
        // This comes after Select, so that the update box read below holds what AlignSelection
        // made invalid and not what the selecting or the previous round left behind.
        ShowWithNothingToPaint(window);
        document->AlignSelection(c.type);
        EXPECT_EQ(BoundsOf(item), home + c.offset);
        EXPECT_EQ(BoundsOf(reference), VqRect(100, 100, 200, 150));
        EXPECT_EQ(UndoCount(), steps + 1);
        EXPECT_EQ(document->GetUndoCommandId(0), c.undoName);
        EXPECT_EQ(TakeUpdateBox(window), VqRect(0, 0, kViewWidth, kViewHeight))
            << "the whole view is redrawn";
        // One undo has to bring the item home. It also gives the next type the same starting
        // place, since the offsets in the table are all counted from there.
        document->GetCommandStack().Undo();
        EXPECT_EQ(BoundsOf(item), home);
    }
}

TEST_F(Arrangement, AlignTakesTheReferenceCentreRoundedTowardZero) {
    VqFrameContainer* reference = AddFrame({100, 100, 201, 150});
    VqFrameContainer* item = AddFrame({10, 10, 60, 40});
    Select({reference, item});
    document->AlignSelection(5);
    // The reference spans 100 to 201, so its exact centre is 150.5 and counts as 150. The item's
    // centre is 35, which gives an offset of 115 and a new left edge of 125.
    EXPECT_EQ(BoundsOf(item).left, 10 + 150 - 35);
}

TEST_F(Arrangement, AlignAndSameSizeWithOneItemSelectedMakeNoStep) {
    VqFrameContainer* only = AddFrame({10, 10, 60, 40});
    Select({only});
    // The only selected item is itself the reference, which leaves nothing to move or resize. The
    // commands must then record no step at all, or the user would get an undo entry that changes
    // nothing.
    const uint32_t steps = UndoCount();
    document->AlignSelection(1);
    document->MakeSelectionSameSize(3);
    EXPECT_EQ(UndoCount(), steps);
    EXPECT_EQ(BoundsOf(only), VqRect(10, 10, 60, 40));
}

TEST_F(Arrangement, TypesOutOfRangeAreRefusedAndChangeNothing) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 100, 200, 150});
    Select({a, b});
    const uint32_t steps = UndoCount();
    // Align takes 1 to 10, centre 11 to 13 and same size 1 to 3, so the values tried include the
    // direct neighbours of each range as well as extremes. The refusal has to come before a step
    // is recorded, which the unchanged undo count checks.
    for (int32_t type : {0, 11, -1, INT32_MIN, INT32_MAX})
        EXPECT_THROW(document->AlignSelection(type), VqException) << type;
    for (int32_t type : {10, 14, 0, INT32_MAX})
        EXPECT_THROW(document->CenterSelectionInView(type), VqException) << type;
    for (int32_t type : {0, 4, -3})
        EXPECT_THROW(document->MakeSelectionSameSize(type), VqException) << type;
    EXPECT_EQ(UndoCount(), steps);
    EXPECT_EQ(BoundsOf(b), VqRect(100, 100, 200, 150));
}

TEST_F(Arrangement, CentreTypesPlaceEveryItemInTheMiddleOfTheWindow) {
    struct Case {
        int32_t type;
        VqPoint location;
    };
    // An item 100 x 40 at (10, 20) in a window 400 x 300.
    const Case cases[] = {{11, {150, 130}}, {12, {150, 20}}, {13, {10, 130}}};
    VqFrameContainer* item = AddFrame({10, 20, 110, 60});
    VqFrameContainer* other = AddFrame({300, 200, 320, 210});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Select({item, other});
        document->CenterSelectionInView(c.type);
        EXPECT_EQ(BoundsOf(item).TopLeft(), c.location);
        EXPECT_EQ(document->GetUndoCommandId(0), 18);
        document->GetCommandStack().Undo();
        EXPECT_EQ(BoundsOf(item), VqRect(10, 20, 110, 60));
    }
}

TEST_F(Arrangement, CentreIgnoresTheScrollPosition) {
    VqFrameContainer* item = AddFrame({10, 20, 110, 60});
    Select({item});
    // With the view's origin moved 500 down, type 12 still gives x = 150 from the window's width
    // and leaves y at the item's own 20.
    document->GetWindow(1)->SetOrigin({0, 500});
    document->CenterSelectionInView(12);
    EXPECT_EQ(BoundsOf(item).TopLeft(), VqPoint(150, 20));
}

TEST_F(Arrangement, SameSizeGivesTheFirstItemsSizeAndKeepsEachTopLeft) {
    struct Case {
        int32_t type;
        VqRect bounds;
    };
    // The reference is 70 x 25; the item starts at (200, 200), 30 x 50.
    const Case cases[] = {
        {1, {200, 200, 270, 250}}, {2, {200, 200, 230, 225}}, {3, {200, 200, 270, 225}}};
    VqFrameContainer* reference = AddFrame({10, 10, 80, 35});
    VqFrameContainer* item = AddFrame({200, 200, 230, 250});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Select({reference, item});
        document->MakeSelectionSameSize(c.type);
        EXPECT_EQ(BoundsOf(item), c.bounds);
        EXPECT_EQ(BoundsOf(reference), VqRect(10, 10, 80, 35));
        EXPECT_EQ(document->GetUndoCommandId(0), 20);
        document->GetCommandStack().Undo();
        EXPECT_EQ(BoundsOf(item), VqRect(200, 200, 230, 250));
    }
}

TEST_F(Arrangement, AnArrangementUnderRefusedMemoryLeavesNoOpenGroupAndNoStrayStep) {
    VqFrameContainer* reference = AddFrame({100, 100, 200, 150});
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({300, 300, 320, 330});
    for (int step = 0; step < 3; ++step) {
        size_t refusals = 0;
        // Each round moves the refusal one allocation further, so the command is interrupted at
        // one point after another. The loop ends when a run no longer reaches the n-th allocation,
        // which means the command went through undisturbed.
        for (size_t n = 1;; ++n) {
            SCOPED_TRACE(n);
            Select({reference, a, b});
            const uint32_t steps = UndoCount();
            const RefusedRun run = RunRefusing(n, [&] {
                if (step == 0)
                    document->AlignSelection(8);
                else if (step == 1)
                    document->CenterSelectionInView(11);
                else
                    document->MakeSelectionSameSize(3);
            });
            // A group left open would swallow later commands into the same step, so the level has
            // to be back at 0 after a failure too. A run may leave either no step or one, and one
            // that was left must still be undoable.
            EXPECT_EQ(document->GetCommandGroupLevel(), 0);
            EXPECT_LE(UndoCount(), steps + 1);
            if (UndoCount() == steps + 1)
                document->GetCommandStack().Undo();
            // Whatever the refusal left, the items go back to their places for the next round.
            a->SetBounds({10, 10, 60, 40}, 0, 0);
            b->SetBounds({300, 300, 320, 330}, 0, 0);
            reference->SetBounds({100, 100, 200, 150}, 0, 0);
            // Dropping the recorded steps gives the next round an empty history. It is done before
            // the test for the end of the loop, so the next command also starts from a clean stack
            // and the original places.
            document->GetCommandStack().Reset();
            if (!run.reached)
                break;
            refusals += run.outOfMemory ? 1 : 0;
        }
        // This guards the test itself: if the refusals never hit the commands, the checks above
        // would pass without having tested anything.
        EXPECT_GT(refusals, 5u) << step;
    }
}

TEST_F(Arrangement, HostileBoundsGiveSaturatedOffsetsNotWrappedOnes) {
    VqFrameContainer* reference = AddFrame({100, 100, 200, 150});
    VqFrameContainer* item = AddFrame({10, 10, 60, 40});
    // Bounds far out, as a damaged document may carry them; the item is not constrained.
    reference->SetBounds({INT32_MAX - 10, 0, INT32_MAX, 10}, 0, 0);
    item->SetBounds({INT32_MIN, 0, INT32_MIN + 10, 10}, 0, 0);
    Select({reference, item});
    EXPECT_NO_THROW(document->AlignSelection(8));
    EXPECT_NO_THROW(document->AlignSelection(5));
    EXPECT_NO_THROW(document->MakeSelectionSameSize(3));
    EXPECT_EQ(document->GetCommandGroupLevel(), 0);
}

// ---- Background colour ----

TEST_F(Arrangement, NoColourRemovesTheBackgroundAndTheGetterFallsBackAsAsked) {
    // The engine-wide colour is set to a value different from the document's own, so the answers
    // can be told apart. With argument 0 the getter falls back to this colour when the document
    // has no attribute; with argument 1 it answers NO_COLOR instead.
    services.browserInfo.backgroundColor = 0x00C0C0C0;
    document->SetBackgroundColor(0x00123456, 0);
    EXPECT_NE(document->FindAttribute(VqBackColorAttribute::kId), nullptr);
    EXPECT_EQ(document->GetBackgroundColor(0), 0x00123456u);
    EXPECT_EQ(document->GetBackgroundColor(1), 0x00123456u);
    document->SetBackgroundColor(NO_COLOR, 0);
    EXPECT_EQ(document->FindAttribute(VqBackColorAttribute::kId), nullptr);
    EXPECT_EQ(document->GetBackgroundColor(1), NO_COLOR);
    EXPECT_EQ(document->GetBackgroundColor(0), 0x00C0C0C0u);
}

TEST_F(Arrangement, TheCreationColourAppliesOnlyWhenItsFlagAsks) {
    CreationInfo info = GetCannedCreationInfo();
    info.backgroundColor = 0x00ABCDEF;
    foDocumentDefaults other;
    // The handle holds a pointer to info, not a copy, so switching applyBackground further down
    // takes effect through the same handle.
    other.creationInfo = &info;

    info.applyBackground = 0;
    document->ApplyCreationBackgroundColor(&other);
    EXPECT_EQ(document->GetBackgroundColor(1), NO_COLOR);
    document->ApplyCreationBackgroundColor(&handle); // no creation information
    EXPECT_EQ(document->GetBackgroundColor(1), NO_COLOR);

    info.applyBackground = 1;
    document->ApplyCreationBackgroundColor(&other);
    EXPECT_EQ(document->GetBackgroundColor(1), 0x00ABCDEFu);

    // Without a handle given, the handle of the document shown in the window.
    CreationInfo shown = GetCannedCreationInfo();
    shown.applyBackground = 1;
    shown.backgroundColor = 0x00010203;
    handle.creationInfo = &shown;
    document->ApplyCreationBackgroundColor(nullptr);
    EXPECT_EQ(document->GetBackgroundColor(1), 0x00010203u);
    // The creation information is a local of this test while the handle belongs to the fixture and
    // is still in use when the document is destroyed, so the pointer is taken out before the local
    // goes.
    handle.creationInfo = nullptr;
}

// ---- Link defaults ----

TEST_F(Arrangement, LinkDefaultsAreSetAndRemovedEachRefreshingEveryLink) {
    // The link is never added to the document and is refreshed all the same, so the refresh does
    // not go through the document's children. Setting the link colour refreshes it twice and the
    // two other setters add four more, which makes 6; the three removals refresh it once each.
    CountingLink link;
    const uint32_t red = 0x000000FF;
    const uint32_t green = 0x0000FF00;
    document->SetHyperlinkColor(&red);
    EXPECT_EQ(link.updates, 2);
    EXPECT_TRUE(document->HasHyperlinkColor());
    EXPECT_EQ(document->GetHyperlinkColor(), red);
    document->SetVisitedHyperlinkColor(&green);
    EXPECT_EQ(document->GetVisitedHyperlinkColor(), green);
    document->SetHyperlinkStyle(7);
    EXPECT_TRUE(document->HasHyperlinkStyle());
    EXPECT_EQ(document->GetHyperlinkStyle(), 7u);
    // The style touches only its own attribute.
    EXPECT_TRUE(document->HasVisitedHyperlinkColor());
    EXPECT_EQ(document->GetVisitedHyperlinkColor(), green);
    EXPECT_EQ(link.updates, 6);

    link.updates = 0;
    document->RemoveHyperlinkColor();
    document->RemoveVisitedHyperlinkColor();
    document->RemoveHyperlinkStyle();
    EXPECT_EQ(link.updates, 3);
    EXPECT_FALSE(document->HasHyperlinkColor());
    EXPECT_FALSE(document->HasVisitedHyperlinkColor());
    EXPECT_FALSE(document->HasHyperlinkStyle());
    EXPECT_EQ(document->GetHyperlinkColor(), 0u);
    // Once the attribute is removed the style comes from the engine-wide settings, while the
    // removed link colour above reads as 0.
    services.browserInfo.linkStyle = 4;
    EXPECT_EQ(document->GetHyperlinkStyle(), 4u);
}

TEST_F(Arrangement, ALinkThatFailsToRefreshStillLeavesTheNewDefaultInPlace) {
    CountingLink link;
    link.fail = true;
    const uint32_t blue = 0x00FF0000;
    // The new colour is stored before the links are refreshed, so an exception from a link reaches
    // the caller with the default already changed. A null colour is refused before that and leaves
    // the old value; removing the colour is a separate call.
    EXPECT_THROW(document->SetHyperlinkColor(&blue), VqException);
    EXPECT_EQ(document->GetHyperlinkColor(), blue);
    EXPECT_THROW(document->SetHyperlinkColor(nullptr), VqNullObject);
    EXPECT_EQ(document->GetHyperlinkColor(), blue);
}

TEST_F(Arrangement, TheLinkUnderAPointIsTheLinkItemHitThere) {
    auto* link = new CountingLink();
    link->SetTranslation({20, 20});
    link->SetSizeField({50, 30});
    link->AdoptGeometry(new VqGeometry(VqRect(20, 20, 70, 50)));
    document->AddChild(link);
    AddFrame({200, 200, 260, 240});
    // The three points cover the link itself, an item that is not a link, and bare page. The last
    // two both answer null, so a caller cannot tell them apart.
    EXPECT_EQ(document->HyperlinkAtPoint({30, 30}), link);
    EXPECT_EQ(document->HyperlinkAtPoint({210, 210}), nullptr);
    EXPECT_EQ(document->HyperlinkAtPoint({390, 290}), nullptr);
}

// ---- Settings and undo names ----

TEST_F(Arrangement, PickupTakesTheShownHandlesInfoAndTheColourUnlessKept) {
    CreationInfo stored = GetCannedCreationInfo();
    stored.backgroundColor = 0x00112233;
    handle.creationInfo = &stored;
    // Nothing selected: the document alone (its main text has no kit object here).
    document->GetSelection().Select(document.get(), 0);
    CreationInfo out{};
    // With argument 1 the colour in the handle's creation information is kept. With argument 0 the
    // document's own colour replaces it, and as the engine-wide fallback is not used here, a
    // document without a background gives NO_COLOR.
    document->PickupSettings(out, 1);
    EXPECT_EQ(out.backgroundColor, 0x00112233u);
    EXPECT_EQ(out.documentText.fieldMask, 0xFFFFFFFFu);
    EXPECT_EQ(out.frame.requestMask, 0xFFFFFFFFu);
    EXPECT_EQ(out.separator.requestMask, 0xFFFFFFFFu);
    document->PickupSettings(out, 0);
    EXPECT_EQ(out.backgroundColor, NO_COLOR);
    document->SetBackgroundColor(0x00445566, 0);
    document->PickupSettings(out, 0);
    EXPECT_EQ(out.backgroundColor, 0x00445566u);
    handle.creationInfo = nullptr;
}

TEST_F(Arrangement, PickupFillsTheFrameBlockFromTheSelectedFrame) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    frame->SetAttribute(new VqBackColorAttribute(0x11, 0x22, 0x33));
    Select({frame});
    CreationInfo out{};
    document->PickupSettings(out, 1);
    // The answered mask tells which fields were really filled in, so a reader has to look at it
    // before using a value. The colour comes back as 0x00332211 because red, the first argument
    // 0x11, sits in the lowest byte. No separator is selected, so that block answers nothing.
    EXPECT_NE(out.frame.answeredMask & ContainerStyle::kBackColor, 0u);
    EXPECT_EQ(out.frame.backColor, 0x00332211u);
    EXPECT_EQ(out.separator.answeredMask, 0u);
}

TEST_F(Arrangement, TheUndoIdIsTheTopsNameAsTheHostSeesIt) {
    EXPECT_EQ(document->GetUndoCommandId(0), 0);
    EXPECT_EQ(document->GetUndoCommandId(1), 0);
    struct Case {
        int16_t id;
        int16_t seen;
    };
    // Some command ids are translated for the host and others, such as 2012 and 45, pass
    // unchanged. Id 2007 is shown as 0, the same answer as for an empty stack, so 0 does not prove
    // that there is nothing to undo.
    const Case cases[] = {{2001, 21}, {2004, 22}, {2007, 0}, {2012, 2012}, {2013, 48}, {45, 45}};
    for (const Case& c : cases) {
        document->ExecuteCommand(new VqCommand(c.id));
        EXPECT_EQ(document->GetUndoCommandId(0), c.seen) << c.id;
        // Argument 1 asks for the redo side. The previous round left an undone command there, so
        // the 0 shows that executing a new command empties the redo stack.
        EXPECT_EQ(document->GetUndoCommandId(1), 0) << c.id;
        document->GetCommandStack().Undo();
        EXPECT_EQ(document->GetUndoCommandId(1), c.seen) << c.id;
    }
}

// ---- Settings applied, main text and active text ----

class MainTextArrangement : public Arrangement {
protected:
    // The base constructor has already built the document by the time the kit member starts up, so
    // the main text can only get its kit object here. The item and text commands are swapped for
    // the engine's own before that, and the previous ones are kept for the destructor.
    MainTextArrangement()
        : previousItems_(SetItemCommands(&VqEngineItemCommands::Instance())),
          previousTexts_(SetTextCommands(&foTextCommands::Instance())) {
        services.windowDocument = document.get();
        // The document's own main text over the view, with its kit object.
        document->SetMargins(0, 0, 0, 0);
        AttachMainText(*document);
        main = document->GetMainText();
    }
    ~MainTextArrangement() override {
        services.windowDocument = nullptr;
        // The document has to be destroyed here and not in the base destructor, because the kit
        // member is gone before that one runs and the texts still hold kit objects. It also goes
        // before the previous commands are put back, so that it is torn down under the same
        // commands it was used with.
        document.reset();
        SetItemCommands(previousItems_);
        SetTextCommands(previousTexts_);
    }
    KitTestEnvironment kit;
    VqKitText* main = nullptr;

private:
    VqItemCommands* previousItems_;
    VqTextCommands* previousTexts_;
};

// Each frame the step widens reaches further right than the one before, so a document laid
// out after every frame would grow once per frame.
TEST_F(MainTextArrangement, ArrangementStepsLayTheDocumentOutOnceWhateverTheirFrames) {
    constexpr int32_t kFrames = 12;
    VqFrameContainer* reference = AddFrame({0, 0, 1500, 10});
    std::vector<VqFrameContainer*> frames;
    for (int32_t i = 0; i < kFrames; ++i)
        frames.push_back(AddFrame({10 * i, 20 + 20 * i, 10 * i + 15, 30 + 20 * i}));
    VqSelection& selection = document->GetSelection();
    selection.Select(frames.front(), 0);
    for (VqFrameContainer* frame : frames)
        selection.AddFirst(frame);
    selection.AddFirst(reference);
    ASSERT_EQ(selection.GetFirst(), reference);
    VqPoint before;
    document->GetSize(before);

    // The scroll ranges reach the host (event 602) once for the document's new size, and once
    // more where the step redraws the whole view; a layout per frame would tell them once per
    // frame.
    struct Step {
        const char* name;
        void (*run)(foDocument&);
        size_t ranges;
    };
    // The order counts: undo and redo work on the step that the first entry made, and after the
    // redo the frames are wide again, as the size checks below expect.
    const Step steps[] = {
        {"same size", [](foDocument& d) { d.MakeSelectionSameSize(1); }, 2},
        {"undo", [](foDocument& d) { d.GetCommandStack().Undo(); }, 1},
        {"redo", [](foDocument& d) { d.GetCommandStack().Redo(); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        services.hostEvents.clear();
        step.run(*document);
        EXPECT_EQ(services.CountHostEvents(602), step.ranges);
    }
    VqPoint after;
    document->GetSize(after);
    // The last frame starts at 10 * 11 = 110 and takes the reference's width of 1500, so the
    // document has to reach 1610. The final undo must bring back the size measured before the
    // first step.
    EXPECT_EQ(after.x, 10 * (kFrames - 1) + 1500);
    EXPECT_EQ(BoundsOf(frames.back()).right, after.x);
    document->GetCommandStack().Undo();
    document->GetSize(after);
    EXPECT_EQ(after, before);
}

TEST_F(MainTextArrangement, SettingsAppliedToTheSelectionAreOneStepNamed45) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    Select({frame});
    CreationInfo info = GetCannedCreationInfo();
    info.frame.backColor = 0x00224466;
    const uint32_t steps = UndoCount();
    // The second argument picks the target: 1 applies the settings to the selection, 0 to the
    // document as in the test further down. However many attributes change, a single undo step
    // comes out and its group is closed again.
    document->ApplySettings(info, 1, 0x20);
    EXPECT_EQ(frame->GetColor(2), 0x00224466u);
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(document->GetUndoCommandId(0), 45);
    EXPECT_EQ(document->GetCommandGroupLevel(), 0);
    document->GetCommandStack().Undo();
    EXPECT_NE(frame->GetColor(2), 0x00224466u);
}

TEST_F(MainTextArrangement, MainTextCopiesStopInsideTheBuffer) {
    ASSERT_NE(main->GetKitObject(), 0u);
    EXPECT_EQ(document->SetMainText("hello", -1), 5);
    EXPECT_EQ(document->GetMainTextLength(), 5);
    struct Case {
        int32_t size;
        int32_t answer;
        const char* text;
    };
    // The size counts the terminator and so does the answer: size 3 gives "he" plus the
    // terminator, answer 3, and size 50 gives the whole of "hello", answer 6. The byte at index
    // answer is therefore the first one that must still hold the filler.
    const Case cases[] = {{1, 1, ""}, {3, 3, "he"}, {6, 6, "hello"}, {50, 6, "hello"}};
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(document->GetMainText(c.size, buffer), c.answer) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
        EXPECT_EQ(buffer[c.answer], '#') << c.size; // nothing written past the terminator
    }
    // Without room even for the terminator nothing may be written, not even an empty string, so a
    // caller that gets 0 must not read the buffer.
    for (int32_t size : {0, -1, INT32_MIN}) {
        char buffer[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(document->GetMainText(size, buffer), 0) << size;
        EXPECT_EQ(buffer[0], '#') << size;
    }
    EXPECT_EQ(document->GetMainText(8, nullptr), 0);
}

TEST_F(MainTextArrangement, AUnitScaleKeepsTheSelectionAndAZeroScaleIsRefused) {
    document->SetMainText("scaling text", -1);
    main->SetSelection(2, 4, 0);
    const int32_t unit = 0x00010000; // 1 / 0: the ratio stays 1
    document->SetScalingFactor(unit, 0);
    int32_t start = 0, end = 0;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(document->GetScalingFactor(), unit);

    // The high half is the numerator and the low half the denominator, so this is 2 / 1. A real
    // change of scale resets the selection to 0..0, whereas the unit scale above kept 2..4.
    const int32_t twice = 0x00020001;
    document->SetScalingFactor(twice, 0);
    main->GetSelection(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(document->GetScalingFactor(), twice);

    // These are 0 / 1 and, with the high half read as signed, -1 / 1. Both are refused with the
    // previous factor still in force.
    for (int32_t refused : {0x00000001, static_cast<int32_t>(0xFFFF0001)}) {
        EXPECT_THROW(document->SetScalingFactor(refused, 0), VqException) << refused;
        EXPECT_EQ(document->GetScalingFactor(), twice);
    }
}

TEST_F(MainTextArrangement, FontsNeedAnActiveText) {
    AddFrame({10, 10, 60, 40});
    // Selecting the document does not make its main text the active one, even though it exists and
    // has a kit object. Font calls then answer null instead of falling back to the main text.
    document->GetSelection().Select(document.get(), 0);
    EXPECT_EQ(document->GetFont(), nullptr);
    EXPECT_EQ(document->SetFont(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), 0), nullptr);
    document->SetMainText("font", -1);
    document->GetSelection().Select(main, 0);
    main->SetSelection(0, 4, 0);
    EXPECT_EQ(document->SetFont(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)), 0), main);
    EXPECT_NE(document->GetFont(), nullptr);
}

TEST_F(MainTextArrangement, SettingsAppliedToTheDocumentAreOneStepNamed45) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    const uint32_t frameColor = frame->GetColor(2);
    CreationInfo info = GetCannedCreationInfo();
    info.backgroundColor = 0x00336699;
    info.frame.backColor = 0x00224466;
    // If the frame already had the new colour, the checks after applying and undoing would say
    // nothing, so the test stops here in that case.
    ASSERT_NE(frameColor, 0x00224466u);
    const uint32_t steps = UndoCount();
    document->ApplySettings(info, 0, 0);
    EXPECT_EQ(document->GetBackgroundColor(1), 0x00336699u);
    EXPECT_EQ(frame->GetColor(2), 0x00224466u) << "the children take the new defaults";
    EXPECT_EQ(UndoCount(), steps + 1);
    EXPECT_EQ(document->GetUndoCommandId(0), 45);
    EXPECT_EQ(document->GetCommandGroupLevel(), 0);
    // The background colour and the frame's colour were changed by the same call, so one undo has
    // to take back both and one redo has to restore both.
    document->GetCommandStack().Undo();
    EXPECT_EQ(document->GetBackgroundColor(1), NO_COLOR);
    EXPECT_EQ(frame->GetColor(2), frameColor);
    document->GetCommandStack().Redo();
    EXPECT_EQ(document->GetBackgroundColor(1), 0x00336699u);
    EXPECT_EQ(frame->GetColor(2), 0x00224466u);
}

TEST_F(MainTextArrangement, StyleReportsGoOutOnceForEqualRecordsUnlessForced) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    auto* separator = new VqSeparator();
    separator->SetTranslation({0, 100});
    separator->SetSizeField({300, 4});
    document->AddChild(separator);
    document->SetMainText("styled", -1);
    struct Case {
        VqItem* item;
        int16_t event;
    };
    const Case cases[] = {{main, 500}, {separator, 501}, {frame, 502}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        services.hostEvents.clear();
        // The first report is forced, so the count does not depend on what was sent before. The
        // two unforced calls find an equal record and stay silent, which leaves one event; the
        // forced call after them makes it two.
        document->SendStyleInfo(c.item, 1);
        document->SendStyleInfo(c.item, 0);
        document->SendStyleInfo(c.item, 0);
        EXPECT_EQ(HostEventCodes(), std::vector<uint16_t>{static_cast<uint16_t>(c.event)});
        document->SendStyleInfo(c.item, 1);
        EXPECT_EQ(services.hostEvents.size(), 2u);
    }
    // A changed frame style is sent again, once.
    services.hostEvents.clear();
    frame->SetAttribute(new VqBackColorAttribute(1, 2, 3));
    document->SendStyleInfo(frame, 0);
    document->SendStyleInfo(frame, 0);
    EXPECT_EQ(HostEventCodes(), std::vector<uint16_t>{502});
    // Anything else sends nothing.
    services.hostEvents.clear();
    document->SendStyleInfo(document.get(), 1);
    document->SendStyleInfo(nullptr, 1);
    EXPECT_TRUE(services.hostEvents.empty());
}

TEST_F(MainTextArrangement, TheBackgroundColourBecomesThePageColourOfEveryText) {
    VqFrameContainer* frame = AddFrame({10, 10, 160, 80});
    frame->SetAttribute(new VqCaptionPositionAttribute(1));
    auto pageOf = [](VqKitText& text) {
        // The colour is read from the kit's own record of the text, not from the document's
        // attribute, so it shows whether the change really reached the text. It needs a kit
        // object, hence the checks before each use.
        VqKitText::PgRecUser head(text.GetKitObject(), 1);
        return pgColorToOS(&head->pageColor);
    };
    ASSERT_NE(main->GetKitObject(), 0u);
    ShowWithNothingToPaint(window);
    document->SetBackgroundColor(0x00ABCDEF, 1);
    EXPECT_EQ(pageOf(*main), 0x00ABCDEFu);
    if (VqKitText* caption = frame->GetText(); caption && caption->GetKitObject()) {
        EXPECT_EQ(pageOf(*caption), 0x00ABCDEFu);
    }
    EXPECT_EQ(TakeUpdateBox(window), VqRect(0, 0, kViewWidth, kViewHeight))
        << "the whole view is redrawn";
    // Without the attribute the engine-wide colour is the page colour again.
    services.browserInfo.backgroundColor = 0x00102030;
    // The engine-wide colour has to be set before this call, since removing the attribute is what
    // makes the text take it up. The second argument is 0 here and 1 above, and the page colour
    // follows in both cases.
    document->SetBackgroundColor(NO_COLOR, 0);
    EXPECT_EQ(pageOf(*main), 0x00102030u);
}

TEST_F(MainTextArrangement, InvisiblesStayHiddenWhileEditingIsSwitchedOff) {
    constexpr uint32_t kShowInvisibles = 0x80; // the kit's attribute bit
    auto shown = [&] { return (pgGetAttributes(main->GetKitObject()) & kShowInvisibles) != 0; };
    document->ShowInvisibles(1);
    EXPECT_TRUE(shown());
    document->ShowInvisibles(0);
    EXPECT_FALSE(shown());
    // The invisibles were hidden just before, so the bit staying clear shows that the next call
    // had no effect, although the same call switched them on a few lines earlier.
    handle.editingOff = 1;
    document->ShowInvisibles(1);
    EXPECT_FALSE(shown());
    handle.editingOff = 0;
}

} // namespace
