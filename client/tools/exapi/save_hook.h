// The hook of a save dialog of the standard template 1536 (exported as OpenSaveHookProc): the
// dialog becomes a folder chooser. It hides the file name, the file list and the file types
// (controls 1089, 1090, 1152, 1120 and 1136), puts "Junk.txt" into the name field, focuses the
// directory list, and adds "Create Subdirectory" (control 1000), which asks a name of letters
// and digits in the small dialog 108 and makes that folder inside the selected one.
// User-interface thread only.
#pragma once

#include <windows.h>

UINT_PTR CALLBACK SaveHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
