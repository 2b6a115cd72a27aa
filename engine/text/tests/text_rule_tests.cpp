// The platform-free rules of text items: the settings records' bytes, column and rule
// geometry with hostile fields, the style-word arithmetic and the growth rule.
#include "auto_grow_rule.h"
#include "column_rule_layout.h"
#include "style_bits.h"
#include "vq_container_style.h"
#include "text_defaults_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>

namespace {

// Builds the style record the column rule tests share. The caller chooses kind, width and line
// count. The four colours are all real and distinct, so no part of a rule drops out unless a test
// sets a colour to NO_COLOR itself.
ColumnStyleRecord Rule(uint16_t kind, int32_t width, int32_t lines = 1) {
    ColumnStyleRecord s;
    s.mask = 0;
    s.ruleKind = kind;
    s.ruleWidth = width;
    s.lineCount = lines;
    s.penStyle = 1;
    s.color1 = 0x000000;
    s.color2 = 0xFFFFFF;
    s.color3 = 0x808080;
    s.color4 = 0x0000FF;
    return s;
}

// Each field gets a value whose bytes differ, so a single byte compared at a fixed offset shows
// both where the field starts and that its low byte comes first: styleWord 0x11223344 must put
// 0x44 at byte 12 and 0x11 at byte 15. Moving, resizing or reordering a member of either record
// breaks these checks.
TEST(TextRecords, OffsetsAreTheHostsBytes) {
    EXPECT_EQ(sizeof(TextDefaultsRecord), 164u);
    EXPECT_EQ(sizeof(ColumnStyleRecord), 40u);
    TextDefaultsRecord r;
    r.styleWord = 0x11223344;
    std::strcpy(r.faceName, "Arial");
    r.typeSize = 0x0C0B;
    r.columnStyle.ruleKind = 0x0302;
    r.columnStyle.color4 = 0xAABBCCDD;
    r.tabCount = 0x55667788;
    uint8_t bytes[164];
    std::memcpy(bytes, &r, sizeof bytes);
    EXPECT_EQ(bytes[12], 0x44);
    EXPECT_EQ(bytes[15], 0x11);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 26), "Arial");
    EXPECT_EQ(bytes[58], 0x0B);
    // The column style starts at byte 96 of the outer record, so the second number in these sums
    // is the offset inside ColumnStyleRecord: 12 for ruleKind and 36 for color4, the last four of
    // its 40 bytes.
    EXPECT_EQ(bytes[96 + 12], 0x02);
    EXPECT_EQ(bytes[96 + 13], 0x03);
    EXPECT_EQ(bytes[96 + 36], 0xDD);
    EXPECT_EQ(bytes[160], 0x88);
    // Padding is zero, so records compare by their bytes.
    TextDefaultsRecord zero;
    // The column style is zeroed explicitly, while the other fields and the gaps between them must
    // already be zero from default construction, because all 164 bytes are compared.
    zero.columnStyle = ColumnStyleRecord{0, 0, 0, 0};
    uint8_t none[164] = {};
    EXPECT_EQ(0, std::memcmp(&zero, none, sizeof none));
}

