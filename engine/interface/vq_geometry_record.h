// GeometryRecord: the host's 44-byte geometry record of the geometry exports, and its
// conversions to and from the engine's VqGeometryProp block.
#pragma once

#include <cstddef>
#include <cstdint>

class VqGeometryHint;
class VqGeometryProp;

struct GeometryRecord {
    int32_t same = 0;
    int32_t seen = 0;
    uint16_t leftKind = 1;
    uint16_t pad1 = 0;
    int32_t leftValue = 0;
    uint16_t topKind = 1;
    uint16_t pad2 = 0;
    int32_t topValue = 0;
    uint16_t rightKind = 1;
    uint16_t pad3 = 0;
    int32_t rightValue = 0;
    uint16_t bottomKind = 1;
    uint16_t pad4 = 0;
    int32_t bottomValue = 0;
    int32_t asked = 0; // VqGeometryProp field bits
};
static_assert(sizeof(GeometryRecord) == 44, "a geometry record is 44 bytes");
static_assert(offsetof(GeometryRecord, leftKind) == 8 && offsetof(GeometryRecord, topKind) == 16 &&
              offsetof(GeometryRecord, rightKind) == 24 &&
              offsetof(GeometryRecord, bottomKind) == 32 && offsetof(GeometryRecord, asked) == 40);

// Copies the asked, same and seen flags and the four kind and value pairs. Kinds 1 to 4 map to
// themselves; any other kind becomes 1 (absolute), so a record from the host can never carry
// an undefined hint kind into the layout.
void GeometryRecordToProp(const GeometryRecord& record, VqGeometryProp& block);
// The reverse copy of the same fields.
void GeometryPropToRecord(const VqGeometryProp& block, GeometryRecord& record);
