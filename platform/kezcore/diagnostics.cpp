// Diagnostics: DIAG.DAT holds "key=value" lines, data in hex; each call also logs a DIAG line.
// Nothing here allocates: the crash filter calls these while the process is failing.
#include "core_log.h"
#include "kezcore.h"

#include <tlhelp32.h>

#include <cstdio>

using namespace kezcore;

namespace {

// Before DiagConfigure the diagnostics path is empty and AppendLine refuses it, so the record then
// reaches the log alone.
void WriteRecord(const char* line) {
    AppendLine(DiagnosticsPath(), line);
    LogLine("DIAG", "%s", line);
}

} // namespace

extern "C" int DiagConfigure(const char* path, int maxHeaps, int heapSize, int maxDetailHeaps,
                             int detailHeapSize) {
    if (path == nullptr || path[0] == 0)
        return 0;
    // Set before the first record, so that the configure line already goes to the new file. The
    // four numbers are only written down.
    SetDiagnosticsPath(path);
    char line[128];
    std::snprintf(line, sizeof line, "configure=%d,%d,%d,%d", maxHeaps, heapSize, maxDetailHeaps,
                  detailHeapSize);
    WriteRecord(line);
    return 1;
}

extern "C" void DiagSetData(int key, const void* data, int size) {
    if (data == nullptr || size < 0 || size > 256)
        return;
    // Room for the key and "=", two digits for each of at most 256 bytes, and the terminator. Key
    // 7 with bytes 0A FF gives "7=0AFF"; size 0 gives "7=".
    char line[16 + 2 * 256 + 1];
    int at = std::snprintf(line, sizeof line, "%d=", key);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int i = 0; i < size; ++i)
        at += std::snprintf(line + at, sizeof line - at, "%02X", bytes[i]);
    WriteRecord(line);
}

extern "C" void DiagSetLong(int key, uint32_t value) {
    char line[32];
    // The key is decimal and the value eight hex digits: key 7 and value 255 give "7=000000FF".
    std::snprintf(line, sizeof line, "%d=%08X", key, value);
    WriteRecord(line);
}

extern "C" void DiagLong(int key, uint32_t value) {
    DiagSetLong(key, value);
}

extern "C" void DiagString(int level, const char* format, ...) {
    if (format == nullptr)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    // Text beyond 511 characters is cut; only a formatting error drops the record.
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0)
        return;
    // One record per line: line breaks inside the text are written as "\n".
    char line[16 + 2 * sizeof text];
    int at = std::snprintf(line, sizeof line, "%d=", level);
    // The 3 bytes held back fit a two-character escape and the terminator. Carriage returns are
    // dropped, so a CR LF pair becomes a single "\n".
    for (const char* p = text; *p != 0 && at < static_cast<int>(sizeof line) - 3; ++p) {
        if (*p == '\n') {
            line[at++] = '\\';
            line[at++] = 'n';
        } else if (*p != '\r') {
            line[at++] = *p;
        }
    }
    line[at] = 0;
    WriteRecord(line);
}

extern "C" void DiagDump(const char* label) {
    // Holds the "module=" lead and a full module path; a longer label is cut.
    char line[MAX_PATH + 16];
    std::snprintf(line, sizeof line, "dump=%s", label != nullptr ? label : "");
    WriteRecord(line);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    MODULEENTRY32 entry;
    // Module32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        std::snprintf(line, sizeof line, "module=%s", entry.szExePath);
        WriteRecord(line);
    }
    CloseHandle(snapshot);
}

extern "C" void DiagEnd(void) {
    // Without a configured path nothing is written, not even to the log.
    if (DiagnosticsPath()[0] != 0)
        WriteRecord("end=1");
}
