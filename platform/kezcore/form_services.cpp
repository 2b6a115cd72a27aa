/*
 * Answers tool messages that find, title, resize and mark forms as loading or receiving data. The
 * router calls one of two handlers, which turn the form value or object in the arguments into a
 * form and pass it to a helper. The loading mark and the byte count are kept per form in one map,
 * from which the window title is rebuilt after each change. The map has no lock, so the handlers
 * and FormLoading must run on the same thread.
 */
#include "form_services.h"

#include "builtins.h"
#include "client_objects.h"
#include "core_log.h"
#include "kezcore_contract.h"
#include "tool_router.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <string>

namespace kezcore {
namespace {

// These selectors arrive in args[0] and tell whether args[1] holds a form value or a form object;
// which ones are accepted depends on the message.
constexpr intptr_t kByFormValue = 2;
constexpr intptr_t kByForm = 16;
constexpr intptr_t kByFormObject = 17;
constexpr intptr_t kProgressByValue = 6;

// What the services added to a form's title, on top of the title it had when first touched.
struct FormTitle {
    // Kept apart from the additions so that they can be replaced or removed. A title set elsewhere
    // after the first touch is overwritten by the next ShowTitle.
    std::string base;
    bool loading = false;
    uint64_t received = 0;
};

std::map<uint32_t, FormTitle>& Titles() {
    static auto* titles = new std::map<uint32_t, FormTitle>; // lives until the process ends
    return *titles;
}

// The entry of a live form; entries of forms gone since are dropped first.
FormTitle* TitleOf(uint32_t form) {
    // Map nodes do not move, so a returned pointer stays valid until a later call finds the form
    // gone and erases its entry.
    auto& titles = Titles();
    for (auto it = titles.begin(); it != titles.end();) {
        if (FormWindow(it->first) == nullptr)
            it = titles.erase(it);
        else
            ++it;
    }
    HWND window = FormWindow(form);
    if (window == nullptr)
        return nullptr;
    auto found = titles.find(form);
    if (found != titles.end())
        return &found->second;
    // First touch: the title on screen becomes the base, cut at 511 characters.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    FormTitle& entry = titles[form];
    entry.base = text;
    return &entry;
}

void ShowTitle(uint32_t form, const FormTitle& entry) {
    // Starting from the base each time keeps additions from piling up: base "Report" with 1500
    // bytes received while loading shows "Report [1500 bytes] (loading)".
    std::string title = entry.base;
    if (entry.received != 0)
        title += " [" + std::to_string(entry.received) + " bytes]";
    if (entry.loading)
        title += " (loading)";
    SetWindowTextA(FormWindow(form), title.c_str());
}

uint32_t AsValue(intptr_t value) {
    return value > 0 && value <= static_cast<intptr_t>(UINT32_MAX) ? static_cast<uint32_t>(value)
                                                                   : 0;
}

bool PointerOver(HWND window) {
    POINT at = {};
    if (!GetCursorPos(&at))
        return false;
    // The topmost window at the pointer decides, so a form covered there by another window does
    // not count, while its child windows at any depth do.
    HWND under = WindowFromPoint(at);
    return under != nullptr && (under == window || IsChild(window, under));
}

intptr_t SetLoading(uint32_t form, bool loading) {
    FormTitle* entry = TitleOf(form);
    if (entry == nullptr)
        return 0;
    entry->loading = loading;
    ShowTitle(form, *entry);
    // SetCursor acts at once wherever the pointer is, so it is skipped when the pointer is
    // elsewhere; the flag and the title change regardless.
    if (PointerOver(FormWindow(form)))
        SetCursor(LoadCursorA(nullptr, loading ? IDC_WAIT : IDC_ARROW));
    return 1;
}

intptr_t SetClientArea(uint32_t form, uint32_t size) {
    HWND window = FormWindow(form);
    if (window == nullptr)
        return 0;
    LogLine("FORM", "client %u %u x %u", form, HIWORD(size), LOWORD(size));
    // The width is in the high word: 0x02800190 asks for 640 x 400.
    RECT bounds = {0, 0, static_cast<LONG>(HIWORD(size)), static_cast<LONG>(LOWORD(size))};
    // SetWindowPos takes the outer size, so borders and caption are added to the client size
    // first; FALSE means that no menu bar is counted.
    AdjustWindowRectEx(&bounds, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    return SetWindowPos(window, nullptr, 0, 0, bounds.right - bounds.left,
                        bounds.bottom - bounds.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)
               ? 1
               : 0;
}

intptr_t AddReceived(uint32_t form, intptr_t count) {
    FormTitle* entry = TitleOf(form);
    // A negative count would become a huge unsigned number in the sum; zero is accepted and leaves
    // the total as it is.
    if (entry == nullptr || count < 0)
        return 0;
    entry->received += static_cast<uint64_t>(count);
    ShowTitle(form, *entry);
    return 1;
}

// Answers a pointer into path, not a copy: "C:\docs\a.txt" gives "a.txt", and a path ending in a
// separator gives an empty text.
const char* FileName(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != 0; ++at) {
        if (*at == '\\' || *at == '/' || *at == ':')
            name = at + 1;
    }
    return name;
}

// Each known message sets the status to 1 before its arguments are checked, so a bad selector or a
// missing form reads as taken with result 0. An unknown message leaves the status alone.
intptr_t FormService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 250:
        *status = 1;
        return args[0] == kByFormValue ? FormOfValue(AsValue(args[1])) : 0;
    case 273: {
        *status = 1;
        const auto* path = reinterpret_cast<const char*>(args[1]);
        if (path == nullptr || path[0] == 0)
            return 0;
        SetNextFormTitle(FileName(path));
        return 1;
    }
    case 274:
        *status = 1;
        if (args[0] != kByFormValue)
            return 0;
        return SetLoading(FormOfValue(AsValue(args[1])), args[4] != 0);
    case 282:
        *status = 1;
        if (args[0] != kByForm && args[0] != kByFormObject)
            return 0;
        return SetClientArea(FormOfObject(AsValue(args[1])), static_cast<uint32_t>(args[4]));
    case 287: {
        *status = 1;
        uint32_t form = 0;
        if (args[0] == kProgressByValue)
            form = FormOfValue(AsValue(args[1]));
        else if (args[0] == kByForm)
            form = FormOfObject(AsValue(args[1]));
        // The count is in args[3]; the flag in args[2] is not used. Any other selector leaves form
        // at 0.
        return AddReceived(form, args[3]);
    }
    case 301: {
        *status = 1;
        SharedInfoBlock* block = ClientBlock();
        // The sender gets the address of the shared palette block itself, not a copy.
        return block != nullptr ? reinterpret_cast<intptr_t>(block->paletteBlock) : 0;
    }
    default:
        return 0;
    }
}

intptr_t LookupService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 18)
        return 0;
    *status = 1;
    // The form value is in the fourth slot here, not the second as in message 250.
    return FormOfValue(AsValue(args[3]));
}

} // namespace

// Searches the map directly instead of through TitleOf, so a query adds no entry. The window test
// is needed because the entry of a closed form stays until the next TitleOf call.
bool FormLoading(uint32_t form) {
    auto found = Titles().find(form);
    return found != Titles().end() && FormWindow(form) != nullptr && found->second.loading;
}

void RegisterFormServices() {
    Router().Register(TOOL_KIND_MESSAGE, 1, FormService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 32, LookupService, nullptr, 0, false);
}

// Kind, id and handler must match those given in RegisterFormServices, so the two lists change
// together.
void UnregisterFormServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 1, FormService);
    Router().Unregister(TOOL_KIND_MESSAGE, 32, LookupService);
}

} // namespace kezcore
