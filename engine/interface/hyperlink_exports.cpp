// The hyperlink exports: making, removing, reading and changing the links of the selection, the
// document's default link colours and style, and the process-wide switches that show links and
// text anchors. Link targets cross in both directions with their two lengths capped at 512.
#include "folioeng.h"

#include "engine_frame.h"
#include "engine_record.h"
#include "fo_document.h"
#include "fo_link_commands.h"
#include "property_exports.h"
#include "vq_command_list.h"
#include "vq_hyper_link.h"
#include "vq_property_blocks.h"

#include <algorithm>
#include <memory>

namespace {
using Link = foHyperlinkProp;
using Creator = foCreatorDestroyerProp;
constexpr auto kFree = EditingGate::kFree;
constexpr auto kEditing = EditingGate::kRequired;
constexpr int16_t kStyleUndoName = 34;
constexpr int16_t kCreateUndoName = 33;
constexpr int16_t kRemoveUndoName = 25;
// The four parts of a link target, set and read together; foGetHyperlinkInfo also uses the mask to
// decide whether the whole target agrees.
constexpr int32_t kTargetFields = Link::kKind | Link::kData1 | Link::kData2 | Link::kFlags;
// The lowest 32-bit value, kept for failure because foGetDefaultHyperlinkStyle returns the style
// itself and has no code beside it.
constexpr int32_t kNoStyle = static_cast<int32_t>(0x80000000);

// The kinds of the document's link defaults (PgCmdHyperlinkStyle).
enum DefaultKind : int32_t {
    // Each remove kind is its set kind plus one. The callers below pick between the two by whether
    // a value pointer was given.
    kSetNormal = 4,
    kRemoveNormal = 5,
    kSetVisited = 6,
    kRemoveVisited = 7,
    kSetStyle = 8,
    kRemoveStyle = 9,
};

// export, kind mask, class, asked, undo name, editing, answer
// The colour set takes its asked bits from its arguments.
constexpr PropertyExport kSetColors{"foSetHyperlinkColors", kKindAll, kRequestHyperlink,  0,
                                    kStyleUndoName,         kFree,    AnswerRule::kAlways};
constexpr PropertyExport kGetColors{"foGetHyperlinkColors",
                                    kKindAll,
                                    kRequestHyperlink,
                                    Link::kNormalColor | Link::kVisitedColor,
                                    -1,
                                    kFree,
                                    AnswerRule::kAlways};
constexpr PropertyExport kCanCreate{"foCanCreateHyperlink", kKindAll, kRequestHyperlinkCreation,
                                    Creator::kCanCreate,    -1,       kEditing,
                                    AnswerRule::kAlways};
// Asks for the same bit as the test above it; creating differs by being a set, with a target and a
// command list in the block.
constexpr PropertyExport kCreate{"foCreateHyperlink",  kKindAll,        kRequestHyperlinkCreation,
                                 Creator::kCanCreate,  kCreateUndoName, kEditing,
                                 AnswerRule::kAnswered};
constexpr PropertyExport kRemove{"foRemoveHyperlink", kKindAll, kRequestHyperlink,  Link::kRemove,
                                 kRemoveUndoName,     kEditing, AnswerRule::kAlways};
constexpr PropertyExport kSetInfo{"foSetHyperlinkInfo", kKindAll, kRequestHyperlink,  kTargetFields,
                                  kStyleUndoName,       kFree,    AnswerRule::kAlways};
constexpr PropertyExport kGetInfo{"foGetHyperlinkInfo", kKindAll, kRequestHyperlink,
                                  kTargetFields,        -1,       kFree,
                                  AnswerRule::kAlways};

// A block with a length needs its bytes; checked before any link changes.
bool HasItsBytes(const HyperlinkInfo& info) {
    // A length of 5 with a null pointer fails, while a length of 0 passes with or without one.
    return (info.length1 == 0 || info.data1) && (info.length2 == 0 || info.data2);
}

// Longer blocks are cut, not refused: a length of 600 becomes 512 and one of 100 stays.
void CapLengths(HyperlinkInfo& info) {
    info.length1 = std::min(info.length1, VqHyperLink::kMaxBlockLength);
    info.length2 = std::min(info.length2, VqHyperLink::kMaxBlockLength);
}

// Runs the list as one undo step when it holds a command; an empty one changes nothing and
// adds no step.
void RunList(foDocument& document, std::unique_ptr<VqCommandList> list) {
    // The release hands the list over to the document. An empty list stays with the unique_ptr and
    // is destroyed on return.
    if (list->GetCount() != 0)
        document.ExecuteCommand(list.release());
}

// A set of the row over the block whose command list the items fill; the list then runs as one
// undo step. Answers the set's answer.
template <class Block>
PropertyAnswer SetThroughList(foDocumentDefaults* handle, const PropertyExport& row, Block& block) {
    // The list stays owned here while the block only borrows it, so items add their commands
    // through a plain pointer. Nothing they add is executed until the dispatch is over.
    auto list = std::make_unique<VqCommandList>(row.undoName);
    block.commandList = list.get();
    const PropertyAnswer answer = SetProperties(handle, row, block);
    // The block belongs to the caller and outlives the list, so the borrowed pointer is taken back
    // before the list is moved or destroyed.
    block.commandList = nullptr;
    // Without a dispatch the list is dropped unexecuted. The test is on dispatched and not on the
    // code, so commands already gathered run whatever the code says.
    if (answer.dispatched)
        RunList(RequireDocument(handle), std::move(list));
    return answer;
}

// Every open document redraws its whole view.
void InvalidateOpenDocuments() {
    // The switches hold for the whole process, so redrawing just the active document would leave
    // the others showing the old state.
    VqTListIterator<foDocument> it(GetEngineRecord().services.GetOpenDocuments());
    for (foDocument* document = it.First(); document; document = it.Next())
        document->InvalidateView(1);
}

// Shared by the exported test and foCreateHyperlink, so both follow one rule. Where editing is not
// allowed it answers 0 without asking the items.
int32_t CanCreate(foDocumentDefaults* handle) {
    if (!IsEditingAllowed(handle))
        return 0;
    Creator block;
    GetProperties(handle, kCanCreate, block);
    // Needs both a yes and agreement among the items, so a selection with mixed answers counts as
    // no.
    return block.canCreate && (block.same & Creator::kCanCreate) ? 1 : 0;
}
} // namespace

