// The preferences module: its page over the host's resource database, the Run value, the
// records it reads and writes, the font and colour dialogs, the samples and its control class.
#include "dib_canvas.h"
#include "font_colour.h"
#include "heap_failure.h"
#include "other_thread.h"
#include "prefs_module.h"
#include "prefs_page.h"
#include "prefs_records.h"
#include "prefs_seam.h"
#include "prefs_sheet.h"
#include "sample_format.h"
#include "test_host.h"
#include "tvewin.h"
#include "velocore.h"
#include "velocore_test.h"
#include "veloui.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <cstring>
#include <map>
#include <new>
#include <string>

namespace {

using auxui::AccountRecord;
using auxui::AppearanceRecord;

// This key lies under HKEY_CURRENT_USER beside the real Run key and is put into the seam as
// runKey, so the tests that open the module in this process never touch the user's own startup
// entries. The test that loads the DLL is the exception and works on the real key.
const char kTestRunKey[] = "Software\\folio-tests\\Run";

// Any failure of the read comes back as "<absent>", including a value longer than the 1024-byte
// buffer. The text ends at its first zero byte, so bytes stored after one are not seen here.
std::string RunValue(const char* name) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer, type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, kTestRunKey, name, RRF_RT_ANY, &type, buffer, &size) !=
        ERROR_SUCCESS)
        return "<absent>";
    return std::string(buffer);
}

// size 0 stores the text with its terminator.
void SetRunValue(const char* name, const char* value, DWORD size = 0) {
    // Creating the key rather than opening it lets the first test on a fresh account write to it.
    // A null value deletes the entry. An explicit size is passed on as given, which is how a test
    // stores text without its terminator or with bytes behind an embedded zero.
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kTestRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
    if (value == nullptr)
        RegDeleteValueA(key, name);
    else
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       size != 0 ? size : static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
}

// Copies the raw object bytes, so the record must be a plain, trivially copyable struct. The host
// then answers with exactly these bytes, padding included.
template <class T> void Script(std::vector<uint8_t>& bytes, const T& record) {
    bytes.assign(reinterpret_cast<const uint8_t*>(&record),
                 reinterpret_cast<const uint8_t*>(&record) + sizeof record);
}

// The baseline that tests vary. Its 13 points show as 12 in the sample, 133 selects button 422,
// options 0 and 2 tick 263 and 265, and option 5 at 0 ticks 267 because that box is inverted.
AppearanceRecord Appearance() {
    AppearanceRecord a{};
    a.options[0] = 1;
    a.options[2] = 1;
    a.background = RGB(255, 255, 255);
    a.textColour = RGB(0, 0, 0);
    a.points = 13;
    std::strcpy(a.face, "Arial");
    a.magnification = 133;
    a.option5 = 0;
    return a;
}

// The module's logic opened in this process over the host and its sheet.
class Prefs : public testing::Test {
protected:
    // The host and the sheet already exist here, being members. The seam and both records are set
    // before Open, so a test that needs other values scripts them again before it asks for the
    // page.
    void SetUp() override {
        auxui::Seam().runKey = kTestRunKey;
        auxui::Seam().chooseColor = nullptr;
        auxui::Seam().chooseFont = nullptr;
        SetRunValue("qim", nullptr);
        AccountRecord account{};
        std::strcpy(account.text, "me");
        account.firstOption = 1;
        account.secondOption = 1;
        Script(host.accountRecord, account);
        Script(host.appearanceRecord, Appearance());
    }
    // A module left open is closed before the Run value and the seam it works with are put back. A
    // test that stops early on a failed ASSERT still comes through here.
    void TearDown() override {
        if (open)
            Close();
        SetRunValue("qim", nullptr);
        auxui::Seam() = auxui::PrefsSeam{};
    }
    // The flag is raised only after the module has opened, so TearDown never closes one that did
    // not. A failed ASSERT leaves only this helper and the calling test goes on, which is one
    // reason the tests check the page for null.
    void Open() {
        ASSERT_TRUE(sheet.databaseOpen);
        ASSERT_EQ(auxui::Open(host.Context()), 1u);
        open = true;
    }
    // The pages are destroyed while the module is still open. Clearing the flag keeps TearDown
    // from closing a second time after a test has called this itself.
    void Close() {
        sheet.DestroyPages();
        auxui::Close();
        open = false;
    }
    // Each call sends the notification again and so adds a further page; the newest is returned,
    // or null if none was added. Loops therefore call DestroyPages at the end of a pass.
    HWND Page() {
        host.NotifyPreferences(1);
        return sheet.pages.empty() ? nullptr : sheet.pages.back();
    }
    bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
    std::string WindowText(HWND page, int id) {
        char text[512] = {};
        GetWindowTextA(GetDlgItem(page, id), text, sizeof text);
        return text;
    }
    bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
    // Sends only the notification a click would give the page. The button's own tick does not
    // move, so tests that depend on it set it with CheckDlgButton first.
    void Click(HWND page, int id) {
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    }
    // Searches from the newest request backwards for a write, which is message 2, of this record
    // id. Empty means that none was found, so a test that expects no write clears programRequests
    // when earlier traffic could mislead it.
    std::vector<uint8_t> LastWrite(uint32_t id) {
        for (auto it = host.programRequests.rbegin(); it != host.programRequests.rend(); ++it)
            if (it->id == id && it->message == 2)
                return it->data;
        return {};
    }

    // The order of these members matters: the sheet is built from the host, so the host must be
    // constructed before it and destroyed after it.
    qim::TestHost host;
    qim::PrefsSheet sheet{host, QIM_RDB};
    bool open = false;
};

