// The drop onto a window that only accepts shell file drops: each item's chosen flavor is
// written to a file in the library's private temporary directory and handed to the window as
// its own WM_DROPFILES. The files of one drop live until the next such drop or the unload.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace dnd {

// Answers the last item's result.
int32_t DropToFiles(HWND window, POINT screenPoint);

// Deletes the files of the last drop (only paths this library created).
void DeleteDropFiles();

// Deletes the files and the private directory (library unload).
void RemoveDropDirectory();

// The private directory (ending in '\'), made on first use; empty when it cannot be made.
const std::string& DropDirectory();

} // namespace dnd
