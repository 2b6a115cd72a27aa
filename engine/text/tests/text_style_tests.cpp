// Character styles, paragraphs and whole settings records of real texts.
#include "style_bits.h"
#include "text_defaults_record.h"
#include "fake_text_commands.h"
#include "vq_command_stack.h"
#include "text_scene.h"
#include "vq_container_style.h"
#include "vq_document_defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace StyleBits;

// Reads the style from the kit object itself, so the setters are checked without relying on the
// text's own getters. The optional mask tells, field by field, whether the range agrees: a
// non-zero entry means the whole range has that value.
KitStyle StyleAt(VqKitText& text, int32_t start, int32_t end, KitStyle* mask = nullptr) {
    select_pair range{start, end};
    KitStyle style{};
    KitStyle m{};
    pgGetStyleInfo(text.GetKitObject(), &range, &style, &m, 0);
    if (mask)
        *mask = m;
    return style;
}

// Packs the kit's style into the same flag word that SetTextStyles takes. The mask is dropped, so
// a caller that needs to know whether a range is mixed must use StyleAt.
uint32_t WordAt(VqKitText& text, int32_t start, int32_t end) {
    KitStyle style = StyleAt(text, start, end);
    return KitToQDStyle(&style);
}

// A text on the scene's page with everything selected, so that a setter called next covers all of
// it. The default content is 18 characters long, hence the ranges ending at 18, and its first word
// is 0 to 5.
struct StyledText {
    explicit StyledText(TextScene& scene, const char* content = "Hello styled world")
        : text(scene.AddText(VqRect(10, 10, 410, 110), content)) {
        text->SelectAll(0);
    }
    VqKitText* text;
};

TEST(TextStyles, LogFontWeightHeightAndFlags) {
    TextScene scene;
    StyledText s(scene);
    LOGFONTA lf{};
    std::strcpy(lf.lfFaceName, "Arial");
    lf.lfHeight = -16;
    // Only exactly 700 turns bold on; 600 and even 800 leave it off. 700 comes last because the
    // checks after the loop rely on lfWeight still being 700 and the text being bold.
    for (LONG weight : {600, 800, 700}) {
        lf.lfWeight = weight;
        s.text->SetLogFont(&lf, 0, 0, 0);
        EXPECT_EQ(weight == 700 ? 1u : 0u, WordAt(*s.text, 0, 5) & kBold) << weight;
    }
    lf.lfItalic = 1;
    lf.lfStrikeOut = 1;
    lf.lfHeight = 16; // a positive height counts by its size
    s.text->SetLogFont(&lf, 0, 0, 0);
    LOGFONTA back{};
    EXPECT_EQ(1, s.text->GetLogFont(&back));
    EXPECT_STREQ("Arial", back.lfFaceName);
    // The height was set as 16 and comes back as -16, the form LOGFONT uses for character height.
    EXPECT_EQ(-16, back.lfHeight);
    EXPECT_EQ(FW_BOLD, back.lfWeight);
    EXPECT_EQ(1, back.lfItalic);
    EXPECT_EQ(1, back.lfStrikeOut);
    EXPECT_EQ(0, back.lfUnderline);
    EXPECT_THROW(s.text->SetLogFont(nullptr, 0, 0, 0), VqNullObject);
    EXPECT_THROW(s.text->GetLogFont(nullptr), VqNullObject);
    // Font-only keeps the styles.
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, "Courier New");
    // The third argument, 1, asks for the font only. Without it the weight 400 would clear bold,
    // as 600 and 800 did above.
    s.text->SetLogFont(&lf, 0, 1, 0);
    EXPECT_EQ(kBold, WordAt(*s.text, 0, 5) & kBold);
    char face[32];
    s.text->GetTextFace(face, sizeof face);
    EXPECT_STREQ("Courier New", face);
}

