/*
 * Keeps the system's number for a named clipboard format in a process-wide atomic.
 */
#include "vq_rtf_clipboard_format.h"

#include <windows.h>

#include <atomic>

uint32_t GetRtfClipboardFormat() {
    static std::atomic<uint32_t> format{0};
    // Racing threads may both register, but the same name gets the same number.
    uint32_t f = format.load(std::memory_order_relaxed);
    if (f == 0) {
        f = RegisterClipboardFormatA("Rich Text Format");
        format.store(f, std::memory_order_relaxed);
    }
    return f;
}
