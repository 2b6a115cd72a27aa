/*
 * Exercises style, font, paragraph and tab formatting through the kit's public calls, along with
 * the colour, size and resolution conversions. Most tests build an object with NewText, apply a
 * value record together with a mask record that selects fields, then read the range back. A mask
 * on the way out reports which fields are uniform over that range. Paragraph and rollback checks
 * compare Dump strings, so they depend on its exact format. The tests derived from KitTest share
 * its mem and globals, while the conversion test runs without an object.
 */
#include "kit_test_util.h"

#include "kit_filter.h"

#include <cstring>

using namespace kittest;

namespace {

class FormattingTest : public KitTest {};

TEST_F(FormattingTest, MasksTellWhatIsTheSameOverARange) {
    KitRef obj = NewText("abcdefgh");
    SetBold(obj, 2, 5);
    struct {
        int32_t a, b;
        bool same;
        uint16_t firstBold;
    } cases[] = {
        {0, 8, false, 0}, {2, 5, true, 1}, {3, 4, true, 1}, {0, 2, true, 0}, {4, 6, false, 1}};
    for (auto& c : cases) {
        KitStyle s = ZeroStyle(), m = ZeroStyle();
        select_pair r{c.a, c.b};
        ASSERT_NE(pgGetStyleInfo(obj, &r, &s, &m, 0), 0);
        EXPECT_EQ(m.styles[0] != 0, c.same) << c.a << ".." << c.b;
        EXPECT_EQ(s.styles[0], c.firstBold) << c.a << ".." << c.b;
        EXPECT_NE(m.styles[1], 0) << "italic is the same everywhere";
        // The last argument switches the mask's meaning. With 0 an entry is set only when the
        // whole range agrees; with 1 the bold entry is set for the mixed ranges too.
        ASSERT_NE(pgGetStyleInfo(obj, &r, &s, &m, 1), 0);
        EXPECT_NE(m.styles[0], 0) << "any-match gives a full mask";
    }
}

// The two halves differ by one step of green alone: 0x0000FF is red 255, and 0x0001FF adds green
// 1. Red and blue therefore stay uniform in the mask while green does not, and the colour returned
// is that of the left half.
TEST_F(FormattingTest, ColoursDifferPerComponent) {
    KitRef obj = NewText("abcdefgh");
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    m.foreColor.red = m.foreColor.green = m.foreColor.blue = 1;
    pgOSToPgColor(0x0000FF, &s.foreColor);
    select_pair left{0, 4}, right{4, 8}, all{0, 8};
    pgSetStyleInfo(obj, &left, &s, &m, 0);
    pgOSToPgColor(0x0001FF, &s.foreColor);
    pgSetStyleInfo(obj, &right, &s, &m, 0);
    KitStyle got = ZeroStyle(), mask = ZeroStyle();
    pgGetStyleInfo(obj, &all, &got, &mask, 0);
    EXPECT_NE(mask.foreColor.red, 0);
    EXPECT_EQ(mask.foreColor.green, 0);
    EXPECT_NE(mask.foreColor.blue, 0);
    EXPECT_EQ(pgColorToOS(&got.foreColor), 0x0000FFu);
}

// A null range applies the style to the caret at 3 rather than to characters. XY takes it, and Z
// continues it because the typed run is already bold. Moving the caret to 1 leaves that run, so Q
// comes out plain.
TEST_F(FormattingTest, CaretStyleStylesOneInsertionAndTypingContinuesIt) {
    KitRef obj = NewText("abcdef");
    pgSetSelection(obj, 3, 3, 0, 0);
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.styles[0] = 1;
    m.styles[0] = 1;
    pgSetStyleInfo(obj, nullptr, &s, &m, 0);
    EXPECT_EQ(Text(obj), "abcdef") << "a caret style changes no text";
    TypeKeys(obj, "XY");
    TypeKeys(obj, "Z");
    pgSetSelection(obj, 1, 1, 0, 0);
    TypeKeys(obj, "Q");
    EXPECT_EQ(Text(obj), "aQbcXYZdef");
    // In aQbcXYZdef the typed X, Y and Z sit at 4, 5 and 6, the only bold offsets. Each character
    // is read as its own one-character range, so a run boundary that is off by one shows up at its
    // exact index.
    const bool bold[] = {0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        KitStyle got = ZeroStyle();
        select_pair r{i, i + 1};
        pgGetStyleInfo(obj, &r, &got, nullptr, 0);
        EXPECT_EQ(got.styles[0] != 0, bold[i]) << i;
    }
}

// The link covers [3, 7), and two characters typed at 5 fall inside it, so the run must grow to
// [3, 9). A set mask.linkValue after typing proves that the new characters carry the same link
// value as the old ones.
TEST_F(FormattingTest, LinkValuesSurviveTypingInTheRun) {
    KitRef obj = NewText("go here now");
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.linkTag = 2;
    // This value needs more than 16 bits, so a link value narrowed to a short on its way through
    // would fail the comparison.
    s.linkValue = static_cast<intptr_t>(0x12345678);
    s.valueA = 7;
    m.linkTag = 1;
    m.linkValue = 1;
    m.valueA = 1;
    select_pair link{3, 7};
    pgSetStyleInfo(obj, &link, &s, &m, 0);
    pgSetSelection(obj, 5, 5, 0, 0);
    TypeKeys(obj, "zz");
    KitStyle got = ZeroStyle(), mask = ZeroStyle();
    select_pair grown{3, 9};
    pgGetStyleInfo(obj, &grown, &got, &mask, 0);
    EXPECT_EQ(got.linkTag, 2);
    EXPECT_EQ(got.linkValue, static_cast<intptr_t>(0x12345678));
    EXPECT_NE(mask.linkValue, 0);
    EXPECT_EQ(got.valueA, 7);
    // A style value set later leaves the link alone.
    KitStyle v = ZeroStyle(), vm = ZeroStyle();
    v.valueB = 9;
    vm.valueB = 1;
    pgSetStyleInfo(obj, &grown, &v, &vm, 0);
    pgGetStyleInfo(obj, &grown, &got, &mask, 0);
    EXPECT_EQ(got.linkValue, static_cast<intptr_t>(0x12345678));
    EXPECT_EQ(got.valueB, 9);
}

// The first paragraph is [0, 4) including its return, and the second starts at 4. The empty range
// 5..5 still formats the whole paragraph that contains it.
TEST_F(FormattingTest, SplittingCopiesAParagraphRecordAndJoiningKeepsTheLaterOne) {
    KitRef obj = NewText("aaa\rbbb");
    SetJustification(obj, 0, 1, 1);
    SetJustification(obj, 5, 5, 2);
    // Searching for " P" cuts the dump down to paragraph runs and selection. That works because
    // neither the text nor the face names used here contain a space followed by P.
    EXPECT_EQ(Dump(obj).substr(Dump(obj).find(" P")), " P 0:j1s0h0t 4:j2s0h0t sel 0-0");
    // Splitting gives a, aa and bbb. The first two paragraphs have equal records and appear as one
    // run from 0, so only the start of the second run moves, from 4 to 5.
    pgInsert(obj, "\r", 1, 1, 2, 0, 0);
    EXPECT_EQ(Dump(obj).substr(Dump(obj).find(" P")), " P 0:j1s0h0t 5:j2s0h0t sel 0-0");
    // Offset 4 holds the return between aa and bbb. Deleting it joins them into aabbb starting at
    // 2, and the joined paragraph takes justification 2 from bbb, not 1 from aa.
    select_pair brk{4, 5};
    pgDelete(obj, &brk, 0);
    EXPECT_EQ(Text(obj), "a\raabbb");
    EXPECT_EQ(Dump(obj).substr(Dump(obj).find(" P")), " P 0:j1s0h0t 2:j2s0h0t sel 0-0");
    KitPar p = ZeroPar(), mask = ZeroPar();
    select_pair all{0, 7};
    pgGetParInfo(obj, &all, &p, &mask, 0);
    EXPECT_EQ(mask.justification, 0);
    select_pair second{3, 3};
    pgGetParInfo(obj, &second, &p, &mask, 0);
    EXPECT_EQ(p.justification, 2);
}

// Position -1 inserts at the caret and moves it on: after three characters it stands at 3, in an
// empty paragraph behind the return. Justification 2 set there must leave the first paragraph at 1
// and be picked up by cd, giving runs at 0 and 3.
TEST_F(FormattingTest, AnEmptyLastParagraphKeepsItsRecordForTheTextThatFollows) {
    // The way a reader builds text: format at the caret, then insert there.
    KitRef obj = NewText("");
    KitPar p = ZeroPar(), m = ZeroPar();
    m.justification = 1;
    p.justification = 1;
    pgSetParInfo(obj, nullptr, &p, &m, 0);
    pgInsert(obj, "ab\r", 3, -1, 2, 0, 0);
    p.justification = 2;
    pgSetParInfo(obj, nullptr, &p, &m, 0);
    KitPar got = ZeroPar();
    pgGetParInfo(obj, nullptr, &got, nullptr, 0);
    EXPECT_EQ(got.justification, 2) << "the caret's empty paragraph";
    pgInsert(obj, "cd", 2, -1, 2, 0, 0);
    std::string dump = Dump(obj);
    EXPECT_EQ(dump.substr(dump.find(" P")), " P 0:j1s0h0t 3:j2s0h0t sel 5-5");
    // A font set with an empty name at the caret gives the default font to what follows.
    KitFont f = ZeroFont(), fm = ZeroFont();
    // Filling the mask with 0xFF selects every font field, so the zero length byte of the name is
    // applied as well instead of being skipped as unselected.
    std::memset(&fm, 0xFF, sizeof fm);
    pgSetFontInfo(obj, nullptr, &f, &fm, 0);
    pgInsert(obj, "e", 1, -1, 2, 0, 0);
    KitFont gf = ZeroFont();
    select_pair last{5, 6};
    pgGetFontInfo(obj, &last, &gf, nullptr, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gf.name + 1), gf.name[0]), "Times New Roman");
}

