// The browser engine's interface as its host, the web tool, uses it: the engine table that
// QbEngInit returns, the settings record, the helper request, and the messages that pass over
// a view window. Every record stays in one process; pointers and entries are pointer-sized.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The only version of the interface that QbEngInit accepts.
constexpr uint32_t QBENG_VERSION = 70400;

// A downloaded file that the engine does not show itself. The host calls release(request)
// once when it is done with it; the texts stay valid until then.
struct HelperRequest {
    intptr_t reserved;
    void (*release)(HelperRequest* request);
    const char* contentType; // a MIME type
    const char* path;        // the downloaded file
};
using HelperCallback = int32_t (*)(HelperRequest* request);

// The engine's 864-byte settings, cleared by the host before the engine fills it.
struct BrowserSettings {
    char proxyHost[128];
    char proxyPort[128];
    char reserved1[464];
    char proxyOptions[128];
    char number[16]; // a number as decimal text
};
static_assert(offsetof(BrowserSettings, proxyPort) == 128);
static_assert(offsetof(BrowserSettings, proxyOptions) == 720);
static_assert(offsetof(BrowserSettings, number) == 848 && sizeof(BrowserSettings) == 864);

// The engine table. Entries the host does not use answer 0.
struct BrowserEngine {
    void (*release)(BrowserEngine* engine);                                    // 0
    intptr_t (*entry1)(BrowserEngine* engine);                                 // 1
    intptr_t (*filter)(BrowserEngine* engine, MSG* message);                   // 2: 1 = taken
    intptr_t (*createView)(BrowserEngine* engine, HWND view);                  // 3: 1 = done
    intptr_t (*getSettings)(BrowserEngine* engine, BrowserSettings* out);      // 4
    intptr_t (*setSettings)(BrowserEngine* engine, const BrowserSettings* in); // 5
    intptr_t (*entry6)(BrowserEngine* engine);
    intptr_t (*entry7)(BrowserEngine* engine);
    intptr_t (*entry8)(BrowserEngine* engine);
    intptr_t (*entry9)(BrowserEngine* engine);
    intptr_t (*setUserAgent)(BrowserEngine* engine, const char* text); // 10
    intptr_t (*entry11)(BrowserEngine* engine);
    intptr_t (*entry12)(BrowserEngine* engine);
    intptr_t (*entry13)(BrowserEngine* engine);
    intptr_t (*entry14)(BrowserEngine* engine);
    // 15: a modal dialog; 1 when the user chose Connect.
    intptr_t (*connectDialog)(BrowserEngine* engine, HWND owner, const char* title,
                              const char* address);
    intptr_t (*version)(BrowserEngine* engine); // 16
};
static_assert(sizeof(BrowserEngine) == 17 * sizeof(void*));

// QbEngInit(version, helper): the engine table, null for any other version.
using QbEngInitProc = BrowserEngine* (*)(uint32_t version, HelperCallback helper);

// Commands the host sends to a view window; the engine's subclass takes them.
enum : UINT {
    QB_VIEW_LOAD = 1024,       // lParam: the address
    QB_VIEW_RELOAD = 1025,     // wParam 2, plus 1 to bypass what is kept
    QB_VIEW_IS_LOADING = 1026, // answers 1 while a load runs
    QB_VIEW_BACK = 1027,
    QB_VIEW_PAGE_SIZE = 1028, // answers the shown page's size in bytes
    QB_VIEW_FORWARD = 1029,
    QB_VIEW_STOP = 1030,
    QB_VIEW_MAY_COPY = 1032,
    QB_VIEW_COPY = 1033,
    QB_VIEW_MAY_SAVE = 1034,
    QB_VIEW_SAVE = 1035,
    QB_VIEW_MAY_PRINT = 1036,
    QB_VIEW_PRINT = 1037,
    QB_VIEW_MAY_CLOSE = 1042,
};

// Notifications the engine sends to the host's procedure of a view window.
enum : UINT {
    QB_NOTE_BEFORE_LOAD = 1024,  // lParam: QbLoadQuery*
    QB_NOTE_LOAD_STARTED = 1025, // once per load
    QB_NOTE_LOAD_ENDED = 1026,   // wParam: result code; lParam: QbLoadEnd*
    QB_NOTE_PROGRESS = 1027,     // lParam: QbLoadProgress*
    QB_NOTE_STATUS_LINE = 1028,  // lParam: text
    QB_NOTE_TITLE = 1029,        // lParam: text or null
    QB_NOTE_HOME_ADDRESS = 1030, // lParam: intptr_t* that receives a text's address
    QB_NOTE_RELEASE = 1031,      // lParam: intptr_t[3]; the host clears the third word
};

struct QbLoadQuery {
    const char* address;
    int32_t allowed; // out: 0 refuses the load
};
struct QbLoadEnd {
    const char* address;
};
struct QbLoadProgress {
    const char* address;
    int32_t total; // -1 when unknown
    int32_t received;
    int32_t percent;
};

// Result codes of a load.
enum : int32_t {
    QB_LOAD_SHOWN = 0,
    QB_LOAD_STOPPED = 1,
    QB_LOAD_UNREACHABLE = 2,
    QB_LOAD_NOT_FOUND = 3,
    QB_LOAD_READ_ERROR = 4,
    QB_LOAD_NO_MEMORY = 5,
    QB_LOAD_HANDED_ON = 6,
};
