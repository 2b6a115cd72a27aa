// The descriptor of one file format version: widths of marks, IDs and tags, node and class
// entry capacities, the header size and which optional fields records carry. The application
// keeps one default per version; every database works on its own copy, so a header read into
// one database never changes how other files are read or written.
#pragma once

#include <cstdint>

class COdbTypedStream;

class COdbFormat {
public:
    // Values of the documented version table; creator as given. Versions other than 0x200,
    // 0x300, 0x301, 0x400, 0x500 and 0x501 have no descriptor (isKnownVersion).
    COdbFormat(uint32_t version, uint32_t creator);
    COdbFormat(const COdbFormat&) = default; // a value: databases copy the defaults
    COdbFormat& operator=(const COdbFormat&) = default;
    virtual ~COdbFormat() = default;

    static bool isKnownVersion(uint32_t version);

    // Reads the layout record (header size, versions flag, indexes per class, ID and tag size,
    // classes per node, the three layout flags) into this descriptor. A record with an ID or tag
    // size other than 4, classes per node outside 1-16 or indexes per class outside 1-6 raises
    // "~cps" and leaves the descriptor unchanged.
    virtual void read(COdbTypedStream& stream);
    // Writes the layout record.
    virtual void write(COdbTypedStream& stream) const;
    // 2 when version and creator are equal; 6 when this version or creator is the greater;
    // else 1.
    virtual int32_t compare(const COdbFormat& other) const;
    // 2 for any pair.
    virtual int32_t compareLayout(const COdbFormat& other) const;

    uint32_t fCreator;
    uint32_t fFormatVersion;
    uint32_t fLayoutFlagA = 1;
    uint32_t fLayoutFlagB = 0;
    uint32_t fLayoutFlagC = 0;
    uint32_t fStoresVersions = 1;
    uint16_t fClassesPerNode = 16;
    uint16_t fIndexesPerClass = 4;
    uint32_t fMarkSize = 4;
    uint32_t fIDSize = 4;
    uint32_t fTagSize = 4;
    uint32_t fEntriesPerNode = 32;
    uint32_t fHeaderSize = 256;
};

// Bytes of the fixed header part that precedes the layout record (mark size 4).
constexpr uint32_t kOdbLayoutRecordOffset = 30;
constexpr uint32_t kOdbLayoutRecordLength = 20;
constexpr uint32_t kOdbMinimumFileLength = 256;

// Bytes a mark takes in format (8 for wide marks, 4 otherwise and without a format).
inline uint32_t OdbMarkSize(const COdbFormat* format) {
    return format != nullptr && format->fMarkSize > 4 ? 8 : 4;
}
// Bytes an ID takes in format (4 without a format).
inline uint32_t OdbIDSize(const COdbFormat* format) {
    return format != nullptr ? format->fIDSize : 4;
}
