/*
 * Wraps a GDI palette handle together with a lazily built memory block of its entries, and manages
 * one engine-wide palette. A VqPalette owns its handle, so copying makes a second GDI palette and
 * Detach is the way to take the handle out. GetEnginePalette builds a default palette on first
 * use, and SetEnginePalette replaces or removes the stored one. Both keep it in an app-data slot,
 * which owns the object through a plain pointer.
 */
#include "vq_palette.h"

#include "vq_app_data_map.h"
#include "vq_exception.h"

#include <windows.h>

#include <memory>

namespace {
// Has the layout of LOGPALETTE with room for 256 entries instead of one, which is what makes the
// cast in MakePalette work.
struct LogicalPalette {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
};

int EntryCount(HPALETTE palette) {
    // For a palette, GetObject writes a WORD holding the number of entries. A null handle or a
    // failed call counts as 0 entries.
    WORD count = 0;
    if (!palette || GetObjectA(palette, sizeof count, &count) == 0)
        return 0;
    return count;
}

HPALETTE MakePalette(LogicalPalette& logical) {
    HPALETTE palette = CreatePalette(reinterpret_cast<LOGPALETTE*>(&logical));
    if (!palette)
        throw VqException();
    return palette;
}

// The engine palette lives in app-data slot 2. Engine shutdown deletes it
// (SetEnginePalette(null)); nothing is deleted from a static destructor, which would run GDI
// inside the module's unloading.
VqPalette* StoredEnginePalette() {
    return static_cast<VqPalette*>(VqAppDataMap::GetSlot(kEnginePaletteSlot));
}

// Makes the engine palette own palette; on failure palette is deleted and none is stored.
VqPalette* StoreEnginePalette(HPALETTE palette) {
    std::unique_ptr<VqPalette> owner;
    try {
        owner = std::make_unique<VqPalette>(palette);
    } catch (...) {
        DeleteObject(palette);
        throw;
    }
    VqAppDataMap::SetSlot(kEnginePaletteSlot, owner.get());
    // Ownership is let go only after SetSlot has returned; if that throws, the owner still deletes
    // the object and its palette.
    return owner.release();
}
} // namespace

HPALETTE VqPalette::CopyHandle(HPALETTE palette) {
    const int count = EntryCount(palette);
    // More than 256 entries would overrun the fixed array in LogicalPalette, and an empty palette
    // is refused as well.
    if (count <= 0 || count > 256)
        throw VqException();
    auto logical = std::make_unique<LogicalPalette>();
    logical->version = 0x300;
    logical->count = static_cast<WORD>(count);
    if (GetPaletteEntries(palette, 0, count, logical->entries) != static_cast<UINT>(count))
        throw VqException();
    return MakePalette(*logical);
}

VqPalette::VqPalette(const VqPalette& other) : VqExceptionAware(other) {
    if (other.palette_)
        palette_ = CopyHandle(other.palette_);
}

VqPalette::~VqPalette() {
    if (palette_)
        DeleteObject(palette_);
    if (entries_)
        GlobalFree(entries_);
    entryCount_ = 0;
}

void* VqPalette::GetEntries(int32_t& count) {
    // The block is built once and kept. The caller gets a movable global memory handle that must
    // be locked before reading and stays owned by this object; an empty palette gives null and
    // count 0.
    if (!entries_) {
        const int n = EntryCount(palette_);
        if (n > 0) {
            // A PALETTEENTRY takes 4 bytes, so 256 entries need 1024.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4u * static_cast<UINT>(n));
            if (!block)
                throw VqAllocationException();
            void* pointer = GlobalLock(block);
            const UINT got =
                pointer ? GetPaletteEntries(palette_, 0, n, static_cast<PALETTEENTRY*>(pointer))
                        : 0;
            if (pointer)
                GlobalUnlock(block);
            if (got == 0) {
                // Freed before the throw and not yet stored, so a later call starts afresh.
                GlobalFree(block);
                throw VqException();
            }
            entries_ = block;
            entryCount_ = n;
        }
    }
    count = entryCount_;
    return entries_;
}

HPALETTE VqPalette::Detach() {
    // The cached entries belong to the departing handle. Afterwards the object is empty, and the
    // caller has to delete the palette.
    if (entries_)
        GlobalFree(entries_);
    entries_ = nullptr;
    entryCount_ = 0;
    HPALETTE palette = palette_;
    palette_ = nullptr;
    return palette;
}

VqPalette* GetEnginePalette() {
    VqPalette* stored = StoredEnginePalette();
    if (!stored) {
        auto logical = std::make_unique<LogicalPalette>();
        logical->version = 0x300;
        logical->count = 256;
        for (int i = 0; i < 256; ++i) {
            PALETTEENTRY& e = logical->entries[i];
            // The index is split into 3 bits red, 3 bits green and 2 bits blue, each stretched to
            // 0 to 255. Index 181 holds 5, 5 and 1, which gives 182, 182 and 85.
            e.peRed = static_cast<BYTE>((i >> 5) * 255 / 7);
            e.peGreen = static_cast<BYTE>(((i >> 2) & 7) * 255 / 7);
            e.peBlue = static_cast<BYTE>((i & 3) * 255 / 3);
            e.peFlags = 0;
        }
        stored = StoreEnginePalette(MakePalette(*logical));
    }
    return stored;
}

void SetEnginePalette(HPALETTE palette) {
    delete StoredEnginePalette();
    // The slot is cleared before CopyHandle, which can throw; otherwise it would still point to
    // the deleted object. Pointers obtained earlier from GetEnginePalette end here.
    VqAppDataMap::SetSlot(kEnginePaletteSlot, nullptr);
    if (palette)
        StoreEnginePalette(VqPalette::CopyHandle(palette));
}
