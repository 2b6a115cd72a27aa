// Exclusion areas: frames and separators over texts become kit exclusions that the kit lays
// text around, read back from the kit; anchors follow their paragraphs through edits and the
// kit's placement hook; hostile notices, failing items and refused memory leave the manager
// whole.
#include "container_fixture.h"

#include "fo_exclusion_builder.h"
#include "fo_exclusion_geometry.h"
#include "fo_exclusion_manager.h"
#include "vq_kit_hooks.h"
#include "refused_heap.h"
#include "vq_alloc.h"
#include "vq_item_list.h"
#include "vq_layout_attributes.h"

#include <functional>
#include <memory>
#include <set>

namespace {

using H = VqGeometryHint;

struct KitExclusionView {
    VqRect rect;
    intptr_t refCon;
    int32_t attachedPar;
};

std::vector<KitExclusionView> ExclusionsOf(const VqKitText& text) {
    std::vector<KitExclusionView> out;
    KitRef object = text.GetKitObject();
    const int32_t count = object ? pgNumExclusions(object) : 0;
    for (int32_t n = 1; n <= count; ++n) {
        KitRect rect{};
        EXPECT_EQ(pgGetExclusion(object, n, 1, 1, &rect), 1);
        out.push_back({VqRect(rect.left, rect.top, rect.right, rect.bottom),
                       pgGetExclusionRefCon(object, n), pgGetAttachedPar(object, n)});
    }
    return out;
}

// The kit rectangle of item's exclusion in text; empty when it has none.
VqRect ExclusionRect(const VqKitText& text, const VqItem* item) {
    for (const KitExclusionView& e : ExclusionsOf(text))
        if (e.refCon == reinterpret_cast<intptr_t>(item))
            return e.rect;
    return VqRect();
}

int32_t CountFor(const VqKitText& text, const VqItem* item) {
    int32_t count = 0;
    for (const KitExclusionView& e : ExclusionsOf(text))
        count += e.refCon == reinterpret_cast<intptr_t>(item);
    return count;
}

// A frame whose moves fail on demand.
class FailingFrame : public VqFrameContainer {
public:
    void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                       int updateRule) override {
        if (failMoves)
            throw VqNullObject();
        VqFrameContainer::MoveAndResize(location, size, invalidate, updateRule);
    }
    bool failMoves = false;
};

// A text that runs a test's action after it grew, as a notice that changes the tree would.
class HostileText : public VqKitText {
public:
    using VqKitText::AutoGrow;
    void AutoGrow(int32_t shrink, int32_t unused, int32_t onlyWhenChanged) override {
        VqKitText::AutoGrow(shrink, unused, onlyWhenChanged);
        if (auto act = std::exchange(afterGrowth, nullptr))
            act();
    }
    std::function<void()> afterGrowth;
};

class Exclusions : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        failuresAtStart = KitHookFailureCount();
    }
    NotingText* AddMain(const std::string& text, int32_t columns = 1) {
        main = NoteMainText(text, {0, 0, 400, 600}, columns);
        return main;
    }
    static std::string Filler(int words) {
        std::string text;
        for (int i = 0; i < words; ++i)
            text += "word" + std::to_string(i % 10) + " ";
        return text;
    }
    // A frame anchored to the paragraph at anchor of the main text, the wrap rectangle top
    // offset below the paragraph's top.
    VqFrameContainer* AddAnchoredFrame(const VqRect& bounds, int32_t anchor, int32_t offset = 0,
                                       VqFrameContainer* frame = nullptr) {
        frame = Place(frame ? frame : new VqFrameContainer(), bounds);
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        frame->SetGeometryHints(H(1, bounds.left), H(4, offset), H(3, bounds.Width()),
                                H(3, bounds.Height()), 0, 0);
        frame->SetAttribute(new VqVerticalPositionAttribute(anchor));
        document->AddChild(frame);
        // The container anchors itself where it stands; the test wants its own anchor.
        frame->SetGeometryHints(H(1, bounds.left), H(4, offset), H(3, bounds.Width()),
                                H(3, bounds.Height()), 0, 0);
        PositionOf(frame)->anchor = anchor;
        document->NotifyExclusionItemChanged(frame, 1, 0, nullptr);
        return frame;
    }
    static void SetWrap(VqItem* item, int32_t wrap) {
        item->SetAttribute(new VqTextWrapAttribute(wrap));
    }
    void Replace(VqItem* item) { document->NotifyExclusionItemChanged(item, 2, 0, nullptr); }
    FoExclusionManager& Manager() { return *document->GetExclusionManager(); }
    static VqVerticalPositionAttribute* PositionOf(VqItem* item) {
        return dynamic_cast<VqVerticalPositionAttribute*>(
            item->FindAttribute(VqVerticalPositionAttribute::kId));
    }
    // A frame host (rule given, 0: none) with one child text filling it.
    VqFrameContainer* AddHost(const VqRect& bounds, int32_t rule, VqKitText** text) {
        auto* host = Place(new VqFrameContainer(), bounds);
        host->SetAttribute(new VqCaptionPositionAttribute(3));
        if (rule)
            host->SetAttribute(new VqExclusionRuleAttribute(rule));
        document->AddChild(host);
        *text = AddText(*host, {0, 0, bounds.Width(), bounds.Height()}, Filler(20));
        return host;
    }
    // Every kit exclusion of the texts names a live area's item, once; and the areas agree.
    void ExpectConsistent(std::initializer_list<VqKitText*> texts) {
        EXPECT_EQ(Manager().CheckInvariants(), nullptr);
        for (VqKitText* text : texts) {
            std::set<intptr_t> seen;
            for (const KitExclusionView& e : ExclusionsOf(*text)) {
                EXPECT_TRUE(seen.insert(e.refCon).second) << "two exclusions for one item";
                auto* item = reinterpret_cast<VqItem*>(e.refCon);
                EXPECT_NE(Manager().FindArea(text, item), nullptr) << "an orphan exclusion";
            }
        }
    }

    NotingText* main = nullptr;
    int32_t failuresAtStart = 0; // failures the kit hooks caught before the test
};

