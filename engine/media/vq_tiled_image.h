// VqTiledImage (class 0x801): the media item a background tiler draws with. Its bounds are the
// area to cover; it repeats its picture from the origin in tiles of the stored or natural size.
//
// Small tiles (100 pixels or less on a side) and pictures with transparency are first drawn into
// a block of whole tiles of about 200 x 200 pixels, so that a window is covered with few blits;
// the block is made again only when the stream or the background colour changes.
//
// Threads: the user-interface thread.
#pragma once

#include "vq_point.h"
#include "vq_rect.h"
#include "vq_xrt_item.h"

#include <cstdint>

class VqDDBitmap;
struct HBITMAP__;

class VqTiledImage : public VqXrtItem {
public:
    static constexpr int32_t kClassId = 0x801;
    static constexpr uint32_t kInitialColor = 0x10000;
    // The side a block of tiles aims at.
    static constexpr int32_t kBlockSide = 200;

    VqTiledImage();
    // Keeps the origin; no block, tile size 0, colour 0x10000 and the probe to run again.
    VqTiledImage(const VqTiledImage& other);
    ~VqTiledImage() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Incomplete notices only reach the item part; complete ones the media item's handling.
    void OnStreamChanged(void* change) override;
    // The whole window.
    void Invalidate(int erase, const VqRect* rect) override;
    int IsVisible(VqWindow& window) override;
    // After the item's: tile size 0, block deleted, probe to run again.
    void SetStream(VqStream* stream, int32_t index) override;
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // A background has no hotspots.
    void PlaceNewHotspot(VqItem*) override {}

    void SetOrigin(const VqPoint& origin) { origin_ = origin; }
    VqPoint GetOrigin() const { return origin_; }
    // A new colour makes the block again on the next draw.
    void SetBackgroundColor(uint32_t color) {
        if (color != color_)
            blockStale_ = 1;
        color_ = color;
    }
    uint32_t GetBackgroundColor() const { return color_; }
    // Tile size in pixels; 0 uses the picture's natural size.
    void SetTileSize(const VqPoint& size) {
        tileWidth_ = size.x;
        tileHeight_ = size.y;
    }
    // The tile size drawing uses: the block's when there is one, else the stored one, else the
    // natural size.
    VqPoint GetDrawnTileSize();
    HBITMAP__* GetBlock() const;
    VqPoint GetBlockSize() const { return blockSize_; }

    // Covers area (window coordinates) with tiles aligned to the origin, cut to the window's
    // bounds; reports the area to the record as painted.
    void DrawTiles(VqWindow& window, const VqRect& area, VqItemUpdateInfo* record);
    // Draws whole tiles into a new block of at most about 200 x 200 pixels (at least one tile),
    // painted in an offscreen buffer of the screen's format, whatever device the tiles are then
    // copied to. No block is kept when the display failed while drawing them.
    void BuildBlock();

private:
    void DropBlock();

    VqDDBitmap* block_ = nullptr; // owned; the offscreen buffer's bitmap
    VqPoint blockSize_;
    int32_t blockStale_ = 0; // the colour changed since the block was made
    int32_t probe_ = 1;      // the first draw looks at the picture
    int32_t needsBlock_ = 1; // the picture has transparency (or none yet): tiles go in a block
    VqPoint origin_;
    int32_t tileWidth_ = 0;
    int32_t tileHeight_ = 0;
    uint32_t color_ = kInitialColor;
};
