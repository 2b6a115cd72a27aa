// The progress and status forms that tools fill through (1, 1, 288): template, line, text,
// percent or -1. Each template gets a small window of its own with two lines and a percent,
// made on first use and kept until UnregisterBuiltins; every call is logged as
// "PROGRESS <template> <line> <percent> <text>". Threads: the user-interface thread only.
#pragma once

#include <cstdint>

namespace kezcore {

// Line 1 or 2 takes the text (null keeps it); a percent of 0 to 100 replaces the shown one.
// Answers 1, or 0 for a line other than 1 or 2.
intptr_t ShowProgress(uint32_t templateId, int line, const char* text, int percent);
void CloseProgressForms();
// The window of a template's form, null when none (for tests).
void* ProgressFormWindow(uint32_t templateId);

} // namespace kezcore
