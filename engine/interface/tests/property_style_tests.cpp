// The frame, border and separator style exports with the 3-D colours, and the arrange, align,
// same-size and lock exports, over documents built with real items.
#include "property_fixture.h"
#include "vq_system_colors.h"

#include <windows.h>

namespace {

// ---- Styles ----

class StyleTest : public PropertyTest {
protected:
    // The mask names the face colour alone, so applying this style leaves the other colours of a
    // frame as they are.
    static ContainerStyle FaceColor(uint32_t color) {
        ContainerStyle style;
        style.requestMask = ContainerStyle::kFaceColor;
        style.faceColor = color;
        return style;
    }
};

// The get resets the whole record before it looks at the items. The values planted here are gone
// even though the call fails, the request mask is all ones, and an answered mask of 0 says that no
// item replied.
TEST_F(StyleTest, AFrameStyleGetOverSeparatorsAloneFindsNothing) {
    VqSeparator* separator = AddSeparator({0, 0, 100, 6});
    Select({separator});
    ContainerStyle style;
    style.foreColor = 0x123456;
    style.innerMargins[2] = 9;
    ASSERT_EQ(foGetFrameStyle(handle, &style), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(style.requestMask, 0xFFFFFFFFu);
    EXPECT_EQ(style.foreColor, 0u);
    EXPECT_EQ(style.innerMargins[2], 0);
    EXPECT_EQ(style.answeredMask, 0u);
    // The separator answers its own family.
    ASSERT_EQ(foGetSeparatorStyle(handle, &style), 0);
    EXPECT_NE(style.answeredMask & ContainerStyle::kLineKind, 0u);
}

TEST_F(StyleTest, NegativeMarginsAreRefusedByTheFrameAndSeparatorSetsOnly) {
    VqSeparator* separator = AddSeparator({0, 0, 100, 6});
    Select({separator});
    ContainerStyle style;
    // One bad field refuses the whole record: the thickness of 7 is valid, but because of the
    // standoff of -1 it is not applied either.
    style.requestMask = ContainerStyle::kThickness | ContainerStyle::kLineStandoff;
    style.thickness = 7;
    style.lineStandoff[1] = -1;
    EXPECT_EQ(foSetSeparatorStyle(handle, &style), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(UndoSteps(), 0u);
    ContainerStyle got;
    ASSERT_EQ(foGetSeparatorStyle(handle, &got), 0);
    EXPECT_NE(got.thickness, 7);
    // The border set checks nothing: the record goes to the items as it is.
    EXPECT_EQ(foSetBorderStyle(handle, &style), 0);
    ASSERT_EQ(foGetSeparatorStyle(handle, &got), 0);
    EXPECT_EQ(got.thickness, 7);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 16);

    VqFrameContainer* frame = AddFrame({10, 40, 60, 80});
    Select({frame});
    ContainerStyle margins;
    margins.requestMask = ContainerStyle::kTextStandoff;
    margins.textStandoff[3] = -5;
    EXPECT_EQ(foSetFrameStyle(handle, &margins), ENGINE_ERR_BAD_ARGUMENT);
    margins.textStandoff[3] = 0;
    // The mask still asks only for the text standoff, yet a negative inner margin is refused. The
    // check covers fields that the mask does not request.
    margins.innerMargins[0] = -1;
    EXPECT_EQ(foSetFrameStyle(handle, &margins), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foSetFrameStyle(handle, nullptr), ENGINE_ERR_EXCEPTION);
}

// The kinds run from 1 to 5. For others the set returns 0 and does nothing, without an undo step,
// while the get reports an exception. The status of the set therefore does not prove that a colour
// changed.
TEST_F(StyleTest, AnUnknownColourKindChangesNothing) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    Select({frame});
    uint32_t before = 0;
    ASSERT_EQ(foGetFrameColor(handle, 5, &before, nullptr), 0);
    const uint32_t red = 0x0000FF;
    for (int16_t kind : {0, 6, -1}) {
        EXPECT_EQ(foSetFrameColor(handle, kind, &red), 0) << kind;
        uint32_t out = 0;
        int16_t same = 0;
        EXPECT_EQ(foGetFrameColor(handle, kind, &out, &same), ENGINE_ERR_EXCEPTION) << kind;
    }
    EXPECT_EQ(UndoSteps(), 0u);
    uint32_t after = 0;
    ASSERT_EQ(foGetFrameColor(handle, 5, &after, nullptr), 0);
    EXPECT_EQ(after, before);
}

// The colour comes from the first selected item, and same tells whether the rest agree. The two
// faces differ at first, 0x00FF00 and 0xFF0000, and same turns to 1 once the second is given the
// first's colour.
TEST_F(StyleTest, TwoFacesAnswerTheFirstAndNotTheSame) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 10, 150, 40});
    a->ApplyStyle(FaceColor(0x00FF00));
    b->ApplyStyle(FaceColor(0xFF0000));
    Select({a, b});
    uint32_t face = 0;
    int16_t same = 9;
    ASSERT_EQ(foGetFrameColor(handle, 5, &face, &same), 0);
    EXPECT_EQ(face, 0x00FF00u);
    EXPECT_EQ(same, 0);
    b->ApplyStyle(FaceColor(0x00FF00));
    ASSERT_EQ(foGetFrameColor(handle, 5, &face, &same), 0);
    EXPECT_EQ(same, 1);
    // Separators are not frames: nothing seen, same left alone, the colour 0.
    Select({AddSeparator({0, 0, 100, 6})});
    same = 9;
    EXPECT_EQ(foGetFrameColor(handle, 5, &face, &same), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(face, 0u);
    EXPECT_EQ(same, 9);
}

