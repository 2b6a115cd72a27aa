// The item factory's services where no media layer is installed: every one refuses.
#include "vq_engine_services.h"

#include "vq_exception.h"

uint16_t VqEngineServices::SniffFileFormat(const VqFileSpec&) {
    throw VqNullObject();
}

VqXrtItem* VqEngineServices::NewFoXrtItem() {
    throw VqNullObject();
}

compressor* VqEngineServices::NewImageCompressor(VqStream*, uint16_t, uint16_t, uint16_t) {
    throw VqNullObject();
}

compressor* VqEngineServices::NewAudioCompressor(VqStream*, uint16_t, uint16_t, uint16_t) {
    throw VqNullObject();
}

compressor* VqEngineServices::NewMidiCompressor(VqStream*) {
    throw VqNullObject();
}
