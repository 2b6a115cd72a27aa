// The guard's start and end, its handlers, the form and control nodes and the guard procedure.
#include "window_guard.h"

#include "kezcore.h"
#include "preference_value.h"
#include "tool_calls.h"
#include "tool_module.h"

#include <cstring>

namespace kezmgr {

// Stored plainly: the control module is this system's own.
const char kGuardedClass[] = "KezGuardEdit";
const char kControlProcName[] = "KezGuardEditProc";

namespace {

// Init registers this class and makes the parking window from it. End must destroy that window
// first, because a class that still has windows cannot be unregistered.
constexpr char kParkingClass[] = "_Kez_TrashHeap";
// The property holds the address of the control's node. GuardWndProc gets only a window handle and
// finds its node through it.
constexpr char kNodeProperty[] = "KezGuardNode";
constexpr unsigned kSubclassDelayMs = 50;

// Pairs a preference record with the GuardState member it fills, so that ReadSettings can handle
// the table in one loop.
struct Setting {
    uint32_t record;
    uint32_t GuardState::*field;
    uint32_t defaultValue;
};
// The default flags 14 are 2 + 4 + 8: empty texts are refused and both kinds of window are parked,
// while GUARD_REFUSE_CHANGES (1) stays off.
constexpr Setting kSettings[] = {
    {0x14FF0001, &GuardState::flags, 14},
    {0x14FF0002, &GuardState::margin, 4},
    {0x14FF0003, &GuardState::period, 500},
};

// New flags count from the next window message, since GuardWndProc reads them each time. A timer
// already running keeps the period that StartGuarding read when it made the timer.
void ReadSettings() {
    GuardState& guard = Guard();
    for (const Setting& setting : kSettings)
        guard.*setting.field = tool::RecordExists(setting.record)
                                   ? ReadPreferenceValue(setting.record)
                                   : setting.defaultValue;
    guard.settingsRead = true;
}

// Init and StartGuarding both call this; the flag keeps the handler from being registered twice.
// After a failure the flag stays false and the next call tries again.
bool RegisterNotify() {
    GuardState& guard = Guard();
    if (!guard.notifyRegistered)
        guard.notifyRegistered = RegisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST,
                                                     NotifyHandler, nullptr, 0) != 0;
    return guard.notifyRegistered;
}

void UnregisterNotify() {
    GuardState& guard = Guard();
    if (guard.notifyRegistered)
        UnregisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, NotifyHandler);
    guard.notifyRegistered = false;
}

void StartGuarding() {
    GuardState& guard = Guard();
    if (guard.active)
        return;
    // With a period of 0 there is no periodic check, and tick stays 0, which tells StopGuarding
    // that there is no timer to delete.
    if (guard.period != 0)
        guard.tick = CreateTimerEvent(1, guard.period, 0, GuardTick);
    RegisterToolHandler(TOOL_KIND_SECOND_BROADCAST, TOOL_ID_BROADCAST, FormHandler, nullptr, 0);
    RegisterNotify();
    guard.active = true;
}

void StopGuarding() {
    GuardState& guard = Guard();
    if (!guard.active)
        return;
    if (guard.tick != 0)
        DeleteTimerEvent(guard.tick);
    guard.tick = 0;
    UnregisterToolHandler(TOOL_KIND_SECOND_BROADCAST, TOOL_ID_BROADCAST, FormHandler);
    // Until the settings have been read, message 3 must still arrive, so the handler stays. Later,
    // with no form left, it can go; StartGuarding registers it again.
    if (guard.settingsRead)
        UnregisterNotify();
    guard.active = false;
}

// The control's procedure goes back only while the guard's is still in place: a later
// subclass keeps its own, and a window that changed hands is not touched.
void RestoreControl(GuardedControlNode* control) {
    HWND window = control->window;
    if (window == nullptr || !IsWindow(window))
        return;
    if (GetPropA(window, kNodeProperty) == control)
        RemovePropA(window, kNodeProperty);
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == GuardWndProc &&
        control->previousProc != nullptr)
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control->previousProc));
}

// Only takes the node out of the list; the caller frees it. A node without a predecessor is the
// head, so the form's pointer moves on instead.
void UnlinkControl(GuardedFormNode* form, GuardedControlNode* control) {
    if (control->previous != nullptr)
        control->previous->next = control->next;
    else
        form->controls = control->next;
    if (control->next != nullptr)
        control->next->previous = control->previous;
}

// The timer carries the form's id, not the node's address: a form removed in the meantime is
// simply not found.
void SubclassTimer(intptr_t, intptr_t data) {
    if (GuardedFormNode* node = FormNode(static_cast<uint32_t>(data))) {
        node->timer = 0;
        SubclassGuardedControls(node);
    }
}

// The node of a window under guard, found through the window's property.
GuardedControlNode* ControlOf(HWND window) {
    return static_cast<GuardedControlNode*>(GetPropA(window, kNodeProperty));
}

