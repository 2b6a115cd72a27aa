// Container geometry: the style record's layout, border widths, the frame's content rectangle
// and caption, the separator's line, and the limits on counts and thicknesses.
#include "container_fixture.h"

#include "text_defaults_record.h"

#undef GetTextFace // windows.h names a function so; the text's method keeps its name

#include "vq_document_defaults.h"
#include "vq_geometry_record.h"
#include "vq_geometry_prop.h"

#include <cstddef>

namespace {

// Pins sizes and offsets that code outside the class may rely on. A field added or widened
// anywhere but at the tail shifts the later offsets, and even one at the tail changes sizeof, so a
// failure here means the record no longer matches what its users expect.
TEST_F(ContainerTest, StyleRecordsKeepTheirDocumentedLayout) {
    EXPECT_EQ(sizeof(ContainerStyle), 124u);
    EXPECT_EQ(offsetof(ContainerStyle, keepAspectRatio), 28u);
    EXPECT_EQ(offsetof(ContainerStyle, lineStandoff), 76u);
    EXPECT_EQ(offsetof(ContainerStyle, faceColor), 120u);
    EXPECT_EQ(sizeof(CreationInfo), 1048u);
    EXPECT_EQ(offsetof(CreationInfo, frame), 656u);
    EXPECT_EQ(sizeof(GeometryRecord), 44u);
    // The canned defaults as the host sees them.
    const CreationInfo& canned = GetCannedCreationInfo();
    // Reading through raw bytes checks the positions themselves, which named members would hide.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&canned);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 26), "Times New Roman");
    // Byte 57 lies 31 past the start of the name at 26. The 15 letters and their terminator end at
    // byte 41, so the string comparison above never looks this far.
    EXPECT_EQ(bytes[57], 0);
    EXPECT_EQ(canned.backgroundColor, NO_COLOR);
    // One nibble per side: 0x1111 has all four sides on.
    EXPECT_EQ(canned.frame.borderSides, 0x1111);
    EXPECT_EQ(canned.frame.innerMargins[0], 0);
    // The two frame styles differ here: a text frame keeps its text 8 away from the edge, a plain
    // frame has no margin.
    EXPECT_EQ(canned.textFrame.innerMargins[0], 8);
    EXPECT_EQ(canned.separator.lineKind, 2);
    EXPECT_EQ(canned.separator.thickness, 2);
}

// Goes from the flat record to the property block and back. Values that are known must survive
// both conversions, while an unknown kind is replaced on the way in, so the block holds a kind its
// readers can handle.
TEST_F(ContainerTest, GeometryRecordsConvertBothWays) {
    GeometryRecord record;
    record.asked = 0x13;
    record.leftKind = 2;
    record.leftValue = 5000;
    record.rightKind = 3;
    record.topKind = 9; // no such kind: taken as absolute
    VqGeometryProp block;
    GeometryRecordToProp(record, block);
    EXPECT_EQ(block.asked, 0x13);
    EXPECT_EQ(block.left.kind, 2);
    EXPECT_EQ(block.left.value, 5000);
    EXPECT_EQ(block.right.kind, 3);
    EXPECT_EQ(block.top.kind, 1);
    GeometryRecord back;
    GeometryPropToRecord(block, back);
    EXPECT_EQ(back.leftKind, 2);
    EXPECT_EQ(back.leftValue, 5000);
    EXPECT_EQ(back.asked, 0x13);
}

// Recomputes the expected width for each kind from the pixel thickness d, then checks that a
// border without sides takes no room. Kinds 1 and 8 fall to the default branch and are simply d
// wide.
TEST_F(ContainerTest, BorderWidthsByKindAndThickness) {
    // Points 1, 2, 3 give d = 1, 3, 4 at 96 dpi (rounded); the table is computed from d.
    struct Case {
        int32_t points, d;
    };
    // One point is 96 / 72 = 1.33 pixels, so 1, 2 and 3 points are 1.33, 2.67 and 4 pixels,
    // rounded to 1, 3 and 4.
    for (Case c : {Case{1, 1}, Case{2, 3}, Case{3, 4}}) {
        for (int32_t kind = 1; kind <= 8; ++kind) {
            VqFrameContainer* frame = AddFrame({10, 10, 110, 110}, kind, c.points);
            const int32_t d = c.d;
            int32_t expected = 0;
            switch (kind) {
            case 2:
            case 3:
                expected = d + 1;
                break;
            case 4:
            case 5:
                // Thin lines have a floor: d = 1 would give 3 but takes 4, while d = 3 gives 5 and
                // d = 4 gives 6.
                expected = d < 3 ? 4 : d + 2;
                break;
            case 6:
                expected = d + 2;
                break;
            case 7:
                // Three thicknesses: 3, 9 and 12 pixels for the three cases. The content rectangle
                // does not lose this much on every side; the shadow test below shows how it is
                // shared out.
                expected = 3 * d;
                break;
            default:
                expected = d; // count 1
            }
            EXPECT_EQ(frame->GetBorderWidth(nullptr, 0, 1), expected)
                << "points " << c.points << " kind " << kind;
            auto* border = dynamic_cast<VqBorderStyleAttribute*>(
                frame->FindAttribute(VqBorderStyleAttribute::kId));
            // Sides are switched off on the attribute itself, so kind and thickness stay as they
            // were and the zero can come only from the missing sides.
            border->sides = 0;
            EXPECT_EQ(frame->GetBorderWidth(nullptr, 0, 1), 0);
        }
    }
}

// The width grows with count and thickness, and their product here is far beyond 32 bits. The
// result must stop at kSizeLimit instead of wrapping to a small or negative width that would upset
// every rectangle derived from it.
TEST_F(ContainerTest, BorderWidthSaturatesForHostileCountsAndThicknesses) {
    VqFrameContainer* frame = AddFrame({10, 10, 110, 110}, 1, 1);
    auto* border =
        dynamic_cast<VqBorderStyleAttribute*>(frame->FindAttribute(VqBorderStyleAttribute::kId));
    // Written straight into the attribute because ApplyStyle limits line counts, so a style could
    // not bring in a value this large.
    border->lineCount = 0x7FFFFFFF;
    border->thickness = 0x7FFFFFFF;
    EXPECT_EQ(frame->GetBorderWidth(nullptr, 0, 1), VqItem::kSizeLimit);
    // The thickness is still at its maximum, so a negative count has to give 0 and not a large
    // negative width.
    border->lineCount = -5;
    EXPECT_EQ(frame->GetBorderWidth(nullptr, 0, 1), 0);
}

// Two points are d = 3 pixels. The left and top edges lose d, the right and bottom edges lose the
// full border width of 3 * 3 = 9, which leaves room for the shadow on those two sides.
TEST_F(ContainerTest, ShadowBorderContentStartsThreeAndNinePixelsIn) {
    VqFrameContainer* frame = AddFrame({10, 10, 110, 110}, 7, 2);
    VqRect content;
    frame->GetContentRect(Bounds(*frame), content);
    // The frame stands at 10,10 but the content starts at 3,3: the rectangle is in the frame's own
    // coordinates, from 0 to 100 each way.
    EXPECT_EQ(content, VqRect(3, 3, 100 - 9, 100 - 9));
    // Inner margins add to the border on each side: 3 + 2 = 5 at the left and top, 9 + 2 = 11 at
    // the right and bottom.
    foContainer::Quad margins{2, 2, 2, 2};
    frame->SetInnerMargins(margins);
    frame->GetContentRect(Bounds(*frame), content);
    EXPECT_EQ(content, VqRect(5, 5, 100 - 11, 100 - 11));
}

TEST_F(ContainerTest, ACaptionBelowLiesAHandleBelowTheFrameAndWidensItsExclusion) {
    AddMainText(); // a caption flows with the main text's styles
    VqFrameContainer* frame = AddFrame({20, 40, 220, 140});
    SetCaptionPosition(frame, 1);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    caption->SetSize({200, 20}, 0, 0);
    // SetSize only gives the caption its size; LayoutText puts it in place. The frame ends at y
    // 140, the handle takes 8, so the caption runs from 148 to 148 + 20 = 168.
    frame->LayoutText(0);
    EXPECT_EQ(Bounds(*caption), VqRect(20, 148, 220, 168));
    VqRect exclusion;
    frame->GetExclusionRect(exclusion);
    // The exclusion spans the frame, the gap and the caption, so text flowing around the frame
    // keeps clear of all three.
    EXPECT_EQ(exclusion, VqRect(20, 40, 220, 168));
    // Above: the caption ends a handle above the frame and grows upwards.
    SetCaptionPosition(frame, 2);
    // Changing sides keeps the same text object, so its content and pointers to it stay valid.
    ASSERT_EQ(frame->GetText(), caption);
    EXPECT_EQ(caption->growDirection, 1);
    caption->SetSize({200, 20}, 0, 0);
    frame->LayoutText(0);
    // The caption's bottom is the frame's top less a handle, 40 - 8 = 32, and its top is 32 - 20 =
    // 12.
    EXPECT_EQ(Bounds(*caption), VqRect(20, 12, 220, 32));
}

TEST_F(ContainerTest, ANewShortCaptionIsThirtyPixelsHighAndEmpty) {
    AddMainText("main words");
    VqFrameContainer* frame = AddFrame({20, 40, 220, 140});
    SetCaptionPosition(frame, 1);
    VqKitText* caption = frame->GetText();
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(caption->GetKitObject(), 0u);
    // Made 30 pixels high, then emptied: the empty text shrinks it to its one line.
    const int32_t line = pgTotalTextHeight(caption->GetKitObject(), 1);
    // The line's own height must be positive and under 30, or the two bounds checks that follow
    // would not show that the caption had shrunk.
    EXPECT_GT(line, 0);
    EXPECT_LT(line, 30);
    EXPECT_GE(Bounds(*caption).Height(), line);
    EXPECT_LT(Bounds(*caption).Height(), 30);
    EXPECT_EQ(TextOf(*caption), "");
    // The caption takes the document's default settings.
    TextDefaultsRecord defaults;
    caption->GetDefaultTextInfo(defaults);
    char face[32] = {};
    caption->GetTextFace(face, sizeof face);
    EXPECT_STREQ(face, defaults.faceName);
    int16_t points = 0;
    int32_t same = 0;
    caption->GetTypeSize(&points, &same);
    EXPECT_EQ(points, static_cast<int16_t>(defaults.typeSize));
    // A caption has two ties: ownerContainer is the frame it belongs to, but its parent is the
    // document, as it lies outside the frame's rectangle. Code that walks only the frame's
    // children will not meet it.
    EXPECT_EQ(caption->ownerContainer, frame);
    EXPECT_EQ(caption->isContainerText, 1);
    EXPECT_EQ(caption->GetParent(0), document.get());
    EXPECT_EQ(document->GetChildCount(), 1); // the frame; the main text is no child
    // Making the caption also leaves it selected.
    EXPECT_TRUE(document->GetSelection().Contains(caption));
}

// The caption adds its 8 + 20 pixels only when the frame's edge on the caption's side is not
// absolute (kind 1). An absolute edge already fixes where the frame stands on that side.
TEST_F(ContainerTest, RequiredSizeCountsTheCaptionUnlessAnAbsoluteEdgeHoldsIt) {
    AddMainText(); // a caption flows with the main text's styles
    VqFrameContainer* frame = AddFrame({20, 40, 220, 140});
    SetCaptionPosition(frame, 1);
    frame->GetText()->SetSize({200, 20}, 0, 0);
    VqPoint plain;
    frame->foContainer::GetRequiredSize(plain);
    VqGeometryHint left, top, right, bottom;
    frame->GetGeometryHints(left, top, right, bottom);
    struct Case {
        int32_t position, topKind, bottomKind;
        int32_t grows; // by handle + caption height
    };
    // Position 1 looks at the bottom edge: kind 3 grows, kind 1 does not. Position 2 looks at the
    // top edge in the same way, and the opposite edge's kind makes no difference.
    for (Case c : {Case{1, 1, 3, 1}, Case{1, 1, 1, 0}, Case{2, 1, 3, 0}, Case{2, 3, 1, 1}}) {
        // Sets the position without a style change, so the caption keeps the 200 by 20 size given
        // above.
        dynamic_cast<VqCaptionPositionAttribute*>(
            frame->FindAttribute(VqCaptionPositionAttribute::kId))
            ->value = c.position;
        frame->SetGeometryHints(VqGeometryHint(1, 20), VqGeometryHint(c.topKind, 40),
                                VqGeometryHint(3, 200), VqGeometryHint(c.bottomKind, 100), 0, 0);
        VqPoint base;
        // The qualified call skips the frame's override and gives the size without a caption, so
        // the difference between the two results is the caption's share alone.
        frame->foContainer::GetRequiredSize(base);
        VqPoint required;
        frame->GetRequiredSize(required);
        EXPECT_EQ(required.y, base.y + (c.grows ? 8 + 20 : 0))
            << c.position << " " << c.topKind << " " << c.bottomKind;
    }
}

TEST_F(ContainerTest, ConstrainLocationKeepsTheCaptionInAParentThatDoesNotGrow) {
    AddMainText(); // a caption flows with the main text's styles
    VqFrameContainer* frame = AddFrame({20, 40, 220, 140});
    SetCaptionPosition(frame, 1);
    frame->GetText()->SetSize({200, 20}, 0, 0);
    // The page is 600 high: a frame 100 high whose caption needs 28 more fits up to y 472.
    VqPoint location(20, 560);
    // At y 560 the frame and caption would end at 560 + 100 + 28 = 688, so the location is pulled
    // up to 472. Without the caption's share it would stop at 500 and the caption would hang off
    // the page.
    frame->ConstrainLocation(location, {200, 100});
    EXPECT_EQ(location.y, 600 - 100 - 28);
}

// The line is centred in the separator's height: the offset is half the spare room, rounded down
// and never below 0. Kind numbers differ from a frame border's: kind 1 means no line here, but a
// border of width d on a frame.
TEST_F(ContainerTest, SeparatorLineGeometry) {
    struct Case {
        int16_t kind;
        int32_t count, points, height;
        VqRect bounds;
        VqRect line;
    };
    // Worked through: one pixel in 20 leaves 19, so the offset is 9. Three lines of 1 with gaps of
    // 1 make 5, offset 7. Kind 7 is 3 thick, offset 8. Kind 5 is 5 thick in a height of 3, where
    // the offset would be negative and is held at 0.
    const Case cases[] = {
        {2, 1, 1, 20, {0, 0, 100, 20}, {0, 9, 100, 10}}, // t = 1
        {2, 3, 1, 20, {0, 0, 100, 20}, {0, 7, 100, 12}}, // 5 pixels
        {3, 1, 1, 20, {0, 0, 100, 20}, {0, 8, 100, 12}}, // 2t + 2
        {5, 1, 1, 3, {0, 0, 100, 3}, {0, 0, 100, 5}},    // offset 0, pokes out
        {7, 1, 1, 20, {0, 0, 100, 20}, {0, 8, 100, 11}}, // t + 2
        {1, 1, 1, 20, {0, 0, 100, 20}, {0, 0, 0, 0}},    // no line
    };
    for (const Case& c : cases) {
        VqSeparator* separator = AddSeparator(*document, c.bounds);
        ContainerStyle style;
        style.requestMask =
            ContainerStyle::kLineKind | ContainerStyle::kLineCount | ContainerStyle::kThickness;
        style.lineKind = c.kind;
        style.lineCount = c.count;
        style.thickness = c.points;
        separator->ApplyStyle(style);
        // Set again after the style, so that the line is measured against the case's height even
        // if the style change altered the bounds.
        separator->SetBounds(c.bounds, 0, 0);
        VqRect line;
        separator->GetLineRect(line);
        EXPECT_EQ(line, c.line) << "kind " << c.kind << " count " << c.count;
        // RemoveChild hands the separator back to the caller, who then has to delete it.
        delete document->RemoveChild(separator);
    }
}

TEST_F(ContainerTest, LineCountsAreLimitedToAThousand) {
    VqSeparator* separator = AddSeparator(*document, {0, 0, 100, 20});
    VqFrameContainer* frame = AddFrame({10, 40, 110, 140});
    // One count is above the limit and one is negative; after either, both kinds of item report
    // 1000.
    for (int32_t count : {5000, -1}) {
        ContainerStyle style;
        style.requestMask = ContainerStyle::kLineCount;
        style.lineCount = count;
        separator->ApplyStyle(style);
        frame->ApplyStyle(style);
        EXPECT_EQ(StyleOf(*separator).lineCount, 1000) << count;
        EXPECT_EQ(StyleOf(*frame).lineCount, 1000) << count;
    }
}

TEST_F(ContainerTest, AWindowedSeparatorGrowsToItsLine) {
    // STATIC is a system window class, so nothing has to be registered, and without WS_VISIBLE the
    // window never shows.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    foDocumentDefaults handle;
    services.windowHandle = &handle;
    {
        // The inner scope ends the document and then its view while the window still exists;
        // destroying the window first would leave both with a dead handle.
        VqWindow view(window);
        view.SetBounds({0, 0, 200, 200});
        foDocument windowed(view, 96, 96);
        windowed.SetAutoGrow(0, 0);
        windowed.SetSizeField({200, 200});
        VqSeparator* separator = AddSeparator(windowed, {0, 10, 100, 13});
        ContainerStyle style;
        style.requestMask = ContainerStyle::kLineKind | ContainerStyle::kThickness;
        style.lineKind = 5;
        style.thickness = 1;
        separator->ApplyStyle(style);
        // Kind 5 at one point needs 5 pixels but the separator was made 3 high, from 10 to 13, so
        // the style change has to enlarge it.
        EXPECT_EQ(Bounds(*separator).Height(), 5);
    }
    // The services point at a local variable, so the pointer must be cleared before the test
    // returns.
    services.windowHandle = nullptr;
    DestroyWindow(window);
}

} // namespace

