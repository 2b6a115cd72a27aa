// The 16-bit result codes of the engine's exports. Exports that answer a value instead (a
// window, a pointer, a length, a flag) answer 0 or null where these would give a failure.
#pragma once

#include <cstdint>

constexpr uint16_t ENGINE_OK = 0;
constexpr uint16_t ENGINE_ERR_EXCEPTION = 0x747E;      // an exception no mapping names
constexpr uint16_t ENGINE_ERR_NOT_APPLICABLE = 0x8480; // not in this state
constexpr uint16_t ENGINE_ERR_BAD_ARGUMENT = 0x4481;   // a required pointer null, or out of range
constexpr uint16_t ENGINE_ERR_NO_MEMORY = 0x2487;
constexpr uint16_t ENGINE_ERR_UNKNOWN_VERSION = 0x5000; // the document header was refused
constexpr uint16_t ENGINE_ERR_CORRUPT = 0x6488;
constexpr uint16_t ENGINE_ERR_IMPORT_DECLINED = 0x6483;
constexpr uint16_t ENGINE_ERR_UNKNOWN_FORMAT = 0x6484;
constexpr uint16_t ENGINE_ERR_IMPORT_FAILED = 0x6485;
constexpr uint16_t ENGINE_ERR_IMPORT_INPUT = 0x6486;
constexpr uint16_t ENGINE_ERR_STATUS = 0x3482; // details in the status record

// The code of an item factory's import error (VqItemFactory::GetError): what an import that
// made nothing answers.
constexpr uint16_t ImportErrorCode(int32_t factoryError) {
    switch (factoryError) {
    case 1:
        return ENGINE_ERR_UNKNOWN_FORMAT;
    case 2:
        return ENGINE_ERR_IMPORT_DECLINED;
    case 3:
        return ENGINE_ERR_IMPORT_FAILED;
    case 5:
        return ENGINE_ERR_NO_MEMORY;
    case 6:
        return ENGINE_ERR_IMPORT_INPUT;
    default:
        return ENGINE_ERR_NOT_APPLICABLE;
    }
}
