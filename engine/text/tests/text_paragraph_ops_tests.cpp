// Indents, tab stops and reading a text's settings into a settings record, on real texts.
#include "fake_text_commands.h"
#include "style_bits.h"
#include "text_defaults_record.h"
#include "text_scene.h"
#include "vq_command_stack.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using F = TextDefaultsRecord;

// Position comes first here although the record starts with the kind, since most stops in these
// tests differ in position alone.
KitTab Stop(int32_t position, int32_t kind = 1) {
    return KitTab{kind, position, 0, 0};
}

// Goes through the single-stop call, so it adds to the stops of the selected paragraphs or
// replaces one; SetTabList replaces the whole list.
void AddStop(VqKitText& text, const KitTab& tab, int32_t undoable = 0) {
    text.SetTab(&tab, 0, undoable);
}

// Reads the paragraph settings straight from the kit with an empty range at offset, so the checks
// depend neither on the text's own getters nor on its selection.
KitPar ParAt(VqKitText& text, int32_t offset) {
    const select_pair caret{offset, offset};
    KitPar par{};
    KitPar mask{};
    pgGetParInfo(text.GetKitObject(), &caret, &par, &mask, 0);
    return par;
}

// Asks for the count first to size the buffer, then lets GetTabList fill it; the order is that of
// the list read, which the tests rely on to see stops sorted.
std::vector<int32_t> Positions(VqKitText& text) {
    std::vector<KitTab> tabs(static_cast<size_t>(text.TabCount()));
    const int32_t count = text.GetTabList(tabs.data(), nullptr);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(tabs[static_cast<size_t>(i)].position);
    return out;
}

// Makes every later kit allocation fail.
void ExhaustKitMemory(TextScene& scene) {
    // With the limit at what is allocated now, existing blocks stay usable while further ones are
    // refused. A limit of 0 lifts it again.
    scene.kit.mem.limit = scene.kit.mem.allocatedBytes;
}

TEST(TextParagraphOps, IndentsBySelector) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), "one\rtwo\rthree");
    struct Case {
        uint16_t selector;
        int32_t KitPar::*field;
    };
    // Selectors 1, 2 and 3 name the left, right and first-line indent. The last two cases pin that
    // 7 and 0 act as the left indent too.
    const Case cases[] = {
        {1, &KitPar::leftIndent}, {2, &KitPar::rightIndent}, {3, &KitPar::firstIndent},
        {7, &KitPar::leftIndent}, {0, &KitPar::leftIndent},
    };
    // Raised before each case, from 0x20000 up to 0x60000. Three cases write the left indent, and
    // a value of its own keeps one from passing on what an earlier one left.
    int32_t value = 0x10000;
    for (const Case& c : cases) {
        value += 0x10000;
        text->SetSelection(4, 6, 0); // inside "two"
        text->SetIndent(c.selector, value, 0, 0);
        // Offset 5 is in "two", which begins at 4, and offset 0 in "one"; the change must reach
        // the first and not the second.
        EXPECT_EQ(value, ParAt(*text, 5).*c.field) << c.selector;
        int32_t same = 0;
        EXPECT_EQ(value, text->GetIndent(c.selector, &same)) << c.selector;
        EXPECT_EQ(1, same) << c.selector;
        EXPECT_EQ(0, ParAt(*text, 0).*c.field) << "the first paragraph keeps its indent";
    }
    // Over paragraphs that differ the indent is not the same; over untouched ones 0 is.
    text->SetSelection(0, 6, 0);
    int32_t same = 1;
    // The selection covers "one" with a right indent of 0 and "two" with 0x30000, so the answer is
    // 0 with same cleared.
    EXPECT_EQ(0, text->GetIndent(2, &same));
    EXPECT_EQ(0, same);
    // Inside "three", whose first-line indent was never set. The variable same holds 0 from the
    // call before, so the 1 below was written by this one.
    text->SetSelection(9, 12, 0);
    EXPECT_EQ(0, text->GetIndent(3, &same));
    EXPECT_EQ(1, same) << "a uniform indent of 0 is the same";
    text->SetSelection(0, 14, 0);
    // Setting one value over the three paragraphs makes them uniform again, whatever each had
    // before.
    text->SetIndent(1, 0, 0, 0);
    EXPECT_EQ(0, text->GetIndent(1, &same));
    EXPECT_EQ(1, same);
    // The caller may pass no place for the same flag.
    EXPECT_EQ(0, text->GetIndent(1, nullptr));
}

