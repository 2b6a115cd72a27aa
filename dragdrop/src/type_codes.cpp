/*
 * Translates between file extensions and four-byte types, using one table for each direction and
 * falling back on the letters themselves. The directions are not mirror images: ".rtf" reads as
 * 'TEXT', while 'RTF ' is written as ".rtf".
 */
#include "type_codes.h"

namespace dnd {
namespace {

struct Known {
    const char* extension;
    uint32_t type;
};

// Compared exactly, so mixed case misses the table: ".Txt" falls through and becomes 'TXT ' rather
// than 'TEXT'.
constexpr Known kExtensions[] = {
    {".TXT", FourCC("TEXT")}, {".txt", FourCC("TEXT")},  {".TIF", FourCC("TIFF")},
    {".tif", FourCC("TIFF")}, {".XRT", FourCC("XRTf")},  {".xrt", FourCC("XRTf")},
    {".AIF", FourCC("AIFF")}, {".aif", FourCC("AIFF")},  {".JPG", FourCC("JPEG")},
    {".jpg", FourCC("JPEG")}, {".JPEG", FourCC("JPEG")}, {".jpeg", FourCC("JPEG")},
    {".GIF", FourCC("GIFf")}, {".gif", FourCC("GIFf")},  {".PCX", FourCC("PCX ")},
    {".pcx", FourCC("PCX ")}, {".WAV", FourCC("WAV ")},  {".wav", FourCC("WAV ")},
    {".RTF", FourCC("TEXT")}, {".rtf", FourCC("TEXT")},  {".HTM", FourCC("HTML")},
    {".htm", FourCC("HTML")}, {".HTML", FourCC("HTML")}, {".html", FourCC("HTML")},
    {".MID", FourCC("Midi")}, {".mid", FourCC("Midi")},
};

// Holds one extension for each type, so 'JPEG' is written as ".jpg" even if it was read from
// ".jpeg".
constexpr Known kTypeExtensions[] = {
    {".xrt", FourCC("XRTf")}, {".aif", FourCC("AIFF")}, {".htm", FourCC("HTML")},
    {".gif", FourCC("GIFf")}, {".mid", FourCC("Midi")}, {".jpg", FourCC("JPEG")},
    {".txt", FourCC("TEXT")}, {".tif", FourCC("TIFF")}, {".wav", FourCC("WAV ")},
    {".rtf", FourCC("RTF ")}, {".pcx", FourCC("PCX ")},
};

uint32_t Upper(char c) {
    // The cast to uint8_t keeps a negative char from spreading ones into the higher bytes when the
    // code is packed.
    return uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

} // namespace

uint32_t TypeFromExtension(std::string_view path) {
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return kTypeUnknown;
    std::string_view extension = path.substr(dot);
    for (const Known& known : kExtensions)
        if (extension == known.extension)
            return known.type;
    std::string_view rest = extension.substr(1);
    if (rest.size() < 3)
        return 0;
    // Packs first letter highest: ".zip" gives 'ZIP ' and ".docx" gives 'DOCX'; letters after the
    // fourth are dropped.
    uint32_t low = rest.size() >= 4 ? Upper(rest[3]) : uint32_t(' ');
    return (Upper(rest[0]) << 24) | (Upper(rest[1]) << 16) | (Upper(rest[2]) << 8) | low;
}

std::string ExtensionForType(uint32_t type, bool (*isAlphaNumeric)(char)) {
    for (const Known& known : kTypeExtensions)
        if (known.type == type)
            return known.extension;
    // The low byte is ignored, so 'ZIP ' gives ".ZIP" and 'DOCX' gives ".DOC".
    char first = char(type >> 24), second = char(type >> 16), third = char(type >> 8);
    if (isAlphaNumeric(first) && isAlphaNumeric(second) && isAlphaNumeric(third))
        return std::string{'.', first, second, third};
    return {};
}

} // namespace dnd
