// testcompanion.dll: a companion library for tests. It logs every call of its entry and
// answers the version check with the number in the environment variable
// TESTCOMPANION_VERSION (1 when unset); operation 1 answers a new companion handle.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace {
constexpr int kMaxLog = 256;
uintptr_t gLog[kMaxLog][4];
int gCount = 0;
uintptr_t gNextCompanion = 0x1000;
} // namespace

extern "C" {

uintptr_t __stdcall VqOleIntfProc(uintptr_t operation, uintptr_t companion,
                                  uintptr_t itemOrCompanion, uintptr_t value) {
    if (gCount < kMaxLog) {
        gLog[gCount][0] = operation;
        gLog[gCount][1] = companion;
        gLog[gCount][2] = itemOrCompanion;
        gLog[gCount][3] = value;
        ++gCount;
    }
    if (operation == 0) {
        char text[16] = {};
        if (GetEnvironmentVariableA("TESTCOMPANION_VERSION", text, sizeof text) > 0)
            return static_cast<uintptr_t>(std::strtoul(text, nullptr, 10));
        return 1;
    }
    if (operation == 1)
        return ++gNextCompanion;
    return 0;
}

int __stdcall TestCompanionLogCount() {
    return gCount;
}

// Copies entry index (operation, companion, item or companion, value); 0 when out of range.
int __stdcall TestCompanionLogEntry(int index, uintptr_t* out) {
    if (index < 0 || index >= gCount || !out)
        return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = gLog[index][i];
    return 1;
}
}
