// VqPalette: a GDI palette the object owns, with a copy of its entries in global memory made on
// demand; and the engine palette, one per process.
//
// The engine palette is the fixed 256-colour 3-3-2 palette (entry i: red (i >> 5) * 255 / 7,
// green ((i >> 2) & 7) * 255 / 7, blue (i & 3) * 255 / 3) unless the host sets its own.
// Threads: the user-interface thread; the engine palette is process-wide and unguarded.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

struct HPALETTE__;

class VqPalette : public VqExceptionAware {
public:
    // No palette.
    VqPalette() = default;
    // Takes ownership of palette (may be null).
    explicit VqPalette(HPALETTE__* palette) : palette_(palette) {}
    // A new palette with the same entries; a source without a handle gives a copy without one.
    // A source palette without entries raises VqException.
    VqPalette(const VqPalette& other);
    VqPalette& operator=(const VqPalette&) = delete;
    // Deletes the palette and frees the entry block.
    ~VqPalette() override;

    HPALETTE__* GetHandle() const { return palette_; }
    // The entries as PALETTEENTRY records in a moveable global block, made on the first call
    // and owned by this object; count receives their number. Null and 0 for a palette without
    // entries.
    void* GetEntries(int32_t& count);
    // Frees the entry block and hands the palette to the caller, who then owns it. A second
    // call answers null.
    HPALETTE__* Detach();

    // A new palette with the entries of palette (version 0x300); a palette without entries or
    // a refused call raises VqException. The caller owns the result.
    static HPALETTE__* CopyHandle(HPALETTE__* palette);

private:
    HPALETTE__* palette_ = nullptr;
    void* entries_ = nullptr; // global block of entryCount_ PALETTEENTRY records, or null
    int32_t entryCount_ = 0;
};

// The process's engine palette (app-data slot 2), made (3-3-2) on first use; owned by the
// engine.
VqPalette* GetEnginePalette();
// Deletes the current engine palette; with a palette, a copy of it becomes the engine palette
// (the caller keeps its own); with null the default is made again on the next GetEnginePalette.
// A palette without entries raises VqException and leaves no engine palette.
void SetEnginePalette(HPALETTE__* palette);
