// The property request blocks and the geometry, bounds, framing and separator exports over
// documents built with real items.
#include "property_exports.h"
#include "property_fixture.h"
#include "vq_geometry_prop.h"
#include "vq_geometry_record.h"
#include "vq_property_blocks.h"

#include <cstring>

namespace {

// ---- Blocks ----

TEST(PropertyBlocks, PercentRoundsHalfUpAndTruncatesTowardZero) {
    // The expected percents follow (value + 50) / 100 with C++ division, which drops the fraction
    // toward zero: 149 gives 199 / 100 = 1, 150 gives 200 / 100 = 2, -149 gives -99 / 100 = 0 and
    // -151 gives -101 / 100 = -1.
    const struct {
        int32_t value;
        int32_t percent;
    } cases[] = {{149, 1}, {150, 2}, {-149, 0}, {-151, -1}, {0, 0}, {10000, 100}};
    for (const auto& c : cases) {
        // A start value that no case expects, so the cases whose result is 0 show that the export
        // really wrote it.
        int32_t out = 12345;
        EXPECT_EQ(foGeometryValueToPercent(c.value, &out), 0);
        EXPECT_EQ(out, c.percent) << c.value;
        EXPECT_EQ(foGeometryPercentToValue(c.percent, &out), 0);
        EXPECT_EQ(out, c.percent * 100) << c.percent;
    }
    EXPECT_EQ(foGeometryValueToPercent(5, nullptr), ENGINE_ERR_EXCEPTION);
    EXPECT_EQ(foGeometryPercentToValue(5, nullptr), ENGINE_ERR_EXCEPTION);
    int32_t out = 0;
    EXPECT_EQ(foGeometryValueToPercent(INT32_MAX, &out), 0);
    // Adding 50 to INT32_MAX overflows 32 bits, so the sum is formed in 64 bits: 2147483697 / 100
    // = 21474836. The export has to round the largest value without wrapping to a negative one.
    EXPECT_EQ(out, static_cast<int32_t>((int64_t{INT32_MAX} + 50) / 100));
}

TEST(PropertyBlocks, AGeometryRecordRoundTripsThroughTheBlockWithItsPadding) {
    GeometryRecord record;
    record.same = 0x0F;
    record.seen = 0xF0;
    record.asked = 0xFF;
    record.leftKind = 2;
    record.leftValue = 2500;
    record.topKind = 3;
    record.topValue = -7;
    record.rightKind = 4;
    record.rightValue = 40;
    record.bottomKind = 1;
    record.bottomValue = 123456;
    // The padding gets distinct nonzero values because the comparison below covers the whole
    // record byte by byte, padding included.
    record.pad1 = 0xBEEF;
    record.pad2 = 0x1234;
    record.pad3 = 0xFFFF;
    record.pad4 = 0x8001;
    VqGeometryProp block;
    GeometryRecordToProp(record, block);
    // Starting from a copy means that bytes the conversion leaves alone still match, so the memcmp
    // checks that the trip through the block changes nothing. The two checks on block itself show
    // that the values did reach it.
    GeometryRecord back = record;
    GeometryPropToRecord(block, back);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
    EXPECT_EQ(block.top.kind, 3);
    EXPECT_EQ(block.bottom.value, 123456);
}

TEST(PropertyBlocks, HostRecordsHaveTheirSizes) {
    // Records such as GeometryRecord and BoundsRecord are passed to the exports by pointer, so a
    // changed size would move fields under callers built with the old layout. Adding or widening a
    // field must fail here first.
    EXPECT_EQ(sizeof(GeometryRecord), 44u);
    EXPECT_EQ(sizeof(TextFormat), 164u);
    EXPECT_EQ(sizeof(ColumnStyle), 40u);
    EXPECT_EQ(sizeof(ContainerStyle), 124u);
    EXPECT_EQ(sizeof(ChoreographySettings), 6u);
    EXPECT_EQ(sizeof(BoundsRecord), 16u);
    EXPECT_EQ(sizeof(TabRecord), 16u);
}

TEST(PropertyBlocks, EngineBlocksStartWithTheirDocumentedValues) {
    VqMiscProp misc;
    EXPECT_EQ(misc.asked, 0);
    // The two masks start at opposite ends: same has all bits set and loses those of fields that
    // differ, while seen starts empty and gains the bits of fields that were answered.
    EXPECT_EQ(misc.same, -1);
    EXPECT_EQ(misc.seen, 0);
    EXPECT_EQ(misc.commandList, nullptr);
    VqGeometryProp geometry;
    for (const VqGeometryHint* hint :
         {&geometry.left, &geometry.top, &geometry.right, &geometry.bottom}) {
        EXPECT_EQ(hint->kind, 1);
        EXPECT_EQ(hint->value, 0);
    }
    VqWindowsLogFont font;
    // A font block asks for all fourteen fields from the start (0x3FFF is the low fourteen bits),
    // which is why the font test below sends its block without setting asked.
    EXPECT_EQ(font.asked, 0x3FFF);
}

class BlockTest : public PropertyTest {};

// A request row for the block tests.
constexpr PropertyExport kMiscGet{"misc get", kKindAll,           kRequestMisc,          0,
                                  -1,         EditingGate::kFree, AnswerRule::kSeenAsked};
constexpr PropertyExport kFontGet{"font get", kKindAll,           kRequestFont,          0,
                                  -1,         EditingGate::kFree, AnswerRule::kSeenAsked};
// This row is limited to frames. The -1 just before the gate is where a set row such as kGated
// below names its undo command; a get has none to name.
constexpr PropertyExport kStyleGet{"style get", kKindFrame,         kRequestContainerStyle, -1,
                                   -1,          EditingGate::kFree, AnswerRule::kSeenAsked};

// Both frames measure 50 by 30 but start at (10, 10) and (100, 50). The single same flag covers
// position as well as size, so it must be 0, while the values reported are those of the first
// selected item.
TEST_F(BlockTest, EqualSizesAtDifferentPlacesAreNotTheSameBounds) {
    VqItem* a = AddFrame({10, 10, 60, 40});
    VqItem* b = AddFrame({100, 50, 150, 80});
    Select({a, b});
    BoundsRecord bounds{};
    int16_t same = 7;
    ASSERT_EQ(foGetBounds(handle, -1, &bounds, &same), 0);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(bounds.width, 50);
    EXPECT_EQ(bounds.height, 30);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.top, 10);
    // One frame alone agrees with itself (the document above it is no frame).
    Select({a});
    ASSERT_EQ(foGetBounds(handle, kKindFrame, &bounds, &same), 0);
    EXPECT_EQ(same, 1);
}

