/*
 * Has GDI enumerate the screen's fonts of one family name and fills the caller's PgRtfFontEnumInfo
 * from the match. The callback reaches that struct through its LPARAM, and without a match the
 * struct keeps the values it came with.
 */
#include "pg_rtf_font_lookup.h"

#include "pg_rtf_control_word_table.h"

#include <windows.h>

namespace {

int CALLBACK FontEnumProc(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM param) {
    auto& info = *reinterpret_cast<PgRtfFontEnumInfo*>(param);
    const auto* full = reinterpret_cast<const ENUMLOGFONTA*>(logFont);
    // Returning 1 goes on to the next font; the 0 at the end stops the enumeration.
    if (lstrcmpA(reinterpret_cast<const char*>(full->elfFullName), info.name) != 0)
        return 1;
    info.found = true;
    info.charSet = logFont->lfCharSet;
    // The low two bits hold the pitch, the high four the family: 0x22 gives pitch 2 and the Swiss
    // word.
    const int pitch = logFont->lfPitchAndFamily & 3;
    info.pitch = pitch == FIXED_PITCH ? 1 : pitch == VARIABLE_PITCH ? 2 : 0;
    switch (logFont->lfPitchAndFamily & 0xF0) {
    case FF_ROMAN:
        info.familyWord = kRtfWordFRoman;
        break;
    case FF_SWISS:
        info.familyWord = kRtfWordFSwiss;
        break;
    case FF_MODERN:
        info.familyWord = kRtfWordFModern;
        break;
    case FF_SCRIPT:
        info.familyWord = kRtfWordFScript;
        break;
    case FF_DECORATIVE:
        info.familyWord = kRtfWordFDecor;
        break;
    default:
        info.familyWord = kRtfWordFNil;
        break;
    }
    return 0;
}

} // namespace

bool PgRtfLookupScreenFont(PgRtfFontEnumInfo& info) {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return false;
    EnumFontFamiliesA(dc, info.name, reinterpret_cast<FONTENUMPROCA>(FontEnumProc),
                      reinterpret_cast<LPARAM>(&info));
    ReleaseDC(nullptr, dc);
    return info.found;
}
