// The install's dialogs, from the tool's own resources (light grey, centred on the desktop):
// the install dialog (101), the location dialog (109) with its new-directory dialog (1006), and
// the locate question. They are the default InstallPrompts (install_prompts.h). Every message
// box goes through the prompt seam. User-interface thread only; each call is modal.
#pragma once

#include <windows.h>

#include <cstdint>

enum : uint32_t {
    LOCATION_NO_CREATE = 0x1, // hides "Create &Dir"
};

struct LocationRequest {
    const char* title = nullptr; // the caption, or null for the template's
    char* path = nullptr;        // MAX_PATH: where to start on entry, the choice on 1
    const char* filter = nullptr;
    const char* description = nullptr;
    uint32_t flags = 0; // LOCATION_*
};

// The location dialog: 1 with request->path set to an existing folder below a drive's root,
// 2 cancelled, -1 when the dialog could not be made.
INT_PTR LocationDialog(HWND owner, LocationRequest* request);

// The install dialog for an application's title: 1 with path (MAX_PATH, the proposal on
// entry) set to the edit's text, 2 cancelled, -1 when the dialog could not be made.
int InstallDialog(const char* title, char* path);

// The locate question for a missing program: 6 with directory (MAX_PATH) set to a folder that
// holds the program, 2 cancelled, 7 no.
int LocateQuestion(const char* title, const char* program, char* directory);
