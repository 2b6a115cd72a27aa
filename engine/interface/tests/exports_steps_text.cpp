// The run's paragraph, column, tab and character formatting of the main text, and its links:
// each set followed by its get.
#include "exports_script.h"

#include <cstring>
#include <string>

namespace {

// Each set goes through the handle alone, with no range argument, so the selection made first
// decides which text is formatted. The pairs run one after another on the same three characters,
// and the tab part at the end builds on its own list.
void Paragraphs(ExportsScript& s) {
    s.MainTextSelected(0, 3);
    // Distances are passed shifted left by 16 bits: 20 << 16 is 1310720. The get must name the
    // same indent, 1, to read this value back.
    ASSERT_EQ(FO(s, foSetIndent)(s.handle, 1, 20 << 16), 0);
    int32_t indent = 0;
    int16_t sameA = 0, sameB = 0;
    ASSERT_EQ(FO(s, foGetIndent)(s.handle, 1, &indent, &sameA, &sameB), 0);
    EXPECT_EQ(indent, 20 << 16);
    ASSERT_EQ(FO(s, foSetJustification)(s.handle, 3), 0);
    int16_t justification = 0, same = 0;
    ASSERT_EQ(FO(s, foGetJustification)(s.handle, &justification, &same), 0);
    EXPECT_EQ(justification, 3);
    // 0x18000 is 98304, one and a half times 1 << 16, so the check also shows that the low 16 bits
    // survive the round trip.
    ASSERT_EQ(FO(s, foSetLineSpacing)(s.handle, 0x18000), 0);
    int32_t spacing = 0;
    ASSERT_EQ(FO(s, foGetLineSpacing)(s.handle, &spacing, &same), 0);
    EXPECT_EQ(spacing, 0x18000);
    ASSERT_EQ(FO(s, foSetLeading)(s.handle, 6), 0);
    int16_t leading = 0;
    ASSERT_EQ(FO(s, foGetLeading)(s.handle, &leading, &same), 0);
    EXPECT_EQ(leading, 6);

    const TabRecord tabs[2] = {{1, 0, 0, 30 << 16, 0}, {2, 0, '.', 90 << 16, 0}};
    ASSERT_EQ(FO(s, foSetTabList)(s.handle, tabs, 2), 0);
    uint32_t count = 0;
    ASSERT_EQ(FO(s, foTabCount)(s.handle, &count, &same), 0);
    ASSERT_EQ(count, 2u);
    // foGetTabList is given no buffer size, so the caller has to ask foTabCount first and bring
    // enough room. The count was asserted to be 2, which fits these three records.
    TabRecord read[3] = {};
    ASSERT_EQ(FO(s, foGetTabList)(s.handle, read), 0);
    // Entry i read back is compared with entry i set, so the order of the list has to be kept as
    // well as its content.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read[i].kind, tabs[i].kind) << i;
        EXPECT_EQ(read[i].valueA, tabs[i].valueA) << i;
        EXPECT_EQ(read[i].valueB, tabs[i].valueB) << i;
    }
    // foSetTab adds to the list where foSetTabList gave it whole: 150 << 16 matches neither 30 <<
    // 16 nor 90 << 16, so the count goes from 2 to 3.
    ASSERT_EQ(FO(s, foSetTab)(s.handle, 0, 1, 150 << 16), 0);
    // The last argument may be null when the caller does not want that answer.
    ASSERT_EQ(FO(s, foTabCount)(s.handle, &count, nullptr), 0);
    EXPECT_EQ(count, 3u);
}

