// Input the tool does not control: names and blocks handed over by the frame or another process,
// cut short, left unterminated or longer than the tool's buffers.
#include "doctool_fixture.h"

#include "document_record.h"
#include "drops.h"
#include "tool_state.h"

#include <cstring>
#include <string>
#include <vector>

using namespace doctool_test;
using namespace foliotool;

TEST_F(DocTool, SaveAsTakesOnlyANameItCanHoldWhole) {
    Start();
    struct Case {
        const char* what;
        std::string data;    // the object's data, a terminator follows
        uint32_t dataLength; // as the frame states it; 0 when it states none
        std::string saved;   // the name saved to; empty: nothing saved
    };
    // Three characters of drive, 252 of name and 4 of extension make 259, so with its terminator
    // the longest name fills 260 bytes. One more character has to be refused whole, not cut.
    const std::string longest = "C:\\" + std::string(252, 'l') + ".flx"; // 259 characters
    // A stated length bounds the name even where no terminator stands: of C:\docs\b.flxTAIL only
    // the first 13 characters count. In the third case the terminator after 8 characters comes
    // first and wins. That string needs its explicit size of 13, or the constructor would stop at
    // the inner zero.
    const Case cases[] = {
        {"terminated", "C:\\docs\\a.flx", 0, "C:\\docs\\a.flx"},
        {"ends at the data's length", "C:\\docs\\b.flxTAIL", 13, "C:\\docs\\b.flx"},
        {"terminated within the length", std::string("C:\\c.flx\0junk", 13), 13, "C:\\c.flx"},
        {"the longest name", longest, 0, longest},
        {"one character more", longest + "x", 0, ""},
        {"far longer", std::string(600, 'n'), 0, ""},
        {"far longer, stated", std::string(600, 'n'), 600, ""},
    };
    FakeForm* form = CreateForm();
    DocumentRecord* record = RecordOfForm(form->object);
    ASSERT_NE(record, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().calls.clear();
        // Put back for each case, so that a refused name can be seen to leave the record as it
        // was.
        std::strcpy(record->name, "C:\\docs\\before.flx");
        std::vector<char> data(c.data.begin(), c.data.end());
        data.push_back('\0');
        form->record.data = data.data();
        form->record.dataLength = c.dataLength;
        form->record.resultCode = 0;
        int32_t status = 0;
        ObjectMessage(form, 20, &status);
        if (c.saved.empty()) {
            EXPECT_EQ(status, 2);
            EXPECT_EQ(Recorder().Count("saveDocument"), 0u);
            EXPECT_STREQ(record->name, "C:\\docs\\before.flx");
        } else {
            EXPECT_EQ(Recorder().CallsStartingWith("saveDocument"),
                      std::vector<std::string>{"saveDocument " + c.saved});
            EXPECT_EQ(form->record.resultCode, 1);
            EXPECT_EQ(record->name, c.saved);
        }
    }
    // The last case's vector ended with the loop, and the form's record must not go on pointing
    // into it.
    form->record.data = nullptr;
    form->record.dataLength = 0;
}

TEST_F(DocTool, AFormClosedWhileADropInsertsItsTextGetsNoLink) {
    Start();
    const char* closingCalls[] = {"insertText", "char ", "setSelectionRange"};
    for (const char* closing : closingCalls) {
        SCOPED_TRACE(closing);
        FakeForm* form = CreateForm(9);
        DocumentRecord* record = RecordOfForm(form->object);
        ASSERT_NE(record, nullptr);
        Recorder().calls.clear();
        CloseFormDuring(form, closing);
        // The form closes in the middle of this call and its record goes with it. The record
        // pointer is not used afterwards; the checks look the record up again through the form's
        // object.
        LinkSelection(record, "http://a/", "A page");
        Recorder().onCall = nullptr;
        EXPECT_EQ(form->parent, nullptr);
        EXPECT_EQ(RecordOfForm(form->object), nullptr);
        EXPECT_EQ(Recorder().Count("createHyperlink"), 0u);
    }
}

TEST_F(DocTool, EveryPrintDeletesThePrinterContextItWasGiven) {
    Start();
    struct Case {
        const char* what;
        const char* failingCall; // answers 0x3482; null: none fails
        int32_t status;
    };
    const Case cases[] = {
        {"printed", nullptr, 0},
        {"no default page", "getDefaultPage", 2},
        {"the print failed", "print", 2},
    };
    FakeForm* form = CreateForm();
    HDC printer = CreateCompatibleDC(nullptr);
    ASSERT_NE(printer, nullptr);
    Frame().printerDc = printer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder().answers.clear();
        if (c.failingCall != nullptr)
            Recorder().answers[c.failingCall] = 0x3482;
        // The list grows over the cases, so each print is measured against the count before it and
        // must add exactly one context, also when it fails.
        const size_t made = Frame().printerDcsMade.size();
        int32_t status = 0;
        ObjectMessage(form, 21, &status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(Frame().printerDcsMade.size(), made + 1);
        // GetObjectType returns 0 for a handle that is no longer valid, which shows that the
        // context was deleted.
        EXPECT_EQ(GetObjectType(Frame().printerDcsMade.back()), 0u) << "the context was kept";
    }
    // Taken from the frame before it is deleted, so the frame never holds a dead handle.
    Frame().printerDc = nullptr;
    DeleteDC(printer);
}

TEST_F(DocTool, AFormClosedWhileItsDocumentIsMadeAgainTakesNoData) {
    Start();
    FakeForm* form = CreateForm();
    static const char kData[] = "again";
    form->record.data = const_cast<char*>(kData);
    form->record.dataLength = 5;
    Recorder().calls.clear();
    bool made = false;
    // The form closes at the first setEditState after an initDocument, when the new document
    // exists but has no data yet. An edit state call before that does not count, and the parent
    // check keeps the form from being closed twice.
    Recorder().onCall = [form, &made](const std::string& call) {
        made = made || call.rfind("initDocument", 0) == 0;
        if (made && form->parent != nullptr && call.rfind("setEditState", 0) == 0)
            CloseForm(form);
    };
    int32_t status = 0;
    ObjectMessage(form, 3, &status);
    Recorder().onCall = nullptr;
    EXPECT_EQ(form->parent, nullptr);
    // The test made one form, so an empty list means that its record was disposed.
    EXPECT_EQ(Tool().records, nullptr);
    EXPECT_EQ(Recorder().Count("streamBegin"), 0u);
    EXPECT_EQ(Recorder().Count("streamAdd"), 0u);
    EXPECT_EQ(status, 2);
}