// The stops go in as 30, 10, 20 and come back sorted by position. The second paragraph has only 10
// and 30, so the list over both is the union of three stops, and the mask is zero for 20 because
// one paragraph lacks it.
TEST_F(FormattingTest, TabsAndTheirMasks) {
    KitRef obj = NewText("one\rtwo");
    KitTab t10{0, 10, 0, 0}, t20{1, 20, 0, 0}, t30{2, 30, 0, 0};
    select_pair first{0, 1}, second{5, 5}, all{0, 7};
    pgSetTab(obj, &first, &t30, 0);
    pgSetTab(obj, &first, &t10, 0);
    pgSetTab(obj, &first, &t20, 0);
    pgSetTab(obj, &second, &t10, 0);
    pgSetTab(obj, &second, &t30, 0);
    // Both blocks start with zero elements, and pgGetTabList sizes them to the stops it returns.
    // The pointers from UseMemory are given back before the block is filled again.
    KitRef tabs = pgAllocateNewRef(&mem, 16, 0, 2, 1);
    KitRef masks = pgAllocateNewRef(&mem, 4, 0, 2, 1);
    EXPECT_EQ(pgGetTabList(obj, &all, tabs, masks, 0), 3);
    const KitTab* got = static_cast<const KitTab*>(UseMemory(tabs));
    const int32_t* m = static_cast<const int32_t*>(UseMemory(masks));
    EXPECT_EQ(got[0].position, 10);
    EXPECT_EQ(got[1].position, 20);
    EXPECT_EQ(got[2].position, 30);
    EXPECT_EQ(got[1].kind, 1);
    EXPECT_EQ(m[0] != 0, true);
    EXPECT_EQ(m[1] != 0, false);
    EXPECT_EQ(m[2] != 0, true);
    UnuseMemory(tabs);
    UnuseMemory(masks);
    // A stop at an existing position replaces it; the 65th distinct stop is refused.
    KitTab again{3, 20, 46, 0};
    pgSetTab(obj, &first, &again, 0);
    EXPECT_EQ(pgGetTabList(obj, &first, tabs, 0, 0), 3);
    EXPECT_EQ(static_cast<const KitTab*>(UseMemory(tabs))[1].leader, 46);
    UnuseMemory(tabs);
    // Three stops are already present, and replacing 20 added none, so 61 new positions from 100
    // to 160 bring the paragraph to exactly 64. Each of these calls must still succeed.
    for (int i = 0; i < 61; ++i) {
        KitTab t{0, 100 + i, 0, 0};
        EXPECT_NE(pgSetTab(obj, &first, &t, 0), 0);
    }
    KitTab extra{0, 5000, 0, 0};
    // Dump lists the tab positions of each paragraph record, so an equal string shows that the
    // refused stop was not partly applied.
    std::string before = Dump(obj);
    EXPECT_EQ(pgSetTab(obj, &first, &extra, 0), 0);
    EXPECT_EQ(globals.lastError, KIT_ERR_ARGUMENT);
    EXPECT_EQ(Dump(obj), before);
    DisposeMemory(tabs);
    DisposeMemory(masks);
}

