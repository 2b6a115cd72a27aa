/*
 * Runs one handle of the player library over a stream: opens it, feeds it the bytes as they
 * arrive, pumps it for reports and frames, and passes on play, pause and stop. FeedInput sends
 * what lies beyond fed_, and Pump refreshes report_, fetches the frame, scales it when the handle
 * had to be opened at another size, and then notifies. Most commands run inside Guarded, which
 * does nothing once errorState_ is set; only another Open clears it. Frames belong to the entry
 * until TakeImage or TakeMask hands them out. ResizeDib uses an entry of its own to scale a single
 * picture.
 */
#include "vq_xrt_player_entry.h"

#include "media_device.h"
#include "vq_bitmap.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_item.h"
#include "vq_memory_stream.h"
#include "vq_palette.h"
#include "vq_stream_notice.h"
#include "vq_stream_player.h"
#include "vq_stream_surrogate.h"
#include "vq_window.h"

#include <windows.h>

#include <cmath>
#include <memory>

namespace {

// The item's player callback: every event goes to the item's OnPlayerEvent.
void ItemCallback(VqPlayerEntry* entry, int32_t event, void* key) {
    static_cast<VqItem*>(key)->OnPlayerEvent(entry, event);
}

// The engine services' player is preferred; the global one serves when no services exist.
VqStreamPlayer& ProcessPlayer() {
    if (VqEngineServices* services = FindEngineServices())
        return services->GetStreamPlayer();
    return GetStreamPlayer();
}

VqStream* ItemStream(VqItem* item) {
    if (!item)
        throw VqNullObject();
    return item->GetSharedStream(0, 1);
}

VqPoint ItemSize(VqItem* item) {
    VqPoint size;
    item->GetSize(size);
    return size;
}

// Stretches source over the whole of destination through a screen-compatible bitmap and reads
// the result back into destination's rows.
void StretchFrame(const VqBitmap& source, VqBitmap& destination) {
    VqWindow memory(CreateCompatibleDC(nullptr), 1);
    HDC dc = memory.GetDC();
    HDC screen = GetDC(nullptr);
    // The bitmap is made to match the screen and not the memory context, because a new memory
    // context holds a monochrome bitmap and would yield a monochrome copy.
    void* bitmap = CreateCompatibleBitmap(screen, destination.GetWidth(), destination.GetHeight());
    ReleaseDC(nullptr, screen);
    if (!bitmap)
        throw VqException();
    VqGdiObjectJanitor owner(&bitmap);
    {
        // The inner block ends the selection before GetDIBits runs, which requires that the bitmap
        // is not selected into a device context.
        VqGdiSelector selected(dc, bitmap, 0);
        // For one-bit sources BLACKONWHITE combines the dropped pixels so that black ones survive
        // shrinking; for the others COLORONCOLOR simply drops them, which leaves the colours
        // unmixed.
        SetStretchBltMode(dc, source.GetBitCount() == 1 ? BLACKONWHITE : COLORONCOLOR);
        if (StretchDIBits(dc, 0, 0, destination.GetWidth(), destination.GetHeight(), 0, 0,
                          source.GetWidth(), source.GetHeight(), source.GetBits(),
                          reinterpret_cast<BITMAPINFO*>(source.GetDIB()), DIB_RGB_COLORS,
                          SRCCOPY) == static_cast<int>(GDI_ERROR))
            throw VqException();
    }
    // The rows come back in the layout of destination's own header, so source and destination may
    // differ in size while the destination keeps its bit count.
    if (GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, static_cast<UINT>(destination.GetHeight()),
                  destination.GetBits(), reinterpret_cast<BITMAPINFO*>(destination.GetDIB()),
                  DIB_RGB_COLORS) == 0)
        throw VqException();
}

// A new bitmap of size like model (bit count and colour table).
VqBitmap* BlankLike(const VqBitmap& model, VqPoint size) {
    std::unique_ptr<VqPalette> palette(model.GetPalette());
    return new VqBitmap(model.GetBitCount(), size, palette.get());
}
} // namespace

// ---- Construction ----

VqXrtPlayerEntry::VqXrtPlayerEntry(VqItem* item, int sound)
    : VqPlayerEntry(ItemStream(item), item->GetDocument(0)), silent_(!sound), info_(GetStream()) {
    // The callback is registered before Open, so a failure while opening already reaches the item.
    AddCallback(item, &ItemCallback);
    PlayerSetup setup;
    InitPlayerSetup(setup, sound, ItemSize(item));
    Open(setup);
}

