/*
 * Tests the parts of the kit around plain editing: style walks, copying between objects, shared
 * tables, head fields, start-up values, character sets and classes, and change notices. The
 * fixtures supply a global record and memory, and most tests build small texts and compare offsets
 * worked out by hand. Styles are compared by content, because two objects may number equal records
 * differently. The notice tests record calls in order, so they fix the sequence of events as well
 * as their values.
 */
#include "kit_test_util.h"

#include <windows.h>

#include <cstring>
#include <vector>

using namespace kittest;

namespace {

class WalkTest : public KitTest {};

struct Stop {
    int32_t offset, end;
};

// Collects the runs from start to the end of the text; include makes paragraph changes stop the
// walk too. The last call, with a null walk, ends it, so a caller gets only the finished list.
std::vector<Stop> Walk(KitRef obj, int32_t start, bool include) {
    KitStyleWalk w;
    std::vector<Stop> out;
    pgPrepareStyleWalk(obj, start, &w, include ? 1 : 0);
    while (pgWalkNextStyle(&w) >= 0)
        out.push_back({w.offset, w.runEnd});
    pgPrepareStyleWalk(obj, 0, nullptr, 0);
    return out;
}

// EXPECT_EQ on two vectors of Stop needs this to compare their elements.
bool operator==(const Stop& a, const Stop& b) {
    return a.offset == b.offset && a.end == b.end;
}

TEST_F(WalkTest, StopsAtStyleAndParagraphChanges) {
    KitRef obj = NewText("aaBBcc\rdd");
    SetBold(obj, 2, 4);
    SetJustification(obj, 8, 8, 1);
    // The break is at 6, so the second paragraph starts at 7. Its change of justification splits
    // the run from 4 to 9 only when paragraphs are included.
    EXPECT_EQ(Walk(obj, 0, false), (std::vector<Stop>{{0, 2}, {2, 4}, {4, 9}}));
    EXPECT_EQ(Walk(obj, 0, true), (std::vector<Stop>{{0, 2}, {2, 4}, {4, 7}, {7, 9}}));
    // A walk starting inside a run reports the whole run, so its first offset, 2, lies before the
    // start that was asked for.
    EXPECT_EQ(Walk(obj, 3, false), (std::vector<Stop>{{2, 4}, {4, 9}}));
    KitStyleWalk w;
    pgPrepareStyleWalk(obj, 0, &w, 1);
    EXPECT_GE(pgWalkNextStyle(&w), 0);
    EXPECT_EQ(w.style.styles[0], 0);
    EXPECT_GE(pgWalkNextStyle(&w), 0);
    EXPECT_EQ(w.style.styles[0], 1);
    // The number is a distance, not an offset: the walk stands at 2, and 2 + 5 = 7 is the start of
    // the second paragraph.
    EXPECT_EQ(pgWalkStyle(&w, 5), w.styleIndex);
    EXPECT_EQ(w.offset, 7);
    EXPECT_EQ(w.par.justification, 1);
    pgInsert(obj, "x", 1, 0, 2, 0, 0);
    EXPECT_EQ(pgWalkNextStyle(&w), -1) << "an edit ends the walk";
    KitRef empty = NewText("");
    EXPECT_TRUE(Walk(empty, 0, false).empty());
}

class ScrapTest : public KitTest {
public:
    // Puts the font name, style bits and link of one character into a string such as
    // "Symbol/0/0:0", so that one comparison covers them and a failure shows which part differs.
    // The name is stored with its length in the first byte.
    std::string StyleAt(KitRef obj, int32_t i) {
        KitStyle s = ZeroStyle();
        KitFont f = ZeroFont();
        select_pair r{i, i + 1};
        pgGetStyleInfo(obj, &r, &s, nullptr, 0);
        pgGetFontInfo(obj, &r, &f, nullptr, 0);
        return std::string(reinterpret_cast<char*>(f.name + 1), f.name[0]) + "/" +
               std::to_string(KitToQDStyle(&s)) + "/" + std::to_string(s.linkTag) + ":" +
               std::to_string(s.linkValue);
    }
    void SetFace(KitRef obj, int32_t a, int32_t b, const char* face) {
        KitFont f = ZeroFont(), m = ZeroFont();
        std::strcpy(reinterpret_cast<char*>(f.name), face);
        // Tells the engine that the name just copied ends in a zero and has no length byte in
        // front. StyleAt reads it back in the other form.
        f.flags = KIT_FONT_C_STRING;
        // Marks the name's bytes as the field to set.
        std::memset(m.name, 1, 64);
        select_pair r{a, b};
        pgSetFontInfo(obj, &r, &f, &m, 0);
    }
};

TEST_F(ScrapTest, PasteKeepsStylesFontsLinksAndParagraphRecords) {
    KitRef source = NewText("ab\rcde");
    SetFace(source, 0, 3, "Courier New");
    SetBold(source, 1, 2);
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.linkTag = 2;
    s.linkValue = 4242;
    m.linkTag = m.linkValue = 1;
    select_pair link{3, 5};
    pgSetStyleInfo(source, &link, &s, &m, 0);
    SetJustification(source, 0, 0, 2);
    KitRef scrap = pgCopy(source, &link);
    select_pair all{0, 6};
    // This first scrap holds only the link range; it is dropped unused for a copy of the whole
    // text.
    pgDispose(scrap);
    scrap = pgCopy(source, &all);
    ASSERT_NE(scrap, 0u);
    EXPECT_EQ(Text(scrap), "ab\rcde");

    KitRef target = NewText("XYZ");
    SetFace(target, 0, 3, "Arial");
    SetFace(target, 1, 2, "Symbol"); // another font list
    pgSetSelection(target, 1, 1, 0, 0);
    // Offset -1 means the selection, here a caret at 1. Six characters go in, so the caret ends at
    // 1 + 6 = 7, in front of the "Y" that was at 1 and is still in Symbol.
    EXPECT_NE(pgPaste(target, scrap, -1, 0, 0), 0);
    EXPECT_EQ(Text(target), "Xab\rcdeYZ");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(StyleAt(target, 1 + i), StyleAt(source, i)) << i;
    EXPECT_EQ(StyleAt(target, 7), "Symbol/0/0:0");
    int32_t a, b;
    pgGetSelection(target, &a, &b);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 7);
    KitPar p = ZeroPar();
    select_pair first{0, 1}, last{5, 5};
    pgGetParInfo(target, &first, &p, nullptr, 0);
    EXPECT_EQ(p.justification, 2) << "a pasted paragraph ending in a pasted break";
    pgGetParInfo(target, &last, &p, nullptr, 0);
    EXPECT_EQ(p.justification, 0) << "the tail keeps the target's record";
    EXPECT_TRUE(Valid(target));

