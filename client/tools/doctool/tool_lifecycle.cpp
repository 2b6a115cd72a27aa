/*
 * Brings the tool up and takes it down, and drives its work in between. Init builds in dependency
 * order: handler registrations, window classes, engine, timer window, multimedia timer, file type;
 * End begins with the timer, so no new tick is posted while the engine is stopped. While the tool
 * runs, IdleTimerProc posts a tick to the hidden window, whose procedure runs one round of engine,
 * playback and delivery work and then permits the next tick. State passes between these steps
 * through the ToolState that Tool() returns.
 */
#include "tool_lifecycle.h"

#include "bubble.h"
#include "delivery.h"
#include "document_inquiry.h"
#include "document_record.h"
#include "document_windows.h"
#include "engine_callback.h"
#include "object_notify.h"
#include "playback.h"
#include "sound.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_module.h"
#include "tool_registrations.h"
#include "tool_state.h"
#include "transfers.h"

#include <mmsystem.h>

#include <cstdio>

namespace foliotool {
namespace {

constexpr UINT kTickPeriod = 100;
constexpr int kTimerClassTries = 10;

// Handlers run inside the support library's routing and procedures inside Windows' dispatch:
// nothing may throw past them.
template <ToolHandler handler>
intptr_t Guarded(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) noexcept {
    // A handler that throws counts as one that declined: the status is overwritten with not taken,
    // whatever the handler had put there before the exception.
    try {
        return handler(message, status, unused, args);
    } catch (...) {
        *status = TOOL_STATUS_NOT_TAKEN;
        return 0;
    }
}

template <WNDPROC procedure>
LRESULT CALLBACK GuardedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    try {
        return procedure(window, message, wParam, lParam);
    } catch (...) {
        // The default procedure is not called after an exception; the message simply ends with 0.
        return 0;
    }
}

int32_t GuardedCallback(Handle handle, uint32_t event, void* data) noexcept {
    try {
        return FolioEngineCallback(handle, event, data);
    } catch (...) {
        return 0;
    }
}

ToolRegistrations& Registrations() {
    constexpr auto kRecord = ToolRegistrations::Owner::Record;
    // Built on first use and kept for the life of the module, so Register in Init and Unregister
    // in End work on the same table.
    static ToolRegistrations registrations = {
        {TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, Guarded<NotifyHandler>, kRecord, 1},
        {TOOL_KIND_MESSAGE, 31, Guarded<DocumentInquiryHandler>, kRecord, 1},
        {TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, Guarded<ObjNotifyHandler>, kRecord, 1},
        {TOOL_KIND_FILE, 8, Guarded<FileHandler>, kRecord, 1},
        {TOOL_KIND_ATOM, 20, Guarded<PlaybackAtomHandler>, kRecord, 1},
        {TOOL_KIND_MESSAGE, 7, Guarded<InterceptHandler>, kRecord, 1},
        {TOOL_KIND_ATOM, 31, Guarded<FormAtomHandler>, kRecord, 1},
    };
    return registrations;
}

bool RegisterClass(const char* name, WNDPROC procedure, int extraBytes, HBRUSH background) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    // Storage Windows adds to each window of the class, starting as zero. The view asks for 16
    // bytes: its four-byte record id sits at offset 12 and ends exactly at 16.
    windowClass.cbWndExtra = extraBytes;
    windowClass.hInstance = Tool().instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return RegisterClassA(&windowClass) != 0;
}

void UnregisterClass(const char* name) {
    UnregisterClassA(name, Tool().instance);
}

void SetEngineCursors() {
    ToolState& tool = Tool();
    const EngineApi& engine = Engine();
    const int resources[4] = {100, 101, 100, 100};
    const uint32_t indexes[4] = {4, 6, 10, 11};
    for (int i = 0; i < 4; ++i) {
        // Without LR_SHARED each load gives a handle of its own, even though resource 100 is
        // loaded three times, so EngineStop can destroy every slot separately.
        tool.cursors[i] = static_cast<HCURSOR>(LoadImageA(
            tool.instance, MAKEINTRESOURCEA(resources[i]), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE));
        // Engine cursors 4 and 6 are set even when the load failed, then with null; 10 and 11 are
        // left as they were in that case.
        if (tool.cursors[i] != nullptr || i < 2)
            engine.setCursor(indexes[i], tool.cursors[i]);
    }
    // The system arrow is shared and must not be destroyed, so it is not kept in tool.cursors.
    engine.setCursor(3, LoadCursorA(nullptr, IDC_ARROW));
}

void SetEnginePalette() {
    auto* logical = reinterpret_cast<const LOGPALETTE*>(tool::SendShared(1, 1, 301, 32));
    if (logical == nullptr)
        return;
    HPALETTE palette = CreatePalette(logical);
    if (palette == nullptr)
        return;
    Engine().setPalette(palette);
    DeleteObject(palette);
}

