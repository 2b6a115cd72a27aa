// Insertions, deletions and pastes in a text: each one undo step that undo and redo swap
// through the kit's undo records, with the anchored items put back where they stood.
#include "fo_text_command_fixture.h"

#include "fo_text_edit_commands.h"
#include "refused_heap.h"
#include "undo_exports.h"
#include "vq_item_edit_commands.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"

#include <cstring>
#include <memory>

namespace {

// Runs insertion, deletion and paste commands against a text and compares characters, selection,
// anchors and kit records after each Do, Undo and Redo. Most tests select a range, hand a new
// command to the document and then step through its command stack, keeping a raw pointer only to
// look inside the command. Commands that are expected to fail, or are only measured, are built as
// locals and never reach the stack. The static helpers make the input of a command and take
// snapshots of the kit's records, so that a test can compare the state before a step with the
// state after undo.
class TextEditCommands : public TextCommandTest {
protected:
    // The length comes from strlen, so "new\r" counts 4 and the terminator is left out. The struct
    // holds only the pointer: the characters must live until a command has been constructed from
    // it. A position of -1 means the selection, as the "01abc23" case shows.
    static TextInsertion Insertion(const char* characters, int32_t position) {
        return TextInsertion{
            static_cast<int32_t>(std::strlen(characters)), position, 2, 0, 0, characters};
    }
    static std::unique_ptr<VqMemoryStream> StreamOf(const std::string& bytes) {
        auto stream = std::make_unique<VqMemoryStream>();
        // An empty string writes nothing at all, which gives the empty paste test a stream of
        // length 0.
        if (!bytes.empty())
            stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return stream;
    }
    // The style, paragraph and font records at offset (a caret there).
    struct Records {
        // The records start zeroed, so a field the kit leaves alone is equal in two snapshots and
        // cannot upset the bytewise comparison in SameRecords.
        KitStyle style{};
        KitPar par{};
        KitFont font{};
    };
    static Records RecordsAt(VqKitText& text, int32_t offset) {
        Records r;
        KitStyle styleMask{};
        KitPar parMask{};
        KitFont fontMask{};
        // The range spans one character, 2 to 3 for offset 2, so the answer describes the
        // character that follows the offset. The masks are outputs the calls ask for; nothing here
        // reads them.
        const select_pair at{offset, offset + 1};
        const KitRef object = text.GetKitObject();
        pgGetStyleInfo(object, &at, &r.style, &styleMask, 0);
        pgGetParInfo(object, &at, &r.par, &parMask, 0);
        pgGetFontInfo(object, &at, &r.font, &fontMask, 0);
        return r;
    }
    static bool SameRecords(const Records& a, const Records& b) {
        return std::memcmp(&a.style, &b.style, sizeof a.style) == 0 &&
               std::memcmp(&a.par, &b.par, sizeof a.par) == 0 &&
               std::memcmp(&a.font, &b.font, sizeof a.font) == 0;
    }
    // Makes the range bold in a larger size, as the kit's style call does.
    static void Emphasize(VqKitText& text, int32_t start, int32_t end) {
        KitStyle style{};
        KitStyle mask{};
        style.styles[0] = 1;
        // Only fields with a nonzero mask are applied; the rest of the style stays as it was in
        // the range.
        mask.styles[0] = 1;
        // The size is fixed point with whole points in the upper 16 bits: 20 << 16 is 1310720.
        style.pointSize = 20 << 16;
        mask.pointSize = -1;
        const select_pair range{start, end};
        pgSetStyleInfo(text.GetKitObject(), &range, &style, &mask, 0);
    }
};

TEST_F(TextEditCommands, InsertUndoRedoUndoEndsWhereItStartedAndSwapsTheRecord) {
    VqKitText* main = AddMainText("one\rtwo\rthree\r");
    // "one\r" fills offsets 0 to 3, so anchor 4 is the start of "two". Inserting the four
    // characters of "new\r" at 0 must move it to 8, and undo must bring it back to 4.
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4, 12);
    ASSERT_EQ(PositionOf(frame)->anchor, 4);
    main->SetSelection(0, 0, 0);
    auto* command = new foTextInsertionCommand(main, Insertion("new\r", 0), 7);
    document->ExecuteCommand(command);
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(TextOf(*main), "new\rone\rtwo\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 8) << "the anchor moved with its paragraph";
    EXPECT_FALSE(command->HoldsCharacters()) << "the copy goes with the first Do";
    // The first Do makes the record. Undo consumes it and has to leave another for the redo, hence
    // the second check for a nonzero record after the undo.
    const KitRef undo = command->GetUndoRecord();
    ASSERT_NE(undo, 0u);

    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one\rtwo\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 4);
    EXPECT_EQ(TopOffsetOf(frame), 12);
    EXPECT_TRUE(document->GetSelection().IsOnlySelected(main));
    EXPECT_NE(command->GetUndoRecord(), 0u);
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "new\rone\rtwo\rthree\r");
    // The second undo runs on the record the redo left, so a swap that works only once would fail
    // here.
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one\rtwo\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 4);
    EXPECT_EQ(TopOffsetOf(frame), 12);
}

