// Document state exports: the read-only state (an attribute of the document), the edit state
// (the handle's editing-off switch, browse mode), and importing a file into the document.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "property_exports.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_file_spec.h"
#include "vq_hyper_link.h"
#include "vq_item_attributes.h"
#include "vq_item_factory.h"
#include "vq_point.h"
#include "vq_property_blocks.h"
#include "vq_wait_cursor_user.h"

namespace {
constexpr int16_t kUndoImport = 2001;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kImportFile{"foImportFile",       kKindAll,
                                     kRequestImportExport, VqImportExportProp::kImport,
                                     kUndoImport,          EditingGate::kRequired,
                                     AnswerRule::kAnswered};

bool CarriesReadOnly(foDocument& document) {
    return document.FindAttribute(VqReadOnlyAttribute::kId) != nullptr;
}

// What editing being allowed or not changes in the open document: the active text's caret and
// read-only mode, dropping onto the document, and the view.
void ApplyEditability(foDocument& document, bool editable) {
    if (VqKitText* text = document.GetActiveText()) {
        text->ShowCaret(editable ? 1 : 0);
        text->SetInactive(editable ? 0 : 1);
    }
    document.EnableDrop(editable);
    document.InvalidateView(1);
}

// The handle's document counts as loaded once it is shown and no stream is replacing it.
bool IsLoaded(const foDocumentDefaults& handle) {
    return handle.document && handle.document->HasFlag(foDocument::kInteractive) &&
           !handle.streamReader;
}

// The editing-off switch of the handle: off is browse mode.
void SetEditingOff(foDocumentDefaults& handle, bool off) {
    foDocument* document = handle.document;
    if (!document || (handle.editingOff != 0) == off)
        return;
    handle.editingOff = off ? 1 : 0;
    // Links look different while they can be followed.
    VqHyperLink::UpdateAllAppearances();
    if (CarriesReadOnly(*document))
        return;
    ApplyEditability(*document, !off);
}
} // namespace

extern "C" {

uint16_t foSetReadOnlyState(foDocumentDefaults* handle, uint16_t state) {
    return CodeExport([&] {
        foDocument* document = DocumentFromHandle(handle);
        const bool readOnly = state != 0;
        if (!document || CarriesReadOnly(*document) == readOnly)
            return ENGINE_OK;
        if (readOnly)
            document->SetAttribute(new VqReadOnlyAttribute());
        else
            document->DeleteAttribute(VqReadOnlyAttribute::kId);
        if (handle->editingOff)
            return ENGINE_OK;
        ApplyEditability(*document, !readOnly);
        return ENGINE_OK;
    });
}

uint16_t foIsReadOnly(foDocumentDefaults* handle) {
    try {
        foDocument* document = DocumentFromHandle(handle);
        return document && CarriesReadOnly(*document) ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

uint16_t foSetEditState(foDocumentDefaults* handle, uint16_t state) {
    return CodeExport([&] {
        const bool off = state == 0;
        if (!handle || !handle->document || !(off || IsLoaded(*handle)))
            return ENGINE_ERR_NOT_APPLICABLE;
        SetEditingOff(*handle, off);
        handle->document->ShowInvisibles(GetEngineServices().GetShowInvisibles());
        return ENGINE_OK;
    });
}

uint16_t foGetEditState(foDocumentDefaults* handle) {
    return BooleanExport([&] { return GetHandleEditState(handle) != 0; });
}

uint16_t foImportFile(foDocumentDefaults* handle, const char* path, const int32_t* point) {
    return CodeExport([&] {
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        const VqFileSpec file(RequirePointer(path));
        VqWaitCursorUser wait;
        VqItemFactory& factory = RequireDocument(handle).GetItemFactory();
        factory.SetError(VqItemFactory::kNoError);
        VqImportExportProp block;
        block.file = &file;
        VqPoint drop;
        if (point) {
            drop = VqPoint(point[0], point[1]);
            block.dropPoint = &drop;
        }
        const PropertyAnswer answer = SetProperties(handle, kImportFile, block);
        if (answer.code == ENGINE_OK)
            return ENGINE_OK;
        return ImportErrorCode(factory.GetError());
    });
}

} // extern "C"
