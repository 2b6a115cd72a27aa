/*
 * Draws the toolbar's owner-drawn buttons and carries out commands on a document view. A form
 * atom's byte becomes a button id, which PostToolbarCommand posts to the current record's view as
 * WM_COMMAND; the context menu uses the same message for its own ids. RunViewCommand performs the
 * menu's commands through the engine. Button and menu states are asked from the engine each time
 * rather than stored here.
 */
#include "toolbar.h"

#include "desktop_seam.h"
#include "document_record.h"
#include "hyperlink_dialog.h"
#include "sound.h"
#include "tool_state.h"

#include <windowsx.h>

namespace foliotool {
namespace {

struct Button {
    WPARAM id;
    const char* bitmap;
};
constexpr Button kButtons[] = {
    {109, "TOOLBAR_BMP_FONT"},   {110, "TOOLBAR_BMP_FONTUP"}, {111, "TOOLBAR_BMP_FONTDN"},
    {112, "TOOLBAR_BMP_BOLD"},   {113, "TOOLBAR_BMP_ITALIC"}, {114, "TOOLBAR_BMP_UNDERLINE"},
    {115, "TOOLBAR_BMP_CENTER"}, {116, "TOOLBAR_BMP_LEFT"},   {117, "TOOLBAR_BMP_RIGHT"},
    {118, "TOOLBAR_BMP_FULL"},
};

// Whether a button shows pressed for the selection's styles and justification.
bool Pressed(UINT id, int32_t styles, int16_t justification) {
    switch (id) {
    case 112:
        return (styles & 1) != 0;
    case 113:
        return (styles & 2) != 0;
    case 114:
        return (styles & 4) != 0;
    case 115:
        return justification == 2;
    case 116:
        return justification == 1;
    case 117:
        return justification == 3;
    case 118:
        return justification == 4;
    default:
        return false;
    }
}

// The buttons the first byte of form atom 1 selects; 0 for none.
WPARAM ButtonOfAtom(uint8_t value) {
    // The order differs from the button table, so an id cannot be computed from the value: 8 gives
    // 116 but 9 gives 115. Zero, for values above 11, makes PostToolbarCommand do nothing.
    switch (value) {
    case 0:
    case 1:
    case 3:
        return 109;
    case 2:
        return 111;
    case 4:
        return 110;
    case 5:
        return 112;
    case 6:
        return 113;
    case 7:
        return 114;
    case 8:
        return 116;
    case 9:
        return 115;
    case 10:
        return 117;
    case 11:
        return 118;
    default:
        return 0;
    }
}

void AppendItem(HMENU menu, UINT id, UINT text, bool enabled) {
    AppendMenuA(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), id, ToolString(text).c_str());
}

} // namespace

