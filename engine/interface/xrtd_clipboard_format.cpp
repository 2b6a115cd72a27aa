/*
 * Registers the clipboard format on first use, keeping its number in a static where 0 means not
 * yet registered, and creates clipboards.
 */
#include "xrtd_clipboard_format.h"

#include "vq_default_clipboard.h"
#include "vq_exception.h"

#include <windows.h>

uint32_t GetXrtdClipboardFormat() {
    static UINT format = 0;
    if (!format) {
        format = RegisterClipboardFormatA("XRTD");
        if (!format)
            throw VqClipboardException(8);
    }
    return format;
}

VqClipboard* NewEngineClipboard(const VqWindow& window) {
    return new VqDefaultClipboard(window);
}
