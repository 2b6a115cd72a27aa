/*
 * Builds, checks and draws packed DIBs held in one movable global block. Each constructor gets the
 * block from a size, a device bitmap or a caller's handle, and sets the members only after the
 * last step that can raise. The lock taken there is kept, because the info pointer is valid only
 * while the block is locked, and the destructor undoes it. The accessors store nothing of their
 * own: they work out sizes, offsets and colours from the header on each call, and drawing relies
 * on them.
 */
#include "vq_bitmap.h"

#include "vq_dd_bitmap.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_global_memory.h"
#include "vq_palette.h"
#include "vq_window.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
const BITMAPINFOHEADER& Header(const tagBITMAPINFO* info) {
    return info->bmiHeader;
}

// Frees a global block that is not (or no longer) locked by anyone here.
struct BlockOwner {
    HGLOBAL block;
    ~BlockOwner() {
        if (block)
            GlobalFree(block);
    }
    // Gives the block up and clears the field, so the destructor no longer frees it.
    HGLOBAL Release() {
        HGLOBAL b = block;
        block = nullptr;
        return b;
    }
};

} // namespace

uint64_t VqBitmap::PackedDibSize(const void* data, uint64_t size) {
    if (size < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER h;
    // Copied to a local header, so data needs no particular alignment.
    std::memcpy(&h, data, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size)
        return 0;
    // A negative width is refused, but a negative height is valid: it marks rows stored top-down.
    if (h.biWidth < 0 || h.biPlanes != 1)
        return 0;
    int64_t colors = h.biClrUsed;
    switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
        // Zero stands for a full table, so an 8-bit image counts 256 entries.
        if (colors == 0)
            colors = int64_t{1} << h.biBitCount;
        if (colors > (int64_t{1} << h.biBitCount))
            return 0;
        break;
    case 16:
    case 24:
    case 32:
        // These depths need no table, but one that is present still takes up space before the rows
        // and is counted.
        if (colors > 256)
            return 0;
        break;
    default:
        return 0;
    }
    // Widened before the absolute value is taken, since the lowest 32-bit height has no positive
    // 32-bit counterpart.
    const int64_t height = std::llabs(static_cast<int64_t>(h.biHeight));
    const int64_t rowBytes = ((int64_t{h.biBitCount} * h.biWidth + 31) & ~int64_t{31}) / 8;
    // Masks of BI_BITFIELDS images follow the header; count them as part of the table.
    const int64_t masks = h.biCompression == BI_BITFIELDS && h.biSize == 40 ? 12 : 0;
    int64_t pixels = 0;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        // Run-length rows vary in length, so the size comes from the header instead of width and
        // height.
        pixels = h.biSizeImage;
    } else {
        // Wide and tall at once, the product would pass even 64 bits.
        if (height != 0 && rowBytes > static_cast<int64_t>(size) / height)
            return 0;
        pixels = rowBytes * height;
    }
    // Each term is now below 2^33 or the block's size: the sum cannot wrap.
    const uint64_t extent = static_cast<uint64_t>(h.biSize + masks + 4 * colors + pixels);
    // A block larger than the DIB passes, and the answer is the DIB's own extent, not the block's
    // size.
    return extent <= size ? extent : 0;
}

int32_t VqBitmap::RowBytes(int32_t bitCount, int32_t width) {
    // Rows are padded to 4 bytes: 24 bits by width 5 is 120 bits, rounded up to 128, giving 16
    // bytes. The product is formed in 64 bits so that a large width cannot overflow it.
    return static_cast<int32_t>(((int64_t{bitCount} * width + 31) & ~int64_t{31}) / 8);
}

int32_t VqBitmap::ColorCount(int32_t bitCount, uint32_t clrUsed) {
    // A stated count is returned before the bit count is looked at: 16 bits with clrUsed 3 gives
    // 3, while 16 bits with 0 raises.
    if (clrUsed)
        return static_cast<int32_t>(clrUsed);
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 24:
        return 0;
    default:
        throw VqException();
    }
}

// Takes over the block and leaves it locked for the destructor to unlock. The members are set only
// once the lock has succeeded, so a failure leaves the block with the caller.
void VqBitmap::Adopt(void* block) {
    void* pointer = GlobalLock(static_cast<HGLOBAL>(block));
    if (!pointer)
        throw VqException();
    block_ = block;
    info_ = static_cast<tagBITMAPINFO*>(pointer);
}