    KitRef plain = NewText("123");
    pgSetSelection(plain, 3, 3, 0, 0);
    // The fourth argument, 1, pastes text only, so the new characters take the style already
    // there.
    EXPECT_NE(pgPaste(plain, scrap, -1, 1, 0), 0);
    EXPECT_EQ(Text(plain), "123ab\rcde");
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(StyleAt(plain, i), StyleAt(plain, 0)) << "text only: " << i;

    KitRef other = pgCopy(source, &link);
    pgDispose(scrap);
    // A scrap is an ordinary object: both pgDispose and DisposeMemory end it, and both leave a
    // stale reference.
    DisposeMemory(other);
    EXPECT_EQ(UseMemory(scrap), nullptr);
    EXPECT_EQ(UseMemory(other), nullptr);
}

TEST_F(ScrapTest, CutKeepsAScrapOnlyWhenAsked) {
    KitRef obj = NewText("hello world");
    select_pair r{0, 6};
    // The third argument asks for the removed text back as a scrap, which the caller must dispose
    // of. The range 0 to 6 includes the space.
    KitRef scrap = pgCut(obj, &r, 1, 0);
    ASSERT_NE(scrap, 0u);
    EXPECT_EQ(Text(scrap), "hello ");
    EXPECT_EQ(Text(obj), "world");
    EXPECT_GT(GetMemorySize(scrap), 0);
    EXPECT_NE(pgPaste(obj, scrap, 5, 0, 0), 0);
    EXPECT_EQ(Text(obj), "worldhello ");
    DisposeMemory(scrap);
}

class ShareTest : public KitTest {};

TEST_F(ShareTest, SharedTablesAreCounted) {
    KitRef host = NewText("host");
    KitRef guest = pgNew(&globals, 0, 0, 0, 0, 0x92A);
    EXPECT_EQ(pgGetAttributes(guest), 0x92Au);
    // Must come before the insertion, since an object that already has text is refused, as the
    // last check shows.
    EXPECT_NE(pgShareRefs(guest, host, 0), 0);
    pgInsert(guest, "guest", 5, -1, 2, 0, 0);
    size_t before = mem.allocatedBytes;
    pgDispose(host);
    EXPECT_LT(mem.allocatedBytes, before);
    EXPECT_EQ(Text(guest), "guest");
    // Adds a style after the host is gone, so the shared tables must still be usable and not just
    // readable.
    SetBold(guest, 0, 2);
    EXPECT_TRUE(Valid(guest));
    EXPECT_EQ(pgShareRefs(guest, NewText("x"), 0), 0) << "only an empty object shares";
}