// One set on two frames is a single undo step under name 16. Each kind is undone before the next,
// so every pass starts from the original colours.
TEST_F(StyleTest, AColourSetIsOneUndoStepThatUndoRestores) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 10, 150, 40});
    Select({a, b});
    const struct {
        int16_t kind;
        uint32_t color;
    } cases[] = {{1, 0x102030}, {2, 0x405060}, {3, 0x708090}, {4, 0xA0B0C0}, {5, 0xD0E0F0}};
    for (const auto& c : cases) {
        uint32_t before = 0;
        ASSERT_EQ(foGetFrameColor(handle, c.kind, &before, nullptr), 0);
        const uint32_t steps = UndoSteps();
        ASSERT_EQ(foSetFrameColor(handle, c.kind, &c.color), 0);
        EXPECT_EQ(UndoSteps(), steps + 1) << c.kind;
        EXPECT_EQ(foGetUndoCommand(handle), 16);
        uint32_t got = 0;
        int16_t same = 0;
        ASSERT_EQ(foGetFrameColor(handle, c.kind, &got, &same), 0);
        EXPECT_EQ(got, c.color) << c.kind;
        EXPECT_EQ(same, 1);
        ASSERT_EQ(foUndo(handle), 0);
        ASSERT_EQ(foGetFrameColor(handle, c.kind, &got, &same), 0);
        EXPECT_EQ(got, before) << c.kind;
    }
}

// The separator set records undo name 31, where the frame set records 16, so the two exports
// cannot share one command name.
TEST_F(StyleTest, SeparatorColoursUseTheirOwnUndoName) {
    Select({AddSeparator({0, 0, 100, 6})});
    const uint32_t blue = 0xFF0000;
    ASSERT_EQ(foSetSeparatorColor(handle, 1, &blue), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 31);
    uint32_t got = 0;
    int16_t same = 0;
    ASSERT_EQ(foGetSeparatorColor(handle, 1, &got, &same), 0);
    EXPECT_EQ(got, blue);
}

