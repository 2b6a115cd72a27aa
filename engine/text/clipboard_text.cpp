/*
 * Completes line ends for the clipboard: "a\rb\r" becomes "a\r\nb\r\n", while an existing CR LF
 * passes unchanged.
 */
#include "clipboard_text.h"

#include <windows.h>

std::string ToClipboardText(const std::string& bytes, bool oem) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            out.push_back('\n');
    }
    // The conversion is byte for byte, so it can run in place.
    if (oem && !out.empty())
        CharToOemBuffA(out.data(), out.data(), static_cast<DWORD>(out.size()));
    return out;
}