TEST_F(Exclusions, TextWrapWidensTheFrameToTheLimits) {
    AddMain(Filler(300));
    const struct {
        int32_t wrap;
        VqRect expected;
    } cases[] = {
        {1, {92, 92, 208, 168}}, // the frame grown by its standoff
        {2, {0, 92, 400, 168}},  // no text on either side
        {3, {92, 92, 400, 168}}, // text only on its left
        {4, {0, 92, 208, 168}},  // text only on its right
        {7, {92, 92, 208, 168}}, // an unknown wrap changes nothing
    };
    VqFrameContainer* frame = AddFrame({100, 100, 200, 160});
    for (const auto& c : cases) {
        SetWrap(frame, c.wrap);
        Replace(frame);
        ASSERT_EQ(ExclusionsOf(*main).size(), 1u) << c.wrap;
        EXPECT_EQ(ExclusionRect(*main, frame), c.expected) << c.wrap;
    }
}

TEST_F(Exclusions, TheKitLaysTextClearOfAFramesExclusion) {
    AddMain(Filler(400));
    VqFrameContainer* frame = AddFrame({100, 100, 200, 160});
    const VqRect hole = ExclusionRect(*main, frame);
    ASSERT_EQ(hole, VqRect(92, 92, 208, 168));
    const std::string text = TextOf(*main);
    bool left = false, right = false;
    for (int32_t i = 0; i < static_cast<int32_t>(text.size()); ++i) {
        if (text[static_cast<size_t>(i)] == ' ')
            continue;
        const VqRect box = main->GetTextRect(i, i + 1);
        EXPECT_FALSE(RectsMeet(box, hole)) << "character " << i;
        if (box.top < hole.bottom && box.bottom > hole.top) {
            left |= box.right <= hole.left;
            right |= box.left >= hole.right;
        }
    }
    EXPECT_TRUE(left && right); // wrap 1 flows on both sides
}

TEST_F(Exclusions, InTwoColumnsWrapTwoWidensToItsColumnOnly) {
    AddMain(Filler(100), 2); // columns 0..198 and 202..400
    VqFrameContainer* frame = AddFrame({250, 100, 300, 160});
    SetWrap(frame, 2);
    Replace(frame);
    EXPECT_EQ(ExclusionRect(*main, frame), VqRect(202, 92, 400, 168));
    VqFrameContainer* first = AddFrame({20, 300, 60, 340});
    SetWrap(first, 2);
    Replace(first);
    EXPECT_EQ(ExclusionRect(*main, first), VqRect(0, 292, 198, 348));
}

TEST_F(Exclusions, ARectangleInsideOtherExclusionsKeepsItsOwnRectangle) {
    AddMain(Filler(50));
    VqKitText* inner = nullptr;
    AddHost({0, 300, 400, 500}, 2, &inner);
    VqFrameContainer* outer = AddFrame({50, 350, 250, 450});
    VqFrameContainer* nested = AddFrame({100, 380, 150, 420});
    SetWrap(nested, 2);
    Replace(nested);
    EXPECT_EQ(ExclusionRect(*inner, outer), VqRect(42, 342, 258, 458));
    EXPECT_EQ(ExclusionRect(*inner, nested), VqRect(92, 372, 158, 428));
    // In the main text too: the page's window shows the items around it holding their places.
    EXPECT_EQ(ExclusionRect(*main, nested), VqRect(92, 372, 158, 428));
    ExpectConsistent({main, inner});
}

TEST_F(Exclusions, TheHostsRuleDecidesWhichItemsWrapItsTexts) {
    AddMain(Filler(50));
    // Rule 1 (and no rule): never excluded, even by an overlapping item.
    for (int32_t rule : {0, 1}) {
        VqKitText* text = nullptr;
        VqFrameContainer* host = AddHost({0, 300, 400, 500}, rule, &text);
        VqFrameContainer* over = AddFrame({50, 350, 250, 450});
        Replace(over);
        EXPECT_TRUE(ExclusionsOf(*text).empty()) << rule;
        delete document->RemoveChild(over);
        delete document->RemoveChild(host);
    }
    // Rule 3: an item earlier in the child list (children join at its head) wraps the host's
    // text, a later one does not.
    VqFrameContainer* later = AddFrame({200, 350, 300, 400});
    VqKitText* text = nullptr;
    VqFrameContainer* host = AddHost({0, 300, 400, 500}, 3, &text);
    VqFrameContainer* earlier = AddFrame({50, 350, 150, 400});
    Replace(earlier);
    Replace(later);
    Replace(host);
    EXPECT_EQ(CountFor(*text, earlier), 1);
    EXPECT_EQ(CountFor(*text, later), 0);
    // Rule 2: both.
    VqKitText* open = nullptr;
    AddHost({0, 300, 400, 500}, 2, &open);
    Replace(earlier);
    Replace(later);
    EXPECT_EQ(CountFor(*open, earlier), 1);
    EXPECT_EQ(CountFor(*open, later), 1);
    ExpectConsistent({main, text, open});
}

