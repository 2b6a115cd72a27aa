// Offscreen painting: one memory bitmap per process through which documents paint their
// windows without flicker, tile by tile (250 x 250), kept in app-data slot 3 between paints.
//
// While a document prints, each tile is filled white first and copied as a device-independent
// bitmap through the engine palette. The buffer is dropped when the engine palette changes and
// rebuilt, with the new palette, at the next paint. Threads: the host's user-interface thread;
// one buffer per process, unguarded.
#pragma once

#include "vq_point.h"

#include <cstdint>

class VqDDBitmap;
class VqDocument;
class VqWindow;

// A memory window on a screen-compatible bitmap of its size, with the engine palette selected.
struct OffscreenBuffer {
    // Empty, then Resize(size).
    explicit OffscreenBuffer(VqPoint size);
    OffscreenBuffer(const OffscreenBuffer&) = delete;
    OffscreenBuffer& operator=(const OffscreenBuffer&) = delete;
    ~OffscreenBuffer() { Free(); }

    // Rebuilds for the size (null: the current one); nothing when the size is the same and the
    // window and bitmap exist. A refused bitmap leaves a window without bitmap and the old size.
    void Resize(const VqPoint* size);
    // Gives up the window (its context with it), the bitmap and the saved object.
    void Free() noexcept;
    // Hands the bitmap to the caller (who owns it); the window goes, the buffer keeps nothing.
    VqDDBitmap* DetachBitmap();
    // Paints the window's clip box (else its bounds) tile by tile through the buffer: the
    // document draws each tile into the memory window, which is then copied to the window.
    void PaintDocument(VqWindow& window, VqDocument& document);

    bool HasBitmap() const { return memoryWindow && bitmap; }

    VqWindow* memoryWindow = nullptr;  // owned; owns its memory context
    VqDDBitmap* bitmap = nullptr;      // owned; selected into the memory context
    VqDDBitmap* savedObject = nullptr; // owned; what the memory context had before
    int32_t width = 0;
    int32_t height = 0;
};

// The object in app-data slot 3.
class OffscreenData {
public:
    OffscreenData() = default;
    OffscreenData(const OffscreenData&) = delete;
    OffscreenData& operator=(const OffscreenData&) = delete;
    virtual ~OffscreenData() { delete buffer; }

    OffscreenBuffer* buffer = nullptr; // owned; null until first use
    int32_t tileWidth = 250;
    int32_t tileHeight = 250;
};

// The process's buffer, made on first use; null when it cannot be made or has no bitmap (the
// next call tries again). Never raises.
OffscreenBuffer* GetOffscreenBuffer() noexcept;
// Frees the process's buffer, so the next paint builds a new one; nothing without data.
void FreeOffscreenBuffer() noexcept;
// Takes the data out of slot 3 and deletes it, buffer included (engine shutdown).
void DeleteOffscreenData() noexcept;
// The remainder of the brush origin for a tile at offset: sign of the dividend kept.
int32_t TileBrushOrigin(int32_t origin, int32_t offset);
