// The core library's process-wide state, built on first use.
#pragma once

#include "velocore.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velocore {

struct Registration {
    uint32_t kind;
    uint32_t id;
    OMHandler handler;
    bool live; // cleared by OMUnregister; dead entries are swept when no dispatch runs
};

struct DebugText {
    std::string text;
    bool box;
};

struct CoreState {
    // Memory
    std::map<uintptr_t, uint32_t> live; // data address -> size
    uint32_t guardFaults = 0;
    uint32_t allocations = 0;
    uint32_t failAllocation = 0;
    // Object manager
    std::vector<Registration> registrations;
    uint32_t dispatchDepth = 0;
    uint32_t failRegister = 0;
    uint32_t lastUnhandled = 1; // of the last outermost send
    // Profile and debug texts
    std::map<std::string, int32_t> profile;
    std::vector<DebugText> debug;
};

CoreState& State();

// Returns every freed block still held back for use-after-free checks to the heap.
void ReleaseQuarantine();

// Runs body and answers its result, or fail when it throws: the library's bookkeeping
// allocates, and no exception may leave an export.
template <class R, class Body> R Guarded(R fail, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fail;
    }
}

} // namespace velocore
