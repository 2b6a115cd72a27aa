// The owner-drawn text-style buttons that the matte paints, the view's commands and the context
// menu on the right button.
#pragma once

#include "engine_api.h"

#include <windows.h>

#include <cstdint>

namespace foliotool {

struct DocumentRecord;

// The matte's WM_DRAWITEM for a button; 0.
LRESULT DrawToolbarButton(Handle handle, const DRAWITEMSTRUCT* item);
// Form atom 1: posts the button command the byte selects to the current record's view.
void PostToolbarCommand(uint8_t button);
// The view's WM_COMMAND (modes, playback, hyperlink).
void RunViewCommand(HWND view, DocumentRecord* record, WPARAM command);
// The context menu at the point of a right button press on the view (client coordinates).
void ShowDocumentMenu(HWND view, DocumentRecord* record, LPARAM point);
// The menu the context menu shows now, built but not tracked; the caller destroys it.
HMENU BuildDocumentMenu(DocumentRecord* record);

} // namespace foliotool