TEST_F(Prefs, TheNotificationAddsThePageWithItsRichTextControls) {
    Open();
    EXPECT_EQ(auxui::RunValueName(), "qim");
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(sheet.pageRecords.size(), 1u);
    const auto& record = sheet.pageRecords[0];
    // Two 32-bit values, one pointer and 16 more bytes: 8 + 8 + 16 = 32 in a 64-bit build and 8 +
    // 4 + 16 = 28 in a 32-bit one.
    ASSERT_EQ(record.size(), sizeof(void*) == 8 ? 32u : 28u);
    uint32_t zero = 1, dialog = 0;
    std::memcpy(&zero, record.data(), 4);
    std::memcpy(&dialog, record.data() + 4, 4);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(dialog, 34u);
    // Starts behind the two integers and the pointer. The pointer's value differs from run to run
    // and is not compared; the 16 bytes after it must be zero.
    for (size_t i = 8 + sizeof(void*); i < record.size(); ++i)
        EXPECT_EQ(record[i], 0) << i;
    CtlGroup* group = CtlGroupFromWindow(page);
    ASSERT_NE(group, nullptr);
    for (int id : {262, 425}) {
        HWND w = GetDlgItem(page, id);
        ASSERT_NE(w, nullptr) << id;
        char cls[64] = {};
        GetClassNameA(w, cls, sizeof cls);
        EXPECT_STREQ(cls, "TveWindow");
        // GetModuleHandleA(nullptr) is the executable of the process, so the control windows must
        // carry its instance handle.
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)),
                  GetModuleHandleA(nullptr));
        EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & 0x20, 0);
        CtlControl* c = CtlGroupFindControl(group, static_cast<UINT>(id));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->exStyle & 0x8000, 0x8000u);
    }
}

TEST_F(Prefs, OpeningSetsAccountStartupAndAppearance) {
    SetRunValue("qim", "x");
    ProfSetLong(0, "Startup", "Connection type", 2);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(Checked(page, 108));
    EXPECT_TRUE(Checked(page, 109));
    EXPECT_TRUE(Enabled(page, 108));
    EXPECT_TRUE(Enabled(page, 109));
    EXPECT_TRUE(Checked(page, 118));
    EXPECT_FALSE(Checked(page, 115));
    EXPECT_TRUE(Checked(page, 116));
    EXPECT_TRUE(Enabled(page, 257));
    EXPECT_TRUE(Checked(page, 263));
    EXPECT_FALSE(Checked(page, 264));
    EXPECT_TRUE(Checked(page, 265));
    EXPECT_TRUE(Checked(page, 267)); // option 5 shown inverted
    EXPECT_TRUE(Checked(page, 422));
    EXPECT_EQ(sheet.unchanged, 1);
    EXPECT_EQ(sheet.changed, 0);
    char text[256] = {};
    GetWindowTextA(GetDlgItem(page, 262), text, sizeof text);
    EXPECT_STREQ(text, "12 points Arial");
    GetWindowTextA(GetDlgItem(page, 425), text, sizeof text);
    EXPECT_STREQ(text, "12 points at 133%");
}

TEST_F(Prefs, AnEmptyAccountTextAndRunValueLeaveTheirBoxesOff) {
    AccountRecord account{};
    account.firstOption = 1;
    account.secondOption = 1;
    Script(host.accountRecord, account);
    SetRunValue("qim", "");
    // With flag 0 the appearance half of the page is dead: its controls are disabled, both samples
    // stay empty, and the sheet is not told that the page is unchanged, unlike the normal opening,
    // which counts one.
    host.SetFlags(0);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Checked(page, 108));
    EXPECT_FALSE(Enabled(page, 108));
    EXPECT_FALSE(Enabled(page, 109));
    EXPECT_FALSE(Checked(page, 118));
    EXPECT_FALSE(Enabled(page, 115));
    EXPECT_FALSE(Enabled(page, 257));
    for (int id = 258; id <= 267; ++id)
        EXPECT_FALSE(Enabled(page, id)) << id;
    for (int id = 420; id <= 425; ++id)
        EXPECT_FALSE(Enabled(page, id)) << id;
    for (int id : {262, 425})
        EXPECT_EQ(WindowText(page, id), "") << id;
    EXPECT_EQ(sheet.unchanged, 0);
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    EXPECT_TRUE(LastWrite(4).empty()); // flag 0: no appearance write
}

TEST_F(Prefs, TheAccountOptionsOpenWithTheirEnablingRules) {
    struct Case {
        const char* text;
        uint32_t first, second;
        bool firstOn, firstEnabled, secondEnabled;
    };
    // The second box depends on the first: it is enabled only when there is an account text and
    // the first option is on. In the third case the text enables the first box, but as that one is
    // off the second stays disabled.
    const Case cases[] = {{"", 1, 1, false, false, false},
                          {"me", 1, 1, true, true, true},
                          {"me", 0, 1, false, true, false},
                          {"me", 1, 0, true, true, true}};
    Open();
    for (const auto& c : cases) {
        AccountRecord account{};
        std::strcpy(account.text, c.text);
        account.firstOption = c.first;
        account.secondOption = c.second;
        // The record is replaced while the module is already open, so each page must take its
        // account state when it is created and not from what was there at Open.
        Script(host.accountRecord, account);
        HWND page = Page();
        ASSERT_NE(page, nullptr);
        const std::string what =
            std::string(c.text) + " " + std::to_string(c.first) + std::to_string(c.second);
        EXPECT_EQ(Checked(page, 108), c.firstOn) << what;
        EXPECT_EQ(Enabled(page, 108), c.firstEnabled) << what;
        EXPECT_EQ(Enabled(page, 109), c.secondEnabled) << what;
        // Skips one case, {"me", 0, 1}, where the second box is disabled although there is text;
        // its tick is left unspecified there. With no text the expected value works out as false,
        // whatever the option says.
        if (c.secondEnabled || !c.firstEnabled) { // no text clears both
            EXPECT_EQ(Checked(page, 109), c.firstEnabled && c.second != 0) << what;
        }
        sheet.DestroyPages();
    }
}

