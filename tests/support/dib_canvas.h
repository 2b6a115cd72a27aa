// A drawing surface whose pixels can be read back: a 32-bit top-down DIB section selected into a
// memory DC of its own. Tests check where drawing landed; benchmarks draw into it off screen.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testsupport {

// Owns the DC and the bitmap for its whole life; not copyable. Starts white. Every read flushes
// GDI's batch first, so it sees all drawing done before it. Coordinates must lie inside the
// canvas. Use from the thread that made it.
class DibCanvas {
public:
    // Throws std::runtime_error when GDI cannot make the DC or the section.
    DibCanvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down: row 0 is the top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = dc_ ? CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
        if (!bitmap_ || !bits) {
            if (dc_)
                DeleteDC(dc_);
            throw std::runtime_error("DIB section not created");
        }
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
        Fill(0xFFFFFF);
    }
    ~DibCanvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DibCanvas(const DibCanvas&) = delete;
    DibCanvas& operator=(const DibCanvas&) = delete;

    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Sets every pixel to rgb (0xRRGGBB).
    void Fill(uint32_t rgb) {
        GdiFlush();
        for (size_t i = 0, n = PixelCount(); i < n; ++i)
            bits_[i] = rgb & 0xFFFFFF;
    }
    // The pixel at (x, y) as 0xRRGGBB, the section's own order.
    uint32_t Rgb(int x, int y) const {
        GdiFlush();
        return bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFF;
    }
    // The pixel at (x, y) as a COLORREF, to compare with RGB().
    COLORREF ColorRef(int x, int y) const {
        const uint32_t p = Rgb(x, y);
        return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }
    // Every pixel as 0xRRGGBB, row by row from the top.
    std::vector<uint32_t> Pixels() const {
        GdiFlush();
        std::vector<uint32_t> pixels(bits_, bits_ + PixelCount());
        for (uint32_t& p : pixels)
            p &= 0xFFFFFF;
        return pixels;
    }

private:
    size_t PixelCount() const { return static_cast<size_t>(width_) * height_; }

    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr; // the DC's own bitmap, put back before the section is deleted
    uint32_t* bits_ = nullptr;
};

} // namespace testsupport