// Each failure undoes just what had succeeded before it, so on false no class stays registered and
// the engine is not left running. Init can then return without calling EngineStop.
bool EngineStart() {
    const HBRUSH grey = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    if (!RegisterClass(kFolioWndClass, GuardedProc<vq_FolioWndProc>, kViewExtraBytes, nullptr)) {
        ReportString(IDS_NO_WINDOW_CLASS);
        return false;
    }
    if (!RegisterClass(kMatteWndClass, GuardedProc<MatteWndProc>, 0, grey)) {
        UnregisterClass(kFolioWndClass);
        ReportString(IDS_NO_WINDOW_CLASS);
        return false;
    }
    if (!RegisterClass(kBubbleWndClass, GuardedProc<vq_BubbleTextWndProc>, 0, nullptr)) {
        UnregisterClass(kFolioWndClass);
        UnregisterClass(kMatteWndClass);
        ReportString(IDS_NO_WINDOW_CLASS);
        return false;
    }
    const EngineApi& engine = Engine();
    auto unregisterThree = [] {
        UnregisterClass(kFolioWndClass);
        UnregisterClass(kMatteWndClass);
        UnregisterClass(kBubbleWndClass);
    };
    // For startUp and setCallbackFunction zero means success, unlike RegisterClass above, where
    // true does.
    if (engine.startUp(ToolFrameWindow()) != 0) {
        ReportString(IDS_NO_ENGINE);
        unregisterThree();
        return false;
    }
    if (engine.setCallbackFunction(GuardedCallback) != 0) {
        engine.shutDown();
        ReportString(IDS_NO_ENGINE);
        unregisterThree();
        return false;
    }
    SetEngineCursors();
    SetEnginePalette();
    return true;
}

// Asks the frame to close every document form, newest first, until one has no form.
void CloseDocumentForms() {
    for (DocumentRecord* record = Tool().records; record != nullptr;) {
        DocumentRecord* next = record->next;
        const uint32_t id = record->id;
        const intptr_t object = tool::SendShared(1, 1, 46, record->formObject);
        if (object == 0)
            break;
        // The id was read before this call because the record may be gone after it; looking the id
        // up again decides whether the pointer may still be followed.
        tool::SendShared(1, 1, 232, 17, object);
        // Closing may have disposed this record and others: go on from the head's survivors.
        next = RecordById(id) != nullptr ? record->next : Tool().records;
        if (next == record)
            break;
        record = next;
    }
}

// Also serves Init when the timer window could not be made, so it copes with an empty timerClass.
// The timer window must be gone before this runs, since a class with an open window cannot be
// unregistered.
void EngineStop() {
    ToolState& tool = Tool();
    CloseDocumentForms();
    // Windows the frame left open must not outlive the module whose procedures they call.
    while (DocumentRecord* record = tool.records) {
        // Read before DisposeRecord, after which the record must not be touched. The loop ends
        // only because disposal takes the record off the list head.
        HWND matte = record->matte;
        DisposeRecord(record);
        if (matte != nullptr && IsWindow(matte))
            DestroyWindow(matte);
    }
    ForgetAllDeliveries();
    UnregisterClass(kFolioWndClass);
    UnregisterClass(kMatteWndClass);
    if (tool.timerClass[0] != '\0')
        UnregisterClass(tool.timerClass);
    tool.timerClass[0] = '\0';
    // The engine goes down before the cursors are destroyed, because it was handed those same
    // handles in SetEngineCursors.
    Engine().shutDown();
    for (HCURSOR& cursor : tool.cursors) {
        if (cursor != nullptr)
            DestroyCursor(cursor);
        cursor = nullptr;
    }
    UnregisterClass(kBubbleWndClass);
}

// On false, a non-empty timerClass means the class was registered but the window failed; Init uses
// this to decide whether to unregister it.
bool CreateTimerWindow() {
    ToolState& tool = Tool();
    for (int i = 0; i < kTimerClassTries; ++i) {
        char name[sizeof tool.timerClass];
        std::snprintf(name, sizeof name, kTimerClassFormat, i);
        // Registration fails for a name already in use, so the next number is tried: if
        // FOLIO_TimerWndClass_0 is taken, _1 is used, up to _9. The name that worked is kept for
        // creating the window and for unregistering the class.
        if (RegisterClass(name, GuardedProc<vq_TimerWndProc>, 0,
                          static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)))) {
            std::snprintf(tool.timerClass, sizeof tool.timerClass, "%s", name);
            break;
        }
    }
    if (tool.timerClass[0] == '\0')
        return false;
    tool.timerWindow =
        CreateWindowExA(0, tool.timerClass, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, tool.instance, nullptr);
    return tool.timerWindow != nullptr;
}