struct RunValueCase {
    const char* value; // null: absent
    DWORD size;        // bytes stored, 0: the text with its terminator
    bool on;
};

TEST_F(Prefs, StartingWithWindowsIsCheckedOnlyForARunValueThatHoldsText) {
    // What counts is the text up to the first zero byte, not the stored size. "x" with size 1 has
    // no terminator and still counts as text; "\0x" with size 3 holds the bytes 0, 'x', 0 and
    // counts as empty.
    const RunValueCase cases[] = {{nullptr, 0, false},
                                  {"", 0, false},
                                  {"x", 0, true},
                                  {"x", 1, true},     // without its terminator
                                  {"\0x", 3, false}}; // an empty text with bytes after it
    Open();
    for (const auto& c : cases) {
        SetRunValue("qim", c.value, c.size);
        HWND page = Page();
        ASSERT_NE(page, nullptr);
        const char* shown = c.value ? c.value : "<absent>";
        EXPECT_EQ(Checked(page, 118), c.on) << shown;
        for (int id : {115, 116, 257})
            EXPECT_EQ(Enabled(page, id), c.on) << shown << " " << id;
        sheet.DestroyPages();
    }
}

TEST_F(Prefs, TheConnectionTypeSelectsItsButton) {
    // Type 1 belongs to button 115 and type 2 to 116. Zero and an unknown type such as 7 must
    // leave both buttons off rather than fall back to one of them.
    const std::pair<int32_t, int> cases[] = {{0, 0}, {1, 115}, {2, 116}, {7, 0}};
    Open();
    for (auto [type, selected] : cases) {
        ProfSetLong(0, "Startup", "Connection type", type);
        HWND page = Page();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Checked(page, 115), selected == 115) << type;
        EXPECT_EQ(Checked(page, 116), selected == 116) << type;
        sheet.DestroyPages();
    }
    // TearDown restores the Run value and the seam but not this profile entry, so the test sets it
    // back itself.
    ProfSetLong(0, "Startup", "Connection type", 0);
}

TEST_F(Prefs, TheAppearanceBoxesAndMagnificationOpenFromTheRecord) {
    struct Case {
        uint32_t options[4];
        uint32_t option5;
        uint32_t magnification;
        int selected; // 0: none
    };
    // Any nonzero option counts as on, so 0xFFFFFFFF and 2 tick their boxes just as 1 does. Option
    // 5 is inverted: 0 ticks box 267, while 1 and 7 clear it. The last case has a magnification of
    // 150, for which there is no button.
    const Case cases[] = {{{1, 0, 1, 0}, 0, 75, 420},
                          {{0, 1, 0, 1}, 1, 100, 421},
                          {{0xFFFFFFFF, 0, 0, 2}, 7, 133, 422},
                          {{0, 0, 0, 0}, 0, 200, 423},
                          {{1, 1, 1, 1}, 1, 150, 0}};
    Open();
    for (const auto& c : cases) {
        AppearanceRecord a = Appearance();
        std::memcpy(a.options, c.options, sizeof a.options);
        a.option5 = c.option5;
        a.magnification = c.magnification;
        Script(host.appearanceRecord, a);
        // Taken anew on each pass because Apply also reports the page as unchanged; only the
        // single report from opening this page may be added to it.
        const int unchanged = sheet.unchanged;
        HWND page = Page();
        ASSERT_NE(page, nullptr);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Checked(page, 263 + i), c.options[i] != 0) << c.magnification << " " << i;
        EXPECT_EQ(Checked(page, 267), c.option5 == 0) << c.magnification;
        for (int id = 420; id <= 423; ++id)
            EXPECT_EQ(Checked(page, id), id == c.selected) << c.magnification << " " << id;
        EXPECT_EQ(sheet.unchanged, unchanged + 1);
        EXPECT_EQ(sheet.changed, 0);
        // A magnification without a button goes back as it came.
        EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
        auto written = LastWrite(4);
        ASSERT_EQ(written.size(), 124u);
        // The magnification starts at byte 112 of the write in little-endian order. The cases go
        // no higher than 200, so the lowest byte alone identifies them.
        EXPECT_EQ(written[112], c.magnification);
        sheet.DestroyPages();
    }
}

TEST_F(Prefs, CommandsEnableAndMarkChangesAsTheyShould) {
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    // Clearing the first box must clear and disable the second. Ticking it again enables the
    // second but does not bring back its tick, so the user has to choose that option afresh.
    CheckDlgButton(page, 108, BST_UNCHECKED);
    Click(page, 108);
    EXPECT_FALSE(Checked(page, 109));
    EXPECT_FALSE(Enabled(page, 109));
    CheckDlgButton(page, 108, BST_CHECKED);
    Click(page, 108);
    EXPECT_FALSE(Checked(page, 109));
    EXPECT_TRUE(Enabled(page, 109));
    for (bool on : {false, true}) {
        CheckDlgButton(page, 118, on ? BST_CHECKED : BST_UNCHECKED);
        Click(page, 118);
        for (int id : {115, 116, 257})
            EXPECT_EQ(Enabled(page, id), on) << id;
    }
    // Neither the account box 108 nor the startup box 118 has marked the sheet as changed up to
    // here, although both have altered other controls. The buttons in the next loop each mark it
    // once per click.
    EXPECT_EQ(sheet.changed, 0);
    for (int id : {263, 264, 265, 266, 267, 115, 116}) {
        const int before = sheet.changed;
        Click(page, id);
        EXPECT_EQ(sheet.changed, before + 1) << id;
    }
    // Magnification clicks redraw the sample text at once but leave the sheet's change count where
    // it was, which is checked after the loop.
    const int changed = sheet.changed;
    const std::pair<int, const char*> magnifications[] = {{420, "12 points at 75%"},
                                                          {421, "12 points at 100%"},
                                                          {422, "12 points at 133%"},
                                                          {423, "12 points at 200%"}};
    for (auto [id, sample] : magnifications) {
        Click(page, id);
        EXPECT_EQ(WindowText(page, 425), sample) << id;
    }
    EXPECT_EQ(sheet.changed, changed);
    // Only clicks count.
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(263, BN_SETFOCUS), 0);
    EXPECT_EQ(sheet.changed, changed);
}

