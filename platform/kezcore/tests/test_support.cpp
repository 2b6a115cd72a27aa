/*
 * Gives the tests a started library, a message loop and access to the log as lines.
 * StartLibraryOnce puts the diagnostics file in the folder from TempFolder, and both do their work
 * on the first call only. Timer events reach their callbacks only while PumpUntil or PumpFor
 * dispatches messages. To check what a step logged, take LogLineCount before it and pass that
 * number to LogLinesSince afterwards.
 */
#include "test_support.h"

#include "core_log.h"
#include "kezcore.h"

#include <chrono>
#include <fstream>

namespace kezcore_test {

const std::string& TempFolder() {
    static const std::string folder = [] {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        // Wine reuses process ids between runs in one prefix, so the counter keeps the name new.
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        std::string path = std::string(base) + "kezcore_tests_" +
                           std::to_string(GetCurrentProcessId()) + "_" +
                           std::to_string(now.QuadPart);
        CreateDirectoryA(path.c_str(), nullptr);
        return path;
    }();
    return folder;
}

void StartLibraryOnce() {
    static bool started = [] {
        static SharedInfoBlock block = {};
        DiagConfigure((TempFolder() + "\\DIAG.DAT").c_str(), 8, 10000, 4, 5000);
        KezInit(&block);
        int32_t variable = 0;
        InitTimerSystem(&variable);
        return true;
    }();
    (void)started;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds answers true even
    // with a time-out of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // The wait ends after 5 ms even without a message, so done() and the deadline are still
        // checked on an idle queue.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return of Windows line ends in place, so it is removed
        // here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

size_t LogLineCount() {
    return ReadLines(kezcore::LogPath()).size();
}

std::vector<std::string> LogLinesSince(size_t start, const std::string& lead) {
    const auto lines = ReadLines(kezcore::LogPath());
    std::vector<std::string> picked;
    for (size_t i = start; i < lines.size(); ++i) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (lines[i].rfind(lead, 0) == 0)
            picked.push_back(lines[i]);
    }
    return picked;
}

} // namespace kezcore_test
