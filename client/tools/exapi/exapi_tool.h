// kezexapi's entry points: start and stop, its handlers, and the hidden window "_Kez_EXAPI"
// through which outside programs talk to the client. User-interface thread only.
#pragma once

#include "kezcore_contract.h"

namespace kezexapi {

intptr_t Init(HWND clientWindow, HWND frameWindow, HINSTANCE instance, SharedInfoBlock* block,
              ToolRecord* record);
intptr_t End();
intptr_t MsgHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

// The API window's procedure.
LRESULT CALLBACK ExAPIWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace kezexapi
