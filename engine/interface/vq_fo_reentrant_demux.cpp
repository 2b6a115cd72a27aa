/*
 * Runs the base body step, then releases the document once the current instance reports it handed
 * over.
 */
#include "vq_fo_reentrant_demux.h"

int VqFoReentrantDemux::BodyReady(int& need) {
    const int read = VqReentrantDemultiplexer::BodyReady(need);
    VqObject* document = GetDocument();
    VqDocInstance* instance = VqDocInstance::Current();
    if (document && instance && instance->IsHandedOver(*document))
        ReleaseDocument();
    return read;
}
