/*
 * Stretches the source with GDI into a DIB section and compares its raw bytes with the scaled
 * bitmap's. The section takes the source's header with only the size changed, so rows and pixels
 * are laid out alike on both sides. GDI may batch its calls, hence the flush before the bits are
 * read.
 */
#include "stretched_bitmap.h"

#include "vq_bitmap.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

void ExpectGdiStretch(const VqBitmap& source, const VqBitmap& scaled) {
    const int width = scaled.GetWidth();
    const int height = scaled.GetHeight();
    BITMAPINFO info{};
    info.bmiHeader = source.GetDIB()->bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, source.GetWidth(), source.GetHeight(),
                  source.GetBits(), source.GetDIB(), DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    EXPECT_EQ(
        std::memcmp(bits, scaled.GetBits(), static_cast<size_t>(scaled.GetRowBytes()) * height), 0);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
}
