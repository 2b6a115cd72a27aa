// What the install asks of the user beyond message boxes, and the one system call it must not
// make unasked. The defaults are the install dialogs (install_dialogs.h); tests install their
// own. User-interface thread only.
#pragma once

#include <windows.h>

struct InstallPrompts {
    // The install directory question: 1 with path (MAX_PATH, holding the proposal on entry)
    // set to the choice, 2 cancelled, any other value a failure of the dialog.
    int (*installDirectory)(const char* title, char* path);
    // The locate question for a missing program: 6 with directory (MAX_PATH) set, 2 cancel,
    // 7 no.
    int (*locate)(const char* title, const char* program, char* directory);
};

struct SystemSeam {
    // Restarts Windows; the default is ExitWindowsEx(EWX_REBOOT, ...).
    void (*restartWindows)();
};

const InstallPrompts& CurrentInstallPrompts();
void SetInstallPrompts(const InstallPrompts* prompts); // null restores the default
const SystemSeam& System();
void SetSystemSeam(const SystemSeam* seam); // null restores the default
