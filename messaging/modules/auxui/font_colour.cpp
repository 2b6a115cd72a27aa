/*
 * Converts between the page's appearance record and the structures of the Windows font and colour
 * dialogs. LogFontFor builds the font that ChooseFontFor hands to the dialog by pointer, so the
 * caller's LOGFONTA must live until StoreChosenFont has read the choice back through that pointer.
 */
#include "font_colour.h"

#include <cstring>

namespace auxui {

COLORREF CustomGrey(int i) {
    // The cast cuts the fraction: 1 gives 15, 8 gives 127 (from 127.5) and 16 gives 255.
    int level = static_cast<int>(i * 15.9375);
    return RGB(level, level, level);
}

COLORREF StoredColour(COLORREF chosen) {
    return (chosen & 0xFFFFFF) == 0 ? RGB(1, 1, 1) : chosen;
}

LOGFONTA LogFontFor(const AppearanceRecord& record, int logPixelsY) {
    LOGFONTA lf{};
    int points = record.points == 0 ? 12 : static_cast<int>(record.points);
    // A negative height asks for the character height without internal leading; 12 points at 96
    // pixels per inch give -16.
    lf.lfHeight = logPixelsY != 0 ? -MulDiv(points, logPixelsY, 72) : -points;
    lf.lfWeight = (record.styleBits & 2) != 0 ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (record.styleBits & 4) != 0;
    lf.lfUnderline = (record.styleBits & 1) != 0;
    lf.lfStrikeOut = (record.styleBits & 8) != 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The record's face may fill its field without a terminator, so the length is bounded; the
    // zeroed LOGFONTA supplies the final zero.
    size_t n = strnlen(record.face, sizeof record.face);
    if (n > LF_FACESIZE - 1)
        n = LF_FACESIZE - 1;
    std::memcpy(lf.lfFaceName, record.face, n);
    return lf;
}

CHOOSEFONTA ChooseFontFor(HWND owner, LOGFONTA* font, COLORREF textColour) {
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = owner;
    cf.lpLogFont = font;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_NOVECTORFONTS |
               CF_LIMITSIZE | CF_FORCEFONTEXIST;
    cf.rgbColors = textColour;
    cf.nSizeMin = 8;
    cf.nSizeMax = 38;
    return cf;
}

void StoreChosenFont(AppearanceRecord& record, const CHOOSEFONTA& chosen) {
    record.textColour = chosen.rgbColors;
    // iPointSize counts tenths of a point, so 125 is kept as 12.
    record.points = static_cast<uint32_t>(chosen.iPointSize / 10);
    const LOGFONTA& lf = *chosen.lpLogFont;
    uint32_t bits = 0;
    if (lf.lfWeight > FW_NORMAL)
        bits |= 2;
    if (lf.lfItalic)
        bits |= 4;
    if (lf.lfUnderline)
        bits |= 1;
    if (lf.lfStrikeOut)
        bits |= 8;
    record.styleBits = bits;
    std::memset(record.face, 0, sizeof record.face);
    std::memcpy(record.face, lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE - 1));
}

} // namespace auxui