// One pass of the Apply test: the first two fields set up the page, the last two are what must be
// stored. Button 115 stores type 1, 116 stores type 2 and neither stores 0, whether or not the
// startup box is ticked.
struct ApplyCase {
    bool start;
    int selected; // 0, 115 or 116
    const char* value;
    int32_t type;
};

TEST_F(Prefs, ApplyWritesTheRunValueTypeAndRecords) {
    const char dir[] = "C:\\Program Files\\qim test";
    host.SetProgramDir(dir, sizeof dir);
    // The directory contains spaces, so the path must be in quotes for Windows to split the
    // command line in the right place. The switch stays outside the quotes.
    const std::string quoted = "\"C:\\Program Files\\qim test\\qim.exe\" -cnetwait.odl";
    const ApplyCase cases[] = {{true, 115, quoted.c_str(), 1},
                               {true, 0, quoted.c_str(), 0},
                               {false, 116, "<absent>", 2},
                               {false, 0, "<absent>", 0}};
    Open();
    for (const auto& c : cases) {
        // A value is planted first so that both outcomes show: a ticked box must overwrite "old"
        // and a cleared one must delete it, not merely refrain from writing.
        SetRunValue("qim", "old");
        HWND page = Page();
        ASSERT_NE(page, nullptr);
        CheckDlgButton(page, 118, c.start ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, 115, c.selected == 115 ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, 116, c.selected == 116 ? BST_CHECKED : BST_UNCHECKED);
        host.programRequests.clear();
        int unchangedBefore = sheet.unchanged;
        EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
        EXPECT_EQ(RunValue("qim"), c.value);
        EXPECT_EQ(ProfGetLong(0, "Startup", "Connection type"), c.type);
        EXPECT_EQ(sheet.unchanged, unchangedBefore + 1);
        auto account = LastWrite(259);
        ASSERT_EQ(account.size(), 60u);
        // Of the 60 bytes only 52 and 56, the two options, are set. The account text "me" that was
        // read is not sent back; its bytes go out as zeros.
        for (size_t i = 0; i < 60; ++i) {
            if (i != 52 && i != 56) {
                EXPECT_EQ(account[i], 0) << i;
            }
        }
        EXPECT_EQ(account[52], 1);
        EXPECT_EQ(account[56], 1);
        auto appearance = LastWrite(4);
        ASSERT_EQ(appearance.size(), 124u);
        EXPECT_EQ(appearance[112], 133);
        sheet.DestroyPages();
    }
    // The data size counts the terminator, and the command line splits into path and switch.
    SetRunValue("qim", nullptr);
    HWND page = Page();
    CheckDlgButton(page, 118, BST_CHECKED);
    sheet.Apply(page);
    DWORD size = 0;
    // With no buffer the call only reports the size of the data in bytes, the terminator included.
    RegGetValueA(HKEY_CURRENT_USER, kTestRunKey, "qim", RRF_RT_REG_SZ, nullptr, nullptr, &size);
    EXPECT_EQ(size, quoted.size() + 1);
    const std::string stored = RunValue("qim");
    // Widening character by character is enough because the path is plain ASCII.
    // CommandLineToArgvW returns its array in a single block, which LocalFree releases.
    std::wstring wide(stored.begin(), stored.end());
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &argc);
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(std::wstring(argv[0]), L"C:\\Program Files\\qim test\\qim.exe");
    EXPECT_EQ(std::wstring(argv[1]), L"-cnetwait.odl");
    LocalFree(argv);
}

TEST_F(Prefs, ADirectoryEndingInABackslashGivesOne) {
    // The directory already ends in the separator, so the command line must not gain a second one
    // before qim.exe.
    const char dir[] = "C:\\qim dir\\";
    host.SetProgramDir(dir, sizeof dir);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    CheckDlgButton(page, 118, BST_CHECKED);
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    EXPECT_EQ(RunValue("qim"), "\"C:\\qim dir\\qim.exe\" -cnetwait.odl");
}

