// Start and end of the web tool, its broadcasts and file types, and the Internet settings it
// switches for the client's run.
#include "web_tool.h"

#include "session_context.h"
#include "sleep_seam.h"
#include "tool_calls.h"
#include "tool_module.h"
#include "tool_registrations.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace kezweb {
namespace {

constexpr char kDefaultSettingsKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Used by the setting functions here and, through InternetSettingsKey, by SetUserAgent, so they
// all work on the same key.
std::string g_settingsKey = kDefaultSettingsKey;

constexpr char kProfileSection[] = "wkez";
constexpr int kEndWaitMs = 2000;

// Built at the first call and kept, so that End unregisters the same set that Init registered.
ToolRegistrations& Registrations() {
    static ToolRegistrations registrations{
        {TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, ObjNotifyHandler, ToolRegistrations::Owner::Record,
         0},
        {TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, NotifyHandler, ToolRegistrations::Owner::Record, 0},
        {TOOL_KIND_FILE, TOOL_ID_FILE, FileHandler, ToolRegistrations::Owner::Record, 0},
        {TOOL_KIND_MESSAGE, 10, CloseViewsHandler, ToolRegistrations::Owner::Record, 1},
    };
    return registrations;
}

// Registry values of the Internet settings; failures are skipped silently.
bool ReadSetting(const char* name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, g_settingsKey.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = sizeof *value;
    const bool read = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof *value;
    RegCloseKey(key);
    return read;
}

void WriteSetting(const char* name, DWORD value) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, g_settingsKey.c_str(), 0, KEY_SET_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Autodial is switched off for the run. The switch is also recorded in the profile, so a run
// that ends without ToolEnd still has the user's setting restored by the next one.
void SwitchAutodialOff() {
    WebToolState& web = Web();
    // A mark left by an earlier run means the setting is already off. The run takes over the duty
    // to restore it and does not read the setting, which would now be 0.
    if (tool::ProfileInt(kProfileSection, "AUTODIALSAVED", 0) != 0) {
        web.autodialSwitchedOff = true;
        return;
    }
    DWORD value = 0;
    // A setting that was already 0 is left unmarked, so RestoreAutodial does not switch on what
    // the user had off.
    if (ReadSetting("EnableAutodial", &value) && value != 0) {
        WriteSetting("EnableAutodial", 0);
        tool::WriteProfileInt(kProfileSection, "AUTODIALSAVED", 1);
        web.autodialSwitchedOff = true;
    }
}

void RestoreAutodial() {
    WebToolState& web = Web();
    if (!web.autodialSwitchedOff)
        return;
    // The setting is written before the mark is cleared; a run that stops in between leaves the
    // mark, and the next one restores again.
    WriteSetting("EnableAutodial", 1);
    tool::WriteProfileInt(kProfileSection, "AUTODIALSAVED", 0);
    web.autodialSwitchedOff = false;
}

void SaveProxySetting() {
    // With the mark set, the saved value is still waiting to be restored. Saving again would
    // replace it with the 0 written by the earlier run.
    if (tool::ProfileInt(kProfileSection, "HTTP11SAVED", 0) != 0)
        return;
    DWORD value = 0;
    if (!ReadSetting("ProxyHttp1.1", &value) || value == 0)
        return;
    // The order matters: value, then mark, then the switch to 0. A run that stops partway leaves
    // no mark without its value and no changed setting without its mark.
    tool::WriteProfileInt(kProfileSection, "HTTP11SAVED_VAL", static_cast<int>(value));
    tool::WriteProfileInt(kProfileSection, "HTTP11SAVED", 1);
    WriteSetting("ProxyHttp1.1", 0);
}

// Relies on the profile alone and not on the tool's state, so it also restores what an earlier run
// left behind.
void RestoreProxySetting() {
    if (tool::ProfileInt(kProfileSection, "HTTP11SAVED", 0) == 0)
        return;
    WriteSetting("ProxyHttp1.1",
                 static_cast<DWORD>(tool::ProfileInt(kProfileSection, "HTTP11SAVED_VAL", 0)));
    tool::WriteProfileInt(kProfileSection, "HTTP11SAVED", 0);
}

// Both Init and message 35 can lead here; typesAdded keeps the types from being added twice.
void AddFileTypes() {
    WebToolState& web = Web();
    if (web.typesAdded)
        return;
    // The returned number is kept to recognise the type in FileHandler and to remove it later; 0
    // counts as not added.
    web.htmlType = static_cast<uint16_t>(
        tool::SendShared(TOOL_KIND_MESSAGE, 8, 66, 0, "htm", "HTML Files (*.htm)"));
    web.auType = static_cast<uint16_t>(
        tool::SendShared(TOOL_KIND_MESSAGE, 8, 66, 0, "au", "AUDIO Files (*.au)"));
    web.typesAdded = true;
}

void RemoveFileTypes() {
    WebToolState& web = Web();
    if (!web.typesAdded)
        return;
    if (web.htmlType != 0)
        tool::SendShared(TOOL_KIND_MESSAGE, 8, 67, web.htmlType);
    if (web.auType != 0)
        tool::SendShared(TOOL_KIND_MESSAGE, 8, 67, web.auType);
    web.htmlType = web.auType = 0;
    web.typesAdded = false;
}

bool RegisterViewClass(HINSTANCE instance) {
    WNDCLASSA view = {};
    view.style = 0x1008;
    view.lpfnWndProc = WebViewWndProc;
    view.cbWndExtra = sizeof(LONG_PTR);
    view.hInstance = instance;
    view.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    view.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    view.lpszClassName = kViewClass;
    return RegisterClassA(&view) != 0;
}

// Closes the forms of the open views; a form that does not close ends the walk.
void CloseViewForms() {
    while (WebViewRecord* record = Web().views) {
        const intptr_t object = tool::SendShared(TOOL_KIND_MESSAGE, 1, 46, record->form);
        if (object == 0)
            break;
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 232, 17, object);
        // An unchanged list head means the form stayed open, and asking again would loop without
        // end.
        if (Web().views == record)
            break;
    }
}

