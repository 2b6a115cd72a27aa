// The records the RTF reader builds and hands to its target: character and paragraph
// formatting, font and colour table entries, hyperlinks, and the failure it raises.
// Plain C++ with no Windows header, so the reader core also builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class VqKitText;
class VqTextHyperLink;

// The colour value that stands for "no colour" (a transparent background).
constexpr uint32_t kPgRtfNoColor = 0x010101;

// Style entries of the text kit that the reader and writer name (StyleBits bit numbers).
enum PgRtfStyleEntry : int {
    kPgRtfBold = 0,
    kPgRtfItalic = 1,
    kPgRtfUnderline = 2,
    kPgRtfOutline = 3,
    kPgRtfShadow = 4,
    kPgRtfCondensed = 5,
    kPgRtfExtended = 6,
    kPgRtfDoubleUnderline = 7,
    kPgRtfWordUnderline = 8,
    kPgRtfDottedUnderline = 9,
    kPgRtfHidden = 10,
    kPgRtfStrike = 11,
    kPgRtfSuperscript = 12,
    kPgRtfSubscript = 13,
    kPgRtfCaps = 15,
    kPgRtfLowerCase = 16,
    kPgRtfSmallCaps = 17,
    kPgRtfOverline = 18,
    kPgRtfBoxed = 19,
    kPgRtfRelative = 20,
    kPgRtfSuperimpose = 21
};

// Character formatting of one group: the fields of the kit's style record the reader sets.
struct PgRtfStyle {
    uint16_t fontIndex = 0;
    uint16_t styles[32] = {}; // entry i is StyleBits bit i; nonzero = on
    int16_t shift = 0;        // the baseline shift (word 38) that superscript and subscript clear
    uint32_t textColor = 0;   // Windows colour values 0x00BBGGRR
    uint32_t backColor = kPgRtfNoColor;
    int32_t pointSize = 12 << 16; // 16.16 points
    bool operator==(const PgRtfStyle&) const = default;
};

// Paragraph formatting of one group: the fields of the kit's paragraph record the reader sets.
struct PgRtfParagraph {
    int16_t justification = 0; // 0 left, 1 centre, 2 right, 3 full
    int32_t spacing = 0;       // 16.16 multiple of single spacing; 0 single
    int32_t exactSpacing = 0;  // fixed line height in the kit's units; 0 none
    bool operator==(const PgRtfParagraph&) const = default;
};

// A rectangle in the kit's order.
struct PgRtfRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

struct PgRtfFontEntry {
    int32_t family = 0; // 0 nil, 1 roman, 2 swiss, 3 modern, 4 script, 5 decor, 6 tech, 7 bidi
    int32_t charSet = 0;
    int32_t codePage = 0;
    int32_t pitch = 0;
    std::string name;
    bool nameEnded = false; // its ';' was read: later text of the entry is not its name
};

struct PgRtfColorEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint32_t Value() const { return red | (green << 8) | (blue << 16); }
};

// A hyperlink read from the system's own link words: kind, two data blocks, the text range it
// covers and its own colours. Offsets are -1 until set.
struct PgRtfHyperlink {
    uint16_t kind = 0;
    std::string data1;
    std::string data2;
    int32_t start = -1;
    int32_t end = -1;
    uint32_t color = 0;
    bool hasColor = false;
    uint32_t visitedColor = 0;
    bool hasVisitedColor = false;

    // Replaces byte component (0 red, 1 green, 2 blue) of the own or visited colour and marks
    // that colour set.
    void SetColorComponent(bool visited, int component, uint8_t value);
    // A new, unattached link of text over [start, end) with this link's target (flags 0) and
    // own colours; the caller owns it. Built by the text item, not by the portable core.
    VqTextHyperLink* MakeTextHyperLink(VqKitText& text) const;
    bool operator==(const PgRtfHyperlink&) const = default;
};

// A reading failure. Codes: 1 the "\rtf" version is not 1; 2 a header word out of order or a
// table word outside its table; 3 a control word or parameter too long for the token buffer;
// 4 a reader limit (group depth, table entries) exceeded.
struct PgRtfFailure {
    int32_t code;
};

// Reader limits: untrusted input must not grow the reader without bound.
constexpr int32_t kPgRtfMaxDepth = 10000;
constexpr size_t kPgRtfMaxTableEntries = 32768;
constexpr size_t kPgRtfMaxBlock = 64 * 1024; // information strings and link data blocks
constexpr size_t kPgRtfMaxFontName = 255;

// Where the reader puts what it reads. The reader calls it on the thread that runs Parse;
// exceptions it raises pass through the reader unchanged.
class PgRtfSink {
public:
    virtual ~PgRtfSink() = default;
    // Inserts bytes at the insertion point with the formatting last applied.
    virtual void InsertText(const char* bytes, size_t count) = 0;
    // Sets the formatting of what is inserted next. fontName: the face of the group's font, or
    // null when the font table has no entry for it.
    virtual void ApplyStyle(const PgRtfStyle& style, const char* fontName) = 0;
    virtual void ApplyParagraph(const PgRtfParagraph& paragraph) = 0;
    // The offset where the next insertion goes.
    virtual int32_t InsertionPoint() = 0;
    // The progress rectangle: the text box from the insertion point to the end of the text.
    virtual PgRtfRect ProgressRect() = 0;
    // Translates bytes in place from the Macintosh character set.
    virtual void TranslateMacintosh(char* bytes, size_t count) = 0;
    // Maps a face name (a zero-terminated buffer of 64 bytes) to an installed face in place.
    virtual void MapFontName(char* name) = 0;
    // Attaches a finished link over [start, end); false when that failed (the link is dropped).
    virtual bool AttachLink(const PgRtfHyperlink& link) = 0;
    // Converts whole points to the target's line-height units.
    virtual int32_t PointsToUnits(int32_t points) = 0;
    // Called when a parse reaches the end of its data without failing.
    virtual void MergeRuns() = 0;
};

// Called after each insertion with the progress rectangles before and after it.
using PgRtfProgress = void (*)(void* user, const PgRtfRect& before, const PgRtfRect& after);