VqBitmap::VqBitmap(int32_t bitCount, VqPoint size, const VqPalette* palette) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        throw VqException();
    if (size.x < 0)
        throw VqException();
    const int32_t colors = ColorCount(bitCount, 0);
    // Summed in 64 bits before the limit is checked. A 24-bit image of 100 by 10 needs 40 + 0 +
    // 300 * 10 = 3040 bytes.
    const int64_t bytes = 40 + 4 * int64_t{colors} +
                          int64_t{RowBytes(bitCount, size.x)} * std::llabs(int64_t{size.y});
    if (bytes > 0x7FFFFFFF)
        throw VqException();
    BlockOwner owner{AllocGlobalMemory(static_cast<size_t>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT)};
    auto* pointer = static_cast<uint8_t*>(GlobalLock(owner.block));
    if (!pointer)
        throw VqException();
    BITMAPINFOHEADER& h = reinterpret_cast<BITMAPINFO*>(pointer)->bmiHeader;
    h.biSize = 40;
    h.biWidth = size.x;
    // The sign is kept, so a negative size.y makes a top-down bitmap.
    h.biHeight = size.y;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    // Without a usable palette the colour table stays all zero from the allocation.
    if (palette && palette->GetHandle() && colors) {
        PALETTEENTRY entries[256];
        if (GetPaletteEntries(palette->GetHandle(), 0, colors, entries) !=
            static_cast<UINT>(colors)) {
            // Unlocked first, because the owner frees the block as the exception leaves.
            GlobalUnlock(owner.block);
            throw VqException();
        }
        RGBQUAD* table = reinterpret_cast<BITMAPINFO*>(pointer)->bmiColors;
        for (int32_t i = 0; i < colors; ++i)
            table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    }
    // Nothing after this can raise, so ownership moves here; the lock stays in place for info_.
    block_ = owner.Release();
    info_ = reinterpret_cast<tagBITMAPINFO*>(pointer);
}

VqBitmap::VqBitmap(const VqDDBitmap& bitmap, const VqPalette& palette) {
    BITMAP object;
    if (!bitmap.GetHandle() || GetObjectA(bitmap.GetHandle(), sizeof object, &object) == 0)
        throw VqException();
    const int bits = object.bmPlanes * object.bmBitsPixel;
    // Planes and bits per pixel are multiplied, then rounded up to a supported depth: 4 planes of
    // 1 bit give 4. Anything above 8, including 16 and 32, is read as 24.
    const int32_t bitCount = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
    const int32_t colors = ColorCount(bitCount, 0);
    const int64_t image = int64_t{RowBytes(bitCount, object.bmWidth)} * object.bmHeight;
    // Leaves room for the header and the largest table, 256 entries of 4 bytes, so the whole block
    // stays within a signed 32-bit size.
    if (image > 0x7FFFFFFF - 40 - 1024)
        throw VqException();
    BlockOwner owner{AllocGlobalMemory(static_cast<size_t>(40 + 4 * colors + image),
                                       GMEM_MOVEABLE | GMEM_ZEROINIT)};
    auto* pointer = static_cast<uint8_t*>(GlobalLock(owner.block));
    if (!pointer)
        throw VqException();
    BITMAPINFOHEADER& h = reinterpret_cast<BITMAPINFO*>(pointer)->bmiHeader;
    h.biSize = 40;
    h.biWidth = object.bmWidth;
    h.biHeight = object.bmHeight;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biSizeImage = static_cast<DWORD>(image);
    try {
        // Declared before the palette selection, so the selection is destroyed first, while this
        // window object still exists.
        VqWindow memory(CreateCompatibleDC(nullptr), 1);
        HDC dc = memory.GetDC();
        std::unique_ptr<VqTempPalette> selected;
        if (palette.GetHandle())
            selected = std::make_unique<VqTempPalette>(dc, palette.GetHandle(), 0);
        else if (bitCount != 24)
            selected = std::make_unique<VqSystemPalette>(dc);
        // Fills the colour table behind the header as well as the rows, so the row pointer must
        // skip exactly the table size allocated above.
        if (GetDIBits(dc, bitmap.GetHandle(), 0, static_cast<UINT>(object.bmHeight),
                      pointer + 40 + 4 * colors, reinterpret_cast<BITMAPINFO*>(pointer),
                      DIB_RGB_COLORS) == 0)
            throw VqException();
    } catch (...) {
        GlobalUnlock(owner.block);
        throw;
    }
    block_ = owner.Release();
    info_ = reinterpret_cast<tagBITMAPINFO*>(pointer);
}

VqBitmap::VqBitmap(void* block, int keep) {
    if (!block)
        throw VqException();
    const size_t size = GetGlobalMemorySize(block);
    {
        const void* data = GlobalLock(static_cast<HGLOBAL>(block));
        if (!data)
            throw VqException();
        // The check runs under a temporary lock that is released before the block is adopted,
        // copied or refused, so a refused block goes back with its lock count unchanged.
        const bool fits = PackedDibSize(data, size) != 0;
        GlobalUnlock(static_cast<HGLOBAL>(block));
        if (!fits)
            throw VqException();
    }
    if (keep) {
        Adopt(block);
        return;
    }
    BlockOwner owner{AllocGlobalMemory(size, GMEM_MOVEABLE | GMEM_ZEROINIT)};
    void* to = GlobalLock(owner.block);
    const void* from = GlobalLock(static_cast<HGLOBAL>(block));
    if (!to || !from) {
        // Either lock may be the one that failed, so each is undone only if it was obtained.
        if (to)
            GlobalUnlock(owner.block);
        if (from)
            GlobalUnlock(static_cast<HGLOBAL>(block));
        throw VqException();
    }
    std::memcpy(to, from, size);
    // Only the source is unlocked; the copy keeps its lock because info_ points into it.
    GlobalUnlock(static_cast<HGLOBAL>(block));
    block_ = owner.Release();
    info_ = static_cast<tagBITMAPINFO*>(to);
}

