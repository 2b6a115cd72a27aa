// DataTypeTable: the engine's data-type ids (its format codes) paired with the four-character
// flavor types that name them in drags and on the clipboard. The table's order is the order of
// preference when a drop is received: the engine's own archived items first, plain text last.
// Four-character codes are 32-bit values with the first character in the most significant byte.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t MakeFourCC(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

struct DataTypeEntry {
    uint32_t id;   // the data-type id (16 bits used)
    uint32_t type; // the flavor type
};

class DataTypeTable {
public:
    static constexpr size_t kCount = 15;
    static constexpr uint32_t kUnknown = MakeFourCC("UNKN");
    static constexpr uint32_t kArchivedItems = MakeFourCC("XRTD");
    static constexpr uint32_t kFile = MakeFourCC("FILE");
    static constexpr uint32_t kPicture = MakeFourCC("PICT");

    // The entry at index (0 to kCount - 1; any other index gives entry 0, 'UNKN').
    static const DataTypeEntry& At(size_t index);
    // The flavor type of an id; 'UNKN' for an id not in the table.
    static uint32_t FourCCForDataType(uint32_t id);
    // The id of a flavor type; 0 for a type not in the table.
    static uint32_t DataTypeForFourCC(uint32_t type);
    // The table position of a flavor type; 0 (the 'UNKN' entry) for a type not in the table.
    static size_t IndexOfFourCC(uint32_t type);
};
