/*
 * Copies geometry requests field by field between the host's record and the engine's block. Kinds
 * are corrected only on the way in, and the record's pad fields are not written on the way out.
 */
#include "vq_geometry_record.h"

#include "vq_geometry_prop.h"

namespace {
int32_t KnownKind(uint16_t kind) {
    // For example 4 stays 4, while 0 and 5 both become 1; the value that goes with the kind is
    // copied unchanged.
    return kind >= 1 && kind <= 4 ? kind : 1;
}

void ToHint(uint16_t kind, int32_t value, VqGeometryHint& hint) {
    hint.kind = KnownKind(kind);
    hint.value = value;
}

void FromHint(const VqGeometryHint& hint, uint16_t& kind, int32_t& value) {
    // Narrows to 16 bits without a range check; kinds 1 to 4 fit.
    kind = static_cast<uint16_t>(hint.kind);
    value = hint.value;
}
} // namespace

void GeometryRecordToProp(const GeometryRecord& record, VqGeometryProp& block) {
    block.asked = record.asked;
    block.same = record.same;
    block.seen = record.seen;
    ToHint(record.leftKind, record.leftValue, block.left);
    ToHint(record.topKind, record.topValue, block.top);
    ToHint(record.rightKind, record.rightValue, block.right);
    ToHint(record.bottomKind, record.bottomValue, block.bottom);
}

void GeometryPropToRecord(const VqGeometryProp& block, GeometryRecord& record) {
    record.asked = block.asked;
    record.same = block.same;
    record.seen = block.seen;
    FromHint(block.left, record.leftKind, record.leftValue);
    FromHint(block.top, record.topKind, record.topValue);
    FromHint(block.right, record.rightKind, record.rightValue);
    FromHint(block.bottom, record.bottomKind, record.bottomValue);
}
