// Start and end of the library in a process.
#pragma once

#include <windows.h>

namespace dnd {

// Process attach: keeps the module the cursors come from.
void LibraryAttach(HINSTANCE module);
// Process detach: deletes the files of the last drop onto a file-accepting window and the
// library's temporary directory. Makes no COM call.
void LibraryDetach();

} // namespace dnd