VqXrtPlayerEntry::VqXrtPlayerEntry(VqStream* stream, int sound)
    : VqPlayerEntry(stream, nullptr), silent_(!sound), info_(GetStream()) {
    StreamQuery query;
    // Starting at -1 lets a missing stream, a failing query and an unreadable header all end in
    // the same refusal below.
    int32_t status = -1;
    try {
        if (GetStream())
            status = streamInfo::QueryStreamHeader(*GetStream(), query);
    } catch (const VqException&) {
        status = -1;
    }
    const bool sized = status == 0 && query.width > 0 && query.height > 0 &&
                       query.width <= VQP_MAX_SIDE && query.height <= VQP_MAX_SIDE;
    if (!sized) {
        // A size the stream does not give, or one beyond any item, is never opened.
        OnError();
        return;
    }
    PlayerSetup setup;
    InitPlayerSetup(setup, sound,
                    VqPoint(static_cast<int32_t>(query.width), static_cast<int32_t>(query.height)));
    Open(setup);
}

VqXrtPlayerEntry::~VqXrtPlayerEntry() {
    if (handle_) {
        VqpHandle handle = handle_;
        // The member is cleared before the library is called, so code reached from Close finds no
        // handle to use.
        handle_ = nullptr;
        GetPlayerLibrary().Close(handle);
    }
    DropImages();
    GetSoundDevice().Release(this);
    GetMidiDevice().Release(this);
}

void VqXrtPlayerEntry::DropImages() {
    // An image that was taken belongs to its taker and is only forgotten here. The library's own
    // bitmaps are never handed out and are deleted in all cases. The flags return to true beside
    // null pointers, ready for the next fetch.
    if (ownsImage_)
        delete image_;
    if (ownsMask_)
        delete mask_;
    image_ = mask_ = nullptr;
    ownsImage_ = ownsMask_ = true;
    delete libraryImage_;
    delete libraryMask_;
    libraryImage_ = libraryMask_ = nullptr;
}

void VqXrtPlayerEntry::InitPlayerSetup(PlayerSetup& setup, int sound, VqPoint size) {
    // Each field not set below is zero, so a caller changes single fields after this call and
    // before Open.
    setup = PlayerSetup{};
    setup.size = sizeof setup;
    setup.colorClass = static_cast<uint32_t>(GetScreenColorDepth());
    setup.noSound = sound ? 0 : 1;
    setup.noMidi = sound ? 0 : 1;
    setup.maskWanted = 1;
    setup.scaleToSize = 1;
    setup.width = size.x;
    setup.height = size.y;
    setup.one = 1;
    setup.noIndex = 0xFFFF;
}

void VqXrtPlayerEntry::ApplyOutputSettings(PlayerSetup& setup) {
    VqEngineServices* services = FindEngineServices();
    // Without engine services both outputs count as enabled. These settings can only switch an
    // output off; they never bring back one that the caller has silenced.
    const bool wave = services ? services->IsWaveOutputEnabled() != 0 : true;
    const bool midi = services ? services->IsMidiOutputEnabled() != 0 : true;
    if (!wave)
        setup.noSound = 1;
    if (!midi)
        setup.noMidi = 1;
}

// ---- Error handling ----

void VqXrtPlayerEntry::ThrowIfFailed() const {
    if (errorState_ != kNoError)
        throw xErrorState();
}

void VqXrtPlayerEntry::OnError() {
    // The first reason stays: a state such as kDeviceBusy, set just before a throw, is not
    // overwritten by the general kFailed.
    if (errorState_ == kNoError)
        errorState_ = kFailed;
    try {
        Notify(kPlayerEventFailed);
    } catch (...) {
        // A failing callback must not turn one failure into two.
    }
}

// Runs op unless the entry has already failed. A player error marks the entry and returns false,
// while any other exception marks it and goes on to the caller. True means only that op returned,
// not that it did its work.
template <class Op> bool VqXrtPlayerEntry::Guarded(Op op) {
    try {
        ThrowIfFailed();
        op();
        return true;
    } catch (const xErrorState&) {
        // The failure was recorded earlier, so it is not notified a second time.
        return false;
    } catch (const xXrtPlayer&) {
        OnError();
        return false;
    } catch (...) {
        OnError();
        throw;
    }
}

// ---- Opening ----

