// kezweb, the web tool (tool id 69): it shows web pages in the client's forms through the
// browser engine module, keeps each view's visited addresses, hands downloads that the engine
// does not show to helper applications, and switches the user's Internet settings for the
// client's run. Everything runs on the client's user-interface thread.
//
// Memory: view records ("wwwcon"), history nodes ("weburl") with their addresses ("weburt"),
// and the texts of a view (status line "wwwhot", title "wwwtit", status message "wwwstm") are
// blocks of the support library, each freed under the tag it was allocated with.
#pragma once

#include "kezcore_contract.h"
#include "qbeng_contract.h"

#include <cstdint>
#include <string>

namespace kezweb {

constexpr uint32_t kToolId = 69;
constexpr uint16_t WEB_ATOM_SET = 48;
constexpr char kViewClass[] = "_Kez_WWWView";

// Strings of the module.
enum : UINT {
    IDS_WEB_CANNOT_PRINT = 4002,
    IDS_WEB_CANNOT_SAVE = 4003,
    IDS_WEB_NO_VIEW = 4013,
    IDS_WEB_NO_ENGINE = 4014,
    IDS_WEB_HELPER_FAILED = 4016,
    IDS_WEB_RECEIVED = 4022,
    IDS_WEB_RECEIVING = 4023,
    KEZWEB_STATUS_IDLE = 4025,
    IDS_WEB_ENGINE_READY = 4026,
    IDS_WEB_CONNECT_FAILED = 4027,
    IDS_WEB_ERROR_TEXT = 4028,
    IDS_WEB_STATUS_NOT_FOUND = 4029,
    IDS_WEB_STATUS_READ = 4030,
    IDS_WEB_STATUS_MEMORY = 4031,
    IDS_WEB_STATUS_HANDED = 4032,
    IDS_WEB_BOX_UNREACHABLE = 4033,
    IDS_WEB_BOX_READ = 4034,
    IDS_WEB_BOX_MEMORY = 4035,
    IDS_WEB_BOX_HANDED = 4036,
    IDS_WEB_BOX_NOT_FOUND = 4037,
    IDS_WEB_CONNECTING = 4038,
};

// Broadcasts of kind 10 about a view (arguments 0, 0, form, 0).
enum : int {
    WEB_ADDRESS_CHANGED = 128,
    WEB_STATUS_LINE_CHANGED = 129,
    WEB_PROGRESS = 130,
    WEB_NAVIGATION_ACCEPTED = 131,
    WEB_TITLE_CHANGED = 132,
    WEB_DROP_OPENED = 133,
    WEB_LOAD_STARTED = 134,
    WEB_LOAD_ENDED = 135,
    WEB_NEW_PAGE = 136,
    WEB_STATUS_MESSAGE_CHANGED = 137,
};

// One visited address.
struct HistoryNode {
    HistoryNode* next;
    HistoryNode* previous;
    char* address;
};

// One view. The window keeps it in its extra bytes, the form as property 304.
// Invariants: current is null or a node of the list that starts at first; pending is never a
// node of that list; next and previous link the tool's list of views.
struct WebViewRecord {
    HWND window;
    uint16_t progress; // percent
    uint8_t loadStarted;
    uint8_t revisit; // the load under way reloads or revisits an address
    uint32_t form;
    HistoryNode* current;
    HistoryNode* pending;
    HistoryNode* first;
    char* statusLine;
    char* title;
    char* statusMessage;
    int32_t errorTarget; // set by atom 23: errors go to the status message
    int32_t errorShown;
    WebViewRecord* next;
    WebViewRecord* previous;
    uint8_t newPageSent; // broadcast 136 sent for the load under way
    uint8_t endingLoad;  // the end of a load sends its last broadcasts
};

// How the engine module is found; tests install their own (null restores the module load).
// The loader answers the engine table, or null on failure.
using EngineLoader = BrowserEngine* (*)(HelperCallback helper);
void SetEngineLoader(EngineLoader loader);
// The registry key of the Internet settings under HKEY_CURRENT_USER; tests point it elsewhere
// (null restores the user's).
void SetInternetSettingsKey(const char* key);
const char* InternetSettingsKey();

// ---- Entry and settings ----
intptr_t Init(HINSTANCE instance, SharedInfoBlock* block, ToolRecord* record, intptr_t flag);
intptr_t End(intptr_t flag);
intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t ObjNotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t FileHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t CloseViewsHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

// ---- Engine and views ----
// Loads the engine once per run; true while it is loaded. After a failed attempt every call
// shows string 4014 and answers false.
bool LoadBrowserEngine();
BrowserEngine* Engine();
// The pre-dispatch hook: hands the message to the engine's filter; non-zero eats it.
int32_t EngineFilter(MSG* message);
LRESULT CALLBACK WebViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void NavigateView(WebViewRecord* record, const char* address);
// Object message 0: the view window, the engine on it and the view's record.
void CreateWebView(ToolObjectRecord* object);
// The current address becomes the pending one (moves in the visited list, reloads).
void MakeCurrentPending(WebViewRecord* record);
// Stores a text property on an object ((1, 2, 3)).
void SetTextProperty(intptr_t object, uint32_t key, const char* text);
// The record of a form's view (property 304), null when none.
WebViewRecord* ViewOfForm(uint32_t form);
WebViewRecord* FirstView();
// Broadcast (10, 0xFF01, message, 0, 0, form, 0).
void Broadcast(const WebViewRecord* record, int message);
// The current address, or null.
const char* CurrentAddress(const WebViewRecord* record);
// Nodes of the visited list (for tests).
size_t VisitedCount(const WebViewRecord* record);
// The atoms of set 48.
bool RegisterWebAtoms();

// ---- Helper applications, downloads and texts ----
int32_t RunHelperApp(HelperRequest* request);
// The command of the helper application for the type (or for the file's extension when the
// type is "application/unknown") into buffer (256 bytes); null when there is none.
char* FindViewerApp(char* buffer, const char* contentType, const char* path);
void SetDownloadDirectory();
// The download directory's path (empty when none is known).
std::string DownloadDirectory();
void SetUserAgent();
void ReportLoadError(WebViewRecord* record, int32_t code, const char* address);
void SetStatusMessage(WebViewRecord* record, const char* text);
void SetPageTitle(WebViewRecord* record, const char* text);
// A string of the module ("" when missing).
std::string LoadToolString(UINT id);
// The idle status text.
const char* IdleText();

// ---- Tool-wide state shared by the parts ----
struct WebToolState {
    SharedInfoBlock* block = nullptr;
    ToolRecord* record = nullptr;
    HINSTANCE instance = nullptr;
    bool online = false;
    char viewersIni[MAX_PATH] = {};
    uint16_t htmlType = 0;
    uint16_t auType = 0;
    bool typesAdded = false;
    bool autodialSwitchedOff = false;
    char idleText[256] = {};
    UINT dropMessage = 0;
    bool classRegistered = false;
    bool fileFlag = false;
    // The engine.
    HMODULE engineModule = nullptr;
    BrowserEngine* engine = nullptr;
    bool engineTried = false;
    bool filterInstalled = false;
    bool statusLineFlag = false;
    bool downloadDirectorySet = false;
    long engineVersion = 0;
    WebViewRecord* views = nullptr;
    std::string atomText; // the text an atom answered, kept until the next atom
};
WebToolState& Web();

} // namespace kezweb
