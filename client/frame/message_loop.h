// The client's only message loop.
#pragma once

#include <windows.h>

// Handles one message taken from the queue: hooks or the closing rule, MDI and accelerator
// translation, command keys, the modeless dialog, dispatch, then the post-dispatch hooks.
void ProcessLoopMessage(MSG* message);

// Posts the start-up command, gives the frame the focus and runs until WM_QUIT; answers the
// quit message's parameter.
int MessageLoop();
