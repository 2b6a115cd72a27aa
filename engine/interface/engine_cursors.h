// The engine's cursors by index (1 to 15) and the process-wide status record.
//
// The host may replace the cursors of indexes 1 to 11 (foSetCursor); every other request is
// answered from the default table, loaded once per process on first need and never freed
// (shared system cursors and the engine module's two drop cursors, 7 and 8).
// Threads: the host's user-interface thread; the tables and the record are unguarded.
#pragma once

#include "vq_cursor_user.h"
#include "vq_engine_services.h"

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