// For a window that is being destroyed. GuardWndProc stays its procedure, so later messages find
// no node and take PassOn's fallback.
void ForgetControlWindow(HWND window) {
    for (GuardedFormNode* form = Guard().forms; form != nullptr; form = form->next) {
        for (GuardedControlNode* control = form->controls; control != nullptr;
             control = control->next) {
            if (control->window != window)
                continue;
            RemovePropA(window, kNodeProperty);
            UnlinkControl(form, control);
            TagFree("spoctl", control);
            if (form->controls == nullptr)
                RemoveFormNode(form, false);
            // Must leave at once: the control is freed and RemoveFormNode may have freed the form,
            // so neither loop could read its next pointer.
            return;
        }
    }
}

// A window that has lost its node has no previous procedure, as with WM_NCDESTROY after
// WM_DESTROY. The export of tool 17 then stands in, and DefWindowProcA comes last.
LRESULT PassOn(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (previous == nullptr)
        previous = Guard().controlProc;
    return previous != nullptr ? CallWindowProcA(previous, window, message, wParam, lParam)
                               : DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

GuardState& Guard() {
    static GuardState state;
    return state;
}

GuardedFormNode* FormNode(uint32_t form) {
    for (GuardedFormNode* node = Guard().forms; node != nullptr; node = node->next) {
        if (node->form == form)
            return node;
    }
    return nullptr;
}

intptr_t Init(SharedInfoBlock* block, ToolRecord* record) {
    GuardState& guard = Guard();
    // The state is static and outlives a stop, so a new start first drops what an earlier run
    // left.
    guard = GuardState{};
    guard.processId = GetCurrentProcessId();
    guard.block = block;
    guard.record = record;
    SetToolPointers(block, record);
    guard.atomRegistered =
        RegisterToolHandler(TOOL_KIND_ATOM, kGuardAtomSet, AtomHandler, nullptr, 1) != 0;
    // Only a failed handler registration fails the start. Without the control tool, the class or
    // the parking window Init still returns 0, but controlProc stays null and nothing gets
    // subclassed.
    if (!guard.atomRegistered || !RegisterNotify())
        return -1;
    const ToolRecord* controls = GetToolRecord(kControlToolId);
    if (controls == nullptr)
        return 0;
    WNDCLASSA parking = {};
    parking.style = 0x4000;
    parking.lpfnWndProc = DefWindowProcA;
    parking.hInstance = block != nullptr ? block->instance : nullptr;
    parking.lpszClassName = kParkingClass;
    if (RegisterClassA(&parking) == 0)
        return 0;
    guard.parkingClass = true;
    guard.parking = CreateWindowExA(0, kParkingClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    parking.hInstance, nullptr);
    if (guard.parking != nullptr)
        guard.controlProc = reinterpret_cast<WNDPROC>(
            reinterpret_cast<void*>(GetProcAddress(controls->instance, kControlProcName)));
    return 0;
}

intptr_t End(intptr_t) {
    GuardState& guard = Guard();
    // Each call takes the head off the list, so the loop ends. Removing the last form already runs
    // StopGuarding, and the call below then returns at once.
    while (guard.forms != nullptr)
        RemoveFormNode(guard.forms, true);
    if (guard.atomRegistered)
        UnregisterToolHandler(TOOL_KIND_ATOM, kGuardAtomSet, AtomHandler);
    guard.atomRegistered = false;
    StopGuarding();
    // StopGuarding keeps this handler when the settings were never read, so it has to go here.
    UnregisterNotify();
    if (guard.parking != nullptr)
        DestroyWindow(guard.parking);
    guard.parking = nullptr;
    if (guard.parkingClass)
        UnregisterClassA(kParkingClass, guard.block != nullptr ? guard.block->instance : nullptr);
    guard.parkingClass = false;
    guard.controlProc = nullptr;
    SetToolPointers(nullptr, nullptr);
    return 1;
}

// Guards the control only for atom 34 with a non-empty string as data; the answer is the default
// result either way.
intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const auto* atom = reinterpret_cast<const AtomArgs*>(args);
    if ((message & 0xFFFF) == kGuardAtom && atom->length != 0 && atom->data != 0 &&
        reinterpret_cast<const char*>(atom->data)[0] != 0)
        GuardControl(static_cast<uint32_t>(atom->objectId));
    return atom->defaultResult;
}

intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    switch (message & 0xFFFF) {
    case 3:
        ReadSettings();
        break;
    case 52:
        if (GuardedFormNode* node = FormNode(static_cast<uint32_t>(args[0])))
            RemoveFormNode(node, true);
        break;
    default:
        break;
    }
    return 0;
}

intptr_t FormHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    if ((message & 0xFFFF) != 9)
        return 0;
    GuardedFormNode* node = FormNode(static_cast<uint32_t>(args[2]));
    if (node == nullptr)
        return 0;
    if (node->timer != 0)
        DeleteTimerEvent(node->timer);
    // Each message 9 restarts the form's delay: messages at 0, 20 and 40 ms give one pass at about
    // 90 ms, not three.
    node->timer = CreateTimerEvent(0, kSubclassDelayMs, node->form, SubclassTimer);
    return 0;
}

