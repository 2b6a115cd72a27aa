/*
 * Sorts the exception in flight into a result code and finds documents and handles from one
 * another or from a window. Window lookups are passed on to the engine services; the others follow
 * the pointers directly. The editing test joins the document's read-only state with the handle's
 * own switch.
 */
#include "engine_frame.h"

#include "fo_document.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_exception.h"

#include <new>

uint16_t CurrentExceptionCode(ExceptionMapping mapping) noexcept {
    try {
        // Rethrows the current exception so that the handlers below can tell its type. With no
        // exception in flight this would end the process through std::terminate.
        throw;
    } catch (const VqUnknownVersion&) {
        return mapping == ExceptionMapping::kStreaming ? ENGINE_ERR_UNKNOWN_VERSION
                                                       : ENGINE_ERR_EXCEPTION;
    } catch (const VqCorruptArchive&) {
        return mapping == ExceptionMapping::kStreaming ? ENGINE_ERR_CORRUPT : ENGINE_ERR_EXCEPTION;
    } catch (const VqAllocationException&) {
        return mapping != ExceptionMapping::kPlain ? ENGINE_ERR_NO_MEMORY : ENGINE_ERR_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return mapping != ExceptionMapping::kPlain ? ENGINE_ERR_NO_MEMORY : ENGINE_ERR_EXCEPTION;
    } catch (...) {
        return ENGINE_ERR_EXCEPTION;
    }
}

foDocument* DocumentFromHandle(foDocumentDefaults* handle) {
    return handle ? handle->document : nullptr;
}

foDocument& RequireDocument(foDocumentDefaults* handle) {
    foDocument* document = DocumentFromHandle(handle);
    if (!document)
        throw VqNullObject();
    return *document;
}

foDocumentDefaults* HandleFromDocument(foDocument* document, int required) {
    if (!document) {
        if (required)
            throw VqNullObject();
        return nullptr;
    }
    return document->GetDocumentDefaults(required);
}

foDocumentDefaults* HandleFromWindow(HWND__* window, int required) {
    return GetEngineServices().HandleFromWindow(window, required);
}

foDocument* DocumentFromWindow(HWND__* window, int required) {
    return GetEngineServices().DocumentFromWindow(window, required);
}

int32_t IsHandleReadOnly(foDocumentDefaults* handle) {
    foDocument* document = DocumentFromHandle(handle);
    return document && document->IsReadOnly() ? 1 : 0;
}

int32_t GetHandleEditState(foDocumentDefaults* handle) {
    return handle && !handle->editingOff ? 1 : 0;
}

// A null handle passes the read-only half but fails the edit-state half. A handle without a
// document passes both while its editing-off flag is clear, so true does not prove there is a
// document.
bool IsEditingAllowed(foDocumentDefaults* handle) {
    return !IsHandleReadOnly(handle) && GetHandleEditState(handle);
}
