// WindowTable: the 1000 slots of windows that have a tracking or a receive handler.
//
// Invariants (CheckInvariants): a window has at most one record; a record exists only while it
// holds a tracking or a receive handler (between calls); every record's window was subclassed
// with the target procedure when the record was made.
// A record's previous procedure is also kept on the window (a property), so that the target
// procedure can still pass messages on after the record is gone but someone who subclassed the
// window later keeps it in their chain.
#pragma once

#include "dndkit.h"

#include <array>
#include <cstddef>

namespace dnd {

class OleDropTarget;

struct DragWindowRecord {
    HWND window = nullptr;
    WNDPROC previous = nullptr;
    TrackingHandler tracking = nullptr;
    UINT_PTR trackingRefcon = 0;
    ReceiveHandler receive = nullptr;
    UINT_PTR receiveRefcon = 0;
    OleDropTarget* target = nullptr; // one reference held by the record
};

// The documented field order, every field pointer-sized: 28 bytes in a 32-bit process.
static_assert(offsetof(DragWindowRecord, previous) == 1 * sizeof(void*));
static_assert(offsetof(DragWindowRecord, tracking) == 2 * sizeof(void*));
static_assert(offsetof(DragWindowRecord, trackingRefcon) == 3 * sizeof(void*));
static_assert(offsetof(DragWindowRecord, receive) == 4 * sizeof(void*));
static_assert(offsetof(DragWindowRecord, receiveRefcon) == 5 * sizeof(void*));
static_assert(offsetof(DragWindowRecord, target) == 6 * sizeof(void*));
static_assert(sizeof(DragWindowRecord) == (sizeof(void*) == 4 ? 28 : 56));

class WindowTable {
public:
    static constexpr size_t kSlots = 1000;

    WindowTable() = default;
    WindowTable(const WindowTable&) = delete;
    WindowTable& operator=(const WindowTable&) = delete;

    // The record of a window, or null (also for a handle that is not a window).
    DragWindowRecord* Find(HWND window) const;
    // The existing record, or a new one with the window subclassed by proc; null when the
    // table is full or memory runs out.
    DragWindowRecord* FindOrMake(HWND window, WNDPROC proc);
    // Frees the record: restores the previous procedure when the window still runs proc,
    // releases the drop target and clears the slot.
    void Remove(DragWindowRecord* record, WNDPROC proc);
    // Records in use.
    size_t Count() const;

    bool CheckInvariants() const;

private:
    std::array<DragWindowRecord*, kSlots> slots_{};
};

// The procedure a subclass of ours replaced on this window, kept on the window itself.
WNDPROC SavedPrevious(HWND window, WNDPROC proc);
void SavePrevious(HWND window, WNDPROC proc, WNDPROC previous);
void ForgetPrevious(HWND window, WNDPROC proc);

} // namespace dnd
