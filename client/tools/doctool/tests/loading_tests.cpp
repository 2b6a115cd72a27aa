// Loading documents: files in 1024-byte chunks while no tick may run, object data shown at most
// every 100 ms, transfers from announcement to end, deliveries on demand one per tick, and the
// document inquiry's version decoding.
#include "doctool_fixture.h"

#include "delivery.h"
#include "document_inquiry.h"
#include "document_loading.h"
#include "document_record.h"
#include "kezcore.h"
#include "sound.h"
#include "tool_state.h"

#include <algorithm>
#include <cstring>

using namespace doctool_test;
using namespace foliotool;

namespace {

// Packs the arguments into eight zeroed slots and passes on how many were given; more than eight
// would overrun the array. The status is dropped, so callers see only the returned value.
intptr_t FileMessage(int message, std::initializer_list<intptr_t> args) {
    int32_t status = 0;
    intptr_t values[8] = {};
    int count = 0;
    for (intptr_t value : args)
        values[count++] = value;
    return SendToolMessageV(TOOL_KIND_FILE, 8, message, &status, count, values);
}

// Announces a transfer of the file name; the tool's answer (0 when it does not follow it).
uint32_t Announce(const char* name, TransferRecord& transfer, uint32_t value = 0) {
    // Stays 0 unless the tool writes through the pointer passed as the fourth argument.
    uint32_t answer = 0;
    FileMessage(17, {reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(&transfer), value,
                     reinterpret_cast<intptr_t>(&answer)});
    return answer;
}

} // namespace

TEST_F(DocTool, FilesAreFedIn1024ByteChunksEndingWithTheRest) {
    Start();
    struct Case {
        size_t size;
        std::vector<uint32_t> adds;
    };
    // An add shorter than 1024 bytes ends the feed, so a file that is an exact multiple needs an
    // empty one: 2048 gives 1024, 1024, 0, while 1500 ends with its remaining 476. An empty file
    // still gets one add of 0.
    const Case cases[] = {
        {0, {0}}, {1023, {1023}}, {1024, {1024, 0}}, {1500, {1024, 476}}, {2048, {1024, 1024, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = WriteFile("sized" + std::to_string(c.size) + ".flx", c.size);
        // Forms of earlier cases stay in the list, so the new one is found as the last entry after
        // checking that exactly one was added.
        const size_t before = Frame().forms.size();
        LoadDocumentFile(path.c_str());
        ASSERT_EQ(Frame().forms.size(), before + 1);
        FakeForm* form = Frame().forms.back().get();
        FakeDocument* document = DocumentOf(HandleOf(form));
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->adds, c.adds);
        DocumentRecord* record = RecordOfForm(form->object);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->name, path.c_str());
        EXPECT_EQ(record->fitForm, 1u);
        EXPECT_EQ(Tool().tickPermitted.load(), 1u);
    }
    // No tick could be posted while a file was fed.
    for (const std::string& add : Recorder().CallsStartingWith("streamAdd"))
        EXPECT_EQ(add.back(), '0') << add;
    // The stream opened as a local file's, after the sound check.
    EXPECT_EQ(Recorder().CallsStartingWith("streamBegin").front(), "streamBegin 0 0");
    // The form was marked busy and shown, then freed of its mark.
    const auto busy = Frame().CallsOf("(1, 1, 274)");
    // One call sets the mark and a later one clears it. The comparison includes the blank before
    // the 0, so a value such as 10 would not pass for a cleared mark.
    ASSERT_GE(busy.size(), 2u);
    EXPECT_EQ(busy.back().substr(busy.back().size() - 2), " 0");
}

