// What the tools ask of the user and of the process: message boxes, beeps, debugger breaks and
// ending the process. By default these are the Windows calls; tests install their own seam to
// answer boxes and record every call. User-interface thread only.
#pragma once

#include <windows.h>

struct PromptSeam {
    // Shows a box and answers the button (IDOK, IDYES ...).
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT type);
    // Sounds the beep of a box type's icon bits.
    void (*beep)(UINT type);
    // Breaks into a debugger.
    void (*debugBreak)();
    // Ends the process after telling why; the default does not return.
    void (*endProcess)(const char* text);
};

// The seam in use. Never null.
const PromptSeam& Prompts();
// Installs a seam (null restores the Windows calls). The seam must outlive its use.
void SetPromptSeam(const PromptSeam* seam);
