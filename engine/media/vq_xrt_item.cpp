// VqXrtItem: construction, the stream questions, sizes, playback, requests and the push button.
#include "vq_xrt_item.h"

#include "compressor.h"
#include "stream_info.h"
#include "vq_button_action.h"
#include "vq_class_info.h"
#include "vq_command_list.h"
#include "vq_document.h"
#include "vq_exception.h"
#include "vq_geometry_prop.h"
#include "vq_item_edit_commands.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_stream.h"
#include "vq_stream_notice.h"
#include "vq_xrt_player_entry.h"

#include <algorithm>
#include <new>

namespace {
VqObject* CreateXrtItem(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqXrtItem();
}
const ClassInfo gXrtItemClass(ClassKey(VqXrtItem::kClassId), CreateXrtItem);

constexpr int32_t kPicture = 0x01;
constexpr int32_t kSound = 0x02;
constexpr int32_t kMidi = 0x04;
constexpr int32_t kFlag10 = 0x10;
constexpr int16_t kFullSizeUndoName = 2005;
// 18 points in stored units of 1/864 inch.
constexpr int32_t kIconUnits = 18 * 12;

// Right and bottom edges are outside: in a rectangle from 0 to 10, a point at 10 does not count.
bool Contains(const VqRect& r, const VqPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
} // namespace

VqXrtItem::VqXrtItem() : info_(new streamInfo()) {
    PointInfoAtStream();
}

VqXrtItem::VqXrtItem(const VqXrtItem& other) : VqItem(other), info_(new streamInfo()) {
    PointInfoAtStream();
}

VqObject* VqXrtItem::Clone() const {
    return new VqXrtItem(*this);
}

const ClassInfo& VqXrtItem::GetClassInfo() const {
    return gXrtItemClass;
}

// Has to run again whenever stream 0 is replaced or removed. Without a stream Init receives null,
// which is why StreamFlag and GetStoredFormat ask for the stream before they use info_.
void VqXrtItem::PointInfoAtStream() {
    info_->Init(GetStream(0, 0));
}

// The null pointer left behind makes a second call harmless and lets AddButtonAction start a new
// list.
void VqXrtItem::DeleteActions() noexcept {
    if (!actions_)
        return;
    actions_->DeleteAll();
    delete actions_;
    actions_ = nullptr;
}

// ---- The stream ----

int32_t VqXrtItem::StreamFlag(int32_t bit, int32_t* known) {
    // An answer of 0 can mean that the part is absent or that the header cannot be read yet; only
    // known tells the two apart. OnAttachedToDocument depends on this to leave a stream alone
    // whose header has not arrived.
    const bool valid = GetStream(0, 0) && info_->IsValid();
    if (known)
        *known = valid ? 1 : 0;
    if (!valid)
        return 0;
    switch (bit) {
    case kPicture:
        return info_->HasImage() ? 1 : 0;
    case kSound:
        return info_->HasSound() ? 1 : 0;
    case kMidi:
        return info_->HasMidi() ? 1 : 0;
    default:
        return info_->HasFlag10() ? 1 : 0;
    }
}

int32_t VqXrtItem::HasImage(int32_t* known) {
    return StreamFlag(kPicture, known);
}

int32_t VqXrtItem::HasSound(int32_t* known) {
    return StreamFlag(kSound, known);
}

int32_t VqXrtItem::HasMidi(int32_t* known) {
    return StreamFlag(kMidi, known);
}

int32_t VqXrtItem::HasFlag10(int32_t* known) {
    return StreamFlag(kFlag10, known);
}

uint16_t VqXrtItem::GetStoredFormat() {
    return GetStream(0, 0) ? info_->GetFormat() : 0;
}

void VqXrtItem::SetMaskWanted(int32_t wanted) {
    // Setting the same value again must not reset the display, which would drop its frames and
    // players.
    if (wanted == maskWanted_)
        return;
    maskWanted_ = wanted;
    ResetDisplay();
}

int32_t VqXrtItem::HasButtonActions() {
    return actions_ && actions_->GetCount() > 0 ? 1 : 0;
}

uint32_t VqXrtItem::GetButtonValues() {
    uint32_t values = 0;
    if (!actions_)
        return 0;
    VqTListIterator<VqButtonAction> it(actions_);
    // The values are merged bit by bit, so actions with the values 1, 4 and 4 give 5.
    for (VqButtonAction* action = it.First(); action; action = it.Next())
        values |= static_cast<uint32_t>(action->GetValue());
    return values;
}

// The action belongs to this method from the call on: both failure paths delete it before they
// rethrow, so a caller must not delete it after an exception. A list left empty by a failed Append
// does no harm, since HasButtonActions looks at the count.
void VqXrtItem::AddButtonAction(VqButtonAction* action) {
    if (!action)
        return;
    if (!actions_) {
        try {
            actions_ = new VqTList<VqButtonAction>(10);
        } catch (...) {
            delete action;
            throw;
        }
    }
    try {
        actions_->Append(action);
    } catch (...) {
        delete action;
        throw;
    }
}

void VqXrtItem::OnStreamChanged(void* change) {
    VqItem::OnStreamChanged(change);
    const VqStreamNotice* notice = VqStreamNotice::From(change);
    const bool complete = notice && notice->complete;
    VqRect changed;
    // Only a partial notice on an existing display asks for the changed part. In the other cases
    // the rectangle stays empty, which below means that the whole item is invalidated.
    if (!complete && display_)
        GetDisplayChangedRect(changed);
    if (changed.Width() > 0 && changed.Height() > 0) {
        const VqRect outer = MapRect(changed);
        Invalidate(1, &outer);
    } else {
        Invalidate(1, nullptr);
    }
    // Done before the questions further down, so that HasSound and the others answer from the
    // stream as it is now. A notice raised by the mix itself also gets this far and then leaves at
    // the remixing_ test.
    info_->Reset();
    if (!complete || remixing_)
        return;
    VqDocument* document = GetDocument(0);
    if (!document)
        return;
    const uint16_t version = document->GetStoredVersion();
    if (version < 132 || version > 135)
        return;
    // Just one kind of stream is mixed again: sound with no picture, MIDI or flag 10 beside it.
    if (!HasSound() || HasImage() || HasMidi() || HasFlag10())
        return;
    VqStream* stream = GetStream(0, 0);
    if (!stream)
        return;
    // The mix rewrites the stream, whose own notices must not mix it once more.
    remixing_ = true;
    // The destructor clears the flag on an exception too; left set, it would keep later complete
    // notices from being mixed.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{remixing_};
    if (RemixXrtStream(*stream))
        info_->Reset();
}

// ---- Geometry and sizes ----

void VqXrtItem::MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                              int updateRule) {
    StopPlaying();
    VqItem::MoveAndResize(location, size, invalidate, updateRule);
    // A plain move passes no size and leaves the display as it is; the test of display_ avoids
    // making a display manager just for this.
    if (size && display_)
        DisplayResetIfFailed();
}

