/*
 * Covers the item's bounds with copies of its picture, by way of a prebuilt block of tiles when
 * tiles are small or transparent. DrawFirstPass throws away a stale block, looks once at the
 * picture for a mask, builds a block where one is wanted and hands over to DrawTiles, which copies
 * the block or has the display manager paint tile by tile. BuildBlock fills the block through
 * DrawTiles as well, while block_ is still null. SetStream and a complete stream notice drop the
 * block and set probe_, so the next draw starts afresh.
 */
#include "vq_tiled_image.h"

#include "display_manager.h"
#include "offscreen_buffer.h"
#include "stream_info.h"
#include "vq_bitmap.h"
#include "vq_class_info.h"
#include "vq_dd_bitmap.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_stream_notice.h"
#include "vq_stream_surrogate.h"
#include "vq_window.h"
#include "vq_xrt_player_entry.h"

#include <windows.h>
#undef GetClassInfo

#include <memory>
#include <new>

namespace {

VqObject* CreateTiledImage(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqTiledImage();
}
const ClassInfo gTiledImageClass(ClassKey(VqTiledImage::kClassId), CreateTiledImage);

// Floor division: tiles left of or above the origin start a whole tile before it.
int64_t FloorDiv(int64_t a, int64_t b) {
    // For a = -30 and b = 100 the quotient is 0 with remainder -30, so the result is -1; for a =
    // -200 nothing remains and -2 stands.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Puts the tiling origin back however BuildBlock leaves.
class OriginJanitor {
public:
    // saved_ takes the old origin in the initializer list, before the body sets the new one.
    OriginJanitor(VqTiledImage& image, VqPoint origin) : image_(image), saved_(image.GetOrigin()) {
        image_.SetOrigin(origin);
    }
    OriginJanitor(const OriginJanitor&) = delete;
    OriginJanitor& operator=(const OriginJanitor&) = delete;
    ~OriginJanitor() { image_.SetOrigin(saved_); }

private:
    VqTiledImage& image_;
    VqPoint saved_;
};

} // namespace

VqTiledImage::VqTiledImage() {
    maskWanted_ = 1;
}

// The block is not copied: each item deletes its own, and a shared pointer would be deleted twice.
VqTiledImage::VqTiledImage(const VqTiledImage& other) : VqXrtItem(other), origin_(other.origin_) {
    maskWanted_ = 1;
}

VqTiledImage::~VqTiledImage() {
    DropBlock();
}

VqObject* VqTiledImage::Clone() const {
    return new VqTiledImage(*this);
}

const ClassInfo& VqTiledImage::GetClassInfo() const {
    return gTiledImageClass;
}

void VqTiledImage::OnStreamChanged(void* change) {
    const VqStreamNotice* notice = VqStreamNotice::From(change);
    // A null or partial notice bypasses VqXrtItem's handling, so the block stays in use until the
    // whole picture has arrived.
    if (!notice || !notice->complete) {
        VqItem::OnStreamChanged(change);
        return;
    }
    VqXrtItem::OnStreamChanged(change);
    // The whole picture is in: look at it again and make a new block.
    GetDisplayManager()->Reset();
    DropBlock();
    probe_ = 1;
    Invalidate(0, nullptr);
}

// The rectangle is ignored because a change in the picture shows in every tile.
void VqTiledImage::Invalidate(int erase, const VqRect*) {
    VqWindow* window = GetWindow(0);
    if (window && window->HasHandle())
        window->InvalidateRect(nullptr, erase);
}

int VqTiledImage::IsVisible(VqWindow& window) {
    VqRect bounds;
    GetBounds(bounds);
    return window.RectVisible(bounds);
}

void VqTiledImage::SetStream(VqStream* stream, int32_t index) {
    VqXrtItem::SetStream(stream, index);
    GetDisplayManager()->Reset();
    // The stored tile size is cleared as well, so SetTileSize has to follow SetStream to have an
    // effect.
    tileWidth_ = tileHeight_ = 0;
    DropBlock();
    probe_ = 1;
}

HBITMAP__* VqTiledImage::GetBlock() const {
    return block_ ? block_->GetHandle() : nullptr;
}

void VqTiledImage::DropBlock() {
    delete block_;
    block_ = nullptr;
    blockSize_ = VqPoint();
    blockStale_ = 0;
}

VqPoint VqTiledImage::GetDrawnTileSize() {
    // With a block the whole block is the tile: 16-pixel tiles then advance by 192 pixels at a
    // time.
    if (block_)
        return blockSize_;
    if (tileWidth_ >= 1 && tileHeight_ >= 1)
        return VqPoint(tileWidth_, tileHeight_);
    VqPoint natural;
    GetDisplayManager()->GetNaturalSize(natural);
    return natural;
}

void VqTiledImage::DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) {
    // Must come before GetDrawnTileSize, which would otherwise answer with the old block's size.
    if (blockStale_)
        DropBlock();
    VqRect bounds;
    GetBounds(bounds);
    if (bounds.Width() < 1 || bounds.Height() < 1)
        return;
    if (probe_) {
        // Cleared before the work, so a probe that throws is not repeated at each paint;
        // needsBlock_ is then left at 1.
        probe_ = 0;
        needsBlock_ = 1;
        if (VqSharedStream* stream = GetSharedStream(0, 0)) {
            auto* entry = new VqXrtPlayerEntry(stream, 0);
            entry->AddRef();
            VqBitmap* image = nullptr;
            VqBitmap* mask = nullptr;
            try {
                entry->Prepare(1);
                entry->Pump();
                image = entry->TakeImage();
                mask = entry->TakeMask();
            } catch (...) {
                entry->Release();
                throw;
            }
            entry->Release();
            // 0 only for a picture that came without a mask; a masked picture, or none at all,
            // gives 1.
            needsBlock_ = (image && mask) || !image ? 1 : 0;
            delete image;
            delete mask;
        }
    }
    const VqPoint tile = GetDrawnTileSize();
    if (tile.x < 1 || tile.y < 1)
        return;
    // One small side is enough: 64 x 300 gets a block, an opaque 150 x 150 is drawn directly, and
    // the same size with a mask gets a block.
    if (!block_ && (kBlockSide / 2 >= tile.x || kBlockSide / 2 >= tile.y || needsBlock_))
        BuildBlock();
    DrawTiles(window, bounds, record);
}

