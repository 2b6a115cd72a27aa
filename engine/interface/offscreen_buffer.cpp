/*
 * Paints a document without flicker by drawing it into a memory bitmap and copying that to the
 * window tile by tile. GetOffscreenBuffer creates the shared data and its buffer on first use and
 * answers null when that fails, so callers need a direct way to paint. Resize builds the memory
 * context with its bitmap selected, and PaintDocument moves that context's origin from tile to
 * tile. The object the context held at first is kept throughout, because it must be selected back
 * before the bitmap is deleted or handed out.
 */
#include "offscreen_buffer.h"

#include "vq_app_data_map.h"
#include "vq_bitmap.h"
#include "vq_dd_bitmap.h"
#include "vq_document.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"
#include "vq_palette.h"
#include "vq_screen_dc.h"
#include "vq_window.h"

#include <windows.h>

#include <algorithm>
#include <memory>

namespace {

OffscreenData* StoredData() {
    return static_cast<OffscreenData*>(VqAppDataMap::GetSlot(kOffscreenDataSlot));
}

// Bounds (0, 0, w, h), the zero and a negative value trading places.
VqRect BoundsOf(VqPoint size) {
    // A size of (-64, 32) gives (-64, 0, 0, 32), so left never exceeds right.
    return VqRect(std::min(0, size.x), std::min(0, size.y), std::max(0, size.x),
                  std::max(0, size.y));
}

} // namespace

OffscreenBuffer::OffscreenBuffer(VqPoint size) {
    try {
        Resize(&size);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so whatever Resize had already
        // made is released here.
        Free();
        throw;
    }
}

void OffscreenBuffer::Resize(const VqPoint* size) {
    const VqPoint wanted = size ? *size : VqPoint(width, height);
    if (wanted.x == width && wanted.y == height && HasBitmap()) {
        memoryWindow->SetBounds(BoundsOf(wanted));
        return;
    }
    Free();
    VqScreenDC screen;
    HDC memory = CreateCompatibleDC(screen.GetDC());
    if (!memory)
        throw VqException();
    try {
        memoryWindow = new VqWindow(memory, 1);
    } catch (...) {
        // Without the wrapper nothing else holds the context, so it is deleted here.
        DeleteDC(memory);
        throw;
    }
    // Made from the screen's context, since a new memory context holds a monochrome bitmap and
    // would yield another. A refused bitmap does not throw; GetOffscreenBuffer checks for it
    // afterwards.
    if (HBITMAP made = CreateCompatibleBitmap(screen.GetDC(), wanted.x, wanted.y)) {
        try {
            bitmap = new VqDDBitmap(made);
        } catch (...) {
            DeleteObject(made);
            throw;
        }
        savedObject = new VqDDBitmap(static_cast<HBITMAP>(SelectObject(memory, made)));
        SelectPalette(memory, static_cast<HPALETTE>(GetEnginePalette()->GetHandle()), FALSE);
        width = wanted.x;
        height = wanted.y;
    }
    memoryWindow->SetBounds(BoundsOf(wanted));
}

void OffscreenBuffer::Free() noexcept {
    // GDI does not delete a bitmap that is still selected into a context, so the former object
    // goes back first.
    if (memoryWindow && savedObject)
        SelectObject(memoryWindow->GetDC(), savedObject->GetHandle());
    delete memoryWindow;
    delete bitmap;
    delete savedObject;
    memoryWindow = nullptr;
    bitmap = nullptr;
    savedObject = nullptr;
}

// The caller receives the bitmap and must delete it. The memory window is gone afterwards, so
// PaintDocument throws until Resize builds a new one.
VqDDBitmap* OffscreenBuffer::DetachBitmap() {
    if (memoryWindow && savedObject)
        SelectObject(memoryWindow->GetDC(), savedObject->GetHandle());
    delete memoryWindow;
    memoryWindow = nullptr;
    VqDDBitmap* detached = bitmap;
    bitmap = nullptr;
    return detached;
}