// Only records the control; its window is looked up later by SubclassGuardedControls. A control
// that is already listed is not added again.
void GuardControl(uint32_t control) {
    const auto form = static_cast<uint32_t>(tool::SendShared(TOOL_KIND_MESSAGE, 1, 46, control));
    if (form == 0)
        return;
    GuardState& guard = Guard();
    GuardedFormNode* node = FormNode(form);
    if (node == nullptr) {
        node = static_cast<GuardedFormNode*>(TagAlloc("spowin", sizeof(GuardedFormNode), 1));
        if (node == nullptr)
            return;
        // Only the id and the links are set here, so TagAlloc must deliver the other fields as
        // zero.
        node->form = form;
        node->next = guard.forms;
        if (guard.forms != nullptr)
            guard.forms->previous = node;
        guard.forms = node;
        StartGuarding();
    }
    for (GuardedControlNode* known = node->controls; known != nullptr; known = known->next) {
        if (known->control == control)
            return;
    }
    auto* added =
        static_cast<GuardedControlNode*>(TagAlloc("spoctl", sizeof(GuardedControlNode), 1));
    if (added == nullptr)
        return;
    added->control = control;
    added->next = node->controls;
    if (node->controls != nullptr)
        node->controls->previous = added;
    node->controls = added;
}

void SubclassGuardedControls(GuardedFormNode* node) {
    node->timer = 0;
    const WNDPROC controlProc = Guard().controlProc;
    if (controlProc == nullptr)
        return; // without tool 17's procedure nothing is subclassed
    for (GuardedControlNode* control = node->controls; control != nullptr;
         control = control->next) {
        // Passes repeat as the form changes, and each takes up only the controls that still have
        // no window.
        if (control->window != nullptr)
            continue;
        HWND window = reinterpret_cast<HWND>(
            tool::SendShared(TOOL_KIND_MESSAGE, 1, 261, 16, control->control));
        // A window that already has a node must be skipped: its saved procedure would be
        // GuardWndProc itself, and PassOn would call it without end.
        if (window == nullptr || !IsWindow(window) || ControlOf(window) != nullptr)
            continue;
        char className[128] = {};
        GetClassNameA(window, className, sizeof className);
        if (lstrcmpiA(className, kGuardedClass) != 0)
            continue;
        control->window = window;
        // The property goes on before the procedure changes, so that GuardWndProc finds the node
        // from its first message.
        SetPropA(window, kNodeProperty, control);
        control->previousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GuardWndProc)));
    }
}

// With restore the windows get their old procedures back; without it only the property is removed.
// The node is freed here, so callers must not use it afterwards.
void RemoveFormNode(GuardedFormNode* node, bool restore) {
    GuardState& guard = Guard();
    if (node->timer != 0)
        DeleteTimerEvent(node->timer);
    node->timer = 0;
    while (GuardedControlNode* control = node->controls) {
        if (restore)
            RestoreControl(control);
        else if (control->window != nullptr && GetPropA(control->window, kNodeProperty) == control)
            RemovePropA(control->window, kNodeProperty);
        node->controls = control->next;
        TagFree("spoctl", control);
    }
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        guard.forms = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    TagFree("spowin", node);
    if (guard.forms == nullptr)
        StopGuarding();
}

LRESULT CALLBACK GuardWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    GuardedControlNode* control = ControlOf(window);
    // Copied before the switch, because WM_DESTROY frees the node and the message must still reach
    // this procedure.
    const WNDPROC previous = control != nullptr ? control->previousProc : nullptr;
    // True only while handling a message sent from another thread; a posted message counts as the
    // client's own.
    const bool foreign = InSendMessage() != FALSE;
    const uint32_t flags = Guard().flags;
    switch (message) {
    case WM_DESTROY:
        if (control != nullptr)
            ForgetControlWindow(window);
        break;
    case WM_SETTEXT:
    case EM_REPLACESEL: {
        if (!foreign)
            break;
        // With flags 14, a foreign WM_SETTEXT of "abc" passes (14 & 1 is 0), while an empty one is
        // refused below (14 & 2 is 2).
        if (flags & GUARD_REFUSE_CHANGES)
            return 0;
        const auto* text = reinterpret_cast<const char*>(lParam);
        if ((text == nullptr || text[0] == 0) && message == WM_SETTEXT &&
            (flags & GUARD_REFUSE_EMPTY))
            return 0;
        break;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case EM_GETLINE:
        if (foreign)
            return 0;
        break;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        // Clipboard commands end here even when they come from the client's own thread.
        return 1;
    default:
        break;
    }
    return PassOn(previous, window, message, wParam, lParam);
}

} // namespace kezmgr
