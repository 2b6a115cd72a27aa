/*
 * Paints a media item in its window: player frames for streams with a picture, an icon for the
 * others, and a hatch once something throws. Draw stores its arguments in members that the helpers
 * read; DrawPicture then gets a frame through EnsureFrame and hands it to Blit, which keeps
 * device-dependent copies of still pictures. Player callbacks arrive through OnPlayerEvent and may
 * call Reset in the middle of a draw, so code that calls into the player must check player_ again
 * afterwards. Image pointers serve as cache keys, so whatever frees an image or changes its pixels
 * must drop the copies too.
 */
#include "display_manager.h"

#include "media_icons.h"
#include "stream_info.h"
#include "vq_bitmap.h"
#include "vq_dd_bitmap.h"
#include "vq_document.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_palette.h"
#include "vq_stream_surrogate.h"
#include "vq_units.h"
#include "vq_window.h"
#include "vq_xrt_item.h"
#include "vq_xrt_player_entry.h"

#include <windows.h>

namespace {

constexpr uint32_t kHatchColor = 0x7F7F7F;
// A point is 1/72 inch, so at 96 pixels per inch the icon is 24 pixels wide.
constexpr int32_t kIconPoints = 18;

// key is the this pointer given to AddCallback, passed as a displayManager*; registering a base
// class pointer instead would make this cast wrong.
void DisplayCallback(VqPlayerEntry* entry, int32_t event, void* key) {
    static_cast<displayManager*>(key)->OnPlayerEvent(entry, event);
}

// The failure brush, made on first need and freed at exit.
class HatchBrush {
public:
    ~HatchBrush() {
        if (brush_)
            DeleteObject(brush_);
    }
    HBRUSH Get() {
        if (!brush_) {
            const LOGBRUSH style{BS_HATCHED, kHatchColor, HS_FDIAGONAL};
            brush_ = CreateBrushIndirect(&style);
            // brush_ stays null on failure, so the next call tries again.
            if (!brush_)
                throw VqException();
        }
        return brush_;
    }

private:
    HBRUSH brush_ = nullptr;
};

HatchBrush& FailureBrush() {
    static HatchBrush brush;
    return brush;
}

// The key the composite cache keeps for a window: its handle, else its device context.
void* WindowKey(VqWindow& window) {
    return window.GetHandle() ? static_cast<void*>(window.GetHandle())
                              : static_cast<void*>(window.GetDC());
}

} // namespace

displayManager::displayManager(VqXrtItem* item)
    : item_(item), palette_(GetEnginePalette()), info_(new streamInfo()) {
    stream_ = item_->GetSharedStream(0, 0);
    info_->Init(stream_);
}

displayManager::~displayManager() {
    try {
        Reset();
    } catch (...) {
        // The item is going away; nothing can be shown any more.
    }
    // Freed after Reset, which still calls info_->Init.
    delete info_;
}

VqPoint displayManager::IconSize(const VqItem& item) {
    return VqPoint(item.UnitsToPixelsX(PointsToUnits(kIconPoints)),
                   item.UnitsToPixelsY(PointsToUnits(kIconPoints)));
}

// ---- State ----

void displayManager::Reset() {
    if (VqXrtPlayerEntry* player = player_) {
        // Cleared before the player is let go: an event it sends while closing then fails the
        // entry test in OnPlayerEvent and cannot start a second Reset.
        player_ = nullptr;
        player->RemoveCallback(this);
        // The player closes before the frames it drew into are freed.
        player->Release();
    }
    own_ = 0;
    delete image_;
    delete mask_;
    image_ = mask_ = nullptr;
    // Must go together with the images: a new bitmap could be allocated at the old address and
    // would then match the stale keys.
    DropComposite();
    stream_ = item_->GetSharedStream(streamIndex_, 0);
    // An item without a stream for this state shows stream 0, but streamIndex_ keeps the wanted
    // state, so Draw does not reset again on each repaint.
    if (!stream_)
        stream_ = item_->GetSharedStream(0, 0);
    info_->Init(stream_);
    failed_ = 0;
}

void displayManager::ResetIfFailed() {
    if (failed_)
        Reset();
}

