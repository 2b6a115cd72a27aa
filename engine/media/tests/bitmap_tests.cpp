// Bitmaps, device bitmaps, palettes, the engine palette and the GDI guards they draw with,
// checked by drawing into DIB sections and reading the bits back.
#include "fake_player_library.h"
#include "vq_bitmap.h"
#include "vq_dd_bitmap.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_palette.h"
#include "vq_window.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A packed DIB in a new global block: the header, colours 4-byte table entries, then bytes of
// rows (zero unless given).
HGLOBAL PackedDib(int bits, int width, int height, uint32_t clrUsed, size_t tableEntries,
                  size_t rowBytes, uint32_t headerSize = 40) {
    // headerSize sets both the space reserved and the biSize written, while tableEntries and
    // rowBytes size the block independently of what the header claims. That lets a test build a
    // block too small for its own header fields.
    const size_t size = headerSize + 4 * tableEntries + rowBytes;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER h{};
    h.biSize = headerSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biClrUsed = clrUsed;
    std::memcpy(p, &h, sizeof h);
    GlobalUnlock(block);
    return block;
}

// A 32-bit top-down DIB section memory context filled with one colour.
struct Canvas {
    Canvas(int w, int h, uint32_t fill) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = w;
        // The negative height stores the top row first, so pixel (x, y) is simply bits[y * width +
        // x]. Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, section);
        for (int i = 0; i < w * h; ++i)
            static_cast<uint32_t*>(bits)[i] = fill;
    }
    ~Canvas() {
        // The old bitmap goes back first, because GDI does not delete a bitmap that is still
        // selected into a device context.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(section);
    }
    // 0x00RRGGBB
    uint32_t At(int x, int y) {
        // GDI may batch drawing calls, so they must be flushed before the section's memory is read
        // directly. The mask drops the unused top byte.
        GdiFlush();
        return static_cast<uint32_t*>(bits)[y * width + x] & 0xFFFFFF;
    }
    int width, height;
    HBITMAP section;
    HDC dc;
    HGDIOBJ old;
    void* bits = nullptr;
};

TEST(EnginePalette, DefaultEntriesAreThreeThreeTwo) {
    // The engine palette is shared by the whole process, so the test first restores the default
    // whatever ran before it.
    SetEnginePalette(nullptr);
    VqPalette* palette = GetEnginePalette();
    ASSERT_NE(palette->GetHandle(), nullptr);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(palette->GetHandle(), 0, 256, e), 256u);
    // Index 0x24 is 001 001 00 in binary: red 1, green 1, blue 0. A three-bit level of 1 scales to
    // 255 / 7 = 36.
    struct {
        int index, r, g, b;
    } cases[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {0x24, 36, 36, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(e[c.index].peRed, c.r) << c.index;
        EXPECT_EQ(e[c.index].peGreen, c.g) << c.index;
        EXPECT_EQ(e[c.index].peBlue, c.b) << c.index;
    }
    int32_t count = 0;
    void* block = palette->GetEntries(count);
    EXPECT_EQ(count, 256);
    // 256 entries of 4 bytes each.
    EXPECT_EQ(GlobalSize(block), 1024u);
    EXPECT_EQ(palette->GetEntries(count), block); // made once
}

TEST(EnginePalette, SetCopiesAndNullRestoresTheDefault) {
    // Lays out a LOGPALETTE with room for two entries, since the Windows structure declares only
    // one.
    struct {
        WORD version, count;
        PALETTEENTRY e[2];
    } logical{0x300, 2, {{10, 20, 30, 0}, {40, 50, 60, 0}}};
    HPALETTE own = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    SetEnginePalette(own);
    EXPECT_NE(GetEnginePalette()->GetHandle(), own); // a copy; the caller keeps its own
    PALETTEENTRY e[2];
    ASSERT_EQ(GetPaletteEntries(GetEnginePalette()->GetHandle(), 0, 2, e), 2u);
    EXPECT_EQ(e[1].peGreen, 50);
    DeleteObject(own);
    // Leaves the default in place for later tests, which the count of 256 then confirms.
    SetEnginePalette(nullptr);
    WORD count = 0;
    GetObjectA(GetEnginePalette()->GetHandle(), sizeof count, &count);
    EXPECT_EQ(count, 256);
}