// Each channel is worked out by itself and lands on a multiple of 16. A channel of 0 gives
// highlight 128 and shadow 16, and one of 128 gives 192 and 80, so RGB(0, 0, 128) gives RGB(128,
// 128, 192) and RGB(16, 16, 80). The face is the base colour unchanged.
TEST(Colors, Derive3DColorsOnAGridOf16) {
    const struct {
        uint32_t base, highlight, shadow;
    } cases[] = {
        {RGB(128, 128, 128), RGB(192, 192, 192), RGB(80, 80, 80)},
        {RGB(0, 0, 128), RGB(128, 128, 192), RGB(16, 16, 80)},
        {RGB(0, 0, 0), RGB(128, 128, 128), RGB(16, 16, 16)},
        {RGB(240, 240, 240), RGB(240, 240, 240), RGB(128, 128, 128)},
    };
    for (const auto& c : cases) {
        uint32_t highlight = 0, shadow = 0, face = 0;
        Derive3DColors(c.base, &highlight, &shadow, &face);
        EXPECT_EQ(highlight, c.highlight) << std::hex << c.base;
        EXPECT_EQ(shadow, c.shadow) << std::hex << c.base;
        EXPECT_EQ(face, c.base);
    }
    uint32_t highlight = 0, shadow = 0, face = 0;
    // Pure white is the exception: all three colours, the face included, come from the system's
    // button colours. They depend on the user's scheme, so they are compared with GetSysColor and
    // not with constants.
    Derive3DColors(RGB(255, 255, 255), &highlight, &shadow, &face);
    EXPECT_EQ(highlight, GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shadow, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(face, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetButtonFaceColor(), GetSysColor(COLOR_BTNFACE));
    // 0x010101 stands for "no colour" and is matched exactly; the neighbouring 0x010102 is an
    // ordinary colour.
    EXPECT_EQ(IsNoColor(0x010101), 1);
    EXPECT_EQ(IsNoColor(0x010102), 0);
    EXPECT_EQ(ColorsEqual(5, 5), 1);
    EXPECT_EQ(ColorsEqual(5, 6), 0);
}

// With a background of 128 grey the frame gets the colours that Derive3DColors gives for it,
// highlight 192 and shadow 80. Back and face take the background itself, and the foreground
// becomes 0.
TEST_F(StyleTest, GuessedColoursFollowTheBackground) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    Select({frame});
    ASSERT_EQ(foSetDocumentBGColor(handle, RGB(128, 128, 128)), 0);
    SetReadOnly(true);
    EXPECT_EQ(foGuessAndSetFrameColors(handle), ENGINE_ERR_NOT_APPLICABLE);
    SetReadOnly(false);
    // The count is taken after the background was set, so the one added step is the guess alone,
    // however many colours it changes.
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(foGuessAndSetFrameColors(handle), 0);
    EXPECT_EQ(UndoSteps(), steps + 1);
    ContainerStyle style;
    ASSERT_EQ(foGetFrameStyle(handle, &style), 0);
    EXPECT_EQ(style.foreColor, 0u);
    EXPECT_EQ(style.backColor, static_cast<uint32_t>(RGB(128, 128, 128)));
    EXPECT_EQ(style.highlightColor, static_cast<uint32_t>(RGB(192, 192, 192)));
    EXPECT_EQ(style.shadowColor, static_cast<uint32_t>(RGB(80, 80, 80)));
    EXPECT_EQ(style.faceColor, static_cast<uint32_t>(RGB(128, 128, 128)));
}

// ---- Arrange, align, same size and locks ----

class ArrangeTest : public PropertyTest {};

// Two unlocked frames are selected, so the selection itself would allow each call and only the
// number can be at fault. foCanAlign has no error code to give and answers 0.
TEST_F(ArrangeTest, AnUnknownKindOrTypeIsABadArgument) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 10, 150, 40});
    Select({a, b});
    EXPECT_EQ(foArrange(handle, 5), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foArrange(handle, 0), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foAlign(handle, 14), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foMakeSameSize(handle, 4), ENGINE_ERR_BAD_ARGUMENT);
    EXPECT_EQ(foCanAlign(handle, 14), 0);
    EXPECT_EQ(UndoSteps(), 0u);
}

// The frames overlap, and only the first is selected: arranging needs just one selected item,
// unlike aligning by kind 1, which needs two.
TEST_F(ArrangeTest, ArrangingIsOneUndoStep) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    AddFrame({20, 20, 70, 50});
    Select({a});
    EXPECT_EQ(foCanArrange(handle), 1);
    ASSERT_EQ(foArrange(handle, 1), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 17);
}

// The first selected item is the one the others are aligned to, and only those that follow have to
// move. A locked frame may therefore come first but not later.
TEST_F(ArrangeTest, AlignNeedsTwoItemsAndUnlockedFollowers) {
    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 30, 150, 60});
    Select({a});
    EXPECT_EQ(foCanAlign(handle, 1), 0);
    Select({a, b});
    Select({a});
    // Only a is locked. The order {a, b} can be aligned because b moves to a; in the order {b, a}
    // the locked frame would have to move, so the answer is 0.
    ASSERT_EQ(foLockPosition(handle, 1), 0);
    Select({a, b});
    EXPECT_EQ(foCanAlign(handle, 1), 1);
    Select({b, a});
    EXPECT_EQ(foCanAlign(handle, 1), 0);
    // Centring asks that no selected item be locked in place.
    EXPECT_EQ(foCanAlign(handle, 11), 0);
    Select({b});
    // Centring needs no second item to align to, so the single unlocked frame is enough.
    EXPECT_EQ(foCanAlign(handle, 12), 1);
    Select({a, b});
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(foAlign(handle, 1), 0);
    EXPECT_EQ(UndoSteps(), steps + 1);
    VqRect bounds;
    b->GetBounds(bounds);
    // The left edge of b goes from 100 to 10, the left edge of a, which stays where it is locked.
    EXPECT_EQ(bounds.left, 10);
    // Both frames were built 50 by 30, so the height stays 30, yet the call still counts as a
    // second undo step.
    ASSERT_EQ(foMakeSameSize(handle, 2), 0);
    b->GetBounds(bounds);
    EXPECT_EQ(bounds.Height(), 30);
    EXPECT_EQ(UndoSteps(), steps + 2);
}