TEST(TextStyles, FacesAreCopiedWithBounds) {
    TextScene scene;
    StyledText s(scene);
    s.text->SetTextFace("Times New Roman", 0, 0);
    char face[32];
    EXPECT_EQ(1, s.text->GetTextFace(face, sizeof face));
    EXPECT_STREQ("Times New Roman", face);
    // Far longer than the 32-byte buffer it is read into, so the answer is 31 characters and a
    // terminator.
    const std::string longFace(200, 'F');
    s.text->SetTextFace(longFace.c_str(), 0, 0);
    char record[32];
    s.text->GetTextFace(record, sizeof record);
    EXPECT_EQ(std::string(31, 'F'), record);
    // A LOGFONT face without a terminator is read over its 32 bytes only.
    LOGFONTA lf{};
    std::memset(lf.lfFaceName, 'G', sizeof lf.lfFaceName);
    lf.lfHeight = -12;
    s.text->SetLogFont(&lf, 0, 1, 0);
    LOGFONTA back{};
    s.text->GetLogFont(&back);
    EXPECT_EQ(std::string(31, 'G'), back.lfFaceName);
    // The size passed includes the terminator, so four bytes hold three letters.
    char tiny[4];
    s.text->GetTextFace(tiny, sizeof tiny);
    EXPECT_STREQ("GGG", tiny);
}

TEST(TextStyles, StyleWordsFollowTheMarkersAndGroups) {
    TextScene scene;
    StyledText s(scene);
    uint32_t same = 0;
    EXPECT_EQ(0x80038000u, s.text->GetTextStyles(&same));
    // All bits are set because the fresh text has one style throughout, so no flag differs within
    // the selection.
    EXPECT_EQ(0xFFFFFFFFu, same);
    // The mask covers every flag, yet only bold and italic arrive: this call doesn't pass on the
    // relative-size and superimpose bits.
    s.text->SetTextStyles(kBold | kItalic | kRelativeSize | kSuperimpose, 0xFFFFFFFFu, 0, 0, 0);
    EXPECT_EQ(kBold | kItalic, WordAt(*s.text, 0, 18));
    // Entries 20 and 21 are set by the kit directly; plain leaves them.
    KitStyle set{};
    KitStyle mask{};
    set.styles[20] = 1;
    mask.styles[20] = 1;
    pgSetStyleInfo(s.text->GetKitObject(), nullptr, &set, &mask, 0);
    s.text->SetTextStyles(kPlain, kPlain, 0, 0, 0);
    // The exact comparison proves two things: plain cleared bold and italic, and entry 20, which
    // reads back as the relative-size flag, survived.
    EXPECT_EQ(kRelativeSize, WordAt(*s.text, 0, 18));
    // Case group.
    s.text->SetTextStyles(kSmallCaps, kCaseGroup, 0, 0, 0);
    // Small caps show up as 75 in entry 17 of the kit's style.
    EXPECT_EQ(75, StyleAt(*s.text, 0, 18).styles[17]);
    // The mask names the whole case group, so choosing one member also clears the others; small
    // caps give way to all caps here.
    s.text->SetTextStyles(kAllCaps, kCaseGroup, 0, 0, 0);
    EXPECT_EQ(kAllCaps, WordAt(*s.text, 0, 18) & kCaseGroup);
    // Asking for all members of the group at once selects none of them.
    s.text->SetTextStyles(kCaseGroup, kCaseGroup, 0, 0, 0);
    EXPECT_EQ(0u, WordAt(*s.text, 0, 18) & kCaseGroup);
    // Superscript and subscript together: superscript, subscript as it was.
    s.text->SetSelection(0, 5, 0);
    // Subscript is switched on alone first, so that the combined call below has an earlier state
    // to preserve. Entry 13 holds subscript and entry 12 superscript, each with the value 3.
    s.text->SetTextStyles(kSubscript, kSubscript, 0, 0, 0);
    EXPECT_EQ(3, StyleAt(*s.text, 0, 5).styles[13]);
    s.text->SetTextStyles(kSuperscript | kSubscript, kSuperscript | kSubscript, 0, 0, 0);
    const uint32_t both = WordAt(*s.text, 0, 5);
    EXPECT_TRUE(both & kSuperscript);
    EXPECT_TRUE(both & kSubscript);
    EXPECT_EQ(3, StyleAt(*s.text, 0, 5).styles[12]);
}

