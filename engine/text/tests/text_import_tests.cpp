// Importing plain text and RTF into real texts, the import's undo step, the RTF reader bound to
// a command list, and the column break.
#include "fake_text_commands.h"
#include "fo_text_import_geometry_preservor.h"
#include "pg_rtf_command_list_sink.h"
#include "pg_rtf_kit_text.h"
#include "pg_rtf_reader.h"
#include "text_scene.h"
#include "vq_command_list.h"
#include "vq_alloc.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_format_sniff.h"
#include "vq_geometry.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The scene's services with the engine's own format detection (or a code forced for streams).
class DetectingServices : public FakeEngineServices {
public:
    // Takes over the scene's document pointer and resolution as they are at this moment, so the
    // scene must be fully built first. The pointer is raw: a test that destroys the document has
    // to clear windowDocument itself.
    explicit DetectingServices(TextScene& scene) {
        windowDocument = scene.document.get();
        pixelsPerInchX = scene.services.pixelsPerInchX;
        pixelsPerInchY = scene.services.pixelsPerInchY;
    }
    // A nonzero forced code wins over the real detection. The call is counted either way, so an
    // unchanged sniffCount means the import never asked for a format.
    uint16_t SniffStreamFormat(VqStream* stream) override {
        ++sniffCount;
        return forced ? forced : ::SniffStreamFormat(*stream);
    }
    // Files go through the engine's real detection even while a code is forced.
    uint16_t SniffFileFormat(const VqFileSpec& file) override {
        ++sniffCount;
        return ::SniffFileFormat(file);
    }
    // 0 means detect. Import() overwrites this on every call; a test that calls ImportTextStream
    // directly works with whatever was set last.
    uint16_t forced = 0;
};

class TextImport : public ::testing::Test {
protected:
    TextImport() : detecting(scene) {}

