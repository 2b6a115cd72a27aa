// The web tool's logic through the support library's routing, with a scripted engine table
// and a fake frame that answers the object, property and address services: the Internet
// settings across starts, the text rules, helper applications, the user agent, load errors,
// the broadcasts of a load and the end of the tool.
#include "kezcore.h"
#include "prompt_recorder.h"
#include "session_context.h"
#include "sleep_seam.h"
#include "test_support.h"
#include "tool_module.h"
#include "page_text.h"
#include "web_text.h"
#include "web_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <string>
#include <vector>

using namespace kezweb;
using namespace kezcore_test;

namespace {

// Drives the tool from both sides: tests send atoms or call its functions, and check what reached
// the recording globals g_engine, g_frame and g_sleeps. SetUp resets these, points the tool at a
// registry key of its own and installs the fakes, all of which must happen before Start runs Init.
// OpenView makes a view whose window the scripted engine subclasses, so commands to the view are
// recorded, while Note and Load play the engine's reports into the procedure underneath. The text
// and page tests need none of this and run without the fixture.
constexpr char kTestKey[] = "Software\\FolioTests\\KezwebInternetSettings";

// ---- The scripted engine ----

struct ScriptedEngine {
    BrowserEngine table = {};
    long version = 3;
    // With 0 here CreateView fails and leaves the window's procedure alone.
    intptr_t createAnswer = 1;
    // The default 0 makes the connect dialog fail, which EngineFailuresShowTheirStrings relies on.
    intptr_t connectAnswer = 0;
    std::string userAgent;
    std::vector<std::pair<UINT, std::string>> commands; // to the views
    int released = 0;
    // The procedure each view window had before EngineViewProc replaced it. Note calls it
    // directly, so it works only for views that CreateView has set up.
    std::map<HWND, WNDPROC> hostProcs;
};
// The tool gets a pointer to the table inside this object, so it has to be a global that outlives
// the fixture.
ScriptedEngine g_engine;

// Fills the engine entries whose answers no test looks at.
intptr_t Zero(BrowserEngine*) {
    return 0;
}
// Counted so that a test can see that the end of a run releases the engine exactly once.
void Release(BrowserEngine*) {
    ++g_engine.released;
}
// Claims F5 and no other key, which gives the pre-hook test one key that is eaten and one that
// passes.
intptr_t Filter(BrowserEngine*, MSG* message) {
    return message->message == WM_KEYDOWN && message->wParam == VK_F5;
}
// The engine takes the view's commands; the notifications the tests send go to the host.
LRESULT CALLBACK EngineViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC host = g_engine.hostProcs[window];
    // The range test needs the view commands to be numbered without foreign messages between
    // QB_VIEW_LOAD and QB_VIEW_MAY_CLOSE. Anything outside it goes on to the host.
    if (message >= QB_VIEW_LOAD && message <= QB_VIEW_MAY_CLOSE) {
        std::string text;
        // Only a load carries text; the other commands are recorded with an empty string.
        if (message == QB_VIEW_LOAD && lParam != 0)
            text = reinterpret_cast<const char*>(lParam);
        g_engine.commands.push_back({message, text});
        // The two questions are answered yes, and the plain commands get 0.
        return message == QB_VIEW_MAY_COPY || message == QB_VIEW_MAY_CLOSE;
    }
    return CallWindowProcA(host, window, message, wParam, lParam);
}
// Subclasses the view's window as an engine would and remembers the host's procedure, which both
// EngineViewProc and Note need.
intptr_t CreateView(BrowserEngine*, HWND window) {
    if (g_engine.createAnswer == 0)
        return 0;
    g_engine.hostProcs[window] = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EngineViewProc)));
    return 1;
}
intptr_t SetAgent(BrowserEngine*, const char* text) {
    g_engine.userAgent = text;
    return 1;
}
intptr_t Connect(BrowserEngine*, HWND, const char*, const char*) {
    return g_engine.connectAnswer;
}
intptr_t Version(BrowserEngine*) {
    return g_engine.version;
}
intptr_t Settings(BrowserEngine*, BrowserSettings*) {
    return 1;
}
intptr_t SetSettings(BrowserEngine*, const BrowserSettings*) {
    return 1;
}

bool g_engineMissing = false;
int g_loads = 0;
// Counts the attempt before it looks at g_engineMissing, so failed loads are counted too.
BrowserEngine* LoadScripted(HelperCallback) {
    ++g_loads;
    if (g_engineMissing)
        return nullptr;
    BrowserEngine& table = g_engine.table;
    table.release = Release;
    // These slots get a stub rather than null, so that a call through any of them returns 0
    // instead of crashing.
    table.entry1 = table.entry6 = table.entry7 = table.entry8 = table.entry9 = Zero;
    table.entry11 = table.entry12 = table.entry13 = table.entry14 = Zero;
    table.filter = Filter;
    table.createView = CreateView;
    table.getSettings = Settings;
    table.setSettings = SetSettings;
    table.setUserAgent = SetAgent;
    table.connectDialog = Connect;
    table.version = Version;
    return &table;
}

// ---- The fake frame ----