TEST_F(FormattingTest, TabListsReplaceTheStopsOrEditThemByMask) {
    KitRef obj = NewText("one\rtwo");
    KitRef tabs = pgAllocateNewRef(&mem, sizeof(KitTab), 2, 2, 1);
    KitRef masks = pgAllocateNewRef(&mem, 4, 2, 2, 1);
    KitRef out = pgAllocateNewRef(&mem, sizeof(KitTab), 0, 2, 1);
    auto put = [&](KitTab a, KitTab b) {
        KitTab* t = static_cast<KitTab*>(UseMemory(tabs));
        t[0] = a;
        t[1] = b;
        UnuseMemory(tabs);
    };
    // Copies the positions out while the block is in use, so callers compare plain vectors and
    // hold no pointer into it. The out block is reused by each call, and n limits the read to the
    // stops just returned.
    auto positions = [&](const select_pair& r) {
        std::vector<int32_t> got;
        int32_t n = pgGetTabList(obj, &r, out, 0, 0);
        const KitTab* t = static_cast<const KitTab*>(UseMemory(out));
        for (int32_t i = 0; i < n; ++i)
            got.push_back(t[i].position);
        UnuseMemory(out);
        return got;
    };
    select_pair first{0, 1}, second{5, 5};
    // The list is given out of order, 30 before 10, to show that the stored stops are sorted.
    put({0, 30, 0, 0}, {0, 10, 0, 0});
    EXPECT_NE(pgSetTabList(obj, &first, tabs, 0, 0), 0);
    EXPECT_EQ(positions(first), (std::vector<int32_t>{10, 30}));
    EXPECT_TRUE(positions(second).empty()) << "only the touched paragraph";

    // With masks: zero removes the stop at that position, nonzero adds it.
    put({0, 10, 0, 0}, {0, 20, 0, 0});
    int32_t* m = static_cast<int32_t*>(UseMemory(masks));
    m[0] = 0;
    m[1] = 1;
    UnuseMemory(masks);
    // Starting from 10 and 30, mask 0 removes 10 and mask 1 adds 20. The stop at 30 is not in the
    // list and stays, which sets this mode apart from the unmasked call that replaces the whole
    // set.
    EXPECT_NE(pgSetTabList(obj, &first, tabs, masks, 0), 0);
    EXPECT_EQ(positions(first), (std::vector<int32_t>{20, 30}));

    // A list of more than 64 stops fails unchanged.
    KitRef many = pgAllocateNewRef(&mem, sizeof(KitTab), KIT_MAX_TABS + 1, 2, 1);
    KitTab* t = static_cast<KitTab*>(UseMemory(many));
    for (int i = 0; i <= KIT_MAX_TABS; ++i)
        t[i] = {0, 100 + i, 0, 0};
    UnuseMemory(many);
    const std::string before = Dump(obj);
    EXPECT_EQ(pgSetTabList(obj, &first, many, 0, 0), 0);
    EXPECT_EQ(Dump(obj), before);
    for (KitRef b : {tabs, masks, out, many})
        DisposeMemory(b);
}