TEST(Palette, DetachTwiceGivesNullTheSecondTime) {
    VqPalette copy(*GetEnginePalette());
    // Detach passes ownership to the caller, hence the DeleteObject below. The second call has
    // nothing left to give.
    HPALETTE handle = copy.Detach();
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(copy.Detach(), nullptr);
    DeleteObject(handle);
    // Copying a palette without a handle must give another one without a handle, not fail.
    VqPalette none;
    VqPalette noneCopy(none);
    EXPECT_EQ(noneCopy.GetHandle(), nullptr);
}

TEST(Bitmap, RowBytesAndSizes) {
    // Rows are rounded up to 4 bytes: one 24-bit pixel takes 3 and becomes 4, five 8-bit pixels
    // become 8, and 33 single bits take 5 bytes and become 8.
    EXPECT_EQ(VqBitmap::RowBytes(24, 1), 4);
    EXPECT_EQ(VqBitmap::RowBytes(8, 5), 8);
    EXPECT_EQ(VqBitmap::RowBytes(1, 33), 8);
    VqBitmap eight(8, VqPoint(10, 10), nullptr);
    // 40 bytes of header, 256 x 4 = 1024 of colour table, and ten rows of 12 bytes make 1184.
    EXPECT_EQ(eight.GetDIBSize(), 1184);
    EXPECT_EQ(eight.GetBits() - reinterpret_cast<uint8_t*>(eight.GetDIB()), 40 + 1024);
    EXPECT_THROW(VqBitmap(16, VqPoint(4, 4), nullptr), VqException);
}

TEST(Bitmap, SixteenBitsRaiseWhereverTheColourCountIsNeeded) {
    // The constructor accepts the 16-bit block, which holds four rows of 8 bytes. Only the calls
    // that must know the size of the colour table raise.
    VqBitmap sixteen(PackedDib(16, 4, 4, 0, 0, 8 * 4), 1);
    EXPECT_THROW(sixteen.GetDIBSize(), VqException);
    EXPECT_THROW(sixteen.GetBits(), VqException);
    Canvas canvas(4, 4, 0);
    VqWindow window(canvas.dc, 0);
    EXPECT_THROW(sixteen.DrawAll(window, VqPoint(), nullptr), VqException);
}

TEST(Bitmap, HostileHeadersAreRefusedBeforeAnythingIsTaken) {
    // Each block disagrees with its own header. In the third case biClrUsed 0 at 8 bits means 256
    // entries, or 1024 bytes, but only 16 entries are there. In the fourth, 100 rows of 300 bytes
    // are claimed and 1200 bytes exist. In the last, about 2^31 rows of 12 bytes would overflow a
    // 32-bit size.
    struct Case {
        const char* name;
        HGLOBAL block;
    } cases[] = {
        {"header past the block", PackedDib(8, 4, 4, 0, 0, 0, 400)},
        {"short header", PackedDib(8, 4, 4, 0, 256, 16, 12)},
        {"colour table past the block", PackedDib(8, 4, 4, 0, 16, 16)},
        {"rows past the block", PackedDib(24, 100, 100, 0, 0, 12 * 100)},
        {"biClrUsed 300", PackedDib(8, 4, 4, 300, 300, 16)},
        {"table above 2^bits", PackedDib(1, 4, 4, 3, 3, 16)},
        {"huge negative height", PackedDib(24, 4, INT32_MIN + 1, 0, 0, 64)},
    };
    for (const Case& c : cases) {
        // Both modes are tried: with 1 the bitmap would take the block over, with 0 it would copy
        // it.
        EXPECT_THROW(VqBitmap(c.block, 1), VqException) << c.name;
        EXPECT_THROW(VqBitmap(c.block, 0), VqException) << c.name;
        // GlobalFree returns null on success, which shows that a refused constructor neither kept
        // nor freed the block.
        EXPECT_EQ(GlobalFree(c.block), nullptr) << c.name; // still the caller's
    }
}

