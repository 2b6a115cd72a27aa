/*
 * Forwards the text to the debugger output and keeps no state.
 */
#include "vq_debug_report.h"

#include <windows.h>

void VqDebugReport(const char* text) {
    OutputDebugStringA(text);
}
