/*
 * Checks the two conversions between file name extensions and four-character type codes against
 * tables of examples. They are not exact inverses: .html and .htm both give HTML, but HTML gives
 * only .htm.
 */
#include "type_codes.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace dnd;

namespace {

TEST(TypeCodes, TypeFromExtensionFollowsTheTable) {
    struct Case {
        const char* path;
        uint32_t type;
    };
    // Case can matter: .mid gives Midi but .Mid gives "MID ", while .jpeg and .JPEG agree. A name
    // without an extension, .hidden included, gives UNKN; an extension of one or two characters
    // gives 0.
    const Case cases[] = {
        {"C:\\d\\letter.rtf", FourCC("TEXT")},
        {"C:\\d\\notes", FourCC("UNKN")},
        {"C:\\d\\x.c", 0},
        {"C:\\d\\a.Jpg", FourCC("JPG ")},
        {"C:\\d\\a.jpeg", FourCC("JPEG")},
        {"C:\\d\\a.JPEG", FourCC("JPEG")},
        {"C:\\d\\a.html", FourCC("HTML")},
        {"C:\\d\\a.ab", 0},
        {"C:\\d\\a.TXT", FourCC("TEXT")},
        {"C:\\d\\a.xrt", FourCC("XRTf")},
        {"C:\\d\\a.Mid", FourCC("MID ")},
        {"C:\\d\\a.mid", FourCC("Midi")},
        {"C:\\d\\a.wav", FourCC("WAV ")},
        {"C:\\d\\a.docx", FourCC("DOCX")},
        {".hidden", FourCC("UNKN")},
        {"a.b.gif", FourCC("GIFf")},
        {"C:\\d\\a.pcx", FourCC("PCX ")},
        {"C:\\d\\a.aif", FourCC("AIFF")},
        {"C:\\d\\a.tif", FourCC("TIFF")},
        {"C:\\d\\a.htm", FourCC("HTML")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypeFromExtension(c.path), c.type) << c.path;
}

// The cast matters: std::isalnum is undefined for negative values other than EOF, which a plain
// char can hold.
bool Alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

TEST(TypeCodes, ExtensionForTypeFollowsTheTableThenThreeCharacters) {
    struct Case {
        uint32_t type;
        const char* extension;
    };
    // Codes without their own entry use their first three characters as they stand, so PNGx gives
    // .PNG. The space inside "A B " fails the predicate and gives no extension.
    const Case cases[] = {
        {FourCC("TEXT"), ".txt"},
        {FourCC("RTF "), ".rtf"},
        {FourCC("XRTf"), ".xrt"},
        {FourCC("JPEG"), ".jpg"},
        {FourCC("Midi"), ".mid"},
        {FourCC("HTML"), ".htm"},
        {FourCC("BMP "), ".BMP"},
        {FourCC("PNGx"), ".PNG"},
        {FourCC("A B "), ""},
        {FourCC("WAV "), ".wav"},
        {0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionForType(c.type, Alnum), c.extension) << std::hex << c.type;
}

} // namespace
