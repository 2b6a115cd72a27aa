/*
 * Stores the module handle at attach and removes drop files at detach.
 */
#include "library.h"

#include "dnd_state.h"
#include "file_drop.h"

namespace dnd {

void LibraryAttach(HINSTANCE module) {
    State().module = module;
}

void LibraryDetach() {
    RemoveDropDirectory();
}

} // namespace dnd
