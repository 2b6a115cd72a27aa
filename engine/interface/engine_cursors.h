// The engine's cursors by index (1 to 15) and the process-wide status record.
//
// The host may replace the cursors of indexes 1 to 11 (foSetCursor); every other request is
// answered from the default table, loaded once per process on first need and never freed
// (shared system cursors and the engine module's two drop cursors, 7 and 8).
// Threads: the host's user-interface thread; the tables and the record are unguarded.
#pragma once

#include "vq_engine_services.h"
#include "vq_exception_aware.h"

#include <cstdint>

struct HICON__;
struct HINSTANCE__;

// The cursor of an engine index (taken as 16 bits): the host's when it replaced the entry, else
// the default; null for 0, an index above 15, a cursor that could not be loaded or a failure.
HICON__* EngineCursorTable(uint32_t index) noexcept;
// Stores the whole record as the process's status record: 0, or 0x747E on a failure.
uint16_t SetStatusInfo(const StatusRecord& record) noexcept;
// A copy of the status record.
StatusRecord GetStatusRecord() noexcept;

// Shows a cursor for its lifetime, then the one it replaced (when there was one).
class VqCursorUser : public VqExceptionAware {
public:
    // Shows cursor; owns != 0 makes this object destroy it at the end.
    VqCursorUser(HICON__* cursor, int owns);
    // Loads the cursor by name or numeric id from module (null: a system cursor) and shows it.
    // A module cursor is a private copy, which this object destroys at the end, so the shared
    // copy others hold stays. A cursor that cannot be loaded raises VqException; nothing was
    // shown then.
    VqCursorUser(const char* name, HINSTANCE__* module);
    VqCursorUser(const VqCursorUser&) = delete;
    VqCursorUser& operator=(const VqCursorUser&) = delete;
    // Never raises: a cursor that cannot be destroyed is reported to the debugger.
    ~VqCursorUser() override;

private:
    int owns_;
    HICON__* cursor_;
    HICON__* previous_; // may be null
};
