// The import filter's services: Macintosh to Windows-1252 characters and the mapping of face
// names to installed fonts. Pure code; the font probe is passed in.
#pragma once

#include "kit_alloc.h"

namespace pgkit {

uint8_t MacToWindows(uint8_t c);
// Translates in place; answers the bytes translated (0 for equal or unknown sets).
int32_t TranslateChars(uint8_t* bytes, int32_t count, int32_t from, int32_t to);
// name: at least 64 bytes, read up to its first zero or 64 bytes; rewritten as a zero-
// terminated face of at most 63 bytes. Answers 1 when the name changed.
int32_t MapFontName(const KitGlobals* g, char* name, bool (*installed)(const char* face));

// Whether a face is installed (the screen's fonts); tests replace it.
using FontProbe = bool (*)(const char* face);
FontProbe& InstalledFontProbe();

} // namespace pgkit