void VqXrtItem::SetStream(VqStream* stream, int32_t index) {
    VqItem::SetStream(stream, index);
    if (loading_)
        return;
    // The size is fitted last, when the display and the stream information both refer to the new
    // stream.
    ResetDisplay();
    PointInfoAtStream();
    FitToNaturalSize();
}

void VqXrtItem::RemoveStream(int32_t index) {
    info_->Reset();
    // The display lets go of its players before their stream goes ...
    ResetDisplay();
    loading_ = 0;
    VqItem::RemoveStream(index);
    // ... and then shows what the item has left, never the stream just removed.
    ResetDisplay();
    // Takes whatever index 0 holds now, null if that was the stream removed; otherwise info_ would
    // keep referring to a stream the item no longer has.
    PointInfoAtStream();
}

void VqXrtItem::GetNaturalSize(VqPoint& out) {
    if (HasImage()) {
        int32_t width = 0;
        int32_t height = 0;
        info_->GetSize(width, height);
        // Both sides must be positive: a picture of 320 x 0 falls through to the default of 64 x
        // 64.
        if (width > 0 && height > 0) {
            out = VqPoint{width, height};
            return;
        }
    }
    GetDefaultSize(out);
}

void VqXrtItem::GetDefaultSize(VqPoint& out) {
    if (HasImage()) {
        out = VqPoint{64, 64};
        return;
    }
    // 216 units of 1/864 inch are a quarter of an inch, which is 24 pixels at 96 pixels per inch.
    out = VqPoint{UnitsToPixelsX(kIconUnits), UnitsToPixelsY(kIconUnits)};
}

