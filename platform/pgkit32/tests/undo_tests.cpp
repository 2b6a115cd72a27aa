/*
 * Checks undo records by comparing text dumps taken before and after an edit. A record is prepared
 * first, the edit follows, and pgUndo then swaps the object between the two states, turning the
 * record from undo to redo and back. The fixture builds one styled text for the tests, and the
 * last test chains 120 random edits to show that records also work in sequence. Several tests also
 * check that the count of live undo records returns to zero.
 */
#include "kit_test_util.h"

#include <functional>
#include <vector>

using namespace kittest;

namespace {

class UndoTest : public KitTest {
protected:
    // Text with styles, two paragraph records and a selection over [4, 9).
    KitRef Base() {
        // The text is 23 bytes with breaks at 7 and 18, so the selection [4, 9) takes "two", the
        // first break and the "t" after it. Edits on it therefore join two paragraphs.
        KitRef obj = NewText("one two\rthree four\rfive");
        SetBold(obj, 2, 6);
        SetJustification(obj, 10, 10, 2);
        KitStyle s = ZeroStyle(), m = ZeroStyle();
        s.linkTag = 2;
        s.linkValue = 77;
        m.linkTag = m.linkValue = 1;
        // The link covers [12, 16), which lets the cases at 14 and 15 edit inside it.
        select_pair link{12, 16};
        pgSetStyleInfo(obj, &link, &s, &m, 0);
        pgSetSelection(obj, 4, 9, 0, 0);
        return obj;
    }
};

// One row of the table: the verb announced to pgPrepareUndo and the edit that must match it. The
// edit is a separate function because the record has to exist before the text changes.
struct VerbCase {
    const char* name;
    int32_t verb;
    int32_t selA, selB; // the selection before the edit
    std::function<void(KitTest&, KitRef, KitRef& scrap)> edit;
};

TEST_F(UndoTest, EveryVerbUndoesToTheDumpBeforeAndRedoesToTheDumpAfter) {
    KitRef source = NewText("ab\rcd");
    SetJustification(source, 0, 0, 1);
    SetBold(source, 1, 4);
    KitRef scrap = pgCopy(source, nullptr);
    // The copy below is given no range and works from the selection, so this covers all five bytes
    // of the source, with its break, bold and justification.
    pgSetSelection(source, 0, 5, 0, 0);
    scrap = pgCopy(source, nullptr);
    ASSERT_NE(scrap, 0u);
    const VerbCase cases[] = {
        {"typing", KIT_UNDO_TYPING, 4, 9,
         [](KitTest&, KitRef o, KitRef&) { TypeKeys(o, "xyz\rq"); }},
        {"typing at a caret", KIT_UNDO_TYPING, 14, 14,
         [](KitTest&, KitRef o, KitRef&) { TypeKeys(o, "link"); }},
        {"backspace", KIT_UNDO_BACKSPACE, 4, 9,
         [](KitTest&, KitRef o, KitRef&) { TypeKeys(o, "\x08"); }},
        {"backspace joining paragraphs", KIT_UNDO_BACKSPACE, 8, 8,
         [](KitTest&, KitRef o, KitRef&) { TypeKeys(o, "\x08\x08"); }},
        {"cut", KIT_UNDO_CUT, 4, 9,
         [](KitTest&, KitRef o, KitRef&) { EXPECT_EQ(pgCut(o, nullptr, 0, 0), 0u); }},
        {"forward delete across a break", KIT_UNDO_FWD_DELETE, 7, 7,
         [](KitTest&, KitRef o, KitRef&) { TypeKeys(o, "\x7F\x7F"); }},
        {"paste", KIT_UNDO_PASTE, 4, 9,
         [](KitTest&, KitRef o, KitRef& s) { EXPECT_NE(pgPaste(o, s, -1, 0, 0), 0); }},
        {"paste at a position", KIT_UNDO_PASTE, 4, 9,
         [](KitTest&, KitRef o, KitRef& s) { EXPECT_NE(pgPaste(o, s, 15, 0, 0), 0); }},
        {"insert", KIT_UNDO_INSERT, 4, 9,
         [](KitTest&, KitRef o, KitRef&) { pgInsert(o, "new\r", 4, -1, 2, 0, 0); }},
        {"format", KIT_UNDO_FORMAT, 4, 9,
         [](KitTest& t, KitRef o, KitRef&) { t.SetBold(o, 0, 20); }},
    };
    for (const VerbCase& c : cases) {
        SCOPED_TRACE(c.name);
        KitRef obj = Base();
        pgSetSelection(obj, c.selA, c.selB, 0, 0);
        std::string before = Dump(obj);
        int32_t length = 4;
        // The extra argument depends on the verb: paste passes the scrap handle itself as a
        // pointer value, insert passes the address of the byte count, and the others pass null.
        // The count of 4 is the same length that the insert case hands to pgInsert.
        KitRef rec = pgPrepareUndo(obj, c.verb,
                                   c.verb == KIT_UNDO_PASTE    ? (void*)scrap
                                   : c.verb == KIT_UNDO_INSERT ? &length
                                                               : nullptr);
        ASSERT_NE(rec, 0u);
        c.edit(*this, obj, scrap);
        std::string after = Dump(obj);
        // Without this check an edit that did nothing would pass the undo comparisons below.
        EXPECT_NE(before, after);
        EXPECT_EQ(pgUndo(obj, rec, 1, 0), rec);
        EXPECT_EQ(Dump(obj), before);
        EXPECT_TRUE(Valid(obj));
        EXPECT_EQ(pgUndo(obj, rec, 1, 0), rec);
        EXPECT_EQ(Dump(obj), after);
        // The third call shows that a record which has been redone can be undone again, so the
        // swap loses nothing in either direction.
        EXPECT_EQ(pgUndo(obj, rec, 1, 0), rec);
        EXPECT_EQ(Dump(obj), before);
        pgDisposeUndo(rec);
        pgDispose(obj);
    }
    pgDispose(scrap);
    EXPECT_EQ(mem.liveUndo, 0);
}

TEST_F(UndoTest, FiftyKeysWithBackspacesMakeOneRecord) {
    KitRef obj = Base();
    pgSetSelection(obj, 3, 3, 0, 0);
    std::string before = Dump(obj);
    KitRef rec = 0;
    for (int i = 0; i < 50; ++i) {
        // Six letters, then one backspace: i = 6, 13 and so on up to 48 gives 7 backspaces among
        // 43 letters. The verb changes back and forth, yet the record must stay the same.
        bool back = i % 7 == 6;
        // Passing the previous record asks for it to be extended. It is 0 on the first turn, which
        // starts a new record; later turns must answer the same handle.
        KitRef next = pgPrepareUndo(obj, back ? KIT_UNDO_BACKSPACE : KIT_UNDO_TYPING,
                                    reinterpret_cast<void*>(rec));
        ASSERT_NE(next, 0u) << i;
        if (rec) {
            ASSERT_EQ(next, rec) << i;
        }
        rec = next;
        TypeKeys(obj, back ? "\x08" : std::string(1, static_cast<char>('a' + i % 26)));
    }
    EXPECT_EQ(mem.liveUndo, 1);
    std::string after = Dump(obj);
    pgUndo(obj, rec, 1, 0);
    EXPECT_EQ(Dump(obj), before);
    // Extending is refused once the record has been undone, and the refusal leaves it intact, as
    // the redo below still reaches the full typed text.
    EXPECT_EQ(pgPrepareUndo(obj, KIT_UNDO_TYPING, reinterpret_cast<void*>(rec)), 0u)
        << "an applied record is not extended";
    pgUndo(obj, rec, 1, 0);
    EXPECT_EQ(Dump(obj), after);
    pgDisposeUndo(rec);
}

TEST_F(UndoTest, FormatRecordCoversSeveralSets) {
    KitRef obj = Base();
    std::string before = Dump(obj);
    // One prepare covers three format calls of different kinds. The bold range [0, 5) and the
    // valueA range [3, 17) overlap in [3, 5), so undo has to restore styles that were changed
    // twice.
    KitRef rec = pgPrepareUndo(obj, KIT_UNDO_FORMAT, nullptr);
    SetBold(obj, 0, 5);
    SetJustification(obj, 0, 0, 1);
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.valueA = 5;
    m.valueA = 1;
    select_pair r{3, 17};
    pgSetStyleInfo(obj, &r, &s, &m, 0);
    std::string after = Dump(obj);
    pgUndo(obj, rec, 1, 0);
    EXPECT_EQ(Dump(obj), before);
    pgUndo(obj, rec, 1, 0);
    EXPECT_EQ(Dump(obj), after);
    pgDisposeUndo(rec);
}

TEST_F(UndoTest, RedoNotWantedAppliesEmptiesAndAnswersZero) {
    KitRef obj = Base();
    std::string before = Dump(obj);
    KitRef rec = pgPrepareUndo(obj, KIT_UNDO_CUT, nullptr);
    pgCut(obj, nullptr, 0, 0);
    std::string after = Dump(obj);
    // With the third argument 0 the undo is carried out but the answer is 0, since no redo is
    // kept. A second call then has nothing to apply.
    EXPECT_EQ(pgUndo(obj, rec, 0, 0), 0u);
    EXPECT_EQ(Dump(obj), before);
    EXPECT_EQ(pgUndo(obj, rec, 0, 0), 0u);
    EXPECT_EQ(Dump(obj), before) << "an emptied record does nothing";
    pgDisposeUndo(rec);
    EXPECT_EQ(mem.liveUndo, 0);
    // After disposal the handle no longer leads to a memory block.
    EXPECT_EQ(UseMemory(rec), nullptr);
}

TEST_F(UndoTest, RecordsOfOtherObjectsAndRecordsThatNoLongerFitAreRefused) {
    KitRef a = Base(), b = Base();
    KitRef rec = pgPrepareUndo(a, KIT_UNDO_TYPING, nullptr);
    pgSetSelection(a, 24, 24, 0, 0);
    TypeKeys(a, "tail");
    std::string bBefore = Dump(b);
    // Using a record on an object it was not prepared for must set the error and leave that object
    // unchanged.
    EXPECT_EQ(pgUndo(b, rec, 1, 0), 0u);
    EXPECT_EQ(globals.lastError, KIT_ERR_ARGUMENT);
    EXPECT_EQ(Dump(b), bBefore);
    // The range reaches past the end of the text on purpose. Once the text is deleted, the
    // positions in the record no longer fit, and the undo must change nothing.
    select_pair all{0, 100};
    pgDelete(a, &all, 0);
    std::string aBefore = Dump(a);
    EXPECT_EQ(pgUndo(a, rec, 1, 0), 0u);
    EXPECT_EQ(Dump(a), aBefore);
    // A second prepare disarms the first; the first stays empty.
    KitRef first = pgPrepareUndo(b, KIT_UNDO_CUT, nullptr);
    KitRef second = pgPrepareUndo(b, KIT_UNDO_CUT, nullptr);
    pgCut(b, nullptr, 0, 0);
    std::string cut = Dump(b);
    // The empty record still answers its own handle, so the return value alone does not tell
    // whether anything was changed; the dump does.
    EXPECT_EQ(pgUndo(b, first, 1, 0), first);
    EXPECT_EQ(Dump(b), cut);
    pgUndo(b, second, 1, 0);
    EXPECT_EQ(Dump(b), bBefore);
    // These two are freed through DisposeMemory instead of pgDisposeUndo, and the live count must
    // still come down to zero.
    DisposeMemory(first);
    DisposeMemory(second);
    pgDisposeUndo(rec);
    EXPECT_EQ(mem.liveUndo, 0);
}

} // namespace