// Loads a file by its bare name from the current directory and expects the record to hold the full
// path, which stays valid when the directory changes later.
TEST_F(DocTool, ARelativePathIsKeptWhole) {
    Start();
    const std::string path = WriteFile("relative.flx", 100);
    const size_t slash = path.find_last_of('\\');
    ASSERT_NE(slash, std::string::npos);
    char before[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(sizeof before, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(path.substr(0, slash).c_str()));
    LoadDocumentFile("relative.flx");
    // Restored before the checks, because a failing ASSERT leaves the test at once and would leave
    // the process in the other directory for the tests that follow.
    SetCurrentDirectoryA(before);
    ASSERT_FALSE(Frame().forms.empty());
    const DocumentRecord* record = RecordOfForm(Frame().forms.back()->object);
    ASSERT_NE(record, nullptr);
    // Compared without regard to case, since Windows may return the same path in different case.
    EXPECT_EQ(_stricmp(record->name, path.c_str()), 0) << record->name;
}

TEST_F(DocTool, FailedLoadsReportAndLeaveTheFormFree) {
    Start();
    struct Case {
        const char* name;
        std::function<std::string(DocTool&)> arrange; // the path to load
        const char* report;
    };
    // Each case fails one stage later than the one before: opening the file, opening the stream,
    // feeding the data. Whatever the stage, the form must lose its busy mark and ticks must be
    // permitted again.
    const Case cases[] = {
        {"missing file", [](DocTool&) { return std::string("C:\\nowhere\\gone.flx"); },
         "Couldn't open file C:\\nowhere\\gone.flx"},
        {"stream refused",
         [](DocTool& test) {
             Recorder().answers["streamBegin"] = 0x747E;
             return test.WriteFile("refused.flx", 10);
         },
         "Error in FOLIO API"},
        {"engine fails a chunk",
         [](DocTool& test) {
             Recorder().answers["streamAdd"] = 0x6482;
             return test.WriteFile("broken.flx", 3000);
         },
         "Error reading file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before arrange, which sets the failing answer of its own case. The recorded calls
        // are not cleared, so the count after the loop spans all cases: only the last one gets as
        // far as streamAdd, and its 3000 bytes would take three adds if the first failure did not
        // stop the feed.
        Recorder().answers.clear();
        Frame().calls.clear();
        const std::string path = c.arrange(*this);
        LoadDocumentFile(path.c_str());
        const auto reports = LogSince("REPORT");
        ASSERT_FALSE(reports.empty());
        EXPECT_NE(reports.back().find(c.report), std::string::npos) << reports.back();
        const auto busy = Frame().CallsOf("(1, 1, 274)");
        ASSERT_FALSE(busy.empty());
        EXPECT_EQ(busy.back().substr(busy.back().size() - 2), " 0") << "the form stays busy";
        EXPECT_EQ(Tool().tickPermitted.load(), 1u);
    }
    // A failed chunk stops the feed at once.
    EXPECT_EQ(Recorder().Count("streamAdd"), 3u - 2u);
}

TEST_F(DocTool, AFormClosedByTheEngineDuringALoadEndsTheLoad) {
    Start();
    struct Case {
        const char* closingCall; // the engine call during which the form closes
        size_t size;
    };
    // The three cases cover the points where the engine can call back during a load: before any
    // data, between chunks, and in the final add, after which no loop check follows to notice the
    // closing.
    const Case cases[] = {
        {"streamBegin", 3000},
        {"streamAdd", 3000}, // the first full chunk
        {"streamAdd", 1000}, // the only, last add
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.closingCall) + " " + std::to_string(c.size));
        Recorder().calls.clear();
        Frame().calls.clear();
        // Reports are not cleared between cases, so only growth of their number counts as a new
        // one.
        const size_t reportsBefore = LogSince("REPORT").size();
        bool closed = false;
        // Closes the newest form, the one being loaded, at the first matching call. The flag is
        // set before CloseForm, so that engine calls made while closing cannot enter the closing
        // again.
        Recorder().onCall = [&](const std::string& call) {
            if (closed || call.rfind(c.closingCall, 0) != 0)
                return;
            closed = true;
            CloseForm(Frame().forms.back().get());
        };
        LoadDocumentFile(WriteFile("closing.flx", c.size).c_str());
        Recorder().onCall = nullptr;
        ASSERT_TRUE(closed);
        EXPECT_EQ(Tool().records, nullptr);
        // Nothing more went to the engine for the disposed record.
        const auto& calls = Recorder().calls;
        // Finds the call that closed the form; from the entry after it on, no stream call may
        // appear. The ASSERT that follows keeps closing + 1 from stepping past the end.
        const auto closing = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.rfind(c.closingCall, 0) == 0;
        });
        ASSERT_NE(closing, calls.end());
        EXPECT_EQ(
            std::count_if(closing + 1, calls.end(),
                          [](const std::string& call) { return call.rfind("stream", 0) == 0; }),
            0);
        EXPECT_EQ(LogSince("REPORT").size(), reportsBefore) << "closing is no read error";
        // The busy mark has to be cleared although the form is gone, and ticks permitted again, or
        // the tool would stay blocked after the load.
        const auto busy = Frame().CallsOf("(1, 1, 274)");
        ASSERT_FALSE(busy.empty());
        EXPECT_EQ(busy.back().substr(busy.back().size() - 2), " 0");
        EXPECT_EQ(Tool().tickPermitted.load(), 1u);
    }
}

