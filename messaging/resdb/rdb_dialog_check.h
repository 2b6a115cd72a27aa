// Walks a stored dialog template (plain or extended) before user32 sees it: every
// sz_Or_Ord field, the font, the DWORD-aligned item templates and their creation data must lie
// inside the data. Offsets are taken from the start of the data, which the caller hands to
// Windows from a DWORD-aligned buffer. No windows.h here.
#ifndef RDB_DIALOG_CHECK_H
#define RDB_DIALOG_CHECK_H

#include <cstdint>
#include <span>

struct RdbDialogShape {
    bool extended = false;
    uint32_t style = 0;
    uint16_t itemCount = 0;
    uint32_t end = 0; // offset just past the last item
};

// True, with the shape filled, when the whole template lies inside the data.
bool checkDialogTemplate(std::span<const uint8_t> data, RdbDialogShape* shape = nullptr);

#endif
