/*
 * Puts one block of bytes on the Windows clipboard or reads one back; each call that opens the
 * clipboard closes it again before it returns.
 */
#include "windows_clipboard.h"

#include <cstring>

bool OfferOnClipboard(HWND window, UINT format, const std::string& bytes) {
    if (!OpenClipboard(window))
        return false;
    bool done = EmptyClipboard() != 0;
    if (done && format != 0) {
        // A movable block of zero bytes cannot be locked, so empty input still gets one byte.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
        void* at = block ? GlobalLock(block) : nullptr;
        if (at) {
            std::memcpy(at, bytes.data(), bytes.size());
            GlobalUnlock(block);
        }
        done = at && SetClipboardData(format, block);
        // After a successful SetClipboardData the system owns the block; only a refused one is
        // still ours to free.
        if (!done && block)
            GlobalFree(block);
    }
    CloseClipboard();
    return done;
}

std::string ClipboardBytes(UINT format, HWND reader) {
    std::string bytes;
    if (!OpenClipboard(reader))
        return bytes;
    if (HANDLE data = GetClipboardData(format)) {
        if (const void* at = GlobalLock(data)) {
            bytes.assign(static_cast<const char*>(at), GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return bytes;
}
