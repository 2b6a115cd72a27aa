// What the RTF writer learns of a face from the system's fonts: family word, character set
// and pitch for the font table.
#pragma once

#include <cstdint>

struct PgRtfFontEnumInfo {
    char name[64] = {}; // the face looked for
    bool found = false;
    int familyWord = 29;  // index of the family control word ("\fnil" until found)
    int32_t charSet = -1; // -1 until found
    int32_t pitch = 0;    // 1 fixed, 2 variable, 0 other
};

// Fills info for info.name; answers info.found. The writer calls it once per face per write.
using PgRtfFontLookup = bool (*)(PgRtfFontEnumInfo& info);

// The system lookup: the screen's fonts of that family name (EnumFontFamiliesA); the first
// font whose full name equals the face (case-sensitive) gives the answer.
bool PgRtfLookupScreenFont(PgRtfFontEnumInfo& info);