TEST_F(DocTool, APathTheRecordCannotHoldWholeOpensNoForm) {
    Start();
    struct Case {
        size_t length;
        bool opensForm;
    };
    // A path of 259 characters and its terminator take 260 bytes, the most the record holds; 260
    // characters are one too many.
    const Case cases[] = {{259, true}, {260, false}, {400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string path = "C:\\";
        // Fills up to the wanted length, less the 3 characters already there and the 4 of the
        // extension: for 259 that is 252.
        path += std::string(c.length - path.size() - 4, 'n');
        path += ".flx";
        ASSERT_EQ(path.size(), c.length);
        const size_t before = Frame().forms.size();
        LoadDocumentFile(path.c_str());
        EXPECT_EQ(Frame().forms.size(), before + (c.opensForm ? 1 : 0));
        // The file does not exist, so all three lengths end in the same report. What tells them
        // apart is whether a form was opened first.
        const auto reports = LogSince("REPORT");
        ASSERT_FALSE(reports.empty());
        EXPECT_NE(reports.back().find("Couldn't open file"), std::string::npos) << reports.back();
        if (c.opensForm) {
            const DocumentRecord* record = RecordOfForm(Frame().forms.back()->object);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(path, record->name);
        }
    }
}

TEST_F(DocTool, AFormClosedByTheEngineWhileObjectDataArrivesIsNotShown) {
    Start();
    FakeForm* form = CreateForm();
    static const char kData[] = "chunk";
    form->record.data = const_cast<char*>(kData);
    form->record.dataLength = 5;
    ObjectMessage(form, 2);
    // Well past the 100 ms between displays, so the next data would be shown if the form were
    // still open. Without this step the missing display would prove nothing.
    Desk().now += 500;
    Recorder().calls.clear();
    CloseFormDuring(form, "streamAdd");
    int32_t status = 0;
    ObjectMessage(form, 2, &status);
    Recorder().onCall = nullptr;
    EXPECT_EQ(form->parent, nullptr);
    EXPECT_EQ(Tool().records, nullptr);
    EXPECT_EQ(Recorder().Count("display"), 0u);
    // The message still succeeds: a form closed during the add is not treated as failed data.
    EXPECT_EQ(status, 1);
}

TEST_F(DocTool, ObjectDataShowsAtMostEvery100Milliseconds) {
    Start();
    FakeForm* form = CreateForm();
    static const char kData[] = "chunk";
    form->record.data = const_cast<char*>(kData);
    form->record.dataLength = 5;
    int32_t status = 0;
    ObjectMessage(form, 2, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Recorder().CallsStartingWith("streamBegin"),
              (std::vector<std::string>{"streamBegin 0 1"}));
    struct Step {
        uint64_t advance;
        size_t displays;
    };
    // More than 100 ms must pass, not just 100. Counted from the first message, the steps fall at
    // 50, 100, 101, 201 and 202 ms: the first display comes at 101, none at 201, exactly 100
    // later, and the second at 202.
    const Step steps[] = {{50, 0}, {50, 0}, {1, 1}, {100, 1}, {1, 2}};
    for (const Step& step : steps) {
        Desk().now += step.advance;
        ObjectMessage(form, 2, &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(Recorder().Count("display"), step.displays) << Desk().now;
    }
    EXPECT_EQ(Recorder().Count("streamBegin"), 1u) << "one stream for all the data";
    // A failed chunk fails the message.
    Recorder().answers["streamAdd"] = 0x6482;
    ObjectMessage(form, 2, &status);
    EXPECT_EQ(status, 2);
}

TEST_F(DocTool, ReloadKeepsTheEditStateOfTheOldDocument) {
    Start();
    FakeForm* form = CreateForm(9);
    // Checked beforehand, so that the 1 found after the reload is known to be carried over from
    // the old document.
    ASSERT_EQ(DocumentOf(HandleOf(form))->editState, 1);
    Recorder().calls.clear();
    int32_t status = 0;
    ObjectMessage(form, 3, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Recorder().Count("disposeDocument"), 1u);
    // Looked up anew, because the reload disposed the old document and the form now has another.
    EXPECT_EQ(DocumentOf(HandleOf(form))->editState, 1);
    EXPECT_EQ(Recorder().CallsStartingWith("streamBegin"),
              (std::vector<std::string>{"streamBegin 0 1"}));
}

TEST_F(DocTool, TransfersFollowTheirFileFromAnnouncementToEnd) {
    Start();
    // The length is given separately because the value begins with zero bytes and cannot be
    // measured as a string.
    IDB_Put(1, kTransferTrackingRecord, "\x00\x00\x00\x01", 4, 0, 0);
    TransferRecord transfer = {};
    transfer.fileId = 42;
    std::strcpy(transfer.fileName, "news.flx");
    std::strcpy(transfer.directory, "C:\\spool");
    // Announcement: a record waits for its form.
    EXPECT_EQ(Announce("news.flx", transfer, 9), 1u);
    DocumentRecord* record = RecordOfTransfer(42);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->downloadPending, 1u);
    EXPECT_EQ(record->transferValue, 9u);
    // Progress opens the form, which takes the waiting record.
    FileMessage(16, {reinterpret_cast<intptr_t>(&transfer), 0x1000, 300});
    ASSERT_EQ(Frame().forms.size(), 1u);
    EXPECT_EQ(RecordOfForm(Frame().forms[0]->object), record);
    EXPECT_EQ(record->downloadPending, 0u);
    const auto added = Frame().CallsOf("(1, 1, 287)");
    ASSERT_EQ(added.size(), 1u);
    // The last two numbers are those of the progress message in reverse order: it passed 0x1000
    // and 300, and the frame gets 300 and 4096.
    EXPECT_EQ(added[0], "(1, 1, 287) 6 " + std::to_string(record->formId) + " 1 300 4096");
    // Done.
    FileMessage(12, {42, 0, 0, reinterpret_cast<intptr_t>(&transfer)});
    EXPECT_EQ(record->playState, PLAY_FINISHED);
    EXPECT_EQ(record->transferId, 0u);
    EXPECT_EQ(Frame().CallsOf("(1, 1, 291)").size(), 1u);

    // A spool file makes no record of its own; one from the archive takes its path.
    transfer.fileId = 43;
    // Both announcements below use this same transfer record, so the announced name alone decides
    // whether it is followed. The record's name, however, is built from the transfer's directory
    // and file name: C:\spool\news.flx, not b.flx.
    transfer.flags = 0x80;
    Announce("a.spl", transfer);
    EXPECT_EQ(RecordOfTransfer(43), nullptr);
    Announce("b.flx", transfer);
    ASSERT_NE(RecordOfTransfer(43), nullptr);
    EXPECT_STREQ(RecordOfTransfer(43)->name, "C:\\spool\\news.flx");
    // A failed transfer of a record without a form cancels its stream.
    Recorder().calls.clear();
    FileMessage(13, {43});
    EXPECT_EQ(RecordOfTransfer(43)->playState, PLAY_FINISHED);
    EXPECT_EQ(Frame().CallsOf("(1, 7, 7)").size(), 1u);
    // Other files are not followed.
    transfer.fileId = 44;
    // The answer 0 tells the announcer that the file is not followed, and no record may be left
    // behind for it.
    EXPECT_EQ(Announce("c.txt", transfer), 0u);
    EXPECT_EQ(RecordOfTransfer(44), nullptr);
}

// Several transfers can be announced before the first block of any arrives, and a file can be
// opened while they wait: each form takes the record it was opened for.
TEST_F(DocTool, EachFormTakesTheRecordItWasOpenedFor) {
    Start();
    IDB_Put(1, kTransferTrackingRecord, "\x00\x00\x00\x01", 4, 0, 0);
    TransferRecord first = {};
    first.fileId = 41;
    std::strcpy(first.fileName, "first.flx");
    // Copied from the first, then given its own id and name, so nothing else distinguishes the two
    // transfers.
    TransferRecord second = first;
    second.fileId = 42;
    std::strcpy(second.fileName, "second.flx");
    for (TransferRecord* transfer : {&first, &second})
        Announce(transfer->fileName, *transfer);
    // Both records now wait without a form. A form that simply took the head of the list, or any
    // waiting record, would pick the wrong one in the steps below.
    DocumentRecord* early = RecordOfTransfer(41);
    DocumentRecord* late = RecordOfTransfer(42); // at the list head
    ASSERT_NE(early, nullptr);
    ASSERT_NE(late, nullptr);

    // A file opened meanwhile gets a record of its own.
    LoadDocumentFile(WriteFile("local.flx", 100).c_str());
    ASSERT_EQ(Frame().forms.size(), 1u);
    DocumentRecord* local = RecordOfForm(Frame().forms[0]->object);
    ASSERT_NE(local, nullptr);
    EXPECT_NE(local, early);
    EXPECT_NE(local, late);
    // Still without a matte, so the local file's form has not taken this record.
    EXPECT_EQ(late->matte, nullptr);

    // The earlier transfer's first block opens its form, which does not take the later record.
    FileMessage(16, {reinterpret_cast<intptr_t>(&first), 0x1000, 300});
    ASSERT_EQ(Frame().forms.size(), 2u);
    EXPECT_EQ(RecordOfForm(Frame().forms[1]->object), early);
    EXPECT_NE(early->matte, nullptr);
    EXPECT_NE(early->handle, nullptr);
    EXPECT_EQ(late->matte, nullptr);
    EXPECT_EQ(late->handle, nullptr);

    FileMessage(16, {reinterpret_cast<intptr_t>(&second), 0x1000, 300});
    ASSERT_EQ(Frame().forms.size(), 3u);
    EXPECT_EQ(RecordOfForm(Frame().forms[2]->object), late);
    EXPECT_NE(late->matte, nullptr);
    EXPECT_NE(late->matte, early->matte);
    // Both transfers are still running, and each id must still lead to the record made at its
    // announcement.
    EXPECT_EQ(RecordOfTransfer(41), early);
    EXPECT_EQ(RecordOfTransfer(42), late);
}

TEST_F(DocTool, DroppedAndOpenedFilesOfTheToolLoad) {
    Start();
    const std::string path = WriteFile("dropped.flx", 100);
    const std::string other = WriteFile("dropped.txt", 100);
    FileMessage(22, {reinterpret_cast<intptr_t>(other.c_str())});
    EXPECT_TRUE(Frame().forms.empty());
    // The same message as for the .txt file, so the extension alone decides that this one opens a
    // form.
    FileMessage(22, {reinterpret_cast<intptr_t>(path.c_str())});
    EXPECT_EQ(Frame().forms.size(), 1u);
    // Message 2 names the file by number, and the fake frame supplies the path for it. The path
    // ends in .flx in both calls below, so it is the type, 3 or 7, that decides; the handled one
    // returns its type.
    Frame().filePaths[0x99] = path;
    FileMessage(2, {0x99, 3}); // another type
    EXPECT_EQ(Frame().forms.size(), 1u);
    EXPECT_EQ(FileMessage(2, {0x99, 7}), 7);
    EXPECT_EQ(Frame().forms.size(), 2u);
}

TEST_F(DocTool, DeliveriesGoOnePerTickAndOnlyOnceTheirRecordIsThere) {
    Start();
    FakeForm* form = CreateForm();
    // Client database 1 keeps its records between runs: take ids no run stored yet.
    uint32_t id = 0x12340000;
    // Two neighbouring ids have to be free: id is stored further down, and id + 1 must stay absent
    // to the end. Stepping by two keeps the pairs from overlapping.
    while (IDB_Exists(1, id) != 0 || IDB_Exists(1, id + 1) != 0)
        id += 2;
    // The same record asked twice is delivered twice, one per tick.
    SendAtom(31, 19, &id, 4, form->formId);
    // Requests are not merged, so this one is queued beside the first and gets its own delivery.
    SendAtom(31, 19, &id, 4, form->formId);
    DeliveryStep();
    EXPECT_EQ(Recorder().Count("streamBegin"), 0u) << "the record has not arrived";
    // Eight bytes are stored, so each delivery shows up as one add of 8. The two queued requests
    // take one step each, and the third step finds nothing left to deliver.
    IDB_Put(1, id, "VQFO....", 8, 0, 0);
    DeliveryStep();
    EXPECT_EQ(DocumentOf(HandleOf(form))->adds, std::vector<uint32_t>{8});
    DeliveryStep();
    EXPECT_EQ(DocumentOf(HandleOf(form))->adds, (std::vector<uint32_t>{8, 8}));
    DeliveryStep();
    EXPECT_EQ(DocumentOf(HandleOf(form))->adds.size(), 2u);
    // A delivery whose stream does not open stays for the next tick.
    Recorder().answers["streamBegin"] = 0x747E;
    SendAtom(31, 19, &id, 4, form->formId);
    DeliveryStep();
    EXPECT_NE(Tool().deliveries, nullptr);
    Recorder().answers.clear();
    // With the failing answer removed, the request that was kept goes out without being sent
    // again.
    DeliveryStep();
    EXPECT_EQ(Tool().deliveries, nullptr);
    // A record disposed while queued leaves no node.
    const uint32_t missing = id + 1;
    SendAtom(31, 19, &missing, 4, form->formId);
    ASSERT_NE(Tool().deliveries, nullptr);
    // The requested record never arrives, so the request would wait on. Destroying the form's
    // window must take it from the queue, or a later step would work on a disposed record.
    DestroyWindow(form->parent);
    EXPECT_EQ(Tool().deliveries, nullptr);
    // Short data is no request.
    SendAtom(31, 19, &id, 3, form->formId);
    EXPECT_EQ(Tool().deliveries, nullptr);
}

TEST(DocumentVersion, DecodesTheNumberAfterTheMark) {
    struct Case {
        std::vector<uint8_t> data;
        uint16_t a;
        uint16_t b;
    };
    // The mark is followed by 21 bytes of 0x80, each saying that another follows, so the number
    // never ends within the data.
    std::vector<uint8_t> long21(4 + 21, 0x80);
    std::memcpy(long21.data(), "VQFO", 4);
    // Each byte after the mark adds seven bits, lowest first, and its high bit announces another:
    // 0xD8 0x01 is 88 + 128 = 216. Taking off 16 leaves 200. A number cut short or too large gives
    // 0 and 0, as does a missing mark: 0x20 after X would otherwise leave 16. The last case has
    // five groups of seven bits, 35 in all, which do not fit in 32.
    const Case cases[] = {
        {{'V', 'Q', 'F', 'O', 0xD8, 0x01}, 0, 200}, // 216 - 16
        {{'V', 'Q', 'F', 'O', 0x8F, 0x01}, 127, 0}, // 143 - 16
        {{'V', 'Q', 'F', 'O', 0x10}, 0, 0},
        {{'V', 'Q', 'F', 'O', 0xD8}, 0, 0}, // cut inside the number
        {long21, 0, 0},
        {{'V', 'Q', 'F'}, 0, 0},
        {{'X', 'Q', 'F', 'O', 0x20}, 0, 0},
        {{'V', 'Q', 'F', 'O', 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0, 0}, // above 32 bits
    };
    for (const Case& c : cases) {
        // Neither value is an expected result, so a zero found afterwards was written by the
        // handler.
        uint16_t a = 99;
        uint16_t b = 99;
        intptr_t args[16] = {reinterpret_cast<intptr_t>(c.data.data()),
                             static_cast<intptr_t>(c.data.size()), reinterpret_cast<intptr_t>(&a),
                             reinterpret_cast<intptr_t>(&b)};
        int32_t status = 0;
        DocumentInquiryHandler(0, &status, 0, args);
        // The inquiry succeeds for malformed data too; zeros in both outputs are the only sign
        // that no version was read.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(a, c.a) << c.data.size();
        EXPECT_EQ(b, c.b) << c.data.size();
    }
}