TEST_F(Exclusions, AnAnchoredFrameIsAttachedToItsParagraph) {
    AddMain("one\rtwo\rthree\rfour\r");
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 5);
    const std::vector<KitExclusionView> all = ExclusionsOf(*main);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].attachedPar, 4); // the kit attaches to the paragraph's start
    EXPECT_EQ(PositionOf(frame)->anchor, 4);
}

TEST_F(Exclusions, AParagraphBreakAtAnAnchorStartMovesTheAnchorWithTheCharacters) {
    AddMain("one\rtwo\rthree\r");
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4);
    ASSERT_EQ(PositionOf(frame)->anchor, 4);
    InsertText(*main, 4, "\r");
    EXPECT_EQ(TextOf(*main).substr(5, 3), "two");
    EXPECT_EQ(PositionOf(frame)->anchor, 5);
    EXPECT_EQ(ExclusionsOf(*main).at(0).attachedPar, 5);
    // Typing inside the paragraph keeps it.
    InsertText(*main, 6, "x");
    EXPECT_EQ(PositionOf(frame)->anchor, 5);
    EXPECT_EQ(KitHookFailureCount(), failuresAtStart);
}

TEST_F(Exclusions, ADeletionOverAnAnchorReanchorsToTheHoldingParagraph) {
    AddMain("one\rtwo\rthree\r");
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4, 12);
    ASSERT_EQ(PositionOf(frame)->anchor, 4);
    document->SetFlags(0);
    main->SetSelection(2, 6, 0);
    main->DeleteSelection();
    EXPECT_EQ(TextOf(*main), "ono\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 0);
    EXPECT_EQ(ExclusionsOf(*main).at(0).attachedPar, 0);
    H left, top, right, bottom;
    frame->GetGeometryHints(left, top, right, bottom);
    EXPECT_EQ(top.value, 0);
    EXPECT_TRUE(document->HasFlag(foDocument::kAnchorMoved));
    EXPECT_TRUE(main->Invalidated(0, -1));
}

TEST_F(Exclusions, DuringAnArchivePassTextChangesMoveNoAnchor) {
    AddMain("one\rtwo\rthree\r");
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4);
    document->SetFlags(foDocument::kArchivePass);
    main->SetSelection(2, 6, 0);
    main->DeleteSelection();
    EXPECT_EQ(PositionOf(frame)->anchor, 4);
    EXPECT_FALSE(document->HasFlag(foDocument::kAnchorMoved));
}

TEST_F(Exclusions, AHiddenItemKeepsItsAreasOnKindZeroAndLosesThemOnKindOne) {
    AddMain(Filler(50));
    VqFrameContainer* frame = AddFrame({100, 100, 200, 160});
    const VqRect before = ExclusionRect(*main, frame);
    // Hidden as an item (no removal notice), then moved: kind 0 keeps the areas.
    frame->VqItem::SetHidden(1);
    frame->SetBounds({100, 300, 200, 360}, 0, 0);
    frame->UpdateExclusionRect();
    document->NotifyExclusionItemChanged(frame, 0, 0, nullptr);
    EXPECT_EQ(ExclusionRect(*main, frame), before);
    document->NotifyExclusionItemChanged(frame, 1, 0, nullptr);
    EXPECT_TRUE(ExclusionsOf(*main).empty());
    EXPECT_EQ(Manager().GetAreaCount(), 0u);
    // Shown again: kind 0 brings it back.
    frame->SetHidden(0);
    EXPECT_EQ(ExclusionRect(*main, frame), VqRect(92, 292, 208, 368));
}

TEST_F(Exclusions, AnAnchoredFrameCannotBeWrappedInTwoColumnsOnly) {
    AddMain("one\rtwo\rthree\r");
    for (int32_t columns : {1, 2}) {
        main->ApplyColumns(columns, 0);
        VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4);
        VqFrameContainer* loose = AddFrame({10, 200, 60, 240});
        KitRef object = main->GetKitObject();
        ASSERT_EQ(pgNumExclusions(object), 2);
        EXPECT_EQ(kit.globals.hooks.canWrap(object, 1), columns == 1 ? 1 : 0) << columns;
        EXPECT_EQ(document->CanWrapAroundExclusion(main, 2), 1) << "not anchored";
        EXPECT_EQ(document->CanWrapAroundExclusion(main, 3), 1) << "no such exclusion";
        delete document->RemoveChild(frame);
        delete document->RemoveChild(loose);
    }
}

TEST_F(Exclusions, ThePlacementHookAnswersZeroWhileTheTextGrows) {
    AddMain("one\rtwo\rthree\r");
    AddAnchoredFrame({10, 40, 60, 80}, 4);
    KitExclusion exclusion{};
    pgGetExclusion(main->GetKitObject(), 1, 1, 1, &exclusion.rect);
    KitLine line{};
    int32_t adjust = 50;
    main->growBusy = 1;
    kit.globals.hooks.placeExclusion(main->GetKitObject(), &exclusion, &line, 1, &adjust);
    main->growBusy = 0;
    EXPECT_EQ(adjust, 0);
    EXPECT_FALSE(document->HasFlag(foDocument::kLayoutSuspended));
}

