// Property-request dispatch: the walks, counting and surveys, stop marks, the plain handler's
// geometry, visibility, bounds and stratum answers, and sets as single undo steps.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_geometry_prop.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using H = VqGeometryHint;
using Entries = std::vector<std::string>;

// An item that answers kind bits, logs the hooks and may set the stop mark or throw.
class KindItem : public RecordingItem {
public:
    KindItem(const char* name, Log* log, int32_t kinds) : RecordingItem(name, log), kinds(kinds) {}
    // Answers the same kinds whatever the flag; the flag is logged so that a test can tell how a
    // walk asked.
    int32_t GetRequestMask(int32_t flag) override {
        log->push_back(name + ".Mask " + std::to_string(flag));
        return kinds;
    }
    // The mark is set before the item's own handling, so a test can see whether the item that
    // stops a walk still answers.
    void BeginRequest(PropertyRequest& request) override {
        log->push_back(name + ".Begin");
        if (stop)
            request.extra = 1;
    }
    // Throws only in a set (get is 0), so the same item still answers gets normally.
    bool HandleRequest(PropertyRequest& request) override {
        log->push_back(name + ".Handle");
        if (throwInHandle && !request.get)
            throw VqException();
        return RecordingItem::HandleRequest(request);
    }
    void EndRequest(PropertyRequest&) override { log->push_back(name + ".End"); }
    int32_t kinds;
    bool stop = false;
    bool throwInHandle = false;
};

class Dispatch : public ::testing::Test {
protected:
    // document -> F1 (T1), F2 (T2), S, P: frames with texts, a separator and a picture.
    Dispatch() {
        document.SetSizeField({400, 300});
        f1 = Add(document, "F1", 32, {10, 10, 110, 60});
        f2 = Add(document, "F2", 32, {10, 100, 160, 160});
        t1 = Add(*f1, "T1", 2, {0, 0, 50, 20});
        t2 = Add(*f2, "T2", 2, {0, 0, 50, 20});
        s = Add(document, "S", 64, {200, 10, 300, 20});
        p = Add(document, "P", 128, {200, 100, 300, 200});
        // Building the tree may log entries of its own; each test starts counting from here.
        log.clear();
    }
    // Location, size and geometry all come from the same bounds, so the stored position and the
    // layout hints agree from the start. The bounds are relative to the parent.
    KindItem* Add(VqItem& parent, const char* name, int32_t kinds, VqRect bounds) {
        auto* item = new KindItem(name, &log, kinds);
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        parent.AddChild(item);
        return item;
    }
    // The first item replaces the selection and each later one goes to the front, so the selection
    // runs in the reverse of the order written: Select({p, s}) puts S before P. An empty list
    // changes nothing.
    void Select(std::initializer_list<VqItem*> items) {
        VqSelection& selection = document.GetSelection();
        bool first = true;
        for (VqItem* item : items) {
            if (first)
                selection.Select(item, 0);
            else
                selection.AddFirst(item);
            first = false;
        }
    }
    // A mask of -1 has every bit set and so matches any item with a kind; a mask of 0 makes the
    // request a survey. get is 1 to read and 0 to set.
    static PropertyRequest Request(int32_t mask, int32_t cls, void* data, int32_t get,
                                   uint16_t undo = 0xFFFF) {
        PropertyRequest r;
        r.fieldMask = mask;
        r.requestClass = cls;
        r.data = data;
        r.get = get;
        r.undoName = undo;
        return r;
    }
    Entries Only(const std::string& what) const {
        Entries out;
        for (const std::string& e : log)
            if (e.find(what) != std::string::npos)
                out.push_back(e);
        return out;
    }

    FakeEngineServices services;
    // Declared before the document and so destroyed after it: the items keep a pointer to this
    // log.
    RecordingItem::Log log;
    FakeDocument document;
    KindItem *f1, *f2, *t1, *t2, *s, *p;
};

TEST_F(Dispatch, AGetOnAnEmptySelectionAnswersNobody) {
    // A fresh document has itself selected, so it has to be taken out before the selection is
    // empty.
    document.GetSelection().RemoveItem(&document);
    VqGeometryProp block;
    block.asked = VqGeometryProp::kRightValue;
    PropertyRequest request = Request(-1, kRequestGeometry, &block, 1);
    document.DispatchPropertyRequest(request);
    EXPECT_EQ(request.answered, 0);
    EXPECT_EQ(block.seen, 0);
    // same starts with every bit set and is cleared only when answers differ. With no answer it
    // stays -1, so it means something only together with seen.
    EXPECT_EQ(block.same, -1);
    EXPECT_EQ(document.GetCommandGroupLevel(), 0);
}

