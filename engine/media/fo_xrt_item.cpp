/*
 * Connects a media item to its host document: it answers property requests about locks, formats,
 * export and hotspots, reacts to the mouse, and spreads new hotspots over the picture.
 * HandleRequest and HandleEvent let the base class act first and then add their own part. The
 * format bits offered by HandleMiscRequest and the streams made by ExportStream describe the same
 * set of conversions from two sides, so a change to one usually needs the other.
 */
#include "fo_xrt_item.h"

#include "fo_document.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_stream.h"
#include "vq_temp_stream_attacher.h"

#include <new>

namespace {
VqObject* CreateFoXrtItem(uint16_t* version) {
    *version = 0;
    // Gives null when memory runs out instead of throwing, so the creator's caller has to expect
    // null.
    return new (std::nothrow) FoXrtItem();
}
const ClassInfo gFoXrtItemClass(ClassKey(FoXrtItem::kClassId), CreateFoXrtItem);

constexpr int32_t kMediaKind = 128;
constexpr uint16_t kFormatBmp = 10;
constexpr int16_t kCursorArrow = 1;
constexpr int16_t kCursorPlay = 6;

// a * 100 / b * 100 in integer arithmetic, 0 when b is 0.
int32_t Hundredths(int32_t a, int32_t b) {
    if (b == 0)
        return 0;
    // Evaluated from left to right, which cuts to whole percent before scaling to hundredths: 1 of
    // 3 gives 100 / 3 = 33, then 3300. The 64-bit product keeps large sizes from overflowing.
    return static_cast<int32_t>(static_cast<int64_t>(a) * 100 / b * 100);
}
} // namespace

VqObject* FoXrtItem::Clone() const {
    return new FoXrtItem(*this);
}

const ClassInfo& FoXrtItem::GetClassInfo() const {
    return gFoXrtItemClass;
}

int32_t FoXrtItem::GetRequestMask(int32_t) {
    return kMediaKind;
}

VqItem* FoXrtItem::GetSelectionProxy() {
    return GetParent(0);
}

// Maps a stored format code to its bit in the export and stored format masks; a code without a bit
// gives 0 and so adds nothing to a mask.
int32_t FoXrtItem::FormatBit(uint16_t format) {
    switch (format) {
    case 3:
        return 0x1;
    case 10:
        return 0x2;
    case 12:
        return 0x4;
    case 13:
        return 0x8;
    default:
        return 0;
    }
}

// ---- Requests ----

bool FoXrtItem::HandleRequest(PropertyRequest& request) {
    bool answered = VqXrtItem::HandleRequest(request);
    if (!request.data)
        return answered;
    switch (request.requestClass) {
    case kRequestMisc:
        // The handler stands to the left of || so that it runs even when the base class has
        // already answered; swapped, it would be skipped in that case.
        return HandleMiscRequest(request) || answered;
    case kRequestImportExport:
        return HandleExport(request) || answered;
    case kRequestHyperlinkCreation:
        return HandleHotspotCreation(request) || answered;
    default:
        return answered;
    }
}

// Handles each asked bit on its own, so one request may combine several. Locks can be read and
// set, while the two format questions are answered for get requests only.
bool FoXrtItem::HandleMiscRequest(PropertyRequest& request) {
    auto& block = *static_cast<VqMiscProp*>(request.data);
    bool answered = false;
    if (block.asked & VqMiscProp::kSizeLocked) {
        if (request.get)
            block.Collect(VqMiscProp::kSizeLocked, block.sizeLocked, IsSizeLocked() ? 1 : 0);
        else
            SetAttribute(new VqLockSizeAttribute(block.sizeLocked, 1));
        answered = true;
    }
    if (block.asked & VqMiscProp::kLocationLocked) {
        if (request.get)
            block.Collect(VqMiscProp::kLocationLocked, block.locationLocked,
                          static_cast<int16_t>(IsLocationLocked()));
        else
            SetAttribute(
                new VqLockLocationAttribute(static_cast<int16_t>(block.locationLocked), 1));
        answered = true;
    }
    const bool flag10 = HasFlag10() != 0;
    if ((block.asked & VqMiscProp::kExportFormats) && request.get) {
        int32_t formats = 0;
        if (HasImage()) {
            formats |= FormatBit(GetStoredFormat());
            // BMP is offered as a conversion beside the stored format. A picture stored as 13
            // gives 0x8 | 0x2 = 0xA, or just 0x8 when flag 10 is set.
            if (!flag10)
                formats |= 0x2;
        }
        if (HasSound() && !flag10)
            formats |= 0x10000 | 0x1;
        if (HasMidi() && !flag10)
            formats |= 0x40000 | 0x1;
        // Merged with OR, so bits already in the block stay set.
        block.exportFormats |= formats;
        answered = true;
    }
    if ((block.asked & VqMiscProp::kStoredFormat) && request.get) {
        int32_t stored = 0;
        // A picture decides the answer even if the item also has sound; sound or MIDI alone gives
        // 1, and none of them 0.
        if (HasImage())
            stored = FormatBit(GetStoredFormat());
        else if (HasSound() || HasMidi())
            stored = 1;
        block.Collect(VqMiscProp::kStoredFormat, block.storedFormat, stored);
        answered = true;
    }
    return answered;
}

