/*
 * Runs the install's modal dialogs and the locate question on the Windows dialog functions. Each
 * public call keeps its state in a local structure, hands its address to the dialog procedure
 * through WM_INITDIALOG, and gets the outcome back from EndDialog. The install dialog and the
 * locate question both open the location dialog, which walks folders one level at a time and keeps
 * the folder shown in Location::current. The caller's path buffers are written only when the user
 * accepts, so a cancel leaves them as they were. Bitmaps are loaded at WM_INITDIALOG and freed at
 * WM_DESTROY.
 */
#include "install_dialogs.h"

#include "confined_path.h"
#include "dialog_ids.h"
#include "exapi_state.h"
#include "kezcore.h"
#include "string_ids.h"
#include "tool_boxes.h"
#include "tool_module.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kItemHeight = 18;

// Falls back to the program's own module while no instance is recorded; dialogs and bitmaps are
// then looked up in that module's resources.
HINSTANCE Instance() {
    return Exapi().instance != nullptr ? Exapi().instance : GetModuleHandleA(nullptr);
}

// A stock brush belongs to the system, so no caller has to delete it, and it can be handed out
// afresh for every colour message.
HBRUSH GreyBrush() {
    return static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
}

int Box(const std::string& text, UINT caption, UINT type) {
    return ToolMessageBox(text.c_str(), LoadText(caption).c_str(), type);
}

bool IsDirectory(const std::string& path) {
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a directory. IsFile is not the plain opposite: for a missing path both return false.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Grey dialogs and static texts.
bool Colour(UINT message, WPARAM wParam, INT_PTR* result) {
    if (message != WM_CTLCOLORDLG && message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN)
        return false;
    // The WM_CTLCOLOR messages are among the few whose result a dialog procedure returns directly,
    // so the callers return this brush as their own result. The result is written only when the
    // function returns true.
    SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    *result = reinterpret_cast<INT_PTR>(GreyBrush());
    return true;
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    if (bitmap == nullptr)
        return;
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The old bitmap goes back first: a bitmap still selected into a device context can't be
    // deleted, and the dialogs delete theirs at WM_DESTROY.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// Fetches one item from a combo box or a list box, which use different messages for the same job.
// A failed call gives a negative length and so an empty text; callers take empty as nothing to act
// on. The control must store strings, not just item data.
std::string ItemText(HWND control, bool combo, int index) {
    const UINT lengthMessage = combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
    const UINT textMessage = combo ? CB_GETLBTEXT : LB_GETTEXT;
    const LRESULT length = SendMessageA(control, lengthMessage, index, 0);
    if (length <= 0 || length > 1024)
        return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(control, textMessage, index, reinterpret_cast<LPARAM>(text.data()));
    // Windows may report a length greater than the real one when ANSI and Unicode mix, so the text
    // is cut at its terminator.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// ---- The new-directory dialog ----

INT_PTR CALLBACK NewDirectoryProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR colour = 0;
    if (Colour(message, wParam, &colour))
        return colour;
    switch (message) {
    case WM_INITDIALOG:
        // The lParam is the caller's buffer of MAX_PATH characters. It is kept in the dialog
        // because WM_COMMAND must fill it before EndDialog; the edit limit leaves room for the
        // terminator.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SendDlgItemMessageA(dialog, IDC_NEW_DIRECTORY_EDIT, EM_LIMITTEXT, MAX_PATH - 1, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* name = reinterpret_cast<char*>(GetWindowLongPtrA(dialog, DWLP_USER));
            GetDlgItemTextA(dialog, IDC_NEW_DIRECTORY_EDIT, name, MAX_PATH);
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

// ---- The location dialog ----

struct Location {
    LocationRequest* request;
    // Holds no trailing backslash except for a root: "C:\Games", but "C:\". IsRoot, the climb to
    // the parent and the change of drive all count on this form.
    std::string current; // the folder shown
    HBITMAP folderClosed = nullptr;
    HBITMAP folderOpen = nullptr;
    HBITMAP driveFixed = nullptr;
    HBITMAP driveRemote = nullptr;
    // Changes only once a drive has answered, so a refused change can put the selection back. It
    // is -1 while no listed drive matches the starting folder.
    int drive = -1; // the selected item of the drive box
};

Location* LocationOf(HWND dialog) {
    return reinterpret_cast<Location*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool IsRoot(const std::string& path) {
    return path.size() == 3 && path[1] == ':' && path[2] == '\\';
}

// Rebuilds the list and the path label from location->current, which must not be empty because its
// last character is read. The folders are collected and sorted without regard to case before they
// are added, and "[..]" goes first except at a root.
void FillList(HWND dialog, Location* location) {
    HWND list = GetDlgItem(dialog, IDC_LOCATION_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const std::string pattern =
        location->current + (location->current.back() == '\\' ? "*" : "\\*");
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // The system's own "." and ".." are dropped here; the way up is the separate "[..]"
            // entry, which a root must not have.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return _stricmp(a.c_str(), b.c_str()) < 0;
    });
    if (!IsRoot(location->current))
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("[..]"));
    for (const std::string& name : names)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("[" + name + "]").c_str()));
    SetDlgItemTextA(dialog, IDC_LOCATION_LABEL, location->current.c_str());
}

void FillDrives(HWND dialog, Location* location) {
    HWND drives = GetDlgItem(dialog, IDC_LOCATION_DRIVES);
    char roots[512] = {};
    const DWORD length = GetLogicalDriveStringsA(sizeof roots - 1, roots);
    // The buffer holds strings such as "C:\" one after another, ended by an empty one. When it is
    // too small the call returns the size it needs, and the length test then skips the loop.
    for (const char* root = roots; length > 0 && length < sizeof roots && *root != 0;
         root += std::strlen(root) + 1) {
        const UINT type = GetDriveTypeA(root);
        // Removable, CD and RAM drives are left out, and for those kept the type is stored as item
        // data, from which DrawItem picks the picture.
        if (type != DRIVE_UNKNOWN && type != DRIVE_FIXED && type != DRIVE_REMOTE)
            continue;
        char label[MAX_PATH] = {};
        if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr,
                                   0) ||
            label[0] == 0)
            std::strcpy(label, "No Label");
        // An 8.3 label keeps no dot.
        if (std::strlen(label) > 8 && label[8] == '.')
            std::memmove(label + 8, label + 9, std::strlen(label + 9) + 1);
        const std::string text = std::string(root) + "  [ " + label + " ]";
        const LRESULT index =
            SendMessageA(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (index >= 0)
            SendMessageA(drives, CB_SETITEMDATA, index, type);
        // Only the letter and the colon are compared, so "C:\" matches a current folder of
        // "c:\Games".
        if (index >= 0 && _strnicmp(root, location->current.c_str(), 2) == 0) {
            SendMessageA(drives, CB_SETCURSEL, index, 0);
            location->drive = static_cast<int>(index);
        }
    }
}

