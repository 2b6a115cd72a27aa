// The clipboard exports: copy, cut, paste and delete of the selection, the tests whether each
// can be done now, and the engine clipboard's own state.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "fo_document_alive.h"
#include "vq_item_commands.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_selection.h"
#include "vq_separator.h"

namespace {
// The undo name of deleting a text's selected characters.
constexpr int16_t kUndoClearText = 3;

// Whether every selected item may go onto the clipboard: the document's own children (but
// not its main text), and separators wherever they sit.
bool IsSelectionCopyable(foDocument& document) {
    const VqItemList items = document.GetSelection().GetItems();
    VqItem* main = document.GetMainText();
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        const bool topLevel = item->GetParent(0) == &document && item != main;
        if (!topLevel && !dynamic_cast<VqSeparator*>(item))
            return false;
    }
    return true;
}
} // namespace

extern "C" {

int32_t foCanCopy(foDocumentDefaults* handle) {
    return ValueExport<int32_t>([&]() -> int32_t {
        foDocument* document = DocumentFromHandle(handle);
        if (!document || !document->HasFlag(foDocument::kInteractive))
            return 0;
        if (VqKitText* text = document->GetActiveText())
            return text->HasSelection();
        return IsSelectionCopyable(*document) ? 1 : 0;
    });
}

int32_t foCanCut(foDocumentDefaults* handle) {
    return BooleanExport([&] { return IsEditingAllowed(handle) && foCanCopy(handle) != 0; });
}

uint16_t foCopy(foDocumentDefaults* handle) {
    return CodeExport([&] {
        return RequireDocument(handle).CopyToClipboard(1) ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    });
}

uint16_t foCut(foDocumentDefaults* handle) {
    return CodeExport([&] {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        return RequireDocument(handle).CopyToClipboard(0) ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    });
}

uint16_t foPaste(foDocumentDefaults* handle) {
    return CodeExport([&] {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        return RequireDocument(handle).Paste() ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    });
}

uint16_t foClear(foDocumentDefaults* handle) {
    return CodeExport([&] {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        foDocument& document = RequireDocument(handle);
        const DocumentAlive alive(&document);
        document.ClearSelection();
        // The host may have disposed of the document while it heard of the deletion.
        if (!alive())
            return ENGINE_OK;
        VqKitText* text = document.GetActiveText();
        // Without selected characters there is nothing to delete and no undo step to make.
        if (text && text->HasSelection())
            document.ExecuteCommand(GetItemCommands().NewTextDeletionCommand(text, kUndoClearText));
        return ENGINE_OK;
    });
}

} // extern "C"
