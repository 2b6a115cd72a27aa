// Diagnostic reports of the main program through the support library.
#pragma once

#include <cstdint>

// Remembers the report target: the second 32-bit word of the report context. A copy is kept,
// so reports still work after the context is released.
void SetReportTarget(uint32_t target);

// Passes level 2, the report target, the format and its arguments to the support library's
// report function. Nothing is returned; a failed report goes unnoticed.
void ReportMessage(const char* format, ...);