struct FakeFrame {
    // Keyed by object and property number, taken from args[2] and args[0] of the property
    // messages.
    std::map<std::pair<intptr_t, uint32_t>, intptr_t> properties;
    std::map<std::pair<intptr_t, uint32_t>, std::string> texts;
    std::vector<std::string> calls;
    std::vector<int> broadcasts;      // kind 10
    std::vector<std::string> dropped; // (11, 8, 22)
    std::vector<HWND> hooks;
    // The form that FrameSession answers; script atoms reach a view only once a test has set it to
    // that view's form.
    intptr_t sessionForm = 0;
    // Makes FrameAddresses refuse every address.
    bool refuseAll = false;
};
FakeFrame g_frame;

// Stands in for the object service: 46 gives back the id it was asked about, and 232 closes a
// form. Both are logged with their arguments so that tests can check the order.
intptr_t FrameObjects(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 1;
    switch (message & 0xFFFF) {
    case 46:
        g_frame.calls.push_back("46 " + std::to_string(args[0]));
        return args[0];
    case 232: {
        g_frame.calls.push_back("232 " + std::to_string(args[0]) + " " + std::to_string(args[1]));
        // Property 304 of a form holds the address of its view record. A form without one reads as
        // 0 here, because the map adds a zero entry, and then nothing is destroyed.
        auto* view = reinterpret_cast<WebViewRecord*>(g_frame.properties[{args[1], 304}]);
        if (view != nullptr)
            DestroyWindow(view->window);
        return 1;
    }
    default:
        g_frame.calls.push_back(std::to_string(message & 0xFFFF));
        return 0;
    }
}

// Stands in for the property service with two stores: 5 sets and 10 reads a number, 3 sets and 2
// reads a text. Other messages leave the status at 0.
intptr_t FrameProperties(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 1;
    switch (message & 0xFFFF) {
    case 5:
        // Message 5 passes the address of the value, not the value itself, so a full intptr_t is
        // copied from there.
        std::memcpy(&g_frame.properties[{args[2], static_cast<uint32_t>(args[0])}],
                    reinterpret_cast<void*>(args[3]), sizeof(intptr_t));
        return 1;
    case 10:
        return g_frame.properties[{args[2], static_cast<uint32_t>(args[0])}];
    case 3:
        g_frame.texts[{args[2], static_cast<uint32_t>(args[0])}] =
            reinterpret_cast<const char*>(args[3]);
        return 1;
    case 2: {
        const std::string& text = g_frame.texts[{args[2], static_cast<uint32_t>(args[0])}];
        // The text is cut at 1023 characters plus the terminator, so the caller's buffer must have
        // room for 1024.
        std::snprintf(reinterpret_cast<char*>(args[3]), 1024, "%s", text.c_str());
        return 1;
    }
    default:
        *status = 0;
        return 0;
    }
}

intptr_t FrameAddresses(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 1;
    // Answer 1 to message 36 means refused; with refuseAll off, or for another message, the answer
    // is 0.
    return (message & 0xFFFF) == 36 && g_frame.refuseAll ? 1 : 0;
}

intptr_t FrameSession(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    if ((message & 0xFFFF) != 26) {
        *status = 0;
        return 0;
    }
    *status = 1;
    return g_frame.sessionForm;
}

// Only listens: it notes the low word of each broadcast and leaves the status 0.
intptr_t SecondBroadcast(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    g_frame.broadcasts.push_back(static_cast<int>(message & 0xFFFF));
    return 0;
}

intptr_t FileDrops(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    if ((message & 0xFFFF) == TOOL_FILE_DROPPED)
        g_frame.dropped.push_back(reinterpret_cast<const char*>(args[0]));
    return 0;
}

std::vector<DWORD> g_sleeps;
// Takes the place of the real sleep through the seam, so tests check the requested time without
// waiting for it.
void RecordSleep(DWORD milliseconds) {
    g_sleeps.push_back(milliseconds);
}
constexpr SleepSeam kRecordedSleep = {RecordSleep};

// ---- Registry and profile ----

void SetValue(const char* name, const DWORD* value) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    // A null value deletes the entry, which is how a test asks for an absent setting.
    if (value != nullptr)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(value), 4);
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

