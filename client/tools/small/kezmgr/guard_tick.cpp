// The periodic check: windows of other processes inside guarded forms, and a window laid over
// a guarded control, are parked.
#include "window_guard.h"

#include "tool_calls.h"

namespace kezmgr {
namespace {

// On a tick, the flags choose between two passes over the guarded forms: one looks for foreign
// windows among a form's descendants, the other probes the screen for a foreign window lying over
// a guarded control. Both end in ParkWindow, which refuses windows of this process and does
// nothing without a parking window.
bool OwnProcess(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == Guard().processId;
}

HWND FormWindowOf(GuardedFormNode* node) {
    // The window is asked for once and kept in the node; a null answer is asked for again on the
    // next call.
    if (node->formWindow == nullptr)
        node->formWindow =
            reinterpret_cast<HWND>(tool::SendShared(TOOL_KIND_MESSAGE, 1, 261, 16, node->form));
    return node->formWindow;
}

// A probe passes on the form itself or on one of its direct children.
bool ShowsForm(POINT point, HWND form) {
    HWND found = WindowFromPoint(point);
    return found != nullptr && (found == form || GetParent(found) == form);
}

// The outermost window of the same foreign process that holds the window.
HWND ForeignTop(HWND window) {
    HWND desktop = GetDesktopWindow();
    for (;;) {
        HWND parent = GetAncestor(window, GA_PARENT);
        if (parent == nullptr || parent == desktop || OwnProcess(parent))
            return window;
        window = parent;
    }
}

} // namespace

bool ParkWindow(HWND window) {
    HWND parking = Guard().parking;
    // Only windows of other processes: the client's own boxes and menus stay where they are.
    if (parking == nullptr || window == nullptr || OwnProcess(window))
        return false;
    SetWindowPos(window, nullptr, 0, 0, 0, 0, 0x497);
    SetParent(window, parking);
    return true;
}

void RemoveForeignChildren(HWND window) {
    if (window == nullptr || !OwnProcess(window))
        return;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;) {
        // Taken before parking, because SetParent moves the child out of this sibling list.
        HWND next = GetWindow(child, GW_HWNDNEXT);
        // An own child is searched instead, since a foreign window may sit deeper inside it.
        if (!OwnProcess(child))
            ParkWindow(child);
        else
            RemoveForeignChildren(child);
        child = next;
    }
}

void RemoveCoveringWindow() {
    const auto margin = static_cast<LONG>(Guard().margin);
    for (GuardedFormNode* node = Guard().forms; node != nullptr; node = node->next) {
        for (GuardedControlNode* control = node->controls; control != nullptr;
             control = control->next) {
            HWND window = control->window;
            if (window == nullptr || !IsWindowVisible(window))
                continue;
            RECT r;
            if (!GetWindowRect(window, &r))
                continue;
            const LONG w = r.right - r.left;
            const LONG h = r.bottom - r.top;
            // A control from (100, 50) to (300, 74) has w 200 and h 24, so the point is (150, 62).
            HWND found = WindowFromPoint(POINT{r.left + w / 4, r.top + h / 2});
            if (found == nullptr || found == window)
                continue;
            HWND form = FormWindowOf(node);
            // With a margin of 4, that control gives (96, 62), (304, 62), (200, 46) and (200, 78).
            // All four must show the form, so a larger window that also covers one of them is left
            // alone.
            const POINT probes[] = {{r.left - margin, r.top + h / 2},
                                    {r.right + margin, r.top + h / 2},
                                    {r.left + w / 2, r.top - margin},
                                    {r.left + w / 2, r.bottom + margin}};
            bool covered = form != nullptr;
            for (const POINT& probe : probes) {
                if (!covered || !ShowsForm(probe, form)) {
                    covered = false;
                    break;
                }
            }
            // One parked window ends the pass; others wait for a later tick. A refusal lets the
            // search go on.
            if (covered && ParkWindow(ForeignTop(found)))
                return;
        }
    }
}

void GuardTick(intptr_t, intptr_t) {
    const uint32_t flags = Guard().flags;
    if (flags & GUARD_PARK_CHILDREN) {
        for (GuardedFormNode* node = Guard().forms; node != nullptr; node = node->next) {
            if (HWND form = FormWindowOf(node))
                RemoveForeignChildren(form);
        }
    }
    if (flags & GUARD_PARK_COVERING)
        RemoveCoveringWindow();
}

} // namespace kezmgr
