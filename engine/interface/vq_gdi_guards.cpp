/*
 * Implements guards that change device-context state on construction and restore it on
 * destruction, plus solid-colour drawing and a colour depth query. Guards on the same context must
 * end in reverse order of creation, because each one restores the value it found. A constructor
 * that throws leaves no guard behind, so its destructor does not run and the object passed in
 * stays with the caller.
 */
#include "vq_gdi_guards.h"

#include "vq_exception.h"
#include "vq_screen_dc.h"

#include <windows.h>

VqGdiObjectJanitor::~VqGdiObjectJanitor() {
    if (!watched_ || !*watched_)
        return;
    // The variable is cleared before the delete, so its holder is not left with a dead handle.
    void* object = *watched_;
    *watched_ = nullptr;
    if (!DeleteObject(static_cast<HGDIOBJ>(object)))
        OutputDebugStringA("VqGdiObjectJanitor: a GDI object could not be deleted\n");
}

void* VqGdiObjectJanitor::Release() {
    // Must be read before watching stops; afterwards the destructor finds nothing to delete.
    void* object = watched_ ? *watched_ : nullptr;
    watched_ = nullptr;
    return object;
}

VqDrawMode::VqDrawMode(HDC dc, int mode) : dc_(dc), previous_(SetROP2(dc, mode)) {
    // SetROP2 returns zero on failure, and no valid mix mode is zero.
    if (!previous_)
        throw VqException();
}

VqDrawMode::~VqDrawMode() {
    if (!SetROP2(dc_, previous_))
        OutputDebugStringA("VqDrawMode: the mix mode could not be restored\n");
}

VqBackgroundMode::VqBackgroundMode(HDC dc, int mode) : dc_(dc), previous_(SetBkMode(dc, mode)) {
    if (!previous_)
        throw VqException();
}

VqBackgroundMode::~VqBackgroundMode() {
    if (!SetBkMode(dc_, previous_))
        OutputDebugStringA("VqBackgroundMode: the background mode could not be restored\n");
}

VqGdiSelector::VqGdiSelector(HDC dc, void* object, int deleteAfter)
    : dc_(dc), object_(object), previous_(nullptr), delete_(deleteAfter) {
    previous_ = SelectObject(dc, static_cast<HGDIOBJ>(object));
    // SelectObject reports failure as null, or as HGDI_ERROR when the object is a region.
    if (!previous_ || previous_ == HGDI_ERROR)
        throw VqException();
}

VqGdiSelector::~VqGdiSelector() {
    // Selecting the old object back comes first, because GDI does not delete a pen or brush that
    // is still selected into a context.
    if (!SelectObject(dc_, static_cast<HGDIOBJ>(previous_)))
        OutputDebugStringA("VqGdiSelector: the previous object could not be selected back\n");
    if (delete_ && object_) {
        void* object = object_;
        object_ = nullptr;
        if (!DeleteObject(static_cast<HGDIOBJ>(object)))
            OutputDebugStringA("VqGdiSelector: a GDI object could not be deleted\n");
    }
}

VqTempPalette::VqTempPalette(HDC dc) : dc_(dc) {}

VqTempPalette::VqTempPalette(HDC dc, HPALETTE palette, int deleteAfter) : dc_(dc) {
    Select(palette);
    // Set only after Select succeeded; if that throws, the caller still owns the palette.
    delete_ = deleteAfter;
}

void VqTempPalette::Select(HPALETTE palette) {
    if (!palette)
        return;
    HPALETTE displaced = SelectPalette(dc_, palette, TRUE);
    if (!displaced)
        throw VqException();
    if (RealizePalette(dc_) == GDI_ERROR) {
        SelectPalette(dc_, displaced, TRUE);
        throw VqException();
    }
    // Both members are stored only after selection and realization worked, so a failed call leaves
    // them as they were.
    previous_ = displaced;
    palette_ = palette;
}

VqTempPalette::~VqTempPalette() {
    if (previous_ && !SelectPalette(dc_, previous_, TRUE))
        OutputDebugStringA("VqTempPalette: the previous palette could not be selected back\n");
    if (delete_ && palette_ && !DeleteObject(palette_))
        OutputDebugStringA("VqTempPalette: a palette could not be deleted\n");
}

namespace {
// A copy of the system palette on a palette screen, else null.
HPALETTE SystemPaletteCopy(HDC dc) {
    if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE))
        return nullptr;
    const int count = GetDeviceCaps(dc, SIZEPALETTE);
    // The count must fit the 256-entry array below: 256 passes, 257 gives null.
    if (count <= 0 || count > 256)
        return nullptr;
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } logical{};
    logical.version = 0x300;
    logical.count = static_cast<WORD>(count);
    if (GetSystemPaletteEntries(dc, 0, count, logical.entries) == 0)
        throw VqException();
    // The local struct has the layout of LOGPALETTE, two words followed by the entries, but with
    // room for 256 of them, which is why the cast works.
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    if (!palette)
        throw VqException();
    return palette;
}
} // namespace

VqSystemPalette::VqSystemPalette(HDC dc) : VqTempPalette(dc) {
    HPALETTE palette = SystemPaletteCopy(dc);
    if (!palette)
        return;
    try {
        Select(palette);
    } catch (...) {
        // The base destructor does run here, but its delete flag is still unset, so the copy has
        // to be deleted by hand. After success SetDeleteAfter passes that duty to the base.
        DeleteObject(palette);
        throw;
    }
    SetDeleteAfter();
}

VqTextColor::VqTextColor(HDC dc, uint32_t color) : dc_(dc), previous_(SetTextColor(dc, color)) {
    // The failure value is CLR_INVALID, not zero, because zero is black and a valid previous
    // colour.
    if (previous_ == CLR_INVALID)
        throw VqException();
}

VqTextColor::~VqTextColor() {
    if (SetTextColor(dc_, previous_) == CLR_INVALID)
        OutputDebugStringA("VqTextColor: the text colour could not be restored\n");
}

VqBackgroundColor::VqBackgroundColor(HDC dc, uint32_t color)
    : dc_(dc), previous_(SetBkColor(dc, color)) {
    if (previous_ == CLR_INVALID)
        throw VqException();
}

VqBackgroundColor::~VqBackgroundColor() {
    if (SetBkColor(dc_, previous_) == CLR_INVALID)
        OutputDebugStringA("VqBackgroundColor: the background colour could not be restored\n");
}

namespace {
HBRUSH SolidBrush(uint32_t color) {
    HBRUSH brush = CreateSolidBrush(color);
    if (!brush)
        throw VqException();
    return brush;
}
} // namespace

void FillSolidRect(HDC dc, const VqRect& rect, uint32_t color) {
    void* handle = SolidBrush(color);
    // The janitor keeps its own copy of the handle and deletes the brush on leaving, after the
    // drawing call has finished with it.
    VqGdiObjectJanitor owner(handle);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(handle));
}

void FrameSolidRect(HDC dc, const VqRect& rect, uint32_t color) {
    void* handle = SolidBrush(color);
    VqGdiObjectJanitor owner(handle);
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    FrameRect(dc, &r, static_cast<HBRUSH>(handle));
}

int GetScreenColorDepth() {
    static int depth = 0;
    if (!depth) {
        HDC screen = GetDC(nullptr);
        // This fallback is not stored in the static, so the next call asks the screen again.
        if (!screen)
            return 24;
        const int planes = GetDeviceCaps(screen, PLANES);
        const int bits = GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
        depth = ColorDepthOf(bits, planes);
    }
    return depth;
}
