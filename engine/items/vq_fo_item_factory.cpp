/*
 * Turns media streams into framed items and prepares existing items for use in a document. Convert
 * compresses a stream with the host's consent, puts the result in a media item and sizes a new
 * frame around it. PrepareItem adjusts a container in place and puts any other item in a new
 * frame. Both paths share the media frame set-up, and both guard unfinished items so that an
 * exception deletes them.
 */
#include "vq_fo_item_factory.h"

#include "fo_container.h"
#include "fo_document.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_geometry_prop.h"
#include "vq_geometry_record.h"
#include "vq_kit_text.h"
#include "vq_media_conversion.h"
#include "vq_memory_stream.h"
#include "vq_request_commands.h"
#include "vq_screen_attributes.h"
#include "vq_xrt_item.h"

namespace {
// The third value of the screen-resolution attribute of every item the factory makes.
constexpr int32_t kResolutionThird = 8;

// Holds one attachment on a stream for a scope, so the stream lives while it is being handed
// to an item and goes with its last holder whether or not the item took it.
class StreamHold {
public:
    // The stream must not be null: it is used at once, here and in the destructor.
    explicit StreamHold(VqStream* stream) : stream_(stream) { stream_->AttachShared(nullptr); }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;
    ~StreamHold() { stream_->DetachShared(nullptr); }

private:
    VqStream* stream_;
};

// Deletes an item the factory made, with its frame: the frame takes the item with it once it
// holds it. Release keeps both.
class MadeItems {
public:
    MadeItems(VqItem* item) : item_(item) {}
    MadeItems(const MadeItems&) = delete;
    MadeItems& operator=(const MadeItems&) = delete;
    ~MadeItems() {
        // An item already inside the frame is deleted with it, so its pointer is cleared first to
        // avoid a second delete. If the failure came before the item was added, the two are
        // deleted separately.
        if (frame_ && item_ && item_->GetParent(0) == frame_)
            item_ = nullptr;
        delete frame_;
        delete item_;
    }
    void SetFrame(VqItem* frame) { frame_ = frame; }
    void Release() { item_ = frame_ = nullptr; }

private:
    // Both pointers are null after Release, which makes the destructor do nothing.
    VqItem* item_;
    VqItem* frame_ = nullptr;
};
} // namespace

VqFoItemFactory::VqFoItemFactory(foDocumentDefaults* handle) : handle_(handle) {}

int32_t VqFoItemFactory::AskHost(MediaConversionSettings& settings) {
    // Without a defaults handle or a document there is nobody to ask, and the 0 returned counts as
    // a refusal with the callers.
    foDocument* document = handle_ ? handle_->document : nullptr;
    if (!document)
        return 0;
    // The factory's error is saved and put back around the call, so an error set while the host
    // runs does not replace it. The settings go by address, so values the host changes there are
    // the ones the callers go on to use.
    const int32_t error = GetError();
    const int32_t answer =
        document->NotifyHost(static_cast<int16_t>(ENGINE_EVENT_CONVERT_MEDIA), &settings);
    SetError(error);
    return answer;
}

void VqFoItemFactory::SetResolution(VqItem& item) const {
    item.SetAttribute(new VqScreenResolutionAttribute(resolutionX, resolutionY, kResolutionThird));
}

// ---- Conversion ----