    // A free text of fixed size on the page, with a layout rule that places it there.
    VqKitText* Text(const std::string& content) {
        return Ruled(scene.AddFixedText(VqRect(10, 10, 410, 210), content));
    }
    // The rule is made from the bounds the text has now, so the text must already be placed. It
    // gives the import's geometry command a rule to save and put back.
    static VqKitText* Ruled(VqKitText* text) {
        VqRect bounds;
        text->GetBounds(bounds);
        text->AdoptGeometry(new VqGeometry(bounds));
        return text;
    }
    // Runs one import from memory; format 0 leaves the choice to detection. The done flag is reset
    // first because a request already marked done imports nothing, and the fixture's one request
    // serves several imports in a test.
    int32_t Import(VqKitText& text, const std::string& bytes, uint16_t format = 0) {
        detecting.forced = format;
        VqMemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                              0, VqStream::kRead);
        request.stream = &stream;
        request.done = 0;
        const int32_t result = text.ImportTextStream(request);
        // The stream is local to this call, so the request must not keep pointing at it.
        request.stream = nullptr;
        return result;
    }
    VqCommandStack& Stack() { return scene.document->GetCommandStack(); }
    // The commands of the undo top, when it is a list.
    uint32_t TopListCount() {
        // An empty undo stack and a top command that is not a list both end up as 0, since
        // dynamic_cast gives null for each.
        auto* list = dynamic_cast<VqCommandList*>(Stack().GetTopCommand(VqCommandStack::kUndo));
        return list ? list->GetCount() : 0;
    }
    // Picks the log lines that begin with "insertion"; style entries drop out. The log keeps
    // growing over a test's imports, so a test that wants just the latest ones clears it first.
    std::vector<std::string> Insertions() {
        std::vector<std::string> out;
        for (const std::string& line : commands.log)
            if (line.rfind("insertion", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The order of these members matters: detecting reads scene in its constructor, so scene must
    // be declared before it. Destruction runs the other way round, and detecting goes before the
    // document it points to.
    TextScene scene;
    DetectingServices detecting;
    FakeTextCommands commands;
    VqImportExportProp request;
};

VqRect BoundsOf(const VqItem& item) {
    VqRect r;
    item.GetBounds(r);
    return r;
}

// The pattern repeats every 26 letters, which does not divide the 65535-byte chunk (65535 % 26 is
// 15). The second chunk of a long text therefore starts at 'p', and a lost, doubled or swapped
// chunk shows up in the comparison.
std::string Letters(size_t count) {
    std::string s(count, 'a');
    for (size_t i = 0; i < count; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(TextImport, LargePlainTextGoesInChunkByChunkAtTheSelection) {
    VqKitText* text = Text("0123456789");
    text->SetSelection(3, 5, 0);
    const std::string data = Letters(100000);
    EXPECT_EQ(1, Import(*text, data));
    EXPECT_EQ(1, request.done);
    // The first chunk goes to the selection (-1) and replaces "34". The second holds the remaining
    // 100000 - 65535 = 34465 characters and names its place, 3 + 65535 = 65538, directly behind
    // the first.
    EXPECT_EQ((std::vector<std::string>{"insertion 65535 -1 7", "insertion 34465 65538 7"}),
              Insertions());
    EXPECT_EQ("012" + data + "56789", scene.TextOf(*text));
    int32_t start = 0, end = 0;
    text->GetSelection(start, end);
    // The caret ends behind the imported text: 3 + 100000.
    EXPECT_EQ(100003, start);
    EXPECT_EQ(100003, end);
    EXPECT_EQ(3u, TopListCount()) << "the geometry command and two insertions";
    EXPECT_EQ(7, Stack().GetTopCommand(VqCommandStack::kUndo)->GetUndoNameId());
    // A single undo must take back both chunks and also return the two characters that the
    // selection lost.
    Stack().Undo();
    EXPECT_EQ("0123456789", scene.TextOf(*text));
    Stack().Redo();
    EXPECT_EQ("012" + data + "56789", scene.TextOf(*text));
}

TEST_F(TextImport, LineEndsAndNulBytes) {
    const struct {
        const char* what;
        // A std::string because one case contains NULs. That case passes its length, 7,
        // explicitly, as a plain literal would end at the first NUL. Its "\r\0\n" must still give
        // one break: the NUL is dropped without separating CR from LF.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"line feeds alone", "a\nb\n", "a\rb\r"},
        {"CR LF", "a\r\nb\r\n", "a\rb\r"},
        {"CR alone", "a\rb", "a\rb"},
        {"blank lines", "a\n\nb\r\n\r\nc", "a\r\rb\r\rc"},
        {"LF then CR LF", "a\n\r\nb", "a\r\rb"},
        {"NUL bytes", std::string("a\0b\r\0\nc", 7), "ab\rc"},
        {"one line feed", "\n", "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VqKitText* text = Text("");
        // Forcing the plain text code keeps detection out of it, so even a lone line feed or bytes
        // with NULs are read as plain text.
        EXPECT_EQ(1, Import(*text, c.bytes, 8));
        EXPECT_EQ(c.text, scene.TextOf(*text));
    }
}

TEST_F(TextImport, ABreakAcrossTheChunkBoundaryStaysOne) {
    VqKitText* text = Text("");
    // 65534 letters and the CR fill the first chunk of 65535 exactly, so the LF is the first byte
    // of the second. The reader has to remember the CR across the boundary and drop that LF, which
    // leaves 3 characters to insert at 65535.
    std::string data = Letters(65534) + "\r" + "\nxyz";
    EXPECT_EQ(1, Import(*text, data, 8));
    EXPECT_EQ((std::vector<std::string>{"insertion 65535 -1 7", "insertion 3 65535 7"}),
              Insertions());
    EXPECT_EQ(Letters(65534) + "\rxyz", scene.TextOf(*text));
    // A lone line feed that starts the second chunk is a break of its own.
    VqKitText* other = Text("");
    commands.log.clear();
    // Here the first chunk ends in a letter, so the LF that opens the second has no CR before it
    // and must become a break.
    EXPECT_EQ(1, Import(*other, Letters(65535) + "\nz", 8));
    EXPECT_EQ(Letters(65535) + "\rz", scene.TextOf(*other));
}

TEST_F(TextImport, NothingToInsertLeavesOnlyTheGeometryCommand) {
    VqKitText* text = Text("keep");
    text->SetSelection(1, 3, 0);
    // Five NULs shrink to nothing and the empty string has nothing to begin with. Both count as
    // successful imports, yet the selected "ee" must survive: the selection is replaced by an
    // insertion, not by the import as such. A count of 1 after the second round shows that it got
    // a list of its own.
    for (const std::string& bytes : {std::string(5, '\0'), std::string()}) {
        EXPECT_EQ(1, Import(*text, bytes, 8));
        EXPECT_TRUE(Insertions().empty());
        EXPECT_EQ(1u, TopListCount());
        EXPECT_EQ("keep", scene.TextOf(*text));
        int32_t start = 0, end = 0;
        text->GetSelection(start, end);
        EXPECT_EQ(1, start);
        EXPECT_EQ(3, end);
    }
}

TEST_F(TextImport, RequestsThatImportNothing) {
    VqKitText* text = Text("keep");
    // Done already: nothing is read, not even detected.
    request.done = 1;
    VqMemoryStream stream;
    stream.Write("abc", 3);
    request.stream = &stream;
    // The count is compared around the call to show that a finished request returns before its
    // stream is looked at.
    const int before = detecting.sniffCount;
    EXPECT_EQ(0, text->ImportTextStream(request));
    EXPECT_EQ(1, request.done);
    EXPECT_EQ(before, detecting.sniffCount);
    // Neither file nor stream, and formats of other kinds: 0, and the done flag says so.
    request.stream = nullptr;
    request.done = 0;
    EXPECT_EQ(0, text->ImportTextStream(request));
    EXPECT_EQ(0, Import(*text, "abc", 3));
    EXPECT_EQ(0, request.done);
    EXPECT_EQ("keep", scene.TextOf(*text));
    // A text without a kit object cannot take plain text.
    VqKitText loose;
    // The done flag is still 0 from the import above, so this call gets past the early return and
    // fails on the missing kit object.
    detecting.forced = 8;
    request.stream = &stream;
    EXPECT_THROW(loose.ImportTextStream(request), VqNullObject);
}

TEST_F(TextImport, RtfNeedsTheHostsLeave) {
    VqKitText* text = Text("keep");
    text->SetSelection(4, 4, 0);
    text->SetIndent(1, 0x10000, 0, 1); // something to undo
    const uint32_t state = Stack().GetStateNumber();
    // The space after \b ends the control word and is no text, while the one after the group is,
    // so this reads "bold words".
    const std::string rtf = "{\\rtf1 {\\b bold} words}";
    // Host event 202 asks for leave to import RTF. A refusal must come before anything is touched:
    // text, state number and undo history all stay as they were.
    detecting.hostAnswers[202] = 0;
    EXPECT_EQ(0, Import(*text, rtf));
    EXPECT_EQ(0, request.done);
    EXPECT_EQ("keep", scene.TextOf(*text));
    EXPECT_EQ(state, Stack().GetStateNumber());
    EXPECT_NE(nullptr, Stack().GetTopCommand(VqCommandStack::kUndo));
    ASSERT_FALSE(detecting.hostEvents.empty());
    EXPECT_EQ(202, detecting.hostEvents.back().event);

    detecting.hostAnswers[202] = 1;
    EXPECT_EQ(1, Import(*text, rtf));
    EXPECT_EQ(1, request.done);
    EXPECT_EQ("keepbold words", scene.TextOf(*text));
    EXPECT_EQ(nullptr, Stack().GetTopCommand(VqCommandStack::kUndo)) << "the history is gone";
    EXPECT_NE(state, Stack().GetStateNumber());
    // Damaged RTF raises the reader's failure; what went in before stays, and the history that
    // no longer fits the text goes.
    text->SetIndent(1, 0x20000, 0, 1);
    // "more" is already in the text when the misplaced tables raise the failure, so it remains.
    // The indent command set just before must go all the same, because its undo would meet a text
    // it does not know.
    EXPECT_THROW(Import(*text, "{\\rtf1 more{\\colortbl;}{\\fonttbl}}", 28), PgRtfException);
    EXPECT_EQ("keepbold wordsmore", scene.TextOf(*text));
    EXPECT_EQ(nullptr, Stack().GetTopCommand(VqCommandStack::kUndo));
}

TEST_F(TextImport, AHostThatDeletesTheTextOrTheDocumentStopsTheImport) {
    VqKitText* text = Text("doomed");
    detecting.hostAnswers[202] = 1;
    // The text disappears while its own import is waiting for the host's answer. Although the
    // answer is yes, the import must notice this on return and stop without touching the text
    // again.
    detecting.onHost = [&](int16_t event, void*) {
        if (event != 202)
            return;
        scene.page->RemoveChild(text);
        delete text;
    };
    const int32_t texts = VqKitText::LiveCount();
    EXPECT_EQ(0, Import(*text, "{\\rtf1 x}"));
    EXPECT_EQ(0, request.done);
    EXPECT_EQ(texts - 1, VqKitText::LiveCount());

    text = Text("doomed too");
    detecting.onHost = [&](int16_t event, void*) {
        if (event == 202)
            scene.document.reset();
    };
    EXPECT_EQ(0, Import(*text, "{\\rtf1 x}"));
    EXPECT_EQ(nullptr, scene.document);
    // Both service objects still hold the raw pointer to the destroyed document, so they are
    // cleared before anything follows it.
    detecting.windowDocument = nullptr;
    scene.services.windowDocument = nullptr;
    // Counted from the start of the test: the first deletion takes one away, "doomed too" brings
    // the count back, and the document's end removes two.
    EXPECT_EQ(texts - 2, VqKitText::LiveCount())
        << "the document took its text and its own main text along";
}

TEST_F(TextImport, UndoGivesTheGrownBoxItsGeometryBack) {
    VqKitText* text = Ruled(scene.AddText(VqRect(10, 10, 210, 40), "top"));
    text->SetAutoGrow(1);
    const VqRect before = BoundsOf(*text);
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line\r\n";
    // The box starts 30 pixels high and 30 lines cannot fit, so auto grow has to enlarge it. Undo
    // must then restore the entire rectangle, not just the text, which is the geometry command's
    // part in the list.
    EXPECT_EQ(1, Import(*text, lines, 8));
    EXPECT_GT(BoundsOf(*text).Height(), before.Height());
    Stack().Undo();
    EXPECT_EQ("top", scene.TextOf(*text));
    EXPECT_EQ(before, BoundsOf(*text));
    Stack().Redo();
    EXPECT_GT(BoundsOf(*text).Height(), before.Height());
}

TEST_F(TextImport, TheGeometryCommandKeepsTheRuleOfItsDo) {
    VqKitText* text = Text("x");
    foTextImportGeometryPreservor command(text);
    const uint32_t stamp = command.GetChangeStamp();
    EXPECT_EQ(nullptr, command.GetSavedRule());
    command.Undo(); // nothing kept yet: nothing happens
    command.Do();
    EXPECT_NE(stamp, command.GetChangeStamp());
    ASSERT_NE(nullptr, command.GetSavedRule());
    // Moves the text without the command's knowledge, so that Undo has a visible difference to put
    // right from the saved rule.
    text->SetBounds(VqRect(50, 50, 100, 100), 0, 1);
    command.Undo();
    EXPECT_EQ(VqRect(10, 10, 410, 210), BoundsOf(*text));
    // A text that is gone is left alone.
    auto* gone = Text("y");
    foTextImportGeometryPreservor orphan(gone);
    // Do runs while the text still exists, so the command holds a saved rule. After the deletion,
    // the missing text is what has to stop Undo and Do.
    orphan.Do();
    scene.page->RemoveChild(gone);
    delete gone;
    orphan.Undo();
    orphan.Do();
}

TEST_F(TextImport, FilesAreDetectedAndRead) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    const std::string path = std::string(dir) + "text_import_test.txt";
    // Binary mode keeps the C runtime on Windows from writing CR LF, so the import really sees
    // lone line feeds.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fputs("from\na file\n", file);
    std::fclose(file);
    VqKitText* text = Text("");
    VqFileSpec spec(path.c_str());
    request.file = &spec;
    EXPECT_EQ(1, text->ImportTextStream(request));
    EXPECT_EQ("from\ra file\r", scene.TextOf(*text));
    std::remove(path.c_str());
    // Without this reset the request would count as done and return 0 instead of trying to open
    // the deleted file.
    request.done = 0;
    EXPECT_THROW(text->ImportTextStream(request), VqFileException);
    request.file = nullptr;
}

TEST_F(TextImport, AFailingInsertionPassesItsFailureOn) {
    VqKitText* text = Text("keep");
    // Leaves a command on the undo stack, so the null check at the end proves that the failed
    // import dropped the history.
    text->SetIndent(1, 0x10000, 0, 1);
    // With the limit at what is already allocated, the kit's next request for memory is refused.
    // Setting it to 0 lifts the limit again.
    scene.kit.mem.limit = scene.kit.mem.allocatedBytes; // the kit's undo records cannot be had
    EXPECT_THROW(Import(*text, "more words", 8), VqMemoryException);
    scene.kit.mem.limit = 0;
    EXPECT_EQ("keep", scene.TextOf(*text));
    EXPECT_EQ(nullptr, Stack().GetTopCommand(VqCommandStack::kUndo));
}

TEST_F(TextImport, EveryRefusedAllocationFailsCleanly) {
    VqKitText* text = Text("keep");
    detecting.hostAnswers[202] = 1;
    const struct {
        const char* what;
        std::string bytes;
        std::string imported;
    } cases[] = {
        {"plain", "one\ntwo\n", "keepone\rtwo\r"},
        {"RTF", "{\\rtf1 {\\b bold} words}", "keepbold words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool finished = false;
        // Round n refuses the nth allocation of the import. If an import makes 40 requests, rounds
        // 1 to 40 each meet a refusal and round 41 runs through, which ends the loop. The bound of
        // 5000 keeps a broken import from looping forever.
        for (size_t n = 1; n < 5000 && !finished; ++n) {
            text->SetSelection(4, 4, 0);
            const int32_t objects = scene.kit.mem.liveObjects;
            VqAllocHook hook;
            hook.failAt = n;
            VqAllocHook::Install(&hook);
            // Stays -1 when the import throws, which keeps a failure apart from the results 0 and
            // 1. Exceptions outside the VqException family are not caught and fail the test.
            int32_t result = -1;
            try {
                result = Import(*text, c.bytes);
            } catch (const VqException&) {
            }
            // The hook has to go before the checks, as reading the text back may allocate too.
            VqAllocHook::Remove();
            const std::string now = scene.TextOf(*text);
            // The import went in whole, or what went in is the start of it.
            EXPECT_EQ(c.imported.compare(0, now.size(), now), 0) << n << ": " << now;
            if (result == 1) {
                EXPECT_EQ(c.imported, now) << n;
                // Success alone is not enough to stop: an import can survive a refused request.
                // Fewer requests than n means that no refusal happened in this round.
                finished = hook.requests < n;
            }
            // Undo records hold kit objects of their own. The stack is emptied and the text put
            // back before the live objects are compared with the count from the start of the
            // round.
            Stack().Reset();
            text->SetText("keep", 4);
            EXPECT_EQ(objects, scene.kit.mem.liveObjects) << n;
        }
        EXPECT_TRUE(finished) << "the import never ran without a refusal";
    }
}

// ---- The reader bound to a command list ----

TEST_F(TextImport, TheCommandSinkChangesNothingUntilTheListRuns) {
    VqKitText* text = Text("xy");
    text->SetSelection(1, 1, 0);
    VqCommandList list(7);
    PgRtfCommandListSink sink(*text, list);
    const std::string rtf = "{\\rtf1 ab\\par cd{\\i e}}";
    {
        PgRtfReader reader(new PgRtfKitText(*text), 0, nullptr, nullptr, &sink);
        reader.ReadBytes(rtf.data(), rtf.size());
    }
    EXPECT_EQ("xy", scene.TextOf(*text));
    ASSERT_FALSE(commands.log.empty());
    EXPECT_EQ("style 0", commands.log.front());
    // The change to italic splits the text into two insertions. The first is "ab", the break from
    // \par and "cd", 5 characters together; the second is "e". Both go to the selection, so they
    // land one after the other between "x" and "y" when the list runs.
    EXPECT_EQ((std::vector<std::string>{"insertion 5 -1 0", "insertion 1 -1 0"}), Insertions());
    list.Do();
    EXPECT_EQ("xab\rcdey", scene.TextOf(*text));
    list.Undo();
    EXPECT_EQ("xy", scene.TextOf(*text));
}

// ---- Column breaks ----

TEST_F(TextImport, AColumnBreakIsOneUndoableInsertion) {
    VqKitText* text = Text("ab");
    text->SetSelection(1, 1, 0);
    text->InsertColumnBreak(0, 1);
    EXPECT_EQ((std::vector<std::string>{"insertion 1 -1 7"}), Insertions());
    // The break character is taken from the kit's globals, so the test holds whatever character
    // the kit is set up with.
    const char brk = static_cast<char>(scene.kit.globals.columnBreakChar);
    EXPECT_EQ(std::string("a") + brk + "b", scene.TextOf(*text));
    Stack().Undo();
    EXPECT_EQ("ab", scene.TextOf(*text));
    // Without a document only the box grows; without a kit object it raises.
    VqKitText loose;
    EXPECT_THROW(loose.InsertColumnBreak(0, 0), VqNullObject);
}

} // namespace