void VqXrtItem::OnAttachedToDocument() {
    VqItem::OnAttachedToDocument();
    int32_t known = 0;
    // Goes on only for a stream whose header is known and has no picture; with the header still
    // unknown the size is left alone.
    if (HasImage(&known) || !known)
        return;
    VqItem* parent = GetParent(0);
    VqPoint before;
    // Read before the item is fitted, because the steps below may change the parent's size.
    if (parent)
        parent->GetSize(before);
    FitToNaturalSize();
    VqMiscProp block;
    block.asked = VqMiscProp::kFullSize;
    PropertyRequest request;
    request.fieldMask = kKindAll;
    request.requestClass = kRequestMisc;
    request.data = &block;
    request.get = 0;
    request.undoName = 0xFFFF;
    // A set request for the full size: it passes through HandleMiscRequest to SetFullSize, which
    // has the document execute the change as a command.
    HandleRequest(request);
    if (parent) {
        VqPoint after;
        parent->GetSize(after);
        // The larger value is taken for each side separately: a parent of 300 x 40 before and 24 x
        // 60 after ends at 300 x 60.
        const VqPoint size{std::max(before.x, after.x), std::max(before.y, after.y)};
        if (size.x != after.x || size.y != after.y)
            parent->SetSize(size, 1, 0);
    }
}

void VqXrtItem::OnDetachedFromDocument() {
    VqItem::OnDetachedFromDocument();
    StopPlaying();
}

// ---- Playback ----

int VqXrtItem::CanPlay() {
    return 1;
}

int VqXrtItem::CanStartPlaying() {
    if (!VqItem::CanStartPlaying())
        return 0;
    // A stream with only a picture cannot be started, nor can one whose header is still unknown,
    // since all three questions then answer 0.
    return HasSound() || HasMidi() || HasFlag10() ? 1 : 0;
}

int VqXrtItem::CanPlayOnDownload() {
    return (HasSound() || HasMidi() || HasFlag10()) && CanPlay() ? 1 : 0;
}

VqPlayerEntry* VqXrtItem::NewPlayer() {
    if (!GetStream(0, 0))
        return nullptr;
    auto* entry = new VqXrtPlayerEntry(this, 1);
    // This reference goes to the caller with the returned entry; if a later step throws, it is
    // given back here instead.
    entry->AddRef();
    try {
        if (loading_)
            entry->SetMode(2);
        DisplaySetPlayer(entry);
    } catch (...) {
        entry->Release();
        throw;
    }
    return entry;
}

void VqXrtItem::OnPlayerEvent(VqPlayerEntry* player, int32_t kind) {
    switch (kind) {
    case kPlayerEventStarted:
    case kPlayerEventFinished:
        Invalidate(1, nullptr);
        break;
    case kPlayerEventFrame: {
        VqRect changed;
        // Just the part that the new frame altered is repainted, mapped from the display's
        // coordinates by MapRect.
        if (display_)
            GetDisplayChangedRect(changed);
        const VqRect outer = MapRect(changed);
        Invalidate(1, &outer);
        break;
    }
    case kPlayerEventFailed: {
        Invalidate(1, nullptr);
        // Other kinds of player, and errors other than a busy device, get no further than the
        // repaint above and the VqItem step.
        auto* entry = dynamic_cast<VqXrtPlayerEntry*>(player);
        if (entry && entry->GetErrorState() == VqXrtPlayerEntry::kDeviceBusy) {
            // The host hears of the busy device and may delete the document, this item with it.
            VqItemLiveness* alive = AcquireLiveness();
            // Drop holds the liveness block and not the item, so its destructor can still run
            // after the item has been deleted.
            struct Drop {
                VqItemLiveness* block;
                ~Drop() { block->Release(); }
            } drop{alive};
            OnResourceFailure();
            // A null item means that this object is gone: no member may be touched any more, and
            // the VqItem step must be skipped.
            if (!alive->item)
                return;
        }
        break;
    }
    default:
        break;
    }
    VqItem::OnPlayerEvent(player, kind);
}

void VqXrtItem::OnResourceFailure() {}

// ---- Requests ----

bool VqXrtItem::HandleRequest(PropertyRequest& request) {
    if (request.requestClass == kRequestChoreo && request.data && !request.get)
        return HandlePlaySet(request);
    // VqItem goes first and may fill in its own fields of the same block; the three bits tested
    // below are then added by this class.
    bool answered = VqItem::HandleRequest(request);
    if (request.requestClass != kRequestMisc || !request.data)
        return answered;
    auto& block = *static_cast<VqMiscProp*>(request.data);
    if (!(block.asked &
          (VqMiscProp::kComponents | VqMiscProp::kFullSize | VqMiscProp::kSelectionSize)))
        return answered;
    HandleMiscRequest(request);
    return true;
}