TEST(ColumnRules, ThicknessIsTheLargerConversionAndAtLeastOnePixel) {
    struct Case {
        int32_t points, resX, resY, t;
    } cases[] = {
        {1, 72, 72, 1}, {2, 72, 72, 2},  {3, 72, 72, 3}, {1, 96, 96, 1},  {2, 96, 96, 3},
        {3, 96, 96, 4}, {2, 72, 144, 4}, {0, 96, 96, 1}, {-5, 96, 96, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.t, RuleThickness(c.points, c.resX, c.resY)) << c.points << " " << c.resX;
    // A width of 2^30 points saturates the stored units: a huge but finite thickness.
    EXPECT_GT(RuleThickness(1 << 30, 96, 96), 1 << 27);
}

// The left edge is the gap's start plus half the spare room, rounded down: kind 4 at thickness 1
// spans 5 pixels, so (20 - 5) / 2 = 7 puts it at 107 to 112. Kind 2 spans (2 * lines - 1) * t,
// kinds 3 and 4 t + 4, kinds 5 and 6 2t + 2, and kind 7 t + 2. Kinds 0, 1 and 99, and kind 2 with
// no lines, give a box with both edges 0.
TEST(ColumnRules, RuleBoxIsCentredInTheGap) {
    struct Case {
        uint16_t kind;
        int32_t lines;
        int32_t t;
        int64_t left, right; // in a gap [100, 120)
    } cases[] = {
        {2, 1, 1, 109, 110}, {2, 2, 2, 107, 113}, {3, 1, 2, 107, 113}, {4, 1, 1, 107, 112},
        {5, 1, 2, 107, 113}, {6, 1, 3, 106, 114}, {7, 1, 2, 108, 112}, {1, 1, 2, 0, 0},
        {99, 1, 2, 0, 0},    {0, 1, 2, 0, 0},     {2, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        RuleBox box = ColumnRuleBox(Rule(c.kind, 1, c.lines), 2, c.t, 100, 20, 5, 50);
        EXPECT_EQ(c.left, box.left) << c.kind << "/" << c.t;
        EXPECT_EQ(c.right, box.right) << c.kind << "/" << c.t;
    }
    // One column, or a rule width of 0, draws no rule.
    EXPECT_TRUE(ColumnRuleBox(Rule(2, 1), 1, 1, 100, 20, 5, 50).IsEmpty());
    // A thickness of 1 is still passed here, so the empty box has to come from the record's own
    // width. RuleThickness never returns 0 and cannot signal a missing rule.
    EXPECT_TRUE(ColumnRuleBox(Rule(2, 0), 2, 1, 100, 20, 5, 50).IsEmpty());
}

TEST(ColumnRules, LayoutSharesThePageAndKeepsRoomForTheRule) {
    // Two columns in a 400-pixel page with gap 10 and no rule give columns of 195 pixels.
    ColumnLayout plain = ComputeColumnLayout(2, 400, 10, Rule(1, 1), 1);
    EXPECT_EQ(2, plain.count);
    EXPECT_EQ(10, plain.gap);
    EXPECT_EQ(195, plain.width);
    ColumnLayout one = ComputeColumnLayout(1, 400, 10, Rule(2, 1), 1);
    EXPECT_EQ(400, one.width);
    EXPECT_EQ(0, one.gap);
    // A column count of 0 is laid out as one column, which also keeps the count usable as a
    // divisor.
    EXPECT_EQ(400, ComputeColumnLayout(0, 400, 10, Rule(2, 1), 1).width);
    // A rule wider than the kept gap widens it to span + 1: kind 2, 3 lines of 4 pixels.
    ColumnLayout ruled = ComputeColumnLayout(3, 400, 4, Rule(2, 3, 3), 4);
    // Three lines of 4 pixels with two spaces of 4 span 20, and one more pixel makes 21. The
    // columns then share what two such gaps leave: (400 - 42) / 3 = 119.
    EXPECT_EQ(21, ruled.gap);
    EXPECT_EQ((400 - 2 * 21) / 3, ruled.width);
}

TEST(ColumnRules, HostileFieldsEndAtOnce) {
    // Width 2^30 points, 2^31 - 1 lines, gap 2^30: the layout saturates and a plan over a
    // 600-pixel clip yields a bounded number of pieces in no time.
    ColumnStyleRecord huge = Rule(2, 1 << 30, 0x7FFFFFFF);
    int32_t t = RuleThickness(huge.ruleWidth, 96, 96);
    ColumnLayout layout = ComputeColumnLayout(7, 600, 1 << 30, huge, t);
    EXPECT_EQ(kMaxColumnGap, layout.gap);
    // The gaps alone exceed the 600-pixel page, so the width is held at 1 rather than going to
    // zero or below.
    EXPECT_EQ(1, layout.width);
    std::vector<RulePiece> pieces;
    std::vector<RuleBox> painted;
    auto start = std::chrono::steady_clock::now();
    for (uint16_t kind : {2, 3, 4, 5, 6, 7, 99}) {
        for (int32_t thickness : {1, 2, 3, t}) {
            ColumnStyleRecord s = huge;
            s.ruleKind = kind;
            RuleBox box = ColumnRuleBox(s, 7, thickness, 0, layout.gap, 0, 800);
            PlanColumnRule(s, thickness, box, RuleBox{0, 0, 600, 800}, pieces, painted);
            // The bound depends on the 600-pixel clip and not on the record's line count. A
            // planner that stepped through all 2^31 - 1 lines would fail here or run past the time
            // limit below.
            EXPECT_LE(pieces.size(), 601u);
            for (const RulePiece& p : pieces) {
                EXPECT_GE(p.box.left, 0);
                EXPECT_LE(p.box.right, 600);
            }
        }
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Kind 99 draws nothing at all.
    ColumnStyleRecord odd = Rule(99, 2);
    PlanColumnRule(odd, 2, RuleBox{0, 0, 50, 50}, RuleBox{0, 0, 50, 50}, pieces, painted);
    EXPECT_TRUE(pieces.empty());
    EXPECT_TRUE(painted.empty());
}

// The colour of each column of a rule box planned whole: -1 where nothing is drawn.
std::vector<int> ColumnColours(const ColumnStyleRecord& style, int32_t t, const RuleBox& box,
                               int64_t row) {
    std::vector<RulePiece> pieces;
    std::vector<RuleBox> painted;
    PlanColumnRule(style, t, box, box, pieces, painted);
    std::vector<int> colours(static_cast<size_t>(box.Width()), -1);
    for (const RulePiece& p : pieces)
        if (row >= p.box.top && row < p.box.bottom)
            for (int64_t x = p.box.left; x < p.box.right; ++x)
                colours[static_cast<size_t>(x - box.left)] = p.color;
    return colours;
}

TEST(ColumnRules, PlansFollowTheKinds) {
    const int64_t mid = 20;
    struct Case {
        uint16_t kind;
        int32_t t;
        int32_t lines;
        std::vector<int> colours; // across the box, a middle row
    } cases[] = {
        {2, 2, 2, {1, 1, -1, -1, 1, 1}}, {2, 1, 3, {1, -1, 1, -1, 1}},
        {3, 2, 1, {1, 3, 4, 4, 2, 1}},   {4, 1, 1, {1, 2, 4, 3, 1}},
        {5, 2, 1, {1, 3, 3, 2, 2, 1}},   {6, 1, 1, {1, 2, 3, 1}},
        {7, 2, 1, {1, 4, 4, 1}},
    };
    for (const Case& c : cases) {
        ColumnStyleRecord s = Rule(c.kind, 1, c.lines);
        // The box is exactly as wide as RuleSpan says, and vectors of different length never
        // compare equal, so each case checks the span as well as the colours.
        RuleBox box{10, 0, 10 + RuleSpan(s, c.t), 40};
        EXPECT_EQ(c.colours, ColumnColours(s, c.t, box, mid)) << "kind " << c.kind;
    }
    // Colour 4 none leaves the middle of kinds 3 and 7 undrawn.
    ColumnStyleRecord open = Rule(7, 1);
    open.color4 = NO_COLOR;
    EXPECT_EQ((std::vector<int>{1, -1, -1, 1}), ColumnColours(open, 2, RuleBox{0, 0, 4, 40}, mid));
    // Kind 7's ends: the top row from left + 1, the bottom row up to right - 1.
    ColumnStyleRecord ends = Rule(7, 1);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), ColumnColours(ends, 2, RuleBox{0, 0, 4, 40}, 0));
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), ColumnColours(ends, 2, RuleBox{0, 0, 4, 40}, 39));
    // Kind 5's bands at the top and bottom lie under the nested lines.
    EXPECT_EQ((std::vector<int>{1, 3, 3, 2, 2, 1}),
              ColumnColours(Rule(5, 1), 2, RuleBox{0, 0, 6, 40}, 0));
}