void MoveTo(HWND dialog, Location* location, const std::string& folder) {
    location->current = folder;
    FillList(dialog, location);
}

void OpenListEntry(HWND dialog, Location* location) {
    HWND list = GetDlgItem(dialog, IDC_LOCATION_LIST);
    const LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (index < 0)
        return;
    std::string entry = ItemText(list, false, static_cast<int>(index));
    // Requires both brackets and at least one character between them, which also turns away the
    // empty text of a failed read. Only the outer pair is removed: a folder named "[old]" is
    // listed as "[[old]]" and comes back whole.
    if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']')
        return;
    entry = entry.substr(1, entry.size() - 2);
    std::string folder = location->current;
    if (entry == "..") {
        if (IsRoot(folder))
            return;
        // Cuts the last part: "C:\Games\Kez" becomes "C:\Games". From "C:\Games" only "C:" is
        // left, which names the drive's current directory and not its root, so the backslash is
        // put back.
        folder = folder.substr(0, folder.find_last_of('\\'));
        if (folder.size() == 2)
            folder += '\\';
    } else {
        std::string joined;
        if (!JoinConfined(&joined, folder, {entry.c_str()}))
            return;
        folder = joined;
    }
    // The folder may have gone since the list was filled; then the dialog stays where it is.
    if (IsDirectory(folder))
        MoveTo(dialog, location, folder);
}