bool VqXrtItem::HandlePlaySet(PropertyRequest& request) {
    auto& block = *static_cast<VqChoreoProp*>(request.data);
    if (!(block.asked & VqChoreoProp::kCanPlay))
        return VqItem::HandleRequest(request);
    // One set starts at most one item that needs the sound device and one that needs the MIDI
    // device, the first in selection order: a later one would stop the earlier one's sound.
    bool answered = false;
    if (CanStartPlaying()) {
        const int32_t sound = HasSound() ? 1 : 0;
        const int32_t midi = HasMidi() ? 1 : 0;
        // The block carries the taken flags from item to item. If A needs sound and B needs sound
        // and MIDI, A plays and B is refused as a whole; midiTaken stays 0, so a later C with MIDI
        // alone still plays. An item with flag 10 only claims neither device.
        if (!(sound && block.soundTaken) && !(midi && block.midiTaken)) {
            block.soundTaken |= sound;
            block.midiTaken |= midi;
            Play();
            answered = true;
        }
    }
    // The other asked steps take the plain way.
    block.asked &= ~VqChoreoProp::kCanPlay;
    try {
        // The call stands on the left of the ||, so it runs even when the item has already started
        // playing. With kCanPlay cleared VqItem does not see the play step again, and both ways
        // out restore the bit for the next item that gets this block.
        answered = VqItem::HandleRequest(request) || answered;
    } catch (...) {
        block.asked |= VqChoreoProp::kCanPlay;
        throw;
    }
    block.asked |= VqChoreoProp::kCanPlay;
    return answered;
}

void VqXrtItem::HandleMiscRequest(PropertyRequest& request) {
    auto& block = *static_cast<VqMiscProp*>(request.data);
    if ((block.asked & VqMiscProp::kComponents) && request.get) {
        // The answer is built up over several items, and seen tells whether an earlier one has
        // started it. componentsPresent begins empty and gains bits, while componentsInAll begins
        // full and loses them: picture with sound (0x3) followed by sound alone (0x2) gives 0x3
        // present and 0x2 in all.
        if (!(block.seen & VqMiscProp::kComponents)) {
            block.componentsPresent = 0;
            block.componentsInAll = 0xF;
            block.seen |= VqMiscProp::kComponents;
            block.same |= VqMiscProp::kComponents;
        }
        const int32_t present[4] = {HasImage(), HasSound(), HasMidi(), HasFlag10()};
        for (int i = 0; i < 4; ++i) {
            const uint16_t bit = static_cast<uint16_t>(1 << i);
            if (present[i])
                block.componentsPresent |= bit;
            else
                block.componentsInAll &= static_cast<uint16_t>(~bit);
        }
    }
    if (block.asked & VqMiscProp::kFullSize) {
        if (request.get) {
            VqPoint size;
            GetNaturalSize(size);
            // The first item supplies the size; a later one that differs only clears the same bit,
            // and the first size stays in the block.
            if (!(block.seen & VqMiscProp::kFullSize)) {
                block.fullWidth = size.x;
                block.fullHeight = size.y;
                block.seen |= VqMiscProp::kFullSize;
                block.same |= VqMiscProp::kFullSize;
            } else if (block.fullWidth != size.x || block.fullHeight != size.y) {
                block.same &= ~VqMiscProp::kFullSize;
            }
        } else {
            SetFullSize(request);
        }
    }
    if ((block.asked & VqMiscProp::kSelectionSize) && request.get) {
        VqStream* stream = GetStream(0, 0);
        // Items that share a stream add its length once: two items on one stream of 500 bytes and
        // a third on another of 300 give 800.
        if (stream && !block.countedStreams.FindNode(stream)) {
            const int32_t length = static_cast<int32_t>(stream->Length());
            if (!(block.seen & VqMiscProp::kSelectionSize)) {
                block.selectionSize = length;
                block.seen |= VqMiscProp::kSelectionSize;
                block.same |= VqMiscProp::kSelectionSize;
            } else {
                if (length != block.selectionSize)
                    block.same &= ~VqMiscProp::kSelectionSize;
                block.selectionSize += length;
            }
            block.countedStreams.Append(stream);
        }
    }
}