void VqXrtPlayerEntry::Open(PlayerSetup& setup) {
    Keeper keep(this);
    try {
        OpenChecked(setup);
    } catch (...) {
        // Nothing leaves Open as an exception; callers learn of a failure through HasFailed.
        OnError();
    }
}

void VqXrtPlayerEntry::OpenChecked(PlayerSetup& setup) {
    const VqPlayerLibrary& library = GetPlayerLibrary();
    if (handle_) {
        VqpHandle handle = handle_;
        handle_ = nullptr;
        library.Close(handle);
    }
    // Frames of an earlier handle belong to it; the new handle hands out its own.
    DropImages();
    rescaled_ = false;
    started_ = false;
    // A new handle knows nothing of the stream, so feeding starts again at byte 0.
    fed_ = 0;
    report_ = PlayerReport{};
    ApplyOutputSettings(setup);
    int32_t count = 0;
    void* entries = GetEnginePalette()->GetEntries(count);
    setup.palette = entries;
    setup.paletteCount = static_cast<uint32_t>(count);
    setup.one = 1;
    // Kept before the second try may change the setup: this is the size the caller gets its frames
    // in, whatever size the library is opened at.
    requested_ = VqPoint(static_cast<int32_t>(setup.width), static_cast<int32_t>(setup.height));
    // A reopened entry is usable again even if its earlier handle had failed.
    errorState_ = kNoError;
    // Read after the output settings are applied, so an entry counts as silent when sound and midi
    // are both off, by the caller or by the settings.
    silent_ = setup.noSound && setup.noMidi;

    int32_t status = library.Open(&handle_, &setup);
    if (status == 0)
        return;
    handle_ = nullptr;
    if (status != VQP_ERR_UNSUPPORTED)
        throw xOpenPlayer();

    // One more try at a size the player takes: the stream's own, or 16 pixels on the short side.
    int32_t ownWidth = 0;
    int32_t ownHeight = 0;
    info_.GetSize(ownWidth, ownHeight);
    int64_t width = setup.width;
    int64_t height = setup.height;
    if (info_.IsValid() && ownWidth == width && ownHeight == height) {
        // The wanted size is the stream's own, so the second try simply asks for no scaling.
        setup.scaleToSize = 0;
    } else if ((width < 16 || height < 16) && width != 0 && height != 0) {
        // The short side becomes 16 and the other follows the ratio. 8 by 40 has ratio 5 and
        // becomes 16 by 80; 32 by 8 has ratio 0.25 and becomes 64 by 16. The zero sides excluded
        // above would make the ratio useless.
        const double ratio = static_cast<double>(height) / static_cast<double>(width);
        if (width < height) {
            width = 16;
            height = std::max<int64_t>(16, static_cast<int64_t>(std::trunc(ratio * 16)));
        } else {
            height = 16;
            width = std::max<int64_t>(16, static_cast<int64_t>(std::trunc(16 / ratio)));
        }
        // A very long, thin shape can pass the limit once its short side is raised to 16; it fails
        // instead of being opened in a distorted shape.
        if (width > VQP_MAX_SIDE || height > VQP_MAX_SIDE)
            throw xOpenPlayer();
        setup.width = static_cast<int32_t>(width);
        setup.height = static_cast<int32_t>(height);
    } else {
        throw xOpenPlayer();
    }
    status = library.Open(&handle_, &setup);
    if (status != 0) {
        handle_ = nullptr;
        throw xOpenPlayer();
    }
    // Set after either kind of second try. FetchFrame still compares the sizes, so frames that
    // arrive at the requested size are used as they are.
    rescaled_ = true;
}

// ---- Input and pumping ----

void VqXrtPlayerEntry::FeedInput() {
    Keeper keep(this);
    Guarded([this] {
        VqStream* stream = GetStream();
        if (!stream)
            return;
        const VqPlayerLibrary& library = GetPlayerLibrary();
        const uint32_t length = stream->Length();
        if (length > fed_) {
            // The library takes a signed count, so one call offers at most 2147483647 bytes; the
            // rest waits for the next feed.
            const uint32_t count = std::min<uint32_t>(length - fed_, 0x7FFFFFFF);
            VqStream::Buffer range(stream, count, fed_);
            const void* data = range.GetData(1);
            const int32_t status = library.InputStream(handle_, data, static_cast<int32_t>(count));
            // Only accepted bytes move fed_. A full player is no error: the same bytes are offered
            // again on the next call.
            if (status == 0)
                fed_ += count;
            else if (status != VQP_ERR_FULL)
                throw xInputStream();
        }
        // The end is marked only once a final length is known and the library has accepted all of
        // it. Until then expected_ is 0 and more data may follow.
        if (expected_ && fed_ >= expected_)
            library.SetEOFMark(handle_);
    });
}

