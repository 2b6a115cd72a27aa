// The add-hyperlink dialog behind the view's command 102: a target and a description, which
// become a link over the selection.
#pragma once

#include <windows.h>

namespace foliotool {

struct DocumentRecord;

// Control ids of the "ADDHYPERLINK" dialog.
enum : int {
    IDC_LINK_TARGET = 100,
    IDC_LINK_DESCRIPTION = 101,
};

// Runs the dialog owned by the view; on OK links the selection of the record's document, when
// the record still exists.
void RunAddHyperlinkDialog(HWND view, DocumentRecord* record);

INT_PTR CALLBACK addHyperlinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace foliotool
