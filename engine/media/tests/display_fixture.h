// What the display and tiling tests share: the player library linked into the program, a
// DIB-section canvas to draw into and read back, picture files made in memory and a media item
// whose flags the test sets.
#pragma once

#include "picture_files.h"
#include "fake_engine_services.h"
#include "fake_xrt_item.h"
#include "vq_memory_stream.h"
#include "vq_player_library.h"
#include "vq_window.h"
#include "vqplkez.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace display_test {

// The player library as linked into the test program, installed for the object's life.
class LinkedPlayer {
public:
    LinkedPlayer() {
        table_.Capabilities = &VqpQueryCapabilities;
        table_.QueryStream = &VqpQueryStream;
        table_.Open = &VqpOpen;
        table_.Close = &VqpClose;
        table_.InputStream = &VqpInputStream;
        table_.SetEOFMark = &VqpSetEOFMark;
        table_.SetPosition = &VqpSetPosition;
        table_.StartPlay = &VqpStartPlay;
        table_.StopPlay = &VqpStopPlay;
        table_.HeartBeat = &VqpHeartBeat;
        table_.GetReport = &VqpGetReport;
        table_.GetImage = &VqpGetImage;
        table_.GetMask = &VqpGetMask;
        table_.ReleaseSound = &VqpReleaseSound;
        table_.Attach = &VqpAttachOwner;
        table_.Detach = &VqpDetachOwner;
        table_.OpenDecoder = &VqpOpenDecoder;
        table_.NextOutputBlock = &VqpNextBlock;
        table_.Decode = &VqpDecode;
        table_.CloseDecoder = &VqpCloseDecoder;
        previous_ = SetPlayerLibrary(&table_);
    }
    LinkedPlayer(const LinkedPlayer&) = delete;
    LinkedPlayer& operator=(const LinkedPlayer&) = delete;
    ~LinkedPlayer() { SetPlayerLibrary(previous_); }
    VqPlayerLibrary& Table() { return table_; }

private:
    VqPlayerLibrary table_{};
    const VqPlayerLibrary* previous_ = nullptr;
};

// A 32-bit top-down DIB section in a memory DC, wrapped in a window whose bounds are the whole
// canvas.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_),
                                   nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        window = std::make_unique<VqWindow>(dc_, 0);
        window->SetBounds({0, 0, width, height});
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas() {
        window.reset();
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // Every pixel becomes rgb (0xRRGGBB).
    void Fill(uint32_t rgb) {
        GdiFlush();
        for (int i = 0; i < width_ * height_; ++i)
            bits_[i] = rgb;
    }
    // The pixel as 0xRRGGBB.
    uint32_t At(int x, int y) const {
        GdiFlush();
        return bits_[y * width_ + x] & 0xFFFFFF;
    }
    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    std::unique_ptr<VqWindow> window;

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

using ::MakeBmp;

using ::MakeGif;

// A media stream that announces sound and nothing else: the stream header and an information
// block.
inline std::string SoundOnlyStream() {
    std::string s("VQ\x03\x00\x00\x00\x00\x00", 8);
    s += std::string("\x03\x00\x38\x01\x04", 5);
    s += std::string("\x00\x00", 2);
    return s;
}

inline VqMemoryStream* StreamOf(const std::string& bytes) {
    auto* stream = new VqMemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    return stream;
}

// The pixel (x, y) of frame `frame` of icon strip bitmap `id` as 0xRRGGBB, read through the
// test program's own resources.
inline uint32_t StripPixel(int id, int frame, int x, int y) {
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, 0));
    EXPECT_NE(strip, nullptr);
    BITMAP info{};
    GetObjectA(strip, sizeof info, &info);
    const int side = info.bmHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, strip);
    const COLORREF c = GetPixel(dc, frame * (side - 1) + x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(strip);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A media item whose pressed and loading flags the test sets, and whose button actions it
// pretends.
class ShownItem : public FakeXrtItem {
public:
    ShownItem() = default;
    void SetPressed(int pressed) { pressed_ = pressed; }
    void SetLoading(int loading) { loading_ = loading; }
    void SetMaskWanted(int wanted) { maskWanted_ = wanted; }
    int32_t HasButtonActions() override { return actions; }
    uint32_t GetButtonValues() override { return values; }
    int CanStartPlaying() override { return canStart; }

    int32_t actions = 0;
    uint32_t values = 0;
    int canStart = 0;
};

} // namespace display_test