void VqXrtPlayerEntry::Pump() {
    Keeper keep(this);
    Guarded([this] {
        const VqPlayerLibrary& library = GetPlayerLibrary();
        // The heartbeat does the work that the report then describes, so the two calls keep this
        // order.
        library.HeartBeat(handle_);
        report_.size = sizeof report_;
        library.GetReport(handle_, &report_);
        if (report_.newFrame) {
            // The frame is fetched, then the rectangle is taken and scaled, and the notice comes
            // last, so a callback finds image and rectangle matching each other.
            FetchFrame();
            changed_ = VqRect(static_cast<int32_t>(report_.changedLeft),
                              static_cast<int32_t>(report_.changedTop),
                              static_cast<int32_t>(report_.changedRight),
                              static_cast<int32_t>(report_.changedBottom));
            ScaleRect();
            Notify(kPlayerEventFrame);
        }
    });
}

namespace {
// Wraps a block the player handed out; a block that is no sound DIB is freed and refused.
VqBitmap* WrapBlock(void* block) {
    try {
        return new VqBitmap(block, 1);
    } catch (...) {
        GlobalFree(block);
        throw;
    }
}
} // namespace

void VqXrtPlayerEntry::FetchFrame() {
    // One fetch serves the whole life of a handle: later frames reuse the same bitmaps. The
    // pointer also stays set after TakeImage, so a taken image is not fetched again.
    if (image_ || libraryImage_)
        return;
    const VqPlayerLibrary& library = GetPlayerLibrary();
    void* block = nullptr;
    if (library.GetImage(handle_, &block) != 0 || !block)
        return;
    image_ = WrapBlock(block);
    ownsImage_ = true;
    if (ownsMask_)
        delete mask_;
    mask_ = nullptr;
    ownsMask_ = true;
    void* maskBlock = nullptr;
    // A mask is optional; without one the frame stands alone and mask_ stays null.
    if (library.GetMask(handle_, &maskBlock) == 0 && maskBlock)
        mask_ = WrapBlock(maskBlock);
    if (rescaled_ && (image_->GetWidth() != requested_.x || image_->GetHeight() != requested_.y)) {
        // For a request of 8 by 40 opened as 16 by 80, the library's frame moves aside and image_
        // becomes a blank 8 by 40 bitmap that ScaleRect fills.
        libraryImage_ = image_;
        libraryMask_ = mask_;
        // Both are cleared before the blanks are made. If making one throws, DropImages would
        // otherwise delete the same bitmap through two pointers.
        image_ = mask_ = nullptr;
        image_ = BlankLike(*libraryImage_, requested_);
        if (libraryMask_)
            mask_ = BlankLike(*libraryMask_, requested_);
    }
}

void VqXrtPlayerEntry::ScaleRect() {
    if (!rescaled_ || !libraryImage_ || !image_)
        return;
    // The whole frame is stretched again, not just the changed part; the rectangle below only
    // tells others what to redraw.
    StretchFrame(*libraryImage_, *image_);
    if (libraryMask_ && mask_)
        StretchFrame(*libraryMask_, *mask_);
    const double x =
        static_cast<double>(image_->GetWidth()) / static_cast<double>(libraryImage_->GetWidth());
    // Scaling truncates, so the rectangle is widened by a pixel on each side to cover partly
    // touched ones. Going from width 16 to 8, the rectangle 4, 10, 9, 21 becomes 1, 4, 5, 11.
    changed_.left = std::max(0, static_cast<int32_t>(changed_.left * x) - 1);
    changed_.top = std::max(0, static_cast<int32_t>(changed_.top * x) - 1);
    changed_.right = static_cast<int32_t>(changed_.right * x) + 1;
    changed_.bottom = static_cast<int32_t>(changed_.bottom * x) + 1;
}

void VqXrtPlayerEntry::Prepare(int takeLength) {
    // The length is taken before feeding, because FeedInput is what marks the end. A caller whose
    // stream is still arriving passes 0 and leaves the end open.
    if (takeLength && GetStream())
        expected_ = GetStream()->Length();
    FeedInput();
}

