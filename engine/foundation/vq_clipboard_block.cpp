/*
 * Copies bytes into a global memory block and hands it to the clipboard. NewClipboardBlock makes
 * the block, PutOnClipboard passes it on or frees it; the clipboard must already be open.
 */
#include "vq_clipboard_block.h"

#include "vq_exception.h"

#include <windows.h>

#include <cstring>

void* NewClipboardBlock(const void* bytes, size_t length, bool terminated) {
    const size_t size = length + (terminated ? 1 : 0);
    // Adding the terminator wraps to 0 when length is the largest size_t.
    if (size < length)
        throw VqAllocationException(0, length);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size ? size : 1);
    if (!block)
        throw VqAllocationException(static_cast<int32_t>(GetLastError()), size);
    auto* target = static_cast<char*>(GlobalLock(block));
    if (!target) {
        // The error code is saved before GlobalFree, which could change it.
        const auto code = static_cast<int32_t>(GetLastError());
        GlobalFree(block);
        throw VqAllocationException(code, size);
    }
    if (bytes && length)
        std::memcpy(target, bytes, length);
    if (terminated)
        target[length] = 0;
    GlobalUnlock(block);
    return block;
}

void PutOnClipboard(uint32_t format, void* data) {
    if (SetClipboardData(format, data))
        return;
    // GDI handles need DeleteObject; other formats are taken to be global blocks.
    if (format == CF_BITMAP || format == CF_PALETTE)
        DeleteObject(data);
    else
        GlobalFree(data);
    throw VqErrorException(-1);
}

void PutBytesOnClipboard(uint32_t format, const void* bytes, size_t length, bool terminated) {
    PutOnClipboard(format, NewClipboardBlock(bytes, length, terminated));
}
