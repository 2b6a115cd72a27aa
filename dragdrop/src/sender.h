// The sending side of a window drag: the drag's lifetime, the mouse handler that the thread's
// mouse hook (or a test script through the seam) feeds, and the drag cursors.
#pragma once

#include <windows.h>

#include <cstdint>

namespace dnd {

// Cursor states of the sender.
constexpr int32_t kCursorArrow = -10;
constexpr int32_t kCursorNone = 0;
constexpr int32_t kCursorAccept = 7000;
constexpr int32_t kCursorRefuse = 7002;
constexpr int32_t kCursorFiles = 8000;

// Cursor resources of the library.
constexpr int kCursorRefuseId = 101;
constexpr int kCursorAcceptId = 102;
constexpr int kCursorFileDropId = 103;

// One mouse message of the drag's thread at a screen point.
void HandleDragMouse(UINT message, POINT point);

// Shows the cursor for a tracking answer and keeps the cursor state.
void SetDragCursor(int32_t answer);

// Ends the current drag: the source window's procedure, the store, the record and the hook.
void DisposeCurrentDrag();

LRESULT CALLBACK DragMouseHook(int code, WPARAM wParam, LPARAM lParam);

} // namespace dnd
