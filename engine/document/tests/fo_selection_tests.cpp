// The engine document's selection rules: the main text, separators and frame texts are
// selected alone, a frame counts as selected while its text is edited, and every change is
// reported to the host.
#include "fake_engine_services.h"
#include "fo_document.h"
#include "fo_selection.h"
#include "kit_test_environment.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_item_iterator.h"
#include "vq_separator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// CountBeep is a free function with no access to the fixture, so its count lives at namespace
// scope. The fixture's constructor zeroes it, which lets each test compare against small absolute
// numbers.
int gBeeps = 0;
int CountBeep(unsigned) {
    ++gBeeps;
    return 1;
}

class FoSelectionTest : public ::testing::Test {
protected:
    FoSelectionTest() {
        SetMessageBeepSeam(CountBeep);
        gBeeps = 0;
        document.SetDocumentDefaults(&handle);
        handle.document = &document;
        frame1 = AddPlaced(new VqFrameContainer(), {10, 10, 100, 100});
        frame2 = AddPlaced(new VqFrameContainer(), {110, 10, 200, 100});
        separator = AddPlaced(new VqSeparator(), {0, 150, 300, 160});
        // Adding a child changes the selection as well, as the dying-document test shows with its
        // one added frame. Dropping the events of the setup lets the tests count theirs from zero.
        services.hostEvents.clear();
    }
    // The seam outlives the fixture, so it is put back to null here; otherwise CountBeep would
    // stay installed for whatever runs next.
    ~FoSelectionTest() override { SetMessageBeepSeam(nullptr); }

    template <class T> T* AddPlaced(T* item, const VqRect& bounds) {
        item->SetBounds(bounds, 0, 0);
        document.AddChild(item);
        return item;
    }
    VqSelection& Selection() { return document.GetSelection(); }
    VqKitText* Main() { return document.GetMainText(); }
    std::vector<VqItem*> Selected() {
        std::vector<VqItem*> items;
        // The list is kept in a local because the iterator is given its address and needs it for
        // the whole loop. The vector keeps the list's order, so comparisons check order as well as
        // membership.
        const VqItemList list = Selection().GetItems();
        VqItemListIterator it(&list);
        for (VqItem* item = it.First(); item; item = it.Next())
            items.push_back(item);
        return items;
    }

    // Declaration order matters: members are destroyed in reverse, so the document goes first
    // while the handle, the services and the kit still exist.
    KitTestEnvironment kit;
    FakeEngineServices services;
    foDocumentDefaults handle;
    foDocument document{96, 96};
    // Plain pointers to children of the document, which the fixture itself does not delete. A test
    // that deletes a child leaves its pointer here dangling.
    VqFrameContainer* frame1;
    VqFrameContainer* frame2;
    VqSeparator* separator;
};

TEST_F(FoSelectionTest, ANewSelectionHoldsTheMainText) {
    foDocument fresh(96, 96);
    EXPECT_NE(dynamic_cast<foSelection*>(&fresh.GetSelection()), nullptr);
    EXPECT_EQ(fresh.GetSelection().GetSingleItem(), fresh.GetMainText());
}

TEST_F(FoSelectionTest, ExtendingByTheMainTextBeepsAndKeepsTheFrame) {
    Selection().Select(frame1, 0);
    // The second argument is 0 to replace the selection and 1 to extend it. A refused extension
    // returns 0, beeps once and leaves the selected items as they were.
    EXPECT_EQ(Selection().Select(Main(), 1), 0);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(Selected(), (std::vector<VqItem*>{frame1}));
}

TEST_F(FoSelectionTest, ExtendingASelectedMainTextSelectsTheItemAlone) {
    Selection().Select(Main(), 0);
    Selection().Select(frame1, 1);
    EXPECT_EQ(gBeeps, 0);
    EXPECT_EQ(Selected(), (std::vector<VqItem*>{frame1}));
}

