// The drag manager's process state: one copy per process (per copy of the library), used on
// the drag's thread only. Parts are owned by the units named beside them.
#pragma once

#include "dndkit.h"
#include "drag_item_store.h"
#include "drag_wire.h"
#include "window_table.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dnd {

// Sending side (sender.cpp).
struct SenderState {
    DragRecord record;
    HWND source = nullptr;
    WNDPROC sourcePrevious = nullptr; // non-null exactly while a drag is open
    POINT start{};
    POINT current{};
    HWND underCursor = nullptr;
    HWND previousTarget = nullptr;
    HWND accepting = nullptr;
    int32_t cursorState = -10;
    bool tracking = false;
    HHOOK hook = nullptr;
    DragSendProc sendProc = nullptr;
    UINT_PTR sendRefcon = 0;
    DragInputProc inputProc = nullptr;
    UINT_PTR inputRefcon = 0;
    DragMouseBlock mouse;
};

// The query this process waits on (protocol.cpp). A reply is taken only when it matches.
struct PendingQuery {
    uint8_t code = 0;      // the query sent; 0 when none
    HWND asked = nullptr;  // the source window the query went to
    HWND asking = nullptr; // the window that asked (replies arrive there)
    bool answered = false;
    uint8_t* buffer = nullptr; // destination of a data reply
    uint32_t wanted = 0;
    uint32_t delivered = 0;
};

// Receiving side (protocol.cpp).
struct ReceiverState {
    DragRecord record; // source, target, drag of the last drag message, and the answer slots
    POINT pinned{};
    DragMouseBlock mouse;
    DragBounds bounds;
    PendingQuery pending;
};

// OLE drop being delivered (ole_drop_target.cpp).
struct OleDropState {
    bool active = false;
    uint32_t firstType = 0;
    uint32_t secondType = 0;
    uint32_t firstSize = 0;
    uint32_t secondSize = 0;
    const uint8_t* firstData = nullptr;
    const uint8_t* secondData = nullptr;
};

struct ShellDropEntry {
    uint32_t size = 0;
    uint32_t type = 0;
    std::string path;
};

// Shell drop being delivered (shell_drop.cpp).
struct ShellDropState {
    bool active = false;
    std::vector<ShellDropEntry> entries; // the file count is entries.size()
};

// Files written for the last drop onto a file-accepting window (file_drop.cpp).
struct FileDropState {
    std::string directory;            // private directory, made on first use
    std::vector<std::string> written; // paths this library created and has not deleted
    int16_t singleCounter = 0;
    int16_t batchLetter = 0;
};

struct DndState {
    HINSTANCE module = nullptr;
    uint32_t counter = 0; // DragCounter
    std::unique_ptr<DragItemStore> store;
    WindowTable windows;
    SenderState sender;
    ReceiverState receiver;
    OleDropState ole;
    ShellDropState shell;
    FileDropState files;
    bool oleStarted = false; // our own OleInitialize succeeded and is not yet balanced
    DWORD oleThread = 0;
    size_t liveTargets = 0;
};

DndState& State();
// The module cursors are loaded from; the program's own unless the library entry set it.
HINSTANCE Module();

inline HWND ToHandle(uint32_t value) {
    return static_cast<HWND>(LongToHandle(static_cast<LONG>(value)));
}
inline uint32_t FromHandle(HWND window) {
    return static_cast<uint32_t>(HandleToLong(window));
}
inline bool SameWindow(HWND a, HWND b) {
    return FromHandle(a) == FromHandle(b);
}

} // namespace dnd