extern "C" {

// Each colour has three cases: flag 0 leaves it alone, a flag with a pointer sets it, a flag with
// a null pointer removes it. Both changes go into one list, so a single undo takes back the two
// together. With both flags 0 the list is empty and the answer is still ENGINE_OK.
uint16_t foSetDefaultHyperlinkColors(foDocumentDefaults* handle, int16_t setNormal,
                                     const uint32_t* normal, int16_t setVisited,
                                     const uint32_t* visited) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        auto list = std::make_unique<VqCommandList>(kStyleUndoName);
        if (setNormal)
            list->AddCommand(new PgCmdHyperlinkStyle(&document, normal ? kSetNormal : kRemoveNormal,
                                                     normal ? *normal : 0, kStyleUndoName));
        if (setVisited)
            list->AddCommand(new PgCmdHyperlinkStyle(&document,
                                                     visited ? kSetVisited : kRemoveVisited,
                                                     visited ? *visited : 0, kStyleUndoName));
        RunList(document, std::move(list));
        return ENGINE_OK;
    });
}

// Any of the outputs may be null. A colour is written only when the document has one, so the
// caller's variable keeps its old value otherwise and the has flag must be read first.
uint16_t foGetDefaultHyperlinkColors(foDocumentDefaults* handle, int16_t* hasNormal,
                                     uint32_t* normal, int16_t* hasVisited, uint32_t* visited) {
    return CodeExport([&] {
        const foDocument& document = RequireDocument(handle);
        const int has = document.HasHyperlinkColor();
        if (hasNormal)
            *hasNormal = static_cast<int16_t>(has);
        if (has && normal)
            *normal = document.GetHyperlinkColor();
        const int hasOther = document.HasVisitedHyperlinkColor();
        if (hasVisited)
            *hasVisited = static_cast<int16_t>(hasOther);
        if (hasOther && visited)
            *visited = document.GetVisitedHyperlinkColor();
        return ENGINE_OK;
    });
}

// Takes its arguments in the same three cases as the document's defaults, but applies them to the
// links of the selection. With setNormal 1 and a null normal, the block has the colour's asked bit
// without its seen bit, which means remove.
uint16_t foSetHyperlinkColors(foDocumentDefaults* handle, int16_t setNormal, const uint32_t* normal,
                              int16_t setVisited, const uint32_t* visited) {
    return CodeExport([&] {
        // A seen colour is one to set; a colour asked for but not seen drops the link's own.
        Link block;
        if (setNormal) {
            block.asked |= Link::kNormalColor;
            if (normal) {
                block.seen |= Link::kNormalColor;
                block.normalColor = *normal;
            }
        }
        if (setVisited) {
            block.asked |= Link::kVisitedColor;
            if (visited) {
                block.seen |= Link::kVisitedColor;
                block.visitedColor = *visited;
            }
        }
        // With neither flag set there is nothing to do, and this returns before the handle is
        // looked at.
        if (!block.asked)
            return ENGINE_OK;
        return SetProperties(handle, kSetColors, block).code;
    });
}

// The answer of the read is not passed on, so ENGINE_OK does not say that a link was found. The
// seen outputs tell that, and a colour is written only where its seen bit is set.
uint16_t foGetHyperlinkColors(foDocumentDefaults* handle, int16_t* normalSeen, uint32_t* normal,
                              int16_t* normalSame, int16_t* visitedSeen, uint32_t* visited,
                              int16_t* visitedSame) {
    return CodeExport([&] {
        Link block;
        GetProperties(handle, kGetColors, block);
        WriteSameBit(normalSeen, block.seen, Link::kNormalColor);
        WriteSameBit(visitedSeen, block.seen, Link::kVisitedColor);
        if ((block.seen & Link::kNormalColor) && normal)
            *normal = block.normalColor;
        if ((block.seen & Link::kVisitedColor) && visited)
            *visited = block.visitedColor;
        WriteSameBit(normalSame, block.same, Link::kNormalColor);
        WriteSameBit(visitedSame, block.same, Link::kVisitedColor);
        return ENGINE_OK;
    });
}