// A stored name is a length byte followed by characters. The 64 unterminated letters are cut to
// 63, so name[0] is 63 and name[63] is the last A. The C string flag describes only the input form
// and is clear on the way back.
TEST_F(FormattingTest, FaceNamesAreCutTo63AndEmptyMeansTheDefault) {
    KitRef obj = NewText("abcdef");
    KitFont f = ZeroFont(), m = ZeroFont();
    std::memset(f.name, 'A', 64); // a C string without a terminator
    f.flags = KIT_FONT_C_STRING;
    std::memset(m.name, 1, 64);
    select_pair r{0, 3};
    ASSERT_NE(pgSetFontInfo(obj, &r, &f, &m, 0), 0);
    KitFont got = ZeroFont(), mask = ZeroFont();
    pgGetFontInfo(obj, &r, &got, &mask, 0);
    EXPECT_EQ(got.name[0], 63);
    EXPECT_EQ(got.name[63], 'A');
    EXPECT_EQ(got.flags & KIT_FONT_C_STRING, 0);
    select_pair all{0, 6};
    pgGetFontInfo(obj, &all, &got, &mask, 0);
    EXPECT_EQ(mask.name[0], 0) << "two faces over the range";

    KitFont empty = ZeroFont();
    pgSetFontInfo(obj, &all, &empty, &m, 0);
    pgGetFontInfo(obj, &all, &got, &mask, 0);
    EXPECT_NE(mask.name[0], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got.name + 1), got.name[0]), "Times New Roman");

    char face[200];
    std::memset(face, 'B', sizeof face);
    // The probe is shared beyond this test, so it is saved here and put back before the last
    // check, which consults the real fonts. The checks in between use EXPECT, which does not
    // return early and so cannot skip the restore.
    pgkit::FontProbe saved = pgkit::InstalledFontProbe();
    pgkit::InstalledFontProbe() = [](const char*) { return true; };
    // The return value tells whether the name was changed. Even with every face reported as
    // installed, the 200 letters are cut in place to 63 and 1 is returned.
    EXPECT_EQ(pgMapFontName(&globals, face), 1);
    EXPECT_EQ(std::strlen(face), 63u);
    pgkit::InstalledFontProbe() = [](const char*) { return false; };
    char mac[64] = "Helvetica";
    EXPECT_EQ(pgMapFontName(&globals, mac), 1);
    EXPECT_STREQ(mac, "Arial");
    char odd[64] = "No Such Face";
    pgMapFontName(&globals, odd);
    EXPECT_STREQ(odd, "Times New Roman");
    pgkit::InstalledFontProbe() = saved;
    char real[64] = "Arial";
    EXPECT_EQ(pgMapFontName(&globals, real), 0) << "an installed face keeps its name";
    EXPECT_STREQ(real, "Arial");
}

