/*
 * Derives from a style and a font record how a run measures and draws: a font description, its
 * metrics from the font source, and the rules for case, hidden text and spacing. MakeRunFace does
 * this work once per style, and Width then combines the results for each byte. The case helpers
 * work on Windows-1252 bytes, where most pairs lie 32 apart and the rest are listed singly.
 */
#include "kit_fonts.h"

#include <algorithm>
#include <cstring>

namespace pgkit {

namespace {

// Style entries that change measuring.
enum : int {
    kBold = 0,
    kItalic = 1,
    kUnderline = 2,
    kCondensed = 5,
    kExtended = 6,
    kHidden = 10,
    kStrikeOut = 11,
    kSuperscript = 12,
    kSubscript = 13,
    kAllCaps = 15,
    kAllLower = 16,
    kSmallCaps = 17
};

void CopyFace(char* out, const uint8_t* lengthPrefixed) {
    size_t n = std::min<size_t>(lengthPrefixed[0], 63);
    std::memcpy(out, lengthPrefixed + 1, n);
    out[n] = 0;
}

// A den of zero or less means no scaling. The lower bound matters because a height of 0 would make
// GDI choose a default size.
int32_t ScaleHeight(int64_t pixels, int32_t num, int32_t den) {
    int64_t h = den > 0 ? pixels * num / den : pixels;
    return static_cast<int32_t>(std::clamp<int64_t>(h, 1, 32767));
}

} // namespace

bool IsLowerLetter(uint8_t c) {
    // 0xDF counts as lower case though UpperOf leaves it as it is, so in small capitals it is
    // drawn unchanged in the small font. 0xF7 is the division sign.
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c != 0xF7) || c == 0x9A || c == 0x9C ||
           c == 0x9E;
}

uint8_t UpperOf(uint8_t c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 32);
    // 0xE9 becomes 0xC9. 0xFF is kept out because its capital is 0x9F, not 0xDF.
    if (c >= 0xE0 && c != 0xF7 && c != 0xFF)
        return static_cast<uint8_t>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

uint8_t LowerOf(uint8_t c) {
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<uint8_t>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

uint8_t RunFace::Shown(uint8_t c) const {
    switch (caseMode) {
    case 1:
    case 3:
        return UpperOf(c);
    case 2:
        return LowerOf(c);
    default:
        return c;
    }
}

int32_t RunFace::Width(uint8_t c) const {
    if (hidden)
        return 0;
    const FontMetrics* m = FontFor(c);
    // FontFor gets the byte as typed: after Shown it would be a capital and miss the small font. A
    // condensed character of width 0 would come to -1, hence the floor.
    int32_t w = m->widths[Shown(c)] + extra;
    return w > 0 ? w : 0;
}

RunFace MakeRunFace(FontSource& fonts, const KitStyle& style, const KitFont& font,
                    const uint8_t* defaultFace, int32_t resolution, int32_t num, int32_t den) {
    RunFace f;
    FontSpec& s = f.mainSpec;
    // Clears the padding and the tail of the face too, since descriptions are compared bytewise.
    std::memset(&s, 0, sizeof s);
    if (font.name[0] > 0)
        CopyFace(s.face, font.name);
    else
        CopyFace(s.face, defaultFace);
    int64_t points = style.pointSize > 0 ? style.pointSize : (12 << 16);
    // Point sizes are 16.16 fixed point, and the added half divisor rounds to nearest: 12 points
    // at 96 per inch give 16 pixels, 10 points give 13.
    int64_t full = (points * std::max(resolution, 1) + (72 << 15)) / (72ll << 16);
    full = std::clamp<int64_t>(full, 1, 16384);
    bool super = style.styles[kSuperscript] != 0, sub = style.styles[kSubscript] != 0;
    // Raised and lowered text takes two thirds of the size, so 16 pixels become 10.
    int64_t size = (super || sub) ? std::max<int64_t>(1, full * 2 / 3) : full;
    s.height = ScaleHeight(size, num, den);
    s.weight = style.styles[kBold] ? 700 : 400;
    s.italic = style.styles[kItalic] ? 1 : 0;
    s.underline = style.styles[kUnderline] ? 1 : 0;
    s.strikeOut = style.styles[kStrikeOut] ? 1 : 0;
    s.charSet = static_cast<uint8_t>(font.charSet);
    s.pitchAndFamily = static_cast<uint8_t>(font.family);
    f.main = fonts.Metrics(s);

    if (style.styles[kAllCaps])
        f.caseMode = 1;
    else if (style.styles[kAllLower])
        f.caseMode = 2;
    else if (style.styles[kSmallCaps])
        f.caseMode = 3;
    if (f.caseMode == 3) {
        int32_t pct = style.styles[kSmallCaps];
        // The style entry doubles as a percentage; outside 1 to 100 it means 75, which turns 16
        // pixels into 12.
        if (pct < 1 || pct > 100)
            pct = 75;
        f.smallSpec = s;
        f.smallSpec.height = static_cast<int32_t>(std::max<int64_t>(1, s.height * pct / 100));
        f.small = fonts.Metrics(f.smallSpec);
    }
    f.hidden = style.styles[kHidden] != 0;
    f.extra = style.styles[kCondensed] ? -1 : (style.styles[kExtended] ? 1 : 0);

    // The rise is a third of the full-size ascent; measured at layout scale then scaled.
    int64_t fullAscent = f.main->ascent;
    // The metrics are those of the two-thirds font, so 3/2 recovers the full ascent: 10 gives 15
    // and a rise of 5. Superscript wins when both entries are set.
    if (super || sub)
        fullAscent = fullAscent * 3 / 2;
    int64_t rise = super ? fullAscent / 3 : (sub ? -fullAscent / 3 : 0);
    // The ascent already comes from a font of scaled height, so only the shift still needs num /
    // den.
    rise += den > 0 ? static_cast<int64_t>(style.shift) * num / den : style.shift;
    f.rise = static_cast<int32_t>(rise);
    f.ascent = static_cast<int32_t>(std::max<int64_t>(0, f.main->ascent + rise));
    f.descent = static_cast<int32_t>(std::max<int64_t>(0, f.main->descent - rise));
    f.leading = f.main->leading;
    return f;
}

} // namespace pgkit
