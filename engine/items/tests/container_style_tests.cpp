// Frame and separator styles: collection, application with its marks, alignment inference and
// re-hinting of the first child, colours through the style commands.
#include "container_fixture.h"

#include "vq_color_attributes.h"
#include "vq_command_stack.h"
#include "vq_geometry_record.h"
#include "vq_layout_attributes.h"

#include <algorithm>
#include <string>

namespace {

using H = VqGeometryHint;

// The tests fill a ContainerStyle, name the fields that count in its requestMask, and pass it to
// ApplyStyle. The effect is then read back from the border attribute, the child's geometry hints,
// the style StyleOf returns, or the logs of the fake services and the document.
class FrameStyle : public ContainerTest {
protected:
    // Gives null when the frame has no border attribute or one of another type. The tests
    // dereference the result unchecked, so they call it only on frames expected to have a border.
    VqBorderStyleAttribute* Border(VqFrameContainer* frame) {
        return dynamic_cast<VqBorderStyleAttribute*>(
            frame->FindAttribute(VqBorderStyleAttribute::kId));
    }
    // A frame with one child whose hints are given.
    VqFrameContainer* FrameWithChild(const H& l, const H& t, const H& r, const H& b) {
        // The hints go in after AddChild, so the given values are the last ones set before a test
        // applies its style. Each call overwrites the child member, so an earlier child can no
        // longer be reached through the fixture.
        VqFrameContainer* frame = AddFrame({0, 0, 200, 200});
        child = Place(new RecordingItem(), {10, 10, 60, 60});
        frame->AddChild(child);
        child->SetGeometryHints(l, t, r, b, 0, 0);
        return frame;
    }
    static void Hints(VqItem* item, H& l, H& t, H& r, H& b) { item->GetGeometryHints(l, t, r, b); }

    // The child of the latest FrameWithChild call, held without ownership. It dangles once its
    // frame is deleted and stays so until the next call.
    VqItem* child = nullptr;
};

TEST_F(FrameStyle, PartialSidesReachPlainBordersOnly) {
    ContainerStyle style;
    style.requestMask = ContainerStyle::kBorderSides;
    // Each hex digit stands for one side: 0x1111 has all four on, 0x0101 only two of them.
    style.borderSides = 0x0101;
    VqFrameContainer* bevel = AddFrame({0, 0, 100, 100}, 2);
    bevel->ApplyStyle(style);
    EXPECT_EQ(Border(bevel)->sides, 0x1111);
    VqFrameContainer* plain = AddFrame({0, 0, 100, 100}, 1);
    plain->ApplyStyle(style);
    EXPECT_EQ(Border(plain)->sides, 0x0101);
    // With the kind set to plain in the same record, a bevel frame takes them too.
    style.requestMask = ContainerStyle::kBorderSides | ContainerStyle::kBorderVariant;
    // kBorderKind is not in the mask. The sides and variant bits together with a borderKind of 1
    // are enough for the bevel frame, which kept 0x1111 above, to take 0x0101.
    style.borderKind = 1;
    style.borderVariant = 1;
    bevel->ApplyStyle(style);
    EXPECT_EQ(Border(bevel)->sides, 0x0101);
}

TEST_F(FrameStyle, ANewKindTurnsAllSidesOnAndRenewsTheTool) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100}, 1, 1, 0);
    // The tool has to exist before the style is applied, otherwise the later count of 0 would not
    // show that the kind change dropped it.
    frame->GetDrawTool(1);
    ASSERT_EQ(FakeDrawTool::liveCount, 1);
    ContainerStyle style;
    style.requestMask = ContainerStyle::kBorderKind;
    style.borderKind = 3;
    frame->ApplyStyle(style);
    EXPECT_EQ(Border(frame)->sides, 0x1111);
    EXPECT_EQ(FakeDrawTool::liveCount, 0);
    // The replacement is made only on this next request, not by ApplyStyle. The log then ends with
    // the creation of a bevel tool followed by the setting of its level, so the creation is the
    // last entry but one.
    frame->GetDrawTool(1);
    EXPECT_EQ(services.drawToolLog.back(), "level 1000");
    EXPECT_EQ(services.drawToolLog[services.drawToolLog.size() - 2],
              "make " + std::to_string(foContainerDrawTool::kBevelFrame) + " 1000");
}

