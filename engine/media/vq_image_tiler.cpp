/*
 * Repeats a picture over a rectangle and stores or loads the reference to its stream.
 * SetImageStream attaches the tiler to a shared stream and makes the tiled image at once; after a
 * load, Draw makes it once the stream is no longer waited for. Loading goes from SerializeBody,
 * which keeps sizes in stored units, through SerializeMembers, which reads the reference, to
 * ResolveAfterLoad, which yields pixels and an attached stream. attached_ tells whether stream_ is
 * really held, and waiting_ keeps drawing to the plain colour.
 */
#include "vq_image_tiler.h"

#include "background_image_loader.h"
#include "display_manager.h"
#include "stream_info.h"
#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_item.h"
#include "vq_memory_stream.h"
#include "vq_stream_notice.h"
#include "vq_stream_surrogate.h"
#include "vq_units.h"
#include "vq_window.h"

#include <new>

namespace {

VqObject* CreateImageTiler(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqImageTiler();
}
const ClassInfo gImageTilerClass(ClassKey(VqImageTiler::kClassId), CreateImageTiler);

// Tiles larger than any item are taken as unknown: the picture's own size is used instead.
int32_t SaneSide(int32_t pixels) {
    // 0 is what MakeTiledImage takes as a size not yet known.
    return pixels >= 1 && pixels <= VqItem::kSizeLimit ? pixels : 0;
}

// Without an owner the screen's default resolution stands in, chosen per axis as the two may
// differ.
int32_t ToPixels(const VqItem* owner, int32_t units, bool horizontal) {
    if (owner)
        return horizontal ? owner->UnitsToPixelsX(units) : owner->UnitsToPixelsY(units);
    int32_t x = 0;
    int32_t y = 0;
    GetDefaultScreenResolution(x, y);
    return UnitsToPixels(units, horizontal ? x : y);
}

int32_t ToUnits(const VqItem* owner, int32_t pixels, bool horizontal) {
    if (owner)
        return horizontal ? owner->PixelsToUnitsX(pixels) : owner->PixelsToUnitsY(pixels);
    int32_t x = 0;
    int32_t y = 0;
    GetDefaultScreenResolution(x, y);
    return PixelsToUnits(pixels, horizontal ? x : y);
}

} // namespace

VqImageTiler::VqImageTiler() = default;

VqImageTiler::VqImageTiler(VqStream* stream) {
    if (stream)
        SetImageStream(stream);
}

VqImageTiler::VqImageTiler(const VqImageTiler& other)
    : VqObject(other), tileWidth_(other.tileWidth_), tileHeight_(other.tileHeight_),
      color_(other.color_), storedWidth_(other.storedWidth_), storedHeight_(other.storedHeight_),
      stratum_(other.stratum_), origin_(other.origin_) {
    // The copy attaches as a user of its own, so either tiler can leave the stream without
    // affecting the other's share. The tiled image is not copied; the copy makes one when it is
    // first drawn.
    if (VqSharedStream* shared = other.GetSharedStream()) {
        shared->AttachShared(this);
        stream_.SetObject(shared);
        attached_ = true;
    }
}

VqImageTiler::~VqImageTiler() {
    // The block may outlive the tiler, so the pointer is cleared before the tiler gives up its
    // count. With one holder the count goes from 2 to 1, the holder reads null, and its own
    // Release deletes the block.
    if (liveness_) {
        liveness_->tiler = nullptr;
        liveness_->Release();
    }
    // The tiled image goes first, because it was set up on the stream that is let go below.
    delete tiledImage_;
    tiledImage_ = nullptr;
    if (VqSharedStream* shared = GetSharedStream()) {
        stream_.SetObject(nullptr);
        // An exception leaving a destructor would end the program.
        try {
            shared->DetachShared(this);
        } catch (...) {
            // A stream that cannot let go is left to its other users.
        }
    }
}

VqObject* VqImageTiler::Clone() const {
    return new VqImageTiler(*this);
}

const ClassInfo& VqImageTiler::GetClassInfo() const {
    return gImageTilerClass;
}