TEST_F(Exclusions, AnAnchoredFrameFollowsItsParagraphThroughTheKitsLayout) {
    AddMain("p0\rp1\rp2\rp3\r");
    VqFrameContainer* frame = AddAnchoredFrame({250, 40, 350, 80}, 6, 5);
    KitRef object = main->GetKitObject();
    pgTotalTextHeight(object, 1);
    const int32_t line = main->GetTextRect(6, 7).top;
    // The wrap rectangle's top lies 5 below the paragraph's top; the frame is 8 inside it.
    EXPECT_EQ(Bounds(*frame).top, line + 5 + 8);
    EXPECT_EQ(Bounds(*frame).left, 250);
    EXPECT_EQ(ExclusionsOf(*main).at(0).rect.top, line + 5);
    InsertText(*main, 0, "new\r");
    main->InvalidateRange(0, -1);
    pgTotalTextHeight(object, 1);
    const int32_t moved = main->GetTextRect(10, 11).top;
    EXPECT_GT(moved, line);
    EXPECT_EQ(PositionOf(frame)->anchor, 10);
    EXPECT_EQ(Bounds(*frame).top, moved + 5 + 8);
    EXPECT_FALSE(document->HasFlag(foDocument::kLayoutSuspended));
    EXPECT_EQ(KitHookFailureCount(), failuresAtStart);
}

TEST_F(Exclusions, AHotspotChildOfTheDocumentIsIgnored) {
    AddMain(Filler(50));
    VqFrameContainer* frame = AddFrame({100, 100, 200, 160});
    auto* hotspot = Place(new RecordingItem(), {90, 90, 210, 170});
    document->AddChild(hotspot);
    document->NotifyExclusionItemChanged(hotspot, 0, 0, nullptr);
    Replace(frame);
    document->NotifyExclusionItemChanged(hotspot, 6, 0, nullptr);
    const std::vector<KitExclusionView> all = ExclusionsOf(*main);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].refCon, reinterpret_cast<intptr_t>(frame));
    EXPECT_EQ(Manager().AreasOfItem(hotspot).size(), 0u);
}

TEST_F(Exclusions, TheLayoutFlagComesBackWhenPlacingRaises) {
    AddMain("one\rtwo\rthree\r");
    auto* frame =
        static_cast<FailingFrame*>(AddAnchoredFrame({10, 40, 60, 80}, 4, 0, new FailingFrame()));
    frame->failMoves = true;
    KitExclusion exclusion{};
    pgGetExclusion(main->GetKitObject(), 1, 1, 1, &exclusion.rect);
    for (uint32_t before : {0u, static_cast<uint32_t>(foDocument::kLayoutSuspended)}) {
        document->SetFlags(before);
        VqRect line(0, 20, 400, 35);
        int32_t adjust = 20;
        EXPECT_THROW(
            document->PlaceAttachedExclusionItem(main, &exclusion, &line, 1, &adjust, nullptr),
            VqNullObject);
        EXPECT_EQ(document->GetFlags(), before);
    }
    // Through the kit: the hook swallows the failure and the layout goes on.
    document->SetFlags(0);
    main->InvalidateRange(0, -1);
    EXPECT_GT(pgTotalTextHeight(main->GetKitObject(), 1), 0);
    EXPECT_GT(KitHookFailureCount(), failuresAtStart);
    EXPECT_EQ(document->GetFlags(), 0u);
    // A hit test keeps the hook from placing at all.
    const int32_t failuresBefore = KitHookFailureCount();
    document->SetFlags(foDocument::kHitTesting);
    main->InvalidateRange(0, -1);
    pgTotalTextHeight(main->GetKitObject(), 1);
    EXPECT_EQ(KitHookFailureCount(), failuresBefore);
}

TEST_F(Exclusions, DeletingTheDocumentRemovesEveryKitExclusionItMade) {
    // The main text outlives the document here, so its kit object can be looked at after.
    std::unique_ptr<NotingText> standalone(NoteMainText(Filler(80)));
    main = standalone.get();
    AddFrame({100, 100, 200, 160});
    AddAnchoredFrame({10, 300, 60, 340}, 20);
    VqKitText* inner = nullptr;
    AddHost({0, 400, 400, 550}, 2, &inner);
    Replace(AddFrame({50, 420, 100, 460}));
    ASSERT_EQ(pgNumExclusions(main->GetKitObject()), 4);
    ASSERT_EQ(pgNumExclusions(inner->GetKitObject()), 1);
    // A foreign exclusion that no area made stays.
    const KitRect foreign{0, 0, 10, 10};
    pgInsertExclusion(main->GetKitObject(), &foreign, 0, 12345, 0);
    document->SetMainText(nullptr);
    document.reset();
    ASSERT_EQ(pgNumExclusions(standalone->GetKitObject()), 1);
    EXPECT_EQ(pgGetExclusionRefCon(standalone->GetKitObject(), 1), 12345);
}

