// VqBitmap: one packed device-independent bitmap (a BITMAPINFOHEADER, its colour table and the
// pixel rows) in a global memory block that the object owns and keeps locked for its life.
//
// DIB rules: the colour count is biClrUsed, or when that is 0 by the bit count: 2 for 1, 16 for
// 4, 256 for 8 and 0 for 24; any other bit count raises VqException wherever the colour count
// is needed (size, bits, drawing). Row bytes = ((bits * width + 31) & ~31) / 8; the rows start
// at biSize + 4 * colour count; the DIB size is 40 + 4 * colour count + row bytes * height,
// where the height is |biHeight|.
//
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_rect.h"

#include <cstdint>

class VqDDBitmap;
class VqPalette;
class VqWindow;
struct tagBITMAPINFO;

class VqBitmap : public VqExceptionAware {
public:
    // A blank DIB of the bit count (1, 4, 8 or 24, else VqException) and size; with a palette
    // and a colour table, the table takes the palette's first colour-count entries (a palette
    // with fewer raises VqException). Pixels are zero.
    VqBitmap(int32_t bitCount, VqPoint size, const VqPalette* palette);
    // The DIB of a device bitmap, read through a memory context with the palette selected (the
    // system palette when it has no handle and the bitmap has fewer than 24 bits).
    VqBitmap(const VqDDBitmap& bitmap, const VqPalette& palette);
    // Over a packed DIB in a global block. keep nonzero: the block itself becomes this object's;
    // 0: a copy is made and the caller keeps its block. Before anything is taken the block is
    // checked: a header of at least 40 bytes, a colour table of at most 256 entries and at most
    // 2^bits, and the rows, all inside the block, else VqException and the block stays the
    // caller's.
    VqBitmap(void* block, int keep);
    VqBitmap(const VqBitmap&) = delete;
    VqBitmap& operator=(const VqBitmap&) = delete;
    // Unlocks the block until its lock count is 0 and frees it.
    ~VqBitmap() override;

    tagBITMAPINFO* GetDIB() const { return info_; }
    // The block handle (still owned by this object).
    void* GetBlock() const { return block_; }
    uint8_t* GetBits() const;
    int32_t GetDIBSize() const;
    int32_t GetBitCount() const;
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetColorCount() const;
    int32_t GetRowBytes() const;
    // A new palette of the colour table (the caller owns it); no colours: a palette without
    // a handle.
    VqPalette* GetPalette() const;

    // Draws the source rectangle of the bitmap at point + src top-left of the window's device
    // context. A mask (same size; set bits opaque) is drawn first with destination AND NOT
    // source, then the image with SRCPAINT. False when GDI refuses.
    bool Draw(VqWindow& window, VqPoint point, const VqRect& src, const VqBitmap* mask) const;
    bool DrawAll(VqWindow& window, VqPoint point, const VqBitmap* mask) const;

    // Row bytes of a DIB row; colour count of a header (VqException for an unknown bit count).
    static int32_t RowBytes(int32_t bitCount, int32_t width);
    static int32_t ColorCount(int32_t bitCount, uint32_t clrUsed);
    // The bytes of the packed DIB at data (header, masks, colour table and rows) when they keep
    // inside the size bytes there: a header of at least 40 bytes, a colour table of at most 256
    // entries and 2^bits, and the rows. 0 for anything else. Reads at most the header.
    static uint64_t PackedDibSize(const void* data, uint64_t size);

private:
    void Adopt(void* block);

    void* block_ = nullptr;
    tagBITMAPINFO* info_ = nullptr; // the locked block
};