// Switches to the chosen drive and tries to keep the same path there. The dialog ends up in that
// folder if it exists or can be made, otherwise at the new drive's root.
void ChangeDrive(HWND dialog, Location* location) {
    HWND drives = GetDlgItem(dialog, IDC_LOCATION_DRIVES);
    const LRESULT index = SendMessageA(drives, CB_GETCURSEL, 0, 0);
    const std::string text = ItemText(drives, true, static_cast<int>(index));
    if (index < 0 || text.size() < 3)
        return;
    const std::string root = text.substr(0, 3);
    // The drive must answer: Retry asks it again, Cancel keeps the drive shown before.
    while (GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (Box(LoadText(IDS_DRIVE_UNREADABLE), IDS_CAPTION_INSTALL,
                MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY) {
            // Setting the selection from code sends no CBN_SELCHANGE, so this does not start
            // another drive change.
            SendMessageA(drives, CB_SETCURSEL, location->drive, 0);
            return;
        }
    }
    location->drive = static_cast<int>(index);
    // The same folder on the new drive, made when the user wants it.
    std::string folder = root;
    // A longer path than a root has a part worth carrying over: with "C:\Games\Kez" shown and
    // "D:\" chosen, substr(3) gives "Games\Kez" and the folder tried is "D:\Games\Kez".
    if (location->current.size() > 3) {
        const std::string same = root + location->current.substr(3);
        if (IsDirectory(same)) {
            folder = same;
        } else if (Box(Format(LoadText(IDS_CREATE_QUESTION).c_str(), same.c_str()),
                       IDS_CAPTION_INSTALL, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (IsAbsoluteLocalPath(same.c_str()) && KezCreateDirectory(same.c_str()))
                folder = same;
            else
                Box(Format(LoadText(IDS_CREATE_FAILED).c_str(), same.c_str()), IDS_CAPTION_INSTALL,
                    MB_OK | MB_ICONSTOP);
        }
    }
    MoveTo(dialog, location, folder);
}

void CreateDirectoryHere(HWND dialog, Location* location) {
    char name[MAX_PATH] = {};
    if (DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_NEW_DIRECTORY), dialog, NewDirectoryProc,
                        reinterpret_cast<LPARAM>(name)) != 1 ||
        name[0] == 0)
        return;
    std::string folder;
    // The order matters: the typed name must pass both path checks before CreateDirectoryA runs,
    // and the || stops at the first failure. A folder that already exists is accepted and simply
    // opened, while a file of that name is reported as unusable.
    if (!IsConfinedPart(name, true) || !JoinConfined(&folder, location->current, {name}) ||
        (!CreateDirectoryA(folder.c_str(), nullptr) && !IsDirectory(folder))) {
        Box(LoadText(IDS_FOLDER_UNUSABLE), IDS_CAPTION_INSTALL, MB_OK | MB_ICONSTOP);
        return;
    }
    MoveTo(dialog, location, folder);
}

void DrawItem(Location* location, const DRAWITEMSTRUCT* item) {
    // Windows sends this item number for an empty control, which has no text or picture to draw.
    if (item->itemID == static_cast<UINT>(-1))
        return;
    const bool combo = item->CtlID == IDC_LOCATION_DRIVES;
    const bool selected = item->itemState & ODS_SELECTED;
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    std::string text = ItemText(item->hwndItem, combo, static_cast<int>(item->itemID));
    HBITMAP bitmap = nullptr;
    if (combo) {
        // itemData is the drive type FillDrives stored; an unknown type gets the fixed drive's
        // picture.
        bitmap = item->itemData == DRIVE_REMOTE ? location->driveRemote : location->driveFixed;
    } else {
        bitmap = text == "[..]" ? location->folderOpen : location->folderClosed;
        // The brackets mark entries for OpenListEntry and are not shown: "[Games]" is drawn as
        // "Games".
        if (text.size() >= 2)
            text = text.substr(1, text.size() - 2);
    }
    DrawBitmap(item->hDC, bitmap, item->rcItem.left + 2, item->rcItem.top + 1);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT textRect = item->rcItem;
    textRect.left += 22;
    DrawTextA(item->hDC, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS)
        DrawFocusRect(item->hDC, &item->rcItem);
}