TEST(TextParagraphOps, IndentsReportAndUndo) {
    TextScene scene;
    FakeTextCommands textCommands;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), "one\rtwo");
    text->SelectAll(0);
    // Drops the reports made while the text was set up, so that the list below holds those of
    // SetIndent alone.
    scene.services.styleReports.clear();
    text->SetIndent(3, 0x80000, 1, 1);
    EXPECT_EQ(std::vector<std::string>{"style 15"}, textCommands.log);
    EXPECT_EQ(std::vector<uint16_t>{500}, scene.services.styleReports);
    // Offset 5 is in the second paragraph, which shows that the change and its undo reach beyond
    // the first.
    EXPECT_EQ(0x80000, ParAt(*text, 5).firstIndent);
    scene.document->GetCommandStack().Undo();
    EXPECT_EQ(0, ParAt(*text, 5).firstIndent);
    scene.document->GetCommandStack().Redo();
    EXPECT_EQ(0x80000, ParAt(*text, 5).firstIndent);
}

TEST(TextParagraphOps, SingleStopsAndTheirLimit) {
    TextScene scene;
    FakeTextCommands textCommands;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), "a\tb\rc\td");
    text->SetSelection(0, 0, 0);
    EXPECT_EQ(0, text->TabCount());
    AddStop(*text, Stop(40));
    AddStop(*text, Stop(20));
    AddStop(*text, Stop(40, 2)); // the same position replaces
    // The stop at 20 was added after the one at 40 and still comes first; the third call added no
    // entry.
    EXPECT_EQ((std::vector<int32_t>{20, 40}), Positions(*text));
    KitTab tabs[2];
    text->GetTabList(tabs, nullptr);
    // The later stop at 40 won: its kind 2 stands where 1 was.
    EXPECT_EQ(2, tabs[1].kind);
    EXPECT_THROW(text->SetTab(nullptr, 0, 0), VqNullObject);
    // The kit keeps 64 stops; the 65th is refused, and the list stays.
    for (int32_t i = 2; i < KIT_MAX_TABS; ++i)
        AddStop(*text, Stop(100 + i));
    // The loop began at 2 because two stops stood already. Its positions, 102 to 163, are new
    // ones, so none replaced another and the count reaches the limit.
    EXPECT_EQ(KIT_MAX_TABS, text->TabCount());
    EXPECT_THROW(AddStop(*text, Stop(5000)), VqErrorException);
    EXPECT_EQ(KIT_MAX_TABS, text->TabCount());
    // Undoable: one style command first, and undo takes the stop away again.
    text->SetSelection(4, 4, 0);
    // Offset 4 starts the second paragraph, which has a list of its own and got none of the stops
    // above.
    EXPECT_EQ(0, text->TabCount());
    // Emptied so that the one entry expected next belongs to the undoable call.
    textCommands.log.clear();
    AddStop(*text, Stop(33), 1);
    EXPECT_EQ(std::vector<std::string>{"style 15"}, textCommands.log);
    EXPECT_EQ(1, text->TabCount());
    scene.document->GetCommandStack().Undo();
    EXPECT_EQ(0, text->TabCount());
}