void StartTimer() {
    ToolState& tool = Tool();
    timeGetDevCaps(&tool.caps, sizeof tool.caps);
    timeBeginPeriod(tool.caps.wPeriodMin);
    // Permission is given before the timer starts, so the first callback can already post. The
    // timer window must exist by now, as it receives the post.
    PermitTicks(true);
    tool.timerId = timeSetEvent(kTickPeriod, tool.caps.wPeriodMin, IdleTimerProc, 0,
                                TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

void StopTimer() {
    ToolState& tool = Tool();
    if (tool.timerId != 0) {
        // The timer is killed before its window is destroyed, so that no later period posts to a
        // dead handle.
        timeKillEvent(tool.timerId);
        timeEndPeriod(tool.caps.wPeriodMin);
    }
    tool.timerId = 0;
    if (tool.timerWindow != nullptr)
        DestroyWindow(tool.timerWindow);
    tool.timerWindow = nullptr;
}

// The file type's id for "FLX", 0 when the frame has none.
uint16_t LookUpFileType() {
    return static_cast<uint16_t>(
        tool::SendShared(1, 8, 69, ToolString(IDS_FILE_EXTENSION).c_str()));
}

} // namespace

void RegisterFileType() {
    // An existing entry is removed first, so running at start and again on broadcast 35 replaces
    // the entry instead of adding a second.
    if (const uint16_t old = LookUpFileType(); old != 0)
        tool::SendShared(1, 8, 67, old);
    const std::string extension = ToolString(IDS_FILE_EXTENSION);
    const std::string filter = ToolString(IDS_FILE_FILTER);
    Tool().fileType =
        static_cast<uint16_t>(tool::SendShared(1, 8, 66, 0, extension.c_str(), filter.c_str()));
}

void RemoveFileType() {
    if (const uint16_t old = LookUpFileType(); old != 0)
        tool::SendShared(1, 8, 67, old);
}

void CALLBACK IdleTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    ToolState& tool = Tool();
    // The exchange tests and withdraws the permission in one step, so one grant yields one post.
    // If a round lasts 350 ms, the callbacks at 100, 200 and 300 ms find 0 and post nothing, and
    // ticks do not pile up in the queue.
    if (tool.tickPermitted.exchange(0) == 1)
        PostMessageA(tool.timerWindow, FOLIO_MSG_TICK, 0, 0);
}

LRESULT CALLBACK vq_TimerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == FOLIO_MSG_TICK) {
        Engine().idle();
        PlayQueueStep();
        DeliveryStep();
        // Permission returns only after all three steps, which keeps a slow round from being
        // followed by a backlog.
        PermitTicks(true);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = TOOL_STATUS_NOT_TAKEN;
    // Only the low 16 bits select the case. The status stays not taken even for broadcasts acted
    // on here.
    switch (message & 0xFFFF) {
    case 35: {
        RegisterFileType();
        // Starts at 0 so that a query that writes nothing leaves edit mode unoffered; only exactly
        // 1 offers it.
        int32_t offer = 0;
        tool::Send(1, 47, 62, &offer);
        Tool().offerEditMode = offer == 1;
        break;
    }
    case 45:
        RemoveFileType();
        break;
    case 60:
        SendSoundPreference(ReadSoundPreference() & 1);
        break;
    case FO_MSG_SOUND_REQUEST:
        AnswerSoundRequest(reinterpret_cast<SoundPriorityRecord*>(args[0]));
        break;
    default:
        break;
    }
    return 0;
}

intptr_t Init(HINSTANCE instance, SharedInfoBlock* block, ToolRecord* record) {
    if (!HasEngineApi())
        return -1;
    // Replaces the whole state, so it must precede everything that stores into it and any
    // reference taken from Tool().
    ResetTool();
    SetToolPointers(block, record);
    if (!Registrations().Register())
        return -1;
    ToolState& tool = Tool();
    tool.dropMessage = RegisterWindowMessageA("_Kez_MUI_DROP");
    tool.windowDropMessage = RegisterWindowMessageA("_Kez_ManWD");
    // Needed before EngineStart, since class registration, cursors and message texts all use this
    // instance.
    tool.instance = record != nullptr && record->instance != nullptr ? record->instance : instance;
    if (!EngineStart())
        return -1;
    if (!CreateTimerWindow()) {
        if (tool.timerClass[0] != '\0')
            UnregisterClass(tool.timerClass);
        // Cleared so that EngineStop does not unregister the class a second time.
        tool.timerClass[0] = '\0';
        EngineStop();
        return -1;
    }
    StartTimer();
    RegisterFileType();
    return 0;
}

intptr_t End() {
    StopTimer();
    RemoveFileType();
    EngineStop();
    Registrations().Unregister();
    // Comes last because the steps above still send requests to the frame.
    SetToolPointers(nullptr, nullptr);
    return 1;
}

} // namespace foliotool