// The style word has bits 0, 2 and 31 set, so both ends of the 32 entries must survive the round
// trip. Point sizes carry whole points in the upper 16 bits, hence 18 << 16.
TEST_F(FormattingTest, StyleAndFontTogetherAndStyleWords) {
    KitRef obj = NewText("abcdef");
    KitStyle s = ZeroStyle(), sm = ZeroStyle();
    QDStyleToKit(0x80000005u, &s);
    for (int i = 0; i < 32; ++i)
        sm.styles[i] = 1;
    sm.pointSize = 1;
    s.pointSize = 18 << 16;
    KitFont f = ZeroFont(), fm = ZeroFont();
    std::strcpy(reinterpret_cast<char*>(f.name), "Courier New");
    f.flags = KIT_FONT_C_STRING;
    std::memset(&fm, 0xFF, sizeof fm);
    select_pair r{1, 4};
    ASSERT_NE(pgSetStyleAndFont(obj, &r, &s, &sm, &f, &fm, 0), 0);
    KitStyle got = ZeroStyle();
    pgGetStyleInfo(obj, &r, &got, nullptr, 0);
    EXPECT_EQ(KitToQDStyle(&got), 0x80000005u);
    EXPECT_EQ(got.pointSize, 18 << 16);
    KitFont gf = ZeroFont();
    pgGetFontInfo(obj, &r, &gf, nullptr, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(gf.name + 1), gf.name[0]), "Courier New");
    EXPECT_TRUE(Valid(obj));
}

