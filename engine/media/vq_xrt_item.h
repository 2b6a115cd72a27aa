// VqXrtItem: the document item that shows and plays one media stream (an Xrt stream, or a
// plain BMP, JPEG or GIF picture) held at stream index 0.
//
// Here it is the interface that the item model relies on: the item factory wraps every
// converted picture, sound and MIDI file in one (made through VqEngineServices::NewFoXrtItem)
// and asks it whether its stream carries an image. The engine's media item implements it.
// Threads: the user-interface thread.
#pragma once

#include "display_manager.h"
#include "vq_item.h"

#include <cstdint>

class VqXrtItem : public VqItem {
public:
    VqXrtItem() = default;
    // A copy has no display manager of its own and its flags as a new item has them.
    VqXrtItem(const VqXrtItem& other) : VqItem(other) {}
    ~VqXrtItem() override { delete display_; }

    // Nonzero when the media stream at index 0 carries an image. known (may be null) receives
    // whether the stream's header could be read at all; an item without a stream answers 0
    // with known 0.
    virtual int32_t HasImage(int32_t* known = nullptr) = 0;

    // ---- What the display manager asks of the item it draws ----
    // Set while the item's archive is being read.
    int32_t IsLoading() const { return loading_; }
    // Set while the pointer holds the item down in a read-only document.
    int32_t IsPressed() const { return pressed_; }
    // 1: the display asks the player for the picture's transparency mask.
    int32_t GetMaskWanted() const { return maskWanted_; }
    // Whether the item has button actions, and the OR of their value words; an item without
    // actions answers 0 to both.
    virtual int32_t HasButtonActions() { return 0; }
    virtual uint32_t GetButtonValues() { return 0; }
    // The size a picture without a known size takes: 64 x 64 with a picture, else the icon
    // size (18 points in pixels both ways).
    virtual void GetDefaultSize(VqPoint& out) {
        out = HasImage() ? VqPoint(64, 64) : displayManager::IconSize(*this);
    }
    // The item's display manager, made on first use by NewDisplayManager; owned by the item.
    displayManager* GetDisplayManager() {
        if (!display_)
            display_ = NewDisplayManager();
        return display_;
    }
    // A new display manager for this item (the caller owns it).
    virtual displayManager* NewDisplayManager() { return new displayManager(this); }

protected:
    int32_t loading_ = 0;
    int32_t pressed_ = 0;
    int32_t maskWanted_ = 1;
    displayManager* display_ = nullptr; // owned; made on first use
};