void VqXrtItem::SetFullSize(PropertyRequest& request) {
    VqDocument* document = GetDocument(1);
    VqPoint natural;
    GetNaturalSize(natural);
    VqGeometryHint hints[4];
    // Read before any command is made, because the first command replaces these hints when it
    // runs.
    GetGeometryHints(hints[0], hints[1], hints[2], hints[3]);

    auto* list = new VqCommandList(static_cast<int16_t>(request.undoName));
    try {
        // The order of the three commands matters. All four edges first get the hint (1, 0), then
        // the size is set, and only then do the item's own hints return, so the size command never
        // runs under them. One list holds all three, so the document executes them together.
        VqGeometryProp absolute;
        absolute.asked = 0xFF;
        absolute.left = absolute.top = absolute.right = absolute.bottom = VqGeometryHint(1, 0);
        list->AddCommand(new VqSetItemGeometryCommand(document, this, absolute, kFullSizeUndoName));
        list->AddCommand(new VqSetItemSizeCommand(this, natural, kFullSizeUndoName));
        VqGeometryProp previous;
        previous.asked = VqGeometryProp::kLeftKind | VqGeometryProp::kTopKind |
                         VqGeometryProp::kRightKind | VqGeometryProp::kBottomKind;
        previous.left = hints[0];
        previous.top = hints[1];
        previous.right = hints[2];
        previous.bottom = hints[3];
        list->AddCommand(new VqSetItemGeometryCommand(document, this, previous, kFullSizeUndoName));
    } catch (...) {
        // Only a list that was not finished is deleted here; ExecuteCommand stands outside the try
        // block, so a list handed to the document is not.
        delete list;
        throw;
    }
    document->ExecuteCommand(list);
}

// ---- The push button of a read-only document ----

void VqXrtItem::HandleEvent(VqItemEvent& event, int32_t kind) {
    // Capture routing goes straight to VqItem, so the button logic below does not act on it.
    if (kind == kRouteCapture) {
        VqItem::HandleEvent(event, kind);
        return;
    }
    constexpr uint32_t kMouseMove = 512;
    constexpr uint32_t kButtonDown = 513;
    constexpr uint32_t kButtonUp = 514;
    switch (event.message) {
    case kButtonDown: {
        VqItem::HandleEvent(event, kind);
        VqDocument* document = GetDocument(0);
        // The item acts as a button only in a read-only document, and only if a click could do
        // something: stop what is playing or start what can play.
        if (!document || !document->IsReadOnly() || !(IsPlaying() || CanStartPlaying()))
            return;
        pressed_ = 1;
        // With the mouse captured, the item also gets the release when the pointer has left it;
        // the move and release cases act only while it holds that capture.
        document->CaptureMouse(this);
        event.handled = 1;
        Invalidate(1, nullptr);
        return;
    }
    case kMouseMove: {
        VqDocument* document = GetDocument(0);
        if (!document || document->GetMouseCapture() != this || !event.window)
            return;
        // While the button is held, its look follows the pointer: up when it leaves the item, down
        // again when it returns. It is repainted only when that state changes. Moves are not
        // passed on to VqItem from here.
        const bool inside = PointInItem(event);
        if (inside && !pressed_) {
            pressed_ = 1;
            Invalidate(1, nullptr);
        } else if (!inside && pressed_) {
            pressed_ = 0;
            Invalidate(1, nullptr);
        }
        return;
    }
    case kButtonUp: {
        VqItem::HandleEvent(event, kind);
        VqDocument* document = GetDocument(0);
        if (!document || document->GetMouseCapture() != this)
            return;
        // The capture and the pressed look are ended before playback is touched, so the button is
        // already up when Play or StopPlaying runs.
        document->ReleaseMouse();
        if (pressed_) {
            pressed_ = 0;
            Invalidate(1, nullptr);
        }
        // Letting go outside the item cancels the click. Whether to stop or start is decided now,
        // by what is playing at the release and not at the press.
        if (event.window && PointInItem(event)) {
            if (IsPlaying())
                StopPlaying();
            else if (CanStartPlaying())
                Play();
        }
        event.handled = 1;
        return;
    }
    default:
        VqItem::HandleEvent(event, kind);
        return;
    }
}

bool VqXrtItem::PointInItem(const VqItemEvent& event) const {
    VqRect bounds;
    GetBounds(bounds);
    // event.window must not be null, and both callers test it first. The point arrives in window
    // coordinates and has to be converted before it can be compared with the item's bounds.
    return Contains(bounds, PointFromWindow(event.GetPoint(), *event.window));
}