TEST_F(BlockTest, TwoTextsDifferingInWeightShareEveryOtherFontField) {
    // A text answers a font request while it is the only selected item: one block collects
    // the answers of the two texts, one request each.
    VqKitText* texts[2] = {};
    const char* words[2] = {"aaaa", "bbbb"};
    for (int i = 0; i < 2; ++i) {
        // The second frame sits 80 lower (top 90, bottom 140), so it does not overlap the first,
        // which ends at 60.
        VqFrameContainer* frame = AddTextFrame({10, 10 + 80 * i, 200, 60 + 80 * i}, words[i]);
        VqItemList children = frame->GetChildren();
        texts[i] = dynamic_cast<VqKitText*>(children.GetHead());
        ASSERT_NE(texts[i], nullptr);
        texts[i]->SetSelection(0, 4, 0);
        // The builder makes the first half of a text bold. Setting the style over all four
        // characters gives each text one weight, so that the only difference left is the one
        // between the two texts.
        TextDefaultsRecord weight;
        weight.fieldMask = TextDefaultsRecord::kStyles;
        weight.styleWord = i == 0 ? 1 : 0;
        weight.styleMask = 1;
        texts[i]->ApplyTextInfo(weight, 1);
    }
    // The block is declared outside the loop and not reset between the requests, because the
    // second answer has to be compared with what the first one left in it.
    VqWindowsLogFont font;
    for (VqKitText* text : texts) {
        Select({text});
        EXPECT_EQ(GetProperties(handle, kFontGet, font).code, 0);
    }
    EXPECT_EQ(font.seen, 0x3FFF);
    // 0x3FFF without 0x10: the one bit missing is that of the weight, the only field in which the
    // two texts differ. All fourteen fields were still seen.
    EXPECT_EQ(font.same, 0x3FEF);
}

TEST_F(BlockTest, EdgesAreCollectedPerEdge) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 10, 150, 40});
    ContainerStyle edges;
    edges.requestMask = ContainerStyle::kBorderSides;
    // Each hex digit stands for one edge. 0x0011 and 0x1011 differ only in the highest digit, so
    // that edge alone loses its uniformity and the result is 0x0111. The bit for the border sides
    // as a whole is cleared as soon as one edge differs, and the sides reported are those of the
    // first frame.
    edges.borderSides = 0x0011;
    a->ApplyStyle(edges);
    edges.borderSides = 0x1011;
    b->ApplyStyle(edges);
    Select({a, b});
    ContainerStyle style;
    EXPECT_EQ(GetProperties(handle, kStyleGet, style).code, 0);
    EXPECT_EQ(style.sideUniformity, 0x0111);
    EXPECT_EQ(style.uniformMask & ContainerStyle::kBorderSides, 0u);
    EXPECT_EQ(style.borderSides, 0x0011);
}

