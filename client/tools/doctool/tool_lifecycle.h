// The tool's life between ToolInit and ToolEnd: the handler registrations, the window classes,
// the engine's start with its callback, cursors and palette, the hidden timer window with the
// 100 ms multimedia tick that drives all of the engine's idle work, the document file type, and
// the kind-1 broadcasts.
#pragma once

#include "kezcore_contract.h"

#include <windows.h>

#include <cstdint>

namespace foliotool {

// ToolInit: 0, or -1 when a registration or the start failed.
intptr_t Init(HINSTANCE instance, SharedInfoBlock* block, ToolRecord* record);
// ToolEnd: 1.
intptr_t End();

// Kind 1, broadcast.
intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

// The multimedia timer's callback: posts one tick when permitted.
void CALLBACK IdleTimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR a, DWORD_PTR b);
LRESULT CALLBACK vq_TimerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The tool's document file type, registered for "FLX" (broadcast 35 and start) and removed
// (broadcast 45 and the end).
void RegisterFileType();
void RemoveFileType();

} // namespace foliotool