TEST_F(TextEditCommands, AnInsertionCopiesTheCharactersAndAnEmptyOneIsRefused) {
    VqKitText* main = AddMainText("0123");
    main->SetSelection(2, 2, 0);
    char buffer[] = "abc";
    document->ExecuteCommand(new foTextInsertionCommand(main, Insertion(buffer, -1), 7));
    // Overwriting the caller's buffer after the command has run shows that neither the text nor
    // the command still depends on it.
    std::memcpy(buffer, "xyz", 3);
    EXPECT_EQ(TextOf(*main), "01abc23");
    try {
        foTextInsertionCommand none(main, Insertion("", -1), 7);
        FAIL() << "an empty insertion was made";
    } catch (const VqCommandException& e) {
        EXPECT_EQ(e.code, 6);
    }
    // A length of 3 with a null pointer is a different refusal from an empty insertion: it raises
    // VqNullObject, not the command exception with code 6. Both come from the constructor, so no
    // command exists afterwards.
    TextInsertion missing{3, -1, 2, 0, 0, nullptr};
    EXPECT_THROW(foTextInsertionCommand(main, missing, 7), VqNullObject);
}

// With start and end both 1 nothing is removed, yet the command still takes its place in the
// history and must be undoable without changing the text.
TEST_F(TextEditCommands, DeletingACaretStillMakesARecordAndRunsTheCut) {
    VqKitText* main = AddMainText("abc");
    main->SetSelection(1, 1, 0);
    auto* command = new foTextDeletionCommand(main, 9);
    document->ExecuteCommand(command);
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_NE(command->GetUndoRecord(), 0u);
    EXPECT_EQ(TextOf(*main), "abc");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abc");
}

TEST_F(TextEditCommands, ADeletionOverAnAnchorIsUndoneWithTheAnchor) {
    VqKitText* main = AddMainText("one\rtwo\rthree\r");
    VqFrameContainer* frame = AddAnchoredFrame({10, 40, 60, 80}, 4, 12);
    // The range 2 to 6 removes "e\rtw" and joins the first two paragraphs into "ono". The anchored
    // paragraph at 4 no longer exists, so its frame moves to the joined paragraph at 0; undo has
    // to restore both the anchor and the offset of 12.
    main->SetSelection(2, 6, 0);
    // The engine's item command maker makes the text's deletion.
    document->ExecuteCommand(VqEngineItemCommands::Instance().NewTextDeletionCommand(main, 9));
    EXPECT_EQ(TextOf(*main), "ono\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 0);
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "one\rtwo\rthree\r");
    EXPECT_EQ(PositionOf(frame)->anchor, 4);
    EXPECT_EQ(TopOffsetOf(frame), 12);
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "ono\rthree\r");
}