// In the registry an empty value name means the key's default value. A module without a name must
// therefore neither read, write nor delete: "x" in the default value does not tick the box, and it
// survives an Apply with the box ticked and with it cleared.
TEST(PrefsModule, AnEmptyNameLeavesTheKeysDefaultValueAlone) {
    auxui::Seam().runKey = kTestRunKey;
    SetRunValue("", "x");
    {
        qim::TestHost host;
        const char none[] = "";
        host.SetProgramName(none, sizeof none);
        // This database gives no name, so the module falls back to the program name, which is
        // empty here. That is how RunValueName comes to be empty.
        qim::PrefsSheet sheet(host, QIM_RES_DIR "/qim_no156.rdb");
        ASSERT_TRUE(sheet.databaseOpen);
        ASSERT_EQ(auxui::Open(host.Context()), 1u);
        EXPECT_EQ(auxui::RunValueName(), "");
        host.NotifyPreferences(1);
        ASSERT_EQ(sheet.pages.size(), 1u);
        HWND page = sheet.pages[0];
        EXPECT_EQ(IsDlgButtonChecked(page, 118), BST_UNCHECKED);
        for (UINT state : {BST_CHECKED, BST_UNCHECKED}) {
            CheckDlgButton(page, 118, state);
            EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
            EXPECT_EQ(RunValue(""), "x") << state;
        }
        sheet.DestroyPages();
        auxui::Close();
    }
    SetRunValue("", nullptr);
    auxui::Seam() = auxui::PrefsSeam{};
}

TEST_F(Prefs, AnApplyFromAnotherThreadIsIgnored) {
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    CheckDlgButton(page, 118, BST_CHECKED);
    host.programRequests.clear();
    // The same notification the sheet's own window would send on Apply, with the page's parent as
    // sender. Only the sending thread differs, so that alone must be what makes the page ignore
    // it.
    NMHDR header{GetParent(page), 0, static_cast<UINT>(PSN_APPLY)};
    EXPECT_EQ(
        testsupport::SendFromAnotherThread(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)),
        FALSE);
    EXPECT_TRUE(LastWrite(259).empty());
    EXPECT_EQ(RunValue("qim"), "<absent>");
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR); // the sheet's own still applies
    EXPECT_EQ(LastWrite(259).size(), 60u);
}

TEST_F(Prefs, AnApplyThatRunsOutOfMemoryIsReportedAndWritesNothing) {
    const char dir[] = "C:\\Program Files\\qim test"; // past the small-string buffer
    host.SetProgramDir(dir, sizeof dir);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    CheckDlgButton(page, 118, BST_CHECKED);
    host.programRequests.clear();
    const int unchanged = sheet.unchanged;
    // Makes the next heap allocation fail. It is switched off again before the first EXPECT, so
    // that the checks themselves cannot run into it.
    folio::FailHeapAllocation(1);
    const LONG_PTR result = sheet.Apply(page);
    folio::FailHeapAllocation(0);
    // This result tells the property sheet that the apply failed and that it should stay on this
    // page. Nothing is half done: no account record, no Run value and no unchanged report. The
    // same page then applies normally on the second try.
    EXPECT_EQ(result, PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(LastWrite(259).empty());
    EXPECT_EQ(RunValue("qim"), "<absent>");
    EXPECT_EQ(sheet.unchanged, unchanged);
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    EXPECT_EQ(LastWrite(259).size(), 60u);
}

TEST_F(Prefs, ADirectoryWithAQuoteWritesNoCommandLine) {
    // Put between quotes as it stands, this would read "C:\a" -x "C:\b\qim.exe", which starts
    // another program with extra arguments. The Run value is left out instead, with a debug text,
    // while the account record is still written and Apply still succeeds.
    const char dir[] = "C:\\a\" -x \"C:\\b"; // splits the command line
    host.SetProgramDir(dir, sizeof dir);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    CheckDlgButton(page, 118, BST_CHECKED);
    VcTestClearDebug();
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    EXPECT_EQ(RunValue("qim"), "<absent>");
    ASSERT_GE(VcTestDebugCount(), 1u);
    EXPECT_STREQ(VcTestDebugText(0, nullptr), "auxui: Run value not written (161)\n");
    EXPECT_EQ(LastWrite(259).size(), 60u);
}

TEST_F(Prefs, AFailingKeyLeavesADebugTextAndTheRestApplies) {
    // No registry takes a key name of this length.
    static const std::string badKey = "Software\\" + std::string(600, 'k');
    // The seam holds the bare pointer until TearDown resets it, after the test's locals are gone.
    // The string is static so that the pointer stays valid until then.
    auxui::Seam().runKey = badKey.c_str();
    Open();
    HWND page = Page();
    CheckDlgButton(page, 118, BST_CHECKED);
    VcTestClearDebug();
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    bool found = false;
    // Looks through the debug texts for one that begins with the message; rfind with position 0 is
    // a starts-with test. The error number in the brackets is left open.
    for (uint32_t i = 0; i < VcTestDebugCount(); ++i)
        found |=
            std::string(VcTestDebugText(i, nullptr)).rfind("auxui: Run value not written (", 0) ==
            0;
    EXPECT_TRUE(found);
    EXPECT_EQ(LastWrite(259).size(), 60u);
    EXPECT_EQ(LastWrite(4).size(), 124u);
}

// The height from the first to the last row of the window's client area that holds ink (a
// pixel unlike the top-left one, which lies in the margin).
int InkHeight(HWND window) {
    // The window draws itself into an off-screen bitmap through WM_PRINTCLIENT, so the result does
    // not depend on what covers it on the screen.
    RECT r{};
    GetClientRect(window, &r);
    testsupport::DibCanvas canvas(r.right, r.bottom);
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    const uint32_t background = canvas.Rgb(0, 0);
    int first = -1, last = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.Rgb(x, y) != background) {
                if (first < 0)
                    first = y;
                // One differing pixel settles a row, so the scan moves on to the next. Ink on rows
                // 5 to 14 gives 14 - 5 + 1 = 10, and a blank window gives 0 because first is still
                // -1.
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The colours the window's client area shows, with how many pixels of each.
std::map<uint32_t, int> Colours(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    testsupport::DibCanvas canvas(r.right, r.bottom);
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    // The keys are in the canvas's 0xRRGGBB order, not in COLORREF order: RGB(255, 0, 0), which is
    // 0x0000FF as a COLORREF, is counted under 0xFF0000.
    std::map<uint32_t, int> colours;
    for (uint32_t p : canvas.Pixels())
        ++colours[p];
    return colours;
}

// If the window reports no font, GetObjectA fills nothing and the zeroed structure is returned.
LOGFONTA FontOf(HWND window) {
    LOGFONTA lf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0)), sizeof lf, &lf);
    return lf;
}

