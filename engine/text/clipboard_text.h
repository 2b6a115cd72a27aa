// The Windows clipboard's form of text bytes, shared by the text items that render CF_TEXT and
// CF_OEMTEXT.
#pragma once

#include <string>

// bytes (no terminator) with each lone CR followed by LF; for OEM text the ANSI bytes are then
// converted to the OEM character set. No terminator is added.
std::string ToClipboardText(const std::string& bytes, bool oem);
