// VqFoReentrantDemux: the engine's streaming reader of a handle. Once the document's structure
// is read, the engine's instance puts the new document in the window in place of the old one;
// from then on the document belongs to the window's handle, also when the stream later fails
// or is cancelled while choreography data still arrive.
// Owned by the handle while a stream runs. Threads: the host's user-interface thread.
#pragma once

#include "vq_reentrant_demultiplexer.h"

class VqFoReentrantDemux : public VqReentrantDemultiplexer {
public:
    explicit VqFoReentrantDemux(VqWindowLink window) : VqReentrantDemultiplexer(window) {}
    int BodyReady(int& need) override;
};
