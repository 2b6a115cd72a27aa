// The property exports' generic get and set: one routine each, on top of the export frame.
//
// How a family plugs in:
//  1. It lists its exports as rows of PropertyExport (export, kind mask, request class, asked
//     bits, undo name, editing gate, answer rule), one constexpr table per family source.
//  2. Each export builds its request block (an engine block deriving from basicCommand, or one
//     of the host's records: ContainerStyle, TextFormat) and hands row and block to
//     GetProperties or SetProperties inside its wrapper of the export frame (CodeExport and the
//     others), which turns what they raise into the export's answer.
//  3. Only what a row cannot say is written per export: argument checks, reading the answer out
//     of the block, the exports that are no request at all.
// The routines fill the PropertyRequest, dispatch it over the selection and read the answer by
// the row's rule. A set runs in the dispatcher's command group, so one export call is at most
// one undo step (none when no item made a command); a get carries undo name -1 and never
// changes the document.
// Threads: the host's user-interface thread.
#pragma once

#include "basic_command.h"
#include "engine_codes.h"
#include "property_kinds.h"
#include "text_defaults_record.h"
#include "vq_container_style.h"
#include "vq_exception.h"
#include "vq_property_request.h"

#include <cstdint>

class foDocument;
class foDocumentDefaults;

// Whether an export needs editing rights: with kRequired, a read-only document or one whose
// editing is switched off answers 0x8480 and nothing is dispatched.
enum class EditingGate : uint8_t { kFree, kRequired };

// How a request's outcome becomes the export's code.
enum class AnswerRule : uint8_t {
    kAlways,    // 0 whatever was reported
    kAnswered,  // 0x8480 unless some item answered
    kSeenAsked, // 0x8480 unless some item reported one of the asked properties
    kSeenAny,   // 0x8480 unless some item reported any property
};

// The kind mask of a row whose export takes the mask from the host; the routines are then
// given the caller's mask. No item kind uses the bit.
constexpr int32_t kCallerKindMask = INT32_MIN;

// One export of a family.
struct PropertyExport {
    const char* name;     // the export, for the reader of the table
    int32_t kindMask;     // PropertyRequestKind bits, -1 all, or kCallerKindMask
    int32_t requestClass; // PropertyRequestClass
    int32_t asked;        // the asked bits the export sets; 0 keeps the block's own
    int16_t undoName;     // the undo step of a set; -1 for gets
    EditingGate gate;
    AnswerRule rule;
};

// The three flag words of a request block, whatever the block's own names for them.
struct BlockFlags {
    int32_t& asked;
    int32_t& same;
    int32_t& seen;
};
inline BlockFlags FlagsOf(basicCommand& block) {
    return {block.asked, block.same, block.seen};
}
inline BlockFlags FlagsOf(ContainerStyle& style) {
    return {reinterpret_cast<int32_t&>(style.requestMask),
            reinterpret_cast<int32_t&>(style.uniformMask),
            reinterpret_cast<int32_t&>(style.answeredMask)};
}
inline BlockFlags FlagsOf(TextDefaultsRecord& format) {
    return {reinterpret_cast<int32_t&>(format.fieldMask),
            reinterpret_cast<int32_t&>(format.sameFlags),
            reinterpret_cast<int32_t&>(format.filledFlags)};
}

// The outcome of one dispatched request.
struct PropertyAnswer {
    uint16_t code = ENGINE_OK; // by the row's rule; 0x8480 also when the gate refused
    int32_t answered = 0;      // how many items answered
    bool dispatched = false;   // false when the gate refused
};

// Dispatches one request of the row over the handle's document: get 1 or 0, the row's class,
// undo name (-1 for a get), and kind mask (kindMask when the row takes the caller's). The block
// gets the row's asked bits when the row names any. Raises VqNullObject without a document
// (after the gate) and whatever the items raise.
PropertyAnswer DispatchProperties(foDocumentDefaults* handle, const PropertyExport& row, void* data,
                                  BlockFlags flags, bool get, int32_t kindMask);

template <class Block>
PropertyAnswer GetProperties(foDocumentDefaults* handle, const PropertyExport& row, Block& block,
                             int32_t kindMask = kKindAll) {
    return DispatchProperties(handle, row, &block, FlagsOf(block), true, kindMask);
}

template <class Block>
PropertyAnswer SetProperties(foDocumentDefaults* handle, const PropertyExport& row, Block& block,
                             int32_t kindMask = kKindAll) {
    return DispatchProperties(handle, row, &block, FlagsOf(block), false, kindMask);
}

// A pointer argument the export dereferences: null raises VqNullObject, which the export's
// wrapper answers as an exception.
template <class T> T* RequirePointer(T* pointer) {
    if (!pointer)
        throw VqNullObject();
    return pointer;
}

// Writes a same bit as 0 or 1 into a host's 16-bit flag; a null pointer is skipped.
inline void WriteSameBit(int16_t* out, int32_t same, int32_t bit) {
    if (out)
        *out = (same & bit) ? 1 : 0;
}
