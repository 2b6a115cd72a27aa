#include "vq_engine_services.h"

#include "vq_document_defaults.h"
#include "vq_exception.h"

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
