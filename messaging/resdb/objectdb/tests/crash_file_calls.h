// File calls for the crash helpers: each call is counted and its kind recorded, one letter
// (c create, r read, w write, s seek, e set end, f flush, x close, d delete, a attributes),
// and the process ends at a chosen call, a write optionally after half of its bytes.
// Single-threaded: the helpers run one scenario on one thread.
#pragma once

#include "odb_file_calls.h"

#include <string>

// Sets the call to end the process at (1-based, 0 for none) and whether a write ends after
// writing half of its bytes.
void CrashSetEndAt(int endAt, bool half);
int CrashEndAt();
// The counting calls, to be put in gOdbFileCalls.
OdbFileCalls CrashCountingFileCalls();
// Writes the kinds of the calls made so far to path; answers 0, or 5 when it cannot.
int CrashWriteKinds(const char* path);
