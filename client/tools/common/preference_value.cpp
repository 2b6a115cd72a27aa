/*
 * Fetches a preference record into a local buffer and decodes its first bytes as a number.
 */
#include "preference_value.h"

#include "byte_order.h"
#include "tool_calls.h"

uint32_t ReadPreferenceValue(uint32_t recordId) {
    uint8_t buffer[260] = {};
    // Goes in as the buffer's capacity and is read afterwards as the record's length.
    uint16_t length = sizeof buffer;
    if (tool::GetRecord(recordId, buffer, &length, "wkezpref") == nullptr)
        return 0;
    return ReadBigEndian(buffer, 0, length < 4 ? length : 4);
}
