// Geometry, bounds, framing and separator exports: where the selected items sit, whether the
// selection can be framed or take a separator, framing it, inserting a separator and clearing
// the content of containers.
#include "folioeng.h"

#include "engine_frame.h"
#include "property_exports.h"
#include "vq_geometry_prop.h"
#include "vq_geometry_record.h"
#include "vq_property_blocks.h"

namespace {
using Misc = VqMiscProp;
constexpr auto kFree = EditingGate::kFree;
constexpr auto kEditing = EditingGate::kRequired;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kSetGeometry{"foSetGeometry", kCallerKindMask,    kRequestGeometry, 0, 35,
                                      kFree,           AnswerRule::kAlways};
// The rows used for reading carry -1 as undo name, those used for changing carry a real one. The
// geometry rows ask for 0 because the asked bits arrive with the caller's record.
constexpr PropertyExport kGetGeometry{"foGetGeometry", kCallerKindMask,     kRequestGeometry, 0, -1,
                                      kFree,           AnswerRule::kSeenAny};
constexpr PropertyExport kCalculateGeometry{
    "foCalculateGeometryValues", kCallerKindMask, kRequestGeometry, 0, -1, kFree,
    AnswerRule::kAlways};
constexpr PropertyExport kSetBounds{
    "foSetBounds", kCallerKindMask, kRequestMisc, Misc::kBounds, 23, kFree, AnswerRule::kAlways};
constexpr PropertyExport kGetBounds{
    "foGetBounds", kCallerKindMask, kRequestMisc, Misc::kBounds, -1, kFree, AnswerRule::kSeenAsked};
constexpr PropertyExport kCanCreateSeparator{"foCanCreateSeparator",  kKindAll, kRequestMisc,
                                             Misc::kCanMakeSeparator, -1,       kEditing,
                                             AnswerRule::kSeenAsked};
// Uses the same property bit as the test above it: reading the bit asks whether a separator can be
// made, setting it makes one. kCanFrame serves foCanFrame and foMakeFramed in the same way.
constexpr PropertyExport kCreateSeparator{"foCreateSeparator",     kKindAll, kRequestMisc,
                                          Misc::kCanMakeSeparator, 49,       kEditing,
                                          AnswerRule::kAnswered};
constexpr PropertyExport kCanFrame{"foCanFrame", kKindAll, kRequestMisc,       Misc::kCanFrame,
                                   -1,           kEditing, AnswerRule::kAlways};
constexpr PropertyExport kMakeFramed{
    "foMakeFramed", kKindAll, kRequestMisc, Misc::kCanFrame, 7, kEditing, AnswerRule::kAnswered};
constexpr PropertyExport kClearContent{"foClearContent",    kKindAll, kRequestMisc,
                                       Misc::kClearContent, 3,        kEditing,
                                       AnswerRule::kAlways};

// The layout rules know hint kinds 1 to 4 only; a record naming another one in a field it asks
// for is refused before anything is dispatched.
bool HasUnknownKind(const GeometryRecord& record) {
    // Pairs each kind with the bit that asks for it, so a kind that is not asked for is ignored. A
    // leftKind of 7 passes while kLeftKind is clear and is refused once it is set; 0 is refused as
    // well.
    const struct {
        uint16_t kind;
        int32_t bit;
    } fields[] = {{record.leftKind, VqGeometryProp::kLeftKind},
                  {record.topKind, VqGeometryProp::kTopKind},
                  {record.rightKind, VqGeometryProp::kRightKind},
                  {record.bottomKind, VqGeometryProp::kBottomKind}};
    for (const auto& field : fields)
        if ((record.asked & field.bit) && (field.kind < 1 || field.kind > 4))
            return true;
    return false;
}

// The can-and-same answer of the two editing-gated tests: written into the pointers that are
// not null.
void WriteCan(int16_t* can, int16_t* same, int32_t canValue, int32_t sameValue) {
    if (can)
        *can = static_cast<int16_t>(canValue);
    if (same)
        *same = static_cast<int16_t>(sameValue);
}
} // namespace