TEST(ColumnRules, PaintedAreaLeavesTheSpacesOfKindTwo) {
    std::vector<RulePiece> pieces;
    std::vector<RuleBox> painted;
    ColumnStyleRecord s = Rule(2, 1, 2);
    // Two lines of 3 pixels with a 3-pixel space fill the 9-pixel box: 0 to 3 and 6 to 9. The
    // space between them must stay out of the painted list.
    PlanColumnRule(s, 3, RuleBox{0, 0, 9, 10}, RuleBox{0, 0, 100, 100}, pieces, painted);
    ASSERT_EQ(2u, painted.size());
    EXPECT_EQ((RuleBox{0, 0, 3, 10}), painted[0]);
    EXPECT_EQ((RuleBox{6, 0, 9, 10}), painted[1]);
    EXPECT_TRUE(pieces[0].penStyled);
    // Other kinds cover their whole box, cut to the clip.
    PlanColumnRule(Rule(3, 1), 1, RuleBox{0, 0, 5, 10}, RuleBox{2, 0, 100, 100}, pieces, painted);
    // The list held two boxes from the previous call, so a size of 1 also shows that the planner
    // replaces its output instead of appending to it.
    ASSERT_EQ(1u, painted.size());
    EXPECT_EQ((RuleBox{2, 0, 5, 10}), painted[0]);
}

