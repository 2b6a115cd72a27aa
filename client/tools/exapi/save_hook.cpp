/*
 * Turns a standard save dialog into a folder chooser that can also create folders. SaveHookProc
 * rearranges the controls when the dialog starts and later reacts to the added button. A click
 * runs CreateSubdirectory, which first asks for a name through NameProc, then works out the
 * selected folder from the directory list, and creates the new folder inside it. The name travels
 * through a buffer owned by CreateSubdirectory, whose address NameProc keeps in the dialog's user
 * data.
 */
#include "save_hook.h"

#include "dialog_ids.h"
#include "exapi_state.h"
#include "tool_boxes.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr int kCreateButton = 1000;
constexpr int kDirectoryList = 1121; // lst2
constexpr int kDriveBox = 1137;      // cmb2
constexpr int kNameField = 1152;     // edt1
constexpr int kHidden[] = {1089, 1090, 1152, 1120, 1136};

HINSTANCE Instance() {
    return Exapi().instance != nullptr ? Exapi().instance : GetModuleHandleA(nullptr);
}

// An empty name fails. Separators, dots and colons fail too, so an accepted name adds exactly one
// level below the chosen folder. The cast matters because isalnum is undefined for negative char
// values.
bool Alphanumeric(const char* text) {
    if (text[0] == 0)
        return false;
    for (const char* c = text; *c != 0; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Ends with 1 for an accepted name and 2 for Cancel. lParam must point to at least 65 bytes that
// outlive the dialog: the edit field takes 64 characters, and one byte is left for the terminator.
INT_PTR CALLBACK NameProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SendDlgItemMessageA(dialog, IDC_NAME_EDIT, EM_LIMITTEXT, 64, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
            GetDlgItemTextA(dialog, IDC_NAME_EDIT, name, 65);
            if (!Alphanumeric(name)) {
                ToolMessageBox("Only alphanumeric characters allowed! (a-Z & 0-9)", "ERROR",
                               MB_OK | MB_ICONSTOP);
                return TRUE; // the user may correct it
            }
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 2);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Gives "" for an invalid index, since LB_ERR is negative, and for text that would not fit in the
// buffer with its terminator. Callers treat "" as no entry.
std::string ListEntry(HWND list, LRESULT index) {
    char entry[MAX_PATH] = {};
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, index, 0);
    if (length < 0 || length >= MAX_PATH)
        return "";
    SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(entry));
    return entry;
}

// The folder of the directory list's selection. A list of the folder's path from the root down
// ("c:\", "games", ...) gives its entries up to the selected one; a list of bracketed entries
// ("[..]", "[games]") belongs to the folder the dialog shows, which is the current directory
// while it runs.
std::string SelectedFolder(HWND dialog) {
    HWND list = GetDlgItem(dialog, kDirectoryList);
    LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // Without a selection the entry with the caret counts as the selected one.
    if (selected < 0)
        selected = SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    const std::string first = ListEntry(list, 0);
    std::string path;
    if (first.empty() || first.front() == '[') {
        char current[MAX_PATH] = {};
        const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
        if (length == 0 || length >= MAX_PATH)
            return "";
        path = current;
        const std::string entry = selected >= 0 ? ListEntry(list, selected) : "";
        // Only a real subfolder is appended: with "c:\games" current, "[maps]" gives
        // "c:\games\maps". "[..]" and drive entries such as "[-c-]" are skipped, which leaves the
        // current directory itself as the answer.
        if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']' && entry != "[..]" &&
            entry[1] != '-') {
            const std::string name = entry.substr(1, entry.size() - 2);
            if (name.find_first_of("\\/:") != std::string::npos)
                return "";
            path += (path.back() == '\\' ? "" : "\\") + name;
        }
        return path.size() < MAX_PATH ? path : "";
    }
    // Joins the entries from the root down: "c:\", "games", "maps" with index 2 selected gives
    // "c:\games\maps". The root already ends in a backslash, so none is added after it. A negative
    // index skips the loop and gives "".
    for (LRESULT i = 0; i <= selected && i < 64; ++i) {
        const std::string entry = ListEntry(list, i);
        if (entry.empty())
            return "";
        if (path.empty()) {
            path = entry;
        } else {
            if (path.back() != '\\')
                path += '\\';
            path += entry;
        }
    }
    return path.size() < MAX_PATH ? path : "";
}

// Any dialog result other than 1, including a failure to open it, stops here without a message, as
// does an unknown folder. CreateDirectoryA also fails for a folder that already exists, so a
// duplicate name ends in the error box.
void CreateSubdirectory(HWND dialog) {
    char name[65] = {};
    if (DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_NAME), dialog, NameProc,
                        reinterpret_cast<LPARAM>(name)) != 1)
        return;
    const std::string folder = SelectedFolder(dialog);
    if (folder.empty())
        return;
    const std::string path = folder + (folder.back() == '\\' ? "" : "\\") + name;
    if (path.size() >= MAX_PATH || !CreateDirectoryA(path.c_str(), nullptr)) {
        ToolMessageBox(("The folder " + path + " could not be created.").c_str(), "ERROR",
                       MB_OK | MB_ICONSTOP);
        return;
    }
    // The drive box's change makes the dialog read its folders again.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kDriveBox, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, kDriveBox)));
}

} // namespace

UINT_PTR CALLBACK SaveHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        for (int id : kHidden)
            ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        SetDlgItemTextA(dialog, kNameField, "Junk.txt");
        // The button is created once; a control that already has this id is left alone.
        if (GetDlgItem(dialog, kCreateButton) == nullptr) {
            // Under the Cancel button, in the dialog's own font.
            RECT cancel = {};
            HWND cancelButton = GetDlgItem(dialog, IDCANCEL);
            GetWindowRect(cancelButton, &cancel);
            // Child windows are placed in the parent's client coordinates, while GetWindowRect
            // gives screen ones; the count 2 converts both corners. With Cancel 75 wide, 23 high
            // and its bottom at 50, the button gets a top of 119 and a width of 150.
            MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&cancel), 2);
            const int height = cancel.bottom - cancel.top;
            HWND button = CreateWindowExA(
                0, "BUTTON", "Create Subdirectory",
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, cancel.left,
                cancel.bottom + height * 3, (cancel.right - cancel.left) * 2, height, dialog,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCreateButton)), Instance(), nullptr);
            SendMessageA(button, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), TRUE);
        }
        SetFocus(GetDlgItem(dialog, kDirectoryList));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kCreateButton && HIWORD(wParam) == BN_CLICKED) {
            CreateSubdirectory(dialog);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