TEST_F(ShareTest, HeadWordsShapesAndPageColour) {
    KitRect r{1, 2, 30, 40};
    KitRef vis = pgRectToShape(&mem, &r);
    KitRef page = pgRectToShape(&mem, &r);
    KitRef obj = pgNew(&globals, 0, vis, page, 0, 0x10000000);
    pgDisposeShape(vis);
    pgDisposeShape(page);
    // The object is still alive here, so it must not count on the caller's shapes after pgNew.
    EXPECT_EQ(mem.liveShapes, 0);
    // Left unset on purpose of the check: the zero must have been written by the call itself.
    KitRect bounds;
    pgShapeBounds(vis, &bounds);
    EXPECT_EQ(bounds.bottom, 0) << "a disposed shape has no bounds";
    EXPECT_EQ(pgGetAttributes(obj), 0x10000000u);
    pgSetAttributes(obj, 0x123);
    EXPECT_EQ(pgGetAttributes(obj), 0x123u);
    // The three words get different values, so a setter that wrote to a neighbour's word would
    // show.
    pgSetAttributes2(obj, 5);
    pgSetDocInfo(obj, 0x404);
    EXPECT_EQ(pgGetAttributes2(obj), 5u);
    EXPECT_EQ(pgGetDocInfo(obj), 0x404u);
    color_value c;
    pgOSToPgColor(0x112233, &c);
    pgSetPageColor(obj, &c);
    KitObjectHead* head = static_cast<KitObjectHead*>(UseMemory(obj));
    EXPECT_EQ(pgColorToOS(&head->pageColor), 0x112233u);
    UnuseMemory(obj);
}

// The engine compares keys with these codes, so each is fixed and below 0x80.
TEST(Globals, InitSetsTheKeyCodesAndTheDefaultFont) {
    KitGlobals g{};
    KitMemGlobals m{};
    pgMemStartup(&m, 0);
    pgInit(&g, &m);
    EXPECT_EQ(g.backspaceChar, 8);
    EXPECT_EQ(g.fwdDeleteChar, 127);
    EXPECT_EQ(g.upArrowChar, 30);
    EXPECT_EQ(g.downArrowChar, 31);
    EXPECT_EQ(g.parChar, 13);
    EXPECT_EQ(g.columnBreakChar, 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.defaultFont + 1), g.defaultFont[0]),
              "Times New Roman");
    EXPECT_EQ(g.mem, &m);
    EXPECT_EQ(g.lastError, 0);
    pgShutdown(&g);
    pgMemShutdown(&m);
}

TEST(Filter, MacintoshCharacters) {
    KitGlobals g{};
    KitMemGlobals m{};
    pgMemStartup(&m, 0);
    pgInit(&g, &m);
    unsigned char q = 0xD5;
    EXPECT_EQ(pgTranslateChars(&g, &q, 1, KIT_CHARSET_MACINTOSH, KIT_CHARSET_WINDOWS), 1);
    EXPECT_EQ(q, 0x92);
    unsigned char same = 0xD5;
    pgTranslateChars(&g, &same, 1, KIT_CHARSET_WINDOWS, KIT_CHARSET_WINDOWS);
    EXPECT_EQ(same, 0xD5) << "equal sets are unchanged";
    // The expected bytes come from Windows itself: Macintosh Roman, code page 10000, to Unicode
    // and on to 1252. Best fit is turned off so that a character without an exact match becomes
    // "?" and not a lookalike.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in = static_cast<char>(byte);
        wchar_t w = 0;
        ASSERT_EQ(MultiByteToWideChar(10000, 0, &in, 1, &w, 1), 1) << byte;
        char expected = 0;
        BOOL usedDefault = FALSE;
        WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &w, 1, &expected, 1, "?", &usedDefault);
        unsigned char got = static_cast<unsigned char>(byte);
        pgTranslateChars(&g, &got, 1, KIT_CHARSET_MACINTOSH, KIT_CHARSET_WINDOWS);
        EXPECT_EQ(got, static_cast<unsigned char>(usedDefault ? '?' : expected)) << byte;
    }
    KitRTFImportFilter filter(&g);
    char text[] = "\xD2quote\xD3";
    // The buffer is changed in place, so it must be a writable array; 7 counts the two quotes and
    // five letters without the closing zero.
    filter.TranslateChars(text, 7, KIT_CHARSET_MACINTOSH, KIT_CHARSET_WINDOWS);
    EXPECT_STREQ(text, "\x93quote\x94");
    pgShutdown(&g);
    pgMemShutdown(&m);
}