bool VqXrtPlayerEntry::GetReportIndex(uint32_t& index) {
    Pump();
    // 0xFFFF is the value the setup names for no index. On false the caller's index is left
    // untouched.
    if (HasFailed() || report_.index == 0xFFFF)
        return false;
    index = report_.index;
    return true;
}

const PlayerReport& VqXrtPlayerEntry::GetReport(int pumpFirst) {
    if (pumpFirst)
        Pump();
    // The reference is to the entry's own report, so the next pump changes what the caller sees.
    return report_;
}

VqBitmap* VqXrtPlayerEntry::TakeImage() {
    if (!ownsImage_)
        return nullptr;
    // Ownership passes to the caller and a second call returns null. The pointer itself stays,
    // which is why the destructor goes by the flag.
    ownsImage_ = false;
    return image_;
}

VqBitmap* VqXrtPlayerEntry::TakeMask() {
    if (!ownsMask_)
        return nullptr;
    ownsMask_ = false;
    return mask_;
}

VqBitmap* VqXrtPlayerEntry::GrabImage() {
    Keeper keep(this);
    if (!Guarded([this] { FetchFrame(); }))
        return nullptr;
    return TakeImage();
}

// ---- Slots ----

void VqXrtPlayerEntry::OnStreamChanged(void* change) {
    Keeper keep(this);
    const VqStreamNotice* notice = VqStreamNotice::From(change);
    // The header may have grown: the needs follow the arriving stream.
    info_.Reset();
    ProcessPlayer().Idle();
    Pump();
    // The length counts as final only when the notice says the stream is complete; taking it
    // earlier would mark the end in the middle of the data.
    if (notice && notice->complete && GetStream())
        expected_ = GetStream()->Length();
    FeedInput();
}

int32_t VqXrtPlayerEntry::GetState() {
    Keeper keep(this);
    int32_t state = kEntryFinished;
    try {
        ThrowIfFailed();
        // Before the first start there is nothing to pump for; a paused entry below likewise
        // counts as playing without asking the library, which has been stopped for the pause.
        if (!started_)
            return kEntryReady;
        if (IsPaused())
            return kEntryPlaying;
        Pump();
        if (!HasFailed())
            state = report_.playing ? kEntryPlaying : kEntryFinished;
    } catch (...) {
        state = kEntryFinished;
    }
    return state;
}

void VqXrtPlayerEntry::SetOwner(VqItem* item) {
    VqPlayerEntry::SetOwner(item);
    // A failed open leaves no handle to attach or detach, so only the base class learns of the new
    // owner.
    if (HasFailed())
        return;
    const VqPlayerLibrary& library = GetPlayerLibrary();
    if (item)
        library.Attach(handle_);
    else
        library.Detach(handle_);
}

int32_t VqXrtPlayerEntry::GetNeeds() {
    if (HasFailed() || !info_.IsValid())
        return 0;
    int32_t needs = 0;
    if (!silent_) {
        if (info_.HasSound())
            needs |= kDeviceSound;
        if (info_.HasMidi())
            needs |= kDeviceMidi;
        if (info_.HasFlag10())
            needs |= kDeviceFlag10;
    }
    // During play the needs shrink to what is really in use: with sound and midi in the stream but
    // midi inactive, only the sound device remains.
    if (report_.playing) {
        if (!report_.soundActive)
            needs &= ~kDeviceSound;
        if (!report_.midiActive)
            needs &= ~kDeviceMidi;
    }
    return needs;
}

void VqXrtPlayerEntry::GetChangedRect(VqRect& out) {
    out = changed_;
}

int32_t VqXrtPlayerEntry::GetYieldable() {
    if (HasFailed())
        return 0;
    // A paused entry makes no use of its devices, so it can give up all that it needs.
    if (IsPaused())
        return GetNeeds();
    int32_t y = 0;
    if (report_.playing) {
        if (!report_.soundActive)
            y |= kDeviceSound;
        if (!report_.midiActive)
            y |= kDeviceMidi;
        if (report_.mayYield)
            y |= kDeviceSound | kDeviceMidi;
    }
    // The mask keeps out devices the entry does not need. If it may yield while sound is active
    // and midi is not, the answer is sound alone.
    return y & GetNeeds();
}