TEST_F(FrameStyle, AlignmentIsInferredFromTheChildsHints) {
    struct Case {
        H start, end;
        int32_t align;
    };
    // With kind 1 at both ends the two values are compared: 10 against 25 still counts as
    // alignment 2, 10 against 40 gives 1, and 30 against 0 gives 3. Otherwise the kinds decide: 3
    // at the start gives 3, 1 with 3 gives 1, and 2 with 3 gives 2.
    const Case cases[] = {
        {H(2, 5000), H(3, 0), 2}, {H(1, 10), H(1, 25), 2}, {H(1, 10), H(1, 40), 1},
        {H(1, 30), H(1, 0), 3},   {H(3, 0), H(1, 0), 3},   {H(1, 5), H(3, 0), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlignmentFromHints(c.start, c.end), c.align)
            << c.start.kind << "/" << c.start.value << " " << c.end.kind << "/" << c.end.value;
    }
    // Left pairs with right and top with bottom. Across, 2/5000 and 3/0 give alignment 2; down,
    // 1/10 and 1/40 give 1. Because the kinds are not all 1, the content does not count as
    // stretching.
    VqFrameContainer* frame = FrameWithChild(H(2, 5000), H(1, 10), H(3, 0), H(1, 40));
    const ContainerStyle style = StyleOf(*frame);
    EXPECT_EQ(style.alignH, 2);
    EXPECT_EQ(style.alignV, 1);
    EXPECT_EQ(style.contentStretches, 0);
}

// Reading the style has to cope with a frame that has no first child to infer from, and then
// reports fixed values instead.
TEST_F(FrameStyle, WithoutAChildBothAlignmentsAreStartAndTheContentStretches) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    const ContainerStyle style = StyleOf(*frame);
    EXPECT_EQ(style.alignH, 1);
    EXPECT_EQ(style.alignV, 1);
    EXPECT_EQ(style.contentStretches, 1);
}

TEST_F(FrameStyle, AlignmentRehintsTheChild) {
    struct Case {
        uint32_t mask;
        int16_t align;
        int32_t startKind, startValue, endKind; // along the axis
    };
    // A startValue of -1 means the value is not checked. Alignment 3 asks with 0x31, that is 0x1 +
    // 0x10 + 0x20: the start kind and both end fields, but not the start value.
    const Case cases[] = {
        {ContainerStyle::kAlignH, 2, 2, 5000, 3}, // flags 0x13
        {ContainerStyle::kAlignH, 3, 3, -1, 1},   // flags 0x31
        {ContainerStyle::kAlignH, 1, 1, 0, 3},    // flags 0x13
        {ContainerStyle::kAlignV, 2, 2, 5000, 3}, // flags 0x4C
        {ContainerStyle::kAlignV, 3, 3, -1, 1},   // flags 0xC4
        {ContainerStyle::kAlignV, 1, 1, 0, 3},    // flags 0x4C
    };
    for (const Case& c : cases) {
        // The end kinds are 3 and not 1, because a child with kind 1 at both ends of an axis
        // stretches there and would keep its kinds, so no rehinting would show.
        VqFrameContainer* frame = FrameWithChild(H(1, 10), H(1, 10), H(3, 50), H(3, 50));
        ContainerStyle style;
        style.requestMask = c.mask;
        // Both fields get the value, but the mask names one axis only, so only that axis is
        // changed and checked.
        style.alignH = style.alignV = c.align;
        frame->ApplyStyle(style);
        H l, t, r, b;
        Hints(child, l, t, r, b);
        const bool horizontal = c.mask == ContainerStyle::kAlignH;
        const H& start = horizontal ? l : t;
        const H& end = horizontal ? r : b;
        EXPECT_EQ(start.kind, c.startKind) << c.mask << " " << c.align;
        if (c.startValue >= 0) {
            EXPECT_EQ(start.value, c.startValue) << c.mask << " " << c.align;
        }
        EXPECT_EQ(end.kind, c.endKind) << c.mask << " " << c.align;
        // The alignment inferred from the new hints must be the one applied, so this ties the
        // rehinting to AlignmentFromHints.
        EXPECT_EQ(horizontal ? StyleOf(*frame).alignH : StyleOf(*frame).alignV, c.align);
        // RemoveChild hands the frame back to the caller, who deletes it here, so the next case
        // starts without it.
        delete document->RemoveChild(frame);
    }
}