TEST(TextStyles, TogglesTurnOffWhatIsOnThroughout) {
    TextScene scene;
    StyledText s(scene);
    s.text->SetSelection(0, 5, 0);
    // The fourth argument is the toggle flag. With 0 the call sets the style whatever the text
    // has; with 1 it first looks at the selection.
    s.text->SetTextStyles(kBold, kBold, 0, 0, 0);
    // Bold throughout: off.
    s.text->SetTextStyles(kBold, kBold, 0, 1, 0);
    EXPECT_EQ(0u, WordAt(*s.text, 0, 5) & kBold);
    // Partly bold: bold everywhere.
    s.text->SetTextStyles(kBold, kBold, 0, 0, 0);
    // Only 0 to 5 is bold, so the wider selection is mixed, and a toggle of a mixed selection
    // turns the style on.
    s.text->SetSelection(0, 10, 0);
    s.text->SetTextStyles(kBold, kBold, 0, 1, 0);
    KitStyle mask{};
    const KitStyle toggled = StyleAt(*s.text, 0, 10, &mask);
    EXPECT_EQ(kBold, KitToQDStyle(&toggled) & kBold);
    // A non-zero mask entry shows that bold now holds for all ten characters, not just for the
    // first ones.
    EXPECT_NE(0, mask.styles[0]);
    // Subscript toggled on where superscript is on somewhere turns superscript off.
    s.text->SetSelection(0, 3, 0);
    s.text->SetTextStyles(kSuperscript, kSuperscript, 0, 0, 0);
    s.text->SetSelection(0, 10, 0);
    // Only three of the ten characters have superscript, but the toggle clears it there as well.
    // Setting both flags without the toggle, as in the test above, left both on.
    s.text->SetTextStyles(kSubscript, kSubscript, 0, 1, 0);
    const uint32_t word = WordAt(*s.text, 0, 10);
    EXPECT_TRUE(word & kSubscript);
    EXPECT_FALSE(word & kSuperscript);
}

TEST(TextStyles, ColoursSizesAndValues) {
    TextScene scene;
    StyledText s(scene);
    s.text->SetSelection(0, 5, 0);
    // Colours are Windows values, 0x00BBGGRR, so this is red.
    s.text->SetTextColor(0x0000FF, 0, 0);
    s.text->SetSelection(0, 10, 0);
    uint32_t rgb = 0;
    int32_t same = 1;
    s.text->GetTextColor(&rgb, &same);
    // The selection covers five red characters and five in the default colour. The getter reports
    // the colour at the start and clears same to say that it doesn't hold throughout.
    EXPECT_EQ(0x0000FFu, rgb);
    EXPECT_EQ(0, same);
    s.text->SetTextColor(0x102030, 0, 0);
    s.text->GetTextColor(&rgb, &same);
    EXPECT_EQ(0x102030u, rgb);
    EXPECT_EQ(1, same);
    s.text->SetTextBGColor(0x405060, 0, 0);
    s.text->GetTextBGColor(&rgb, &same);
    EXPECT_EQ(0x405060u, rgb);
    s.text->SetTypeSize(18, 0, 0);
    int16_t points = 0;
    s.text->GetTypeSize(&points, &same);
    EXPECT_EQ(18, points);
    EXPECT_EQ(1, same);
    // Style values touch neither each other nor the link marks.
    KitStyle link{};
    KitStyle linkMask{};
    link.linkTag = 2;
    link.linkValue = 0x1234;
    linkMask.linkTag = -1;
    linkMask.linkValue = -1;
    pgSetStyleInfo(s.text->GetKitObject(), nullptr, &link, &linkMask, 0);
    // The second argument picks the slot: 0 writes valueA and 1 writes valueB.
    s.text->SetStyleValue(77, 0, 0, 0);
    s.text->SetStyleValue(88, 1, 0, 0);
    const KitStyle after = StyleAt(*s.text, 0, 10);
    EXPECT_EQ(77, after.valueA);
    EXPECT_EQ(88, after.valueB);
    EXPECT_EQ(2, after.linkTag);
    EXPECT_EQ(0x1234, after.linkValue);
    // The kit's font handle of the selection once it has been drawn with.
    DibCanvas canvas(600, 800, 0);
    s.text->DrawFirstPass(canvas.Window(), nullptr);
    EXPECT_NE(nullptr, s.text->GetHFONT());
}

TEST(TextStyles, OnlyLayoutChangingStylesGrowTheBox) {
    TextScene scene;
    StyledText s(scene, "grow");
    s.text->SetAutoGrow(1);
    auto height = [&] {
        VqRect r;
        s.text->GetBounds(r);
        return r.Height();
    };
    // The box starts 100 pixels high. Fitting it to the text first gives a settled height, so
    // later differences come from the style changes alone.
    s.text->AutoGrow(1, 0, 0);
    const int32_t settled = height();
    s.text->SetTextColor(0x0000FF, 0, 0);
    EXPECT_EQ(settled, height());
    s.text->SetTypeSize(48, 0, 0);
    EXPECT_GT(height(), settled);
    const int32_t bigger = height();
    s.text->SetTextStyles(kPlain, kPlain, 0, 0, 0);
    s.text->SetTypeSize(8, 0, 0);
    // Auto-grow works in both directions: the smaller type makes the box shrink again.
    EXPECT_LT(height(), bigger);
}