TEST(StyleBitsRules, ChangesFollowTheMarkersAndGroups) {
    using namespace StyleBits;
    // A set bit in same means the whole selection agrees on that style, and current then holds the
    // shared value. Toggling bold clears it only when both have the bit; a partly bold selection
    // becomes bold throughout. In the result, mask names the bits to write and values their new
    // state, so a bit in mask but not in values is cleared.
    struct Case {
        const char* name;
        uint32_t styles, mask;
        bool toggle;
        uint32_t current, same;
        uint32_t values, kitMask;
    } cases[] = {
        {"plain clears all but 20 and 21", kPlain, kPlain, false, 0, 0, 0,
         ~(kRelativeSize | kSuperimpose)},
        {"plain with toggle is still plain", kPlain, kPlain, true, kBold, ~0u, 0,
         ~(kRelativeSize | kSuperimpose)},
        {"normal case clears the case group", kCaseGroup, kCaseGroup, false, 0, 0, 0, kCaseGroup},
        {"all caps clears the other two", kAllCaps, kCaseGroup, false, 0, 0, kAllCaps, kCaseGroup},
        {"super and sub keep sub alone", kSuperscript | kSubscript, kSuperscript | kSubscript,
         false, 0, 0, kSuperscript, kSuperscript},
        {"toggle on a bold selection", kBold, kBold, true, kBold, ~0u, 0, kBold},
        {"toggle on a partly bold selection", kBold, kBold, true, kBold, ~kBold, kBold, kBold},
        {"toggle takes the request as its mask", kBold, 0, true, 0, ~0u, kBold, kBold},
        {"toggled sub turns super off", kSubscript, kSubscript, true, kSuperscript, ~kSuperscript,
         kSubscript, kSubscript | kSuperscript},
        {"toggled super turns sub off", kSuperscript, kSuperscript, true, 0, ~kSubscript,
         kSuperscript, kSuperscript | kSubscript},
        {"toggled case sets, never toggles", kSmallCaps, kSmallCaps, true, kSmallCaps, ~0u,
         kSmallCaps, kCaseGroup},
        {"toggled normal case changes nothing", kCaseGroup, kCaseGroup, true, kAllCaps, ~0u, 0, 0},
        {"entries 20 and 21 are never changed", kRelativeSize | kSuperimpose | kItalic, ~0u, false,
         0, 0, kItalic, ~(kRelativeSize | kSuperimpose)},
        {"bits 14 and 22 to 30 pass", 0x7FC04000u, 0x7FC04000u, false, 0, 0, 0x7FC04000u,
         0x7FC04000u},
    };
    for (const Case& c : cases) {
        Change ch = ComputeChange(c.styles, c.mask, c.toggle, c.current, c.same);
        EXPECT_EQ(c.values, ch.values) << c.name;
        EXPECT_EQ(c.kitMask, ch.mask) << c.name;
    }
    EXPECT_EQ(3, EntryValue(kSuperscriptEntry));
    EXPECT_EQ(3, EntryValue(kSubscriptEntry));
    EXPECT_EQ(75, EntryValue(kSmallCapsEntry));
    EXPECT_EQ(1, EntryValue(0));
}

