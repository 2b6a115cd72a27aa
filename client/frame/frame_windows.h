// The frame, MDI client and toolbar windows and their procedures.
#pragma once

#include <windows.h>

// Clears frameWindow and clientWindow, loads the accelerators, menu and icon, writes the five
// names into the block; answers 1.
int LoadFrameResources();
// Registers the messages and (without a previous instance) the classes, creates the windows,
// applies the placement and hides the toolbar; 1 on success, 0 on failure.
int CreateFrameWindows(HINSTANCE previousInstance);
// Places the toolbar above the MDI client when the toolbar is visible; 1 when laid out.
int LayoutToolbar();

extern "C" LRESULT CALLBACK KezMDIFrameProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
extern "C" LRESULT CALLBACK KezMDIClientProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam);
extern "C" LRESULT CALLBACK ToolbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The frame's handling of a menu or accelerator command (not from a control).
LRESULT OnFrameCommand(HWND frame, int id);
// Sends every MDI child the message.
void SendToMdiChildren(UINT message, WPARAM wParam, LPARAM lParam);