// An unstated resolution is the object's: its Resolution hook, else its slot, else 72.
TEST_F(FormattingTest, UnstatedResolutionsComeFromTheHookTheSlotOr72) {
    KitRef obj = NewText("x");
    EXPECT_EQ(pgResolutionConvert(obj, 720, 0, 72), 720) << "no slot, no hook: 72";
    KitObjectHead* head = static_cast<KitObjectHead*>(UseMemory(obj));
    head->resolution = 96 << 16 | 120;
    UnuseMemory(obj);
    // The result comes from the upper half of the slot: 720 * 72 / 96 is 540, whereas the lower
    // half, 120, would give 432. The point size below uses the same 96: 12 * 96 / 72 is 16.
    EXPECT_EQ(pgResolutionConvert(obj, 720, 0, 72), 540) << "the vertical slot";
    EXPECT_EQ(pgPointsizeToScreenFromResolution(obj, 12 << 16, 0), 16 << 16);
    globals.hooks.resolutionY = [](KitRef, intptr_t, int32_t* value) { *value = 144; };
    KitRef hooked = NewText("y");
    head = static_cast<KitObjectHead*>(UseMemory(hooked));
    // The slot is filled too, so the hook has something to override: 720 * 72 / 144 is 360, while
    // the slot's 96 would give 540.
    head->resolution = 96 << 16 | 96;
    UnuseMemory(hooked);
    EXPECT_EQ(pgResolutionConvert(hooked, 720, 0, 72), 360) << "the hook wins";
    globals.hooks.resolutionY = nullptr;
}

TEST(Conversions, ColoursSizesAndResolutions) {
    color_value c;
    pgOSToPgColor(0x00FF8001u, &c);
    // Each 8-bit component is repeated in both bytes of a 16-bit one, so 0x80 becomes 0x8080 and
    // 0xFF becomes 0xFFFF. The lowest byte of the platform colour is red.
    EXPECT_EQ(c.red, 0x0101);
    EXPECT_EQ(c.green, 0x8080);
    EXPECT_EQ(c.blue, 0xFFFF);
    EXPECT_EQ(pgColorToOS(&c), 0x00FF8001u);
    struct {
        int32_t value, from, to, expected;
    } cases[] = {{100, 72, 96, 133},
                 {-100, 72, 96, -133},
                 {1, 2, 3, 2},
                 {-1, 2, 3, -2},
                 {0x7FFFFFFF, 96, 72, 1610612735}};
    // Results round to nearest, with halves going away from zero: 1 * 3 / 2 is 1.5 and gives 2,
    // and -1 gives -2. The largest value times 72 exceeds 32 bits, so the product needs a wider
    // intermediate.
    for (auto& k : cases)
        EXPECT_EQ(pgResolutionConvert(0, k.value, k.from, k.to), k.expected) << k.value;
    EXPECT_EQ(pgPointsizeToScreenFromResolution(0, 12 << 16, 96), 16 << 16);
    EXPECT_EQ(pgScreenToPointsizeFromResolution(0, 16 << 16, 96), 12 << 16);
    EXPECT_EQ(pgResolutionConvert(0, 720, 0, 72), 720) << "no object: 72";
    KitStyle s = ZeroStyle();
    QDStyleToKit(0x00038001u, &s);
    EXPECT_EQ(s.styles[0], 1);
    EXPECT_EQ(s.styles[15], 1);
    EXPECT_EQ(s.styles[14], 0);
    EXPECT_EQ(KitToQDStyle(&s), 0x00038001u);
}

} // namespace
