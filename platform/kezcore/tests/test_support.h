// Helpers shared by the support library's tests: a library started on the test thread with a
// temporary diagnostics folder, message pumping and file reading.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kezcore_test {

// Starts the library once for the test program: KezInit with a zeroed block, timers, and the
// diagnostics file in a fresh temporary folder.
void StartLibraryOnce();
// The temporary folder of this test program.
const std::string& TempFolder();
// Pumps the thread's messages until done() or the time-out; answers done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 2000);
void PumpFor(int milliseconds);
std::vector<std::string> ReadLines(const std::string& path);
// Lines of the log that begin with lead, written after the given line count.
std::vector<std::string> LogLinesSince(size_t start, const std::string& lead);
size_t LogLineCount();

} // namespace kezcore_test
