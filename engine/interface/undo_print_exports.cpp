// The undo and print exports: each finds the handle's document (null for a null handle) and
// hands it with the handle's edit state to the document layer's bodies.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "print_exports.h"
#include "undo_exports.h"

namespace {
// The undo bodies take the handle's document and whether editing is allowed.
template <class Body> uint16_t WithDocument(foDocumentDefaults* handle, Body&& body) {
    // The handle is resolved and its edit state read inside the lambda, so both run under
    // CodeExport together with the body, whose result becomes the export's code.
    return CodeExport([&] { return body(DocumentFromHandle(handle), IsEditingAllowed(handle)); });
}
} // namespace

extern "C" {

uint16_t foSetUndoCapacity(uint32_t sizeLimit, uint32_t countLimit) {
    // No handle is taken here, so the two limits go to the body without a document or an edit
    // state.
    return SetUndoCapacityBody(sizeLimit, countLimit);
}

uint16_t foEmptyUndoBuffer(foDocumentDefaults* handle) {
    return WithDocument(handle, EmptyUndoBufferBody);
}

uint16_t foGetUndoCommand(foDocumentDefaults* handle) {
    // The answer goes through ValueExport instead of WithDocument, so the document and the edit
    // state are passed by hand.
    return ValueExport<uint16_t>(
        [&] { return GetUndoCommandBody(DocumentFromHandle(handle), IsEditingAllowed(handle)); });
}

uint16_t foGetRedoCommand(foDocumentDefaults* handle) {
    return ValueExport<uint16_t>(
        [&] { return GetRedoCommandBody(DocumentFromHandle(handle), IsEditingAllowed(handle)); });
}

uint16_t foUndo(foDocumentDefaults* handle) {
    return WithDocument(handle, UndoBody);
}

uint16_t foRedo(foDocumentDefaults* handle) {
    return WithDocument(handle, RedoBody);
}

uint16_t foBeginUndoBlock(foDocumentDefaults* handle, int32_t undoNameId) {
    return WithDocument(handle, [&](VqDocument* document, bool editState) {
        // Only the low 16 bits of the id reach the body, read as signed: 0x10001 arrives as 1.
        return BeginUndoBlockBody(document, editState, static_cast<int16_t>(undoNameId));
    });
}

uint16_t foEndUndoBlock(foDocumentDefaults* handle, int32_t abandon) {
    return WithDocument(handle, [&](VqDocument* document, bool editState) {
        return EndUndoBlockBody(document, editState, static_cast<int16_t>(abandon));
    });
}

uint16_t foPrint(foDocumentDefaults* handle, HDC__* dc, const PageRecord* page, const char* name,
                 uint32_t first, uint32_t last) {
    return CodeExport([&] {
        // Lives only for this call: whatever the body stores here is dropped on return, and the
        // caller gets the code alone.
        int32_t errorValue = 0;
        return PrintBody(DocumentFromHandle(handle), dc, page, name, first, last, &errorValue);
    });
}

uint16_t foGetDefaultPage(foDocumentDefaults* handle, PageRecord* out) {
    // Like the other print exports, this passes the document alone; whether editing is allowed
    // plays no part in the call.
    return CodeExport([&] { return GetDefaultPageBody(DocumentFromHandle(handle), out); });
}

uint16_t foCancelPrinting(foDocumentDefaults* handle) {
    return CodeExport([&] { return CancelPrintingBody(DocumentFromHandle(handle)); });
}

} // extern "C"
