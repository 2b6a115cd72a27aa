// Installing and removing the tracking and receive handlers of a window, with the OLE and shell
// registrations that a receive handler brings.
#include "dndkit.h"
#include "dnd_state.h"
#include "export_guard.h"
#include "ole_drop_target.h"
#include "protocol.h"

#include <shellapi.h>

using namespace dnd;

namespace {

// GetWindowThreadProcessId answers the thread that created the window, so windows of other threads
// and processes are refused.
bool OwnedByThisThread(HWND window) {
    return window && IsWindow(window) &&
           GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// The target keeps its own copy of the handlers, so this must follow each change to the record;
// otherwise OLE drags would still reach the old ones.
void SyncTarget(DragWindowRecord* record) {
    if (record->target)
        record->target->SetHandlers(record->tracking, record->trackingRefcon, record->receive,
                                    record->receiveRefcon);
}

// Makes the window's OLE drop target; OLE is started on this thread by the first one.
void MakeTarget(DragWindowRecord* record) {
    DndState& st = State();
    OleDropTarget* target = OleDropTarget::Create(record->window);
    if (!target)
        return;
    // The flag is set only on success, so that DropTarget balances no failed start. The thread is
    // kept because OLE must be shut down on the thread that started it.
    if (!st.oleStarted && SUCCEEDED(OleInitialize(nullptr))) {
        st.oleStarted = true;
        st.oleThread = GetCurrentThreadId();
    }
    record->target = target;
    ++st.liveTargets;
    SyncTarget(record);
    // The external lock keeps the target alive independently of the record's own reference;
    // DropTarget gives both back.
    CoLockObjectExternal(target, TRUE, FALSE);
    RegisterDragDrop(record->window, target);
}

void DropTarget(DragWindowRecord* record) {
    DndState& st = State();
    OleDropTarget* target = record->target;
    if (!target)
        return;
    CoLockObjectExternal(target, FALSE, TRUE);
    RevokeDragDrop(record->window);
    // Cleared before Release, which may destroy the target, so the record never points at a dead
    // object.
    record->target = nullptr;
    target->Release();
    // OLE is shut down with the last target, after its registration has been revoked.
    if (--st.liveTargets == 0 && st.oleStarted && st.oleThread == GetCurrentThreadId()) {
        OleUninitialize();
        st.oleStarted = false;
    }
}

} // namespace

extern "C" int32_t __cdecl InstallTrackingHandler(TrackingHandler handler, HWND window,
                                                  UINT_PTR refcon) {
    return Guarded([&]() -> int32_t {
        if (!OwnedByThisThread(window))
            return 1400;
        DndState& st = State();
        st.receiver.pinned = POINT{0, 0};
        DragWindowRecord* record = st.windows.FindOrMake(window, DragTargetWindowProc);
        if (!record)
            return 8;
        record->tracking = handler;
        record->trackingRefcon = refcon;
        SyncTarget(record);
        // A null handler can leave the record with nothing to serve, and such a record is taken
        // out at once.
        if (!record->tracking && !record->receive)
            st.windows.Remove(record, DragTargetWindowProc);
        return 0;
    });
}

extern "C" int32_t __cdecl InstallReceiveHandler(ReceiveHandler handler, HWND window,
                                                 UINT_PTR refcon) {
    return Guarded([&]() -> int32_t {
        if (!OwnedByThisThread(window))
            return 1400;
        DndState& st = State();
        st.receiver.pinned = POINT{0, 0};
        int32_t result = 8;
        if (DragWindowRecord* record = st.windows.FindOrMake(window, DragTargetWindowProc)) {
            record->receive = handler;
            record->receiveRefcon = refcon;
            // The target comes with the first receive handler; a later one reuses it and reaches
            // it through SyncTarget.
            if (!record->target && handler)
                MakeTarget(record);
            SyncTarget(record);
            if (!record->tracking && !record->receive)
                st.windows.Remove(record, DragTargetWindowProc);
            result = 0;
        }
        DragAcceptFiles(window, TRUE);
        return result;
    });
}

// The handler argument is not looked at: whatever tracking handler the window has is removed. A
// window without a record answers 0 as well.
extern "C" int32_t __cdecl RemoveTrackingHandler(TrackingHandler, HWND window) {
    return Guarded([&]() -> int32_t {
        if (!window || !IsWindow(window))
            return 1400;
        DndState& st = State();
        DragWindowRecord* record = st.windows.Find(window);
        if (!record)
            return 0;
        record->tracking = nullptr;
        record->trackingRefcon = 0;
        SyncTarget(record);
        // While a receive handler remains, the record and its target stay in place for it.
        if (!record->receive) {
            DropTarget(record);
            st.windows.Remove(record, DragTargetWindowProc);
        }
        return 0;
    });
}

extern "C" int32_t __cdecl RemoveReceiveHandler(ReceiveHandler, HWND window) {
    return Guarded([&]() -> int32_t {
        if (!window || !IsWindow(window))
            return 1400;
        // Done before the lookup, so a window without a record stops accepting files too.
        DragAcceptFiles(window, FALSE);
        DndState& st = State();
        DragWindowRecord* record = st.windows.Find(window);
        if (!record)
            return 0;
        record->receive = nullptr;
        record->receiveRefcon = 0;
        // The target goes with the receive handler even when a tracking handler keeps the record
        // in place.
        DropTarget(record);
        if (!record->tracking)
            st.windows.Remove(record, DragTargetWindowProc);
        return 0;
    });
}