TEST(TextParagraphOps, TabListsReplaceAddAndRemove) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), "one\rtwo\rthree");
    text->SelectAll(0);
    // Given out of order on purpose; the list is read back ascending.
    const KitTab three[] = {Stop(90), Stop(30), Stop(60)};
    text->SetTabList(3, three, nullptr);
    EXPECT_EQ((std::vector<int32_t>{30, 60, 90}), Positions(*text));
    // With masks: nonzero adds, zero removes.
    const KitTab edits[] = {Stop(60), Stop(45)};
    const int32_t masks[] = {0, 1};
    // From 30, 60, 90 the mask 0 takes away 60 and the mask 1 puts in 45, which leaves 90 and 30
    // as they were.
    text->SetTabList(2, edits, masks);
    EXPECT_EQ((std::vector<int32_t>{30, 45, 90}), Positions(*text));
    // The masks of a read say which stops every selected paragraph has.
    text->SetSelection(4, 6, 0);
    const KitTab one[] = {Stop(30)};
    // Without masks the list replaces what was there, so the middle paragraph keeps the stop at 30
    // alone.
    text->SetTabList(1, one, nullptr);
    text->SelectAll(0);
    // The count is that of the stops found in one or more of the paragraphs: 30, 45 and 90.
    EXPECT_EQ(3, text->GetTabList(nullptr, nullptr)) << "the count without copying";
    KitTab tabs[3];
    // Filled with 7 so that a flag which the call fails to write shows up.
    int32_t flags[3] = {7, 7, 7};
    EXPECT_EQ(3, text->GetTabList(tabs, flags));
    // The stop at 30 is in the three paragraphs; 45 and 90 are missing from the middle one.
    EXPECT_EQ(1, flags[0]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(0, flags[2]);
    // An empty list clears; a negative count or missing records are refused unchanged.
    text->SetSelection(0, 1, 0);
    text->SetTabList(0, nullptr, nullptr);
    EXPECT_EQ(0, text->TabCount());
    // Offset 9 lies in the third paragraph, which still has its three stops to lose.
    text->SetSelection(9, 9, 0);
    EXPECT_THROW(text->SetTabList(-1, three, nullptr), VqException);
    EXPECT_THROW(text->SetTabList(2, nullptr, nullptr), VqNullObject);
    // Only three records stand behind this count, and the bytes it would need do not fit in 32
    // bits, so it has to be refused before records are read.
    EXPECT_THROW(text->SetTabList(0x7FFFFFFF, three, nullptr), VqException);
    EXPECT_EQ(3, text->TabCount());
    // More stops than the kit keeps in one list: refused, the list stays.
    std::vector<KitTab> many;
    // The <= makes 65 stops, one more than the limit, at 10, 20 and so on up to 650.
    for (int32_t i = 0; i <= KIT_MAX_TABS; ++i)
        many.push_back(Stop(10 * (i + 1)));
    EXPECT_THROW(text->SetTabList(static_cast<int32_t>(many.size()), many.data(), nullptr),
                 VqErrorException);
    EXPECT_EQ(3, text->TabCount());
}

TEST(TextParagraphOps, TabBlocksThatCannotBeHad) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), "one");
    text->SelectAll(0);
    const KitTab two[] = {Stop(30), Stop(60)};
    // The stops must be in place before memory runs out, because the end of the test checks that
    // they survived.
    text->SetTabList(2, two, nullptr);
    ExhaustKitMemory(scene);
    EXPECT_THROW(text->TabCount(), VqMemoryException);
    // EXPECT_THROW also accepts an exception derived from the named class. Catching the allocation
    // exception first tells the two apart: TabCount must not raise it, while the list calls below
    // must.
    try {
        text->TabCount();
    } catch (const VqAllocationException&) {
        ADD_FAILURE() << "a count that cannot be had is a memory failure, not an allocation";
    } catch (const VqMemoryException&) {
    }
    EXPECT_THROW(text->GetTabList(nullptr, nullptr), VqAllocationException);
    EXPECT_THROW(text->SetTabList(2, two, nullptr), VqAllocationException);
    scene.kit.mem.limit = 0;
    // With memory back, the count is still 2: the refused SetTabList left the old stops in place.
    EXPECT_EQ(2, text->TabCount());
}