// Both frames start at 10 but end at 110 and 160. Each one answers, which sets the seen bit, and
// the difference between them clears the same bit.
TEST_F(Dispatch, FramesOfDifferentWidthsAreSeenButNotTheSame) {
    Select({f1, f2});
    VqGeometryProp block;
    // The right edge as an absolute position, resolved against each frame's bounds.
    block.asked = VqGeometryProp::kRightKind | VqGeometryProp::kResolved;
    block.right = H(1, 0);
    PropertyRequest request = Request(32, kRequestGeometry, &block, 1);
    document.DispatchPropertyRequest(request);
    EXPECT_EQ(request.answered, 2);
    EXPECT_TRUE(block.seen & VqGeometryProp::kRightValue) << block.right.value;
    EXPECT_FALSE(block.same & VqGeometryProp::kRightValue) << block.right.value;
    // The second block asks for the hints the frames store themselves, not for a resolved
    // position; these differ as well.
    VqGeometryProp own;
    own.asked = VqGeometryProp::kRightKind | VqGeometryProp::kRightValue;
    PropertyRequest ownRequest = Request(32, kRequestGeometry, &own, 1);
    document.DispatchPropertyRequest(ownRequest);
    EXPECT_TRUE(own.seen & VqGeometryProp::kRightValue);
    EXPECT_FALSE(own.same & VqGeometryProp::kRightValue) << own.right.value;
    EXPECT_EQ(request.context, nullptr);
}

TEST_F(Dispatch, ASurveyCountsTheSelectionAndTheChainAbove) {
    Select({p, s});
    int32_t word = 0;
    PropertyRequest request = Request(0, kRequestCount, &word, 1);
    document.DispatchPropertyRequest(request);
    // S and P, then the document above them (it answers no kind but is counted).
    EXPECT_EQ(request.answered, 3);
    // The word gathers the kinds met on the way by or-ing them: 128 from P and 64 from S. The
    // document adds no bit, though it is counted.
    EXPECT_EQ(word, 128 | 64);
    // A survey may come without a data block; it then only counts.
    PropertyRequest bare = Request(0, kRequestCount, nullptr, 1);
    document.DispatchPropertyRequest(bare);
    EXPECT_EQ(bare.answered, 3);
}

TEST_F(Dispatch, TheSubtreeAndTheAncestorsFollowTheDocumentedOrder) {
    Select({t1});
    PropertyRequest request = Request(-1, kRequestCount, nullptr, 1);
    document.DispatchPropertyRequest(request);
    EXPECT_EQ(request.answered, 2); // T1, then F1 on the chain (the document has no kind)
    // The selected item comes first, then the chain above it. Under a mask of -1 an item still
    // needs a kind bit to be asked, so the document is left out here, unlike in a survey with mask
    // 0.
    EXPECT_EQ(Only(".Begin"), (Entries{"T1.Begin", "F1.Begin"}));
}

TEST_F(Dispatch, StopMarksEndASubtreeAndSkipTheNextAncestor) {
    Select({f1});
    f1->stop = true;
    log.clear();
    PropertyRequest request = Request(-1, kRequestCount, nullptr, 1);
    document.DispatchPropertyRequest(request);
    // T1 has a kind that the mask matches, so only F1's mark keeps the walk away from it.
    EXPECT_TRUE(Only("T1.").empty()); // below the stop
    EXPECT_EQ(request.extra, 0);      // read and cleared
    // F1 itself: setting the mark does not stop an item from answering.
    EXPECT_EQ(request.answered, 1);

    // On the chain document, F1, T1 above X: F1's stop skips T1 only.
    KindItem* x = Add(*t1, "X", 4, {0, 0, 5, 5});
    // Now F1 is an ancestor and no longer selected. The chain is walked from the top down, so the
    // ancestor after F1 is T1.
    Select({x});
    log.clear();
    PropertyRequest chain = Request(-1, kRequestCount, nullptr, 1);
    document.DispatchPropertyRequest(chain);
    EXPECT_EQ(chain.answered, 2); // X and F1
    EXPECT_EQ(std::count(log.begin(), log.end(), "T1.Handle"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "F1.Handle"), 1);
    EXPECT_EQ(chain.extra, 0);
}

TEST_F(Dispatch, BroadcastsReachEveryItemWithFlagOne) {
    PropertyRequest request = Request(32, kRequestCount, nullptr, 1);
    document.DispatchPropertyRequestToAll(request);
    EXPECT_EQ(request.answered, 2); // every frame, selected or not
    EXPECT_EQ(Only("F1.Mask"), (Entries{"F1.Mask 1"}));
    // T1 is of kind 2 and outside the mask of 32, yet its End must be in the log: were it missing,
    // the first find would give end() and the comparison below would fail.
    const Entries ends = Only(".End");
    // Children end before their parents.
    EXPECT_LT(std::find(ends.begin(), ends.end(), "T1.End"),
              std::find(ends.begin(), ends.end(), "F1.End"));
}

