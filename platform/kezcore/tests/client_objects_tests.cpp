// Forms opened from templates: objects and their records, template atoms, the session
// services, properties, resizing and closing; the document form's lookups, title and size; and
// the service console when it is on.
#include "builtins.h"
#include "client_objects.h"
#include "core_log.h"
#include "form_services.h"
#include "kezcore.h"
#include "record_store.h"
#include "service_console.h"
#include "service_link.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace kezcore_test;

namespace {

// Owner and size are copied at the time of the call, because a later resize changes the record.
// The record pointer itself is good only while its form is open.
struct ObjectEvent {
    unsigned message;
    ToolObjectRecord* record;
    uint32_t owner;
    int32_t currentWidth;
    int32_t currentHeight;
};
std::vector<ObjectEvent> g_objectEvents;

// Plays two tools in one handler and records each call before acting on it. On creation, owner 80
// makes a window and answers status 1, while owner 81 answers status 2 and leaves the record
// without a window. Anything else gets status 0.
intptr_t ObjectHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    auto* record = reinterpret_cast<ToolObjectRecord*>(args[0]);
    g_objectEvents.push_back({message & 0xFFFF, record, record->ownerToolId, record->currentWidth,
                              record->currentHeight});
    *status = 0;
    if ((message & 0xFFFF) == TOOL_OBJECT_CREATE) {
        if (record->ownerToolId == 81) {
            *status = 2;
        } else if (record->ownerToolId == 80) {
            // The window becomes a child of the form's window, at the place and size the record
            // asks for. Storing it in the record is what lets the form move it on a later resize.
            record->createdWindow =
                CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, record->x, record->y,
                                record->requestedWidth, record->requestedHeight,
                                record->parentWindow, nullptr, nullptr, nullptr);
            *status = 1;
        }
    }
    return 0;
}

// Holds its own copy of the atom's bytes, so the checks do not depend on the sender's buffer after
// the handler returns. The set and form fields are answers to inquiries made during the atom.
struct AtomEvent {
    AtomArgs args;
    std::vector<uint8_t> data;
    intptr_t set;
    intptr_t form;
};
std::vector<AtomEvent> g_atomEvents;

intptr_t AtomHandler(uint32_t, int32_t* status, intptr_t, intptr_t* args) {
    AtomEvent event = {};
    event.args = *reinterpret_cast<const AtomArgs*>(args);
    const auto* bytes = reinterpret_cast<const uint8_t*>(event.args.data);
    event.data.assign(bytes, bytes + event.args.length);
    int32_t ignored = 0;
    // Both inquiries must be made from inside the handler: the set is known only while an atom is
    // being delivered. The template test gets 70 here and 0 when it asks again after the form has
    // opened.
    event.set = kez::Send(1, 32, 17, &ignored, 0, 0, 0, event.args.formValue);
    event.form = kez::Send(1, 32, 26, &ignored, 0, 0, 0, event.args.formValue);
    g_atomEvents.push_back(event);
    *status = 1;
    return 0;
}

// DefFrameProcA takes the client window as an additional argument, so it cannot serve as a window
// procedure directly. This wrapper passes null for it.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefFrameProcA(window, nullptr, message, wParam, lParam);
}

