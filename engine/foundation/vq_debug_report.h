// Reports a fault that cannot be raised (inside a destructor) on the debugger channel.
#pragma once

// text: a C string; passed to the system's debug output unchanged.
void VqDebugReport(const char* text);
