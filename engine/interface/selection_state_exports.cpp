// The exports that read or change a few states of the selected items: a picture's full size,
// the stored format, the data size of the selection, and hidden items.
#include "folioeng.h"

#include "count_selected_components.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "property_exports.h"
#include "vq_property_blocks.h"
#include "vq_request_commands.h"

#include <memory>

namespace {
using Misc = VqMiscProp;
constexpr auto kFree = EditingGate::kFree;
constexpr auto kRequired = EditingGate::kRequired;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kSetFullSize{"foSetImageFullSize", kKindAll, kRequestMisc,
                                      Misc::kFullSize,      35,       kRequired,
                                      AnswerRule::kAnswered};
constexpr PropertyExport kGetFullSize{"foGetImageFullSize", kKindAll, kRequestMisc,
                                      Misc::kFullSize,      -1,       kFree,
                                      AnswerRule::kAnswered};
// An item that answers without reporting the format still leaves the code at 0x8480, which
// foGetStoredFormat turns into 0.
constexpr PropertyExport kGetStoredFormat{"foGetStoredFormat",   kKindAll, kRequestMisc,
                                          Misc::kStoredFormat,   -1,       kFree,
                                          AnswerRule::kSeenAsked};
// This rule leaves the code at 0 even when no item reported a size, so foGetSelectionSize tests
// the seen bit itself.
constexpr PropertyExport kGetSelectionSize{"foGetSelectionSize", kKindAll, kRequestMisc,
                                           Misc::kSelectionSize, -1,       kFree,
                                           AnswerRule::kAlways};

// Shows the hidden children (or all hidden descendants) of the whole document, one undo step.
uint16_t ShowDocumentHidden(foDocumentDefaults* handle, int32_t descendants) {
    // The command does not pass through DispatchProperties, so no row's gate applies and the
    // editing check has to be made here.
    if (!IsEditingAllowed(handle))
        return ENGINE_ERR_NOT_APPLICABLE;
    foDocument& document = RequireDocument(handle);
    document.ExecuteCommand(new unhideChildrenCommand(&document, descendants));
    return ENGINE_OK;
}

// Both selection exports end here and differ only in the flag. The document's own method does the
// work, where ShowDocumentHidden builds and runs a command itself.
uint16_t ShowSelectionHidden(foDocumentDefaults* handle, bool descendants) {
    if (!IsEditingAllowed(handle))
        return ENGINE_ERR_NOT_APPLICABLE;
    RequireDocument(handle).ShowSelectionChildren(descendants);
    return ENGINE_OK;
}
} // namespace

extern "C" {

uint16_t foSetImageFullSize(foDocumentDefaults* handle) {
    return CodeExport([&] {
        Misc block;
        // The block carries no values: the asked bit from the row is the whole request. The code
        // is 0x8480 when editing is not allowed or when no item answered.
        return SetProperties(handle, kSetFullSize, block).code;
    });
}

uint16_t foGetImageFullSize(foDocumentDefaults* handle, int32_t* size, int16_t* same) {
    return CodeExport([&] {
        Misc block;
        const PropertyAnswer answer = GetProperties(handle, kGetFullSize, block);
        // A refused get leaves the host's size and same flag as they were.
        if (answer.code != ENGINE_OK)
            return answer.code;
        // The host passes room for two values, width first: a 640 by 480 picture gives size[0] =
        // 640 and size[1] = 480.
        if (size) {
            size[0] = block.fullWidth;
            size[1] = block.fullHeight;
        }
        WriteSameBit(same, block.same, Misc::kFullSize);
        return ENGINE_OK;
    });
}

int32_t foGetStoredFormat(foDocumentDefaults* handle, int16_t* same) {
    return ValueExport<int32_t>([&]() -> int32_t {
        Misc block;
        // This 0 comes without a write to same, so a host that reads same has to set it
        // beforehand.
        if (GetProperties(handle, kGetStoredFormat, block).code != ENGINE_OK)
            return 0;
        WriteSameBit(same, block.same, Misc::kStoredFormat);
        return block.storedFormat;
    });
}

uint16_t foGetSelectionSize(foDocumentDefaults* handle, int32_t* size) {
    return CodeExport([&]() -> uint16_t {
        // The document is tested here because the dispatch would raise VqNullObject without one,
        // while this export answers 0x8480.
        if (!DocumentFromHandle(handle) || !size)
            return ENGINE_ERR_NOT_APPLICABLE;
        Misc block;
        GetProperties(handle, kGetSelectionSize, block);
        *size = (block.seen & Misc::kSelectionSize) ? block.selectionSize : 0;
        return ENGINE_OK;
    });
}

uint16_t foHideSelection(foDocumentDefaults* handle) {
    return CodeExport([&]() -> uint16_t {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        int32_t kinds = 0;
        // Only the kind bits are used; the count is dropped. One text among other items refuses
        // the whole selection: a frame (32) with a container text (2) gives 34, and 34 & 3 is 2,
        // not zero.
        CountSelectedComponents(handle, kKindAll, &kinds, 1);
        // A text stays visible: hiding it would hide what is being typed into.
        if (kinds & (kKindMainText | kKindContainerText))
            return ENGINE_ERR_NOT_APPLICABLE;
        RequireDocument(handle).HideSelection();
        return ENGINE_OK;
    });
}

uint16_t foShowSelectionChildren(foDocumentDefaults* handle) {
    return CodeExport([&] { return ShowSelectionHidden(handle, false); });
}

uint16_t foShowSelectionDescendants(foDocumentDefaults* handle) {
    return CodeExport([&] { return ShowSelectionHidden(handle, true); });
}

uint16_t foShowDocumentChildren(foDocumentDefaults* handle) {
    return CodeExport([&] { return ShowDocumentHidden(handle, 0); });
}

uint16_t foShowDocumentDescendants(foDocumentDefaults* handle) {
    return CodeExport([&] { return ShowDocumentHidden(handle, 1); });
}

int32_t foAnyHiddenObjects(foDocumentDefaults* handle) {
    return BooleanExport([&] {
        foDocument& document = RequireDocument(handle);
        // The descendants are asked about only when the document itself is not hidden.
        return document.IsHidden() || document.HasHiddenDescendants();
    });
}

} // extern "C"