void Columns(ExportsScript& s) {
    s.MainTextSelected(0, 3);
    auto setColumns = FO(s, foSetColumns);
    // Counts of 8 and of 0 are both refused with 0x4481. The accepted call with 2 comes
    // afterwards, so the values read back below can only be its own.
    EXPECT_EQ(setColumns(s.handle, 8, 20), 0x4481);
    EXPECT_EQ(setColumns(s.handle, 0, 20), 0x4481);
    ASSERT_EQ(setColumns(s.handle, 2, 30), 0);
    int32_t count = 0;
    uint32_t gap = 0;
    int16_t countSame = 0, gapSame = 0;
    ASSERT_EQ(FO(s, foGetColumns)(s.handle, &count, &gap, &countSame, &gapSame), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(gap, 30u);

    ColumnStyle rule{};
    // The current style is read first and then edited, so the record handed to the set holds the
    // engine's own values in the fields this step leaves alone.
    ASSERT_EQ(FO(s, foGetColumnStyle)(s.handle, &rule), 0);
    // The mask names the fields that the set is to take from the record. A field assigned below
    // needs its bit here, so the two lists must be changed together.
    rule.mask = ColumnStyle::kRuleKind | ColumnStyle::kRuleWidth | ColumnStyle::kColor1;
    rule.ruleKind = ColumnStyle::kLines;
    rule.ruleWidth = 2;
    rule.color1 = 0x112233;
    ASSERT_EQ(FO(s, foSetColumnStyle)(s.handle, &rule), 0);
    ColumnStyle read{};
    ASSERT_EQ(FO(s, foGetColumnStyle)(s.handle, &read), 0);
    EXPECT_EQ(read.ruleKind, ColumnStyle::kLines);
    EXPECT_EQ(read.ruleWidth, 2);
    EXPECT_EQ(read.color1, 0x112233u);
    // The colour was 0x112233 just before, so reading 0 afterwards shows that the guess replaced a
    // colour set by hand.
    ASSERT_EQ(FO(s, foGuessAndSetColumnColors)(s.handle), 0);
    ASSERT_EQ(FO(s, foGetColumnStyle)(s.handle, &read), 0);
    EXPECT_EQ(read.color1, 0u); // a guessed rule is black

    auto length = FO(s, foGetMainTextLength);
    // Taken before the break goes in. With a length of 100, the three selected characters go and
    // the break counts as one, which leaves 98.
    const int32_t before = length(s.handle);
    ASSERT_EQ(FO(s, foInsertColumnBreak)(s.handle), 0);
    EXPECT_EQ(length(s.handle), before - 3 + 1); // the break replaces the selection
}

// The settings pile up on one selection: the face set first is replaced by foSetFont and that one
// again by foSetHFONT, so each get has to follow its own set directly.
void Characters(ExportsScript& s) {
    s.MainTextSelected(8, 12); // clear of the link
    // A face is read up to its zero, at most 31 characters.
    ASSERT_EQ(FO(s, foSetTextFace)(s.handle, "Courier New"), 0);
    char face[32];
    // Filled with a character other than zero, so the string comparison holds only if the export
    // writes the terminator itself. A zeroed buffer would hide a missing one.
    std::memset(face, 'x', sizeof face);
    int16_t same = 0;
    ASSERT_EQ(FO(s, foGetTextFace)(s.handle, face, &same), 0);
    EXPECT_STREQ(face, "Courier New");
    EXPECT_EQ(same, 1);

    ASSERT_EQ(FO(s, foSetTextStyles)(s.handle, 2, 2, 0), 0); // italic
    int32_t styles = 0, uniform = 0;
    ASSERT_EQ(FO(s, foGetTextStyles)(s.handle, &styles, &uniform), 0);
    // Only the bit that was set is tested, so other style bits reported for this text do not
    // matter.
    EXPECT_EQ(styles & 2, 2);
    ASSERT_EQ(FO(s, foSetTypeSize)(s.handle, 18), 0);
    int16_t size = 0;
    ASSERT_EQ(FO(s, foGetTypeSize)(s.handle, &size, &same), 0);
    EXPECT_EQ(size, 18);
    // The low byte is red and the next one green, as in a COLORREF: 0x0000FF is red and 0x00FFFF
    // is red plus green. The exports take the colour by address, hence the named variables.
    const uint32_t red = 0x0000FF, yellow = 0x00FFFF;
    ASSERT_EQ(FO(s, foSetTextColor)(s.handle, &red), 0);
    uint32_t color = 0;
    ASSERT_EQ(FO(s, foGetTextColor)(s.handle, &color, &same), 0);
    EXPECT_EQ(color, red);
    ASSERT_EQ(FO(s, foSetTextBGColor)(s.handle, &yellow), 0);
    ASSERT_EQ(FO(s, foGetTextBGColor)(s.handle, &color, &same), 0);
    EXPECT_EQ(color, yellow);

    LOGFONTA font{};
    // In a LOGFONT a negative height asks for the character height and a positive one for the cell
    // height.
    font.lfHeight = -20;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "Times New Roman");
    ASSERT_EQ(FO(s, foSetFont)(s.handle, &font, 0), 0);
    LOGFONTA readFont{};
    int16_t allSame = 0;
    ASSERT_EQ(FO(s, foGetFont)(s.handle, &readFont, &allSame), 0);
    EXPECT_STREQ(readFont.lfFaceName, "Times New Roman");
    EXPECT_EQ(readFont.lfWeight, 700);

    HFONT arial = CreateFontA(-16, 0, 0, 0, 400, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    ASSERT_EQ(FO(s, foSetHFONT)(s.handle, arial), 0);
    // Deleted before the get, so the engine must not depend on the caller's handle: the font it
    // returns still has to be described by GetObjectA.
    DeleteObject(arial);
    HFONT active = FO(s, foGetHFONT)(s.handle);
    ASSERT_NE(active, nullptr);
    LOGFONTA described{};
    // GetObjectA returns the number of bytes it stored and 0 for a handle that is no valid object,
    // so this also proves the handle is alive.
    ASSERT_GT(GetObjectA(active, sizeof described, &described), 0);
    EXPECT_STREQ(described.lfFaceName, "Arial");
    // The test treats the returned font as its own and deletes it, otherwise the GDI object would
    // leak.
    DeleteObject(active);
}

// The process-wide switches, each set followed by its get; every open document is redrawn.
void Switches(ExportsScript& s) {
    const struct {
        const char* name;
        uint16_t (*set)(uint16_t);
        int32_t (*get)();
    } switches[] = {
        {"invisibles", FO(s, foSetInvisiblesVisibility), FO(s, foGetInvisiblesVisibility)},
        {"links", FO(s, foSetHyperlinkVisibility), FO(s, foGetHyperlinkVisibility)},
        {"anchors", FO(s, foSetAnchorVisibility), FO(s, foGetAnchorVisibility)},
    };
    const HWND window = s.host->Window();
    for (const auto& sw : switches) {
        SCOPED_TRACE(sw.name);
        // The starting state is not assumed. Each switch is flipped to the other value and then
        // put back: a 1 goes to 0 and returns to 1.
        const int32_t before = sw.get();
        // Empties the update region, so that a region found after the set was caused by the set
        // and not by earlier drawing.
        ValidateRect(window, nullptr);
        ASSERT_EQ(sw.set(before ? 0 : 1), 0);
        EXPECT_EQ(sw.get(), before ? 0 : 1);
        EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE));
        // These switches outlive the step because they belong to the process, so the old value is
        // restored for whatever runs next.
        ASSERT_EQ(sw.set(static_cast<uint16_t>(before)), 0);
        EXPECT_EQ(sw.get(), before);
    }
}

