/*
 * Renders a DIB once into a GDI bitmap, which can then be blitted repeatedly. Both DIB
 * constructors end in Make, which draws through a temporary memory context; Draw selects the
 * finished bitmap into a fresh one on each call. The destructor deletes the handle unless Detach
 * gave it away.
 */
#include "vq_dd_bitmap.h"

#include "vq_bitmap.h"
#include "vq_xrt_player_entry.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_palette.h"
#include "vq_window.h"

#include <windows.h>

#include <memory>

VqDDBitmap::VqDDBitmap(const VqBitmap& dib, VqWindow& window, const VqPalette& palette) {
    Make(dib, window, palette);
}

VqDDBitmap::VqDDBitmap(const VqBitmap& dib, VqWindow& window, VqPoint size,
                       const VqPalette& palette) {
    if (size.x == dib.GetWidth() && size.y == dib.GetHeight()) {
        Make(dib, window, palette);
        return;
    }
    std::unique_ptr<VqBitmap> copy(ResizeDib(dib, size));
    if (!copy)
        throw VqException();
    Make(*copy, window, palette);
}

void VqDDBitmap::Make(const VqBitmap& dib, VqWindow& window, const VqPalette& palette) {
    HDC windowDc = window.GetDC();
    VqWindow memory(CreateCompatibleDC(windowDc), 1);
    HDC dc = memory.GetDC();
    const int width = dib.GetWidth();
    const int height = dib.GetHeight();
    // Made from the window's context: a new memory context holds a monochrome bitmap, so one
    // compatible with it would lose the colours.
    void* bitmap = dib.GetBitCount() == 1 ? CreateBitmap(width, height, 1, 1, nullptr)
                                          : CreateCompatibleBitmap(windowDc, width, height);
    if (!bitmap)
        throw VqException();
    VqGdiObjectJanitor owner(&bitmap);
    bool drawn;
    {
        // The block ends the selection before the handle is released or deleted, since GDI does
        // not delete a bitmap still selected.
        VqGdiSelector selected(dc, bitmap, 0);
        const VqRect whole(0, 0, width, height);
        if (dib.GetBitCount() == 1) {
            drawn = dib.Draw(memory, VqPoint(), whole, nullptr);
        } else if (palette.GetHandle()) {
            VqTempPalette realized(dc, palette.GetHandle(), 0);
            drawn = dib.Draw(memory, VqPoint(), whole, nullptr);
        } else {
            // Declared before the selection, so the palette outlives its use.
            std::unique_ptr<VqPalette> own(dib.GetPalette());
            VqTempPalette realized(dc, own->GetHandle(), 0);
            drawn = dib.Draw(memory, VqPoint(), whole, nullptr);
        }
    }
    if (!drawn)
        throw VqException();
    // Stored last: when a constructor throws, the destructor does not run, so the guard keeps
    // ownership until nothing can fail.
    bitmap_ = static_cast<HBITMAP>(owner.Release());
}

VqDDBitmap::~VqDDBitmap() {
    if (bitmap_)
        DeleteObject(bitmap_);
}

int32_t VqDDBitmap::GetWidth() const {
    BITMAP object;
    return bitmap_ && GetObjectA(bitmap_, sizeof object, &object) ? object.bmWidth : 0;
}

int32_t VqDDBitmap::GetHeight() const {
    BITMAP object;
    return bitmap_ && GetObjectA(bitmap_, sizeof object, &object) ? object.bmHeight : 0;
}

int VqDDBitmap::Draw(VqWindow& window, VqPoint point, const VqRect& src, const VqDDBitmap* mask,
                     const VqPalette& palette) const {
    HDC windowDc = window.GetDC();
    VqWindow memory(CreateCompatibleDC(windowDc), 1);
    HDC dc = memory.GetDC();
    VqTempPalette realized(dc, palette.GetHandle(), 0);
    VqGdiSelector selected(dc, bitmap_, 0);
    // With point (10, 20) and src.left 5, src.top 0, the copy lands at (15, 20).
    const int x = point.x + src.left;
    const int y = point.y + src.top;
    if (mask) {
        VqWindow maskMemory(CreateCompatibleDC(nullptr), 1);
        HDC maskDc = maskMemory.GetDC();
        VqGdiSelector maskSelected(maskDc, mask->bitmap_, 0);
        // A monochrome source takes the target's colours: set bits become black and clear the
        // target under SRCAND, clear bits become white and keep it. SRCPAINT then adds the image,
        // which must be black outside the mask.
        VqBackgroundColor background(windowDc, 0);
        VqTextColor text(windowDc, 0xFFFFFF);
        BitBlt(windowDc, x, y, src.Width(), src.Height(), maskDc, src.left, src.top, SRCAND);
        BitBlt(windowDc, x, y, src.Width(), src.Height(), dc, src.left, src.top, SRCPAINT);
    } else {
        BitBlt(windowDc, x, y, src.Width(), src.Height(), dc, src.left, src.top, SRCCOPY);
    }
    return 1;
}