// A null style removes the document's own. The command takes one unsigned value for colours and
// styles alike, hence the cast; a removal passes 0.
uint16_t foSetDefaultHyperlinkStyle(foDocumentDefaults* handle, const int32_t* style) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        auto list = std::make_unique<VqCommandList>(kStyleUndoName);
        list->AddCommand(new PgCmdHyperlinkStyle(&document, style ? kSetStyle : kRemoveStyle,
                                                 style ? static_cast<uint32_t>(*style) : 0,
                                                 kStyleUndoName));
        RunList(document, std::move(list));
        return ENGINE_OK;
    });
}

int32_t foGetDefaultHyperlinkStyle(foDocumentDefaults* handle) {
    // Catches everything itself because an exception must not leave a C function, and turns it
    // into kNoStyle rather than an error code.
    try {
        return static_cast<int32_t>(RequireDocument(handle).GetHyperlinkStyle());
    } catch (...) {
        return kNoStyle;
    }
}

int32_t foCanCreateHyperlink(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&] { return CanCreate(handle); });
}

// Permission is tested before the argument, so a call that may not create answers not applicable
// even with a null info. The struct is copied, but data1 and data2 still point at the caller's
// bytes, which must last until the call returns.
uint16_t foCreateHyperlink(foDocumentDefaults* handle, const HyperlinkInfo* info) {
    return CodeExport([&] {
        if (!CanCreate(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        // The items copy the target; the caller's lengths are capped on the way in.
        HyperlinkInfo target = *RequirePointer(info);
        if (!HasItsBytes(target))
            return ENGINE_ERR_BAD_ARGUMENT;
        CapLengths(target);
        Creator block;
        // The block points at a local variable. That holds because SetThroughList also runs the
        // gathered commands before it returns.
        block.info = &target;
        return SetThroughList(handle, kCreate, block).code;
    });
}

// Needs no target: the kRemove bit in the row is the request. The editing requirement comes from
// the row too, without a separate test here.
uint16_t foRemoveHyperlink(foDocumentDefaults* handle) {
    return CodeExport([&] {
        Link block;
        return SetThroughList(handle, kRemove, block).code;
    });
}

// Checks and caps the target as foCreateHyperlink does, but skips the CanCreate test and uses no
// command list.
uint16_t foSetHyperlinkInfo(foDocumentDefaults* handle, const HyperlinkInfo* info) {
    return CodeExport([&] {
        HyperlinkInfo target = *RequirePointer(info);
        if (!HasItsBytes(target))
            return ENGINE_ERR_BAD_ARGUMENT;
        CapLengths(target);
        Link block;
        block.info = &target;
        return SetProperties(handle, kSetInfo, block).code;
    });
}

uint16_t foGetHyperlinkInfo(foDocumentDefaults* handle, HyperlinkInfo* info, int16_t* allSame) {
    return CodeExport([&] {
        // A reference, not a copy as in the set: the results must reach the caller, and capping
        // the lengths therefore changes the caller's record too.
        HyperlinkInfo& target = *RequirePointer(info);
        // The lengths are the sizes of the caller's two buffers.
        CapLengths(target);
        Link block;
        block.info = &target;
        GetProperties(handle, kGetInfo, block);
        // All four parts must be both seen and the same. If only kFlags differs between the links,
        // the masked value misses that bit and the answer is 0. The read's own code is not
        // returned.
        if (allSame)
            *allSame = (block.same & block.seen & kTargetFields) == kTargetFields ? 1 : 0;
        return ENGINE_OK;
    });
}

uint16_t foSetHyperlinkVisibility(uint16_t visible) {
    return CodeExport([&] {
        // Stored before the documents are invalidated, so that the painting that follows finds the
        // new value.
        GetEngineRecord().hyperlinksVisible = visible;
        InvalidateOpenDocuments();
        return ENGINE_OK;
    });
}

int32_t foGetHyperlinkVisibility() {
    return ValueExport<int32_t>([] { return GetEngineRecord().hyperlinksVisible; });
}

uint16_t foSetAnchorVisibility(uint16_t visible) {
    return CodeExport([&] {
        // Follows the same order as the hyperlink switch: first the value, then the redraw. The
        // two switches are independent of each other.
        GetEngineRecord().anchorsVisible = visible;
        InvalidateOpenDocuments();
        return ENGINE_OK;
    });
}

int32_t foGetAnchorVisibility() {
    return ValueExport<int32_t>([] { return GetEngineRecord().anchorsVisible; });
}

} // extern "C"
