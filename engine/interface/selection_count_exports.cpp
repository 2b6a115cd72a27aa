// The exports that count the selection: how many items are selected, of which kinds, and
// whether anything is selected at all. None of them needs editing rights; each answers 0 on
// any failure.
#include "folioeng.h"

#include "count_selected_components.h"
#include "engine_frame.h"
#include "property_exports.h"
#include "vq_property_blocks.h"

namespace {
// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kHasTextSelection{
    "foHasSelection",   kKindAll,           kRequestMisc, VqMiscProp::kHasTextSelection, -1,
    EditingGate::kFree, AnswerRule::kAlways};
} // namespace

extern "C" {

int32_t foCountSelections(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&] {
        int32_t kinds = 0;
        return CountSelectedComponents(handle, kKindAll, &kinds, 0);
    });
}

int32_t foCountSelectionsByType(foDocumentDefaults* handle, int32_t kindMask) {
    return ValueExport<int32_t>(
        [&] { return CountSelectedComponents(handle, kindMask, nullptr, 0); });
}

int32_t foHasSelection(foDocumentDefaults* handle) {
    return BooleanExport([&] {
        VqMiscProp block;
        GetProperties(handle, kHasTextSelection, block);
        // A caret alone selects no characters, but its text is a selected item.
        const bool characters =
            (block.seen & VqMiscProp::kHasTextSelection) && block.hasTextSelection;
        return characters || foCountSelections(handle) != 0;
    });
}

int32_t foSelectionHasType(foDocumentDefaults* handle, int32_t kindMask) {
    return BooleanExport([&] { return foCountSelectionsByType(handle, kindMask) != 0; });
}

int32_t foQuerySelectionType(foDocumentDefaults* handle, int32_t* kinds, int16_t fromList) {
    return ValueExport<int32_t>([&] {
        return CountSelectedComponents(handle, kKindAll, kinds, static_cast<uint16_t>(fromList));
    });
}

} // extern "C"