void displayManager::SetPlayer(VqXrtPlayerEntry* entry, int own) {
    // Runs before the null test, so a null entry just detaches the present player and clears the
    // failed state.
    Reset();
    if (!entry)
        return;
    player_ = entry;
    own_ = own ? 1 : 0;
    entry->AddRef();
    entry->AddCallback(this, &DisplayCallback);
}

void displayManager::OnPlayerEvent(VqPlayerEntry* entry, int32_t event) {
    if (entry != player_)
        return;
    if (event == kPlayerEventFrame) {
        // The new frame may sit in the same bitmap object, which the pointer comparison in Blit
        // would not notice.
        DropComposite();
        player_->GetChangedRect(changed_);
    } else if (event == kPlayerEventFailed) {
        Reset();
    }
}

void displayManager::DropComposite() {
    delete cacheImage_;
    delete cacheMask_;
    cacheImage_ = cacheMask_ = nullptr;
    cachedImage_ = cachedMask_ = nullptr;
    cachedWidth_ = cachedHeight_ = 0;
    cachedDc_ = cachedPalette_ = nullptr;
}

void displayManager::GetNaturalSize(VqPoint& out) {
    if (!HasPicture()) {
        out = IconSize(*item_);
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    info_->GetSize(width, height);
    if (width != 0 && height != 0)
        out = VqPoint(width, height);
    else
        item_->GetDefaultSize(out);
}

bool displayManager::HasPicture() {
    // A plain BMP, JPEG or GIF is a picture whatever flags the library reports for it.
    const uint16_t format = info_->GetFormat();
    return info_->HasImage() || format == 10 || format == 12 || format == 13;
}

bool displayManager::IsPrinting() const {
    VqDocument* document = item_->GetDocument(0);
    return document && document->IsPrinting();
}

// ---- Drawing ----

void displayManager::Draw(VqWindow& window, const VqRect& rect, const VqRect* clip,
                          VqItem::VqItemUpdateInfo* record) {
    if (rect.right <= rect.left && rect.bottom <= rect.top)
        return;
    window_ = &window;
    record_ = record;
    rect_ = rect;
    clip_ = clip ? *clip : VqRect();
    try {
        if (failed_)
            throw xCantDisplay();
        // A header not recognised yet (the stream may still be arriving) shows nothing.
        if (!info_->IsValid())
            return;
        if (info_->GetFormat() == 0)
            throw xCantDisplay();
        if (HasPicture()) {
            if (item_->HasButtonActions()) {
                // Pressed wins over a set button value: 1 while pressed, else 2 for a nonzero
                // value, else 0. Pressing an item that shows stream 0 gives 1, and Reset then
                // fetches stream 1 and its header before anything is drawn.
                const int32_t wanted =
                    item_->IsPressed() ? 1 : (item_->GetButtonValues() != 0 ? 2 : 0);
                if (wanted != streamIndex_) {
                    streamIndex_ = wanted;
                    Reset();
                }
            }
            DrawPicture();
        } else {
            DrawIcon();
        }
    } catch (...) {
        Fail();
    }
    window_ = nullptr;
    record_ = nullptr;
}

void displayManager::Fail() {
    // Set before painting, so the state holds even if the hatch itself throws. Later draws then
    // throw at once and do not open the player again.
    failed_ = 1;
    try {
        HDC dc = window_->GetDC();
        const RECT r{rect_.left, rect_.top, rect_.right, rect_.bottom};
        FillRect(dc, &r, FailureBrush().Get());
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        if (record_)
            record_->ExcludePaintedRects(*window_, &rect_, nullptr);
    } catch (...) {
        // Nothing more can be painted; the flag keeps the state.
    }
}

// Reports rect_ as the opaque or as the transparent rectangle of the update record. record_ must
// not be null; DrawPicture tests it first.
void displayManager::ReportPainted(bool opaque) {
    if (opaque)
        record_->ExcludePaintedRects(*window_, &rect_, nullptr);
    else
        record_->ExcludePaintedRects(*window_, nullptr, &rect_);
}

void displayManager::DrawPicture() {
    // The player is opened for one size, so a resize needs a new one: an image of 200 by 100 in a
    // rectangle of 300 by 150 is dropped here, and EnsureFrame opens a player for 300 by 150.
    if (image_ && (image_->GetWidth() != rect_.Width() || image_->GetHeight() != rect_.Height()))
        Reset();
    EnsureFrame();
    const bool opaque = image_ && player_ && !mask_;
    if (opaque) {
        // An opaque picture needs nothing behind it and is painted at once. Otherwise painting
        // waits for a record whose word is nonzero, or happens directly when there is no record.
        Blit();
    } else if (!record_ || record_->word) {
        if (record_) {
            // What lies behind a transparent picture is the document's background, painted
            // only where nothing in front has painted yet.
            VqRegion area(rect_);
            VqRegion update;
            if (window_->GetClipRegion(update))
                area = area & update;
            area = area - record_->first;
            // Stays in force until the end of this block, so the picture drawn by Blit is kept out
            // of the areas in record_->first just as the background is.
            VqWindow::TemporaryClip clip(*window_, area);
            if (VqDocument* document = item_->GetDocument(0))
                document->DrawFirstPass(*window_, nullptr);
            Blit();
        } else {
            Blit();
        }
    }
    // Also reached when the word test above skipped the painting. An item still loading without an
    // image reports nothing, since it covers nothing yet.
    if (record_ && ((own_ && !item_->IsLoading()) || image_))
        ReportPainted(opaque);
}

// Makes image_ available, opening a silent player of its own if none was set. It may return with
// image_ still null while data is arriving, so callers have to test it.
void displayManager::EnsureFrame() {
    if (image_)
        return;
    if (!player_) {
        Reset();
        // A player made from the item is used for stream 0; a button state with another stream
        // needs a player made from that stream.
        VqXrtPlayerEntry* entry = stream_ && stream_ != item_->GetSharedStream(0, 0)
                                      ? new VqXrtPlayerEntry(stream_, 1)
                                      : new VqXrtPlayerEntry(item_, 1);
        // Stored before the callback is added and Open runs: events during Open then pass the
        // entry test, and a later Reset can release the player if Open throws.
        player_ = entry;
        own_ = 1;
        entry->AddRef();
        entry->AddCallback(this, &DisplayCallback);
        PlayerSetup setup;
        VqXrtPlayerEntry::InitPlayerSetup(setup, 0, VqPoint(rect_.Width(), rect_.Height()));
        setup.maskWanted = static_cast<uint32_t>(item_->GetMaskWanted());
        entry->Open(setup);
    }
    // An event during Open may already have reset the manager, which leaves player_ null.
    if (!player_ || player_->HasFailed())
        throw xCantDisplay();
    player_->Prepare(0);
    player_->GetReport(own_);
    if (!player_)
        throw xCantDisplay(); // a callback reset the manager
    image_ = player_->TakeImage();
    if (item_->GetMaskWanted())
        mask_ = player_->TakeMask();
    // A missing image is an error just for the manager's own player on a fully loaded picture
    // stream; in the other cases a frame may still come.
    if (!image_ && HasPicture() && !item_->IsLoading() && own_)
        throw xCantDisplay();
}

void displayManager::Blit() {
    VqRect source = rect_;
    source.Intersect(window_->Bounds());
    const bool printing = IsPrinting();
    if (!printing) {
        VqRegion update;
        if (window_->GetClipRegion(update))
            source.Intersect(update.GetBox());
    }
    // From here source is relative to the picture. With rect_ from (10,20) to (110,120) and a
    // window 60 wide, source becomes (10,20)-(60,120), then (0,0)-(50,100); a clip starting at x
    // 20 leaves (20,0)-(50,100).
    source = source - rect_.TopLeft();
    if (clip_ != VqRect())
        source.Intersect(clip_);
    // DrawPicture has already called this, so it returns at once unless the image was dropped
    // since or has not arrived.
    EnsureFrame();
    if (source.Width() <= 0 || source.Height() <= 0 || !image_)
        return;
    HDC dc = window_->GetDC();
    // Printing draws straight from the image and returns before the cache, so the copies made for
    // the screen stay as they are.
    if (printing) {
        VqTempPalette selected(
            dc, (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) ? palette_->GetHandle() : nullptr);
        if (!image_->Draw(*window_, rect_.TopLeft(), source, mask_))
            throw xCantDisplay();
        return;
    }
    VqTempPalette selected(dc, palette_->GetHandle());
    if (item_->IsLoading() || item_->IsPlaying()) {
        // Frames change while media arrives or plays: copying each would cost more than it saves.
        DropComposite();
        if (!image_->Draw(*window_, rect_.TopLeft(), source, mask_))
            throw xCantDisplay();
        return;
    }
    void* windowKey = WindowKey(*window_);
    // The copies are reused only while image, mask, size, window and palette are the ones they
    // were made from; one difference discards both.
    if (cachedImage_ != image_ || cachedMask_ != mask_ || cachedWidth_ != rect_.Width() ||
        cachedHeight_ != rect_.Height() || cachedDc_ != windowKey ||
        cachedPalette_ != palette_->GetHandle())
        DropComposite();
    if (!cacheImage_) {
        const VqPoint size(rect_.Width(), rect_.Height());
        const bool same = image_->GetWidth() == size.x && image_->GetHeight() == size.y;
        cacheImage_ = same ? new VqDDBitmap(*image_, *window_, *palette_)
                           : new VqDDBitmap(*image_, *window_, size, *palette_);
        // Counts copies made, not draws: repainting from the cache leaves it unchanged.
        ++imageCopies_;
        if (mask_) {
            cacheMask_ = same ? new VqDDBitmap(*mask_, *window_, *palette_)
                              : new VqDDBitmap(*mask_, *window_, size, *palette_);
            ++maskCopies_;
        }
        // The keys are stored last. If making the mask copy throws, they are still null, so the
        // next comparison fails and the half-built cache is dropped.
        cachedImage_ = image_;
        cachedMask_ = mask_;
        cachedWidth_ = size.x;
        cachedHeight_ = size.y;
        cachedDc_ = windowKey;
        cachedPalette_ = palette_->GetHandle();
    }
    cacheImage_->Draw(*window_, rect_.TopLeft(), source, cacheMask_, *palette_);
}

void displayManager::DrawIcon() {
    const int32_t side = IconSize(*item_).x;
    const MediaIconStrip& strip = GetMediaIconStrip(side);
    // The qualified call runs the base version and bypasses overrides in the item's class.
    item_->VqItem::DrawFirstPass(*window_, record_);
    VqRect bounds;
    item_->GetBounds(bounds);
    const VqRect inWindow = item_->RectToWindow(bounds, *window_);
    VqRect icon(0, 0, side, side);
    // Centres the icon: side 24 in a width of 64 starting at 100 gives 100 + 20 = 120. In a
    // narrower item the offset is negative and the icon overhangs on both sides.
    icon = icon + VqPoint(inWindow.left + (inWindow.Width() - side) / 2,
                          inWindow.top + (inWindow.Height() - side) / 2);
    int32_t frame = 0;
    if (item_->CanStartPlaying()) {
        frame = item_->IsPressed() ? 1 : 0;
    } else {
        // An item that cannot start playing shows frame 1, unless a held player reports that it is
        // not playing.
        frame = 1;
        if (VqXrtPlayerEntry* player = player_) {
            // A callback of the pump may reset the display, which lets the player go: the
            // report is read while the player is still held.
            player->AddRef();
            struct Drop {
                VqXrtPlayerEntry* entry;
                ~Drop() { entry->Release(); }
            } drop{player};
            frame = player->GetReport(1).playing ? 1 : 0;
        }
    }
    if (IsPrinting()) {
        strip.firstFrame->DrawAll(*window_, icon.TopLeft(), nullptr);
    } else {
        HDC dc = window_->GetDC();
        HDC memory = CreateCompatibleDC(dc);
        if (!memory)
            throw VqException();
        VqWindow owner(memory, 1);
        // Declared after owner and so destroyed before it: the strip leaves the memory context
        // before owner is torn down.
        VqGdiSelector selected(memory, strip.strip, 0);
        const int32_t frameSide = strip.side;
        // Neighbouring frames share one pixel column, so frame 1 of a strip with side 24 starts at
        // x 23, not 24.
        if (!BitBlt(dc, icon.left, icon.top, frameSide, frameSide, memory, frame * (frameSide - 1),
                    0, SRCCOPY))
            throw VqException();
    }
    if (record_)
        record_->ExcludePaintedRects(*window_, &icon, nullptr);
}