TEST(TextStyles, UndoableChangesRunOneStyleCommandFirst) {
    TextScene scene;
    FakeTextCommands commands;
    StyledText s(scene);
    // The last argument asks for undo. The change is then made through a command on the document's
    // stack, which is why Undo below can take bold away again.
    s.text->SetTextStyles(kBold, kBold, 1, 0, 1);
    ASSERT_EQ(1u, commands.log.size());
    EXPECT_EQ("style 15", commands.log[0]);
    EXPECT_EQ(kBold, WordAt(*s.text, 0, 18) & kBold);
    scene.document->GetCommandStack().Undo();
    EXPECT_EQ(0u, WordAt(*s.text, 0, 18) & kBold);
    // Changes that are not undoable make no command.
    s.text->SetTypeSize(20, 0, 0);
    s.text->SetTextColor(0x0000FF, 0, 0);
    EXPECT_EQ(1u, commands.log.size());
    s.text->SetTypeSize(20, 0, 1);
    s.text->SetTextColor(0x00FF00, 0, 1);
    s.text->SetColumns(2, 10, 1);
    // One command from the bold change plus the three undoable calls just made.
    ASSERT_EQ(4u, commands.log.size());
    EXPECT_EQ("columns 2 10 37", commands.log[3]);
    EXPECT_EQ(2, s.text->GetColumns());
}

TEST(TextStyles, WithoutAKitObject) {
    VqKitText text;
    // Without a kit object the calls fall into groups: this one answers 0 even with a null
    // argument, the next four throw, and the last two setters return silently.
    EXPECT_EQ(0u, text.GetTextStyles(nullptr));
    char face[32];
    EXPECT_THROW(text.GetTextFace(face, sizeof face), VqNullObject);
    EXPECT_THROW(text.SetTextStyles(kBold, kBold, 1, 0, 0), VqNullObject);
    EXPECT_THROW(text.SetTypeSize(12, 1, 0), VqNullObject);
    EXPECT_THROW(text.GetScalingFactor(), VqNullObject);
    text.SetPageColor(0xFF, 1);
    text.SetScalingFactor(0x20001, 1);
}

TEST(TextStyles, ScalingAndPageColour) {
    TextScene scene;
    StyledText s(scene);
    // Building the scene may already have sent events; clearing them leaves only those of the
    // scaling change to count.
    scene.services.hostEvents.clear();
    s.text->SetScalingFactor(0x20001, 1);
    EXPECT_EQ(0x20001, s.text->GetScalingFactor());
    // The whole view is redrawn, which tells the host the scroll ranges (event 602).
    EXPECT_GE(scene.services.CountHostEvents(602), 1u);
    KitScaling scaling{};
    pgGetScaling(s.text->GetKitObject(), &scaling);
    EXPECT_EQ(0, scaling.origin.h);
    s.text->SetPageColor(0x00ABCDEF, 0);
    // Reads the colour from the kit's own record, so the check doesn't depend on a getter of the
    // text.
    VqKitText::PgRecUser head(s.text->GetKitObject(), 1);
    EXPECT_EQ(0x00ABCDEFu, pgColorToOS(&head->pageColor));
}

// ---- Paragraphs and records ----

