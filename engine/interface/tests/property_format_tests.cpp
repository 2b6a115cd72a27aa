// The paragraph, column, tab and character formatting exports over texts in frames.
#include "property_exports_fixture.h"

#include "pgkit.h"
#include "vq_system_colors.h"
#include "window_update.h"

#include <cstring>
#include <string>
#include <utility>

namespace {

using ParagraphTest = PropertyExportsTest;

TEST_F(ParagraphTest, ColumnCountsOutsideOneToSevenAreRefused) {
    ActiveFrameText("columns");
    const uint32_t steps = UndoSteps();
    // 8 and 0 are the nearest counts on either side of the permitted 1 to 7. A refused count must
    // leave the undo stack as it was, which is why the steps are compared with the number taken
    // beforehand.
    EXPECT_EQ(foSetColumns(handle, 8, 20), 0x4481);
    EXPECT_EQ(foSetColumns(handle, 0, 20), 0x4481);
    EXPECT_EQ(UndoSteps(), steps);
    ASSERT_EQ(foSetColumns(handle, 3, 20), 0);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(foGetUndoCommand(handle), 37);
    int32_t count = 0;
    uint32_t gap = 0;
    int16_t countSame = -1, gapSame = -1;
    ASSERT_EQ(foGetColumns(handle, &count, &gap, &countSame, &gapSame), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(gap, 20u);
    EXPECT_EQ(countSame, 1);
    EXPECT_EQ(gapSame, 1);
    ASSERT_EQ(foUndo(handle), 0);
    // Each output is optional, so a caller may pass null for what it does not need. After the undo
    // the text is back to a single column.
    ASSERT_EQ(foGetColumns(handle, &count, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count, 1);
}

TEST_F(ParagraphTest, TheGapMustBeWiderThanTheRule) {
    // At 72 pixels per inch a pixel is exactly one point, so a width has the same number in both
    // units and the limits below are not blurred by rounding.
    foDocumentDefaults* at72 = Open(72);
    // The fixture's own helpers work on the document in handle, so the text frame and the
    // selection for this second document are made directly.
    VqKitText* text = TextOf(DocumentBuilder(at72).AddTextFrame(VqRect(10, 10, 310, 210), "x"));
    DocumentOf(at72).GetSelection().Select(text, 0);
    ASSERT_EQ(foSetColumns(at72, 2, 10), 0);
    ColumnStyle rule{};
    rule.mask = ColumnStyle::kRuleWidth | ColumnStyle::kRuleKind;
    rule.ruleKind = ColumnStyle::kLines;
    rule.ruleWidth = 2;
    ASSERT_EQ(foSetColumnStyle(at72, &rule), 0);
    EXPECT_EQ(foGetUndoCommand(at72), 41);
    ColumnStyle read{};
    ASSERT_EQ(foGetColumnStyle(at72, &read), 0);
    EXPECT_EQ(read.ruleWidth, 2);
    // The rule is 2 wide, so a gap of 2 is refused and 3 is the smallest accepted. The limit holds
    // from the other side as well: with the gap now 3, widening the rule to 3 is refused.
    EXPECT_EQ(foSetColumns(at72, 2, 2), 0x4481);
    EXPECT_EQ(foSetColumns(at72, 2, 3), 0);
    rule.ruleWidth = 3;
    EXPECT_EQ(foSetColumnStyle(at72, &rule), 0x4481);
}

// A rule's width is checked against the column gap, and with nothing selected there is no text to
// supply one. The set and both gets therefore answer with the same code, even when every output is
// null.
TEST_F(ParagraphTest, NoGapReportedRefusesTheColumnStyle) {
    Select({});
    ColumnStyle rule{};
    rule.mask = ColumnStyle::kRuleWidth;
    EXPECT_EQ(foSetColumnStyle(handle, &rule), 0x8480);
    ColumnStyle read{};
    read.filled = 7;
    EXPECT_EQ(foGetColumnStyle(handle, &read), 0x8480);
    EXPECT_EQ(read.filled, 0); // copied out all the same
    EXPECT_EQ(foGetColumns(handle, nullptr, nullptr, nullptr, nullptr), 0x8480);
}

TEST_F(ParagraphTest, GuessedColumnColoursFollowTheBackground) {
    ActiveFrameText("columns");
    ASSERT_EQ(foSetColumns(handle, 2, 20), 0);
    SetReadOnly(true);
    EXPECT_EQ(foGuessAndSetColumnColors(handle), 0x8480);
    SetReadOnly(false);
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(foGuessAndSetColumnColors(handle), 0);
    // All the colours are set in one call and must be undone together, so they count as one step.
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(foGetUndoCommand(handle), 41);
    uint32_t highlight = 0, shadow = 0, face = 0;
    // The expected colours are derived from the document's background rather than written as
    // constants, so the test holds for whatever background a new document has. Note the order:
    // shadow is the second colour, highlight the third and face the fourth.
    Derive3DColors(Document().GetBackgroundColor(0), &highlight, &shadow, &face);
    ColumnStyle style{};
    ASSERT_EQ(foGetColumnStyle(handle, &style), 0);
    EXPECT_EQ(style.color1, 0u);
    EXPECT_EQ(style.color2, shadow);
    EXPECT_EQ(style.color3, highlight);
    EXPECT_EQ(style.color4, face);
}

TEST_F(ParagraphTest, DifferingIndentsReportTheFirst) {
    // "first paragraph" has 15 characters and its return is at 15, so the second paragraph starts
    // at 16. Selecting only 0 to 3 is enough, since an indent belongs to the whole paragraph.
    VqKitText* text = ActiveFrameText("first paragraph\rsecond paragraph", 0, 3);
    // Indents are 16.16 fixed-point numbers: 20 << 16 is 20.0.
    const int32_t indent = 20 << 16;
    ASSERT_EQ(foSetIndent(handle, 1, indent), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 38);
    text->SetSelection(0, text->GetTextSize(), 0);
    int32_t value = 0;
    int16_t sameA = -1, sameB = -1;
    ASSERT_EQ(foGetIndent(handle, 1, &value, &sameA, &sameB), 0);
    EXPECT_EQ(value, indent);
    // With both paragraphs selected the value is that of the first one and the flag says that they
    // differ. The range 20 to 22 lies in the second paragraph only, whose indent is still 0 and
    // uniform.
    EXPECT_EQ(sameB, 0);
    text->SetSelection(20, 22, 0);
    ASSERT_EQ(foGetIndent(handle, 1, &value, nullptr, &sameB), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sameB, 1);
}

TEST_F(ParagraphTest, ParagraphFieldsRoundTripAsOneStepEach) {
    ActiveFrameText("some text", 0, 4);
    struct Case {
        const char* name;
        // Plain function pointers are enough because the lambdas capture nothing; the document is
        // passed in. The getters widen 16-bit results to int32_t and turn a failed read into -1,
        // so one loop can check fields of different types.
        uint16_t (*set)(foDocumentDefaults*);
        int32_t (*get)(foDocumentDefaults*);
        int32_t value;
    };
    const Case cases[] = {
        {"justification", [](foDocumentDefaults* h) { return foSetJustification(h, 3); },
         [](foDocumentDefaults* h) {
             int16_t v = -1;
             return foGetJustification(h, &v, nullptr) == 0 ? int32_t{v} : -1;
         },
         3},
        {"line spacing", [](foDocumentDefaults* h) { return foSetLineSpacing(h, 0x18000); },
         [](foDocumentDefaults* h) {
             int32_t v = -1;
             return foGetLineSpacing(h, &v, nullptr) == 0 ? v : -1;
         },
         0x18000},
        {"leading", [](foDocumentDefaults* h) { return foSetLeading(h, 6); },
         [](foDocumentDefaults* h) {
             int16_t v = -1;
             return foGetLeading(h, &v, nullptr) == 0 ? int32_t{v} : -1;
         },
         6},
    };
    for (const Case& c : cases) {
        const int32_t before = c.get(handle);
        const uint32_t steps = UndoSteps();
        ASSERT_EQ(c.set(handle), 0) << c.name;
        EXPECT_EQ(c.get(handle), c.value) << c.name;
        EXPECT_EQ(UndoSteps(), steps + 1) << c.name;
        EXPECT_EQ(foGetUndoCommand(handle), 15) << c.name;
        ASSERT_EQ(foUndo(handle), 0) << c.name;
        EXPECT_EQ(c.get(handle), before) << c.name;
        // The redo leaves the new value in place, so the next case starts with its own set on top
        // of the stack. The step count is taken afresh in each round for the same reason.
        ASSERT_EQ(foRedo(handle), 0) << c.name;
    }
    int16_t justification = -1, same = -1;
    Select({});
    // With nothing selected the get fails and leaves both outputs at the -1 they started with.
    EXPECT_EQ(foGetJustification(handle, &justification, &same), 0x8480);
    EXPECT_EQ(justification, -1);
    EXPECT_EQ(same, -1);
}

TEST_F(ParagraphTest, TabListsGoInAndOutInTheKitsOrder) {
    ActiveFrameText("a\tb\tc", 0, 1);
    // Positions are 16.16 fixed-point numbers as well: 30.0 and 90.0. The two tabs differ in every
    // field compared below, so a list returned in another order would be noticed.
    const TabRecord tabs[2] = {{1, 0, 0, 30 << 16, 0}, {2, 0, '.', 90 << 16, 0}};
    ASSERT_EQ(foSetTabList(handle, tabs, 2), 0);
    uint32_t count = 0;
    int16_t same = -1;
    ASSERT_EQ(foTabCount(handle, &count, &same), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(same, 1);
    TabRecord read[2] = {};
    ASSERT_EQ(foGetTabList(handle, read), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].kind, tabs[i].kind) << i;
        EXPECT_EQ(read[i].valueA, tabs[i].valueA) << i;
        EXPECT_EQ(read[i].valueB, tabs[i].valueB) << i;
        // This field is not compared with what went in; it reads 1 for both tabs.
        EXPECT_EQ(read[i].flag, 1) << i;
    }
    // The new position, 150.0, matches neither existing tab, so the list grows from two to three
    // instead of having one replaced.
    ASSERT_EQ(foSetTab(handle, 0, 1, 150 << 16), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 39);
    ASSERT_EQ(foTabCount(handle, &count, nullptr), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(foSetTabList(handle, nullptr, 1), 0x747E);
}

TEST_F(ParagraphTest, TabListsWithoutAnActiveTextDoNothing) {
    VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 110, 60));
    // The frame is selected, not its text, so there is no active text. Setting and getting the
    // list then still return 0 without doing anything, as the fill pattern left in out shows,
    // whereas the count reports an error and leaves its output alone.
    Select({frame});
    TabRecord out[2];
    std::memset(out, 0x5A, sizeof out);
    const TabRecord tab{1, 0, 0, 30 << 16, 0};
    EXPECT_EQ(foSetTabList(handle, &tab, 1), 0);
    EXPECT_EQ(foGetTabList(handle, out), 0);
    EXPECT_EQ(out[0].valueB, 0x5A5A5A5A);
    uint32_t count = 7;
    EXPECT_EQ(foTabCount(handle, &count, nullptr), 0x8480);
    EXPECT_EQ(count, 7u);
}

TEST_F(ParagraphTest, ColumnBreakNeedsEditing) {
    VqKitText* text = ActiveFrameText("one two", 3, 3);
    SetReadOnly(true);
    EXPECT_EQ(foInsertColumnBreak(handle), 0x8480);
    EXPECT_EQ(text->GetTextSize(), 7);
    SetReadOnly(false);
    ASSERT_EQ(foInsertColumnBreak(handle), 0);
    // The break is one character in the text: "one two" grows from 7 to 8. The refused call above
    // must leave the length at 7.
    EXPECT_EQ(text->GetTextSize(), 8);
    EXPECT_EQ(foGetUndoCommand(handle), 36);
    Select({});
    EXPECT_EQ(foInsertColumnBreak(handle), 0x8480);
}

using CharacterTest = PropertyExportsTest;

TEST_F(CharacterTest, TwoFacesReportTheFirst) {
    VqKitText* text = ActiveFrameText("Hello world", 0, 5);
    ASSERT_EQ(foSetTextFace(handle, "Courier New"), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 15);
    // "Hello" is 0 to 5 and "world" 6 to 11, so the space at 5 belongs to neither change. The
    // range 7 to 9 further down lies wholly inside "world" and therefore reports a single face.
    text->SetSelection(6, 11, 0);
    ASSERT_EQ(foSetTextFace(handle, "Arial"), 0);
    text->SetSelection(0, 11, 0);
    char face[32];
    int16_t same = -1;
    ASSERT_EQ(foGetTextFace(handle, face, &same), 0);
    EXPECT_STREQ(face, "Courier New");
    EXPECT_EQ(same, 0);
    text->SetSelection(7, 9, 0);
    ASSERT_EQ(foGetTextFace(handle, face, &same), 0);
    EXPECT_STREQ(face, "Arial");
    EXPECT_EQ(same, 1);
}

TEST_F(CharacterTest, AnUnterminatedFaceIsCutTo31Characters) {
    ActiveFrameText("Hello world", 0, 5);
    // The array is filled to its end without a terminating zero, so the copy has to stop by count.
    // A face name field holds 32 bytes, which leaves 31 characters and the zero.
    char name[40];
    for (size_t i = 0; i < sizeof name; ++i)
        name[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(foSetTextFace(handle, name), 0);
    char face[32];
    ASSERT_EQ(foGetTextFace(handle, face, nullptr), 0);
    EXPECT_EQ(std::string(face), std::string(name, 31));
}

TEST_F(CharacterTest, NothingSelectedGivesAZeroFont) {
    Select({});
    LOGFONTA font;
    // The record is filled with a pattern so that the zeros found afterwards must have been
    // written. foGetFont succeeds with an empty font when nothing is selected, while foGetTextFace
    // fails there and keeps the caller's buffer.
    std::memset(&font, 0x5A, sizeof font);
    int16_t allSame = -1;
    ASSERT_EQ(foGetFont(handle, &font, &allSame), 0);
    const LOGFONTA zero{};
    EXPECT_EQ(std::memcmp(&font, &zero, sizeof font), 0);
    EXPECT_EQ(allSame, 0);
    EXPECT_EQ(foGetFont(nullptr, &font, &allSame), 0x8480);
    EXPECT_EQ(foSetFont(nullptr, &font, 0), 0x8480);
    char face[32] = "keep";
    EXPECT_EQ(foGetTextFace(handle, face, nullptr), 0x8480);
    EXPECT_STREQ(face, "keep");
}

TEST_F(CharacterTest, FontsGoInAsRecordsAndHandles) {
    ActiveFrameText("Hello world", 0, 11);
    LOGFONTA font{};
    // In Windows a negative height asks for that character height, and a positive one for the
    // height of the whole cell.
    font.lfHeight = -20;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Times New Roman");
    ASSERT_EQ(foSetFont(handle, &font, 0), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 15);
    LOGFONTA read{};
    int16_t allSame = -1;
    ASSERT_EQ(foGetFont(handle, &read, &allSame), 0);
    EXPECT_STREQ(read.lfFaceName, "Times New Roman");
    EXPECT_EQ(read.lfWeight, 700);
    EXPECT_EQ(allSame, 1);

    HFONT arial = CreateFontA(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    ASSERT_NE(arial, nullptr);
    ASSERT_EQ(foSetHFONT(handle, arial), 0);
    // The handle is deleted before the font is read back, so the set must not depend on the caller
    // keeping it alive.
    DeleteObject(arial);
    HFONT current = foGetHFONT(handle);
    ASSERT_NE(current, nullptr);
    LOGFONTA back{};
    ASSERT_NE(GetObjectA(current, sizeof back, &back), 0);
    EXPECT_STREQ(back.lfFaceName, "Arial");
    Select({});
    EXPECT_EQ(foGetHFONT(handle), nullptr);
    EXPECT_EQ(foGetHFONT(nullptr), nullptr);
}

TEST_F(CharacterTest, ColoursSizesAndStylesRoundTrip) {
    ActiveFrameText("Hello world", 0, 5);
    // Colours are in the Windows order 0x00BBGGRR, so red is the lowest byte and yellow is red
    // plus green.
    const uint32_t red = 0x0000FF, yellow = 0x00FFFF;
    ASSERT_EQ(foSetTextColor(handle, &red), 0);
    ASSERT_EQ(foSetTextBGColor(handle, &yellow), 0);
    ASSERT_EQ(foSetTypeSize(handle, 18), 0);
    ASSERT_EQ(foSetTextStyles(handle, 2, 2, 0), 0); // italic
    uint32_t color = 0;
    int16_t same = -1;
    ASSERT_EQ(foGetTextColor(handle, &color, &same), 0);
    EXPECT_EQ(color, red);
    EXPECT_EQ(same, 1);
    ASSERT_EQ(foGetTextBGColor(handle, &color, &same), 0);
    EXPECT_EQ(color, yellow);
    int16_t size = 0;
    ASSERT_EQ(foGetTypeSize(handle, &size, &same), 0);
    EXPECT_EQ(size, 18);
    int32_t styles = 0, uniform = 0;
    ASSERT_EQ(foGetTextStyles(handle, &styles, &uniform), 0);
    // Only the italic bit is tested, since the builder has made the first half of the text bold
    // and other style bits may be set.
    EXPECT_EQ(styles & 2, 2);
    EXPECT_EQ(uniform & 2, 2);
    EXPECT_EQ(UndoSteps(), 4u);
    // The four sets above are four steps. Two undos take back the styles first and then the type
    // size, so the size is no longer 18.
    ASSERT_EQ(foUndo(handle), 0);
    ASSERT_EQ(foUndo(handle), 0);
    ASSERT_EQ(foGetTypeSize(handle, &size, &same), 0);
    EXPECT_NE(size, 18);
    EXPECT_EQ(foSetTextColor(handle, nullptr), 0x747E);
}

TEST_F(CharacterTest, AColourOverTwoColouredRunsChangesBoth) {
    VqKitText* text = ActiveFrameText("Hello world", 0, 5);
    const uint32_t red = 0x0000FF, blue = 0xFF0000, green = 0x00FF00;
    ASSERT_EQ(foSetTextColor(handle, &red), 0);
    text->SetSelection(6, 11, 0);
    ASSERT_EQ(foSetTextColor(handle, &blue), 0);
    text->SetSelection(0, 11, 0);
    uint32_t color = 0;
    int16_t same = -1;
    ASSERT_EQ(foGetTextColor(handle, &color, &same), 0);
    EXPECT_EQ(same, 0);
    ASSERT_EQ(foSetTextColor(handle, &green), 0);
    // The whole range is read, and then a piece from inside each of the formerly red and blue
    // words, so a run that kept its old colour would show up whichever word it was in.
    for (const auto& [start, end] : {std::pair{0, 11}, std::pair{1, 3}, std::pair{7, 9}}) {
        text->SetSelection(start, end, 0);
        ASSERT_EQ(foGetTextColor(handle, &color, &same), 0);
        EXPECT_EQ(color, green) << start;
        EXPECT_EQ(same, 1) << start;
    }
}

TEST_F(CharacterTest, InvisiblesShowInEveryOpenDocument) {
    // The second document gets a window of its own, so that the repainting caused by the switch
    // can be checked for each document separately.
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    foDocumentDefaults* second = Open(96, other);
    constexpr uint32_t kShowInvisibles = 0x80;
    auto shown = [](foDocumentDefaults* h) {
        return (pgGetAttributes(RequireDocument(h).GetMainText()->GetKitObject()) &
                kShowInvisibles) != 0;
    };
    EXPECT_EQ(foGetInvisiblesVisibility(), 0);
    // Both windows are brought to a state with nothing to paint first; otherwise the update boxes
    // taken below could be left over from showing them.
    ShowWithNothingToPaint(host.Window());
    ShowWithNothingToPaint(other);
    ASSERT_EQ(foSetInvisiblesVisibility(1), 0);
    EXPECT_EQ(foGetInvisiblesVisibility(), 1);
    EXPECT_TRUE(shown(handle));
    EXPECT_TRUE(shown(second));
    EXPECT_FALSE(TakeUpdateBox(host.Window()).IsEmpty());
    EXPECT_FALSE(TakeUpdateBox(other).IsEmpty());
    // The setting belongs to the engine and not to a document, as the calls take no handle, so it
    // is switched off again here.
    ASSERT_EQ(foSetInvisiblesVisibility(0), 0);
    EXPECT_FALSE(shown(handle));
    // Disposed of before its window is destroyed, and through its slot in more, which TearDown
    // tests for null before disposing of a document.
    ASSERT_EQ(foDisposeDocument(&more.back()), 0);
    DestroyWindow(other);
}

} // namespace