// Keeps an 8-pixel brush pattern continuous across tiles. With a window origin of 3 and a tile at
// 20, -17 % 8 is -1, so the tile's first pixel is at pattern step 1, just as pixel 20 is in the
// window.
int32_t TileBrushOrigin(int32_t origin, int32_t offset) {
    return (origin - offset) % 8; // C++ keeps the dividend's sign
}

void OffscreenBuffer::PaintDocument(VqWindow& window, VqDocument& document) {
    if (!memoryWindow)
        throw VqNullObject();
    VqRect area;
    VqRegion clip;
    if (window.GetClipRegion(clip))
        area = clip.GetBox();
    else
        window.GetBounds(area);
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    const int32_t tileWidth = width;
    const int32_t tileHeight = height;
    const bool printing = document.IsPrinting() != 0;
    if (!printing)
        memoryWindow->SetClipRect(VqRect(0, 0, tileWidth, tileHeight));
    HDC target = window.GetDC();
    HDC memory = memoryWindow->GetDC();
    POINT brush{0, 0};
    GetBrushOrgEx(target, &brush);
    SetBkColor(memory, GetBkColor(target));
    const VqPoint windowOrigin = window.GetOrigin();
    const VqPoint topLeft = window.RawBounds().TopLeft();
    for (int32_t y = area.top; y < area.bottom; y += tileHeight) {
        for (int32_t x = area.left; x < area.right; x += tileWidth) {
            memoryWindow->SetOrigin(windowOrigin + VqPoint(x, y) - topLeft);
            SetBrushOrgEx(memory, TileBrushOrigin(brush.x, x), TileBrushOrigin(brush.y, y),
                          nullptr);
            // The bitmap still holds the previous tile, so it is cleared to white before each
            // draw.
            if (printing)
                FillSolidRect(memory, VqRect(0, 0, tileWidth, tileHeight), 0xFFFFFF);
            document.Draw(*memoryWindow);
            // Cuts the last tile to the area: 300 pixels with tiles of 256 give widths of 256 and
            // 44.
            const int32_t w = std::min(x + tileWidth, area.right) - x;
            const int32_t h = std::min(y + tileHeight, area.bottom) - y;
            if (printing) {
                // The bitmap matches the screen and not the printer, so it is converted with the
                // engine palette instead of being copied by BitBlt.
                VqBitmap dib(*bitmap, *GetEnginePalette());
                if (!dib.Draw(window, VqPoint(x, y), VqRect(0, 0, w, h), nullptr))
                    throw VqException();
            } else if (!BitBlt(target, x, y, w, h, memory, 0, 0, SRCCOPY)) {
                throw VqException();
            }
        }
    }
    memoryWindow->SetOrigin(VqPoint(0, 0));
    memoryWindow->RemoveClip();
}

OffscreenBuffer* GetOffscreenBuffer() noexcept {
    try {
        OffscreenData* data = StoredData();
        if (!data) {
            auto made = std::make_unique<OffscreenData>();
            // The unique_ptr keeps ownership until the slot is set, so a throw here leaks nothing.
            VqAppDataMap::SetSlot(kOffscreenDataSlot, made.get());
            data = made.release();
        }
        if (!data->buffer)
            data->buffer = new OffscreenBuffer(VqPoint(data->tileWidth, data->tileHeight));
        if (!data->buffer->HasBitmap()) {
            // A refused bitmap: no buffer this time, so the document paints directly.
            FreeOffscreenBuffer();
            return nullptr;
        }
        return data->buffer;
    } catch (...) {
        return nullptr;
    }
}

void FreeOffscreenBuffer() noexcept {
    if (OffscreenData* data = StoredData()) {
        delete data->buffer;
        data->buffer = nullptr;
    }
}

void DeleteOffscreenData() noexcept {
    OffscreenData* data = StoredData();
    // The slot is emptied before the delete, so no later lookup finds the freed data.
    VqAppDataMap::SetSlot(kOffscreenDataSlot, nullptr);
    delete data;
}