class CharTypeTest : public KitTest {};

TEST_F(CharTypeTest, Table) {
    // The length is given so that the string holds exactly the eleven characters the table
    // expects.
    KitRef obj = NewText(std::string("a ,\t\r\x0C\n9\x92\xE9_", 11));
    const int expected[] = {0, 0x01, 0x01, 0x01, 0x03, 0x41, 0x41, 0, 0x01, 0, 0x01};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(pgCharType(obj, i, 0xFF), expected[i]) << i;
    // The last argument masks the result: the break at 4 has 0x03, which shares no bit with 0x40.
    // Offsets at or beyond either end of the text give 0.
    EXPECT_EQ(pgCharType(obj, 4, 0x40), 0);
    EXPECT_EQ(pgCharType(obj, 11, 0xFF), 0);
    EXPECT_EQ(pgCharType(obj, -1, 0xFF), 0);
}

// The hook is a function without captures, so its calls go to a static list. The list outlives a
// test and must be cleared before use.
std::vector<std::pair<int32_t, int32_t>>& Changes() {
    static std::vector<std::pair<int32_t, int32_t>> calls;
    return calls;
}

class HookTest : public KitTest {};

TEST_F(HookTest, ExclusionChangedFollowsEveryInsertionAndDeletion) {
    globals.hooks.exclusionChanged = [](KitRef, int32_t offset, int32_t delta) {
        Changes().push_back({offset, delta});
    };
    KitRef obj = NewText("abcdef");
    // Drops what building the text reported.
    Changes().clear();
    pgInsert(obj, "XY", 2, 1, 2, 0, 0);
    select_pair d{0, 2};
    pgDelete(obj, &d, 0);
    pgSetSelection(obj, 1, 3, 0, 0);
    KitRef rec = pgPrepareUndo(obj, KIT_UNDO_INSERT, nullptr);
    // Replacing the selected "bc" reports its removal, {1, -2}, and then the new letter, {1, 1}.
    // Undo runs this backwards as {1, -1} and {1, 2}.
    pgInsert(obj, "Q", 1, -1, 2, 0, 0);
    pgUndo(obj, rec, 1, 0);
    using P = std::pair<int32_t, int32_t>;
    EXPECT_EQ(Changes(), (std::vector<P>{{1, 2}, {0, -2}, {1, -2}, {1, 1}, {1, -1}, {1, 2}}));
    pgDisposeUndo(rec);
    globals.hooks.exclusionChanged = nullptr;
}

} // namespace

#include "kit_object.h"

namespace {

// Writes notices as short words into one string: R for offset, removed and inserted, F for a
// range, S for the selection, with the draw mode after "@". Comparing the string checks order,
// number and values together.
class Recorder : public pgkit::KitChangeSink {
public:
    void Replaced(int32_t offset, int32_t removed, int32_t inserted, int16_t mode) override {
        log += "R" + std::to_string(offset) + "," + std::to_string(removed) + "," +
               std::to_string(inserted) + "@" + std::to_string(mode) + " ";
    }
    void FormatChanged(int32_t start, int32_t end, int16_t mode) override {
        log += "F" + std::to_string(start) + "," + std::to_string(end) + "@" +
               std::to_string(mode) + " ";
    }
    void SelectionChanged(int16_t mode) override { log += "S@" + std::to_string(mode) + " "; }
    std::string log;
};

class SinkTest : public KitTest {};

TEST_F(SinkTest, ReceivesReplacementsFormatRangesAndSelectionChanges) {
    KitRef obj = NewText("abc\rdef");
    Recorder rec;
    // Attached after the text is made, so the first insertion is not in the log.
    pgkit::KitObject::From(obj).sink = &rec;
    pgSetSelection(obj, 1, 2, 0, 1);
    // Replacing "b" arrives as one notice, R1,1,2, with no separate one for the caret. The text is
    // now eight characters long, and its second paragraph covers 5 to 8, the range the
    // justification reports.
    pgInsert(obj, "XY", 2, -1, 2, 0, 3);
    SetBold(obj, 0, 2);
    SetJustification(obj, 5, 5, 1);
    select_pair r{0, 1};
    pgDelete(obj, &r, 9);
    EXPECT_EQ(rec.log, "S@1 R1,1,2@3 F0,2@0 F5,8@0 R0,1,0@9 ");
    // The recorder ends with this function while the object has not been disposed, so the pointer
    // must not stay behind.
    pgkit::KitObject::From(obj).sink = nullptr;
}

} // namespace
