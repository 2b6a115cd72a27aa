/*
 * Gives a module's preference pages a real parent window and the resource database they are
 * created from. While it lives, its callbacks sit in the TestHost: a page request reaches AddPage,
 * and closing the module first runs DestroyPages. The order of teardown matters, because the pages
 * run code inside the module.
 */
#include "prefs_sheet.h"
#include "velores.h"

#include <prsht.h>

#include <cstring>

namespace qim {

namespace {

const char kSheetClass[] = "QimTestSheet";

LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until the constructor stores the pointer, so messages sent during creation are not
    // counted.
    auto* sheet = reinterpret_cast<PrefsSheet*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (sheet != nullptr && message == PSM_CHANGED)
        ++sheet->changed;
    else if (sheet != nullptr && message == PSM_UNCHANGED)
        ++sheet->unchanged;
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

PrefsSheet::PrefsSheet(TestHost& host, const std::string& database) : host_(host) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SheetProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kSheetClass;
    // Fails for a second sheet in the same process, as the class is still registered; the window
    // is then created from that class.
    RegisterClassA(&wc);
    sheet = CreateWindowExA(0, kSheetClass, "", WS_POPUP, 0, 0, 600, 500, nullptr, nullptr,
                            wc.hInstance, nullptr);
    SetWindowLongPtrA(sheet, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (!database.empty()) {
        char dir[MAX_PATH] = {}, file[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "qim", 0, file);
        // Remembered before copying, so that the destructor deletes the file even if the copy
        // fails. GetTempFileNameA has already created it, which is why CopyFileA must be allowed
        // to overwrite.
        copy_ = file;
        if (CopyFileA(database.c_str(), copy_.c_str(), FALSE))
            databaseOpen = RDBOpen(copy_.c_str()) != 0;
    }
    host_.onAddPage = [this](uint32_t size, void* data) { return AddPage(size, data); };
    host_.beforeClose = [this] { DestroyPages(); };
}

PrefsSheet::~PrefsSheet() {
    // Unloading comes first, with the callbacks still set, so that pages are destroyed while their
    // dialog procedures are loaded. The database is closed before its file is deleted.
    host_.Unload();
    host_.onAddPage = nullptr;
    host_.beforeClose = nullptr;
    DestroyPages();
    if (sheet != nullptr)
        DestroyWindow(sheet);
    if (databaseOpen)
        RDBClose();
    if (!copy_.empty())
        DeleteFileA(copy_.c_str());
}

uint32_t PrefsSheet::AddPage(uint32_t size, void* data) {
    auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr)
        return 0;
    // Kept before any check, so a refused record can be inspected as well.
    pageRecords.emplace_back(bytes, bytes + size);
    // {u32 0, u32 dialog, procedure, 16 zeros}
    if (size != 8 + sizeof(void*) + 16)
        return 0;
    uint32_t zero = 0, dialog = 0;
    DLGPROC proc = nullptr;
    std::memcpy(&zero, bytes, 4);
    std::memcpy(&dialog, bytes + 4, 4);
    std::memcpy(&proc, bytes + 8, sizeof proc);
    if (zero != 0 || proc == nullptr)
        return 0;
    HWND page = RDBCreateDialogParam(nullptr, dialog, sheet, proc, 0);
    if (page == nullptr)
        return 0;
    pages.push_back(page);
    return 1;
}

LONG_PTR PrefsSheet::Apply(HWND page) {
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = sheet;
    notify.hdr.code = static_cast<UINT>(PSN_APPLY);
    // Overwrites the result that an earlier message may have left in the page.
    SetWindowLongPtrA(page, DWLP_MSGRESULT, -1);
    SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    return GetWindowLongPtrA(page, DWLP_MSGRESULT);
}

void PrefsSheet::DestroyPages() {
    for (HWND page : pages)
        if (IsWindow(page))
            DestroyWindow(page);
    pages.clear();
}

} // namespace qim
