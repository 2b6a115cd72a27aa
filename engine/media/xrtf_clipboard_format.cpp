#include "xrtf_clipboard_format.h"

#include <atomic>

UINT GetXrtfClipboardFormat() {
    // A failed registration is not kept, so a later call can still succeed; two threads that
    // race both get the same answer from the system.
    static std::atomic<UINT> format{0};
    UINT known = format.load(std::memory_order_acquire);
    if (known != 0)
        return known;
    known = RegisterClipboardFormatA("XRTf");
    if (known != 0)
        format.store(known, std::memory_order_release);
    return known;
}