void SetTextValue(const char* name, const char* text) {
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    // The key was created above even when the text is null. That gives the user agent test its
    // case of a key without the value.
    if (text != nullptr)
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                       static_cast<DWORD>(std::strlen(text) + 1));
    else
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// -1 when absent.
long long Value(const char* name) {
    // The result is wider than a DWORD so that -1 cannot be confused with a stored 0xFFFFFFFF. A
    // value of another type also reads as absent, since only REG_DWORD is accepted.
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG read =
        RegGetValueA(HKEY_CURRENT_USER, kTestKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return read == ERROR_SUCCESS ? static_cast<long long>(value) : -1LL;
}

int Profile(const char* key) {
    // The default -1 tells a missing key from a stored 0.
    return KezGetProfileInt("wkez", key, -1);
}

std::string ClientPath(const char* name) {
    return std::string(KezGetClientDirectory()) + "\\" + name;
}

// ---- Fixture ----

class WebTool : public ::testing::Test {
protected:
    // The registry key, the engine loader and the sleep seam must be in place before a test calls
    // Start.
    void SetUp() override {
        StartLibraryOnce();
        SetInternetSettingsKey(kTestKey);
        SetEngineLoader(LoadScripted);
        SetSleepSeam(&kRecordedSleep);
        g_engine = ScriptedEngine{};
        g_frame = FakeFrame{};
        g_engineMissing = false;
        g_loads = 0;
        g_sleeps.clear();
        // What a failed or aborted earlier run left in the registry, the profile and the client
        // directory would change the outcome, so all three are cleared first.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
        for (const char* key : {"HTTP11SAVED", "HTTP11SAVED_VAL", "AUTODIALSAVED"})
            KezWriteProfileInt("wkez", key, 0);
        DeleteFileA(ClientPath("VIEWERS.INI").c_str());
        RegisterToolHandler(1, 1, FrameObjects, nullptr, 0);
        RegisterToolHandler(1, 2, FrameProperties, nullptr, 0);
        RegisterToolHandler(1, 24, FrameAddresses, nullptr, 0);
        RegisterToolHandler(1, 32, FrameSession, nullptr, 0);
        RegisterToolHandler(10, TOOL_ID_BROADCAST, SecondBroadcast, nullptr, 0);
        RegisterToolHandler(11, 8, FileDrops, nullptr, 0);
        record_.instance = GetModuleHandleA(nullptr);
        record_.registration = {kToolId, 0};
        WNDCLASSA parent = {};
        parent.lpfnWndProc = DefWindowProcA;
        parent.hInstance = GetModuleHandleA(nullptr);
        parent.lpszClassName = "KezwebTestParent";
        // The class is never unregistered, so from the second test on this call fails; the result
        // is ignored because the window can be made from the class already there.
        RegisterClassA(&parent);
        parent_ = CreateWindowExA(0, "KezwebTestParent", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        // The form goes first, as in the client: views the tool could not set up go with it.
        DestroyWindow(parent_);
        // A test that called Stop or Crash has cleared started_, so End does not run twice.
        if (started_)
            End(0);
        UnregisterToolHandler(1, 1, FrameObjects);
        UnregisterToolHandler(1, 2, FrameProperties);
        UnregisterToolHandler(1, 24, FrameAddresses);
        UnregisterToolHandler(1, 32, FrameSession);
        UnregisterToolHandler(10, TOOL_ID_BROADCAST, SecondBroadcast);
        UnregisterToolHandler(11, 8, FileDrops);
        // A null seam, loader or key gives up the test's replacement; they go only after End,
        // which still uses them.
        SetSleepSeam(nullptr);
        SetEngineLoader(nullptr);
        SetInternetSettingsKey(nullptr);
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
    }

    // If Init fails, the ASSERT leaves this function before started_ is set, and TearDown does not
    // call End.
    void Start(uint8_t flags = 0) {
        record_.flags = flags;
        ASSERT_EQ(Init(GetModuleHandleA(nullptr), &block_, &record_, 1), 0);
        started_ = true;
    }
    // The flag goes down first, so TearDown leaves the ended tool alone.
    intptr_t Stop(intptr_t flag) {
        started_ = false;
        return End(flag);
    }
    // A crash: the tool's own registrations and class go without ToolEnd's restorations.
    void Crash() {
        // The view class has to go, or the next Start in this process would meet it already
        // registered.
        UnregisterClassA(kViewClass, GetModuleHandleA(nullptr));
        CloseAllContexts();
        started_ = false;
    }
    // A view object of the tool on form, created through object message 0.
    WebViewRecord* OpenView(intptr_t form) {
        // Held by pointer, so the address handed to the tool stays valid when the vector grows.
        objects_.push_back(std::make_unique<ToolObjectRecord>());
        ToolObjectRecord& object = *objects_.back();
        object.parentWindow = parent_;
        object.ownerToolId = kToolId;
        object.requestedWidth = object.currentWidth = 200;
        object.requestedHeight = object.currentHeight = 100;
        object.formObject = form;
        intptr_t args[kMaxToolArgs] = {reinterpret_cast<intptr_t>(&object)};
        int32_t status = 0;
        ObjNotifyHandler(TOOL_OBJECT_CREATE, &status, 0, args);
        // The handler's own answer is not used; a view that was not made shows up as a null
        // record, which callers test for.
        return ViewOfForm(static_cast<uint32_t>(form));
    }
    // A notification of the engine to the view's host procedure.
    static LRESULT Note(WebViewRecord* view, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        // Calls the host's procedure directly, as the report of an engine, without going through
        // EngineViewProc.
        return CallWindowProcA(g_engine.hostProcs[view->window], view->window, message, wParam,
                               lParam);
    }
    // One whole load as the engine reports it.
    static void Load(WebViewRecord* view, const char* address, int blocks, int32_t code = 0) {
        QbLoadQuery query = {address, 0};
        Note(view, QB_NOTE_BEFORE_LOAD, 0, reinterpret_cast<LPARAM>(&query));
        Note(view, QB_NOTE_LOAD_STARTED);
        for (int i = 1; i <= blocks; ++i) {
            // With 3 blocks the two sizes are 12288 and then 4096, 8192 and 12288, and the
            // percentages come out as 33, 66 and 100 by integer division.
            QbLoadProgress progress = {address, blocks * 4096, i * 4096, i * 100 / blocks};
            Note(view, QB_NOTE_PROGRESS, 0, reinterpret_cast<LPARAM>(&progress));
        }
        Note(view, QB_NOTE_TITLE, 0, reinterpret_cast<LPARAM>("A page"));
        Note(view, QB_NOTE_STATUS_LINE, 0, reinterpret_cast<LPARAM>("Done"));
        QbLoadEnd end = {address};
        // The code goes in wParam; 0 stands for a load without error, and other values are the
        // ones that ReportLoadError sorts.
        Note(view, QB_NOTE_LOAD_ENDED, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(&end));
    }

    SharedInfoBlock block_ = {};
    ToolRecord record_ = {};
    HWND parent_ = nullptr;
    bool started_ = false;
    std::vector<std::unique_ptr<ToolObjectRecord>> objects_;
};

// text() turns a null result into "(null)", so a failed comparison prints something readable
// instead of crashing.
struct AtomAnswer {
    int32_t status;
    intptr_t result;
    std::string text() const {
        return result != 0 ? reinterpret_cast<const char*>(result) : "(null)";
    }
};

// Sends an atom as a form script would. Empty data is passed as a null address with length 0.
AtomAnswer WebAtom(int atom, const std::string& data = "", intptr_t sid = 7) {
    AtomArgs args = {0,
                     data.empty() ? 0 : reinterpret_cast<intptr_t>(data.data()),
                     static_cast<intptr_t>(data.size()),
                     sid,
                     0,
                     0};
    AtomAnswer answer = {};
    // The struct is read as an array of six intptr_t, so AtomArgs must consist of exactly six
    // fields of that size, in the order of the initializer above.
    answer.result = SendToolMessageV(TOOL_KIND_ATOM, WEB_ATOM_SET, atom, &answer.status, 6,
                                     reinterpret_cast<const intptr_t*>(&args));
    return answer;
}

// ---- Registry and profile ----

struct ProxyCase {
    const char* name;
    long long proxyAtStart; // -1 absent
    long long proxyWhileRunning;
    int savedWhileRunning;
    long long proxyAtEnd;
};

// Walks through the three starting states. With 5 the value is 0 during the run, 5 waits in
// HTTP11SAVED_VAL, and Stop puts it back; a zero or absent value must come out as it went in.
TEST_F(WebTool, TheProxyValueIsSavedForTheRunAndRestoredAtTheEnd) {
    const ProxyCase cases[] = {
        {"zero: nothing saved", 0, 0, 0, 0},
        {"absent: nothing saved", -1, -1, 0, -1},
        {"nonzero: saved and restored", 5, 0, 1, 5},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        KezWriteProfileInt("wkez", "HTTP11SAVED", 0);
        // For the absent case the cast of -1 is meaningless, but SetValue then gets a null pointer
        // and never reads it.
        const DWORD start = static_cast<DWORD>(c.proxyAtStart);
        SetValue("ProxyHttp1.1", c.proxyAtStart >= 0 ? &start : nullptr);
        Start();
        EXPECT_EQ(Value("ProxyHttp1.1"), c.proxyWhileRunning);
        EXPECT_EQ(Profile("HTTP11SAVED"), c.savedWhileRunning);
        // The saved value counts only while the flag is set, so it is not checked otherwise.
        if (c.savedWhileRunning != 0) {
            EXPECT_EQ(Profile("HTTP11SAVED_VAL"), c.proxyAtStart);
        }
        EXPECT_EQ(Stop(0), 1);
        EXPECT_EQ(Value("ProxyHttp1.1"), c.proxyAtEnd);
        EXPECT_EQ(Profile("HTTP11SAVED"), 0);
        // One start and stop ask for a single sleep of 2000 ms. The list is emptied afterwards, so
        // each case is judged alone.
        EXPECT_EQ(g_sleeps, std::vector<DWORD>{2000});
        g_sleeps.clear();
    }
}

// After the crash the registry holds 0 for both values. If the second start saved again, the
// pending 5 and 1 would be overwritten with 0 and the user's settings lost.
TEST_F(WebTool, AStartAfterACrashKeepsTheFirstSavedValuesAndTheEndRestoresBoth) {
    const DWORD proxy = 5;
    const DWORD autodial = 1;
    SetValue("ProxyHttp1.1", &proxy);
    SetValue("EnableAutodial", &autodial);
    Start();
    EXPECT_EQ(Value("ProxyHttp1.1"), 0);
    EXPECT_EQ(Value("EnableAutodial"), 0);
    Crash();

    Start(); // finds both switched off and the saved values pending
    EXPECT_EQ(Profile("HTTP11SAVED_VAL"), 5);
    EXPECT_EQ(Profile("AUTODIALSAVED"), 1);
    Stop(0);
    EXPECT_EQ(Value("ProxyHttp1.1"), 5);
    EXPECT_EQ(Value("EnableAutodial"), 1);
    EXPECT_EQ(Profile("HTTP11SAVED"), 0);
    EXPECT_EQ(Profile("AUTODIALSAVED"), 0);
}

// Nothing was switched off by the tool, so no saved flag is set and the end has nothing to switch
// on again.
TEST_F(WebTool, AutodialSwitchedOffByTheUserIsLeftAlone) {
    const DWORD off = 0;
    SetValue("EnableAutodial", &off);
    Start();
    Stop(0);
    EXPECT_EQ(Value("EnableAutodial"), 0);
    EXPECT_EQ(Profile("AUTODIALSAVED"), 0);
}

// ---- Text rules ----

TEST(WebText, AddressTextsAsScriptsSeeThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"a b??c?d", "a+b?"},
        {"", ""},
        {"??", "?"},
        {"http://x/a b?q=1", "http://x/a+b?q=1"},
    };
    for (const auto& [text, fixed] : cases)
        EXPECT_EQ(FixAddressText(text), fixed) << text;
}

