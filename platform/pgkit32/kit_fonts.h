// Fonts as layout sees them: a description, its metrics and the faces a style record turns
// into. Platform-free; the process-wide cache that makes real fonts lives in the GDI layer.
#pragma once

#include "pgkit.h"

#include <cstdint>

namespace pgkit {

// A font description. Built from zeroed storage and compared bytewise.
struct FontSpec {
    char face[64];
    int32_t height; // character height in pixels
    int16_t weight;
    uint8_t italic;
    uint8_t underline;
    uint8_t strikeOut;
    uint8_t charSet;
    uint8_t pitchAndFamily;
    uint8_t pad;
};

// Metrics read once per description; stable in memory until FontSource::Reset.
struct FontMetrics {
    int32_t ascent;
    int32_t descent;
    int32_t leading; // external leading
    int32_t average; // average character width
    int32_t widths[256];
};

// Where layout gets metrics and drawing gets handles. One per process.
class FontSource {
public:
    virtual ~FontSource() = default;
    // The entry of spec, made on first use. The pointer stays valid until Reset.
    virtual const FontMetrics* Metrics(const FontSpec& spec) = 0;
    // A live font handle for an entry that Metrics answered; pin keeps it until Reset.
    virtual intptr_t Handle(const FontMetrics* entry, bool pin) = 0;
    // Bumped by Reset: every pointer answered before is gone.
    virtual uint32_t Generation() const = 0;
};

// The process's font source (the GDI cache in the module, a table in native tools).
FontSource& ProcessFonts();

// Case transforms of the Windows-1252 set.
uint8_t UpperOf(uint8_t c);
uint8_t LowerOf(uint8_t c);
bool IsLowerLetter(uint8_t c);

// How the runs of one style record measure and draw.
struct RunFace {
    const FontMetrics* main = nullptr;
    const FontMetrics* small = nullptr; // small capitals: lower-case letters
    FontSpec mainSpec{};
    FontSpec smallSpec{};
    uint8_t caseMode = 0; // 0 as typed, 1 capitals, 2 lower case, 3 small capitals
    bool hidden = false;
    int8_t extra = 0;   // condensed -1, extended +1 per character
    int32_t rise = 0;   // baseline moved up (superscript, subscript, shift entry)
    int32_t ascent = 0; // what the run adds to its line, rise included
    int32_t descent = 0;
    int32_t leading = 0;

    // The byte drawn for c, and the font it is drawn in.
    uint8_t Shown(uint8_t c) const;
    const FontMetrics* FontFor(uint8_t c) const {
        return caseMode == 3 && small && IsLowerLetter(c) ? small : main;
    }
    bool SmallFor(uint8_t c) const { return caseMode == 3 && small && IsLowerLetter(c); }
    int32_t Width(uint8_t c) const;
};

// The face of a style record at a resolution (pixels per inch, vertical), scaled by
// num / den (1 / 1 for layout). A record whose face name is empty takes defaultFace.
RunFace MakeRunFace(FontSource& fonts, const KitStyle& style, const KitFont& font,
                    const uint8_t* defaultFace, int32_t resolution, int32_t num = 1,
                    int32_t den = 1);

} // namespace pgkit
