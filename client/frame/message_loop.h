// The client's only message loop.
#pragma once

#include <windows.h>

// Handles one message taken from the queue: hooks or the closing rule, MDI and accelerator
// translation, command keys, the modeless dialog, dispatch, then the post-dispatch hooks.
void ProcessLoopMessage(MSG* message);

// Posts the start-up command, gives the frame the focus and runs until WM_QUIT; answers the
// quit message's parameter. A failed GetMessage is skipped. The quit may come from anywhere (a
// tool, another process): the caller checks whether the frame still exists.
int MessageLoop();
