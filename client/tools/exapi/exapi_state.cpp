/*
 * Holds the one ExapiState of the tool and the helpers built around it. Init in the tool's main
 * unit resets and fills the state, and the helpers read the instance, the API window and the list
 * handle from it. Most of them turn a failure into an empty string, false or a silent return, so
 * callers test the result rather than an error code.
 */
#include "exapi_state.h"

#include "install_records.h"
#include "kezcore.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_module.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

ExapiState& Exapi() {
    static ExapiState state;
    return state;
}

std::string LoadText(UINT id) {
    char text[512];
    // Until an instance is set, the strings come from the program's main module.
    HINSTANCE instance = Exapi().instance != nullptr ? Exapi().instance : GetModuleHandleA(nullptr);
    const int length = LoadStringA(instance, id, text, sizeof text);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

std::string Format(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so the string is built up to the
    // terminator and not from length. A formatting error gives an empty string.
    return length > 0 ? std::string(text) : std::string();
}

void DebugLine(const char* format, ...) {
    // Looked up on every call, so the debug window may open or close at any time; without it
    // nothing is formatted.
    HWND debug = FindWindowA(nullptr, "KezDebug");
    HWND list = debug != nullptr ? GetWindow(debug, GW_CHILD) : nullptr;
    if (list == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // SendMessageA waits for the list, which keeps the stack buffer valid while it is read.
    SendMessageA(list, 384, 0, reinterpret_cast<LPARAM>(text));
}

void InstallReport(const char* text) {
    // The text goes in as an argument, so percent signs in it are not taken for formats.
    ToolReportAt(5, "%s", text);
}

void PostApi(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages are dropped without notice before the window is made and after End has cleared the
    // handle.
    if (Exapi().apiWindow != nullptr)
        PostMessageA(Exapi().apiWindow, message, wParam, lParam);
}

namespace {

// Opens a stream and puts the token on it, packed as 'g' in the high byte and 'y' in the low one.
// A caller that gets a stream adds its atom and then finishes with call 8.
intptr_t OpenGy() {
    const intptr_t stream = tool::SendShared(1, 4, 0, 0, 159, 26);
    if (stream != 0)
        tool::SendShared(1, 4, 6, stream, ('g' << 8) | 'y');
    return stream;
}

} // namespace

void SendGyValue(uint16_t atom, uint32_t value) {
    const intptr_t stream = OpenGy();
    if (stream == 0)
        return;
    tool::SendShared(1, 4, 2, stream, value, 4, atom, 26);
    tool::SendShared(1, 4, 8, stream);
}

void SendGyData(uint16_t atom, const void* data, uint16_t length) {
    const intptr_t stream = OpenGy();
    if (stream == 0)
        return;
    tool::SendShared(1, 4, 1, stream, data, length, atom, 26);
    tool::SendShared(1, 4, 8, stream);
}

std::string ClientDirectory() {
    return KezGetClientDirectory();
}

std::string SystemDirectory() {
    char path[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    // For a buffer that is too small Windows returns the size it needs, so a length of MAX_PATH or
    // more counts as failure.
    return length > 0 && length < MAX_PATH ? path : "";
}

// The length must match exactly, so an older 1582-byte record is refused until the upgrade has
// converted it. On false the contents of the record must not be used.
bool ReadInstallRecord(uint32_t applicationId, InstallRecord* record) {
    std::memset(record, 0, sizeof *record);
    uint16_t length = sizeof *record;
    if (Exapi().applicationList == 0 ||
        IDB_Get(Exapi().applicationList, applicationId, record, &length, "exAEV") == nullptr ||
        length != sizeof *record)
        return false;
    // Stored texts are terminated whatever the file holds.
    for (char* text : {record->subdirectory, record->installDirectory, record->programFile,
                       record->title, record->text53, record->uninstallProgram})
        text[kRecordText - 1] = 0;
    return true;
}

bool StoreInstallRecord(const InstallRecord& record) {
    // Stored under the applicationId inside the record, which therefore has to be set first.
    return Exapi().applicationList != 0 && IDB_Put(Exapi().applicationList, record.applicationId,
                                                   &record, sizeof record, 0, 0) != 0;
}

std::string ComponentDatabaseName(uint32_t applicationId) {
    // Application 12 gives "APP12.LST".
    return Format("APP%lu.LST", static_cast<unsigned long>(applicationId));
}