TEST_F(Exclusions, RemovingAnItemReplacesTheItemsItOverlapped) {
    AddMain(Filler(50));
    VqFrameContainer* a = AddFrame({100, 100, 200, 160});
    VqFrameContainer* b = AddFrame({150, 130, 250, 190});
    SetWrap(b, 2);
    Replace(b);
    ASSERT_EQ(ExclusionsOf(*main).size(), 2u);
    delete document->RemoveChild(a);
    const std::vector<KitExclusionView> all = ExclusionsOf(*main);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].refCon, reinterpret_cast<intptr_t>(b));
    EXPECT_EQ(all[0].rect, VqRect(0, 122, 400, 198));
    ExpectConsistent({main});
}

// Placing an item again decides its areas and those of the items it overlaps anew: the ones
// still wanted are renewed where they stand, keeping their kit numbers (no exclusion after
// them is renumbered), and the ones no longer wanted go.
TEST_F(Exclusions, APlacementRenewsTheAreasItKeepsInPlaceAndDropsTheRest) {
    AddMain(Filler(50));
    VqKitText* hostText = nullptr;
    AddHost({0, 300, 200, 400}, 2, &hostText);
    VqFrameContainer* a = AddFrame({100, 100, 200, 160});
    VqFrameContainer* b = AddFrame({150, 130, 250, 190});
    VqFrameContainer* c = AddFrame({120, 320, 180, 360});
    SetWrap(b, 2);
    for (VqItem* item : {static_cast<VqItem*>(a), static_cast<VqItem*>(b), static_cast<VqItem*>(c)})
        Replace(item);
    ASSERT_EQ(CountFor(*hostText, c), 1);
    std::vector<intptr_t> order;
    for (const KitExclusionView& e : ExclusionsOf(*main))
        order.push_back(e.refCon);
    ASSERT_GE(order.size(), 4u);
    ASSERT_NE(order.back(), reinterpret_cast<intptr_t>(a));
    const VqRect before = ExclusionRect(*main, a);

    a->SetBounds({100, 100, 230, 180}, 0, 1);
    Replace(a);
    std::vector<intptr_t> after;
    for (const KitExclusionView& e : ExclusionsOf(*main))
        after.push_back(e.refCon);
    EXPECT_EQ(after, order);
    EXPECT_NE(ExclusionRect(*main, a), before);
    EXPECT_EQ(ExclusionRect(*main, a).bottom, 180 + foContainer::kDefaultStandoff);

    // Off the host's text: its area there goes, the one in the main text stays.
    c->SetBounds({300, 20, 360, 60}, 0, 1);
    Replace(c);
    EXPECT_EQ(CountFor(*hostText, c), 0);
    EXPECT_EQ(CountFor(*main, c), 1);
    ExpectConsistent({main, hostText});
}

// The builder keeps the hosts that carry a rule from one placement to the next: a rule given
// to a host, taken from it, or a host leaving the document is seen by the next placement.
TEST_F(Exclusions, ARuleThatArrivesOrLeavesAfterAPlacementCountsAtTheNext) {
    AddMain(Filler(50));
    VqKitText* text = nullptr;
    VqFrameContainer* host = AddHost({0, 300, 400, 500}, 0, &text);
    VqFrameContainer* over = AddFrame({50, 350, 250, 450});
    Replace(over);
    ASSERT_EQ(CountFor(*text, over), 0);
    host->SetAttribute(new VqExclusionRuleAttribute(2));
    Replace(over);
    EXPECT_EQ(CountFor(*text, over), 1) << "a rule given after the first placement";
    delete host->RemoveAttribute(*host->FindAttribute(VqExclusionRuleAttribute::kId));
    Replace(host);
    Replace(over);
    EXPECT_EQ(CountFor(*text, over), 0) << "a rule taken away";
    // A second host joins with its rule already set, and a moved item pairs with it.
    VqKitText* second = nullptr;
    AddHost({0, 300, 400, 500}, 2, &second);
    VqFrameContainer* moved = AddFrame({10, 310, 60, 330});
    moved->MoveBy({5, 5}, 1, 1);
    EXPECT_EQ(CountFor(*second, moved), 1);
    ExpectConsistent({main, text, second});
}

