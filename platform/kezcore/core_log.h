// The library's log (kezcore.log) and the diagnostics file (DIAG.DAT). Each event is one line,
// written and flushed by a single append, led by REPORT, DIAG, LOADER, TIMER or KEZCORE.
// Nothing here allocates, so the crash path may use it. Any thread.
#pragma once

#include <cstdarg>

namespace kezcore {

// The client directory: the folder of the program's file, without the last backslash.
const char* ClientDirectory();

// Moves the log beside path's file (the DIAG.DAT path) and makes path the diagnostics file.
void SetDiagnosticsPath(const char* path);
// The current diagnostics file, empty before DiagConfigure.
const char* DiagnosticsPath();
// The current log file.
const char* LogPath();

// Appends "lead text" as one line of the log; an empty format gives the lead alone.
void LogLine(const char* lead, const char* format, ...);
void LogLineV(const char* lead, const char* format, va_list args);

// Appends one line (a newline is added) to the file; false when it cannot be written.
bool AppendLine(const char* path, const char* line);

} // namespace kezcore
