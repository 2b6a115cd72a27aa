/*
 * Checks or decodes stored resource bytes, then hands Windows a private copy in the form its calls
 * expect. Bitmaps, icons and dialog templates are copied into buffers that can be aligned and
 * altered, while menus and accelerators are built from decoded entries. The buffers live only as
 * long as the call that reads them, and intermediate GDI objects are released before the result is
 * returned.
 */
#include "rdb_win_convert.h"

#include "rdb_dialog_check.h"
#include "rdb_menu_stream.h"
#include "rdb_payloads.h"

#include <cstring>
#include <vector>

int rdbCopyString(std::span<const uint8_t> data, LPSTR buffer, int size) {
    if (!buffer || size < 1) {
        return 0;
    }
    return rdbCopyText(decodeString(data), buffer, size);
}

int rdbCopyText(std::optional<std::string_view> text, LPSTR buffer, int size) {
    if (!buffer || size < 1) {
        return 0;
    }
    // Emptied first, so a missing text still leaves a terminated string.
    buffer[0] = '\0';
    if (!text) {
        return 0;
    }
    // Room is kept for the NUL: "Special" with size 5 copies "Spec" and answers 4.
    size_t n = text->size() < size_t(size - 1) ? text->size() : size_t(size - 1);
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HBITMAP rdbMakeBitmap(std::span<const uint8_t> data) {
    auto dib = checkPackedDib(data);
    if (!dib) {
        return nullptr;
    }
    // Windows reads the header through an aligned BITMAPINFO; the stored bytes may lie anywhere.
    std::vector<uint8_t> copy(data.begin(), data.end());
    auto* info = reinterpret_cast<BITMAPINFO*>(copy.data());
    // Zero makes Windows assume the full colour table for the bit depth; only the copy is changed.
    info->bmiHeader.biClrUsed = 0;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT,
                                    copy.data() + dib->bitsOffset, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

HICON rdbMakeIcon(std::span<const uint8_t> data, HINSTANCE instance) {
    auto icon = checkIconImage(data);
    if (!icon) {
        return nullptr;
    }
    // Header taken with the icon's own height, then its colour table.
    std::vector<uint8_t> info(40 + size_t(icon->colours) * 4);
    std::memcpy(info.data(), data.data() + icon->imageOffset, info.size());
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    // An icon's stored header counts colour and mask rows together, so a 32-pixel-high icon says
    // 64. Left doubled, the height would make Windows read past xorBits.
    header->biHeight = icon->height;
    header->biSizeImage = 0;
    std::vector<uint8_t> xorBits(data.begin() + icon->xorOffset,
                                 data.begin() + icon->xorOffset +
                                     size_t(icon->xorStride) * size_t(icon->height));
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    HBITMAP colour = CreateDIBitmap(dc, header, CBM_INIT, xorBits.data(),
                                    reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    ReleaseDC(desktop, dc);
    if (!colour) {
        return nullptr;
    }
    // The bitmap now has the screen's format, not the stored one, so the planes, row width and
    // depth given to CreateIcon must come from here. At 32 x 32 and 32 bits per pixel, that is 1 *
    // 128 * 32 = 4096 bytes.
    BITMAP shape{};
    GetObjectA(colour, sizeof(shape), &shape);
    std::vector<uint8_t> colourBits(size_t(shape.bmPlanes) * size_t(shape.bmWidthBytes) *
                                    size_t(shape.bmHeight));
    LONG copied = colourBits.empty() ? 0
                                     : GetBitmapBits(colour, static_cast<LONG>(colourBits.size()),
                                                     colourBits.data());
    // Only its bits are needed from here on; deleting it before the test frees it on both paths.
    DeleteObject(colour);
    if (copied <= 0) {
        return nullptr;
    }
    // The stored mask is bottom-up in rows of 4-byte multiples; CreateIcon takes it top-down
    // in rows of 2-byte multiples, as device-dependent bitmaps keep them (16-pixel-wide masks
    // came out garbled when the stored rows were handed over as they are).
    const size_t maskRow = ((size_t(icon->width) + 15) >> 4) * 2;
    // A 16-pixel row takes ((16 + 15) >> 4) * 2 = 2 bytes here against 4 stored; a 48-pixel row
    // takes 6 against 8.
    std::vector<uint8_t> mask(maskRow * size_t(icon->height));
    // Row 0 takes the last stored row, which turns the mask over; copying maskRow bytes leaves out
    // the padding.
    for (int32_t row = 0; row < icon->height; ++row) {
        std::memcpy(mask.data() + size_t(row) * maskRow,
                    data.data() + icon->andOffset +
                        size_t(icon->height - 1 - row) * icon->andStride,
                    maskRow);
    }
    return CreateIcon(instance, icon->width, icon->height, static_cast<BYTE>(shape.bmPlanes),
                      static_cast<BYTE>(shape.bmBitsPixel), mask.data(), colourBits.data());
}

namespace {

// Builds one level and calls itself for each submenu. An attached submenu belongs to its parent,
// so destroying the returned handle frees the whole tree.
HMENU buildMenu(const RdbMenu& menu, bool popup) {
    HMENU handle = popup ? CreatePopupMenu() : CreateMenu();
    if (!handle) {
        return nullptr;
    }
    for (const auto& entry : menu.entries) {
        const char* text = entry.text.empty() ? nullptr : entry.text.c_str();
        if (entry.popup) {
            HMENU sub = entry.submenu ? buildMenu(*entry.submenu, true) : nullptr;
            // Without the popup flag Windows reads the third argument as a command id, here 0,
            // instead of a menu handle.
            if (!sub) {
                // A level abandoned for bad data has no menu; its entry stays as plain text.
                AppendMenuA(handle, entry.flags & ~kMenuFlagPopup, 0, text);
            } else if (!AppendMenuA(handle, entry.flags, reinterpret_cast<UINT_PTR>(sub), text)) {
                // The submenu was not attached, so no parent will free it.
                DestroyMenu(sub);
            }
        } else {
            AppendMenuA(handle, entry.flags, entry.id, text);
        }
    }
    return handle;
}

} // namespace

HMENU rdbMakeMenu(std::span<const uint8_t> data) {
    auto bar = decodeMenuStream(data);
    if (!bar) {
        return nullptr;
    }
    return buildMenu(*bar, false);
}

HACCEL rdbMakeAccelerators(std::span<const uint8_t> data) {
    auto table = decodeAccelerators(data);
    // An empty table answers null without asking Windows; the upper limit keeps the cast to int
    // below exact.
    if (!table || table->empty() || table->size() > INT_MAX) {
        return nullptr;
    }
    std::vector<ACCEL> accels(table->size());
    for (size_t i = 0; i < accels.size(); ++i) {
        // Copied field by field, so the decoded entry's layout need not match ACCEL.
        accels[i].fVirt = (*table)[i].fVirt;
        accels[i].key = (*table)[i].key;
        accels[i].cmd = (*table)[i].cmd;
    }
    return CreateAcceleratorTableA(accels.data(), static_cast<int>(accels.size()));
}

namespace {

// The template in a DWORD-aligned buffer, or empty when it fails the walk.
std::vector<DWORD> alignedTemplate(std::span<const uint8_t> data) {
    if (!checkDialogTemplate(data)) {
        return {};
    }
    // Rounds up to whole DWORDs and adds a zero one: 10 bytes give 3 + 1 = 4. The extra one also
    // means a template that passed is never an empty vector, which the callers take as failure.
    std::vector<DWORD> copy((data.size() + 3) / 4 + 1, 0);
    std::memcpy(copy.data(), data.data(), data.size());
    return copy;
}

} // namespace

HWND rdbCreateDialogFrom(std::span<const uint8_t> data, HINSTANCE instance, HWND parent,
                         DLGPROC proc, LPARAM param) {
    auto copy = alignedTemplate(data);
    if (copy.empty()) {
        return nullptr;
    }
    return CreateDialogIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(copy.data()),
                                      parent, proc, param);
}

INT_PTR rdbDialogBoxFrom(std::span<const uint8_t> data, HINSTANCE instance, HWND parent,
                         DLGPROC proc, LPARAM param) {
    auto copy = alignedTemplate(data);
    if (copy.empty()) {
        // DialogBoxIndirectParamA also reports failure as -1, whereas 0 may be a result the dialog
        // procedure passed to EndDialog.
        return -1;
    }
    // Returns only once the dialog has ended, so the copy outlives it.
    return DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(copy.data()), parent,
                                   proc, param);
}
