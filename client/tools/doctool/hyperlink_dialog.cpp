/*
 * Runs a modal dialog that collects a target and a description, then passes both to the engine as
 * a link on the record's document. The two buffers live on the caller's stack; their address
 * travels through the dialog's creation parameter into DWLP_USER, where the OK branch picks it up
 * and fills them. The dialog's result, 1 for OK and 2 for cancel, decides whether the engine is
 * called.
 */
#include "hyperlink_dialog.h"

#include "document_record.h"
#include "drops.h"
#include "tool_state.h"

#include <cstring>

namespace foliotool {
namespace {

// The dialog's two buffers: 512 characters and a terminator each.
struct LinkTexts {
    char target[kMaxTarget + 1];
    char description[kMaxTarget + 1];
};

} // namespace

INT_PTR CALLBACK addHyperlinkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, ToolString(IDS_ADD_HYPERLINK).c_str());
        return TRUE;
    case WM_COMMAND: {
        // DWLP_USER reads 0 until WM_INITDIALOG has stored the pointer, so the OK branch tests it
        // before writing.
        auto* texts = reinterpret_cast<LinkTexts*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (LOWORD(wParam) == IDOK && texts != nullptr) {
            GetDlgItemTextA(dialog, IDC_LINK_TARGET, texts->target, sizeof texts->target);
            GetDlgItemTextA(dialog, IDC_LINK_DESCRIPTION, texts->description,
                            sizeof texts->description);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void RunAddHyperlinkDialog(HWND view, DocumentRecord* record) {
    LinkTexts texts = {};
    // Taken before the dialog runs: afterwards the record may be gone, and the lookup by id must
    // come before any read through the pointer.
    const uint32_t id = record->id;
    const INT_PTR answer = DialogBoxParamA(Tool().instance, "ADDHYPERLINK", view, addHyperlinkProc,
                                           reinterpret_cast<LPARAM>(&texts));
    // The dialog's message loop may have closed the form.
    if (answer != 1 || RecordById(id) != record || record->handle == nullptr)
        return;
    HyperlinkInfo info = {};
    info.kind = 3;
    // The lengths leave out the terminator; an empty field gives 0.
    info.length1 = static_cast<uint32_t>(std::strlen(texts.target));
    info.length2 = static_cast<uint32_t>(std::strlen(texts.description));
    info.data1 = reinterpret_cast<uint8_t*>(texts.target);
    info.data2 = reinterpret_cast<uint8_t*>(texts.description);
    Engine().createHyperlink(record->handle, &info);
}

} // namespace foliotool