LRESULT DrawToolbarButton(Handle handle, const DRAWITEMSTRUCT* item) {
    if (item == nullptr)
        return 0;
    const EngineApi& engine = Engine();
    int32_t styles = 0;
    int32_t uniform = 0;
    engine.getTextStyles(handle, &styles, &uniform);
    // Keeps only styles also set in uniform. With styles 5 and uniform 4 the result is 4:
    // underline shows pressed, bold does not.
    styles &= uniform;
    int16_t justification = 0;
    int16_t other = 0;
    engine.getJustification(handle, &justification, &other);
    RECT rect = item->rcItem;
    const Button* button = nullptr;
    for (const Button& candidate : kButtons)
        if (candidate.id == item->CtlID)
            button = &candidate;
    if (button != nullptr) {
        HBITMAP bitmap = LoadBitmapA(Tool().instance, button->bitmap);
        if (bitmap != nullptr) {
            HDC memory = CreateCompatibleDC(item->hDC);
            HGDIOBJ old = SelectObject(memory, bitmap);
            BitBlt(item->hDC, rect.left, rect.top, rect.right, rect.bottom, memory, 0, 0, SRCCOPY);
            // The bitmap must be out of the device context before it can be deleted.
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(bitmap);
        }
        if (Pressed(item->CtlID, styles, justification))
            InvertRect(item->hDC, &rect);
    } else {
        // A control id without a table entry still gets a visible box, white with a black frame.
        FillRect(item->hDC, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        FrameRect(item->hDC, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    // Inverting twice restores the picture, so a button already shown as pressed looks normal
    // while held down.
    if ((item->itemState & ODS_SELECTED) != 0)
        InvertRect(item->hDC, &rect);
    return 0;
}

void PostToolbarCommand(uint8_t value) {
    const WPARAM command = ButtonOfAtom(value);
    DocumentRecord* record = Tool().current;
    if (command == 0 || record == nullptr || record->handle == nullptr || record->matte == nullptr)
        return;
    // Posted rather than sent, so the command runs later from the message queue and not inside the
    // caller.
    PostMessageA(ViewOf(record), WM_COMMAND, command, 0);
}

void RunViewCommand(HWND view, DocumentRecord* record, WPARAM command) {
    const EngineApi& engine = Engine();
    Handle handle = record->handle;
    if (handle == nullptr)
        return;
    // Ids without a case, such as the toolbar's 109 to 118, do nothing in this function.
    switch (command) {
    case CMD_TOGGLE_MODE:
        engine.setEditState(handle, engine.getEditState(handle) == 0 ? 1 : 0);
        break;
    case CMD_ADD_HYPERLINK:
        RunAddHyperlinkDialog(view, record);
        break;
    case CMD_PLAY:
        // Only starting playback needs CheckMayPlay's consent; stop, pause and resume go straight
        // to the engine.
        if (CheckMayPlay() != 0)
            engine.playSelection(handle);
        break;
    case CMD_STOP:
        engine.stopPlayingSelection(handle);
        break;
    case CMD_PAUSE:
        engine.pauseSelection(handle);
        break;
    case CMD_RESUME:
        engine.resumeSelection(handle);
        break;
    case CMD_STOP_ALL:
        engine.stopAllSound();
        break;
    default:
        break;
    }
}

// The caller owns the returned menu and must destroy it; the record needs a non-null handle, which
// ShowDocumentMenu checks first.
HMENU BuildDocumentMenu(DocumentRecord* record) {
    const EngineApi& engine = Engine();
    Handle handle = record->handle;
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    // The queries require an output word, but only their return values decide whether an item is
    // enabled.
    int16_t word = 0;
    AppendItem(menu, CMD_PLAY, IDS_PLAY, engine.canPlaySelection(handle, &word) != 0);
    word = 0;
    AppendItem(menu, CMD_PAUSE, IDS_PAUSE, engine.canPauseSelection(handle, &word) != 0);
    word = 0;
    AppendItem(menu, CMD_RESUME, IDS_RESUME, engine.canResumeSelection(handle, &word) != 0);
    word = 0;
    AppendItem(menu, CMD_STOP, IDS_STOP, engine.canStopSelection(handle, &word) != 0);
    AppendItem(menu, CMD_STOP_ALL, IDS_STOP_ALL, true);
    // In edit mode the menu offers hyperlinks and the way back to browsing. Otherwise the edit
    // item appears only if the frame offered it or Ctrl is down, which the 0x8000 bit reports.
    if (engine.getEditState(handle) != 0) {
        AppendItem(menu, CMD_ADD_HYPERLINK, IDS_ADD_HYPERLINK,
                   engine.canCreateHyperlink(handle) != 0);
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendItem(menu, CMD_TOGGLE_MODE, IDS_BROWSE_MODE, true);
    } else if (Tool().offerEditMode || (Desktop().keyState(VK_CONTROL) & 0x8000) != 0) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendItem(menu, CMD_TOGGLE_MODE, IDS_EDIT_MODE, true);
    }
    return menu;
}

void ShowDocumentMenu(HWND view, DocumentRecord* record, LPARAM lParam) {
    if (record->handle == nullptr)
        return;
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(view, &point);
    // Selecting comes before building the menu because its items are enabled according to the
    // selection under the pointer.
    Engine().selectByPoint(record->handle, point.x, point.y);
    HMENU menu = BuildDocumentMenu(record);
    if (menu == nullptr)
        return;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    Desktop().trackMenu(menu, TPM_RIGHTBUTTON, point.x, point.y, view);
    DestroyMenu(menu);
}

} // namespace foliotool