// A frame's texts lay out in window pixels: a move of the frame takes their kit areas along at
// once, not at the next paint, so what they lay out or place meanwhile stands where the frame
// does.
TEST_F(ContainerTest, AMovedFramesTextsTakeTheirKitAreasAlong) {
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    VqKitText* text = AddText(*frame, {0, 0, 200, 100}, "words in a frame");
    ASSERT_TRUE(text->GetKitObject());
    // Asks the text kit for the area it holds now, not the item for its bounds, since the two
    // could drift apart. The call also fills a visible rectangle, which is not needed here.
    const auto page = [&] {
        KitRect rect{};
        KitRect visible{};
        pgAreaBounds(text->GetKitObject(), &rect, &visible);
        return VqRect(rect.left, rect.top, rect.right, rect.bottom);
    };
    const VqRect before = page();
    for (const VqPoint& to : {VqPoint(60, 250), VqPoint(0, 0), VqPoint(140, 35)}) {
        frame->SetLocation(to, 1, 1);
        // Each shift is counted from the starting place 20,20 and not from the previous move:
        // going to 60,250 moves the area by 40,230, and then going to 0,0 leaves it 20 up and left
        // of where it began.
        EXPECT_EQ(page(), before + (to - VqPoint(20, 20))) << to.x << "," << to.y;
    }
}
