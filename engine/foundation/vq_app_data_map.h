// VqAppDataMap: the engine's process-wide slots, kept per calling process.
//
// Slots: 1 the engine record, 2 the engine palette, 3 the offscreen drawing data. The map is a
// function-local singleton built on first use, keyed by GetCurrentProcess(); at process exit it
// frees the calling process's slot array and itself, never what the slots point to: their
// owners free those (engine shutdown). Threads: the user-interface thread; unguarded.
#pragma once

#include <cstddef>

enum VqAppDataSlot : size_t {
    kEngineRecordSlot = 1,
    kEnginePaletteSlot = 2,
    kOffscreenDataSlot = 3,
};

class VqAppDataMap {
public:
    // The value of the calling process's slot; null when never set.
    static void* GetSlot(size_t slot);
    // Sets the slot (making the process's entry on first use; VqAllocationException when it
    // cannot). Setting null never raises once the entry exists.
    static void SetSlot(size_t slot, void* value);
};