TEST(TextParagraphs, JustificationSpacingAndLeading) {
    TextScene scene;
    StyledText s(scene, "one\rtwo");
    uint16_t justification = 0;
    int32_t same = 0;
    s.text->SetJustification(1, 0);
    s.text->GetJustification(&justification, &same);
    EXPECT_EQ(1, justification);
    KitPar par{};
    KitPar mask{};
    pgGetParInfo(s.text->GetKitObject(), nullptr, &par, &mask, 0);
    // The text and the kit number justification differently: what was set and read back as 1 is
    // stored as 0 in the paragraph record.
    EXPECT_EQ(0, par.justification);
    int32_t spacing = 0;
    s.text->GetLineSpacing(&spacing, &same);
    EXPECT_EQ(0x10000, spacing);
    // 1584 is the largest leading accepted. 1585 is not applied, and the getter replaces the 99
    // with 0.
    s.text->SetLeading(1585, 0, 0);
    uint16_t leading = 99;
    s.text->GetLeading(&leading, &same);
    EXPECT_EQ(0, leading);
    s.text->SetLeading(1584, 0, 0);
    s.text->GetLeading(&leading, &same);
    EXPECT_EQ(1584, leading);
    // Line spacing and leading exclude each other. Setting the spacing puts the leading back to 0,
    // and setting a leading of 12 below puts the spacing back to 0x10000.
    s.text->SetLineSpacing(0x18000, 0, 0);
    s.text->GetLeading(&leading, &same);
    EXPECT_EQ(0, leading);
    s.text->GetLineSpacing(&spacing, &same);
    EXPECT_EQ(0x18000, spacing);
    s.text->SetLeading(12, 0, 0);
    s.text->GetLineSpacing(&spacing, &same);
    EXPECT_EQ(0x10000, spacing);
    s.text->GetLeading(&leading, &same);
    EXPECT_EQ(12, leading);
    VqKitText detached;
    detached.GetJustification(&justification, &same); // silent
}

TEST(TextParagraphs, ColumnsAndTheirStyle) {
    TextScene scene;
    StyledText s(scene);
    // A text has at least one column, so a count of 0 becomes 1.
    s.text->SetColumns(0, 7, 0);
    EXPECT_EQ(1, s.text->GetColumns());
    s.text->SetColumns(3, 0, 0);
    int32_t count = 0, gap = 0;
    s.text->GetColumns(count, gap);
    EXPECT_EQ(3, count);
    // The gap given as 0 comes back as 4, not as the 7 from the earlier call.
    EXPECT_EQ(4, gap);
    ColumnStyleRecord style;
    // The getter reports a stored rule kind of 0 as 1.
    s.text->columnStyle.ruleKind = 0;
    s.text->GetColumnStyle(style);
    EXPECT_EQ(1, style.ruleKind);
    EXPECT_EQ(-1, style.same);
    EXPECT_EQ(-1, style.filled);
    // The first member is a mask naming the fields to take over. Rule kind 5 and the fourth colour
    // are named, so they are stored, while the width of 99 is ignored.
    ColumnStyleRecord change{ColumnStyleRecord::kRuleKind | ColumnStyleRecord::kColor4, 0, 0, 5};
    change.color4 = 0x123456;
    change.ruleWidth = 99; // not in the mask
    s.text->SetColumnStyle(change);
    EXPECT_EQ(5, s.text->columnStyle.ruleKind);
    EXPECT_EQ(0x123456u, s.text->columnStyle.color4);
    EXPECT_NE(99, s.text->columnStyle.ruleWidth);
    ColumnStyleRecord defaults;
    s.text->GetDefaultColumnStyle(defaults);
    EXPECT_EQ(1, defaults.penStyle);
    EXPECT_EQ(1, defaults.ruleWidth);
}

TEST(TextParagraphs, BrowseStateHidesInvisibles) {
    TextScene scene;
    StyledText s(scene);
    s.text->SetInvisiblesVisibility(1);
    // Bit 0x80 of the kit's attributes shows the invisible characters. With editing off, the same
    // request below clears it even though the argument is still 1.
    EXPECT_TRUE(pgGetAttributes(s.text->GetKitObject()) & 0x80);
    foDocumentDefaults handle;
    handle.editingOff = 1;
    scene.document->SetDocumentDefaults(&handle);
    s.text->SetInvisiblesVisibility(1);
    EXPECT_FALSE(pgGetAttributes(s.text->GetKitObject()) & 0x80);
    // handle is declared after scene and so is destroyed before it; the document has to let go of
    // it first.
    scene.document->SetDocumentDefaults(nullptr);
    s.text->SetTextKitFlag40(1);
    EXPECT_TRUE(pgGetAttributes(s.text->GetKitObject()) & 0x40);
}