TEST_F(Prefs, TheSamplesShowTheRecordsFontColoursAndMagnification) {
    AppearanceRecord a = Appearance(); // 13 points, magnification 133
    a.styleBits = 2;
    a.background = RGB(0, 0, 255);
    a.textColour = RGB(255, 0, 0);
    Script(host.appearanceRecord, a);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The font sample: its face, nearest size and style at 100 %, text colour on background.
    HWND font = GetDlgItem(page, 262);
    EXPECT_STREQ(FontOf(font).lfFaceName, "Arial");
    // The height is worked out in hundredths of a point: 12 points at 100 % is 1200, over 72 *
    // 100. At 96 dpi that gives -16; at 133 % it is 1596 and gives -21. A negative height asks GDI
    // for character height rather than cell height.
    EXPECT_EQ(FontOf(font).lfHeight, -MulDiv(1200, dpi, 7200));
    EXPECT_EQ(FontOf(font).lfWeight, 700);
    auto colours = Colours(font);
    EXPECT_GT(colours[0x0000FF], colours[0xFF0000]); // blue ground (0xRRGGBB)
    EXPECT_GT(colours[0xFF0000], 20);                // red ink
    // The magnification sample: the record's magnification, black on its own white.
    HWND magnified = GetDlgItem(page, 425);
    EXPECT_EQ(FontOf(magnified).lfHeight, -MulDiv(12 * 133, dpi, 7200));
    EXPECT_EQ(FontOf(magnified).lfWeight, 700);
    colours = Colours(magnified);
    EXPECT_EQ(colours.count(0xFF0000), 0u);
    EXPECT_GT(colours[0xFFFFFF], colours[0x000000]);
    EXPECT_GT(colours[0x000000], 20);
}

TEST_F(Prefs, TheMagnificationSampleIsTallerAt200ThanAt75) {
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    Click(page, 420);
    const int small = InkHeight(GetDlgItem(page, 425));
    Click(page, 423);
    const int large = InkHeight(GetDlgItem(page, 425));
    // Without this a blank small sample would satisfy the comparison below.
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small);
}

TEST(PrefsSamples, FormatsFillOnlyKnownConversionsInOrder) {
    using auxui::FormatSample;
    // The flag says what the second conversion takes: true for the text "Arial", false for the
    // number 133. The first conversion takes the size in both.
    auxui::SampleArgs text{12, true, 0, "Arial"};
    auxui::SampleArgs numbers{12, false, 133, {}};
    EXPECT_EQ(FormatSample("%d points %s", text), "12 points Arial");
    EXPECT_EQ(FormatSample("%i points %s", text), "12 points Arial");
    EXPECT_EQ(FormatSample("%d points at %d%%", numbers), "12 points at 133%");
    // Swapped, extra, missing, unfinished and unknown conversions, and an empty format, each give
    // the fixed fallback text. A format must match its arguments completely; it is never filled in
    // part.
    for (const char* bad : {"%s %d", "%d %s %n", "%d", "%d points %", "%x %s", ""})
        EXPECT_EQ(FormatSample(bad, text), "AaBbYyZz") << bad;
    std::string longFace(400, 'f');
    EXPECT_EQ(FormatSample("%d %s", {8, true, 0, longFace}).size(), 255u);
}