void Links(ExportsScript& s) {
    const uint32_t normal = 0x00AA00, visited = 0xAA00AA;
    // Each colour is preceded by a flag that says whether it is given. Both are given here; the
    // call for a single link further down passes 0 and null for the second.
    ASSERT_EQ(FO(s, foSetDefaultHyperlinkColors)(s.handle, 1, &normal, 1, &visited), 0);
    int16_t hasNormal = 0, hasVisited = 0;
    uint32_t readNormal = 0, readVisited = 0;
    ASSERT_EQ(FO(s, foGetDefaultHyperlinkColors)(s.handle, &hasNormal, &readNormal, &hasVisited,
                                                 &readVisited),
              0);
    EXPECT_EQ(hasNormal, 1);
    EXPECT_EQ(readNormal, normal);
    EXPECT_EQ(hasVisited, 1);
    EXPECT_EQ(readVisited, visited);
    const int32_t style = 0x21;
    ASSERT_EQ(FO(s, foSetDefaultHyperlinkStyle)(s.handle, &style), 0);
    // This get returns the style itself and no result code, so it is compared directly.
    EXPECT_EQ(FO(s, foGetDefaultHyperlinkStyle)(s.handle), style);

    // The text link over the main text's first characters.
    s.MainTextSelected(0, 2);
    uint8_t one[600], two[600];
    HyperlinkInfo info{};
    info.data1 = one;
    // The length is the room in the buffer on the way in and the number of bytes stored on the way
    // out: 600 goes in and 23 comes back.
    info.length1 = sizeof one;
    info.data2 = two;
    info.length2 = sizeof two;
    int16_t allSame = 0;
    ASSERT_EQ(FO(s, foGetHyperlinkInfo)(s.handle, &info, &allSame), 0);
    EXPECT_EQ(info.kind, 1);
    // An assertion that stops the step, because the string below is built from this length. The 23
    // bytes are the characters of the target without a terminating zero.
    ASSERT_EQ(info.length1, 23u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(one), info.length1), "http://example.invalid/");

    // A new target of 4000 bytes is stored as its first 512.
    static uint8_t longTarget[4000];
    std::memset(longTarget, 'a', sizeof longTarget);
    HyperlinkInfo change{};
    change.kind = 2;
    change.data1 = longTarget;
    change.length1 = sizeof longTarget;
    ASSERT_EQ(FO(s, foSetHyperlinkInfo)(s.handle, &change), 0);
    // The first get left 23 here, so the room has to be stated again. At 600 bytes it is larger
    // than 512, which shows that the cut is made by the engine and not by this buffer.
    info.length1 = sizeof one;
    info.length2 = sizeof two;
    ASSERT_EQ(FO(s, foGetHyperlinkInfo)(s.handle, &info, &allSame), 0);
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.length1, 512u);

    // The visited colour is used as the link's normal colour on purpose: it differs from the
    // default normal colour set above, so the read cannot pass by returning the default.
    ASSERT_EQ(FO(s, foSetHyperlinkColors)(s.handle, 1, &visited, 0, nullptr), 0);
    int16_t normalSeen = 0, normalSame = 0, visitedSeen = 0, visitedSame = 0;
    uint32_t linkNormal = 0, linkVisited = 0;
    ASSERT_EQ(FO(s, foGetHyperlinkColors)(s.handle, &normalSeen, &linkNormal, &normalSame,
                                          &visitedSeen, &linkVisited, &visitedSame),
              0);
    EXPECT_EQ(normalSeen, 1);
    EXPECT_EQ(linkNormal, visited);

    // Removed, then put back by undo.
    auto links = [&] { return s.Count(kKindTextHyperlink); };
    // Makes sure there is exactly one link to begin with; without this the 0 after the removal
    // would prove nothing.
    ASSERT_EQ(links(), 1);
    ASSERT_EQ(FO(s, foRemoveHyperlink)(s.handle), 0);
    EXPECT_EQ(links(), 0);
    ASSERT_EQ(FO(s, foUndo)(s.handle), 0);
    EXPECT_EQ(links(), 1);
}

} // namespace

