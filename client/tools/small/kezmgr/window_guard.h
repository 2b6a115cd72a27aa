// kezmgr, the window guard (tool id 230): text controls of the client's forms that a form
// script puts under guard (atom 34 of set 16) refuse their text to other threads and
// processes, take changes from them only as the guard flags allow, and ignore clipboard
// commands; windows of other processes pushed into a guarded form or laid over a guarded
// control are hidden and parked in a hidden window of the tool. The guarded controls are of
// the class that tool 17's module registers, and their procedure is that module's export.
// Everything runs on the client's user-interface thread; the guard procedure decides only by
// whether a message was sent from another thread.
//
// Memory: form nodes ("spowin") and control nodes ("spoctl") are blocks of the support
// library. Invariants: each form appears in at most one form node, each control at most once in
// its form's list; a control node with a window is that window's guard node (window property)
// and the window's procedure was GuardWndProc when the node got it.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>

namespace kezmgr {

constexpr uint32_t kToolId = 230;
constexpr uint32_t kControlToolId = 17;
constexpr int kGuardAtomSet = 16;
constexpr uint16_t kGuardAtom = 34;

// Guard flags.
enum : uint32_t {
    GUARD_REFUSE_CHANGES = 1, // every text change from another thread
    GUARD_REFUSE_EMPTY = 2,   // an empty WM_SETTEXT from another thread
    GUARD_PARK_CHILDREN = 4,  // windows of other processes inside guarded forms
    GUARD_PARK_COVERING = 8,  // a window that covers a guarded control
};

struct GuardedControlNode {
    uint32_t control;
    HWND window; // known once subclassed
    GuardedControlNode* next;
    GuardedControlNode* previous;
    WNDPROC previousProc; // what the window's procedure was before the guard
};

struct GuardedFormNode {
    uint32_t form;
    HWND formWindow; // looked up by the first check that needs it
    GuardedControlNode* controls;
    intptr_t timer; // pending one-shot subclassing
    GuardedFormNode* next;
    GuardedFormNode* previous;
};

struct GuardState {
    DWORD processId = 0;
    SharedInfoBlock* block = nullptr;
    ToolRecord* record = nullptr;
    HWND parking = nullptr;
    bool parkingClass = false;
    WNDPROC controlProc = nullptr; // tool 17's export
    uint32_t flags = 0;
    uint32_t margin = 0;
    uint32_t period = 0;
    bool settingsRead = false;
    bool notifyRegistered = false;
    bool atomRegistered = false;
    bool active = false;
    intptr_t tick = 0;
    GuardedFormNode* forms = nullptr;
};
GuardState& Guard();

// The class of the controls that may be guarded and the name of tool 17's procedure.
extern const char kGuardedClass[];
extern const char kControlProcName[];

intptr_t Init(SharedInfoBlock* block, ToolRecord* record);
intptr_t End(intptr_t flag);
intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t FormHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

void GuardControl(uint32_t control);
void SubclassGuardedControls(GuardedFormNode* node);
void RemoveFormNode(GuardedFormNode* node, bool restore);
GuardedFormNode* FormNode(uint32_t form);
LRESULT CALLBACK GuardWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One periodic check.
void GuardTick(intptr_t event, intptr_t data);
void RemoveForeignChildren(HWND window);
void RemoveCoveringWindow();
// Hides a window of another process and gives it the parking window as parent; false when it
// was left alone.
bool ParkWindow(HWND window);

} // namespace kezmgr