TEST(PrefsDialogs, ColourAndFontConversions) {
    // The greys run from 1 to 16 and each is 16 * i - 1, so the first is 15 and the last reaches
    // full white at 255.
    const int greys[] = {15, 31, 47, 63, 79, 95, 111, 127, 143, 159, 175, 191, 207, 223, 239, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(auxui::CustomGrey(i + 1), RGB(greys[i], greys[i], greys[i]));
    // Pure black is stored as 0x010101, so a stored colour of 0 cannot come from a choice of
    // black. Other colours pass unchanged.
    EXPECT_EQ(auxui::StoredColour(0), 0x010101u);
    EXPECT_EQ(auxui::StoredColour(0x0000FF), 0x0000FFu);
    AppearanceRecord r{};
    r.styleBits = 2;
    // The record's points are 0 here, and 12 is used in their place. At 96 dpi that is -16; with a
    // dpi of 0 the height is simply the point size, -12.
    LOGFONTA lf = auxui::LogFontFor(r, 96);
    EXPECT_EQ(lf.lfHeight, -MulDiv(12, 96, 72));
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(auxui::LogFontFor(r, 0).lfHeight, -12);
    r.points = 10;
    // 13 is 8 + 4 + 1: italic, underline and strikeout without the bit of value 2, which stands
    // for bold, so the weight stays at 400.
    r.styleBits = 13;
    std::memset(r.face, 'F', sizeof r.face); // unterminated
    lf = auxui::LogFontFor(r, 96);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_TRUE(lf.lfItalic && lf.lfUnderline && lf.lfStrikeOut);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    // The face field of a LOGFONTA holds 32 characters with its terminator, so the 64 unterminated
    // ones are cut to 31.
    EXPECT_EQ(std::strlen(lf.lfFaceName), 31u);
    CHOOSEFONTA cf = auxui::ChooseFontFor(nullptr, &lf, 0x123456);
    EXPECT_EQ(cf.Flags, DWORD{CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS |
                              CF_NOVECTORFONTS | CF_LIMITSIZE | CF_FORCEFONTEXIST});
    EXPECT_EQ(cf.nSizeMin, 8);
    EXPECT_EQ(cf.nSizeMax, 38);
    EXPECT_EQ(cf.rgbColors, 0x123456u);
    LOGFONTA chosen{};
    // A weight of 600 already counts as bold. With italic that makes the bits 2 + 4 = 6, and the
    // old underline and strikeout bits go because the chosen font has neither. iPointSize is in
    // tenths of a point, so 105 becomes 10.
    chosen.lfWeight = 600;
    chosen.lfItalic = TRUE;
    std::strcpy(chosen.lfFaceName, "Courier New");
    cf.lpLogFont = &chosen;
    cf.iPointSize = 105;
    cf.rgbColors = 0x0000FF;
    auxui::StoreChosenFont(r, cf);
    EXPECT_EQ(r.points, 10u);
    EXPECT_EQ(r.styleBits, 6u);
    EXPECT_STREQ(r.face, "Courier New");
    EXPECT_EQ(r.face[63], 0);
    EXPECT_EQ(r.textColour, 0x0000FFu);
}

// Whether the rich-text control class id is free: taken by a probe, then given back.
bool ControlClassIsFree() {
    // The class id can be registered once at a time, so a refused registration means that the
    // module holds it. The probe is removed again with the same id and procedure, leaving the
    // check without effect.
    auto probe = [](CtlControl*, UINT, WPARAM, LPARAM) -> intptr_t { return 0; };
    if (!CtlGroupRegisterClass(auxui::kRichTextClass, probe))
        return false;
    CtlGroupUnregisterClass(auxui::kRichTextClass, probe);
    return true;
}

TEST(PrefsModule, TheDllOpensAddsItsPageAppliesAndClosesLeavingNothing) {
    qim::TestHost host;
    qim::PrefsSheet sheet(host, QIM_RDB);
    ASSERT_TRUE(sheet.databaseOpen);
    // Both counts are taken after the host and sheet exist and before the DLL is loaded, so a
    // difference at the end can only come from the module.
    uint32_t registrations = VcTestRegistrations();
    uint32_t live = VcTestLiveBlocks();
    ASSERT_EQ(host.Load("auxui.dll"), 1u);
    EXPECT_TRUE(VcTestIsRegistered(7, 265));
    EXPECT_FALSE(ControlClassIsFree());
    host.NotifyPreferences(1);
    ASSERT_EQ(sheet.pages.size(), 1u);
    HWND page = sheet.pages[0];
    const char realKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    // The DLL writes to the user's real Run key. The destructor removes the entry on every way
    // out, including an ASSERT that returns early. A local class cannot use the function's
    // automatic variables, hence the key spelled out again.
    struct Guard {
        ~Guard() {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE,
                              &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, "qim");
                RegCloseKey(key);
            }
        }
    } guard;
    CheckDlgButton(page, 118, BST_CHECKED);
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    char value[512] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, realKey, "qim", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "\"C:\\qim\\qim.exe\" -cnetwait.odl");
    CheckDlgButton(page, 118, BST_UNCHECKED);
    sheet.Apply(page);
    // The read before this one replaced size with the length of the data, so the full buffer size
    // has to be set again.
    size = sizeof value;
    EXPECT_NE(RegGetValueA(HKEY_CURRENT_USER, realKey, "qim", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    // The page is still up at this point, so unloading must take it down as well as release the
    // registrations, the memory and the control class.
    EXPECT_EQ(host.Unload(), 1u);
    EXPECT_TRUE(sheet.pages.empty());
    EXPECT_EQ(VcTestRegistrations(), registrations);
    EXPECT_EQ(VcTestLiveBlocks(), live);
    EXPECT_TRUE(ControlClassIsFree());
}

TEST(PrefsModule, OpeningWhenMemoryRunsOutAtEveryStepLeavesAllOrNothing) {
    qim::TestHost host;
    const std::string name(200, 'p'); // past the small-string buffer: keeping it allocates
    host.SetProgramName(name.c_str(), name.size() + 1);
    const uint32_t registrations = VcTestRegistrations();
    // Fails the nth allocation of the opening, one further each time. If opening made five, passes
    // 1 to 5 would each hit one, and in pass 6 the failure would still be pending, which ends the
    // loop.
    for (uint64_t n = 1;; ++n) {
        folio::FailHeapAllocation(n);
        uint32_t opened = 0;
        // Open may report a failure by returning 0 or by letting bad_alloc out; opened stays 0 in
        // both cases, and the checks below apply alike.
        try {
            opened = auxui::Open(host.Context());
        } catch (const std::bad_alloc&) {
        }
        // Must be read before the next line switches the failure off. Zero means that the failure
        // has struck during this opening.
        const bool failed = folio::HeapFailurePending() == 0;
        folio::FailHeapAllocation(0);
        // An opening that reports success must be complete even if an allocation failed on the
        // way: the whole name is kept and the registration is in place.
        if (opened != 0) {
            EXPECT_EQ(auxui::RunValueName(), name) << n;
            EXPECT_TRUE(VcTestIsRegistered(7, 265)) << n;
            auxui::Close();
        }
        EXPECT_EQ(VcTestRegistrations(), registrations) << n;
        EXPECT_TRUE(ControlClassIsFree()) << n;
        if (!failed)
            break; // every allocation of the opening succeeded
    }
}

TEST(PrefsModule, AFailingRegistrationOpensNothing) {
    qim::TestHost host;
    // The control class must be free afterwards, so an opening that fails at the registration may
    // not leave the class behind.
    VcTestFailRegister(1);
    EXPECT_EQ(auxui::Open(host.Context()), 0u);
    EXPECT_TRUE(ControlClassIsFree());
}

TEST(PrefsModule, TheRunValueNameFallsBackToTheProgramNameAndIsBounded) {
    qim::TestHost host;
    std::string name(300, 'n');
    host.SetProgramName(name.data(), name.size()); // no terminator within its field
    ASSERT_EQ(auxui::Open(host.Context()), 1u);    // no database open: no string 156
    // Of the 300 characters only 256 are taken from the program name. A name that comes from the
    // resource database can be longer, up to 259.
    EXPECT_EQ(auxui::RunValueName(), std::string(256, 'n').substr(0, 256));
    EXPECT_LE(auxui::RunValueName().size(), 259u);
    auxui::Close();
    // Closing empties the name, so nothing is carried over into a later opening.
    EXPECT_TRUE(auxui::RunValueName().empty());
}

} // namespace