// Each alignment record asks for exactly the fields it sets (bits 0x1 and 0x2: left kind and
// value; 0x4 and 0x8 top; 0x10 and 0x20 right; 0x40 and 0x80 bottom), so resolving it against
// the child's hints keeps every other edge.
TEST_F(FrameStyle, AlignmentRecordsAskForTheFieldsTheySet) {
    struct Case {
        int horizontal;
        int32_t align;
        int32_t asked;
        uint16_t startKind;
        int32_t startValue;
        uint16_t endKind;
    };
    // For example, alignment 2 across asks 0x13 = 0x1 + 0x2 + 0x10, the left kind and value and
    // the right kind; down, the same fields are 0x4 + 0x8 + 0x40 = 0x4C. Alignments outside 1 to
    // 3, here 0 and 9, give the same record as 1.
    const Case cases[] = {
        {1, 2, 0x13, 2, 5000, 3}, {1, 3, 0x31, 3, 0, 1},    {1, 1, 0x13, 1, 0, 3},
        {1, 0, 0x13, 1, 0, 3},    {0, 2, 0x4C, 2, 5000, 3}, {0, 3, 0xC4, 3, 0, 1},
        {0, 1, 0x4C, 1, 0, 3},    {0, 9, 0x4C, 1, 0, 3},
    };
    for (const Case& c : cases) {
        const GeometryRecord r = AlignmentRecord(c.horizontal, c.align);
        const std::string what = std::to_string(c.horizontal) + " " + std::to_string(c.align);
        EXPECT_EQ(r.asked, c.asked) << what;
        EXPECT_EQ(c.horizontal ? r.leftKind : r.topKind, c.startKind) << what;
        EXPECT_EQ(c.horizontal ? r.leftValue : r.topValue, c.startValue) << what;
        EXPECT_EQ(c.horizontal ? r.rightKind : r.bottomKind, c.endKind) << what;
        EXPECT_EQ(c.horizontal ? r.rightValue : r.bottomValue, 0) << what;
    }
    // A child that stretched gets its former kinds back through the kind bits alone.
    const GeometryRecord across = FormerKindsRecord(1, 1, 2);
    // 0x1 + 0x10 are the left and right kinds; below, 0x4 + 0x40 are the top and bottom kinds. No
    // value bit is set, so the child's values are not touched.
    EXPECT_EQ(across.asked, 0x11);
    EXPECT_EQ(across.leftKind, 1);
    EXPECT_EQ(across.rightKind, 2);
    const GeometryRecord down = FormerKindsRecord(0, 2, 1);
    EXPECT_EQ(down.asked, 0x44);
    EXPECT_EQ(down.topKind, 2);
    EXPECT_EQ(down.bottomKind, 1);
}

// Kind 1 at both ends means the child stretches across. Alignment 2 would otherwise give the left
// edge kind 2 and the right edge kind 3, as in the rehinting cases above, and the stretching would
// be lost.
TEST_F(FrameStyle, AStretchingChildKeepsItsKinds) {
    VqFrameContainer* frame = FrameWithChild(H(1, 10), H(1, 10), H(1, 10), H(1, 10));
    ContainerStyle style;
    style.requestMask = ContainerStyle::kAlignH;
    style.alignH = 2;
    frame->ApplyStyle(style);
    H l, t, r, b;
    Hints(child, l, t, r, b);
    EXPECT_EQ(l.kind, 1);
    EXPECT_EQ(r.kind, 1);
}

