// The two windows of a document in a form: the matte, which carries the scroll bars and a thin
// black frame, and inside it the view that the engine draws into.
#pragma once

#include "engine_api.h"
#include "kezcore_contract.h"

#include <windows.h>

namespace foliotool {

struct DocumentRecord;

// Makes the matte and the view for a form object of kind 8 or 9 and attaches a record to
// them; false (reported) on failure.
bool CreateDocumentWindows(ToolObjectRecord* object);
// Sizes and places the view in a matte of that client size and tells the engine the view size.
void LayoutDocumentView(HWND matte, Handle handle, int width, int height);

LRESULT CALLBACK MatteWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK vq_FolioWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Restarts the record's hover timer at a point of the view's client area.
void RestartHoverTimer(DocumentRecord* record, int x, int y);

} // namespace foliotool
