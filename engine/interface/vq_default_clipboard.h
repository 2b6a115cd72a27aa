// VqDefaultClipboard: the engine's clipboard, one per process, made by foStartUp on the host's
// frame window and deleted with the engine record. It converts the standard Windows formats
// into items: RTF and plain text into texts, pictures and sounds into media items.
// Threads: the user-interface thread.
#pragma once

#include "vq_clipboard.h"

class VqDefaultClipboard : public VqClipboard {
public:
    explicit VqDefaultClipboard(const VqWindow& owner) : VqClipboard(owner) {}
    ~VqDefaultClipboard() override;

    // "XRTD" (GetXrtdClipboardFormat).
    uint32_t GetPrivateFormat() override;
    // "Rich Text Format": a text of kind RTF over a copy of the size bytes. CF_TEXT and
    // CF_OEMTEXT: a plain text up to the first zero byte or the end of the size bytes.
    // CF_BITMAP: a picture of the bitmap's DIB (palette from extra); the bitmap and the palette
    // stay the clipboard's. CF_DIB: a picture of a copy of the DIB; a DIB that does not fit its
    // block raises VqClipboardException 9. CF_WAVE: a media item over a copy of the bytes.
    // Other formats: null. Blocks come from the foundation's allocation functions.
    VqItem* CreateItemFromData(uint32_t format, void* data, uint32_t size,
                               uintptr_t extra) override;

protected:
    // In order: "XRTf" as a media item; a picture from CF_DIB, else from CF_BITMAP with
    // CF_PALETTE; a sound from CF_WAVE; a text from "Rich Text Format", else from CF_TEXT.
    void AppendForeignItems() override;
};