// An MDI frame and client in the library's block, with the child class the forms use.
class FormTest : public ::testing::Test {
protected:
    // Builds what a form needs before it can open: a frame, an MDI client named in the shared
    // block, a child class and a folder for templates. The event lists are emptied before the
    // handlers go in, so each test starts with its own events only.
    void SetUp() override {
        StartLibraryOnce();
        // The fixture is set up once per test, but a window class can be registered only once
        // under a name in a process. The static initialiser runs the registration a single time.
        static const bool registered = [] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = FrameProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "KezFormTestFrame";
            RegisterClassA(&wc);
            wc.lpfnWndProc = DefMDIChildProcA;
            wc.lpszClassName = "Kez Child";
            RegisterClassA(&wc);
            return true;
        }();
        (void)registered;
        frame_ = CreateWindowExA(0, "KezFormTestFrame", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 800,
                                 600, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        CLIENTCREATESTRUCT create = {};
        client_ = CreateWindowExA(0, "MDIClient", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 780, 560,
                                  frame_, nullptr, GetModuleHandleA(nullptr), &create);
        SharedInfoBlock* block = kezcore::ClientBlock();
        block->clientWindow = client_;
        // Ten bytes are the nine characters of the class name and its terminator. The name must
        // match the class registered above.
        std::memcpy(block->childClass, "Kez Child", 10);
        forms_ = std::string(kezcore::ClientDirectory()) + "\\forms";
        CreateDirectoryA(forms_.c_str(), nullptr);
        kezcore::SetDatabaseDirectory(TempFolder());
        g_objectEvents.clear();
        g_atomEvents.clear();
        // Objects of kind 8 reach ObjectHandler whatever tool owns them, through the broadcast id,
        // and it tells owners apart by the record. Atoms of set 70 reach AtomHandler.
        ASSERT_TRUE(RegisterToolHandler(8, TOOL_ID_BROADCAST, ObjectHandler, nullptr, 0));
        ASSERT_TRUE(RegisterToolHandler(2, 70, AtomHandler, nullptr, 0));
    }
    void TearDown() override {
        UnregisterToolHandler(8, TOOL_ID_BROADCAST, ObjectHandler);
        UnregisterToolHandler(2, 70, AtomHandler);
        // The template files go first, because RemoveDirectoryA removes only an empty folder.
        for (const std::string& file : files_)
            DeleteFileA(file.c_str());
        RemoveDirectoryA(forms_.c_str());
        // Cleared before the frame is destroyed, since the client window dies with it and the
        // block would keep a dead handle.
        kezcore::ClientBlock()->clientWindow = nullptr;
        DestroyWindow(frame_);
        kezcore::SetDatabaseDirectory(std::string());
    }
    // Writes a template where the library looks for it: the id as eight hexadecimal digits, so
    // 0xabcd becomes 0000abcd.frm. Binary mode keeps the line ends as given; text mode would turn
    // each "\r\n" into "\r\r\n". The path is remembered for TearDown.
    void Template(uint32_t id, const std::string& text) {
        char name[32];
        std::snprintf(name, sizeof name, "\\%08x.frm", id);
        files_.push_back(forms_ + name);
        std::ofstream(files_.back(), std::ios::binary) << text;
    }
    // Wraps the property services: the tests pass message 5 to store and 10 to read. The low word
    // of width is the number of bytes to store, so 0x10002 stores two.
    intptr_t Property(int message, intptr_t object, intptr_t key, const void* value, intptr_t width,
                      int32_t* status) {
        return kez::Send(1, 2, message, status, key, 0, object, value, width);
    }

    HWND frame_ = nullptr;
    HWND client_ = nullptr;
    std::string forms_;
    std::vector<std::string> files_;
};