// Undo and redo lay out what they changed in a text of the document before anything draws it: the
// kit's line count and height are those the text had before the step (or after it, for redo).
TEST_F(TextEditCommands, UndoAndRedoLeaveTheTextLaidOut) {
    const struct {
        const char* name;
        VqCommand* (*make)(VqKitText*);
    } cases[] = {
        {"deletion",
         [](VqKitText* t) -> VqCommand* {
             // The text has 57 characters. Cutting 3 to 50 leaves "alp kappa\r", which needs fewer
             // lines.
             t->SetSelection(3, 50, 0);
             return VqEngineItemCommands::Instance().NewTextDeletionCommand(t, 9);
         }},
        {"narrowing",
         [](VqKitText* t) -> VqCommand* {
             // The text is 120 wide and 380 high; halving only the width to 60 makes the lines
             // wrap differently while the characters stay the same.
             return new VqSetItemSizeCommand(t, {60, 380}, 9);
         }},
    };
    struct Layout {
        int32_t lines;
        int32_t height;
        bool operator==(const Layout&) const = default;
    };
    for (const auto& c : cases) {
        VqKitText* text = AddText(*document, {20, 20, 140, 400},
                                  "alpha beta gamma delta\repsilon zeta eta theta\riota kappa\r");
        const KitRef object = text->GetKitObject();
        ASSERT_NE(object, 0u) << c.name;
        // What the kit holds now, without laying anything out.
        const auto current = [&] {
            return Layout{pgNumLines(object), pgTotalTextHeight(object, 0)};
        };
        // Layout is forced here and after the command to get reference values. It is deliberately
        // not forced after undo or redo, because that would hide a step that left the text without
        // layout.
        pgPaginateNow(object, -1, 0);
        const Layout before = current();
        document->ExecuteCommand(c.make(text));
        pgPaginateNow(object, -1, 0);
        const Layout after = current();
        // If the line count did not change, the comparisons below would pass even when undo laid
        // out nothing.
        ASSERT_NE(after.lines, before.lines) << c.name << ": the step reflows the text";

        ASSERT_EQ(UndoBody(document.get(), true), kUndoResultOk) << c.name;
        EXPECT_EQ(current(), before) << c.name;
        ASSERT_EQ(RedoBody(document.get(), true), kUndoResultOk) << c.name;
        EXPECT_EQ(current(), after) << c.name;
        ASSERT_EQ(UndoBody(document.get(), true), kUndoResultOk) << c.name;
        EXPECT_EQ(current(), before) << c.name;
    }
}

// Pastes of each source over a selection: undo brings the selection back with its text, the
// records its start had and the same range selected.
TEST_F(TextEditCommands, APasteOverASelectionIsUndoneToTheSelectionAndItsRecords) {
    struct Case {
        const char* name;
        std::string bytes;
        int32_t plain;
        std::string pasted;
    };
    const Case cases[] = {
        {"plain", "XY", 1, "abXYef"},
        {"rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 XY}", 0, "abXYef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqKitText* main = AddText("abcdef"); // a text of the document, deleted after each case
        // The selected "cd" gets a style unlike its neighbours, so an undo that restored the
        // characters with the surrounding style would be noticed.
        Emphasize(*main, 2, 4);
        const Records before = RecordsAt(*main, 2);
        main->SetSelection(2, 4, 0);
        auto source = StreamOf(c.bytes);
        document->ExecuteCommand(GetTextCommands().NewTextPasteCommand(main, *source, c.plain, 12));
        ASSERT_EQ(UndoCount(), 1u);
        EXPECT_EQ(source->Length(), c.bytes.size()) << "the caller's stream is left alone";
        EXPECT_EQ(TextOf(*main), c.pasted);
        // The paste starts at 2 and adds two characters, so the caret stands at 4 for both
        // sources.
        EXPECT_EQ(Selection(*main), std::make_pair(4, 4)) << "the caret follows the paste";
        Stack().Undo();
        EXPECT_EQ(TextOf(*main), "abcdef");
        EXPECT_EQ(Selection(*main), std::make_pair(2, 4));
        EXPECT_TRUE(SameRecords(RecordsAt(*main, 2), before));
        Stack().Redo();
        EXPECT_EQ(TextOf(*main), c.pasted);
        Stack().Undo();
        EXPECT_EQ(TextOf(*main), "abcdef");
        // The history goes first because its command still refers to the text that is deleted
        // next. It also lets the next case start with an undo count of 0.
        Stack().Reset();
        delete document->RemoveChild(main);
    }
}

TEST_F(TextEditCommands, AScrapPasteLeavesTheSelectionToTheKit) {
    VqKitText* main = AddMainText("abcdef");
    const select_pair range{0, 2};
    // The scrap holds "ab". Pasted over "de" at 3 to 5, it turns "abcdef" into "abcabf".
    const KitRef scrap = pgCopy(main->GetKitObject(), &range);
    ASSERT_NE(scrap, 0u);
    main->SetSelection(3, 5, 0);
    auto* command = new foTextPasteCommand(main, scrap, 13);
    const uint32_t sizeBefore = command->GetSize();
    // Before Do the size is two fixed shares plus the kit memory of the scrap, so the scrap is
    // already counted while it waits.
    EXPECT_EQ(sizeBefore, 2908u + 244u + static_cast<uint32_t>(GetMemorySize(scrap)));
    document->ExecuteCommand(command);
    EXPECT_EQ(TextOf(*main), "abcabf");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abcdef");
    EXPECT_EQ(Selection(*main), std::make_pair(3, 5));
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "abcabf");
}

