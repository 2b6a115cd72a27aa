// Assertion and message boxes that keep the client's windows in order, and reports to the
// client's log. Every box goes through the prompt seam (prompt_seam.h). Owner of the boxes:
// the frame window of the stored block, none while no block is stored. The boxes never fail
// the caller: a null text or a formatting error shows nothing and answers 0. Formatted texts
// longer than their buffer (4096 bytes for ToolAssertBox, 512 for the others) are cut at the
// buffer's size - 1. User-interface thread only.
#pragma once

#include <windows.h>

// "Assertion failed!\nExp: %s\nFile: %s\nLine: %d\n" in a box without owner, caption
// "Assertion Failed!", Abort, Retry and Ignore: Abort ends the process, Retry breaks into a
// debugger, Ignore returns.
void ToolAssertBox(const char* expression, const char* file, int line);
// "Assertion failed in %s, line %d." (task-modal, stop icon, OK and Cancel): OK breaks into a
// debugger, Cancel ends the process.
void ToolAssertFailed(const char* file, int line);

// Tells the frame a box comes ((1, 35, 9) with 0; with flag also (1, 0, 2)), shows the box,
// brings the window that was active to the top again, tells the frame it went ((1, 35, 9)
// with 1) and answers the box's answer.
int ToolMessageBoxEx(const char* text, const char* caption, UINT type, bool flag);
// ToolMessageBoxEx with the flag set.
int ToolMessageBox(const char* text, const char* caption, UINT type);
// Formats, beeps with the type's icon bits, then ToolMessageBox; 0 for a null caption or
// format.
int ToolMessageBoxF(const char* caption, UINT type, const char* format, ...);
// Caption "Kezworks", task-modal, OK, flag clear: information icon, stop icon, question icon
// with Yes and No (true when the answer is Yes).
int ToolInfoBox(const char* format, ...);
int ToolErrorBox(const char* format, ...);
bool ToolAskYesNo(const char* format, ...);

// Logs through the support library at level 2 under the tool record's diagnostic word.
void ToolReport(const char* format, ...);
// The same at a given level.
void ToolReportAt(int level, const char* format, ...);