// Follows one form through its whole life: opening, atoms, properties, a resize and closing. The
// later parts use the handles and records found by the earlier ones, so their order matters.
TEST_F(FormTest, ATemplateOpensWithItsObjectsAndAtoms) {
    Template(0xabcd, "form 200 100 Test form\r\n"
                     "object a 8 80 0 0 0 0\r\n"
                     "object b 9 81 10 10 50 40\r\n"
                     "atom 70 3 a hex:0102\r\n"
                     "atom 70 4 - \"text\"\r\n");
    // Log checks count only lines written after this mark, which keeps lines of earlier tests out
    // of them.
    const size_t mark = LogLineCount();
    const uint32_t form = kezcore::OpenForm(0xabcd, 0);
    ASSERT_NE(form, 0u);
    HWND window = kezcore::FormWindow(form);
    ASSERT_NE(window, nullptr);
    const auto opened = LogLinesSince(mark, "FORM open ");
    ASSERT_EQ(opened.size(), 1u);
    // The form was opened with value 0, so the library picked the value and the test learns it
    // from the log. "FORM open " is ten characters long, and stoul stops at the space before the
    // template id.
    const uint32_t value = static_cast<uint32_t>(std::stoul(opened[0].substr(10)));
    EXPECT_EQ(opened[0], "FORM open " + std::to_string(value) + " 0000abcd");
    EXPECT_EQ(kezcore::FormOfValue(value), form);
    EXPECT_EQ(LogLinesSince(mark, "FORM object b of " + std::to_string(value)).size(), 1u);

    ASSERT_EQ(g_objectEvents.size(), 2u);
    const uint32_t a = kezcore::ObjectOfForm(form, "a");
    const uint32_t b = kezcore::ObjectOfForm(form, "b");
    ToolObjectRecord* recordA = kezcore::ObjectRecord(a);
    ToolObjectRecord* recordB = kezcore::ObjectRecord(b);
    ASSERT_NE(recordA, nullptr);
    EXPECT_EQ(recordA->kind, 8);
    EXPECT_EQ(recordA->parentWindow, window);
    EXPECT_EQ(recordA->formObject, static_cast<intptr_t>(form));
    // Object a asks for 0 by 0 in the template and gets the whole client area, while b asks for 50
    // by 40 and keeps its own width.
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(recordA->requestedWidth, client.right);
    EXPECT_EQ(recordA->requestedHeight, client.bottom);
    EXPECT_NE(recordA->createdWindow, nullptr);
    EXPECT_EQ(recordA->styleBits, static_cast<uint32_t>(WS_VISIBLE)) << "the tools show it";
    EXPECT_EQ(recordB->createdWindow, nullptr);
    EXPECT_EQ(recordB->requestedWidth, 50);
    EXPECT_EQ(recordB->kind, 9);

    ASSERT_EQ(g_atomEvents.size(), 2u);
    // The template names an atom's object by its name: "a" arrives as that object's handle and "-"
    // as 0. Quoted text arrives without a terminator, so "text" is four bytes.
    EXPECT_EQ(g_atomEvents[0].args.formValue, static_cast<intptr_t>(value));
    EXPECT_EQ(g_atomEvents[0].args.objectId, static_cast<intptr_t>(a));
    EXPECT_EQ(g_atomEvents[0].data, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(g_atomEvents[0].set, 70);
    EXPECT_EQ(g_atomEvents[0].form, static_cast<intptr_t>(form));
    EXPECT_EQ(g_atomEvents[1].args.objectId, 0);
    EXPECT_EQ(g_atomEvents[1].data, (std::vector<uint8_t>{'t', 'e', 'x', 't'}));
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 32, 17, &status, 0, 0, 0, value), 0); // outside an atom
    EXPECT_EQ(status, 1);

    // Properties hold up to 8 bytes on live objects only.
    const size_t properties = kezcore::LiveProperties();
    // The value needs five bytes, so it shows that more than 32 bits survive a store and a read.
    // Stored with a width of two, only its low bytes 9A 78 are kept, and it reads back as 0x789A.
    const int64_t wide = 0x123456789A;
    EXPECT_EQ(Property(5, a, 104, &wide, 0x10008, &status), 1);
    EXPECT_EQ(Property(10, a, 104, nullptr, 0, &status), static_cast<intptr_t>(wide));
    EXPECT_EQ(Property(10, a, 105, nullptr, 0, &status), 0);
    EXPECT_EQ(Property(5, form, 1, &wide, 0x10002, &status), 1);
    EXPECT_EQ(Property(10, form, 1, nullptr, 0, &status), 0x789A);
    // Nine bytes are one too many and give status 2; the call after it names an object that does
    // not exist. Neither leaves a property behind, so the count grows by two: key 104 on a and key
    // 1 on the form.
    EXPECT_EQ(Property(5, a, 106, &wide, 0x10009, &status), 0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(Property(5, 0x7FFFFFF0, 1, &wide, 0x10004, &status), 0);
    EXPECT_EQ(kezcore::LiveProperties(), properties + 2);

    // A resize reaches every object; a created window follows its object.
    g_objectEvents.clear();
    // SetWindowPos sends its size messages before it returns, so the events are there without
    // pumping. 400 by 300 is the outer size, which is why the client area is read again for the
    // expected numbers.
    SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(window, &client);
    // There are two objects, so at least two events must come; the exact number is left open, and
    // the last one is checked for the resize message.
    ASSERT_GE(g_objectEvents.size(), 2u);
    EXPECT_EQ(g_objectEvents.back().message, 12u);
    EXPECT_EQ(recordA->currentWidth, client.right);
    EXPECT_EQ(recordA->currentHeight, client.bottom);
    EXPECT_EQ(recordB->currentWidth, 50);
    RECT created = {};
    GetClientRect(recordA->createdWindow, &created);
    EXPECT_EQ(created.right, client.right);

    // Closing tells every object, then drops their properties and handles.
    g_objectEvents.clear();
    const size_t closeMark = LogLineCount();
    // Both objects must hear message 1 and nothing else. After this call recordA and recordB must
    // not be read any more, as the handles no longer lead to a record.
    EXPECT_TRUE(kezcore::CloseFormOfValue(value));
    ASSERT_EQ(g_objectEvents.size(), 2u);
    EXPECT_EQ(g_objectEvents[0].message, 1u);
    EXPECT_EQ(g_objectEvents[1].message, 1u);
    EXPECT_EQ(LogLinesSince(closeMark, "FORM close "),
              std::vector<std::string>{"FORM close " + std::to_string(value)});
    // The count is back where it stood before the two stores, so closing dropped the form's own
    // property as well as the object's.
    EXPECT_EQ(kezcore::LiveProperties(), properties);
    EXPECT_EQ(kezcore::LiveForms(), 0u);
    EXPECT_EQ(kezcore::ObjectRecord(a), nullptr);
    EXPECT_EQ(Property(10, a, 104, nullptr, 0, &status), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(kezcore::CloseFormOfValue(value));
}

TEST_F(FormTest, TheFrameServiceOpensATemplateWithTheCallersFormValue) {
    Template(0xabce, "form 200 100 Opened by a tool\r\n");
    int32_t status = 0;
    // This service answers whether a template can be opened: 0xabce was written above, 0xabcf has
    // no file.
    EXPECT_EQ(kez::Send(1, 2, 0, &status, 0xabce, 0, 0), 1);
    EXPECT_EQ(kez::Send(1, 2, 0, &status, 0xabcf, 0, 0), 0);
    const uint32_t value = IDB_GetGID();
    // The value goes in last and a handle comes back. The two are different numbers for one form,
    // and message 43 turns the value into the handle.
    const intptr_t form = kez::Send(1, 1, 247, &status, 2, 0xabce, 0, 0, value);
    ASSERT_NE(form, 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(kez::Send(1, 1, 43, &status, value, 1), form);
    EXPECT_EQ(kezcore::FormOfValue(value), static_cast<uint32_t>(form));
    // A value in use, a missing template, another kind and no value open nothing.
    EXPECT_EQ(kez::Send(1, 1, 247, &status, 2, 0xabce, 0, 0, value), 0);
    // The next calls use value + 1, which is free, so that each is refused for its own cause and
    // not because the value is taken. The last check shows that none of them left a form under it.
    EXPECT_EQ(kez::Send(1, 1, 247, &status, 2, 0xabcf, 0, 0, value + 1), 0);
    EXPECT_EQ(kez::Send(1, 1, 247, &status, 3, 0xabce, 0, 0, value + 1), 0);
    EXPECT_EQ(kez::Send(1, 1, 247, &status, 2, 0xabce, 0, 0, 0), 0);
    EXPECT_EQ(kez::Send(1, 1, 43, &status, value + 1, 1), 0);
    // The download manager is built in.
    const uint32_t manager = IDB_GetGID();
    // No template was written for this id, so opening it shows that the library carries its own.
    const intptr_t managerForm = kez::Send(1, 1, 247, &status, 2, 2101777, 0, 0, manager);
    ASSERT_NE(managerForm, 0);
    char title[64] = {};
    GetWindowTextA(kezcore::FormWindow(static_cast<uint32_t>(managerForm)), title, sizeof title);
    EXPECT_STREQ(title, "Download Manager");
    EXPECT_TRUE(kezcore::CloseFormOfValue(manager));
    EXPECT_TRUE(kezcore::CloseFormOfValue(value));
    EXPECT_EQ(kez::Send(1, 1, 43, &status, value, 1), 0);
}

TEST_F(FormTest, BadTemplatesAreRefused) {
    // Each text breaks one rule: no form line, a width that is no number, a negative object width,
    // a kind of 99999, an odd number of hexadecimal digits, a quote left open and an unknown word.
    // Each must open nothing and log exactly one line.
    const char* bad[] = {
        "",
        "form x 100 t\r\n",
        "form 100 100 t\r\nobject a 8 80 0 0 -1 0\r\n",
        "form 100 100 t\r\nobject a 99999 80 0 0 0 0\r\n",
        "form 100 100 t\r\natom 70 3 a hex:0\r\n",
        "form 100 100 t\r\natom 70 3 a \"open\r\n",
        "form 100 100 t\r\nwhatever\r\n",
    };
    uint32_t id = 0x100;
    for (const char* text : bad) {
        // The id rises before each use, so the seven texts go to separate files, 0x101 to 0x107,
        // and none is read in place of another.
        Template(++id, text);
        const size_t mark = LogLineCount();
        EXPECT_EQ(kezcore::OpenForm(id, 0), 0u) << text;
        EXPECT_EQ(LogLinesSince(mark, "FORM template").size(), 1u) << text;
    }
    EXPECT_EQ(kezcore::OpenForm(0xFFFF, 0), 0u); // no file
    EXPECT_EQ(kezcore::LiveForms(), 0u);
    // A form value in use is not taken twice.
    Template(0x200, "form 10 10 t\r\n");
    const uint32_t form = kezcore::OpenForm(0x200, 9999);
    ASSERT_NE(form, 0u);
    EXPECT_EQ(kezcore::OpenForm(0x200, 9999), 0u);
    EXPECT_TRUE(kezcore::CloseFormOfValue(9999));
}

// Sends a script to the link window and checks that it runs after the message has returned, line
// by line, up to the first line that fails. The record commands on both sides of the bad line show
// where it stopped.
TEST_F(FormTest, TheConsoleRunsScriptsLaterAndStopsAtAFailingLine) {
    const std::string ini = std::string(kezcore::ClientDirectory()) + "\\wkez.ini";
    WritePrivateProfileStringA("wkez", "ServiceConsole", "1", ini.c_str());
    Template(0x300, "form 50 50 Console\r\nobject o 8 80 0 0 0 0\r\n");
    HWND link = kezcore::ServiceLinkWindow();
    const std::string script = "record 0x99 \"abc\"\n"
                               "form 00000300 4242\n"
                               "atom 70 9 4242 o hex:0A0B\n"
                               "object 4242 o 2 \"payload\"\n"
                               "close 4242\n"
                               "bogus line\n"
                               "record 0x9A \"x\"\n";
    // WM_COPYDATA carries the length apart from the text, so the terminator is not counted. The
    // receiver may use the buffer only during the send and has to copy what it runs later.
    COPYDATASTRUCT data = {kezcore::kConsoleCode, static_cast<DWORD>(script.size()),
                           const_cast<char*>(script.data())};
    const size_t mark = LogLineCount();
    g_atomEvents.clear();
    EXPECT_EQ(SendMessageA(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
    EXPECT_FALSE(IDB_Exists(1, 0x99)); // not inside the message
    // The failure line is the last thing this script can log, so once it appears the earlier
    // commands are done and their results can be checked.
    EXPECT_TRUE(PumpUntil([&] { return !LogLinesSince(mark, "CONSOLE failed").empty(); }, 10000));
    EXPECT_TRUE(IDB_Exists(1, 0x99));
    EXPECT_FALSE(IDB_Exists(1, 0x9A));
    // The numbers are what the fixture's handlers answered: AtomHandler sets status 1, while
    // ObjectHandler sets 0 for anything but a creation.
    EXPECT_EQ(LogLinesSince(mark, "ATOM "),
              std::vector<std::string>{"ATOM 70/9 status 1 result 0"});
    ASSERT_EQ(g_atomEvents.size(), 1u);
    EXPECT_EQ(g_atomEvents[0].args.formValue, 4242);
    EXPECT_EQ(g_atomEvents[0].data, (std::vector<uint8_t>{10, 11}));
    EXPECT_EQ(LogLinesSince(mark, "OBJECT "),
              std::vector<std::string>{"OBJECT 2 status 0 code 0 length 0"});
    EXPECT_EQ(LogLinesSince(mark, "FORM close 4242").size(), 1u);
    EXPECT_EQ(LogLinesSince(mark, "CONSOLE failed: unknown command: bogus line").size(), 1u);
    DeleteFileA(ini.c_str());
}

constexpr intptr_t kDocumentTemplate = 0x28CB8A;

SIZE ClientSize(HWND window) {
    RECT area = {};
    GetClientRect(window, &area);
    return {area.right - area.left, area.bottom - area.top};
}

std::string Title(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// The document template also opens without a file. Opening it with value 4711 gives a form of 600
// by 400 with one object that fills it, and the lookups must then agree on the handle.
TEST_F(FormTest, TheDocumentFormIsFoundByItsValueEveryWay) {
    int32_t status = 0;
    EXPECT_NE(kez::Send(1, 2, 0, &status, kDocumentTemplate, 0, 0), 0);
    const intptr_t form = kez::Send(1, 1, 247, &status, 2, kDocumentTemplate, 0, 0, 4711);
    ASSERT_NE(form, 0);
    HWND window = kezcore::FormWindow(static_cast<uint32_t>(form));
    const SIZE size = ClientSize(window);
    EXPECT_EQ(size.cx, 600);
    EXPECT_EQ(size.cy, 400);
    ASSERT_EQ(g_objectEvents.size(), 1u);
    EXPECT_EQ(g_objectEvents[0].record->kind, 8);
    EXPECT_EQ(g_objectEvents[0].owner, 80u);
    EXPECT_EQ(g_objectEvents[0].currentWidth, 600);
    EXPECT_EQ(g_objectEvents[0].currentHeight, 400);
    // The calls are made while the table is being built, from top to bottom and with the form
    // still open. The loop after it only compares, so a failing row does not keep the others from
    // being checked.
    const struct {
        const char* name;
        intptr_t answer;
        intptr_t expected;
    } cases[] = {
        {"43", kez::Send(1, 1, 43, &status, 4711, 1), form},
        {"250", kez::Send(1, 1, 250, &status, 2, 4711), form},
        {"250 by another kind", kez::Send(1, 1, 250, &status, 3, 4711), 0},
        {"250 of no form", kez::Send(1, 1, 250, &status, 2, 4712), 0},
        {"32/18", kez::Send(1, 32, 18, &status, 0, 0, 0, 4711), form},
        {"32/18 of no form", kez::Send(1, 32, 18, &status, 0, 0, 0, 4712), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.name;
    EXPECT_TRUE(kezcore::CloseFormHandle(static_cast<uint32_t>(form)));
    EXPECT_EQ(kez::Send(1, 1, 250, &status, 2, 4711), 0);
}

// The name is given before the form exists, and the next document form to open takes it, cut to
// its last path part. The second form therefore falls back to "Document".
TEST_F(FormTest, TheDocumentsNameLoadingAndReceivedBytesShowInTheTitle) {
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 1, 273, &status, 32, "C:\\docs\\welcome.flx"), 1);
    const intptr_t form = kez::Send(1, 1, 247, &status, 2, kDocumentTemplate, 0, 0, 4721);
    ASSERT_NE(form, 0);
    HWND window = kezcore::FormWindow(static_cast<uint32_t>(form));
    EXPECT_EQ(Title(window), "welcome.flx");
    // The name serves one form only.
    const intptr_t second = kez::Send(1, 1, 247, &status, 2, kDocumentTemplate, 0, 0, 4722);
    EXPECT_EQ(Title(kezcore::FormWindow(static_cast<uint32_t>(second))), "Document");

    // The steps build on one another and cannot be reordered: 100 bytes and then 28 make the 128
    // that stay in the title after loading ends. The last two are refused and must leave the title
    // and the loading state as they were.
    const struct {
        const char* step;
        int message;
        intptr_t how, target, count, flag;
        intptr_t answer;
        const char* title;
        bool loading;
    } steps[] = {
        {"loading", 274, 2, 4721, 0, 1, 1, "welcome.flx (loading)", true},
        {"bytes by value", 287, 6, 4721, 100, 0, 1, "welcome.flx [100 bytes] (loading)", true},
        {"bytes by form", 287, 16, form, 28, 0, 1, "welcome.flx [128 bytes] (loading)", true},
        {"loaded", 274, 2, 4721, 0, 0, 1, "welcome.flx [128 bytes]", false},
        {"no such form", 274, 2, 4799, 0, 1, 0, "welcome.flx [128 bytes]", false},
        {"negative count", 287, 6, 4721, -5, 0, 0, "welcome.flx [128 bytes]", false},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.step);
        // 274 takes its flag last; 287 its count after a flag of its own.
        const intptr_t answer = c.message == 274
                                    ? kez::Send(1, 1, 274, &status, c.how, c.target, 0, 0, c.flag)
                                    : kez::Send(1, 1, 287, &status, c.how, c.target, 1, c.count, 0);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(Title(window), c.title);
        EXPECT_EQ(kezcore::FormLoading(static_cast<uint32_t>(form)), c.loading);
    }
    EXPECT_EQ(kez::Send(1, 1, 273, &status, 32, nullptr), 0);
    EXPECT_TRUE(kezcore::CloseFormHandle(static_cast<uint32_t>(form)));
    EXPECT_TRUE(kezcore::CloseFormHandle(static_cast<uint32_t>(second)));
    // A handle of a closed form is refused, so late bytes change nothing.
    EXPECT_EQ(kez::Send(1, 1, 287, &status, 16, form, 0, 28, 0), 0);
}

TEST_F(FormTest, TheClientAreaTakesTheSizeAskedThroughTheFormOrItsObject) {
    int32_t status = 0;
    const intptr_t form = kez::Send(1, 1, 247, &status, 2, kDocumentTemplate, 0, 0, 4731);
    ASSERT_NE(form, 0);
    HWND window = kezcore::FormWindow(static_cast<uint32_t>(form));
    const uint32_t object = kezcore::ObjectOfForm(static_cast<uint32_t>(form), "document");
    ASSERT_NE(object, 0u);
    // The first number says what the target is: 16 a form handle, 17 an object handle. The last
    // two rows fail, one for an unknown first number and one for a handle that does not exist.
    const struct {
        intptr_t how;
        intptr_t target;
        int wide, high;
        intptr_t answer;
    } cases[] = {
        {16, form, 500, 300, 1},
        {17, static_cast<intptr_t>(object), 640, 420, 1},
        {3, form, 200, 100, 0},
        {16, 987654, 200, 100, 0},
    };
    // Carries the size over from row to row. A refused request must leave the previous size, so
    // after 640 by 420 both 200 by 100 rows still expect 640 by 420.
    SIZE expected = ClientSize(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wide);
        // The height travels in the low word and the width in the high word: 500 by 300 is sent as
        // 0x01F4012C.
        EXPECT_EQ(kez::Send(1, 1, 282, &status, c.how, c.target, 0, 0, MAKELONG(c.high, c.wide)),
                  c.answer);
        if (c.answer != 0)
            expected = {c.wide, c.high};
        const SIZE size = ClientSize(window);
        EXPECT_EQ(size.cx, expected.cx);
        EXPECT_EQ(size.cy, expected.cy);
    }
    EXPECT_TRUE(kezcore::CloseFormHandle(static_cast<uint32_t>(form)));
}

// The answer is the very address held in the block, not a copy. Without a palette the answer is 0,
// yet status is still 1, so a caller has to check the result itself.
TEST_F(FormTest, ThePaletteIsTheFramesBlock) {
    LOGPALETTE palette = {0x300, 1, {{1, 2, 3, 0}}};
    SharedInfoBlock* block = kezcore::ClientBlock();
    block->paletteBlock = &palette;
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 1, 301, &status, 32), reinterpret_cast<intptr_t>(&palette));
    // The palette lives on this test's stack, so the block must let go of it before the test
    // returns.
    block->paletteBlock = nullptr;
    EXPECT_EQ(kez::Send(1, 1, 301, &status, 32), 0);
    EXPECT_EQ(status, 1);
}

const char kAnswer[] = "document bytes";

// Answers message 11 for objects of owner 80 by filling the record. The data points to a constant
// that outlives the call, and its length of 14 leaves the terminator out.
intptr_t AnswerWithData(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    auto* record = reinterpret_cast<ToolObjectRecord*>(args[0]);
    if ((message & 0xFFFF) != 11 || record->ownerToolId != 80)
        return 0;
    record->resultCode = 521;
    record->data = const_cast<char*>(kAnswer);
    record->dataLength = sizeof kAnswer - 1;
    *status = 1;
    return 0;
}

TEST_F(FormTest, AnObjectsAnswerIsLoggedWithItsCodeAndItsDataKeptInAFile) {
    int32_t status = 0;
    ASSERT_NE(kez::Send(1, 1, 247, &status, 2, kDocumentTemplate, 0, 0, 4741), 0);
    // Registered after the form has opened, so the object's creation is handled by ObjectHandler
    // alone.
    ASSERT_TRUE(RegisterToolHandler(8, TOOL_ID_BROADCAST, AnswerWithData, nullptr, 0));
    const std::string file =
        std::string(kezcore::ClientDirectory()) + "\\service\\out\\4741-document.bin";
    // A file left by an earlier run would let the check below succeed without a write.
    DeleteFileA(file.c_str());
    const size_t mark = LogLineCount();
    EXPECT_TRUE(kezcore::RunConsoleScript("object 4741 document 2 hex:0102"));
    EXPECT_TRUE(kezcore::RunConsoleScript("object 4741 document 11"));
    // Asks again with message 2 after an answer with data: the code and length must be back at 0,
    // so one command's answer does not show up in the next one's log line. The file must still
    // hold the bytes of message 11.
    EXPECT_TRUE(kezcore::RunConsoleScript("object 4741 document 2"));
    EXPECT_EQ(LogLinesSince(mark, "OBJECT "),
              (std::vector<std::string>{"OBJECT 2 status 0 code 0 length 0",
                                        "OBJECT 11 status 1 code 521 length 14",
                                        "OBJECT 2 status 0 code 0 length 0"}));
    const auto lines = ReadLines(file);
    EXPECT_EQ(lines, std::vector<std::string>{kAnswer});
    EXPECT_TRUE(UnregisterToolHandler(8, TOOL_ID_BROADCAST, AnswerWithData));
    DeleteFileA(file.c_str());
    EXPECT_TRUE(kezcore::CloseFormOfValue(4741));
}

} // namespace