VqBitmap::~VqBitmap() {
    if (!info_)
        return;
    HGLOBAL block = GlobalHandle(info_);
    if (!block)
        block = static_cast<HGLOBAL>(block_);
    // The lock count fills the low byte of the flags, at most 255, so the bound is enough to clear
    // it, including locks that others took through the block handle.
    for (int guard = 0; guard < 256 && (GlobalFlags(block) & GMEM_LOCKCOUNT); ++guard)
        GlobalUnlock(block);
    GlobalFree(block);
}

int32_t VqBitmap::GetBitCount() const {
    return Header(info_).biBitCount;
}

int32_t VqBitmap::GetWidth() const {
    return Header(info_).biWidth;
}

int32_t VqBitmap::GetHeight() const {
    return std::abs(Header(info_).biHeight);
}

int32_t VqBitmap::GetColorCount() const {
    return ColorCount(GetBitCount(), Header(info_).biClrUsed);
}

int32_t VqBitmap::GetRowBytes() const {
    return RowBytes(GetBitCount(), GetWidth());
}

uint8_t* VqBitmap::GetBits() const {
    // The rows follow the header and its table: a 40-byte 8-bit header with biClrUsed 0 puts them
    // at 40 + 4 * 256 = 1064.
    return reinterpret_cast<uint8_t*>(info_) + Header(info_).biSize + 4 * GetColorCount();
}

int32_t VqBitmap::GetDIBSize() const {
    return 40 + 4 * GetColorCount() + GetRowBytes() * GetHeight();
}

VqPalette* VqBitmap::GetPalette() const {
    const int32_t colors = GetColorCount();
    // More than 256 colours would overrun the entries array below, so they are treated like no
    // colours.
    if (colors == 0 || colors > 256)
        return new VqPalette();
    // Laid out like LOGPALETTE, which declares just one entry, with room for a full table.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } logical{};
    logical.version = 0x300;
    logical.count = static_cast<WORD>(colors);
    // Starts at biSize rather than at a fixed 40, since longer headers exist.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(
        reinterpret_cast<const uint8_t*>(info_) + Header(info_).biSize);
    for (int32_t i = 0; i < colors; ++i)
        logical.entries[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    if (!palette)
        throw VqException();
    try {
        return new VqPalette(palette);
    } catch (...) {
        // No VqPalette took the GDI handle, so it must be deleted here or it would leak.
        DeleteObject(palette);
        throw;
    }
}

bool VqBitmap::Draw(VqWindow& window, VqPoint point, const VqRect& src,
                    const VqBitmap* mask) const {
    HDC dc = window.GetDC();
    const int x = point.x + src.left;
    const int y = point.y + src.top;
    const int width = src.Width();
    const int height = src.Height();
    // Bottom-up DIBs count source rows from the bottom, top-down ones from the top. With height
    // 100 and src from 10 to 30, the start is 70 for the first and 10 for the second. Image and
    // mask are worked out separately, as their row orders may differ.
    const auto sourceY = [&src](const VqBitmap& b) {
        return Header(b.info_).biHeight > 0 ? b.GetHeight() - src.bottom : src.top;
    };
    if (mask) {
        // Must come before the image: it blackens the destination under the set mask bits, and the
        // SRCPAINT that follows ORs the image into that black. Image pixels outside the mask must
        // be black to leave the background unchanged.
        if (StretchDIBits(dc, x, y, width, height, src.left, sourceY(*mask), width, height,
                          mask->GetBits(), reinterpret_cast<BITMAPINFO*>(mask->info_),
                          DIB_RGB_COLORS, 0x220326) == static_cast<int>(GDI_ERROR))
            return false;
        return StretchDIBits(dc, x, y, width, height, src.left, sourceY(*this), width, height,
                             GetBits(), reinterpret_cast<BITMAPINFO*>(info_), DIB_RGB_COLORS,
                             SRCPAINT) != static_cast<int>(GDI_ERROR);
    }
    return StretchDIBits(dc, x, y, width, height, src.left, sourceY(*this), width, height,
                         GetBits(), reinterpret_cast<BITMAPINFO*>(info_), DIB_RGB_COLORS,
                         SRCCOPY) != static_cast<int>(GDI_ERROR);
}

bool VqBitmap::DrawAll(VqWindow& window, VqPoint point, const VqBitmap* mask) const {
    // The rectangle comes from this bitmap, so a mask is drawn with the image's size, not its own.
    return Draw(window, point, VqRect(0, 0, GetWidth(), GetHeight()), mask);
}