VqMemoryStream* VqFoItemFactory::CompressToXrt(VqStream* stream, uint16_t format) {
    if (!stream)
        throw VqNullObject();
    int32_t status = 0;
    // Pictures and sounds are compressed here after the host agrees. MIDI needs the host's consent
    // too but is converted by the base class, which also takes the remaining formats without
    // asking.
    if (IsPictureFormat(format)) {
        MediaConversionSettings settings = DefaultPictureSettings();
        // Refusal has two outcomes: the three formats below return a new stream and set no error,
        // while other pictures return null with kConversionRefused.
        if (!AskHost(settings)) {
            // A refused BMP, JPEG or GIF stays a picture the player shows as it is.
            if (format == kFormatBmp || format == kFormatJpeg || format == kFormatGif)
                return new VqMemoryStream(*stream);
            SetError(kConversionRefused);
            return nullptr;
        }
        VqMemoryStream* media =
            RunCompressor(GetEngineServices().NewImageCompressor(
                              stream, format, CompressorPictureMethod(settings.pictureMethod),
                              settings.pictureQuality),
                          status);
        // The status is recorded on success as well as on failure; the error is set only when no
        // stream came back.
        lastStatus_ = status;
        if (!media)
            SetError(PictureStatusError(status));
        return media;
    }
    if (IsSoundFormat(format)) {
        MediaConversionSettings settings = DefaultSoundSettings();
        if (!AskHost(settings)) {
            SetError(kConversionRefused);
            return nullptr;
        }
        VqMemoryStream* media =
            RunCompressor(GetEngineServices().NewAudioCompressor(
                              stream, CompressorSoundMethod(settings.soundMethod),
                              settings.soundValueA, settings.soundValueB),
                          status);
        if (!media)
            SetError(SoundStatusError(status));
        return media;
    }
    if (format == kFormatMidi) {
        MediaConversionSettings settings = DefaultMidiSettings();
        // Only the answer matters here; the settings are not passed on to the base class.
        if (!AskHost(settings)) {
            SetError(kConversionRefused);
            return nullptr;
        }
    }
    return VqItemFactory::CompressToXrt(stream, format);
}

VqItem* VqFoItemFactory::Convert(VqStream* stream, uint16_t format) {
    VqMemoryStream* media = CompressToXrt(stream, format);
    if (!media)
        return nullptr;
    // Taken after the null check because the hold uses the stream immediately. It is declared
    // before the item guard, so on failure the items are destroyed first and this hold on the
    // stream is dropped last.
    StreamHold hold(media);

    VqXrtItem* item = GetEngineServices().NewFoXrtItem();
    if (!item)
        throw VqNullObject();
    MadeItems made(item);
    SetResolution(*item);
    item->SetStream(media, 0);

    auto* frame = new VqFrameContainer();
    made.SetFrame(frame);
    // The frame is prepared before the item becomes its child, the reverse of PrepareItem. Until
    // AddChild has run, the guard still treats the two as separate.
    PrepareMediaFrame(frame, item);
    frame->AddChild(item);

    // The frame is sized from the inside out: the item's bounds give its content rectangle, and
    // the frame's outer rectangle is worked out around that.
    VqRect bounds;
    item->GetBounds(bounds);
    VqRect content;
    item->GetContentRect(bounds, content);
    VqRect outer;
    frame->GetOuterRect(content, outer);
    frame->SetBounds(outer, 1, 0);
    made.Release();
    return frame;
}

// ---- Preparation ----

VqItem* VqFoItemFactory::PrepareItem(VqItem* item) {
    if (!item)
        return nullptr;
    // From here the item belongs to this call: if preparation throws, the caller's item is
    // deleted. On success the guard lets go and the result is returned.
    MadeItems made(item);
    if (auto* container = dynamic_cast<foContainer*>(item)) {
        PrepareContainer(container);
        made.Release();
        return container;
    }
    // An item that is neither media nor text still gets a frame, but no resolution, hints or
    // style.
    auto* frame = new VqFrameContainer();
    made.SetFrame(frame);
    frame->AddChild(item);
    if (auto* media = dynamic_cast<VqXrtItem*>(item))
        PrepareMediaFrame(frame, media);
    else if (auto* text = dynamic_cast<VqKitText*>(item))
        PrepareTextFrame(frame, text);
    made.Release();
    return frame;
}