namespace {

struct ManualDrop {
    WPARAM phase;
    std::vector<uint8_t> block; // the fixed part and the target with its terminator
};
std::vector<ManualDrop> g_manualDrops;
// The procedure that ManualDropWindow replaced. There is one slot, so only one window at a time
// may be taken over, and its procedure must be put back before the next.
WNDPROC g_objectProc;

// Stands in for a tool's window procedure: it keeps a copy of a drop's block and passes other
// messages to the procedure it replaced, so the window goes on working.
LRESULT CALLBACK ManualDropWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // RegisterWindowMessageA gives the same number for the same name, which is how sender and
    // receiver agree on the message.
    if (message == RegisterWindowMessageA("_Kez_ManWD")) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(lParam);
        // The block has no length field. The fixed part takes 132 bytes and the target follows
        // with its terminator, so "t.htm" makes 138 bytes.
        const size_t length = 132 + std::strlen(reinterpret_cast<const char*>(bytes + 132)) + 1;
        g_manualDrops.push_back({wParam, std::vector<uint8_t>(bytes, bytes + length)});
        // The answer depends on the phase, so the log shows that this window's own result came
        // back: 42 for phase 2, 40 for phase 0.
        return static_cast<LRESULT>(40 + wParam);
    }
    return CallWindowProcA(g_objectProc, window, message, wParam, lParam);
}

