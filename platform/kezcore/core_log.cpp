/*
 * Works out where the log and diagnostics files lie and appends single lines to them. The paths
 * live in fixed static buffers, and an empty buffer means not set yet: ClientDirectory and LogPath
 * fill theirs on first use, while SetDiagnosticsPath replaces both file paths. LogLine formats
 * through LogLineV, which hands the finished text to AppendLine; that opens and closes the file on
 * each call, so no handle stays open.
 */
#include "core_log.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace kezcore {
namespace {

char g_clientDirectory[MAX_PATH];
char g_logPath[MAX_PATH];
char g_diagPath[MAX_PATH];

void CopyText(char* target, size_t size, const char* text) {
    std::snprintf(target, size, "%s", text);
}

} // namespace

const char* ClientDirectory() {
    if (g_clientDirectory[0] == 0) {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
        // A length of MAX_PATH means the path was cut. The buffer then stays empty and the next
        // call tries again.
        if (length == 0 || length >= MAX_PATH)
            return g_clientDirectory;
        char* slash = std::strrchr(path, '\\');
        if (slash != nullptr)
            *slash = 0;
        CopyText(g_clientDirectory, sizeof g_clientDirectory, path);
    }
    return g_clientDirectory;
}

void SetDiagnosticsPath(const char* path) {
    CopyText(g_diagPath, sizeof g_diagPath, path);
    char folder[MAX_PATH];
    CopyText(folder, sizeof folder, path);
    // "C:\a\DIAG.DAT" puts the log at "C:\a\kezcore.log"; a path without a backslash gives a bare
    // name, relative to the current directory.
    char* slash = std::strrchr(folder, '\\');
    if (slash != nullptr) {
        *slash = 0;
        std::snprintf(g_logPath, sizeof g_logPath, "%s\\kezcore.log", folder);
    } else {
        CopyText(g_logPath, sizeof g_logPath, "kezcore.log");
    }
}

const char* DiagnosticsPath() {
    return g_diagPath;
}

const char* LogPath() {
    if (g_logPath[0] == 0)
        std::snprintf(g_logPath, sizeof g_logPath, "%s\\kezcore.log", ClientDirectory());
    return g_logPath;
}

bool AppendLine(const char* path, const char* line) {
    if (path == nullptr || path[0] == 0)
        return false;
    // Append access alone makes the write land at the end of the file, even when another handle
    // has added lines meanwhile.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char buffer[1100];
    const int length = std::snprintf(buffer, sizeof buffer - 1, "%s\r\n", line);
    DWORD written = 0;
    // Measured from the buffer, since snprintf answers the length the uncut text would have had,
    // which may exceed what is there.
    const DWORD count = length < 0 ? 0 : static_cast<DWORD>(std::strlen(buffer));
    const BOOL ok = WriteFile(file, buffer, count, &written, nullptr);
    CloseHandle(file);
    return ok && written == count;
}

void LogLineV(const char* lead, const char* format, va_list args) {
    char text[1024];
    // The prefix counts the space after lead, so prefix - 1 is the place of that space. Longer
    // text is cut at 1023 characters in all.
    const int prefix = std::snprintf(text, sizeof text, "%s ", lead);
    if (prefix < 0 || static_cast<size_t>(prefix) >= sizeof text)
        return;
    if (format[0] == 0) // a lead alone, without a trailing space
        text[prefix - 1] = 0;
    else if (std::vsnprintf(text + prefix, sizeof text - prefix, format, args) < 0)
        return;
    AppendLine(LogPath(), text);
}

void LogLine(const char* lead, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogLineV(lead, format, args);
    va_end(args);
}

} // namespace kezcore