namespace {

TEST_F(Prefs, HostileRecordsAndHostStringsStayBounded) {
    std::vector<uint8_t> dir(780, 'd'); // no terminator in its field
    host.SetProgramDir(dir.data(), dir.size());
    std::vector<uint8_t> account(60, 0);
    for (size_t i = 33; i < 60; ++i)
        account[i] = 0xFF;
    host.accountRecord = account;
    // The lowest and the highest 32-bit value go into the size, magnification and style in turn.
    // The module is opened and closed on each pass.
    for (uint32_t edge : {0u, 0xFFFFFFFFu}) {
        AppearanceRecord a{};
        std::memset(a.face, 'F', sizeof a.face); // unterminated
        a.points = edge;
        a.magnification = edge;
        a.styleBits = edge;
        Script(host.appearanceRecord, a);
        Open();
        HWND page = Page();
        ASSERT_NE(page, nullptr);
        char text[512] = {};
        GetWindowTextA(GetDlgItem(page, 262), text, sizeof text);
        EXPECT_LE(std::strlen(text), 255u);
        // Position 3 means that the text starts with two digits and a space, as in "12 points", so
        // neither 0 nor 0xFFFFFFFF reaches the sample as it stands.
        EXPECT_EQ(std::string(text).find("points FFFF"), 3u) << text;
        GetWindowTextA(GetDlgItem(page, 425), text, sizeof text);
        EXPECT_LE(std::strlen(text), 255u);
        EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
        auto written = LastWrite(4);
        ASSERT_EQ(written.size(), 124u);
        // The face lies at byte 48 and is 64 bytes long. The sample shortens and terminates its
        // own copy, but the record goes back with the unterminated bytes it came with.
        EXPECT_EQ(std::memcmp(written.data() + 48, a.face, 64), 0); // passed back as read
        Close();
    }
}

} // namespace

namespace {

TEST(PrefsStrings, MissingOrDamagedStringsFallBack) {
    {
        qim::TestHost host;
        const char other[] = "other";
        host.SetProgramName(other, sizeof other);
        // Two strings fail on their own here: the name falls back to the program name and the font
        // sample to its fixed text, while the magnification sample still uses its format.
        qim::PrefsSheet sheet(host, QIM_RES_DIR "/qim_no156.rdb");
        ASSERT_TRUE(sheet.databaseOpen);
        ASSERT_EQ(auxui::Open(host.Context()), 1u);
        EXPECT_EQ(auxui::RunValueName(), "other");
        AppearanceRecord a = Appearance();
        EXPECT_EQ(auxui::FontSampleText(a), "AaBbYyZz");
        EXPECT_EQ(auxui::MagnificationSampleText(a), "12 points at 133%");
        auxui::Close();
    }
    {
        qim::TestHost host;
        // Here the font sample's string is present but damaged, which must lead to the same
        // fallback as a missing one.
        qim::PrefsSheet sheet(host, QIM_RES_DIR "/qim_bad571.rdb");
        ASSERT_TRUE(sheet.databaseOpen);
        ASSERT_EQ(auxui::Open(host.Context()), 1u);
        EXPECT_EQ(auxui::FontSampleText(Appearance()), "AaBbYyZz");
        auxui::Close();
    }
    // A name of 300 characters keeps 259.
    qim::TestHost host;
    qim::PrefsSheet sheet(host, QIM_RES_DIR "/qim_long156.rdb");
    ASSERT_TRUE(sheet.databaseOpen);
    ASSERT_EQ(auxui::Open(host.Context()), 1u);
    EXPECT_EQ(auxui::RunValueName(), std::string(259, 'N'));
    auxui::Close();
}

} // namespace

namespace {

TEST_F(Prefs, TheAppearanceWriteKeepsTheBytesItDoesNotOwn) {
    AppearanceRecord a = Appearance();
    Script(host.appearanceRecord, a);
    // The gaps are filled after Script, which would overwrite them. The bytes differ at every
    // position, from 180 at offset 20 on; from offset 116 the sum passes 255 and wraps to 20 to
    // 23. A gap that was zeroed, moved or swapped would therefore show.
    for (size_t at : {20u, 28u, 36u, 44u, 116u})
        for (size_t i = 0; i < 4; ++i)
            host.appearanceRecord[at + i] = static_cast<uint8_t>(0xA0 + at + i);
    Open();
    HWND page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(sheet.Apply(page), PSNRET_NOERROR);
    auto written = LastWrite(4);
    ASSERT_EQ(written.size(), 124u);
    for (size_t at : {20u, 28u, 36u, 44u, 116u})
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(written[at + i], static_cast<uint8_t>(0xA0 + at + i)) << at + i;
}

} // namespace