namespace {

// Random edits of every kind, each under its own record; undoing them all in reverse order
// retraces every dump, and redoing them all retraces it forwards.
class HistoryTest : public UndoTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(HistoryTest, RandomHistoryUndoesAndRedoesExactly) {
    KitRef obj = Base();
    KitRef scrapSource = NewText("pa\rst\re");
    SetJustification(scrapSource, 0, 0, 3);
    SetBold(scrapSource, 1, 5);
    // Seven bytes are the whole source text, including both breaks.
    select_pair all{0, 7};
    KitRef scrap = pgCopy(scrapSource, &all);
    uint32_t seed = GetParam();
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Keeps the dumps on both sides of one edit, so that each undo and redo can be checked where
    // it happens and not just at the ends of the chain.
    struct Step {
        KitRef rec;
        std::string before, after;
        uint32_t kind;
    };
    std::vector<Step> history;
    for (int i = 0; i < 120; ++i) {
        int32_t size = pgTextSize(obj);
        int32_t a = static_cast<int32_t>(next(static_cast<uint32_t>(size + 1)));
        // b lies between a and the text size, so the range may be empty. Even a cut with nothing
        // selected must yield a record, as the check for 0 below requires.
        int32_t b = a + static_cast<int32_t>(next(static_cast<uint32_t>(size - a + 1)));
        pgSetSelection(obj, a, b, 0, 0);
        Step s{0, Dump(obj), "", next(6)};
        switch (s.kind) {
        case 0:
            s.rec = pgPrepareUndo(obj, KIT_UNDO_TYPING, nullptr);
            // The second string types a letter, erases it and types another, so a record prepared
            // for typing must also cope with a backspace inside it.
            TypeKeys(obj, next(2) ? "ab\rc" : "x\x08y");
            break;
        case 1:
            s.rec = pgPrepareUndo(obj, KIT_UNDO_CUT, nullptr);
            pgCut(obj, nullptr, 0, 0);
            break;
        case 2:
            s.rec = pgPrepareUndo(obj, KIT_UNDO_PASTE, reinterpret_cast<void*>(scrap));
            pgPaste(obj, scrap, next(2) ? -1 : a, 0, 0);
            break;
        case 3:
            s.rec = pgPrepareUndo(obj, KIT_UNDO_FWD_DELETE, nullptr);
            TypeKeys(obj, "\x7F\x7F");
            break;
        case 4:
            s.rec = pgPrepareUndo(obj, KIT_UNDO_INSERT, nullptr);
            pgInsert(obj, "\rq\r", 3, next(2) ? -1 : b, 2, 0, 0);
            break;
        default:
            s.rec = pgPrepareUndo(obj, KIT_UNDO_FORMAT, nullptr);
            SetBold(obj, a, b, next(2) == 0);
            SetJustification(obj, a, b, static_cast<int16_t>(next(4)));
            break;
        }
        ASSERT_NE(s.rec, 0u) << i;
        ASSERT_TRUE(Valid(obj)) << i;
        s.after = Dump(obj);
        history.push_back(s);
    }
    // Records must be undone newest first, because a record's positions fit only the text its own
    // edit left behind. The test i-- > 0 compares before it decrements, so the body sees 119 down
    // to 0 without the unsigned index wrapping.
    for (size_t i = history.size(); i-- > 0;) {
        ASSERT_EQ(pgUndo(obj, history[i].rec, 1, 0), history[i].rec) << i;
        ASSERT_EQ(Dump(obj), history[i].before) << i;
    }
    // After the undos every record holds its redo, which must be applied oldest first for the same
    // reason.
    for (size_t i = 0; i < history.size(); ++i) {
        ASSERT_EQ(pgUndo(obj, history[i].rec, 1, 0), history[i].rec) << i;
        ASSERT_EQ(Dump(obj), history[i].after) << i << " kind " << history[i].kind;
    }
    for (Step& s : history)
        pgDisposeUndo(s.rec);
    pgDispose(scrap);
}

// Fixed seeds give three different histories that repeat exactly from run to run.
INSTANTIATE_TEST_SUITE_P(Seeds, HistoryTest, ::testing::Values(7u, 1234u, 31337u));

} // namespace
