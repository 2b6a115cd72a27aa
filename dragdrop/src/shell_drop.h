// The shell bridge: a WM_DROPFILES on a window with a receive handler becomes a drag of one
// item per file (a 'FILE' flavor with the path and, when known, a flavor typed by the file's
// extension), delivered to the window's handlers while the receiving exports answer from it.
#pragma once

#include "window_table.h"

#include <shellapi.h>

#include <cstdint>
#include <string>

namespace dnd {

// At most this many files of one drop become items.
constexpr size_t kMaxShellEntries = 1000;

// Delivers the drop; answers the window procedure's result (0 consumes the message, which is
// then released with DragFinish; anything else passes it to the window's own procedure).
int32_t HandleShellDrop(DragWindowRecord* record, HDROP drop);

// Replaces path (at most MAX_PATH characters) by the target of the shell link it names; leaves
// it unchanged on any failure. Never shows a dialog or searches.
void ResolveShellLink(HWND window, std::string* path);

} // namespace dnd