// Views whose forms are still open lose their windows now: their procedure leaves with the
// module.
void DestroyViews() {
    // The head is read afresh in each round because destroying a window may unlink its record. A
    // record still listed after that is found with a dead window in the next round and unlinked
    // here.
    while (WebViewRecord* record = Web().views) {
        HWND window = record->window;
        if (window == nullptr || !IsWindow(window) || !DestroyWindow(window)) {
            // Not ours to destroy any more: drop the record's link so the walk ends.
            Web().views = record->next;
            if (record->next != nullptr)
                record->next->previous = nullptr;
            record->next = record->previous = nullptr;
        }
    }
}

void ReleaseEngine() {
    WebToolState& web = Web();
    // The filter goes first, while the engine still exists. The engine's release is called through
    // its own pointer and so must run before its library is freed.
    if (web.filterInstalled) {
        tool::SendShared(TOOL_KIND_MESSAGE, TOOL_ID_FRAME, 15, EngineFilter);
        web.filterInstalled = false;
    }
    if (web.engine != nullptr && web.engine->release != nullptr)
        web.engine->release(web.engine);
    web.engine = nullptr;
    if (web.engineModule != nullptr)
        FreeLibrary(web.engineModule);
    web.engineModule = nullptr;
}

} // namespace

// The one state shared by the whole tool, created at first use. Init resets it, so pointers held
// in it from before are lost then.
WebToolState& Web() {
    static WebToolState state;
    return state;
}

void SetInternetSettingsKey(const char* key) {
    g_settingsKey = key != nullptr ? key : kDefaultSettingsKey;
}

// The pointer is valid until SetInternetSettingsKey changes the text.
const char* InternetSettingsKey() {
    return g_settingsKey.c_str();
}

// Needs the instance that Init stores; before that, or for an unknown id, the result is empty.
// Text is cut at 511 characters.
std::string LoadToolString(UINT id) {
    char text[512] = {};
    const HINSTANCE instance = Web().instance;
    if (instance == nullptr || LoadStringA(instance, id, text, sizeof text) <= 0)
        return std::string();
    return text;
}

const char* IdleText() {
    return Web().idleText;
}

