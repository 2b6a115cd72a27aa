// VqImageTiler (class 0x7C0): a document's background picture, repeated over the view.
//
// The tiler keeps the picture's stream (a VqSharedStream it is attached to as a user), its tile
// size, a background colour for what the picture leaves uncovered and the stratum of the
// background in timed playback. It draws through a VqTiledImage that it owns and makes on
// demand. The document that shows it is its owner, used for unit conversion and redraws.
//
// The document reaches the tiler only through its virtual slots and the inline accessors
// below, so the document's code needs nothing of the media library at link time; documents
// make tilers through the class registry.
//
// A liveness block tells commands that hold the tiler whether it still exists.
// Threads: the user-interface thread.
#pragma once

#include "vq_object.h"
#include "vq_point.h"
#include "vq_rect.h"
#include "vq_reference.h"
#include "vq_tiled_image.h"

#include <cstdint>

class VqFileSpec;
class VqItem;
class foDocument;
class VqSharedStream;
class VqStream;
class VqWindow;

// What a command holds to learn whether its tiler still exists.
struct VqImageTilerLiveness {
    class VqImageTiler* tiler; // null once the tiler is destroyed
    uint32_t counts;           // the tiler's own (while it lives) and one per holder

    void AddRef() { ++counts; }
    void Release() {
        if (--counts == 0)
            delete this;
    }
};

class VqImageTiler : public VqObject {
public:
    static constexpr int32_t kClassId = 0x7C0;
    static constexpr uint32_t kDefaultColor = 0xFFFFFF;

    // No picture (the factory's form).
    VqImageTiler();
    // Shows stream (see SetImageStream); null: no picture.
    explicit VqImageTiler(VqStream* stream);
    // Shares other's stream; the tile size, colour and stratum are copied, the owner is not.
    VqImageTiler(const VqImageTiler& other);
    VqImageTiler& operator=(const VqImageTiler&) = delete;
    // Clears the liveness block, deletes the tiled image and leaves the stream.
    ~VqImageTiler() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Stored tile width and height (stored units), then the stratum byte (read only for archive
    // versions below 2 or above 135).
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // The stream reference (written: the stream beneath the shared stream).
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    void WriteReferencedObjects(VqArchive& archive) override;
    // After a load: the tile size in pixels and a shared stream over the loaded stream.
    void ResolveAfterLoad(VqArchive& archive) override;

    // ---- Own slots ----
    // The stream changed: waiting until it is complete; then the owner redraws.
    void OnStreamChanged(void* change) override;
    // Tiles the picture over rect (window coordinates), or fills it with the background colour
    // while the picture is not ready.
    virtual void Draw(VqWindow& window, const VqRect& rect);
    // Shows another stream (a stream that is not shared is wrapped in a new VqSharedStream).
    virtual void SetImageStream(VqStream* stream);
    // No picture any more: the tiled image goes, the stream is left.
    virtual void ClearImage();
    // The length of the picture's stream (0 without one).
    virtual uint32_t GetDataSize();
    // Redraws the owner's whole view.
    virtual void InvalidateOwner();
    // A tiled image exists and the stream is complete.
    virtual int IsReady();
    // The document that shows the tiler (not owned; may be null).
    virtual void SetOwner(VqItem* owner);
    // Shows the picture of file, loaded for document (see LoadBackgroundImage); 0 when the file
    // holds no picture the tiler can show, and then nothing changed.
    virtual int LoadImageFile(const VqFileSpec& file, foDocument* document);

    // ---- Accessors ----
    // The tiles align to origin (window coordinates of the document's top-left).
    void SetOrigin(const VqPoint& origin) {
        origin_ = origin;
        if (tiledImage_)
            tiledImage_->SetOrigin(origin);
    }
    // The colour of what the picture leaves uncovered (passed on; the block is made again).
    void SetBackgroundColor(uint32_t color) {
        color_ = color;
        if (tiledImage_)
            tiledImage_->SetBackgroundColor(color);
    }
    uint32_t GetBackgroundColor() const { return color_; }
    int8_t GetStratum() const { return stratum_; }
    // Negative values are ignored.
    void SetStratum(int32_t stratum) {
        if (stratum >= 0)
            stratum_ = static_cast<int8_t>(stratum);
    }
    VqItem* GetOwner() const { return owner_; }
    VqTiledImage* GetTiledImage() const { return tiledImage_; }
    VqSharedStream* GetSharedStream() const;
    // The tiled image's stored format: 3, 10, 12, 13; 0 without a tiled image.
    uint16_t GetImageFormat() const;
    VqPoint GetTileSize() const { return VqPoint(tileWidth_, tileHeight_); }
    int IsWaiting() const { return waiting_; }
    // The liveness block with one count for the caller.
    VqImageTilerLiveness* AcquireLiveness();

private:
    void MakeTiledImage();

    VqStreamRef stream_;                 // the shared stream; the tiler is attached as a user
    bool attached_ = false;              // the tiler holds a share of stream_ as its user
    VqTiledImage* tiledImage_ = nullptr; // owned; made on demand
    VqItem* owner_ = nullptr;            // not owned
    int32_t tileWidth_ = 0;              // pixels; 0 until known
    int32_t tileHeight_ = 0;
    uint32_t color_ = kDefaultColor;
    int32_t waiting_ = 0;     // after a load, until the stream is complete
    int32_t storedWidth_ = 0; // stored units, as read
    int32_t storedHeight_ = 0;
    int8_t stratum_ = 0;
    VqPoint origin_;
    VqImageTilerLiveness* liveness_ = nullptr; // one count held; made on first demand
};

// Holds a tiler through its liveness block: Get answers null once the tiler is gone.
class VqImageTilerHold {
public:
    explicit VqImageTilerHold(VqImageTiler* tiler)
        : block_(tiler ? tiler->AcquireLiveness() : nullptr) {}
    VqImageTilerHold(const VqImageTilerHold&) = delete;
    VqImageTilerHold& operator=(const VqImageTilerHold&) = delete;
    ~VqImageTilerHold() {
        if (block_)
            block_->Release();
    }
    VqImageTiler* Get() const { return block_ ? block_->tiler : nullptr; }

private:
    VqImageTilerLiveness* block_;
};