// Drives the mandrop command in three parts: drops that must arrive with the right block, lines
// that must be refused, and the choice between the object's window and a child lying over it.
TEST_F(FormTest, AWindowDropSendsItsBlockToTheObjectsWindow) {
    ASSERT_NE(kezcore::OpenForm(kDocumentTemplate, 4751), 0u);
    HWND window =
        kezcore::WindowOfObject(kezcore::ObjectOfForm(kezcore::FormOfValue(4751), "document"));
    ASSERT_NE(window, nullptr);
    g_objectProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ManualDropWindow)));
    g_manualDrops.clear();
    const std::string longText(200, 'd');
    const struct {
        const char* name;
        std::string line;
        WPARAM phase;
        std::string description; // as the block holds it in bytes 4 to 131
        std::string target;
    } cases[] = {
        {"phase 2", "mandrop 4751 document 2 \"The Y page\" \"http://x/y.htm\"", 2, "The Y page",
         "http://x/y.htm"},
        {"phase 0, empty texts", "mandrop 4751 document 0 \"\" \"\"", 0, "", ""},
        {"a description cut at 128 bytes", "mandrop 4751 document 2 \"" + longText + "\" \"t.htm\"",
         2, std::string(128, 'd'), "t.htm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_manualDrops.clear();
        const size_t mark = LogLineCount();
        ASSERT_TRUE(kezcore::RunConsoleScript(c.line));
        ASSERT_EQ(g_manualDrops.size(), 1u);
        const ManualDrop& drop = g_manualDrops[0];
        EXPECT_EQ(drop.phase, c.phase);
        // Read by length and not up to a null: a description of 128 characters or more fills the
        // field and leaves no terminator in it. Shorter ones must be padded with zeros to the end.
        const std::string fixed(reinterpret_cast<const char*>(drop.block.data() + 4), 128);
        EXPECT_EQ(fixed, c.description + std::string(128 - c.description.size(), '\0'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(drop.block.data() + 132)), c.target);
        EXPECT_EQ(LogLinesSince(mark, "MANDROP "),
                  std::vector<std::string>{"MANDROP document phase " + std::to_string(c.phase) +
                                           " result " + std::to_string(40 + c.phase)});
        // The block names a drop object of kind 2 that holds both texts whole.
        uint32_t object = 0;
        std::memcpy(&object, drop.block.data(), 4);
        int32_t status = 0;
        EXPECT_EQ(kez::Send(1, 24, 6, &status, object), 2);
        auto* target = reinterpret_cast<char*>(kez::Send(1, 24, 2, &status, object, 0, 0));
        auto* description = reinterpret_cast<char*>(kez::Send(1, 24, 29, &status, object, 0));
        ASSERT_NE(target, nullptr);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(std::string(target), c.target);
        EXPECT_EQ(std::string(description),
                  c.line.find(longText) != std::string::npos ? longText : c.description);
        // Both texts belong to the caller, who has to free them. The tag given here only appears
        // in the log line of a refused free.
        TagFree("url", target);
        TagFree("url", description);
    }
    const char* refused[] = {
        "mandrop 4751 document 2 \"a\"",           // one text
        "mandrop 4751 document 70000 \"a\" \"b\"", // a phase beyond 16 bits
        "mandrop 4751 nothing 2 \"a\" \"b\"",      // no such object
        "mandrop 4799 document 2 \"a\" \"b\"",     // no such form
        "mandrop 4751 document two \"a\" \"b\"",   // no phase
    };
    // Emptied once before the loop, so one check after it shows that none of the refused lines
    // reached the window.
    g_manualDrops.clear();
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(kezcore::RunConsoleScript(line));
    }
    EXPECT_TRUE(g_manualDrops.empty());
    // The object's own procedure goes back first, because the child taken over next uses the same
    // slot. From here on a drop is recorded only if it reaches the child.
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_objectProc));
    // A drop lands where the pointer would be, at the object's centre: on a visible child that
    // covers it, as a tool's view inside its frame window.
    RECT area = {};
    GetClientRect(window, &area);
    HWND inner = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, area.right,
                                 area.bottom, window, nullptr, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    g_objectProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ManualDropWindow)));
    g_manualDrops.clear();
    EXPECT_TRUE(kezcore::RunConsoleScript("mandrop 4751 document 2 \"In\" \"in.htm\""));
    EXPECT_EQ(g_manualDrops.size(), 1u);
    // Hidden, it is passed over.
    ShowWindow(inner, SW_HIDE);
    g_manualDrops.clear();
    EXPECT_TRUE(kezcore::RunConsoleScript("mandrop 4751 document 2 \"In\" \"in.htm\""));
    EXPECT_TRUE(g_manualDrops.empty());
    SetWindowLongPtrA(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_objectProc));
    EXPECT_TRUE(kezcore::CloseFormOfValue(4751));
}

} // namespace