extern "C" {

// The kinds are checked before the record is turned into a block, so a refused record changes no
// item.
uint16_t foSetGeometry(foDocumentDefaults* handle, const GeometryRecord* record, int32_t kindMask) {
    return CodeExport([&] {
        const GeometryRecord& in = *RequirePointer(record);
        if (HasUnknownKind(in))
            return ENGINE_ERR_BAD_ARGUMENT;
        VqGeometryProp block;
        GeometryRecordToProp(in, block);
        return SetProperties(handle, kSetGeometry, block, kindMask).code;
    });
}

// The record works both ways: its asked bits choose what is read, and the results come back in it.
// Unlike the set and the calculation, it does not check the incoming kinds.
uint16_t foGetGeometry(foDocumentDefaults* handle, GeometryRecord* record, int32_t kindMask) {
    return CodeExport([&] {
        GeometryRecord& inOut = *RequirePointer(record);
        VqGeometryProp block;
        GeometryRecordToProp(inOut, block);
        // Cleared so that seen bits brought in by the record cannot pass for answers of this read.
        block.seen = 0;
        const PropertyAnswer answer = GetProperties(handle, kGetGeometry, block, kindMask);
        // On any other code the caller's record stays as it was.
        if (answer.code == ENGINE_OK)
            GeometryPropToRecord(block, inOut);
        return answer.code;
    });
}

// Reads through the same dispatch as foGetGeometry but also asks for the resolved values. The
// document is checked before the kinds, so a handle without a document answers not applicable even
// when a kind is bad too.
uint16_t foCalculateGeometryValues(foDocumentDefaults* handle, GeometryRecord* record,
                                   int32_t kindMask) {
    return CodeExport([&] {
        GeometryRecord& inOut = *RequirePointer(record);
        if (!DocumentFromHandle(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        if (HasUnknownKind(inOut))
            return ENGINE_ERR_BAD_ARGUMENT;
        VqGeometryProp block;
        GeometryRecordToProp(inOut, block);
        block.asked |= VqGeometryProp::kResolved;
        // Both answer masks start empty, so what they hold afterwards comes from this call and not
        // from the caller's record.
        block.same = 0;
        block.seen = 0;
        const PropertyAnswer answer = GetProperties(handle, kCalculateGeometry, block, kindMask);
        // Written back whatever the code is, unlike in foGetGeometry, so a caller must look at the
        // code before using the values.
        GeometryPropToRecord(block, inOut);
        return answer.code;
    });
}

// One bit, kBounds, stands for all four values, so they are set together; a caller who wants to
// change just one has to supply the other three as well.
uint16_t foSetBounds(foDocumentDefaults* handle, int32_t kindMask, const BoundsRecord* bounds) {
    return CodeExport([&] {
        const BoundsRecord& in = *RequirePointer(bounds);
        VqMiscProp block;
        block.width = in.width;
        block.height = in.height;
        block.left = in.left;
        block.top = in.top;
        return SetProperties(handle, kSetBounds, block, kindMask).code;
    });
}

uint16_t foGetBounds(foDocumentDefaults* handle, int32_t kindMask, BoundsRecord* bounds,
                     int16_t* same) {
    return CodeExport([&] {
        BoundsRecord& out = *RequirePointer(bounds);
        VqMiscProp block;
        const PropertyAnswer answer = GetProperties(handle, kGetBounds, block, kindMask);
        // A failed read leaves both bounds and same untouched.
        if (answer.code != ENGINE_OK)
            return answer.code;
        // Filled by position: the order must stay that of the fields of BoundsRecord.
        out = {block.width, block.height, block.left, block.top};
        WriteSameBit(same, block.same, VqMiscProp::kBounds);
        return answer.code;
    });
}

// On failure the outputs are still written, as a uniform no (can 0, same 1), and the code is
// passed on, so a caller that looks only at can gets a usable answer.
uint16_t foCanCreateSeparator(foDocumentDefaults* handle, int16_t* can, int16_t* same) {
    return CodeExport([&] {
        VqMiscProp block;
        const PropertyAnswer answer = GetProperties(handle, kCanCreateSeparator, block);
        if (answer.code == ENGINE_OK)
            WriteCan(can, same, block.canMakeSeparator,
                     (block.same & VqMiscProp::kCanMakeSeparator) ? 1 : 0);
        else
            WriteCan(can, same, 0, 1);
        return answer.code;
    });
}

// The block stays at its defaults because the bit asked for in the row is the whole request.
uint16_t foCreateSeparator(foDocumentDefaults* handle) {
    return CodeExport([&] {
        VqMiscProp block;
        return SetProperties(handle, kCreateSeparator, block).code;
    });
}

uint16_t foCanFrame(foDocumentDefaults* handle, int16_t* can, int16_t* same) {
    return CodeExport([&] {
        VqMiscProp block;
        const PropertyAnswer answer = GetProperties(handle, kCanFrame, block);
        // Tests whether anything was dispatched, not the code, and then answers ENGINE_OK either
        // way. A call that reached no item therefore reads as a uniform no, where
        // foCanCreateSeparator would also return the failure.
        if (answer.dispatched)
            WriteCan(can, same, block.canFrame, (block.same & VqMiscProp::kCanFrame) ? 1 : 0);
        else
            WriteCan(can, same, 0, 1);
        return ENGINE_OK;
    });
}

uint16_t foMakeFramed(foDocumentDefaults* handle) {
    return CodeExport([&] {
        VqMiscProp block;
        // The value to set, where foCreateSeparator passes none.
        block.canFrame = 1;
        return SetProperties(handle, kMakeFramed, block).code;
    });
}

uint16_t foClearContent(foDocumentDefaults* handle) {
    return CodeExport([&] {
        VqMiscProp block;
        return SetProperties(handle, kClearContent, block).code;
    });
}

// Rounds to the nearest hundred for values from 0 up: 149 gives 1 and 150 gives 2. The sum is made
// in 64 bits, so adding 50 to the largest value does not overflow.
uint16_t foGeometryValueToPercent(int32_t value, int32_t* out) {
    return CodeExport([&] {
        *RequirePointer(out) = static_cast<int32_t>((int64_t{value} + 50) / 100);
        return ENGINE_OK;
    });
}

// 150 gives 15000. The largest input that still fits is 21474836; 21474837 makes 2147483700, which
// wraps to -2147483596.
uint16_t foGeometryPercentToValue(int32_t value, int32_t* out) {
    return CodeExport([&] {
        // Wraps as the 32-bit product would, without overflowing.
        *RequirePointer(out) = static_cast<int32_t>(int64_t{value} * 100);
        return ENGINE_OK;
    });
}

} // extern "C"