TEST_F(BlockTest, AnUnansweredRequestKeepsZerosAndSameAllOnes) {
    Select({});
    VqMiscProp block;
    block.asked = -1;
    const PropertyAnswer answer = GetProperties(handle, kMiscGet, block);
    EXPECT_EQ(answer.code, ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(answer.answered, 0);
    // With no answer nothing was compared, so same still claims agreement on every field. A caller
    // has to look at the code or at seen before relying on it.
    EXPECT_EQ(block.same, -1);
    EXPECT_EQ(block.seen, 0);
    for (int32_t field : {block.width, block.height, block.left, block.top, block.canFrame,
                          block.sizeLocked, block.locationLocked, block.exportFormats})
        EXPECT_EQ(field, 0);
}

TEST_F(BlockTest, TheGateAndAGetAddNoUndoStep) {
    VqItem* frame = AddFrame({10, 10, 60, 40});
    Select({frame});
    constexpr PropertyExport kGated{"gated set",         kKindAll, kRequestMisc,
                                    VqMiscProp::kBounds, 23,       EditingGate::kRequired,
                                    AnswerRule::kAlways};
    VqMiscProp block;
    block.width = 80;
    block.height = 80;
    // The refused and the accepted call use the same row and block, so the read-only state is the
    // only thing that differs. The undo count going from 0 to 1 also shows that neither adding the
    // frame nor switching the attribute records a step.
    SetReadOnly(true);
    PropertyAnswer answer = SetProperties(handle, kGated, block);
    EXPECT_EQ(answer.code, ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_FALSE(answer.dispatched);
    EXPECT_EQ(UndoSteps(), 0u);
    SetReadOnly(false);
    answer = SetProperties(handle, kGated, block);
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 23);
}

// ---- Geometry ----

class GeometryTest : public PropertyTest {};

// On failure a get must not even clear the masks: same and seen are given arbitrary values first
// and the whole record is compared with its copy afterwards.
TEST_F(GeometryTest, AGetOverNothingLeavesTheRecordUntouched) {
    Select({});
    GeometryRecord record;
    record.asked = 0xFF;
    record.same = 0x55;
    record.seen = 0x66;
    record.leftValue = 99;
    const GeometryRecord before = record;
    EXPECT_EQ(foGetGeometry(handle, &record, -1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

// Unlike the get above, calculating over an empty selection succeeds and does write the record:
// both result masks become 0 and asked gains 0x100, so 0x0F turns into 0x10F. Only a null document
// is refused.
TEST_F(GeometryTest, CalculateOverNothingAnswersZeroWithTheResolvedBitAdded) {
    Select({});
    GeometryRecord record;
    record.asked = 0x0F;
    record.same = 0x55;
    record.seen = 0x66;
    EXPECT_EQ(foCalculateGeometryValues(handle, &record, -1), 0);
    EXPECT_EQ(record.seen, 0);
    EXPECT_EQ(record.same, 0);
    EXPECT_EQ(record.asked, 0x10F);
    EXPECT_EQ(foCalculateGeometryValues(nullptr, &record, -1), ENGINE_ERR_NOT_APPLICABLE);
}

TEST_F(GeometryTest, ASetThenGetOfAFrameAgreesAndIsOneUndoStep) {
    VqItem* frame = AddFrame({10, 10, 110, 60});
    Select({frame});
    GeometryRecord set;
    // The eight bits ask for the kind and the value of each of the four edges, so all the fields
    // filled in below take part in the set.
    set.asked = 0xFF;
    set.leftKind = 1;
    set.leftValue = 20;
    set.topKind = 1;
    set.topValue = 30;
    set.rightKind = 3;
    set.rightValue = 100;
    set.bottomKind = 3;
    set.bottomValue = 50;
    ASSERT_EQ(foSetGeometry(handle, &set, -1), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 35);
    GeometryRecord got;
    got.asked = 0xFF;
    ASSERT_EQ(foGetGeometry(handle, &got, -1), 0);
    EXPECT_EQ(got.leftValue, 20);
    EXPECT_EQ(got.topValue, 30);
    EXPECT_EQ(got.rightKind, 3);
    // Still one step: reading the geometry back must not add to the undo stack.
    EXPECT_EQ(UndoSteps(), 1u);
}

// An unknown kind is refused by both the set and the calculation while its bit is asked for, and
// before anything reaches the undo stack. A null record is reported with another code than a bad
// kind.
TEST_F(GeometryTest, AnUnknownHintKindIsRefusedBeforeDispatch) {
    VqItem* frame = AddFrame({10, 10, 110, 60});
    Select({frame});
    GeometryRecord record;
    record.asked = VqGeometryProp::kTopKind | VqGeometryProp::kTopValue;
    record.topKind = 5;
    EXPECT_EQ(foSetGeometry(handle, &record, -1), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foCalculateGeometryValues(handle, &record, -1), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(UndoSteps(), 0u);
    // A kind in a field that is not asked for is no concern of the set.
    record.asked = VqGeometryProp::kLeftValue;
    EXPECT_EQ(foSetGeometry(handle, &record, -1), 0);
    EXPECT_EQ(foSetGeometry(handle, nullptr, -1), ENGINE_ERR_EXCEPTION);
}

TEST_F(GeometryTest, KindMask32MovesOnlyFrames) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    VqItem* hotspot = DocumentBuilder(handle).AddHotspot({100, 100, 140, 120});
    Select({frame, hotspot});
    // The record lists width and height before left and top. The frame therefore moves to (200,
    // 150), and its right and bottom edges become 200 + 50 = 250 and 150 + 30 = 180.
    const BoundsRecord to{50, 30, 200, 150};
    ASSERT_EQ(foSetBounds(handle, kKindFrame, &to), 0);
    VqRect frameBounds, hotspotBounds;
    frame->GetBounds(frameBounds);
    hotspot->GetBounds(hotspotBounds);
    EXPECT_EQ(frameBounds, VqRect(200, 150, 250, 180));
    // The hotspot is selected too, but the kind mask leaves it out, so it stays where it was.
    EXPECT_EQ(hotspotBounds, VqRect(100, 100, 140, 120));
    EXPECT_EQ(foGetUndoCommand(handle), 23);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foUndo(handle), 0);
    frame->GetBounds(frameBounds);
    EXPECT_EQ(frameBounds, VqRect(10, 10, 60, 40));
}

TEST_F(GeometryTest, AReadOnlyDocumentNeitherFramesNorTakesSeparators) {
    VqKitText* main = Document().GetMainText();
    Select({main});
    SetReadOnly(true);
    // Both flags start at 5, a value neither call gives, so that each 0 or 1 below is known to
    // have been written. The two queries differ in their code: foCanFrame succeeds with the answer
    // 0, while foCanCreateSeparator reports an error and fills in its outputs all the same.
    int16_t can = 5, same = 5;
    EXPECT_EQ(foCanFrame(handle, &can, &same), 0);
    EXPECT_EQ(can, 0);
    EXPECT_EQ(same, 1);
    can = 5;
    same = 5;
    EXPECT_EQ(foCanCreateSeparator(handle, &can, &same), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(can, 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(foMakeFramed(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foCreateSeparator(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foClearContent(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(GeometryTest, ASeparatorNeedsAText) {
    FoXrtItem* picture = AddPicture({10, 10, 40, 30});
    Select({picture});
    int16_t can = 5, same = 5;
    EXPECT_EQ(foCanCreateSeparator(handle, &can, &same), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foCreateSeparator(handle), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(GeometryTest, TheMainTextTakesASeparatorAsOneUndoStep) {
    VqKitText* main = Document().GetMainText();
    main->SetText("one\rtwo\r", 8);
    // The caret is placed at 4, just after the first return and before "two". SetText and
    // SetSelection add no undo step, so the single step counted below is the separator's.
    main->SetSelection(4, 4, 0);
    Select({main});
    int16_t can = 5, same = 5;
    ASSERT_EQ(foCanCreateSeparator(handle, &can, &same), 0);
    EXPECT_EQ(can, 1);
    EXPECT_EQ(same, 1);
    ASSERT_EQ(foCreateSeparator(handle), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 49);
}

TEST_F(GeometryTest, ClearingAFramesContentIsOneUndoStep) {
    // The frame is selected, not the text inside it, so the call has to clear what the frame
    // holds.
    VqFrameContainer* frame = AddTextFrame({10, 10, 200, 60}, "some words");
    Select({frame});
    EXPECT_EQ(foClearContent(handle), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 3);
}

} // namespace