VqImageTilerLiveness* VqImageTiler::AcquireLiveness() {
    // A new block starts at 1 for the tiler itself; AddRef then adds the caller's count, so the
    // first caller gets a block at 2.
    if (!liveness_)
        liveness_ = new VqImageTilerLiveness{this, 1};
    liveness_->AddRef();
    return liveness_;
}

VqSharedStream* VqImageTiler::GetSharedStream() const {
    // Between a read and its resolve pass the reference names a stream of the archive that the
    // tiler holds no share of, and that may be gone by now.
    return attached_ ? dynamic_cast<VqSharedStream*>(stream_.GetObject()) : nullptr;
}

uint16_t VqImageTiler::GetImageFormat() const {
    return tiledImage_ ? tiledImage_->GetDisplayManager()->GetStreamInfo().GetFormat() : 0;
}

// ---- The picture ----

void VqImageTiler::SetImageStream(VqStream* stream) {
    // This also sets the tile size to 0, so the new picture does not inherit the size of the old
    // one.
    ClearImage();
    if (!stream)
        return;
    auto* shared = dynamic_cast<VqSharedStream*>(stream);
    if (!shared)
        shared = new VqSharedStream(stream, 0);
    shared->AttachShared(this);
    stream_.SetObject(shared);
    attached_ = true;
    MakeTiledImage();
}

void VqImageTiler::MakeTiledImage() {
    if (tiledImage_)
        return;
    VqSharedStream* shared = GetSharedStream();
    if (!shared)
        return;
    // The member is set only after SetStream succeeds. If that throws, the half-made image is
    // deleted and tiledImage_ stays null, so a later call can try again.
    auto* image = new VqTiledImage();
    try {
        image->SetStream(shared, 0);
    } catch (...) {
        delete image;
        throw;
    }
    tiledImage_ = image;
    image->SetBackgroundColor(color_);
    image->SetOrigin(origin_);
    // A size that came from a load takes precedence over the picture's natural size; both sides
    // must be known for it to count.
    if (tileWidth_ >= 1 && tileHeight_ >= 1) {
        image->SetTileSize(VqPoint(tileWidth_, tileHeight_));
    } else if (image->HasImage()) {
        // No size known yet: the picture's own.
        VqPoint natural;
        image->GetDisplayManager()->GetNaturalSize(natural);
        tileWidth_ = SaneSide(natural.x);
        tileHeight_ = SaneSide(natural.y);
    }
}

void VqImageTiler::ClearImage() {
    delete tiledImage_;
    tiledImage_ = nullptr;
    if (VqSharedStream* shared = GetSharedStream()) {
        stream_.SetObject(nullptr);
        // Cleared before detaching, so that even if DetachShared throws, the tiler no longer
        // claims a share. The local pointer is needed because GetSharedStream answers null from
        // here on.
        attached_ = false;
        shared->DetachShared(this);
    }
    tileWidth_ = tileHeight_ = 0;
}

uint32_t VqImageTiler::GetDataSize() {
    VqSharedStream* shared = GetSharedStream();
    return shared ? shared->Length() : 0;
}

void VqImageTiler::SetOwner(VqItem* owner) {
    owner_ = owner;
}

int VqImageTiler::LoadImageFile(const VqFileSpec& file, foDocument* document) {
    VqMemoryStream* stream = LoadBackgroundImage(file, document);
    // Returns before SetImageStream, which would clear the picture now shown.
    if (!stream)
        return 0;
    try {
        SetImageStream(stream);
    } catch (...) {
        // SetImageStream can throw after attaching, while the tiled image is made. The shared
        // stream then still uses the loaded stream, so it is deleted only when no attachment
        // exists.
        if (!GetSharedStream())
            delete stream;
        throw;
    }
    return 1;
}

void VqImageTiler::InvalidateOwner() {
    if (owner_)
        owner_->Invalidate(0, nullptr);
}

int VqImageTiler::IsReady() {
    return tiledImage_ && !waiting_ ? 1 : 0;
}