// A record with a distinct value in nearly every field, so that a setting applied to the wrong
// place shows. The column style's mask names only the rule kind, 3.
TextDefaultsRecord Settings() {
    TextDefaultsRecord info;
    info.styleWord = kItalic;
    std::strcpy(info.faceName, "Courier New");
    info.typeSize = 14;
    info.textColor = 0x0000FF;
    info.backColor = 0x00FF00;
    info.justification = 2;
    info.lineSpacing = 0x20000;
    info.styleValueA = 5;
    info.styleValueB = 6;
    info.columnCount = 1;
    info.columnGap = 4;
    info.columnStyle = ColumnStyleRecord{ColumnStyleRecord::kRuleKind, 0, 0, 3};
    return info;
}

TEST(TextParagraphs, ApplyingRecordsToTheSelectionOrTheWholeText) {
    TextScene scene;
    StyledText s(scene);
    // Selection only with a caret: nothing at all.
    s.text->SetSelection(3, 3, 0);
    s.text->ApplyTextInfo(Settings(), 1);
    EXPECT_EQ(0u, WordAt(*s.text, 0, 18) & kItalic);
    // With a selection: the settings and the background colour.
    s.text->SetSelection(0, 5, 0);
    // The second argument, 1, limits the record to the selection, here the first five characters.
    s.text->ApplyTextInfo(Settings(), 1);
    KitStyle applied = StyleAt(*s.text, 0, 5);
    EXPECT_TRUE(KitToQDStyle(&applied) & kItalic);
    EXPECT_EQ(0x00FF00u, pgColorToOS(&applied.backColor));
    EXPECT_EQ(0x0000FFu, pgColorToOS(&applied.foreColor));
    EXPECT_EQ(5, applied.valueA);
    // The kit keeps the point size in the upper 16 bits: 14 points are 14 * 65536 = 917504.
    EXPECT_EQ(14 << 16, applied.pointSize);
    EXPECT_EQ(3, s.text->columnStyle.ruleKind);
    // Text behind the selection must not have become italic.
    EXPECT_EQ(0u, WordAt(*s.text, 6, 18) & kItalic);
    // The whole text: never the background colour, and the selection stays.
    TextDefaultsRecord all = Settings();
    // Blue, unlike the green applied above, so a background that was wrongly taken over would be
    // recognised.
    all.backColor = 0xFF0000;
    all.styleWord = kBold;
    // A small selection away from the range checked below: bold at 10 to 18 proves that the whole
    // text was covered, and 2 to 4 must be selected again afterwards.
    s.text->SetSelection(2, 4, 0);
    s.text->ApplyTextInfoToAll(all);
    int32_t start = 0, end = 0;
    s.text->GetSelection(start, end);
    EXPECT_EQ(2, start);
    EXPECT_EQ(4, end);
    KitStyle whole = StyleAt(*s.text, 10, 18);
    EXPECT_TRUE(KitToQDStyle(&whole) & kBold);
    EXPECT_NE(0xFF0000u, pgColorToOS(&whole.backColor));
    // A face that fills its 32 bytes is cut, not overrun.
    TextDefaultsRecord wide = Settings();
    // All 32 bytes are letters with no terminator, so reading must stop at the end of the array.
    // All 32 are kept, unlike the 31 that fit a LOGFONT, and the 64-byte buffer below has room to
    // show it.
    std::memset(wide.faceName, 'W', sizeof wide.faceName);
    s.text->ApplyTextInfoToAll(wide);
    char face[64];
    s.text->GetTextFace(face, sizeof face);
    EXPECT_EQ(std::string(32, 'W'), face);
}

TEST(TextParagraphs, ExclusionRegionsScaledAndInTheDocument) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(100, 50, 400, 250), "flow");
    VqRegion region;
    text->GetExclusionRegion(&region, 1);
    EXPECT_TRUE(region.IsEmpty());
    // The kit's rectangle lists top, left, bottom, right, while VqRect takes left, top, right,
    // bottom. This one therefore comes back as (110, 60, 150, 80), already in document coordinates
    // with no offset for the box at (100, 50).
    const KitRect hole{60, 110, 80, 150};
    pgInsertExclusion(text->GetKitObject(), &hole, 0, 0, 0);
    text->GetExclusionRegion(&region, 1);
    EXPECT_EQ(VqRect(110, 60, 150, 80), region.GetBox());
    VqKitText detached;
    // The region still holds the rectangle from before, so this shows that a text without a kit
    // object empties it and doesn't leave it as it was.
    detached.GetExclusionRegion(&region, 0);
    EXPECT_TRUE(region.IsEmpty());
}

} // namespace