// Returns the item's own stream with owned false, or a newly made one with owned true that the
// caller must dispose of. Formats 3, 12 and 13 hand out the stored stream, 10 is converted unless
// already stored that way, and 17 and 29 are always produced anew. Null means no stream or an
// unsupported format.
VqStream* FoXrtItem::ExportStream(uint16_t format, bool& owned) {
    owned = false;
    VqStream* own = GetStream(0, 0);
    if (!own)
        return nullptr;
    switch (format) {
    case 3:
    case 12:
    case 13:
        return own;
    case kFormatBmp:
        if (GetStoredFormat() == kFormatBmp)
            return own;
        owned = true;
        return GetDataStream(kFormatBmp);
    case 17:
    case 29:
        owned = true;
        return GetDataStream(format);
    default:
        return nullptr;
    }
}

bool FoXrtItem::HandleExport(PropertyRequest& request) {
    auto& block = *static_cast<VqImportExportProp*>(request.data);
    if (request.get || !(block.asked & VqImportExportProp::kExport))
        return false;
    // Counts as answered without work: the export is already done, or there is no stream to write
    // to.
    if (block.done || !block.stream)
        return true;
    bool owned = false;
    VqStream* produced = ExportStream(block.exportFormat, owned);
    if (!produced)
        return true;
    // A stream made for the export goes with this scope; the item's own stays attached.
    VqTempStreamAttacher hold(owned ? produced : nullptr);
    // Set before the copy, so a copy that fails still ends the export and a repeated request does
    // not try again.
    block.done = 1;
    // Exporting a stream into itself would empty the source at SetLength(0) before it could be
    // copied.
    if (produced == block.stream)
        return true;
    // The caller asked for the data, not for an answer about failures: a failed emptying
    // skips the copy, and either failure stays here.
    try {
        block.stream->SetLength(0);
    } catch (const VqException&) {
        return true;
    }
    try {
        block.stream->CopyFrom(*produced);
    } catch (const VqException&) {
    }
    return true;
}

bool FoXrtItem::HandleHotspotCreation(PropertyRequest& request) {
    auto& block = *static_cast<foCreatorDestroyerProp*>(request.data);
    if (!(block.asked & foCreatorDestroyerProp::kCanCreate))
        return false;
    if (request.get) {
        block.canCreate = HasImage() ? 1 : 0;
        return true;
    }
    // Creating needs both the command list and the info; without them the request is still
    // answered, but nothing is added.
    if (!block.commandList || !block.info)
        return true;
    AddHotspotCreationCommand(block);
    return true;
}

// ---- Events ----

void FoXrtItem::HandleEvent(VqItemEvent& event, int32_t kind) {
    if (kind == kRouteCapture) {
        VqXrtItem::HandleEvent(event, kind);
        return;
    }
    // Dropped before the base class can see it.
    if (event.message == kEventSelectRequest)
        return;
    // The base handler may destroy this item. The liveness block outlasts it and then has a null
    // item, after which no member may be touched; Drop releases the block on each way out.
    VqItemLiveness* alive = AcquireLiveness();
    struct Drop {
        VqItemLiveness* block;
        ~Drop() { block->Release(); }
    } drop{alive};
    VqXrtItem::HandleEvent(event, kind);
    if (!alive->item)
        return;
    constexpr uint32_t kMouseMove = 512;
    constexpr uint32_t kButtonDown = 513;
    if (event.message == kMouseMove) {
        auto* document = dynamic_cast<foDocument*>(GetDocument(0));
        if (document && document->IsReadOnly()) {
            document->SetCursor(CanStartPlaying() ? kCursorPlay : kCursorArrow);
            event.handled = 1;
        }
    } else if (event.message == kButtonDown && event.window && !event.handled) {
        // Resizing starts only if the base class left the button press unhandled.
        if (RunResizeTracker(event.window, event.GetPoint()))
            event.handled = 1;
    }
}

void FoXrtItem::OnResourceFailure() {
    if (auto* document = dynamic_cast<foDocument*>(GetDocument(0)))
        document->NotifyHost(kResourceFailureEvent, nullptr);
}

// ---- Hotspots ----

void FoXrtItem::PlaceNewHotspot(VqItem* hotspot) {
    if (!hotspot)
        return;
    VqRect bounds;
    GetBounds(bounds);
    const float W = static_cast<float>(bounds.Width());
    const float H = static_cast<float>(bounds.Height());
    const float w = 0.7f * W;
    const float h = 0.7f * H;
    // Both offsets restart together as soon as the previous one plus the box, 70 percent of the
    // side, no longer fits in either direction.
    if (static_cast<double>(hotspotX_) + w > W || static_cast<double>(hotspotY_) + h > H) {
        hotspotX_ = 0;
        hotspotY_ = 0;
    }
    hotspotX_ += static_cast<int32_t>(0.1f * W);
    hotspotY_ += static_cast<int32_t>(0.1f * H);
    const int32_t Wi = static_cast<int32_t>(W);
    const int32_t Hi = static_cast<int32_t>(H);
    const int32_t wi = static_cast<int32_t>(w);
    const int32_t hi = static_cast<int32_t>(h);
    // The hints are distances from the four edges in hundredths of a percent. For a width of 1000
    // and a first offset of 100, the box is 700 wide: left is 1000 and right is (1000 - 100 -
    // 700), or 200, giving 2000. The next hotspot gets 2000 and 1000. An empty picture gives 0.
    const int32_t left = Hundredths(hotspotX_, Wi);
    const int32_t top = Hundredths(hotspotY_, Hi);
    const int32_t right = Hundredths(Wi - hotspotX_ - wi, Wi);
    const int32_t bottom = Hundredths(Hi - hotspotY_ - hi, Hi);
    hotspot->SetGeometryHintValues(2, left, top, right, bottom, 1, 1);
}