TEST_F(FrameStyle, ContentStretchingSetsOrKeepsTheChildsKinds) {
    VqFrameContainer* frame = FrameWithChild(H(1, 10), H(2, 1000), H(1, 10), H(2, 1000));
    ContainerStyle style;
    style.requestMask = ContainerStyle::kContentStretches;
    // Turning stretching off changes the end edges to kind 3 and leaves the start edges alone:
    // across, 1 and 1 become 1 and 3; down, 2 and 2 become 2 and 3.
    style.contentStretches = 0;
    frame->ApplyStyle(style);
    H l, t, r, b;
    Hints(child, l, t, r, b);
    EXPECT_EQ(l.kind, 1);
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ(b.kind, 3);
    // Turning it on gives all four edges kind 1. The former top kind 2 is overwritten, so
    // switching it off again would not bring that kind back.
    style.contentStretches = 1;
    frame->ApplyStyle(style);
    Hints(child, l, t, r, b);
    for (const H* h : {&l, &t, &r, &b})
        EXPECT_EQ(h->kind, 1);
}

TEST_F(FrameStyle, ColoursAreSetRemovedAndReadWithDefaults) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    ContainerStyle style;
    style.requestMask = ContainerStyle::kBackColor;
    style.backColor = 0x123456;
    frame->ApplyStyle(style);
    EXPECT_EQ(StyleOf(*frame).backColor, 0x123456u);
    // NO_COLOR with the bit set in the mask is a request to remove the colour: the attribute goes
    // away instead of storing NO_COLOR.
    style.backColor = NO_COLOR;
    frame->ApplyStyle(style);
    EXPECT_EQ(frame->FindAttribute(VqBackColorAttribute::kId), nullptr);
    EXPECT_EQ(StyleOf(*frame).backColor, NO_COLOR);
    // With no fore colour attribute the two ways of reading differ: the style falls back to the
    // creation defaults, while GetColor answers 0.
    frame->DeleteAttribute(VqForeColorAttribute::kId);
    EXPECT_EQ(StyleOf(*frame).foreColor, GetCannedCreationInfo().frame.foreColor);
    EXPECT_EQ(frame->GetColor(7), 0u);
}

// A style change that lays the frame out again redraws the whole view at its end: the view
// around every item of the document, which the layout asks to redraw, is not worked out.
TEST_F(FrameStyle, ALayoutChangeRedrawsTheWholeViewWithoutTheRegionAroundTheItems) {
    NotingText* main = NoteMainText("some text");
    VqFrameContainer* frame = AddFrame({10, 10, 100, 100});
    AddFrame({200, 200, 300, 300});
    ShowPage();
    // Showing the page may itself ask for the region, so the count restarts here and covers the
    // style change alone.
    main->regionAsks = 0;
    ContainerStyle style;
    style.requestMask = ContainerStyle::kThickness;
    style.thickness = 3;
    frame->ApplyStyle(style);
    EXPECT_EQ(main->regionAsks, 0);
    EXPECT_EQ(UpdateBox(), VqRect(0, 0, 400, 600));
}

// The whole view redrawn while the layout is held covers the redraw around the items that
// waits for the release; one asked for after it still runs.
TEST_F(FrameStyle, AWholeViewRedrawSettlesTheRedrawThatAHeldLayoutKeeps) {
    NotingText* main = NoteMainText("some text");
    VqFrameContainer* frame = AddFrame({10, 10, 100, 100});
    ShowPage();
    HWND window = document->GetWindow(1)->GetHandle();
    const struct {
        // Whether the frame moves once more after the whole view was invalidated, and whether the
        // release is then expected to redraw.
        bool moveAfter;
        bool redrawn;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        // Each pass holds and releases once, so the layout is not held when the next pass starts.
        document->HoldLayout();
        frame->MoveBy({5, 5}, 1, 1);
        document->InvalidateView(1);
        if (c.moveAfter)
            frame->MoveBy({5, 5}, 1, 1);
        // Empties the window's update region, which InvalidateView has just filled. Whatever
        // UpdateBox reports after the release was therefore added by the release.
        ValidateRect(window, nullptr);
        main->regionAsks = 0;
        document->ReleaseLayout();
        EXPECT_EQ(main->regionAsks > 0, c.redrawn) << c.moveAfter;
        EXPECT_EQ(!UpdateBox().IsEmpty(), c.redrawn) << c.moveAfter;
    }
}