// Each handle is cleared after its deletion, so a second call finds nothing to free.
void FreeBitmaps(Location* location) {
    for (HBITMAP* bitmap : {&location->folderClosed, &location->folderOpen, &location->driveFixed,
                            &location->driveRemote}) {
        if (*bitmap != nullptr)
            DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
}

INT_PTR CALLBACK LocationProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR colour = 0;
    if (Colour(message, wParam, &colour))
        return colour;
    // Null until WM_INITDIALOG has stored it. Messages can arrive earlier, WM_MEASUREITEM among
    // them, so that case uses no state and the others test the pointer.
    Location* location = LocationOf(dialog);
    switch (message) {
    case WM_INITDIALOG: {
        location = reinterpret_cast<Location*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        LocationRequest* request = location->request;
        if (request->title != nullptr)
            SetWindowTextA(dialog, request->title);
        if (request->flags & LOCATION_NO_CREATE)
            ShowWindow(GetDlgItem(dialog, IDC_LOCATION_CREATE), SW_HIDE);
        location->folderClosed = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_FOLDER_CLOSED));
        location->folderOpen = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_FOLDER_OPEN));
        location->driveFixed = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_DRIVE_FIXED));
        location->driveRemote = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_DRIVE_REMOTE));
        std::string start = request->path != nullptr ? request->path : "";
        // Brings the start into the form Location::current needs: "C:\Games\" loses its backslash,
        // while "C:\" is kept by the length test.
        while (start.size() > 3 && start.back() == '\\')
            start.pop_back();
        // An unusable start falls back to the root of the current directory's drive. If that
        // directory has no drive letter, as on a network share, or can't be read, "C:\" is used.
        if (!IsAbsoluteLocalPath(start.c_str()) || !IsDirectory(start)) {
            char current[MAX_PATH] = {};
            GetCurrentDirectoryA(MAX_PATH, current);
            start = std::string(current).substr(0, 2) + "\\";
            if (!IsAbsoluteLocalPath(start.c_str()))
                start = "C:\\";
        }
        location->current = start;
        // Both fills read location->current, so it has to be set before them.
        FillDrives(dialog, location);
        FillList(dialog, location);
        return TRUE;
    }
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kItemHeight;
        return TRUE;
    case WM_DRAWITEM:
        if (location != nullptr)
            DrawItem(location, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        if (location == nullptr)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_LOCATION_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK)
                OpenListEntry(dialog, location);
            return TRUE;
        case IDC_LOCATION_DRIVES:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                ChangeDrive(dialog, location);
            return TRUE;
        case IDC_LOCATION_CREATE:
            CreateDirectoryHere(dialog, location);
            return TRUE;
        case IDOK:
            // A drive's root is refused because the result must be a folder below it, and a path
            // too long for the caller's buffer is refused so that it is never cut to a different
            // folder. The dialog stays open after the message.
            if (IsRoot(location->current) || location->current.size() >= MAX_PATH) {
                Box(LoadText(IDS_FOLDER_UNUSABLE), IDS_CAPTION_INSTALL, MB_OK | MB_ICONSTOP);
                return TRUE;
            }
            CopyCut(location->request->path, MAX_PATH, location->current.c_str());
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        if (location != nullptr)
            FreeBitmaps(location);
        return FALSE;
    default:
        return FALSE;
    }
}

// ---- The install dialog ----

struct Install {
    const char* title;
    // The caller's buffer of MAX_PATH characters: the proposal on entry, overwritten only when
    // IDC_INSTALL_OK is pressed.
    char* path;
    HBITMAP picture = nullptr;
};

