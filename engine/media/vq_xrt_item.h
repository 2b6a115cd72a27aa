// VqXrtItem: the document item that shows and plays one media stream (an Xrt stream, or a
// plain BMP, JPEG or GIF picture) held at stream index 0.
//
// Here it is the interface that the item model relies on: the item factory wraps every
// converted picture, sound and MIDI file in one (made through VqEngineServices::NewFoXrtItem)
// and asks it whether its stream carries an image. The engine's media item implements it.
// Threads: the user-interface thread.
#pragma once

#include "vq_item.h"

#include <cstdint>

class VqXrtItem : public VqItem {
public:
    VqXrtItem() = default;
    VqXrtItem(const VqXrtItem& other) = default;
    ~VqXrtItem() override = default;

    // Nonzero when the media stream at index 0 carries an image. known (may be null) receives
    // whether the stream's header could be read at all; an item without a stream answers 0
    // with known 0.
    virtual int32_t HasImage(int32_t* known = nullptr) = 0;
};
