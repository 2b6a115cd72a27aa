/*
 * Answers cursor requests from two tables counted from 1, so entry 0 of each stays unused. A
 * lookup tries the host's table first and falls back to the defaults, which are loaded by the
 * first lookup that the host's table leaves unanswered. The status record kept beside them is
 * stored whole and copied out up to the size the caller declares.
 */
#include "engine_cursors.h"

#include "engine_frame.h"
#include "engine_module.h"
#include "folioeng.h"
#include "vq_exception.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHostCursors = 11;
constexpr int kEngineCursors = 15;

HCURSOR gHostCursors[kHostCursors + 1] = {};
HCURSOR gDefaultCursors[kEngineCursors + 1] = {};
bool gDefaultsLoaded = false;
StatusRecord gStatus = {};

void LoadDefaultCursors() {
    std::fill(std::begin(gDefaultCursors), std::end(gDefaultCursors), nullptr);
    HCURSOR* table = gDefaultCursors;
    table[1] = LoadCursorA(nullptr, IDC_ARROW);
    table[2] = LoadCursorA(nullptr, IDC_IBEAM);
    table[3] = LoadCursorA(nullptr, IDC_SIZEALL);
    table[4] = LoadCursorA(nullptr, IDC_CROSS);
    table[5] = table[4];
    table[6] = table[1];
    table[7] = LoadCursorA(GetEngineModule(), "OBJECT_DROP");
    table[8] = LoadCursorA(GetEngineModule(), "FILE_DROP");
    table[9] = LoadCursorA(nullptr, IDC_NO);
    table[10] = table[4];
    table[11] = table[4];
    table[12] = LoadCursorA(nullptr, IDC_SIZENWSE);
    table[13] = LoadCursorA(nullptr, IDC_SIZENS);
    table[14] = LoadCursorA(nullptr, IDC_SIZENESW);
    table[15] = LoadCursorA(nullptr, IDC_SIZEWE);
    // Set even when a load failed: that entry stays null and is not tried again.
    gDefaultsLoaded = true;
}

} // namespace

HCURSOR EngineCursorTable(uint32_t index) noexcept {
    // Only the low 16 bits count: 0x10001 is taken as 1, while 0x10000 becomes 0 and gets null.
    const uint16_t i = static_cast<uint16_t>(index);
    if (i == 0 || i > kEngineCursors)
        return nullptr;
    // Indexes 12 to 15 pass this test and reach the defaults, since foGetCursor answers null above
    // 11.
    if (HCURSOR host = foGetCursor(i))
        return host;
    if (!gDefaultsLoaded)
        LoadDefaultCursors();
    return gDefaultCursors[i];
}

uint16_t SetStatusInfo(const StatusRecord& record) noexcept {
    std::memcpy(&gStatus, &record, sizeof gStatus);
    return ENGINE_OK;
}

StatusRecord GetStatusRecord() noexcept {
    return gStatus;
}

extern "C" {

uint16_t foSetCursor(uint32_t index, HICON__* cursor) {
    const uint16_t i = static_cast<uint16_t>(index);
    if (i == 0 || i > kHostCursors)
        return ENGINE_ERR_BAD_ARGUMENT;
    // Storing null hands the index back to the default cursor.
    gHostCursors[i] = cursor;
    return ENGINE_OK;
}

HICON__* foGetCursor(uint32_t index) {
    const uint16_t i = static_cast<uint16_t>(index);
    return i == 0 || i > kHostCursors ? nullptr : gHostCursors[i];
}

uint16_t foQueryType() {
    return 0;
}

uint16_t foGetStatusInfo(void* buffer) {
    return CodeExport([&] {
        if (!buffer)
            throw VqNullObject();
        uint32_t size = 0;
        // The buffer's first four bytes say how much it can hold. They are read before the copy
        // because the copy overwrites them: a declared 8 gets at most 8 bytes, and a declared 0
        // leaves the buffer untouched.
        std::memcpy(&size, buffer, sizeof size);
        std::memcpy(buffer, &gStatus, std::min<uint32_t>(size, sizeof gStatus));
        return ENGINE_OK;
    });
}

} // extern "C"
