/*
 * Holds the process-wide services pointer and the default behaviour of the services that need only
 * the engine record. Window queries go through HandleFromWindow, which walks the open-document
 * list and yields a handle; the document, its flags and its text defaults are then read from that
 * handle. The list holds plain pointers, so a document must be removed before it is destroyed. The
 * remaining methods keep small pieces of shared state: the private clipboard scrap, the last
 * styles sent and the status record.
 */
#include "vq_engine_services.h"

#include "pgkit.h"

#include "vq_clipboard_header_item.h"
#include "vq_container_style.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "fo_document.h"
#include "text_defaults_record.h"

#include <windows.h>

#include <cstring>

namespace {
VqEngineServices* gServices = nullptr;
}

// The answer lets a caller put the former services back afterwards; neither object is deleted
// here.
VqEngineServices* SetEngineServices(VqEngineServices* services) {
    VqEngineServices* old = gServices;
    gServices = services;
    return old;
}

VqEngineServices& GetEngineServices() {
    if (!gServices)
        throw VqNullObject();
    return *gServices;
}

VqEngineServices* FindEngineServices() {
    return gServices;
}

foDocumentDefaults* VqEngineServices::HandleFromWindow(HWND__* window, int required) {
    if (window) {
        VqTListIterator<foDocument> it(openDocuments_);
        for (foDocument* document = it.First(); document; document = it.Next()) {
            VqWindow* shown = document->GetWindow(0);
            if (shown && shown->GetHandle() == window) {
                // A document that shows the window but has no handle doesn't end the search, so a
                // later document on the same window can still answer.
                if (foDocumentDefaults* handle = document->GetDocumentDefaults(0))
                    return handle;
            }
        }
    }
    if (required)
        throw VqException();
    return nullptr;
}

int32_t VqEngineServices::IsEditingDisabled(HWND__* window) {
    const foDocumentDefaults* handle = HandleFromWindow(window, 0);
    return handle && handle->editingOff ? 1 : 0;
}

void VqEngineServices::GetFrameCreationDefaults(foDocumentDefaults* handle, ContainerStyle& out) {
    ::GetFrameCreationDefaults(handle, out);
}

void VqEngineServices::GetTextFrameCreationDefaults(foDocumentDefaults* handle,
                                                    ContainerStyle& out) {
    ::GetTextFrameCreationDefaults(handle, out);
}

void VqEngineServices::GetSeparatorCreationDefaults(foDocumentDefaults* handle,
                                                    ContainerStyle& out) {
    ::GetSeparatorCreationDefaults(handle, out);
}

foDocument* VqEngineServices::DocumentFromWindow(HWND__* window, int required) {
    // A null window skips the search, so with required set the exception comes from the check
    // below. That check also catches a handle whose document is null.
    foDocumentDefaults* handle = window ? HandleFromWindow(window, required) : nullptr;
    foDocument* document = handle ? handle->document : nullptr;
    if (!document && required)
        throw VqException();
    return document;
}

void VqEngineServices::GetTextDefaults(HWND__* window, int containerText, TextDefaultsRecord& out) {
    // The lookup is never required: an unknown window gives a null handle, which the getters turn
    // into the canned defaults.
    foDocumentDefaults* handle = window ? HandleFromWindow(window, 0) : nullptr;
    if (containerText)
        GetContainerTextDefaults(handle, out);
    else
        GetDocumentTextDefaults(handle, out);
}

int VqEngineServices::IsDocumentReadOnly(HWND__* window) {
    foDocument* document = DocumentFromWindow(window, 0);
    return document && document->IsReadOnly() ? 1 : 0;
}

VqClipboard& VqEngineServices::GetClipboard() {
    throw VqNullObject();
}

VqItem* VqEngineServices::NewClipboardHeaderItem(int32_t flag) {
    return new VqClipboardHeaderItem(flag);
}

void VqEngineServices::SetPrivateClipboardText(uintptr_t scrap) {
    // The new scrap is stored before the old one is disposed, so the member never names disposed
    // memory. Passing the scrap already held changes nothing; without the comparison it would be
    // freed while still in use.
    const uintptr_t old = privateText_;
    privateText_ = scrap;
    if (old && old != scrap)
        DisposeMemory(old);
}

// ---- The engine record ----

int32_t VqEngineServices::CallHost(foDocumentDefaults* handle, uint16_t event, void* data) {
    // Nothing of this object is touched after the callback returns.
    return callback_ ? callback_(handle, event, data) : 0;
}

void VqEngineServices::AddOpenDocument(foDocument* document) {
    openDocuments_.Append(document);
}

void VqEngineServices::RemoveOpenDocument(foDocument* document) noexcept {
    openDocuments_.Remove(document);
}

namespace {
// Answers 1 for an unchanged record, 0 after storing a new one. The comparison is by bytes, so any
// padding counts too. As the buffers start zeroed, a first record of all zeros already answers 1.
int KeepIfChanged(uint8_t* kept, const void* record, size_t size) {
    if (std::memcmp(kept, record, size) == 0)
        return 1;
    std::memcpy(kept, record, size);
    return 0;
}
} // namespace

int VqEngineServices::SetLastTextStyle(const TextDefaultsRecord& record) {
    // The buffer's size is the length compared and copied, so a record that changes size must stop
    // the build here.
    static_assert(sizeof(TextDefaultsRecord) == sizeof(lastText_));
    return KeepIfChanged(lastText_, &record, sizeof(lastText_));
}

int VqEngineServices::SetLastSeparatorStyle(const ContainerStyle& record) {
    static_assert(sizeof(ContainerStyle) == sizeof(lastSeparator_));
    return KeepIfChanged(lastSeparator_, &record, sizeof(lastSeparator_));
}

int VqEngineServices::SetLastFrameStyle(const ContainerStyle& record) {
    static_assert(sizeof(ContainerStyle) == sizeof(lastFrame_));
    return KeepIfChanged(lastFrame_, &record, sizeof(lastFrame_));
}

HICON__* VqEngineServices::GetEngineCursor(int16_t index) {
    // The default table by index; 5, 10 and 11 share 4's cursor, 6 shares 1's.
    static const LPCSTR kSystemCursors[16] = {nullptr,      IDC_ARROW,  IDC_IBEAM,    IDC_SIZEALL,
                                              IDC_CROSS,    IDC_CROSS,  IDC_ARROW,    nullptr,
                                              nullptr,      IDC_NO,     IDC_CROSS,    IDC_CROSS,
                                              IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE};
    // The range test comes first, so a negative index never reaches the table. Index 7 passes it
    // but finds an empty slot and gives null.
    if (index <= 0 || index > 15 || !kSystemCursors[index])
        return nullptr;
    return LoadCursorA(nullptr, kSystemCursors[index]);
}

HICON__* VqEngineServices::BeginWaitCursor() noexcept {
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    // Pairs may nest if they end in reverse order: over an arrow, the outer call answers the arrow
    // and the inner one the wait cursor, so the inner end keeps the wait cursor and the outer end
    // restores the arrow.
    return wait ? ::SetCursor(wait) : nullptr;
}

void VqEngineServices::EndWaitCursor(HICON__* previous) noexcept {
    if (previous)
        ::SetCursor(previous);
}

void VqEngineServices::SetStatusInfo(const StatusRecord& record) {
    status_ = record;
}

void VqEngineServices::GetStatusInfo(StatusRecord& out) {
    out = status_;
}