TEST(Bitmap, TopDownDibsAreSizedByTheMagnitudeOfTheirHeight) {
    // Three 24-bit pixels take 9 bytes, padded to 12, and the height of -5 counts as five rows.
    HGLOBAL block = PackedDib(24, 3, -5, 0, 0, 12 * 5);
    VqBitmap copy(block, 0);
    EXPECT_EQ(copy.GetHeight(), 5);
    EXPECT_EQ(copy.GetDIBSize(), 40 + 12 * 5);
    // With 0 the bitmap works on its own copy, so the test frees the original itself.
    EXPECT_NE(copy.GetBlock(), block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(Bitmap, DrawOfABottomUpSourceRectReadsFromTheBottom) {
    // A 1 x 100 bottom-up DIB whose stored row r has blue value r.
    VqBitmap dib(24, VqPoint(1, 100), nullptr);
    // One 24-bit pixel makes a 4-byte row, and the first byte of a pixel is its blue value.
    for (int r = 0; r < 100; ++r)
        dib.GetBits()[r * 4] = static_cast<uint8_t>(r);
    Canvas canvas(1, 40, 0xFFFFFF);
    VqWindow window(canvas.dc, 0);
    // The point places the whole picture's origin, so source rows 10 to 29 land on canvas rows 10
    // to 29. Row y from the top is stored row 99 - y: 99 - 10 = 89 and 99 - 29 = 70.
    ASSERT_TRUE(dib.Draw(window, VqPoint(), VqRect(0, 10, 1, 30), nullptr));
    // Rows 10 to 29 from the top are stored rows 89 down to 70.
    EXPECT_EQ(canvas.At(0, 10), 89u);
    EXPECT_EQ(canvas.At(0, 29), 70u);
    EXPECT_EQ(canvas.At(0, 9), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(0, 30), 0xFFFFFFu);
}

// A 4 x 1 image: red, green, transparent (0), blue; its mask's set bits mark the opaque ones.
struct MaskedPicture {
    MaskedPicture() : image(24, VqPoint(4, 1), nullptr), mask(1, VqPoint(4, 1), nullptr) {
        uint8_t* px = image.GetBits();
        const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {0, 0, 0}, {255, 0, 0}};
        // Four 24-bit pixels fill a 12-byte row exactly, so the array can be copied without
        // padding. Pixels are stored blue, green, red.
        std::memcpy(px, bgr, sizeof bgr);
        RGBQUAD* table = mask.GetDIB()->bmiColors;
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
        // The leftmost pixel is the highest bit: 0xD0 starts with 1101, so only the third pixel is
        // masked out.
        mask.GetBits()[0] = 0xD0; // 1101
    }
    VqBitmap image;
    VqBitmap mask;
};

TEST(Bitmap, MaskedDrawKeepsTheBackgroundWhereTheMaskIsClear) {
    MaskedPicture picture;
    Canvas canvas(4, 1, 0x123456);
    VqWindow window(canvas.dc, 0);
    // The masked-out pixel is black in the image, so an ignored mask would show 0x000000 at x = 2
    // and not the background.
    ASSERT_TRUE(picture.image.DrawAll(window, VqPoint(), &picture.mask));
    EXPECT_EQ(canvas.At(0, 0), 0xFF0000u);
    EXPECT_EQ(canvas.At(1, 0), 0x00FF00u);
    EXPECT_EQ(canvas.At(2, 0), 0x123456u);
    EXPECT_EQ(canvas.At(3, 0), 0x0000FFu);
}

TEST(DDBitmap, MaskedDrawKeepsTheBackgroundWhereTheMaskIsClear) {
    MaskedPicture picture;
    Canvas canvas(4, 1, 0x123456);
    VqWindow window(canvas.dc, 0);
    VqPalette none;
    VqDDBitmap image(picture.image, window, none);
    VqDDBitmap mask(picture.mask, window, none);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(mask.GetHeight(), 1);
    // Noted before the draw so that the end of the test can tell whether drawing left the
    // context's colours changed.
    const COLORREF text = GetTextColor(canvas.dc);
    const COLORREF back = GetBkColor(canvas.dc);
    EXPECT_EQ(image.Draw(window, VqPoint(), VqRect(0, 0, 4, 1), &mask, none), 1);
    EXPECT_EQ(canvas.At(0, 0), 0xFF0000u);
    EXPECT_EQ(canvas.At(1, 0), 0x00FF00u);
    EXPECT_EQ(canvas.At(2, 0), 0x123456u);
    EXPECT_EQ(canvas.At(3, 0), 0x0000FFu);
    EXPECT_EQ(GetTextColor(canvas.dc), text); // the guards put the colours back
    EXPECT_EQ(GetBkColor(canvas.dc), back);
}

TEST(DDBitmap, ADeviceBitmapReadsBackAsTheSameDib) {
    MaskedPicture picture;
    Canvas canvas(1, 1, 0);
    VqWindow window(canvas.dc, 0);
    VqPalette none;
    VqDDBitmap device(picture.image, window, none);
    VqBitmap back(device, none);
    EXPECT_EQ(back.GetWidth(), 4);
    EXPECT_EQ(back.GetBitCount(), 24);
    // The row has no padding, so all 12 bytes are picture data and can be compared exactly.
    EXPECT_EQ(std::memcmp(back.GetBits(), picture.image.GetBits(), 12), 0);
}

TEST(DDBitmap, AResizedCopyComesThroughTheImagePlayer) {
    // Declared first so that it is destroyed last, after the bitmaps created with its help.
    FakePlayerLibrary lib;
    VqBitmap dib(24, VqPoint(8, 4), nullptr);
    // Red, at offset 2 of each pixel, rises by 30 per column, so a value read back names its
    // source column; the largest is 7 x 30 = 210.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            dib.GetBits()[y * dib.GetRowBytes() + x * 3 + 2] = static_cast<uint8_t>(x * 30);
    Canvas canvas(1, 1, 0);
    VqWindow window(canvas.dc, 0);
    VqPalette none;
    VqDDBitmap resized(dib, window, VqPoint(4, 2), none);
    EXPECT_EQ(resized.GetWidth(), 4);
    EXPECT_EQ(resized.GetHeight(), 2);
    VqBitmap back(resized, none);
    // Halving the width maps target column 3 to source column 3 x 2 = 6, so its red is 180.
    EXPECT_EQ(back.GetBits()[3 * 3 + 2], 6 * 30); // nearest of source column 6
    // The player's setup asked for the DIB's bit count and no mask.
    ASSERT_FALSE(lib.handles.empty());
    EXPECT_EQ(lib.handles.back()->setup.colorClass, 24u);
    EXPECT_EQ(lib.handles.back()->setup.maskWanted, 0u);

    lib.next["Open"] = 7; // the bare entry's first open fails: no copy, no bitmap
    lib.next["QueryStream"] = 9;
    // When the player cannot deliver the resized picture, the constructor must raise and not leave
    // an object without a bitmap.
    EXPECT_THROW(VqDDBitmap(dib, window, VqPoint(4, 2), none), VqException);
}

TEST(Guards, PaletteAndColourGuardsPutTheStateBack) {
    Canvas canvas(1, 1, 0);
    HPALETTE before = static_cast<HPALETTE>(GetCurrentObject(canvas.dc, OBJ_PAL));
    {
        // Declared before the guard, so the guard deselects the palette before the copy goes away.
        VqPalette copy(*GetEnginePalette());
        VqTempPalette selected(canvas.dc, copy.GetHandle(), 0);
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PAL), copy.GetHandle());
        // A guard given a null palette must leave the current selection alone, both now and when
        // it ends.
        VqTempPalette nothing(canvas.dc, nullptr, 0);
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PAL), copy.GetHandle());
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PAL), before);
    {
        VqSystemPalette system(canvas.dc); // no palette on a true-colour screen: nothing
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PAL), before);
    // Distinct, unusual values show that the guards restore what was there and not GDI's default
    // black and white.
    SetTextColor(canvas.dc, 0x010203);
    SetBkColor(canvas.dc, 0x040506);
    {
        VqTextColor text(canvas.dc, 0xFFFFFF);
        VqBackgroundColor back(canvas.dc, 0);
        EXPECT_EQ(GetTextColor(canvas.dc), 0xFFFFFFu);
        EXPECT_EQ(GetBkColor(canvas.dc), 0u);
    }
    EXPECT_EQ(GetTextColor(canvas.dc), 0x010203u);
    EXPECT_EQ(GetBkColor(canvas.dc), 0x040506u);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ oldPen = GetCurrentObject(canvas.dc, OBJ_PEN);
    {
        // With 1 as the last argument the guard also deletes the pen, after putting the old one
        // back, so the test must not delete it.
        VqGdiSelector selected(canvas.dc, pen, 1);
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), oldPen);
    // GetObjectType gives 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(pen), 0u); // deleted
}

} // namespace
