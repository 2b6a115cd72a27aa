// foliotool, the document tool (tool id 80): it hosts the document engine in the client's
// forms. This is the tool-wide state that lives from ToolInit to ToolEnd, the texts of the
// module and the numbers the tool shares with the frame. Everything runs on the client's
// user-interface thread, except the multimedia timer's callback, which touches only the tick
// permitted flag.
#pragma once

#include "engine_api.h"

#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace foliotool {

struct DocumentRecord;
struct DodNode;

constexpr uint32_t kToolId = 80;

// The module's texts (string table ids).
enum : UINT {
    IDS_FILE_EXTENSION = 20,  // "FLX"
    IDS_FILE_FILTER = 21,     // "FOLIO Files(*.FLX)"
    IDS_NO_DOCUMENT = 22,     // "Couldn't initialize document"
    IDS_NO_VIEW = 23,         // "Couldn't create document view"
    IDS_UNTITLED = 24,        // "Untitled"
    IDS_NO_WINDOW_CLASS = 25, // "Couldn't initialize FOLIO window class"
    IDS_NO_ENGINE = 26,       // "Couldn't initialize FOLIO"
    IDS_CANNOT_OPEN = 27,     // "Couldn't open file %s"
    IDS_CANNOT_READ = 28,     // "Error reading file %s"
    IDS_NO_BUFFER = 29,       // "Couldn't allocate temporary buffer"
    IDS_ENGINE_ERROR = 30,    // "Error in FOLIO API"
    IDS_FOOTER_NAMED = 31,
    IDS_FOOTER = 32,
    IDS_BROWSE_MODE = 38,
    IDS_EDIT_MODE = 101,
    IDS_ADD_HYPERLINK = 102,
    IDS_PLAY = 103,
    IDS_STOP = 104,
    IDS_PAUSE = 105,
    IDS_RESUME = 106,
    IDS_STOP_ALL = 107,
};

// Commands of the view (WM_COMMAND's whole wParam).
enum : WPARAM {
    CMD_TOGGLE_MODE = 101,
    CMD_ADD_HYPERLINK = 102,
    CMD_PLAY = 103,
    CMD_STOP = 104,
    CMD_PAUSE = 105,
    CMD_RESUME = 106,
    CMD_STOP_ALL = 107,
    CMD_FONT = 109,
    CMD_FULL_JUSTIFY = 118,
};

// Window messages of the tool.
constexpr UINT FOLIO_MSG_TICK = 1025; // to the timer window: one round of idle work
constexpr UINT FOLIO_MSG_WINDOW_MODE = 2265;

// Property of a form object that holds its document record's id.
constexpr uint32_t kRecordProperty = 104;

// Window classes.
constexpr char kFolioWndClass[] = "FolioWndClass";
constexpr char kMatteWndClass[] = "MatteWndClass";
constexpr char kBubbleWndClass[] = "VQ_BubbleTextWndClass";
constexpr char kTimerClassFormat[] = "FOLIO_TimerWndClass_%d";

// The view keeps its record's id in its extra bytes at this offset.
constexpr int kViewRecordSlot = 12;
constexpr int kViewExtraBytes = 16;

struct ToolState {
    HINSTANCE instance = nullptr;
    UINT dropMessage = 0;       // "_Kez_MUI_DROP"
    UINT windowDropMessage = 0; // "_Kez_ManWD"
    HWND timerWindow = nullptr;
    char timerClass[32] = {};
    TIMECAPS caps = {};
    UINT timerId = 0;
    // 1 lets the multimedia timer post the next tick; read and written on two threads.
    std::atomic<uint32_t> tickPermitted{0};
    HCURSOR cursors[4] = {};
    uint16_t fileType = 0;
    BrowserInfo browser = {};

    DocumentRecord* records = nullptr; // newest first
    DocumentRecord* current = nullptr; // the record of the window that had the last message
    uint32_t lastRecordId = 0;         // ids are never reused
    uint32_t hoverRecord = 0;          // the record event 3 entered, for event 4
    DodNode* deliveries = nullptr;     // newest first
    // While the tool opens a form itself, the window takes the record it opens it for (0: a new
    // one) rather than the waiting record at the list head, which may be another transfer's.
    bool openingForm = false;
    uint32_t openingRecord = 0;

    // Sound and playback
    uint16_t threshold = 0;
    uint64_t soundStart = 0; // 0 while the tool holds no sound device
    bool offerEditMode = false;
    bool intercepting = false;
};

ToolState& Tool();
// Forgets everything (the state of a tool that was never started).
void ResetTool();

// A text of the module's string table ("" when missing).
std::string ToolString(UINT id);
// ToolReport of a string of the table, formatted with one optional text argument.
void ReportString(UINT id, const char* argument = nullptr);

// Lets the multimedia timer post ticks again, or stops it for a synchronous load.
void PermitTicks(bool permitted);

} // namespace foliotool