TEST_F(FoSelectionTest, SeparatorsNeverJoinOrTakeOthers) {
    Selection().Select(frame1, 0);
    Selection().Select(frame2, 1);
    ASSERT_EQ(Selection().GetCount(), 2u);
    EXPECT_EQ(Selection().Select(separator, 1), 0);
    EXPECT_EQ(gBeeps, 1);
    EXPECT_EQ(Selection().GetCount(), 2u);

    // Replacing is allowed where extending was not: this call adds no beep, so the count goes from
    // 1 to 2 through the next refusal alone.
    Selection().Select(separator, 0);
    EXPECT_EQ(Selection().Select(frame1, 1), 0);
    EXPECT_EQ(gBeeps, 2);
    EXPECT_EQ(Selected(), (std::vector<VqItem*>{separator}));
}

TEST_F(FoSelectionTest, AFrameTextIsSelectedAloneAndMakesItsFrameCountAsSelected) {
    VqKitText* caption = VqKitText::NewCaptionText();
    frame1->SetText(caption);
    ASSERT_EQ(frame1->GetText(), caption);
    ASSERT_TRUE(caption->IsContainerText());
    EXPECT_EQ(Selection().IsSelectedOrAncestor(frame1), 0);
    Selection().Select(caption, 0);
    // The frame itself was not selected, yet it counts because its caption is. frame2 is the
    // control that has no part in the selection.
    EXPECT_EQ(Selection().IsSelectedOrAncestor(frame1), 1);
    EXPECT_EQ(Selection().IsSelectedOrAncestor(frame2), 0);
    // The frame text takes no companions, and joins none.
    EXPECT_EQ(Selection().Select(frame2, 1), 0);
    EXPECT_EQ(Selected(), (std::vector<VqItem*>{caption}));
    Selection().Select(frame2, 0);
    EXPECT_EQ(Selection().Select(caption, 1), 0);
    EXPECT_EQ(gBeeps, 2);
}

TEST_F(FoSelectionTest, EveryChangeIsReportedToTheHost) {
    Selection().Select(frame1, 0);
    EXPECT_EQ(services.CountHostEvents(503), 1u);
    Selection().Select(frame2, 1);
    EXPECT_EQ(services.CountHostEvents(503), 2u);
    EXPECT_EQ(services.HostEventsOf(503)[0].data, nullptr);
    // A refused change reports nothing.
    Selection().Select(separator, 1);
    EXPECT_EQ(services.CountHostEvents(503), 2u);
    // Without a handle nothing goes out.
    document.SetDocumentDefaults(nullptr);
    Selection().Select(frame1, 0);
    EXPECT_EQ(services.CountHostEvents(503), 2u);
}

TEST_F(FoSelectionTest, AHostThatChangesTheSelectionDuringTheEventIsSurvived) {
    int depth = 0;
    // The Select inside the handler raises 503 again. The outer call sees depth 0 and raises it to
    // 1, so the nested call returns at once. The event is tested first so that other events do not
    // use up that single pass.
    services.onHost = [&](uint16_t event, void*) {
        if (event != 503 || depth++ > 0)
            return;
        // The host selects something else, and deletes the frame that was just selected.
        Selection().Select(frame2, 0);
        delete document.RemoveChild(frame1);
    };
    Selection().Select(frame1, 0);
    EXPECT_EQ(Selection().GetFirst(), frame2);
    // Three children were placed and frame1 was deleted, which leaves frame2 and the separator.
    EXPECT_EQ(document.GetChildCount(), 2);
    EXPECT_EQ(Selection().CheckInvariants(), nullptr);
    // The handler refers to the local depth, so it must be gone before the test body ends and the
    // fixture takes the document down.
    services.onHost = nullptr;
}

TEST_F(FoSelectionTest, ADyingDocumentReportsNoSelectionChanges) {
    auto owned = std::make_unique<foDocument>(96, 96);
    owned->SetDocumentDefaults(&handle);
    auto* frame = new VqFrameContainer();
    owned->AddChild(frame);
    ASSERT_EQ(owned->GetSelection().GetSingleItem(), frame);
    services.hostEvents.clear();
    // The document is destroyed inside the test body, with a frame still selected and the handle
    // still set, so that the events can be counted afterwards.
    owned.reset();
    EXPECT_EQ(services.CountHostEvents(503), 0u);
}

} // namespace