// Each step pairs a title with the exports it covers and the function that calls them. Exports
// that only help a check, such as foUndo in Links and foGetMainTextLength in Columns, are not
// listed under these steps. A new call that a step is meant to cover has to be added in both
// places.
std::vector<ExportStep> TextSteps() {
    return {
        {"paragraphs and tabs of the main text",
         {"foSetIndent", "foGetIndent", "foSetJustification", "foGetJustification",
          "foSetLineSpacing", "foGetLineSpacing", "foSetLeading", "foGetLeading", "foSetTabList",
          "foTabCount", "foGetTabList", "foSetTab"},
         Paragraphs},
        {"columns of the main text",
         {"foSetColumns", "foGetColumns", "foGetColumnStyle", "foSetColumnStyle",
          "foGuessAndSetColumnColors", "foInsertColumnBreak"},
         Columns},
        {"character formatting",
         {"foSetTextFace", "foGetTextFace", "foSetTextStyles", "foGetTextStyles", "foSetTypeSize",
          "foGetTypeSize", "foSetTextColor", "foGetTextColor", "foSetTextBGColor",
          "foGetTextBGColor", "foSetFont", "foGetFont", "foSetHFONT", "foGetHFONT"},
         Characters},
        {"the process-wide switches",
         {"foSetInvisiblesVisibility", "foGetInvisiblesVisibility", "foSetHyperlinkVisibility",
          "foGetHyperlinkVisibility", "foSetAnchorVisibility", "foGetAnchorVisibility"},
         Switches},
        {"links and their defaults",
         {"foSetDefaultHyperlinkColors", "foGetDefaultHyperlinkColors",
          "foSetDefaultHyperlinkStyle", "foGetDefaultHyperlinkStyle", "foGetHyperlinkInfo",
          "foSetHyperlinkInfo", "foSetHyperlinkColors", "foGetHyperlinkColors",
          "foRemoveHyperlink"},
         Links},
    };
}
