#include "vq_engine_services.h"

#include "pgkit.h"

#include "vq_clipboard_header_item.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "fo_document.h"

namespace {
VqEngineServices* gServices = nullptr;
}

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

foDocumentDefaults* VqEngineServices::HandleFromWindow(HWND__*, int required) {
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
    foDocumentDefaults* handle = window ? HandleFromWindow(window, required) : nullptr;
    foDocument* document = handle ? handle->document : nullptr;
    if (!document && required)
        throw VqException();
    return document;
}

void VqEngineServices::GetTextDefaults(HWND__* window, int containerText, TextDefaultsRecord& out) {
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
    const uintptr_t old = privateText_;
    privateText_ = scrap;
    if (old && old != scrap)
        DisposeMemory(old);
}