TEST(StyleBitsRules, ReadingAddsTheMarkers) {
    using namespace StyleBits;
    EXPECT_EQ(0x80038000u, ReadStyleWord(0, ~0u));
    EXPECT_EQ(kBold | kCaseGroup, ReadStyleWord(kBold, ~0u));
    // All caps varies across the selection, so normal case cannot be reported for it and the case
    // group marker is left out.
    EXPECT_EQ(kBold, ReadStyleWord(kBold, ~kAllCaps));
    EXPECT_EQ(kCaseGroup, ReadStyleWord(0, ~kBold)); // not plain everywhere
    // A plain bit already in the input is dropped, since a word with all caps set is not plain.
    EXPECT_EQ(kAllCaps, ReadStyleWord(kAllCaps | kPlain, ~0u));
    // A word read with its markers and written back with a full mask clears what they stood for.
    Change back = ComputeChange(ReadStyleWord(0, ~0u), ~0u, false, 0, 0);
    EXPECT_EQ(0u, back.values);
}

// Growth starts as soon as the content reaches the box size, so 100 in 100 grows and so does 0 in
// 0. Shrinking needs permission and content below three quarters of the box: 74 of 100 shrinks, 75
// does not.
TEST(AutoGrowRules, GrowShrinkAndSteps) {
    using AutoGrowRule::Action;
    struct Case {
        int32_t content, box;
        bool shrink;
        Action action;
    } cases[] = {
        {100, 100, false, Action::kGrow}, {101, 100, false, Action::kGrow},
        {74, 100, true, Action::kShrink}, {74, 100, false, Action::kNone},
        {75, 100, true, Action::kNone},   {99, 100, true, Action::kNone},
        {0, 0, false, Action::kGrow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action, AutoGrowRule::Decide(c.content, c.box, c.shrink))
            << c.content << "/" << c.box;
    // These results match 35 percent with the fraction dropped: 16 gives 5.6 and so 5, and 2 gives
    // 0.7 and so 0.
    EXPECT_EQ(7, AutoGrowRule::Step(20));
    EXPECT_EQ(5, AutoGrowRule::Step(16));
    EXPECT_EQ(0, AutoGrowRule::Step(2));
    int32_t top = 10, bottom = 50;
    // The new height is 40 + 7 = 47. Mode 2 keeps the top and moves the bottom to 10 + 47 = 57.
    AutoGrowRule::Resize(2, 40, 7, top, bottom);
    EXPECT_EQ(10, top);
    EXPECT_EQ(57, bottom);
    // Mode 1 keeps the bottom and moves the top instead. The bottom is still 57 from the previous
    // call, so 57 - 47 leaves the top at 10; from a bottom of 100 the same call gives 53.
    AutoGrowRule::Resize(1, 40, 7, top, bottom);
    EXPECT_EQ(10, top);
    top = 0;
    bottom = 100;
    AutoGrowRule::Resize(1, 40, 7, top, bottom);
    EXPECT_EQ(53, top);
    EXPECT_EQ(100, bottom);
    // The sum far exceeds 32 bits, and the bottom must stop at the largest value instead of
    // wrapping to a negative edge.
    AutoGrowRule::Resize(2, INT32_MAX, INT32_MAX, top, bottom);
    EXPECT_EQ(INT32_MAX, bottom);
}

} // namespace
