// VqFoItemFactory: the item factory of the engine's documents. It asks the host (event 200,
// with a MediaConversionSettings record the host may change) how pictures, sounds and MIDI
// are compressed, wraps converted media in a media item, and puts every new item that is not a
// container into a new frame container; an adopted container keeps its place but gets fixed
// edges and sizes where it had relative ones.
//
// Bound to its document's handle (not owned; may be null): without a handle or a document the
// host counts as refusing every conversion, which keeps BMP, JPEG and GIF pictures unconverted.
// Threads: the user-interface thread.
#pragma once

#include "vq_item_factory.h"

#include <cstdint>

class foContainer;
class foDocumentDefaults;
class VqFrameContainer;
class VqKitText;
class VqXrtItem;
struct MediaConversionSettings;

class VqFoItemFactory : public VqItemFactory {
public:
    explicit VqFoItemFactory(foDocumentDefaults* handle);
    ~VqFoItemFactory() override = default;

    // A container: PrepareContainer, and the container is the answer. Any other item: a new
    // frame adopts it and is prepared for media or text; the frame is the answer. On an
    // exception the frame and the item are deleted.
    VqItem* PrepareItem(VqItem* item) override;
    // CompressToXrt, then a new media item over the media at stream index 0 inside a new frame
    // sized around it; the frame is the answer. Null when the compression gave none; on an
    // exception nothing made here is left.
    VqItem* Convert(VqStream* stream, uint16_t format) override;
    // Pictures, sounds and MIDI ask the host first (event 200). A refused picture of format
    // 10, 12 or 13 is copied unconverted; other refusals give null with code 2. A failed
    // picture run keeps the compressor's status (GetLastCompressorStatus). Other formats: the
    // base's answer.
    VqMemoryStream* CompressToXrt(VqStream* stream, uint16_t format) override;

    // ---- Own virtual operations ----
    // The frame around a text: resolutions, the text's edges fixed at 0, the document's
    // text-frame defaults without caption or kept aspect.
    virtual void PrepareTextFrame(VqFrameContainer* frame, VqKitText* text);
    // The frame around a media item: resolutions, the item's edges fixed at 0, the document's
    // frame defaults without caption, keeping the aspect of an image; a sound or MIDI item gets
    // no border and sits centred at its own size.
    virtual void PrepareMediaFrame(VqFrameContainer* frame, VqXrtItem* item);
    // Resolutions; relative horizontal or vertical edges become an absolute start and a size
    // resolved against the container's current bounds.
    virtual void PrepareContainer(foContainer* container);

    // The status of the last picture run (0 after a success or before any).
    int32_t GetLastCompressorStatus() const { return lastStatus_; }
    foDocumentDefaults* GetDocumentHandle() const { return handle_; }

private:
    // Event 200 through the document's host: nonzero lets the conversion go on. 0 without a
    // document. The error code is kept across the call, so a host that imports again from its
    // callback cannot leave another operation's code in this one.
    int32_t AskHost(MediaConversionSettings& settings);
    // Gives the item a screen-resolution attribute with the factory's resolutions.
    void SetResolution(VqItem& item) const;

    int32_t lastStatus_ = 0;
    foDocumentDefaults* handle_; // not owned
};