TEST_F(FrameStyle, AVariantChangeOnlyInvalidates) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    // The tool must exist before the change, so that the log can show it being marked dirty and
    // not made anew.
    frame->GetDrawTool(1);
    ShowPage();
    // Creating the tool and showing the page leave entries of their own. The notices and the tool
    // log checked below must come from the style change alone.
    ClearLogs();
    ContainerStyle style;
    style.requestMask = ContainerStyle::kBorderVariant;
    style.borderVariant = 3;
    frame->ApplyStyle(style);
    // Only the frame's own area waits to be repainted, not the whole view.
    const VqRect own = UpdateBox();
    EXPECT_FALSE(own.IsEmpty());
    EXPECT_LE(own.right, 110);
    EXPECT_LE(own.bottom, 110);
    EXPECT_TRUE(document->NoticesOf(2).empty());
    ASSERT_EQ(document->NoticesOf(5).size(), 1u); // the redraw
    EXPECT_EQ(document->NoticesOf(5)[0].argument, 0);
    EXPECT_EQ(services.drawToolLog.back(), "dirty");
    // A standoff change marks layout and exclusion.
    style.requestMask = ContainerStyle::kTextStandoff;
    frame->ApplyStyle(style);
    // The whole view is invalidated.
    EXPECT_EQ(UpdateBox(), VqRect(0, 0, 400, 600));
}

TEST_F(FrameStyle, GetStyleReportsWhatApplyStyleSet) {
    AddMainText(); // a caption flows with the main text's styles
    VqFrameContainer* frame = FrameWithChild(H(1, 10), H(1, 10), H(3, 50), H(3, 50));
    ContainerStyle style;
    // Content stretching is left out because it rewrites the same child kinds that alignH and
    // alignV set, and the alignments would then not read back as applied.
    style.requestMask = 0xFFFFFFFF & ~(ContainerStyle::kContentStretches);
    // All sides are on because the kind changes in the same record, which turns them all on, and
    // partial sides reach plain borders only.
    style.borderSides = 0x1111;
    style.borderKind = 4;
    style.backColor = 0x010203;
    style.captionPosition = 1;
    style.keepAspectRatio = 1;
    for (int i = 0; i < 4; ++i) {
        // Every side gets its own number, 1 to 4 and 10 to 13, so that two swapped sides would be
        // noticed.
        style.innerMargins[i] = i + 1;
        style.textStandoff[i] = 10 + i;
    }
    style.textWrap = 3;
    style.exclusionRule = 2;
    style.alignH = 3;
    style.alignV = 2;
    style.lineCount = 2;
    style.borderVariant = 5;
    style.thickness = 3;
    style.foreColor = 0x0000FF;
    style.shadowColor = 0x00FF00;
    style.highlightColor = 0xFF0000;
    style.faceColor = 0x808080;
    frame->ApplyStyle(style);
    const ContainerStyle got = StyleOf(*frame);
    EXPECT_EQ(got.borderSides, style.borderSides);
    EXPECT_EQ(got.borderKind, style.borderKind);
    EXPECT_EQ(got.backColor, style.backColor);
    EXPECT_EQ(got.captionPosition, style.captionPosition);
    EXPECT_EQ(got.keepAspectRatio, style.keepAspectRatio);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.innerMargins[i], style.innerMargins[i]);
        EXPECT_EQ(got.textStandoff[i], style.textStandoff[i]);
    }
    EXPECT_EQ(got.textWrap, style.textWrap);
    EXPECT_EQ(got.exclusionRule, style.exclusionRule);
    EXPECT_EQ(got.alignH, style.alignH);
    EXPECT_EQ(got.alignV, style.alignV);
    EXPECT_EQ(got.lineCount, style.lineCount);
    EXPECT_EQ(got.borderVariant, style.borderVariant);
    EXPECT_EQ(got.thickness, style.thickness);
    EXPECT_EQ(got.foreColor, style.foreColor);
    EXPECT_EQ(got.shadowColor, style.shadowColor);
    EXPECT_EQ(got.highlightColor, style.highlightColor);
    EXPECT_EQ(got.faceColor, style.faceColor);
}

