#include "vq_engine_services.h"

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