// The "can" answers follow the lock itself: a free item can be locked but not unlocked, and a
// locked one the other way round. Size and position have separate locks.
TEST_F(ArrangeTest, LocksAreAttributesThatTheTestsRead) {
    VqFrameContainer* frame = AddFrame({10, 10, 60, 40});
    Select({frame});
    int16_t can = 9, same = 9;
    ASSERT_EQ(foCanUnlockSize(handle, &can, &same), 0);
    EXPECT_EQ(can, 0);
    ASSERT_EQ(foLockSize(handle, 1), 0);
    // The items put the lock attribute on directly: no command, no undo step.
    EXPECT_EQ(UndoSteps(), 0u);
    EXPECT_EQ(frame->IsSizeLocked(), 1);
    ASSERT_EQ(foCanUnlockSize(handle, &can, &same), 0);
    EXPECT_EQ(can, 1);
    EXPECT_EQ(same, 1);
    ASSERT_EQ(foCanLockSize(handle, &can, &same), 0);
    EXPECT_EQ(can, 0);
    ASSERT_EQ(foLockSize(handle, 0), 0);
    ASSERT_EQ(foCanUnlockSize(handle, &can, &same), 0);
    EXPECT_EQ(can, 0);
    ASSERT_EQ(foLockPosition(handle, 1), 0);
    EXPECT_EQ(frame->IsLocationLocked(), 1);
    ASSERT_EQ(foCanUnlockPosition(handle, &can, &same), 0);
    EXPECT_EQ(can, 1);
}

// The picture is selected first and is free, so can is 1. The locked frame disagrees and sets same
// to 0. A caller that needs certainty about all items must look at both outputs.
TEST_F(ArrangeTest, MixedLocksAnswerTheFirstItem) {
    FoXrtItem* picture = AddPicture({10, 10, 40, 30});
    VqFrameContainer* frame = AddFrame({100, 10, 150, 40});
    Select({frame});
    ASSERT_EQ(foLockPosition(handle, 1), 0);
    Select({picture, frame});
    int16_t can = 9, same = 9;
    ASSERT_EQ(foCanLockPosition(handle, &can, &same), 0);
    EXPECT_EQ(can, 1);
    EXPECT_EQ(same, 0);
}

TEST_F(ArrangeTest, NothingSelectedOrReadOnly) {
    Select({});
    EXPECT_EQ(foCanArrange(handle), 0);
    int16_t can = 9, same = 9;
    EXPECT_EQ(foCanLockSize(handle, &can, &same), ENGINE_ERR_NOT_APPLICABLE);
    // A refused call leaves both outputs as they were, so a caller must look at the status before
    // reading them.
    EXPECT_EQ(can, 9);
    EXPECT_EQ(same, 9);
    EXPECT_EQ(foArrange(handle, 1), ENGINE_ERR_NOT_APPLICABLE);

    VqFrameContainer* a = AddFrame({10, 10, 60, 40});
    VqFrameContainer* b = AddFrame({100, 10, 150, 40});
    Select({a, b});
    // Read-only refuses the questions as well as the changes. Setting a lock is refused too,
    // although it would not have made an undo step.
    SetReadOnly(true);
    EXPECT_EQ(foCanArrange(handle), 0);
    EXPECT_EQ(foCanAlign(handle, 1), 0);
    EXPECT_EQ(foArrange(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foAlign(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foMakeSameSize(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foLockSize(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(foCanUnlockPosition(handle, &can, &same), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(UndoSteps(), 0u);
    // Read-only is lifted first, so the refusals that follow come from the edit state alone.
    // Either state is enough to block arranging and locking.
    SetReadOnly(false);
    EXPECT_EQ(foSetEditState(handle, 0), 0);
    EXPECT_EQ(foCanArrange(handle), 0);
    EXPECT_EQ(foLockPosition(handle, 1), ENGINE_ERR_NOT_APPLICABLE);
    EXPECT_EQ(UndoSteps(), 0u);
}

} // namespace