// The builder keeps the hosts with a rule between placements and takes in a child that joins
// at either end without walking the others: under rule 3 (only items before a host wrap its
// texts) every order it answers from must stay the document's.
TEST_F(Exclusions, TheKeptHostsFollowJoinsAtEitherEndRemovalsAndRules) {
    AddMain(Filler(20));
    FoExclusionBuilder* builder = Manager().GetBuilder();
    // The item paired with its siblings alone, none of its areas left from its placement.
    auto pair = [&](VqItem* item) {
        builder->RemoveAreasOfItem(item, 0);
        builder->ExcludeAmongSiblings(document.get(), item);
    };
    VqKitText* text = nullptr;
    VqFrameContainer* host = AddHost({0, 300, 400, 500}, 3, &text);
    VqFrameContainer* before = AddFrame({50, 350, 150, 400}); // at the head: before the host
    pair(before);
    EXPECT_EQ(CountFor(*text, before), 1) << "a frame that joined at the head";
    // Linked at the tail, a frame stands after the host.
    auto* after = Place(new VqFrameContainer(), {200, 350, 300, 400});
    after->SetAttribute(new VqCaptionPositionAttribute(3));
    document->LinkChild(after, 0);
    pair(after);
    EXPECT_EQ(CountFor(*text, after), 0) << "a frame that joined at the tail wrapped the host";
    // A second host joins at the head: the frames there before stand after it.
    VqKitText* second = nullptr;
    VqFrameContainer* other = AddHost({0, 300, 400, 500}, 3, &second);
    pair(before);
    EXPECT_EQ(CountFor(*second, before), 0) << "a frame after the second host wrapped it";
    EXPECT_EQ(CountFor(*text, before), 1);
    VqFrameContainer* front = AddFrame({60, 360, 120, 380});
    pair(front);
    EXPECT_EQ(CountFor(*second, front), 1) << "a host that joined at the head was missed";
    EXPECT_EQ(CountFor(*text, front), 1);
    // A third host linked at the tail, its text given after it joined: every frame is before it.
    auto* third = Place(new VqFrameContainer(), {0, 300, 400, 500});
    third->SetAttribute(new VqCaptionPositionAttribute(3));
    third->SetAttribute(new VqExclusionRuleAttribute(3));
    document->LinkChild(third, 0);
    VqKitText* thirdText = AddText(*third, {0, 0, 400, 200}, Filler(20));
    pair(after);
    EXPECT_EQ(CountFor(*thirdText, after), 1) << "a host that joined at the tail was missed";
    EXPECT_EQ(CountFor(*text, after), 0);
    // Other attributes change nothing; a rule taken away counts at the next pairing.
    SetWrap(front, 2);
    delete other->RemoveAttribute(*other->FindAttribute(VqExclusionRuleAttribute::kId));
    pair(front);
    EXPECT_EQ(CountFor(*second, front), 0) << "a host without its rule still wrapped";
    EXPECT_EQ(CountFor(*text, front), 1);
    EXPECT_EQ(CountFor(*thirdText, front), 1);
    // A child leaving in front of the host, and one moved to the head, keep the order right.
    delete document->RemoveChild(before);
    document->MoveChildToHead(after);
    pair(after);
    EXPECT_EQ(CountFor(*text, after), 1) << "a frame moved before the host did not wrap it";
    pair(front);
    EXPECT_EQ(CountFor(*text, front), 1);
    delete document->RemoveChild(host);
    pair(front);
    EXPECT_EQ(CountFor(*thirdText, front), 1);
    // Rules given to an item without a parent leave the kept list alone (else building n frames
    // walks the children n times); the item is taken in with the rule it has when it joins.
    const uint64_t ruleChanges = VqAttributeList::MembershipChanges(VqExclusionRuleAttribute::kId);
    auto* fourth = Place(new VqFrameContainer(), {0, 300, 400, 500});
    fourth->SetAttribute(new VqCaptionPositionAttribute(3));
    fourth->SetAttribute(new VqExclusionRuleAttribute(3));
    fourth->SetAttribute(new VqExclusionRuleAttribute(2)); // every item wraps, also later ones
    EXPECT_EQ(VqAttributeList::MembershipChanges(VqExclusionRuleAttribute::kId), ruleChanges)
        << "a rule of an item outside the document counted";
    document->AddChild(fourth);
    VqKitText* fourthText = AddText(*fourth, {0, 0, 400, 200}, Filler(20));
    pair(front);
    EXPECT_EQ(CountFor(*fourthText, front), 1) << "a host given its rule before it joined";
    // A copy is made outside any tree too.
    std::unique_ptr<VqItem> copy(static_cast<VqItem*>(fourth->Clone()));
    EXPECT_EQ(VqAttributeList::MembershipChanges(VqExclusionRuleAttribute::kId), ruleChanges);
    // Inside the document a rule change still counts.
    fourth->SetAttribute(new VqExclusionRuleAttribute(3));
    EXPECT_NE(VqAttributeList::MembershipChanges(VqExclusionRuleAttribute::kId), ruleChanges);
    pair(front);
    EXPECT_EQ(CountFor(*fourthText, front), 0) << "a frame after a rule-3 host wrapped it";
    ExpectConsistent({main, second, thirdText, fourthText});
}

TEST_F(Exclusions, CollectAnchoredItemsListsOnlyAnchoredOnes) {
    AddMain("one\rtwo\rthree\r");
    VqFrameContainer* anchored = AddAnchoredFrame({10, 40, 60, 80}, 4);
    AddFrame({100, 100, 200, 160});
    VqItemList list;
    document->CollectAnchoredItems(main, &list);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetHead(), anchored);
    list.RemoveAll();
}

TEST_F(Exclusions, PositionsPast32767ChildrenKeepRuleThree) {
    AddMain(Filler(20));
    VqFrameContainer* later = AddFrame({50, 350, 150, 400});
    VqKitText* text = nullptr;
    AddHost({0, 300, 400, 500}, 3, &text);
    // Children join at the head: the host ends at 32,770 and the frame after it.
    for (int i = 0; i < 32770; ++i)
        document->AddChild(Place(new RecordingItem(), {0, 590, 1, 591}));
    Manager().GetBuilder()->ExcludeAmongSiblings(document.get(), later);
    EXPECT_EQ(CountFor(*text, later), 0) << "a later item wrapped the host's text";
    // Moved before the host, it does.
    document->MoveChildToHead(later);
    Manager().GetBuilder()->ExcludeAmongSiblings(document.get(), later);
    EXPECT_EQ(CountFor(*text, later), 1);
}