TEST_F(Dispatch, GeometryGetsResolvedAndInPercent) {
    Select({t1});
    // The left edge is stored as kind 2 with 2500 hundredths of a percent, which is 25 percent.
    t1->AdoptGeometry(new VqGeometry(H(2, 2500), H(1, 0), H(3, 50), H(3, 20)));
    VqGeometryProp own;
    own.asked =
        VqGeometryProp::kLeftKind | VqGeometryProp::kLeftValue | VqGeometryProp::kWholePercent;
    PropertyRequest request = Request(2, kRequestGeometry, &own, 1);
    document.DispatchPropertyRequest(request);
    EXPECT_EQ(own.left.kind, 2);
    EXPECT_EQ(own.left.value, 25); // hundredths to whole percent
    VqGeometryProp resolved;
    // Without kWholePercent the value stays as stored, 2500 and not 25.
    resolved.asked = VqGeometryProp::kResolved;
    PropertyRequest r2 = Request(2, kRequestGeometry, &resolved, 1);
    document.DispatchPropertyRequest(r2);
    EXPECT_EQ(resolved.seen, 0x02 | 0x08 | 0x20 | 0x80);
    EXPECT_EQ(resolved.left.value, 2500); // set already: nothing to resolve, in hundredths
}

TEST_F(Dispatch, AHiddenSetIsOneStepAndLeavesTheChildren) {
    Select({f1, f2});
    document.HideSelection();
    EXPECT_TRUE(f1->IsHidden() && f2->IsHidden());
    // Hiding a frame leaves the hidden flag of its text alone.
    EXPECT_FALSE(t1->IsHidden() || t2->IsHidden());
    VqCommandStack& stack = document.GetCommandStack();
    // Two frames were hidden, but one Undo must bring both back, so there is a single entry.
    ASSERT_EQ(stack.UndoStack().GetCount(), 1u);
    EXPECT_EQ(stack.GetTopCommand(1)->GetUndoNameId(), 2010);
    stack.Undo();
    EXPECT_FALSE(f1->IsHidden() || f2->IsHidden());

    // Hidden directly, so that ShowSelectionChildren has a hidden child to show and its undo has a
    // state to return to.
    t1->SetHidden(1);
    Select({f1});
    document.ShowSelectionChildren(false);
    EXPECT_FALSE(t1->IsHidden());
    EXPECT_EQ(stack.GetTopCommand(1)->GetUndoNameId(), 2011);
    stack.Undo();
    EXPECT_TRUE(t1->IsHidden());
}

TEST_F(Dispatch, BoundsAndStratumSetsAreOneStepEach) {
    Select({s, p});
    VqMiscProp bounds;
    bounds.asked = VqMiscProp::kBounds;
    PropertyRequest get = Request(-1, kRequestMisc, &bounds, 1);
    document.DispatchPropertyRequest(get);
    EXPECT_TRUE(bounds.seen & VqMiscProp::kBounds);
    // S and P lie at different places, so both answer but the answers do not agree.
    EXPECT_FALSE(bounds.same & VqMiscProp::kBounds);
    bounds.left = 5;
    bounds.top = 6;
    bounds.width = 20;
    bounds.height = 10;
    // The block is used again, now as the source of a set. Mask 128 picks P alone, although S is
    // selected too.
    PropertyRequest set = Request(128, kRequestMisc, &bounds, 0, 16);
    document.DispatchPropertyRequest(set);
    VqRect r;
    p->GetBounds(r);
    // Left 5 plus width 20 gives 25, and top 6 plus height 10 gives 16.
    EXPECT_EQ(r, VqRect(5, 6, 25, 16));

    VqChoreoProp strata;
    strata.asked = VqChoreoProp::kStratum;
    strata.stratum = 7;
    // 128 | 64 takes in both kinds, so this one request changes P and S.
    PropertyRequest setStrata = Request(128 | 64, kRequestChoreo, &strata, 0, 42);
    document.DispatchPropertyRequest(setStrata);
    EXPECT_EQ(p->GetStratum(), 7);
    EXPECT_EQ(s->GetStratum(), 7);
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(1)->GetUndoNameId(), 42);
    // One step for the bounds and one for the strata of both items; the get before them added
    // none.
    EXPECT_EQ(document.GetCommandStack().UndoStack().GetCount(), 2u);
}

TEST_F(Dispatch, AHandlerThrowingInASetLeavesNoOpenGroup) {
    p->throwInHandle = true;
    VqChoreoProp strata;
    strata.asked = VqChoreoProp::kStratum;
    strata.stratum = 9;
    Select({p, s}); // S first: its change is in the group when P throws
    PropertyRequest set = Request(-1, kRequestChoreo, &strata, 0, 42);
    // The exception does reach the caller, but the group must be closed on the way out, or later
    // edits would gather in it unseen.
    EXPECT_THROW(document.DispatchPropertyRequest(set), VqException);
    EXPECT_EQ(document.GetCommandGroupLevel(), 0);
    EXPECT_EQ(document.GetCommandStack().UndoStack().GetCount(), 1u); // S's change, one step
    // The change made before the throw is kept and can be undone; it is not rolled back.
    EXPECT_EQ(s->GetStratum(), 9);
    EXPECT_EQ(set.context, nullptr);
    // Later edits are steps of their own.
    p->throwInHandle = false;
    // The same request object can be sent again, as its context was put back to null despite the
    // throw.
    document.DispatchPropertyRequest(set);
    EXPECT_EQ(document.GetCommandStack().UndoStack().GetCount(), 2u);
}

} // namespace