void VqTiledImage::BuildBlock() {
    const VqPoint tile = GetDrawnTileSize();
    if (tile.x < 1 || tile.y < 1)
        return;
    // Whole tiles only: a side of 64 gives 3 * 64 = 192, a side of 150 gives 150, and a side of
    // 300 gives 0, replaced below by one tile.
    int32_t width = kBlockSide / tile.x * tile.x;
    int32_t height = kBlockSide / tile.y * tile.y;
    if (width == 0)
        width = tile.x;
    if (height == 0)
        height = tile.y;
    OffscreenBuffer buffer(VqPoint(width, height));
    if (!buffer.HasBitmap())
        throw VqException();
    VqWindow& memory = *buffer.memoryWindow;
    // The finished block is copied with SRCCOPY, which knows no transparency, so the background
    // colour has to be in it already.
    if (GetDisplayManager()->NeedsBackground())
        FillSolidRect(memory.GetDC(), VqRect(0, 0, width, height),
                      GetNearestColor(memory.GetDC(), color_));
    {
        // Tiles must start at the block's corner, whatever origin the window uses; the scope
        // restores that origin before the block is kept.
        OriginJanitor origin(*this, VqPoint(0, 0));
        DrawTiles(memory, VqRect(0, 0, width, height), nullptr);
    }
    // A block of failure hatches would outlive the failure: the display may draw the picture
    // again once it is reset, so nothing is kept and the tiles are drawn one by one meanwhile.
    if (GetDisplayManager()->HasFailed())
        return;
    block_ = buffer.DetachBitmap();
    blockSize_ = VqPoint(width, height);
}

void VqTiledImage::DrawTiles(VqWindow& window, const VqRect& area, VqItemUpdateInfo* record) {
    const VqPoint tile = GetDrawnTileSize();
    if (tile.x < 1 || tile.y < 1)
        return;
    const int64_t w = tile.x;
    const int64_t h = tile.y;
    // With origin 10, left 0 and w 100, x0 is 10 - 100 = -90; with right 250 the rounded-up count
    // is 439 / 100 = 4 columns, reaching 310. The 64-bit arithmetic keeps extreme coordinates from
    // overflowing.
    const int64_t x0 = origin_.x + FloorDiv(int64_t(area.left) - origin_.x, w) * w;
    const int64_t y0 = origin_.y + FloorDiv(int64_t(area.top) - origin_.y, h) * h;
    const int64_t columns = (int64_t(area.right) + w - x0 - 1) / w;
    const int64_t rows = (int64_t(area.bottom) + h - y0 - 1) / h;
    VqRect visible = area;
    visible.Intersect(window.Bounds());

    HDC dc = window.GetDC();
    HDC blockDc = nullptr;
    // selected is declared after blockOwner and so is destroyed first, while the memory DC's
    // wrapper still exists.
    std::unique_ptr<VqWindow> blockOwner;
    std::unique_ptr<VqGdiSelector> selected;
    if (block_) {
        blockDc = CreateCompatibleDC(dc);
        if (!blockDc)
            throw VqException();
        blockOwner = std::make_unique<VqWindow>(blockDc, 1);
        selected = std::make_unique<VqGdiSelector>(blockDc, block_->GetHandle(), 0);
    }

    for (int64_t j = 0; j < rows; ++j) {
        for (int64_t i = 0; i < columns; ++i) {
            const VqRect cell(static_cast<int32_t>(x0 + i * w), static_cast<int32_t>(y0 + j * h),
                              static_cast<int32_t>(x0 + (i + 1) * w),
                              static_cast<int32_t>(y0 + (j + 1) * h));
            VqRect part = cell;
            part.Intersect(visible);
            if (part.Width() <= 0 || part.Height() <= 0)
                continue;
            // Now relative to the cell, which makes it the source position in the block: a cell at
            // 110 cut at 150 copies columns 0 to 40.
            part = part - cell.TopLeft();
            if (blockDc) {
                if (!BitBlt(dc, cell.left + part.left, cell.top + part.top, part.Width(),
                            part.Height(), blockDc, part.left, part.top, SRCCOPY))
                    throw VqException();
            } else {
                GetDisplayManager()->Draw(window, cell, &part, nullptr);
            }
        }
    }
    // The area is held back from the record only while the item is loading and the display already
    // has an image.
    if (record && (!IsLoading() || !GetDisplayManager()->HasImage()))
        record->ExcludePaintedRects(window, &area, nullptr);
}