TEST_F(TextEditCommands, ABrokenRtfPasteRaisesAndLeavesTheTextAsItWas) {
    VqKitText* main = AddMainText("abcdef");
    main->SetSelection(1, 3, 0);
    auto source = StreamOf("{\\rtf9 XY}");
    // Construction accepts the stream; the bad RTF is only found in Do. The selected "bc" must
    // still be there afterwards, with its range selected.
    foTextPasteCommand command(main, *source, 0, 12);
    EXPECT_THROW(command.Do(), VqException);
    EXPECT_EQ(TextOf(*main), "abcdef");
    EXPECT_EQ(Selection(*main), std::make_pair(1, 3));
}

// An RTF paste whose text carries a link: the link goes with its characters into the scrap and
// back, through undo and redo, and dies with the history and the text.
TEST_F(TextEditCommands, AnRtfPasteWithALinkSurvivesUndoRedoAndTheTextsEnd) {
    VqKitText* main = AddText("0123"); // a text of the document, deleted at the end
    main->SetSelection(2, 2, 0);
    auto source = StreamOf("{\\rtf1 ab{\\vqlink5{\\*\\vqlinkinfotxt abc}here}}");
    document->ExecuteCommand(GetTextCommands().NewTextPasteCommand(main, *source, 0, 12));
    EXPECT_EQ(TextOf(*main), "01abhere23");
    // The list pointer may be null when the text has no links, which counts as 0. The test
    // compares the count after redo with the count after the paste instead of expecting a fixed
    // number.
    const auto links = [&] { return main->hyperlinks ? main->hyperlinks->GetCount() : 0u; };
    const size_t pasted = links();
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "0123");
    Stack().Redo();
    EXPECT_EQ(TextOf(*main), "01abhere23");
    EXPECT_EQ(links(), pasted);
    Stack().Undo();
    Stack().Reset();
    delete document->RemoveChild(main);
}

TEST_F(TextEditCommands, AnEmptyStreamPastesNothing) {
    VqKitText* main = AddMainText("abcdef");
    main->SetSelection(1, 3, 0);
    auto source = StreamOf("");
    document->ExecuteCommand(GetTextCommands().NewTextPasteCommand(main, *source, 1, 12));
    // The selected "bc" is still removed although nothing replaces it, and undo brings it back.
    EXPECT_EQ(TextOf(*main), "adef");
    Stack().Undo();
    EXPECT_EQ(TextOf(*main), "abcdef");
}

TEST_F(TextEditCommands, SizesCountTheKitMemoryAndTheAnchors) {
    VqKitText* main = AddMainText("abc");
    main->SetSelection(0, 3, 0);
    auto* insertion = new foTextInsertionCommand(main, Insertion("xyz", 0), 7);
    auto* deletion = new foTextDeletionCommand(main, 9);
    // Both commands are measured before they run, while neither has an undo record: 292 for the
    // insertion and 260 for the deletion.
    EXPECT_EQ(insertion->GetSize(), 48u + 244u);
    EXPECT_EQ(deletion->GetSize(), 16u + 244u);
    document->ExecuteCommand(insertion);
    document->ExecuteCommand(deletion);
    EXPECT_GT(insertion->GetSize(), 48u + 244u) << "the record's kit memory counts";
    EXPECT_GT(deletion->GetSize(), 16u + 244u);
    auto source = StreamOf("12345");
    foTextPasteCommand paste(main, *source, 1, 12);
    // The five bytes of the stream count in full, giving 3157 in all.
    EXPECT_EQ(paste.GetSize(), 2908u + 5u + 244u);
}