// An extension must match a whole item without regard to case, so "ht" and "xhtml" miss "htm" and
// "html". An item of 40 characters is found as pieces of 31 and 9, but not as a whole.
TEST(WebText, ExtensionLists) {
    const std::string forty(40, 'x');
    struct Case {
        std::string list;
        std::string extension;
        bool found;
    } cases[] = {
        {"*.htm; *.html", "htm", true},
        {"*.htm; *.html", "HTML", true},
        {"*.htm; *.html", "ht", false},
        {"*.htm; *.html", "xhtml", false},
        {"mid,avi", "avi", true},
        {"", "htm", false},
        {forty, forty, false},
        {forty, std::string(31, 'x'), true},
        {forty, std::string(9, 'x'), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionInList(c.list.c_str(), c.extension.c_str()), c.found)
            << c.list << " / " << c.extension;
}

// Only the type application/unknown together with the extension mid or avi counts, both in either
// case. A bare "mid" has no dot and so no extension, and a null argument gives false.
TEST(WebText, ClientMediaFiles) {
    struct Case {
        const char* type;
        const char* path;
        bool media;
    } cases[] = {
        {"application/unknown", "C:\\d\\song.MID", true},
        {"APPLICATION/UNKNOWN", "clip.avi", true},
        {"audio/midi", "song.mid", false},
        {"application/unknown", "song.mp3", false},
        {"application/unknown", "mid", false},
        {nullptr, "song.mid", false},
        {"application/unknown", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsClientMediaFile(c.type, c.path), c.media) << (c.path ? c.path : "(null)");
}

// A cut title keeps 125 characters and gets two dots, which makes 127 again; a title of exactly
// 127 stays as it is.
TEST(WebText, TitlesLongerThan127AreCut) {
    EXPECT_EQ(CutTitle(std::string(200, 't').c_str()), std::string(125, 't') + "..");
    EXPECT_EQ(CutTitle(std::string(127, 't').c_str()), std::string(127, 't'));
    EXPECT_EQ(CutTitle(nullptr), "");
}

// ---- Pages as the engine stand-in shows them ----

TEST(EnginePages, TagsGoEntitiesAreDecodedAndLinksKept) {
    // The input mixes the awkward cases: a line break inside running text, a style block, entities
    // in the title and in a link, and &copy;, which is expected to stay undecoded.
    const qbeng::Page page = qbeng::ParseHtml(
        "<html><head><title> A  &amp; B </title><style>p{}</style></head><body>"
        "<h1>Head</h1>one\n two<br><a href=\"two.htm\">link &lt;2&gt;</a> after<p>&quot;q&quot;"
        "&nbsp;x &copy;</body></html>");
    EXPECT_EQ(page.title, "A & B");
    EXPECT_EQ(page.PlainText(), "Head\r\none two\r\nlink <2> after\r\n\"q\" x &copy;");
    ASSERT_EQ(page.links, std::vector<std::string>{"two.htm"});
    ASSERT_GE(page.lines.size(), 3u);
    ASSERT_EQ(page.lines[2].size(), 2u);
    EXPECT_EQ(page.lines[2][0].link, 0);
    EXPECT_EQ(page.lines[2][1].link, -1);
}

// Only local addresses give a path: an http address and one with an encoded null character give an
// empty string. In SchemeOf a drive letter such as "C:" does not count as a scheme.
TEST(EnginePages, AddressesBecomePathsAndLinksResolve) {
    EXPECT_EQ(qbeng::LocalPathOf("file:///C:/a%20b/c.htm"), "C:\\a b\\c.htm");
    EXPECT_EQ(qbeng::LocalPathOf("C:\\x\\y.htm"), "C:\\x\\y.htm");
    EXPECT_EQ(qbeng::LocalPathOf("http://example.com/"), "");
    EXPECT_EQ(qbeng::LocalPathOf("file:///C:/a%00b"), "");
    EXPECT_EQ(qbeng::ResolveLink("file:///C:/p/one.htm", "two.htm"), "file:///C:/p/two.htm");
    EXPECT_EQ(qbeng::ResolveLink("file:///C:/p/one.htm", "http://x/"), "http://x/");
    EXPECT_EQ(qbeng::SchemeOf("x-$home$://home"), "x-$home$");
    EXPECT_EQ(qbeng::SchemeOf("C:\\x"), "");
    EXPECT_EQ(qbeng::FileNameOf("file:///C:/p/one.htm?x=1"), "one.htm");
}

TEST(EnginePages, AHostilePageParsesInLinearTime) {
    std::string page;
    // The tags make 140,000 characters and 200,000 follow. A parser that searched the rest again
    // for each tag would look at about 5.4 billion characters.
    for (int i = 0; i < 20000; ++i)
        page += "<style>";
    page += std::string(200000, 'x');
    const qbeng::Page parsed = qbeng::ParseHtml(page); // no closing tag: each search ends at once
    EXPECT_TRUE(parsed.links.empty());
    // Input that breaks off inside a tag or a comment must end the parse and give no lines.
    EXPECT_TRUE(qbeng::ParseHtml("<a href=").lines.empty());
    EXPECT_TRUE(qbeng::ParseHtml("<!-- never closed").lines.empty());
}

// ---- Helper applications ----

TEST_F(WebTool, ViewerApplicationsByTypeAndByExtension) {
    Start();
    char buffer[256];
    // SetUp deleted VIEWERS.INI, so these two lookups run without the file.
    EXPECT_EQ(FindViewerApp(buffer, "text/plain", "a.txt"), nullptr) << "no INI: no helper";
    EXPECT_EQ(FindViewerApp(buffer, "application/unknown", "a.mid"), nullptr);

    // The stream is a temporary and closes at the end of this statement, so the whole file is on
    // disk before the next lookup.
    std::ofstream(ClientPath("VIEWERS.INI"))
        << "[Viewers]\nvideo/empty=Content Type video/empty\n"
           "audio/first=Content Type audio/first\naudio/second=Content Type audio/second\n"
           "[video/empty]\nApp=\nExt=*.mov\n"
           "[audio/first]\nApp=first.exe -play\nExt=*.wav; *.MID\n"
           "[audio/second]\nApp=second.exe\nExt=mid\n";
    EXPECT_EQ(FindViewerApp(buffer, "video/empty", "a.mov"), nullptr) << "empty App";
    // The type decides before the extension: "a.wav" is listed under audio/first, but the type
    // audio/second picks its own application.
    ASSERT_NE(FindViewerApp(buffer, "audio/second", "a.wav"), nullptr);
    EXPECT_STREQ(buffer, "second.exe");
    // With an unknown type the extension decides. Both audio sections list mid, and the match with
    // "*.MID" shows that case does not matter.
    ASSERT_NE(FindViewerApp(buffer, "application/unknown", "C:\\x\\song.mid"), nullptr);
    EXPECT_STREQ(buffer, "first.exe -play") << "the first match wins";
    EXPECT_EQ(FindViewerApp(buffer, "application/unknown", "noextension"), nullptr);
    // The extension mov is listed, but its section has an empty App, so this is no match either.
    EXPECT_EQ(FindViewerApp(buffer, "application/unknown", "a.mov"), nullptr);
}

int g_releases = 0;
// Stands in for the release callback of a request, which the tool must call exactly once whatever
// becomes of the file.
void CountRelease(HelperRequest*) {
    ++g_releases;
}

// Four requests take four roads: a media file passed to the client, a file without a helper, a
// helper that cannot start, and a path with a quote. The release count must rise by one for each.
TEST_F(WebTool, HelperRequestsAreReleasedOnceOnEveryRoad) {
    Start();
    g_releases = 0;
    prompt_test::PromptRecorder prompts;
    // A null request is answered with 0, while each real one returns 1, even when its helper
    // fails.
    EXPECT_EQ(RunHelperApp(nullptr), 0);
    HelperRequest media = {0, CountRelease, "application/unknown", "C:\\dl\\tune.MID"};
    EXPECT_EQ(RunHelperApp(&media), 1);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(g_frame.dropped, std::vector<std::string>{"C:\\dl\\tune.MID"});

    HelperRequest other = {0, CountRelease, "application/unknown", "C:\\dl\\a.zip"};
    EXPECT_EQ(RunHelperApp(&other), 1);
    EXPECT_EQ(g_releases, 2);
    EXPECT_EQ(g_frame.dropped.size(), 1u) << "dropped, not handed on";

    // A helper that does not start is reported with the path; a path that would break out of
    // its quotes never reaches a command line.
    std::ofstream(ClientPath("VIEWERS.INI"))
        << "[Viewers]\nx/y=Content Type x/y\n[x/y]\nApp=Z:\\no\\such\\helper.exe\n";
    HelperRequest missing = {0, CountRelease, "x/y", "C:\\dl\\a.xy"};
    EXPECT_EQ(RunHelperApp(&missing), 1);
    HelperRequest quoted = {0, CountRelease, "x/y", "C:\\dl\\a\" & calc.xy"};
    EXPECT_EQ(RunHelperApp(&quoted), 1);
    EXPECT_EQ(g_releases, 4);
    const auto boxes = prompts.Boxes();
    // One box is for the helper that cannot start and one for the quoted path; the media file and
    // the zip file show none.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("C:\\dl\\a.xy"), std::string::npos) << boxes[0].text;
    // The expected text is built from the tool's own string, with the two characters of "%s"
    // replaced by the path, so the test holds for any wording.
    EXPECT_EQ(boxes[0].text,
              LoadToolString(IDS_WEB_HELPER_FAILED)
                  .replace(LoadToolString(IDS_WEB_HELPER_FAILED).find("%s"), 2, "C:\\dl\\a.xy"));
}

// ---- User agent ----

TEST_F(WebTool, TheUserAgentTellsTheEngineItRunsInTheClient) {
    Start();
    // The test fills the table and puts it into the tool's state itself, since SetUserAgent works
    // on the engine found there.
    LoadScripted(nullptr);
    Web().engine = &g_engine.table;
    struct Case {
        const char* name;
        long version;
        bool key;
        const char* value; // null: no value
        const char* agent;
    } cases[] = {
        {"version 4", 4, true, "X/1.0 (compatible; Y 2.0; Windows NT 6.1)", "; Kez 3.0"},
        {"no key", 3, false, nullptr, "Mozilla/2.0 (compatible; MSIE 3.02; Kez 3.0; Windows 95)"},
        {"no value", 3, true, nullptr, ""},
        {"no Windows", 3, true, "X/1.0",
         "Mozilla/2.0 (compatible; MSIE 3.02; Kez 3.0; Windows 95)"},
        {"inserted", 3, true, "X/1.0 (compatible; Y 2.0; Windows NT 6.1)",
         "X/1.0 (compatible; Y 2.0; Kez 3.0; Windows NT 6.1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the key, so a value from the case before cannot leak in.
        RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
        if (c.key)
            SetTextValue("User Agent", c.value);
        Web().engineVersion = c.version;
        // The marker shows that the engine was really called in the case that expects an empty
        // agent.
        g_engine.userAgent = "unset";
        SetUserAgent();
        EXPECT_EQ(g_engine.userAgent, c.agent);
    }
    // Taken out again so that End, run by TearDown, does not find the engine the test planted.
    Web().engine = nullptr;
}

// ---- Load errors, status message and title ----

TEST_F(WebTool, LoadErrorsGoToTheStatusMessageOrToABox) {
    Start();
    prompt_test::PromptRecorder prompts;
    // The address is passed in with a space and must be shown with a plus sign, as FixAddressText
    // makes it.
    const std::string shown = "http://x/a+b";
    const std::string error = LoadToolString(IDS_WEB_ERROR_TEXT);
    // A string with a single "%s" ignores the second argument, so one helper serves both kinds.
    auto format = [](UINT id, const std::string& a, const std::string& b = "") {
        char text[512];
        std::snprintf(text, sizeof text, LoadToolString(id).c_str(), a.c_str(), b.c_str());
        return std::string(text);
    };
    struct Case {
        int32_t code;
        std::string status; // target set; empty: nothing
        std::string box;    // target clear; empty: nothing
    } cases[] = {
        {1, "", ""},
        {2, format(IDS_WEB_STATUS_NOT_FOUND, shown), format(IDS_WEB_BOX_UNREACHABLE, shown, error)},
        {3, format(IDS_WEB_STATUS_NOT_FOUND, shown), format(IDS_WEB_BOX_NOT_FOUND, shown)},
        {4, format(IDS_WEB_STATUS_READ, shown), format(IDS_WEB_BOX_READ, error)},
        {5, LoadToolString(IDS_WEB_STATUS_MEMORY), format(IDS_WEB_BOX_MEMORY, error)},
        {6, format(IDS_WEB_STATUS_HANDED, shown), format(IDS_WEB_BOX_HANDED, shown, error)},
        {7, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        WebViewRecord record = {};
        record.form = 900;
        // With a target set, an error becomes a status message; the second half of the loop clears
        // it and expects a box instead.
        record.errorTarget = 1;
        g_frame.broadcasts.clear();
        ReportLoadError(&record, c.code, "http://x/a b");
        EXPECT_EQ(record.statusMessage != nullptr ? record.statusMessage : "", c.status);
        // An error that is shown gives exactly one broadcast, 137; the silent codes 1 and 7 give
        // none.
        EXPECT_EQ(g_frame.broadcasts,
                  c.status.empty() ? std::vector<int>{} : std::vector<int>{137});
        EXPECT_EQ(record.errorShown, c.status.empty() ? 0 : 1);
        // Drops the message before the second half, which must end without one.
        SetStatusMessage(&record, nullptr);

        record.errorTarget = 0;
        record.errorShown = 0;
        // Forgets the boxes of earlier cases, so that the count below covers this code alone.
        prompts.calls().clear();
        ReportLoadError(&record, c.code, "http://x/a b");
        const auto boxes = prompts.Boxes();
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
        }
        EXPECT_EQ(record.statusMessage, nullptr);
    }
}

TEST_F(WebTool, TitlesAndStatusMessagesAreKeptAsCopies) {
    Start();
    WebViewRecord record = {};
    record.form = 900;
    SetPageTitle(&record, std::string(200, 'T').c_str());
    EXPECT_EQ(std::string(record.title), std::string(125, 'T') + "..");
    // A null title is kept as an empty string, not as a null pointer.
    SetPageTitle(&record, nullptr);
    EXPECT_STREQ(record.title, "");
    SetStatusMessage(&record, nullptr); // none to clear: no broadcast
    // The two titles give one 132 each; clearing a status message that was never set adds nothing.
    EXPECT_EQ(g_frame.broadcasts, (std::vector<int>{132, 132}));
    // This record lives on the test's stack and no view will free its title, so the test does.
    TagFree("wwwtit", record.title);
}

// ---- Views ----

TEST_F(WebTool, ALoadGivesItsBroadcastsInOrder) {
    Start();
    WebViewRecord* view = OpenView(500);
    ASSERT_NE(view, nullptr);
    // Forgets what opening the view sent, so that the list below covers the load alone.
    g_frame.broadcasts.clear();
    NavigateView(view, "  file:///C:/pages/one.htm");
    ASSERT_FALSE(g_engine.commands.empty());
    // The address is passed in with two leading spaces and must reach the engine without them.
    EXPECT_EQ(g_engine.commands.back(),
              (std::pair<UINT, std::string>{QB_VIEW_LOAD, "file:///C:/pages/one.htm"}));
    Load(view, "file:///C:/pages/one.htm", 3);
    std::vector<int> seen;
    // Changes of the status message are left out, so that the sequence shows only the steps of the
    // load.
    for (int message : g_frame.broadcasts)
        if (message != WEB_STATUS_MESSAGE_CHANGED)
            seen.push_back(message);
    // The three blocks of the load show as three 130 in a row, and the 132 after them is the one
    // SetPageTitle sends.
    EXPECT_EQ(seen,
              (std::vector<int>{128, 131, 128, 134, 130, 130, 130, 132, 130, 128, 135, 136, 128}));
    EXPECT_STREQ(CurrentAddress(view), "file:///C:/pages/one.htm");
    EXPECT_STREQ(view->title, "A page");
    EXPECT_EQ(view->statusMessage, nullptr);

    // The scripts' atoms answer the address and the title.
    g_frame.sessionForm = 500;
    EXPECT_EQ(WebAtom(5).text(), "file:///C:/pages/one.htm");
    EXPECT_EQ(WebAtom(14).text(), "A page");
    EXPECT_EQ(WebAtom(6).text(), "Done");
    EXPECT_EQ(WebAtom(22).text(), " ");

    // Back is a revisit: no new-page broadcast follows.
    Load(view, "file:///C:/pages/two.htm", 1);
    // Emptied after the second page, whose own new-page broadcast would spoil the count below.
    g_frame.broadcasts.clear();
    WebAtom(1);
    EXPECT_EQ(g_engine.commands.back().first, QB_VIEW_BACK);
    // Set by the back command before the engine reports anything, so that the load that follows
    // can be told from a new page.
    EXPECT_EQ(view->revisit, 1);
    Note(view, QB_NOTE_LOAD_STARTED);
    QbLoadEnd end = {"file:///C:/pages/one.htm"};
    Note(view, QB_NOTE_LOAD_ENDED, 0, reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(std::count(g_frame.broadcasts.begin(), g_frame.broadcasts.end(), WEB_NEW_PAGE), 0);
    EXPECT_EQ(VisitedCount(view), 3u) << "the forward nodes stay";

    WebAtom(4);
    EXPECT_EQ(g_engine.commands.back().first, QB_VIEW_STOP);
}

TEST_F(WebTool, RefusedAddressesAreIgnored) {
    Start();
    WebViewRecord* view = OpenView(500);
    ASSERT_NE(view, nullptr);
    // Refusal starts only once the view exists, so opening it is not affected.
    g_frame.refuseAll = true;
    g_engine.commands.clear();
    NavigateView(view, "javascript:alert(1)");
    EXPECT_TRUE(g_engine.commands.empty());
    // The query starts out allowed, so a 0 afterwards can only come from the tool.
    QbLoadQuery query = {"javascript:alert(1)", 1};
    Note(view, QB_NOTE_BEFORE_LOAD, 0, reinterpret_cast<LPARAM>(&query));
    EXPECT_EQ(query.allowed, 0);
    EXPECT_EQ(view->pending, nullptr);
}

// The file went to another program and no page was shown, so the visited list stays empty. The box
// shows the address unchanged, as it has no space to replace.
TEST_F(WebTool, AnErrorEndingKeepsTheVisitedListForHandedOnFiles) {
    Start();
    WebViewRecord* view = OpenView(500);
    ASSERT_NE(view, nullptr);
    prompt_test::PromptRecorder prompts;
    Load(view, "file:///C:/x/a.zip", 1, QB_LOAD_HANDED_ON);
    EXPECT_EQ(VisitedCount(view), 0u);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    char expected[512];
    std::snprintf(expected, sizeof expected, LoadToolString(IDS_WEB_BOX_HANDED).c_str(),
                  "file:///C:/x/a.zip", LoadToolString(IDS_WEB_ERROR_TEXT).c_str());
    EXPECT_EQ(prompts.Boxes()[0].text, expected);
}

TEST_F(WebTool, EngineFailuresShowTheirStrings) {
    Start();
    prompt_test::PromptRecorder prompts;
    g_engine.connectAnswer = 0;
    WebAtom(24, "\x01");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].text, LoadToolString(IDS_WEB_CONNECT_FAILED));
    Stop(0);
    // The first run loaded the engine for the connect dialog, and its end must release it once.
    EXPECT_EQ(g_engine.released, 1);

    // From here on the loader fails. Three uses of the engine each show a box, but the second run
    // tries to load only once, which makes two attempts with the first run's.
    g_engineMissing = true;
    Start();
    prompts.calls().clear();
    WebAtom(16);
    WebAtom(21);
    OpenView(501);
    EXPECT_EQ(g_loads, 2) << "one attempt per run";
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& box : boxes)
        EXPECT_EQ(box.text, LoadToolString(IDS_WEB_NO_ENGINE));
}

// Views close newest first, form 600 before 500, and each form is looked up with 46 before 232
// closes it. The fake frame destroys the view's window on 232, so no view may be left afterwards.
TEST_F(WebTool, EndWithTheFlagClosesEveryViewsForm) {
    Start();
    ASSERT_NE(OpenView(500), nullptr);
    ASSERT_NE(OpenView(600), nullptr);
    // Opening the views may have called the frame as well, so the log starts afresh here.
    g_frame.calls.clear();
    Stop(1);
    std::vector<std::string> closing;
    // Other object messages may come between, so only the lookups and the closings are compared.
    for (const std::string& call : g_frame.calls)
        if (call.rfind("46 ", 0) == 0 || call.rfind("232 ", 0) == 0)
            closing.push_back(call);
    EXPECT_EQ(closing, (std::vector<std::string>{"46 600", "232 17 600", "46 500", "232 17 500"}));
    EXPECT_EQ(FirstView(), nullptr);
}

// A result of 1 means that the engine used the key and the client must not handle it; 0 lets the
// client go on. The scripted filter takes F5 only.
TEST_F(WebTool, ThePreHookEatsWhatTheEngineTakes) {
    Start();
    ASSERT_NE(OpenView(500), nullptr);
    MSG f5 = {nullptr, WM_KEYDOWN, VK_F5, 0, 0, {}};
    MSG a = {nullptr, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_EQ(EngineFilter(&f5), 1);
    EXPECT_EQ(EngineFilter(&a), 0);
}

} // namespace