INT_PTR CALLBACK InstallProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* install = reinterpret_cast<Install*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        install = reinterpret_cast<Install*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        char text[256] = {};
        GetDlgItemTextA(dialog, IDC_INSTALL_TEXT, text, sizeof text);
        // The template's text holds the one %s of the title; anything else shows as it is.
        std::string line = text;
        const size_t at = line.find("%s");
        if (at != std::string::npos)
            line.replace(at, 2, install->title != nullptr ? install->title : "");
        SetDlgItemTextA(dialog, IDC_INSTALL_TEXT, line.c_str());
        SendDlgItemMessageA(dialog, IDC_INSTALL_PATH, EM_LIMITTEXT, MAX_PATH - 1, 0);
        SetDlgItemTextA(dialog, IDC_INSTALL_PATH, install->path);
        install->picture = LoadBitmapA(Instance(), MAKEINTRESOURCEA(IDB_INSTALLER));
        return TRUE;
    }
    case WM_ERASEBKGND: {
        RECT area;
        GetClientRect(dialog, &area);
        FillRect(reinterpret_cast<HDC>(wParam), &area, GreyBrush());
        if (install != nullptr)
            DrawBitmap(reinterpret_cast<HDC>(wParam), install->picture, 10, 5);
        // For this message a dialog procedure reports its result through DWLP_MSGRESULT; the 1
        // tells Windows the background is already drawn.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    case WM_CTLCOLOREDIT:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0x80));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GreyBrush());
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_INSTALL_CHANGE: {
            // Works on a copy, so cancelling the location dialog leaves the edit's text alone, and
            // install->path is still untouched until the OK button.
            char path[MAX_PATH] = {};
            GetDlgItemTextA(dialog, IDC_INSTALL_PATH, path, MAX_PATH);
            LocationRequest request;
            request.path = path;
            if (LocationDialog(dialog, &request) == 1)
                SetDlgItemTextA(dialog, IDC_INSTALL_PATH, path);
            return TRUE;
        }
        case IDC_INSTALL_OK:
            // The text is taken as typed: no check is made here that the folder exists, so that is
            // left to the caller.
            GetDlgItemTextA(dialog, IDC_INSTALL_PATH, install->path, MAX_PATH);
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        if (install != nullptr && install->picture != nullptr)
            DeleteObject(install->picture);
        return FALSE;
    default:
        return FALSE;
    }
}

std::string Upper(std::string text) {
    // The cast matters: toupper is undefined for the negative values that characters above 127
    // have where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

INT_PTR LocationDialog(HWND owner, LocationRequest* request) {
    if (request == nullptr || request->path == nullptr)
        return -1;
    Location location;
    location.request = request;
    // The call returns only after the dialog has closed, so the local structure outlives each use
    // of its address.
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_LOCATION), owner, LocationProc,
                           reinterpret_cast<LPARAM>(&location));
}

int InstallDialog(const char* title, char* path) {
    Install install{title, path};
    return static_cast<int>(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(IDD_INSTALL),
                                            ToolFrameWindow(), InstallProc,
                                            reinterpret_cast<LPARAM>(&install)));
}

// Asks whether to look for the program, then repeats the location dialog until the chosen folder
// holds it or the user gives up. The results equal Windows' IDYES (6), IDNO (7) and IDCANCEL (2);
// a message box that fails also counts as a cancel.
int LocateQuestion(const char* title, const char* program, char* directory) {
    const std::string name = program != nullptr ? program : "";
    const std::string question =
        LoadText(IDS_LOCATE_QUESTION) + "\"" + name + "\"" + LoadText(IDS_LOCATE_QUESTION_END);
    const int answer = Box(question, IDS_LOCATE_CAPTION, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO)
        return 7;
    if (answer != IDYES)
        return 2;
    const std::string caption =
        Format(LoadText(IDS_LOCATE_TITLE).c_str(), Upper(title != nullptr ? title : "").c_str());
    char path[MAX_PATH] = {};
    // The copy lives outside the loop, so a retry starts from the folder chosen last, and
    // directory changes only once the program is found.
    CopyCut(path, sizeof path, directory);
    while (true) {
        LocationRequest request;
        request.title = caption.c_str();
        request.path = path;
        request.filter = "*.exe";
        request.description = "Kez Application";
        if (LocationDialog(ToolFrameWindow(), &request) != 1)
            return 2;
        std::string found;
        // The name is checked before it is joined to the folder, and a directory with the
        // program's name does not count as found.
        if (IsConfinedPart(name.c_str(), true) && JoinConfined(&found, path, {name.c_str()}) &&
            IsFile(found)) {
            CopyCut(directory, MAX_PATH, path);
            return 6;
        }
        const std::string miss = LoadText(IDS_LOCATE_MISS) + name + LoadText(IDS_LOCATE_RETRY);
        if (Box(miss, IDS_LOCATE_CAPTION, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return 2;
    }
}