TEST(TextParagraphOps, WithoutAKitObjectEveryOperationRaises) {
    TextScene scene;
    // Never added to a document, so it has no kit object to work on.
    VqKitText loose;
    const KitTab tab = Stop(10);
    EXPECT_THROW(loose.SetIndent(1, 5, 0, 0), VqNullObject);
    EXPECT_THROW(loose.GetIndent(1, nullptr), VqNullObject);
    EXPECT_THROW(loose.SetTab(&tab, 0, 0), VqNullObject);
    EXPECT_THROW(loose.TabCount(), VqNullObject);
    EXPECT_THROW(loose.SetTabList(1, &tab, nullptr), VqNullObject);
    EXPECT_THROW(loose.GetTabList(nullptr, nullptr), VqNullObject);
    // Reading the settings answers the defaults of a document text.
    TextDefaultsRecord info;
    // The one call here that does not raise: with no object to read it fills the record from
    // defaults.
    loose.GetTextInfo(info, 1);
    EXPECT_STREQ("Times New Roman", info.faceName);
    EXPECT_EQ(12, info.typeSize);
    EXPECT_EQ(16, info.leading);
}

TEST(TextParagraphOps, SettingsOfTheFirstTwentyCharactersLeaveTheSelection) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), std::string(25, 'x'));
    // Characters 0 to 20 become bold at 18 points, and the last five stay plain. The selection is
    // then put into the plain part, so the two ways of reading give different answers.
    text->SetSelection(0, 20, 0);
    text->SetTextStyles(StyleBits::kBold, StyleBits::kBold, 0, 0, 0);
    text->SetTypeSize(18, 0, 0);
    text->SetSelection(21, 24, 0);
    TextDefaultsRecord info;
    // With 0 the first twenty characters are read instead of the selection, which must come out as
    // it went in: 21 to 24.
    text->GetTextInfo(info, 0);
    EXPECT_TRUE(info.styleWord & StyleBits::kBold);
    EXPECT_EQ(18, info.typeSize);
    EXPECT_TRUE(info.sameFlags & F::kTypeSize);
    int32_t start = 0, end = 0;
    text->GetSelection(start, end);
    EXPECT_EQ(21, start);
    EXPECT_EQ(24, end);
    // With the selection: its plain characters.
    text->GetTextInfo(info, 1);
    EXPECT_FALSE(info.styleWord & StyleBits::kBold);
    EXPECT_EQ(12, info.typeSize);
    // Over both kinds of characters the size is not the same, and it is still filled.
    text->SetSelection(18, 24, 0);
    text->GetTextInfo(info, 1);
    EXPECT_FALSE(info.sameFlags & F::kTypeSize);
    EXPECT_TRUE(info.filledFlags & F::kTypeSize);
    // Whether a single style is uniform is told by its bit in styleSame, not by the styles bit of
    // sameFlags.
    EXPECT_FALSE(info.styleSame & StyleBits::kBold);
    EXPECT_FALSE(info.sameFlags & F::kStyles) << "the style word's same bit is never set";

    // A five-character text: the reading takes its five characters, not the caret's style.
    VqKitText* shortText = scene.AddText(VqRect(10, 300, 410, 400), "abcde");
    shortText->SelectAll(0);
    shortText->SetTextStyles(StyleBits::kItalic, StyleBits::kItalic, 0, 0, 0);
    // An empty selection at the end: a style set now belongs to the caret and changes none of the
    // five italic characters.
    shortText->SetSelection(5, 5, 0);
    shortText->SetTextStyles(StyleBits::kBold, StyleBits::kBold, 0, 0, 0); // insertion style
    // Reading at the caret would give bold, so italic without bold proves that the characters were
    // read.
    shortText->GetTextInfo(info, 0);
    EXPECT_TRUE(info.styleWord & StyleBits::kItalic);
    EXPECT_FALSE(info.styleWord & StyleBits::kBold);
    shortText->GetSelection(start, end);
    EXPECT_EQ(5, start);
    EXPECT_EQ(5, end);
    shortText->GetTextInfo(info, 1);
    EXPECT_TRUE(info.styleWord & StyleBits::kBold) << "the caret reads its insertion style";
}