TEST_F(Exclusions, NoticesThatDeleteItemsOrTextsWhileTheBuilderRunsAreSurvived) {
    AddMain(Filler(50));
    auto* host = Place(new VqFrameContainer(), {0, 300, 400, 500});
    host->SetAttribute(new VqCaptionPositionAttribute(3));
    host->SetAttribute(new VqExclusionRuleAttribute(2));
    document->AddChild(host);
    auto* inner = AddText(*host, {0, 0, 400, 200}, Filler(20), 1, new HostileText());
    VqFrameContainer* victim = AddFrame({200, 350, 300, 400});
    ASSERT_EQ(CountFor(*inner, victim), 1);
    // While the text grows for the next area, the victim leaves and is destroyed.
    inner->afterGrowth = [&] { delete document->RemoveChild(victim); };
    VqFrameContainer* other = AddFrame({50, 350, 150, 400});
    EXPECT_EQ(CountFor(*inner, victim), 0);
    EXPECT_EQ(CountFor(*inner, other), 1);
    ExpectConsistent({main, inner});
    // Now the text itself goes while an area is made for it.
    inner->afterGrowth = [&] { delete host->RemoveChild(inner); };
    Replace(AddFrame({60, 360, 120, 380}));
    EXPECT_EQ(host->GetChildCount(), 0);
    EXPECT_EQ(Manager().CheckInvariants(), nullptr);
    // The areas left by the dead text are found stale and never touched.
    Replace(other);
    ExpectConsistent({main});
}

TEST_F(Exclusions, RefusedMemoryAtEveryStepLeavesTheManagerWhole) {
    AddMain("one\rtwo\rthree\rfour\r" + Filler(40));
    VqKitText* inner = nullptr;
    AddHost({0, 300, 400, 500}, 2, &inner);
    VqFrameContainer* anchored = AddAnchoredFrame({10, 40, 60, 80}, 4);
    VqFrameContainer* frame = AddFrame({100, 330, 200, 380});
    VqFrameContainer* joined = nullptr;
    const struct {
        std::function<void()> run;  // under refusal
        std::function<void()> undo; // with memory again, so every round starts alike
    } steps[] = {
        {[&] {
             frame->SetBounds({120, 340, 220, 400}, 0, 0);
             Replace(frame);
         },
         [&] {
             frame->SetBounds({100, 330, 200, 380}, 0, 0);
         }},
        {[&] { InsertText(*main, 4, "\r"); }, [] {}},
        {[&] {
             joined = Place(new VqFrameContainer(), {30, 420, 90, 470});
             document->AddChild(joined);
             Replace(joined);
         },
         [&] {
             if (joined && joined->GetParent(0))
                 delete document->RemoveChild(joined);
             else
                 delete joined;
             joined = nullptr;
         }},
        {[&] { document->NotifyExclusionItemChanged(anchored, 6, 0, nullptr); },
         [&] { document->NotifyExclusionItemChanged(anchored, 1, 0, nullptr); }},
    };
    for (size_t s = 0; s < std::size(steps); ++s) {
        for (size_t failAt = 1;; ++failAt) {
            VqAllocHook hook;
            hook.failAt = failAt;
            VqAllocHook::Install(&hook);
            try {
                steps[s].run();
            } catch (...) {
            }
            VqAllocHook::Remove();
            SCOPED_TRACE(testing::Message() << "step " << s << " refusal " << failAt);
            ExpectConsistent({main, inner});
            steps[s].undo();
            if (hook.requests < failAt)
                break; // the step ran through without a refusal
            ASSERT_LT(failAt, 5000u);
        }
    }
}

// The builder asks only the siblings near an item. Pairs must still form and go as items move
// into and out of reach, whether the host, the excluder or a host's text moved, and after more
// changes than the builder's record of changes keeps.
TEST_F(Exclusions, PairsFollowItemsThatMoveIntoAndOutOfReach) {
    AddMain(Filler(20));
    VqKitText* text = nullptr;
    VqFrameContainer* host = AddHost({0, 300, 200, 400}, 2, &text);
    VqFrameContainer* frame = AddFrame({100, 3000, 200, 3050}); // far below
    Replace(frame);
    EXPECT_EQ(CountFor(*text, frame), 0) << "a frame out of reach wrapped the host";
    frame->MoveBy({-50, -2650}, 1, 1); // now over the host's text
    EXPECT_EQ(CountFor(*text, frame), 1) << "the excluder moved into reach";
    // Moved without a notice, the frame is still found from the host's side where it stands
    // now: in the host's band, and paired when the host pairs.
    FoExclusionBuilder* builder = Manager().GetBuilder();
    const VqPoint aside(100, 3000);
    frame->VqItem::MoveAndResize(&aside, nullptr, 0, 0);
    builder->RemoveAreasOfItem(frame, 0);
    const VqPoint over(50, 330);
    frame->VqItem::MoveAndResize(&over, nullptr, 0, 0);
    VqItemList overlapping;
    builder->CollectOverlappingItems(overlapping, host);
    EXPECT_TRUE(overlapping.Contains(frame)) << "the frame that moved is not in the host's band";
    overlapping.RemoveAll();
    builder->ExcludeAmongSiblings(document.get(), host);
    EXPECT_EQ(CountFor(*text, frame), 1) << "the host missed the frame that moved";
    frame->MoveBy({0, 0}, 1, 1);
    frame->MoveBy({200, 100}, 1, 1);
    EXPECT_EQ(CountFor(*text, frame), 0) << "the excluder moved out of reach";
    host->MoveBy({200, 120}, 1, 1); // the host comes under the frame
    EXPECT_EQ(CountFor(*text, frame), 1) << "the host moved into reach";
    // Many changes elsewhere, more than the record keeps, then the host moves away.
    auto loose = std::unique_ptr<VqFrameContainer>(Place(new VqFrameContainer(), {0, 0, 10, 10}));
    for (int i = 0; i < 3000; ++i)
        loose->VqItem::MoveAndResize(nullptr, nullptr, 0, 0);
    host->MoveBy({-200, -120}, 1, 1);
    Replace(frame);
    EXPECT_EQ(CountFor(*text, frame), 0) << "the host moved out of reach";
    ExpectConsistent({main, text});
}

