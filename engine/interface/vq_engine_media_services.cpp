// The item factory's services where no media layer is installed: every one refuses, except the
// media item, which the class registry makes wherever the media items are linked in.
#include "vq_engine_services.h"

#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_object.h"
#include "vq_xrt_item.h"

#include <memory>

uint16_t VqEngineServices::SniffFileFormat(const VqFileSpec&) {
    throw VqNullObject();
}

VqXrtItem* VqEngineServices::NewFoXrtItem() {
    constexpr int32_t kEngineMediaItemClass = 0x1181;
    uint16_t version = 0;
    std::unique_ptr<VqObject> object(
        ClassInfo::MakeObject(ClassKey(kEngineMediaItemClass), &version));
    auto* item = dynamic_cast<VqXrtItem*>(object.get());
    if (!item)
        throw VqNullObject();
    object.release();
    return item;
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