void VqImageTiler::OnStreamChanged(void* change) {
    const VqStreamNotice* notice = VqStreamNotice::From(change);
    // A change without a recognizable notice counts as incomplete: the plain colour is drawn until
    // a complete notice arrives and causes a redraw.
    const bool complete = notice && notice->complete;
    waiting_ = complete ? 0 : 1;
    if (complete)
        InvalidateOwner();
}

// ---- Drawing ----

void VqImageTiler::Draw(VqWindow& window, const VqRect& rect) {
    // Reached after a load or in a copy, where a stream may be attached without an image. If there
    // is no stream either, IsReady answers 0 and the colour fills the rectangle.
    if (!waiting_ && !tiledImage_)
        MakeTiledImage();
    if (IsReady()) {
        tiledImage_->SetBackgroundColor(color_);
        tiledImage_->SetBounds(rect, 0, 0);
        tiledImage_->Draw(window);
        return;
    }
    FillSolidRect(window.GetDC(), rect, color_);
}

// ---- Archive ----

void VqImageTiler::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
    if (archive.IsLoading()) {
        // Kept in stored units, as the conversion depends on the owner and is left to
        // ResolveAfterLoad.
        storedWidth_ = archive.ReadVarInt(0);
        storedHeight_ = archive.ReadVarInt(0);
        const uint16_t archiveVersion = archive.GetVersion();
        stratum_ = 0;
        // Versions 2 to 135 carry no such byte; reading one from version 100, say, would shift all
        // that follows. The stratum then stays 0.
        if (archiveVersion < 2 || archiveVersion > 135) {
            uint8_t stratum = 0;
            archive.Read(&stratum, 1);
            stratum_ = static_cast<int8_t>(stratum);
        }
        // Keeps Draw from making an image before the reference is resolved.
        waiting_ = 1;
        return;
    }
    archive.WriteVarInt(ToUnits(owner_, tileWidth_, true), 0);
    archive.WriteVarInt(ToUnits(owner_, tileHeight_, false), 0);
    const uint8_t stratum = static_cast<uint8_t>(stratum_);
    archive.Write(&stratum, 1);
}

void VqImageTiler::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqObject::SerializeMembers(archive, version);
    if (archive.IsLoading()) {
        ArchiveReadReference(archive, stream_);
        return;
    }
    VqSharedStream* shared = GetSharedStream();
    // The stream beneath is named, not the shared wrapper, which the reader makes anew.
    // WriteReferencedObjects must write this same object, so that the reference has something to
    // resolve to.
    VqStreamRef target(shared ? shared->GetTarget() : nullptr);
    ArchiveWriteReference(archive, target);
}

void VqImageTiler::WriteReferencedObjects(VqArchive& archive) {
    VqObject::WriteReferencedObjects(archive);
    if (VqSharedStream* shared = GetSharedStream())
        archive.WriteObject(shared->GetTarget());
}

void VqImageTiler::ResolveAfterLoad(VqArchive& archive) {
    VqObject::ResolveAfterLoad(archive);
    if (!archive.IsLoading())
        return;
    tileWidth_ = SaneSide(ToPixels(owner_, storedWidth_, true));
    tileHeight_ = SaneSide(ToPixels(owner_, storedHeight_, false));
    // Streams of a choreographed document arrive after the document; others are whole now.
    waiting_ = archive.GetKind() == VqArchive::kChoreography ? 1 : 0;
    stream_.Resolve(0);
    // Only a stream can be the picture, whatever the file names.
    VqStream* loaded = dynamic_cast<VqStream*>(stream_.GetObject());
    // Emptied first, so that an object of another kind leaves the tiler with no picture instead of
    // a reference it cannot use.
    stream_.SetObject(nullptr);
    if (!loaded)
        return;
    auto* shared = dynamic_cast<VqSharedStream*>(loaded);
    // A stream that is already shared is joined as it is, not wrapped a second time.
    if (!shared)
        shared = new VqSharedStream(loaded, 0);
    shared->AttachShared(this);
    stream_.SetObject(shared);
    // From here on GetSharedStream answers the stream. No tiled image is made yet, since the data
    // may still be arriving; the first Draw after waiting ends does it.
    attached_ = true;
}