void VqFoItemFactory::PrepareTextFrame(VqFrameContainer* frame, VqKitText* text) {
    SetResolution(*frame);
    SetResolution(*text);
    text->SetGeometryHintValues(VqGeometryHint::kAbsolute, 0, 0, 0, 0, 1, 0);
    ContainerStyle style;
    GetEngineServices().GetTextFrameCreationDefaults(handle_, style);
    // All mask bits are set after the defaults are fetched, so the whole record is applied,
    // including the fields overridden below, whatever mask the defaults carried.
    style.requestMask = 0xFFFFFFFFu;
    style.captionPosition = 3;
    style.keepAspectRatio = 0;
    frame->ApplyStyle(style);
}

void VqFoItemFactory::PrepareMediaFrame(VqFrameContainer* frame, VqXrtItem* item) {
    SetResolution(*frame);
    SetResolution(*item);
    item->SetGeometryHintValues(VqGeometryHint::kAbsolute, 0, 0, 0, 0, 1, 0);
    ContainerStyle style;
    GetEngineServices().GetFrameCreationDefaults(handle_, style);
    style.requestMask = 0xFFFFFFFFu;
    style.captionPosition = 3;
    // Decides between the two looks: with an image the aspect ratio is kept, without one the item
    // becomes a borderless button.
    const int32_t image = item->HasImage(nullptr);
    style.keepAspectRatio = image ? 1 : 0;
    if (!image) {
        // Sound and MIDI show as a button of their own size, centred, without a border.
        style.borderSides = 0;
        VqPoint size;
        item->GetSize(size);
        // These hints replace the absolute ones set above. For an item of 32 by 24, left and top
        // are 50 percent, right is a size of 32 and bottom a size of 24.
        const VqGeometryHint left(VqGeometryHint::kPercent, 50);
        const VqGeometryHint top(VqGeometryHint::kPercent, 50);
        const VqGeometryHint right(VqGeometryHint::kSize, size.x);
        const VqGeometryHint bottom(VqGeometryHint::kSize, size.y);
        item->SetGeometryHints(left, top, right, bottom, 1, 1);
    }
    // The size is read before the style is applied and requested again afterwards, so the item is
    // asked for the size it had before the style.
    VqPoint size;
    item->GetSize(size);
    frame->ApplyStyle(style);
    item->RequestSize(size, 1, 0, nullptr);
}

void VqFoItemFactory::PrepareContainer(foContainer* container) {
    SetResolution(*container);
    VqGeometryHint left, top, right, bottom;
    container->GetGeometryHints(left, top, right, bottom);
    GeometryRecord record;
    // A horizontal pair without a size on either side is changed to an absolute left and a size on
    // the right. If one side is already a size, the pair is left alone.
    if (left.kind != VqGeometryHint::kSize && right.kind != VqGeometryHint::kSize) {
        record.leftKind = VqGeometryHint::kAbsolute;
        record.rightKind = VqGeometryHint::kSize;
        record.asked |= VqGeometryProp::kLeftKind | VqGeometryProp::kRightKind;
    }
    // The vertical rule is the same, except that an anchored top is converted even when the bottom
    // is already a size.
    if (top.kind == VqGeometryHint::kAnchored ||
        (top.kind != VqGeometryHint::kSize && bottom.kind != VqGeometryHint::kSize)) {
        record.topKind = VqGeometryHint::kAbsolute;
        record.bottomKind = VqGeometryHint::kSize;
        record.asked |= VqGeometryProp::kTopKind | VqGeometryProp::kBottomKind;
    }
    // With neither pair to convert, the container keeps its hints untouched.
    if (!record.asked)
        return;
    VqGeometryProp block;
    GeometryRecordToProp(record, block);
    // The asked bits limit the change to the pairs chosen above. The hints read earlier go in as
    // the starting point, and the same four are then stored in the container.
    ResolveGeometryProp(container, block, left, top, right, bottom, false);
    container->SetGeometryHints(left, top, right, bottom, 0, 0);
}