TEST_F(FrameStyle, SetColorGoesThroughOneUndoableStyleChange) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    AddMainText();
    VqKitText* text = AddText(*frame, {5, 5, 95, 95});
    // The colour is read from the text's kit object further down, so that object has to exist
    // before the frame's colour changes.
    ASSERT_NE(text->GetKitObject(), 0u);
    frame->SetColor(foContainer::kBack, 0x00FF00);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "frameStyle");
    EXPECT_EQ(commands.made[0].undoNameId, 16);
    // The command asks for the back colour only, so undoing it cannot disturb other style fields.
    EXPECT_EQ(commands.made[0].style.requestMask, ContainerStyle::kBackColor);
    EXPECT_EQ(PageColorOf(*text), 0x00FF00u);
    EXPECT_EQ(frame->GetColor(foContainer::kBack), 0x00FF00u);
    document->GetCommandStack().Undo();
    EXPECT_EQ(frame->GetColor(foContainer::kBack), NO_COLOR);
    // Removing the back colour gives the texts the document's background.
    frame->SetColor(foContainer::kBack, NO_COLOR);
    EXPECT_EQ(PageColorOf(*text), document->GetBackgroundColor(0));
}

TEST_F(FrameStyle, SeparatorColours) {
    VqSeparator* separator = AddSeparator(*document, {0, 0, 100, 20});
    // A separator ignores a back colour: no command is made, and reading it gives NO_COLOR. The
    // shadow colour below does go through a command.
    separator->SetColor(foContainer::kBack, 0x00FF00);
    EXPECT_TRUE(commands.made.empty());
    EXPECT_EQ(separator->GetColor(foContainer::kBack), NO_COLOR);
    EXPECT_EQ(separator->GetColor(7), NO_COLOR); // the fore colour, absent
    separator->SetColor(foContainer::kShadow, 0x00FF00);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "separatorStyle");
    EXPECT_EQ(commands.made[0].undoNameId, 31);
    EXPECT_EQ(separator->GetColor(foContainer::kShadow), 0x00FF00u);
    document->GetCommandStack().Undo();
    EXPECT_EQ(separator->GetColor(foContainer::kShadow), NO_COLOR);
}

TEST_F(FrameStyle, NewCreationDefaultsReachFramesAndSeparators) {
    VqFrameContainer* frame = AddFrame({0, 0, 100, 100});
    VqSeparator* separator = AddSeparator(*document, {0, 120, 100, 140});
    CreationInfo info = GetCannedCreationInfo();
    info.frame.requestMask = ContainerStyle::kThickness;
    info.frame.thickness = 4;
    info.separator.requestMask = ContainerStyle::kThickness;
    info.separator.thickness = 5;
    // The event carries the address of info as an integer, so info must stay alive until both
    // items have handled it. The thicknesses 4 and 5 differ to show that each item reads its own
    // section of the record.
    VqItemEvent event(1281, nullptr, 0, reinterpret_cast<intptr_t>(&info));
    frame->HandleNotification(event, kRouteNotifyOne);
    separator->HandleNotification(event, kRouteNotifyOne);
    ASSERT_EQ(commands.made.size(), 2u);
    EXPECT_EQ(commands.made[0].undoNameId, 16);
    EXPECT_EQ(commands.made[1].undoNameId, 31);
    EXPECT_EQ(StyleOf(*frame).thickness, 4);
    EXPECT_EQ(StyleOf(*separator).thickness, 5);
}

} // namespace
