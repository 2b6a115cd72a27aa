// DragSeam: the user's side of a drag (cursor position, the window under a point, the mouse
// messages TrackDrag waits for, and the clock), so that tests can script a drag over real
// windows. The default makes the real Windows calls; the mouse hook then feeds the tracking
// handler (HandleDragMouse), while a script feeds the same handler itself.
// Used on the drag's thread only. The seam object is owned by whoever installs it.
#pragma once

#include <windows.h>

namespace dnd {

class DragSeam {
public:
    virtual ~DragSeam() = default;
    virtual BOOL CursorPos(POINT* point) { return GetCursorPos(point); }
    virtual HWND WindowAt(POINT point) { return WindowFromPoint(point); }
    // Takes the next mouse message (WM_MOUSEMOVE to WM_MBUTTONDBLCLK) of the source window out
    // of the queue without dispatching it; answers as GetMessage does.
    virtual int WaitMouseMessage(HWND source, MSG* msg) {
        return GetMessageA(msg, source, WM_MOUSEMOVE, WM_MBUTTONDBLCLK);
    }
    virtual void Pause(DWORD milliseconds) { Sleep(milliseconds); }
};

// The seam in force; the default one when none is installed.
DragSeam& Seam();
// Installs a seam (null restores the default). The caller keeps ownership.
void SetSeam(DragSeam* seam);

} // namespace dnd