// Resets the state, then sets the tool pointers before registering the handlers. A failed
// registration returns -1 before any Internet setting is touched.
intptr_t Init(HINSTANCE instance, SharedInfoBlock* block, ToolRecord* record, intptr_t flag) {
    WebToolState& web = Web();
    web = WebToolState{};
    web.block = block;
    web.record = record;
    web.instance =
        instance != nullptr ? instance : (record != nullptr ? record->instance : nullptr);
    SetToolPointers(block, record);
    if (!Registrations().Register())
        return -1;
    if (!RegisterWebAtoms())
        return -1;
    if (!RegisterViewClass(web.instance))
        return -1;
    web.classRegistered = true;
    web.dropMessage = RegisterWindowMessageA("_Kez_MUI_DROP");
    tool::ClientFilePath(web.viewersIni, "VIEWERS.INI");

    // Bit 2 gives the online state and bit 1 asks for the file types, which are added now just
    // when flag is 0. Flags of 3 with flag 0 do both.
    const uint8_t flags = record != nullptr ? record->flags : 0;
    web.online = (flags & 2) != 0;
    if (flag == 0 && (flags & 1) != 0)
        AddFileTypes();
    SwitchAutodialOff();
    const std::string idle = LoadToolString(KEZWEB_STATUS_IDLE);
    // Kept in the state so that IdleText can return a pointer that outlives this call.
    std::snprintf(web.idleText, sizeof web.idleText, "%s", idle.c_str());
    SaveProxySetting();
    return 0;
}

// Takes things down in dependent order: views before the window class, which cannot be
// unregistered while its windows exist, and the engine before the proxy setting is put back. A
// flag of 0 skips removing the file types and closing the forms, leaving the views to
// DestroyViews.
intptr_t End(intptr_t flag) {
    WebToolState& web = Web();
    RestoreAutodial();
    if (flag != 0) {
        RemoveFileTypes();
        CloseViewForms();
    }
    DestroyViews();
    Registrations().Unregister();
    CloseAllContexts();
    ReleaseEngine();
    if (web.classRegistered)
        UnregisterClassA(kViewClass, web.instance);
    web.classRegistered = false;
    Sleeps().sleep(kEndWaitMs);
    RestoreProxySetting();
    // Comes last, after the shared calls and profile writes above.
    SetToolPointers(nullptr, nullptr);
    return 1;
}

intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    WebToolState& web = Web();
    switch (message & 0xFFFF) {
    case 22:
        web.online = false;
        break;
    case 35:
        AddFileTypes();
        break;
    case 45:
        RemoveFileTypes();
        break;
    case 60:
        web.online = true;
        break;
    // Asks a view whether it may close, when the message names this tool and gives a place for the
    // answer. A window that is already gone answers 1, so it does not hold up the closing.
    case 75: {
        auto* answer = reinterpret_cast<int32_t*>(args[3]);
        if (static_cast<uint32_t>(args[1]) != kToolId || answer == nullptr)
            break;
        HWND window = reinterpret_cast<HWND>(args[2]);
        *answer = !IsWindow(window)
                      ? 1
                      : static_cast<int32_t>(SendMessageA(window, QB_VIEW_MAY_CLOSE, 0, 0));
        break;
    }
    default:
        break;
    }
    return 0;
}

intptr_t FileHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    WebToolState& web = Web();
    switch (message & 0xFFFF) {
    case TOOL_FILE_OPEN: {
        const auto type = static_cast<uint16_t>(args[1]);
        // Zero is refused first because both stored types are 0 while none are added, and would
        // otherwise match.
        if (type == 0 || (type != web.htmlType && type != web.auType))
            return 0;
        const auto* path =
            reinterpret_cast<const char*>(tool::SendShared(TOOL_KIND_MESSAGE, 8, 4, args[0], 8));
        if (path != nullptr)
            tool::SendShared(TOOL_KIND_MESSAGE, 24, 37, path);
        return type;
    }
    case 11:
        web.fileFlag = true;
        return 0;
    default:
        return 0;
    }
}

intptr_t CloseViewsHandler(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    if ((message & 0xFFFF) != 4)
        return 0;
    // The handles are collected first, since closing a view can change the list during the walk.
    std::vector<HWND> windows;
    for (WebViewRecord* record = Web().views; record != nullptr; record = record->next)
        windows.push_back(record->window);
    for (HWND window : windows) {
        if (!IsWindow(window))
            continue;
        SendMessageA(window, QB_VIEW_MAY_CLOSE, 0, 0);
        // Checked again because the question itself may have led to the window's end. Its answer
        // is not used: a window that still exists is told to close.
        if (IsWindow(window))
            SendMessageA(window, WM_CLOSE, 0, 0);
    }
    return 0;
}

} // namespace kezweb