void VqXrtPlayerEntry::ReleaseDevices(int32_t kinds) {
    if (!(kinds & (kDeviceSound | kDeviceMidi)))
        return;
    // The library lets go of its sound before the devices are released for others to claim, and it
    // does so whichever of the two kinds was asked for.
    if (!HasFailed())
        GetPlayerLibrary().ReleaseSound(handle_);
    if (kinds & kDeviceSound)
        GetSoundDevice().Release(this);
    if (kinds & kDeviceMidi)
        GetMidiDevice().Release(this);
}

bool VqXrtPlayerEntry::Play() {
    Keeper keep(this);
    bool started = false;
    Guarded([this, &started] {
        FeedInput();
        Pump();
        // FeedInput and Pump guard themselves and return normally after a failure, so the state
        // has to be checked again before the handle is used.
        ThrowIfFailed();
        const VqPlayerLibrary& library = GetPlayerLibrary();
        library.SetPosition(handle_, 0);
        // Not an error: the entry stays usable and unstarted, and the caller can try again when
        // more data has come.
        if (report_.waiting)
            return;
        const int32_t status = library.StartPlay(handle_);
        if (status == VQP_ERR_RESOURCE) {
            // Set before the throw, so that OnError keeps it as the reason.
            errorState_ = kDeviceBusy;
            throw xResourceUnavailable();
        }
        if (status != 0)
            throw xPlayerCommand();
        // The base version is called because this class's own would start the library a second
        // time when resuming from a pause.
        VqPlayerEntry::SetPaused(0);
        started_ = true;
        Notify(kPlayerEventStarted);
        started = true;
    });
    // The flag is returned and not Guarded's result, which is also true when the player was still
    // waiting.
    return started;
}

void VqXrtPlayerEntry::Stop() {
    Keeper keep(this);
    Guarded([this] {
        GetPlayerLibrary().StopPlay(handle_);
        VqPlayerEntry::SetPaused(0);
        Notify(kPlayerEventFinished);
    });
}

void VqXrtPlayerEntry::SetPaused(int32_t paused) {
    Keeper keep(this);
    Guarded([this, paused] {
        // Ignored before the first start and when nothing would change, so the library is not
        // stopped or started twice in a row.
        if (!started_ || (paused != 0) == (IsPaused() != 0))
            return;
        const VqPlayerLibrary& library = GetPlayerLibrary();
        if (paused) {
            // A pause stops the library without a finished event, and resuming starts it without
            // the move to position 0 that Play makes.
            library.StopPlay(handle_);
            VqPlayerEntry::SetPaused(1);
            return;
        }
        const int32_t status = library.StartPlay(handle_);
        if (status == VQP_ERR_RESOURCE) {
            errorState_ = kDeviceBusy;
            throw xResourceUnavailable();
        }
        if (status != 0)
            throw xPlayerCommand();
        VqPlayerEntry::SetPaused(0);
    });
}

// ---- Resizing ----

VqBitmap* ResizeDib(const VqBitmap& dib, VqPoint size) {
    // Header, colour table and rows lie in one piece. An 8-bit picture of 100 by 50 with a 40-byte
    // header and 256 colours takes 40 + 1024 + 5000 = 6064 bytes.
    const int64_t bytes = int64_t{dib.GetDIB()->bmiHeader.biSize} +
                          4 * int64_t{dib.GetColorCount()} +
                          int64_t{dib.GetRowBytes()} * dib.GetHeight();
    auto* stream =
        new VqMemoryStream(dib.GetDIB(), static_cast<uint32_t>(bytes), 0, VqStream::kRead);
    auto* entry = new VqXrtPlayerEntry(stream, 0);
    entry->AddRef();
    struct Drop {
        VqPlayerEntry* entry;
        ~Drop() { entry->Release(); }
    } drop{entry};
    PlayerSetup setup;
    VqXrtPlayerEntry::InitPlayerSetup(setup, 0, size);
    // The source's bit count replaces the screen depth that InitPlayerSetup filled in, so the
    // request does not depend on the display.
    setup.colorClass = static_cast<uint32_t>(dib.GetBitCount());
    setup.maskWanted = 0;
    entry->Open(setup);
    entry->Prepare(1);
    // The whole picture is in the player; a few slices decode it.
    for (int slice = 0; slice < 64 && !entry->HasFailed(); ++slice) {
        // GetReport pumps once per slice. The image is taken from the entry before the guard
        // releases it, so it belongs to the caller; when no slice brings a frame, the result is
        // null.
        if (entry->GetReport(1).newFrame || entry->GetImage())
            return entry->GrabImage();
    }
    return nullptr;
}