// A command whose text is gone refuses undo and redo and touches nothing.
TEST_F(TextEditCommands, UndoAfterTheTextWasDeletedIsRefused) {
    struct Case {
        const char* name;
        VqCommand* (*make)(VqKitText*);
    };
    const Case cases[] = {
        {"insertion",
         [](VqKitText* t) -> VqCommand* {
             return new foTextInsertionCommand(t, TextInsertion{2, -1, 2, 0, 0, "xy"}, 7);
         }},
        {"deletion", [](VqKitText* t) -> VqCommand* { return new foTextDeletionCommand(t, 9); }},
        {"paste",
         [](VqKitText* t) -> VqCommand* {
             // The stream dies when the lambda returns, so the paste command must have taken its
             // bytes during construction.
             VqMemoryStream source;
             source.Write("xy", 2);
             return new foTextPasteCommand(t, source, 1, 12);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqKitText* text = AddText("abcdef");
        VqKitText* other = AddText("keep");
        text->SetSelection(1, 2, 0);
        VqCommand* command = c.make(text);
        document->ExecuteCommand(command);
        ASSERT_EQ(UndoCount(), 1u);
        // The command stays in the history while its text is destroyed. Called directly, its Undo
        // raises VqNullObject; through the stack the refusal is a VqCommandStackException.
        delete document->RemoveChild(text);
        EXPECT_FALSE(command->CanUndo());
        EXPECT_FALSE(command->CanRedo());
        EXPECT_THROW(command->Undo(), VqNullObject);
        EXPECT_THROW(Stack().Undo(), VqCommandStackException);
        EXPECT_EQ(TextOf(*other), "keep");
        Stack().Reset();
        delete document->RemoveChild(other);
    }
}

TEST_F(TextEditCommands, ATextWithoutAKitRecordRaisesAndKeepsTheCommandAsItWas) {
    // This text was never added to a document or given characters. Commands can be built for it,
    // but Do raises, and no undo record or undoable state may remain.
    VqKitText loose;
    foTextInsertionCommand insertion(&loose, Insertion("abc", -1), 7);
    EXPECT_THROW(insertion.Do(), VqNullObject);
    foTextDeletionCommand deletion(&loose, 9);
    EXPECT_THROW(deletion.Do(), VqNullObject);
    EXPECT_EQ(deletion.GetUndoRecord(), 0u);
    VqMemoryStream source;
    source.Write("xy", 2);
    foTextPasteCommand paste(&loose, source, 1, 12);
    EXPECT_THROW(paste.Do(), VqNullObject);
    EXPECT_FALSE(paste.CanUndo());
}

// Every allocation of a paste refused in turn: the paste happens whole or not at all.
TEST_F(TextEditCommands, APasteUnderAllocationFailureIsWholeOrNothing) {
    VqKitText* main = AddMainText("abcdef");
    for (size_t n = 1;; ++n) {
        // The bound stops the test if the loop would otherwise never run out of allocations to
        // refuse.
        ASSERT_LT(n, 2000u);
        // Each round rebuilds text, selection and history, since the previous one may have ended
        // with the paste in place.
        main->SetText("abcdef", 6);
        main->SetSelection(1, 3, 0);
        Stack().Reset();
        // The stream is filled outside the refusing run, so only allocations made while creating
        // and executing the command are counted.
        auto source = StreamOf("XYZ");
        const RefusedRun run = RunRefusing(n, [&] {
            document->ExecuteCommand(GetTextCommands().NewTextPasteCommand(main, *source, 1, 12));
        });
        const std::string now = TextOf(*main);
        EXPECT_TRUE(now == "abcdef" || now == "aXYZdef") << n << ": " << now;
        // The paste can be in the text without a step in the history, so undo is tried only when
        // there is one.
        if (now == "aXYZdef" && UndoCount() == 1) {
            // A record the kit could not complete cannot be applied: the undo is refused and
            // the history goes, the text staying as it is.
            try {
                Stack().Undo();
                EXPECT_EQ(TextOf(*main), "abcdef") << n;
            } catch (const PgCmdException&) {
                EXPECT_EQ(UndoCount(), 0u) << n;
                EXPECT_EQ(TextOf(*main), now) << n;
            }
        }
        // A run that never got to allocation n had nothing refused, so every allocation has had
        // its turn. This last, undisturbed paste has still passed the checks above.
        if (!run.reached)
            break;
    }
}

} // namespace
