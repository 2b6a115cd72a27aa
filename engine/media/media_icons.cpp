/*
 * Hands out the icon strips by size, loading each from the module's resources when it is first
 * asked for. GetMediaIconStrip maps the side to a slot in one function-local static and calls Load
 * while that slot has no strip. Load fills the slot only at its end, so a failed load leaves it
 * empty and the next request tries again.
 */
#include "media_icons.h"

#include "vq_bitmap.h"
#include "vq_dd_bitmap.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_palette.h"
#include "vq_window.h"

#include <windows.h>

#include <memory>

namespace {

constexpr int32_t kFirstIconId = 101;
constexpr int32_t kSides[3] = {18, 24, 30};

class IconStrips {
public:
    ~IconStrips() {
        for (MediaIconStrip& strip : strips_) {
            delete strip.firstFrame;
            if (strip.strip)
                DeleteObject(strip.strip);
        }
    }
    MediaIconStrip strips_[3];
};

IconStrips& Strips() {
    static IconStrips strips;
    return strips;
}

// The module that holds this code: the engine library, or a test program built with the same
// resources.
HMODULE OwnModule() {
    HMODULE module = nullptr;
    // An address inside this code identifies its module, and the unchanged reference count means
    // there is nothing to free afterwards.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&Strips), &module))
        return nullptr;
    return module;
}

void Load(MediaIconStrip& out, int32_t sizeClass) {
    HBITMAP strip = static_cast<HBITMAP>(
        LoadImageA(OwnModule(), MAKEINTRESOURCEA(kFirstIconId + sizeClass), IMAGE_BITMAP, 0, 0, 0));
    if (!strip)
        throw VqNullObject(kFirstIconId + sizeClass);
    void* owned = strip;
    // Deletes the strip on every throw below; setting owned to null at the end hands the strip to
    // the slot instead.
    VqGdiObjectJanitor deleteStrip(&owned);
    BITMAP info{};
    // Neighbouring frames share one pixel column, so four frames of side 18 need 4 x 17 + 1 = 69
    // pixels.
    if (!GetObjectA(strip, sizeof info, &info) || info.bmHeight <= 0 ||
        info.bmWidth < 4 * (info.bmHeight - 1) + 1)
        throw VqNullObject(kFirstIconId + sizeClass);
    const int32_t side = info.bmHeight;

    // Frame 0 alone in a screen-compatible bitmap, kept as a DIB for printers.
    HDC screen = GetDC(nullptr);
    HBITMAP frame = CreateCompatibleBitmap(screen, side, side);
    ReleaseDC(nullptr, screen);
    if (!frame)
        throw VqException();
    VqDDBitmap frameOwner(frame);
    {
        // The block ends both selections before the frame is converted, since GDI wants a bitmap
        // out of any device context when its bits are read.
        VqWindow source(CreateCompatibleDC(nullptr), 1);
        VqWindow target(CreateCompatibleDC(nullptr), 1);
        VqGdiSelector from(source.GetDC(), strip, 0);
        VqGdiSelector to(target.GetDC(), frame, 0);
        if (!BitBlt(target.GetDC(), 0, 0, side, side, source.GetDC(), 0, 0, SRCCOPY))
            throw VqException();
    }
    auto first = std::make_unique<VqBitmap>(frameOwner, *GetEnginePalette());
    out.firstFrame = first.release();
    out.side = side;
    out.strip = strip;
    owned = nullptr;
}

} // namespace

int32_t MediaIconClass(int32_t side) {
    for (int32_t i = 0; i < 3; ++i)
        if (kSides[i] == side)
            return i;
    return 0;
}

const MediaIconStrip& GetMediaIconStrip(int32_t side) {
    const int32_t sizeClass = MediaIconClass(side);
    MediaIconStrip& strip = Strips().strips_[sizeClass];
    if (!strip.strip)
        Load(strip, sizeClass);
    return strip;
}
