// FoXrtItem: the media item that the engine's documents hold (class 0x1181; the class registry
// also makes it for every stored media class from 0x840 to 0x87F). Beside VqXrtItem it answers
// the property requests the engine's exports send to media items (size and location locks,
// export formats, stored format, export of its data, hotspot creation), sets browse-mode
// cursors, places new hotspot links on its picture and tells the host when a sound or MIDI
// device is busy (event 301).
// Threads: the user-interface thread.
#pragma once

#include "vq_xrt_item.h"

#include <cstdint>

class foCreatorDestroyerProp;

class FoXrtItem : public VqXrtItem {
public:
    static constexpr int32_t kClassId = 0x1181;
    static constexpr int16_t kResourceFailureEvent = 301;

    FoXrtItem() = default;
    // The hotspot offsets start again at 0.
    FoXrtItem(const FoXrtItem& other) : VqXrtItem(other) {}
    ~FoXrtItem() override = default;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // A click never selects the media item itself.
    int IsSelectable() override { return 0; }
    // 128: media items.
    int32_t GetRequestMask(int32_t flag) override;
    // After VqXrtItem: class 3 (0x04, 0x08, 0x20, 0x40), class 4 export (0x02 set) and class
    // 104 hotspot creation (0x01).
    bool HandleRequest(PropertyRequest& request) override;
    // Browse cursors on mouse moves in a read-only document; the tracker on a button press.
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    // The parent item.
    VqItem* GetSelectionProxy() override;
    // The move tracker of the hotspots: for a press on the front-most child, when it is
    // selected in the item's engine document and that document is not read-only, a tracker
    // (the engine services' NewHotspotMoveTracker; caller owns it) moving the selection; else
    // null.
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;
    // Host event 301 without data, through the document.
    void OnResourceFailure() override;

    // Puts a new hotspot link (a child of this item) at 70 % of the item's size, each new one
    // 10 % further right and down, starting again at the top left once it would leave the
    // picture; its edges become percentage hints.
    void PlaceNewHotspot(VqItem* hotspot) override;

    // The bit of the stored format in the export-format word: 3 -> 0x1, 10 -> 0x2, 12 -> 0x4,
    // 13 -> 0x8, others 0.
    static int32_t FormatBit(uint16_t format);
    int32_t GetHotspotOffsetX() const { return hotspotX_; }
    int32_t GetHotspotOffsetY() const { return hotspotY_; }

private:
    bool HandleMiscRequest(PropertyRequest& request);
    bool HandleExport(PropertyRequest& request);
    bool HandleHotspotCreation(PropertyRequest& request);
    // Appends a hotspot creation command for this item and the block's link to the block's
    // command list (fo_xrt_item_hotspot.cpp).
    void AddHotspotCreationCommand(foCreatorDestroyerProp& block);
    // The stream to export for the format code (new when made for the export: owned is set),
    // or null.
    VqStream* ExportStream(uint16_t format, bool& owned);

    int32_t hotspotX_ = 0;
    int32_t hotspotY_ = 0;
};