TEST(TextParagraphOps, FilledAndSameFlagsFieldByField) {
    TextScene scene;
    VqKitText* text = scene.AddText(VqRect(10, 10, 410, 210), "one\rtwo");
    text->SelectAll(0);
    text->SetLeading(14, 0, 0);
    text->SetStyleValue(7, 0, 0, 0);
    text->SetColumns(2, 12, 0);
    TextDefaultsRecord info;
    // Starts with each bit set, so the exact comparisons below also show that stale bits of the
    // record are cleared.
    info.sameFlags = info.filledFlags = 0xFFFFFFFFu;
    text->GetTextInfo(info, 1);
    // The fields that a reading fills. A field added to the reading has to be added here too, or
    // the equality fails.
    const uint32_t everyField = F::kStyles | F::kFace | F::kTypeSize | F::kTextColor |
                                F::kBackColor | F::kJustification | F::kLineSpacing |
                                F::kColumnCount | F::kColumnGap | F::kColumnStyle |
                                F::kStyleValueA | F::kStyleValueB | F::kLeading;
    EXPECT_EQ(everyField, info.filledFlags);
    EXPECT_EQ(everyField & ~F::kStyles, info.sameFlags);
    EXPECT_EQ(14, info.leading);
    EXPECT_EQ(0x10000, info.lineSpacing);
    EXPECT_EQ(7u, info.styleValueA);
    EXPECT_EQ(2, info.columnCount);
    EXPECT_EQ(12, info.columnGap);
    EXPECT_EQ(1, info.columnStyle.ruleKind);
    // The column style carries flag words of its own, and -1 has each bit set.
    EXPECT_EQ(-1, info.columnStyle.same);
    EXPECT_EQ(-1, info.columnStyle.filled);
    EXPECT_STREQ("Times New Roman", info.faceName);

    // Paragraphs of two leadings, characters of two colours and two faces: filled, not same.
    text->SetSelection(5, 5, 0);
    text->SetLeading(20, 0, 0);
    // Two characters of the first paragraph get the colours and the face; the others keep theirs.
    text->SetSelection(0, 2, 0);
    text->SetTextColor(0x0000FF, 0, 0);
    text->SetTextBGColor(0x00FF00, 0, 0);
    text->SetTextFace("Courier New", 0, 0);
    text->SelectAll(0);
    text->GetTextInfo(info, 1);
    EXPECT_EQ(everyField, info.filledFlags);
    EXPECT_FALSE(info.sameFlags & F::kLeading);
    EXPECT_TRUE(info.sameFlags & F::kLineSpacing) << "the spacing is 0 throughout";
    EXPECT_FALSE(info.sameFlags & F::kTextColor);
    EXPECT_FALSE(info.sameFlags & F::kBackColor);
    EXPECT_FALSE(info.sameFlags & F::kFace);
    // A field that is not uniform still carries a value, here the colour of the first two
    // characters.
    EXPECT_EQ(0x0000FFu, info.textColor);
    EXPECT_EQ(0x00FF00u, info.backColor);
    // A colour that differs in one component only is not the same either.
    text->SetSelection(0, 2, 0);
    text->SetTextColor(0x000001, 0, 0);
    text->SelectAll(0);
    text->GetTextInfo(info, 1);
    EXPECT_FALSE(info.sameFlags & F::kTextColor);
    // A container text starts from the container-text defaults.
    VqKitText loose;
    // The mark alone chooses the defaults: 10 and 12 here, against 12 and 16 for a loose text
    // without it.
    loose.isContainerText = 1;
    loose.GetTextInfo(info, 1);
    EXPECT_EQ(10, info.typeSize);
    EXPECT_EQ(12, info.leading);
}

} // namespace