// The index answers only the children whose reach meets the rectangle asked about, edges
// touching included, though all of them share one cell of its grid.
TEST_F(Exclusions, TheChildIndexAnswersOnlyChildrenThatReachTheRectangle) {
    VqFrameContainer* a = AddFrame({10, 10, 50, 50});
    VqFrameContainer* b = AddFrame({60, 10, 100, 50});
    VqFrameContainer* c = AddFrame({10, 60, 50, 100});
    VqFrameContainer* d = AddFrame({200, 200, 240, 240});
    const struct {
        VqRect rect;
        bool fullWidth;
        std::set<VqItem*> expected;
    } cases[] = {
        {{10, 10, 50, 50}, false, {a}},
        {{50, 10, 60, 50}, false, {a, b}}, // touching both
        {{0, 55, 255, 58}, false, {}},     // between the rows
        {{0, 55, 1, 58}, true, {}},
        {{0, 40, 1, 45}, false, {}},
        {{0, 40, 1, 45}, true, {a, b}},
        {{0, 100, 1, 101}, true, {c}}, // touching c's bottom
        {{0, 0, 255, 255}, false, {a, b, c, d}},
    };
    FoChildIndex index;
    std::vector<FoChildIndex::Hit> hits;
    for (size_t i = 0; i < std::size(cases); ++i) {
        index.Query(document.get(), cases[i].rect, cases[i].fullWidth, hits);
        std::set<VqItem*> answered;
        for (const FoChildIndex::Hit& hit : hits)
            answered.insert(hit.child);
        EXPECT_EQ(answered, cases[i].expected) << "case " << i;
    }
    // A child that moves is answered where it stands now.
    d->MoveBy({-185, -190}, 1, 1); // to 15, 10
    index.Query(document.get(), {10, 10, 50, 50}, false, hits);
    std::set<VqItem*> answered;
    for (const FoChildIndex::Hit& hit : hits)
        answered.insert(hit.child);
    EXPECT_EQ(answered, (std::set<VqItem*>{a, d}));
}

// A frame that wraps the main text (wrap 2 to 4) widens only where part of its rectangle is
// still free: containers over it count wherever they stand in the child list, also with the
// window scrolled, and one that moves away frees the rectangle again.
TEST_F(Exclusions, AWrappingFrameCoveredByOtherContainersKeepsItsRectangle) {
    AddMain(Filler(300));
    for (int i = 0; i < 30; ++i) // children in other cells of the document's grid
        AddFrame({10 * i, 570, 10 * i + 8, 590});
    AddFrame({60, 460, 125, 560}); // with the next, covers the frame
    VqFrameContainer* right = AddFrame({125, 460, 190, 560});
    VqFrameContainer* frame = AddFrame({100, 490, 150, 530});
    const VqPoint origins[] = {{0, 0}, {130, 270}};
    for (const VqPoint& origin : origins) {
        document->GetWindow(1)->SetOrigin(origin);
        SetWrap(frame, 1);
        Replace(frame);
        const VqRect own = ExclusionRect(*main, frame);
        ASSERT_FALSE(own.IsEmpty());
        for (int32_t wrap : {2, 3, 4}) {
            SetWrap(frame, wrap);
            Replace(frame);
            EXPECT_EQ(ExclusionRect(*main, frame), own) << wrap << " at " << origin.y;
        }
        // With one of them gone, text could flow beside the frame: it widens.
        const VqPoint away(0, -400);
        right->MoveBy(away, 1, 1);
        Replace(frame);
        EXPECT_NE(ExclusionRect(*main, frame), own) << "at " << origin.y;
        right->MoveBy(VqPoint(-away.x, -away.y), 1, 1);
    }
}

// A host's text that stands out of its frame reaches as far as the text does.
TEST_F(Exclusions, AHostReachesAsFarAsItsTexts) {
    AddMain(Filler(20));
    auto* host = Place(new VqFrameContainer(), {0, 300, 100, 350});
    host->SetAttribute(new VqCaptionPositionAttribute(3));
    host->SetAttribute(new VqExclusionRuleAttribute(2));
    document->AddChild(host);
    VqKitText* text = AddText(*host, {0, 0, 300, 200}, Filler(20));
    VqRect textBounds;
    text->GetBounds(textBounds);
    textBounds = text->RectToDocument(textBounds);
    ASSERT_GT(textBounds.bottom, 400) << "the text was fitted into its frame";
    VqFrameContainer* frame = AddFrame({200, 380, 280, 420}); // meets the text only
    Replace(frame);
    EXPECT_EQ(CountFor(*text, frame), 1);
    ExpectConsistent({main, text});
}

} // namespace
