// The control-group library as the messaging modules use it: groups of lightweight controls
// laid out together in one position batch, with classes that modules register.
//
// Groups are trees that the library keeps (not windows): each has a host window, a parent, its
// children and controls, visible and minimised flags and at most one pending position batch.
// A control belongs to one group; its class procedure creates and moves its window.
//
// Class messages (control, message, wParam, lParam):
//   1  the control was made (after 6);       2  realize: make the window, 0 = made;
//   3  lay out into CtlGroupFindBatch's slot; 6  answer the size of the instance data;
//   10 destroy the window;                    12 control null, wParam the group, lParam a
//      CtlTemplateItem: 1 taken, 0 not mine, -1 failed.
//
// In dialogs a group is a hidden zero-size control of the global class "VeloCtlGroup", whose
// DIALOGEX creation data is a group template (see group_template.h). The first call into the
// library registers that class.
//
// Threads: all state is process-wide and unguarded; call from the user-interface thread.
// Errors: no export throws; each answers 0 (or null) when it cannot do what was asked.
#ifndef VELOUI_H
#define VELOUI_H

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CtlGroup CtlGroup;

#define CTL_FLAG_WINDOW 0x20000 // the control's window exists

typedef struct CtlControl {
    CtlGroup* group;
    UINT classId;
    int left, top, right, bottom; // pixels, in the host window
    RECT savedRect;
    DWORD style;
    DWORD exStyle;
    UINT id;
    HWND parent; // the group's host window
    DWORD flags;
    void* data; // zero-filled instance data of dataSize bytes
    size_t dataSize;
} CtlControl;

typedef struct CtlTemplateItem {
    UINT classId;
    DWORD style;
    DWORD exStyle;
    UINT id;
    RECT rect; // pixels
    const void* data;
    UINT size;
} CtlTemplateItem;

typedef intptr_t (*CtlClassProc)(CtlControl* control, UINT message, WPARAM wParam, LPARAM lParam);

// 0 when classId is taken or proc is null.
BOOL WINAPI CtlGroupRegisterClass(UINT classId, CtlClassProc proc);
// Only the matching procedure is removed. The class's controls with a window get 10 and from
// then on answer as the base class.
BOOL WINAPI CtlGroupUnregisterClass(UINT classId, CtlClassProc proc);
// The answer of a control whose class does not handle a message: 0.
intptr_t WINAPI CtlGroupBaseClass(CtlControl* control, UINT message, WPARAM wParam, LPARAM lParam);
// A control of a registered class in group; the library owns it until its group is destroyed.
CtlControl* WINAPI CtlGroupNewControlEx(UINT classId, CtlGroup* group, UINT id, DWORD style,
                                        DWORD exStyle, const RECT* rect);

CtlGroup* WINAPI CtlGroupCreate(HWND window, CtlGroup* parent);
// Destroys the group's subtree: 10 to each control with a window, then frees all.
void WINAPI CtlGroupDestroy(CtlGroup* group);
// Sends 2 to every control of the subtree without a window; answers the number made.
int WINAPI CtlGroupRealize(CtlGroup* group);
// Sends 3 to every control of the subtree, in a batch opened on group only when no group
// upwards has one.
void WINAPI CtlGroupLayout(CtlGroup* group);
BOOL WINAPI CtlGroupBeginDefer(CtlGroup* group);
// Applies the group's batch; FALSE when it had none or it failed.
BOOL WINAPI CtlGroupEndDefer(CtlGroup* group);
void WINAPI CtlGroupSetVisible(CtlGroup* group, BOOL visible);
void WINAPI CtlGroupSetMinimized(CtlGroup* group, BOOL minimized);
// The batch slot of the nearest group upwards that has a batch, or null.
HDWP* WINAPI CtlGroupFindBatch(CtlControl* control);
// The root group whose host window is window (a dialog's group: the dialog), or null.
CtlGroup* WINAPI CtlGroupFromWindow(HWND window);
CtlControl* WINAPI CtlGroupFindControl(CtlGroup* group, UINT id);
BOOL WINAPI IsInInvisibleTree(CtlControl* control);
BOOL WINAPI IsInMinimizedTree(CtlControl* control);

#ifdef __cplusplus
}
#endif

#endif
