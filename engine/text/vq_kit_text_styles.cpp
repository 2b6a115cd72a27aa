// Character formatting of a text item at its current selection: face, style bits, point size,
// colours, the two opaque style values, a whole LOGFONT, the font handle, the page colour and
// the display scaling. Undoable changes run a style-change command first, so that the change
// becomes one undo step; most changes then grow the box and report the settings to the host.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "style_bits.h"
#include "text_redraw_janitor.h"
#include "vq_engine_services.h"

#include <windows.h>
#undef GetClassInfo
#undef GetTextFace
#undef DrawText

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// These index KitStyle::styles. SetTextStyles fills the same array with bit i for entry i, so
// strike-out, entry 11, is bit 0x800 in the word that ComputeChange returns.
constexpr int kBoldEntry = 0;
constexpr int kItalicEntry = 1;
constexpr int kUnderlineEntry = 2;
constexpr int kStrikeOutEntry = 11;
constexpr size_t kKitNameMax = 63; // a kit name holds at most 63 bytes

// A length-prefixed kit name from at most limit bytes of a C string.
void PutKitName(uint8_t (&name)[64], const char* face, size_t limit) {
    // The two bounds are tested before face[length] is read, because a LOGFONT face may fill its
    // whole array without a terminator. "Arial" stores the byte 5 and then five letters. Bytes
    // after the name are left alone, so callers pass a zeroed record.
    size_t length = 0;
    while (length < limit && length < kKitNameMax && face[length])
        ++length;
    name[0] = static_cast<uint8_t>(length);
    std::memcpy(name + 1, face, length);
}

// The kit's name (length-prefixed, at most 63 bytes) into a buffer of capacity bytes, cut to
// capacity - 1 and terminated.
void GetKitName(const uint8_t (&name)[64], char* buffer, size_t capacity) {
    if (!buffer || capacity == 0)
        return;
    // The stored length byte is held to 63 first, so a larger value cannot make the copy run past
    // the 64-byte array. With capacity 4, "Arial" then comes out as "Ari" and a terminator.
    size_t length = std::min<size_t>(name[0], kKitNameMax);
    length = std::min(length, capacity - 1);
    std::memcpy(buffer, name + 1, length);
    buffer[length] = 0;
}

void MarkAll(KitFont& mask) {
    // A mask of all ones marks each field of the font record as one to set. Fields the caller left
    // zero are therefore written as zero too, not kept from the old font.
    std::memset(&mask, 0xFF, sizeof mask);
}

int32_t ScreenPixelsPerInchY() {
    // The engine's own figure comes first, then the screen device's, then 96. The result is always
    // positive, so the size conversions never work with a resolution of zero.
    if (VqEngineServices* services = FindEngineServices()) {
        int32_t x = 0;
        int32_t y = 0;
        services->GetScreenPixelsPerInch(x, y);
        if (y > 0)
            return y;
    }
    HDC screen = GetDC(nullptr);
    const int32_t y = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return y > 0 ? y : 96;
}

bool SameColor(const color_value& mask) {
    // For a mask filled by a read, nonzero parts mean that the selection agrees. All three parts
    // must agree: 0xFFFF, 0xFFFF, 0 counts as mixed.
    return mask.red != 0 && mask.green != 0 && mask.blue != 0;
}
} // namespace

// ---- Face ----

void VqKitText::SetTextFace(const char* face, int32_t redraw, int32_t undoable) {
    if (!face)
        throw VqNullObject();
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    // The janitor lives to the end of the method, so its destructor runs after AutoGrow and
    // ReportStyle but before that of user, which was declared earlier. It also supplies the draw
    // mode for the kit call.
    TextRedrawJanitor janitor(*this, redraw);
    KitFont font{};
    KitFont mask;
    MarkAll(mask);
    // The face is kept as a C string in the name field: at most 63 bytes and a terminator.
    size_t length = strnlen(face, kKitNameMax);
    std::memcpy(font.name, face, length);
    font.name[length] = 0;
    // This flag tells the kit that the name is a C string. SetLogFont leaves the flags 0 and
    // passes a length-prefixed name instead; mixing the two forms would make the first letter read
    // as a length.
    font.flags = KIT_FONT_C_STRING;
    pgSetFontInfo(user.KitObject(), nullptr, &font, &mask, janitor.DrawMode());
    ReapplyLinkStyles();
    AutoGrow(1, undoable, 1);
    ReportStyle();
}

int32_t VqKitText::GetTextFace(char* buffer, int32_t capacity) {
    RtfUser user(*this, 1);
    KitFont font{};
    KitFont mask{};
    pgGetFontInfo(user.KitObject(), nullptr, &font, &mask, 0);
    // The test comes before the cast, since a negative capacity would turn into a huge size_t.
    // With no room nothing is written, but the result still tells whether the face is the same
    // over the selection.
    if (capacity > 0)
        GetKitName(font.name, buffer, static_cast<size_t>(capacity));
    return mask.name[0] != 0 ? 1 : 0;
}

// ---- LOGFONT ----

void VqKitText::SetLogFont(const LOGFONTA* logFont, int32_t redraw, int32_t fontOnly,
                           int32_t undoable) {
    if (!logFont)
        throw VqNullObject();
    RtfUser user(*this, 1);
    const KitRef object = user.KitObject();
    KitFont font{};
    KitFont fontMask;
    MarkAll(fontMask);
    // LF_FACESIZE is the limit because lfFaceName is an array of 32 bytes that need not end in a
    // zero.
    PutKitName(font.name, logFont->lfFaceName, LF_FACESIZE);
    font.family = logFont->lfPitchAndFamily;
    font.charSet = logFont->lfCharSet;
    font.outPrecision = logFont->lfOutPrecision;
    font.clipPrecision = logFont->lfClipPrecision;
    font.quality = logFont->lfQuality;
    if (undoable)
        RunStyleCommand();
    TextRedrawJanitor janitor(*this, redraw);
    // With fontOnly the size and the style entries of the text stay as they are; otherwise font
    // and style go to the kit in one call.
    if (fontOnly) {
        pgSetFontInfo(object, nullptr, &font, &fontMask, janitor.DrawMode());
    } else {
        KitStyle style{};
        KitStyle styleMask{};
        // Marking all entries while the style record is zero clears the styles that a LOGFONT
        // cannot express. The four set below are the ones that can end up on.
        for (uint16_t& entry : styleMask.styles)
            entry = 1;
        styleMask.pointSize = -1;
        // A height beyond 16 bits is no font size; it is cut so that the 16.16 value fits.
        const int64_t height = std::min<int64_t>(std::llabs(logFont->lfHeight), 0x7FFF);
        style.pointSize = pgScreenToPointsizeFromResolution(
            object, static_cast<int32_t>(height << 16), ScreenPixelsPerInchY());
        style.styles[kBoldEntry] = logFont->lfWeight == FW_BOLD ? 1 : 0;
        style.styles[kItalicEntry] = logFont->lfItalic ? 1 : 0;
        style.styles[kUnderlineEntry] = logFont->lfUnderline ? 1 : 0;
        style.styles[kStrikeOutEntry] = logFont->lfStrikeOut ? 1 : 0;
        pgSetStyleAndFont(object, nullptr, &style, &styleMask, &font, &fontMask,
                          janitor.DrawMode());
    }
    ReapplyLinkStyles();
    AutoGrow(1, undoable, 1);
    ReportStyle();
}

int32_t VqKitText::GetLogFont(LOGFONTA* logFont) {
    if (!logFont)
        throw VqNullObject();
    RtfUser user(*this, 1);
    const KitRef object = user.KitObject();
    KitFont font{};
    KitFont fontMask{};
    pgGetFontInfo(object, nullptr, &font, &fontMask, 0);
    // Clearing the whole structure gives zero to the members not filled below, such as the width,
    // the escapement and the orientation.
    std::memset(logFont, 0, sizeof *logFont);
    GetKitName(font.name, logFont->lfFaceName, LF_FACESIZE);
    logFont->lfPitchAndFamily = static_cast<BYTE>(font.family);
    logFont->lfOutPrecision = static_cast<BYTE>(font.outPrecision);
    logFont->lfClipPrecision = static_cast<BYTE>(font.clipPrecision);
    logFont->lfQuality = static_cast<BYTE>(font.quality);
    logFont->lfCharSet = static_cast<BYTE>(font.charSet);
    KitStyle style{};
    KitStyle styleMask{};
    pgGetStyleInfo(object, nullptr, &style, &styleMask, 0);
    const int32_t pixels =
        pgPointsizeToScreenFromResolution(object, style.pointSize, ScreenPixelsPerInchY());
    // The value is 16.16 pixels, so the shift drops the fraction: 16.5 pixels give 16. The minus
    // sign makes it a character height in GDI terms, and SetLogFont takes the magnitude when the
    // structure comes back.
    logFont->lfHeight = -static_cast<int16_t>(pixels >> 16);
    logFont->lfWeight = style.styles[kBoldEntry] ? FW_BOLD : FW_NORMAL;
    logFont->lfItalic = style.styles[kItalicEntry] ? 1 : 0;
    logFont->lfUnderline = style.styles[kUnderlineEntry] ? 1 : 0;
    logFont->lfStrikeOut = style.styles[kStrikeOutEntry] ? 1 : 0;
    // The answer speaks for the face alone. A mixed size or mixed style entries in the selection
    // are not reported here.
    return fontMask.name[0] != 0 ? 1 : 0;
}

void VqKitText::SetFontFromHandle(int32_t redraw, HFONT font) {
    // A null handle selects the stock system font. A handle that GetObjectA cannot read raises
    // VqException before the text is touched. The change sets font and styles together and is
    // always undoable.
    if (!font)
        font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    LOGFONTA logFont{};
    if (!font || GetObjectA(font, sizeof logFont, &logFont) == 0)
        throw VqException();
    SetLogFont(&logFont, redraw, 0, 1);
}

HFONT VqKitText::GetHFONT() {
    RtfUser user(*this, 1);
    KitStyle style{};
    KitStyle mask{};
    pgGetStyleInfo(user.KitObject(), nullptr, &style, &mask, 0);
    // No font is created here: the handle is the one found in the kit's style record for the
    // selection.
    return reinterpret_cast<HFONT>(style.hfont);
}

// ---- Style bits ----

void VqKitText::SetTextStyles(uint32_t styles, uint32_t mask, int32_t redraw, int32_t toggle,
                              int32_t undoable) {
    RtfUser user(*this, 1);
    const KitRef object = user.KitObject();
    if (undoable)
        RunStyleCommand();
    uint32_t current = 0;
    uint32_t same = 0;
    // The present styles are needed for toggling alone; a plain set passes zeros for both words.
    // The second word has a bit set where the whole selection agrees.
    if (toggle) {
        KitStyle now{};
        KitStyle nowMask{};
        pgGetStyleInfo(object, nullptr, &now, &nowMask, 0);
        current = KitToQDStyle(&now);
        same = KitToQDStyle(&nowMask);
    }
    const StyleBits::Change change =
        StyleBits::ComputeChange(styles, mask, toggle != 0, current, same);
    KitStyle style{};
    KitStyle styleMask{};
    for (int i = 0; i < 32; ++i) {
        // The mask decides which entries are touched, and the value bits decide which of them are
        // switched on. With mask 0x3 and values 0x1, entry 0 gets its EntryValue, entry 1 is
        // cleared and the other entries keep their state.
        if (change.mask & (1u << i))
            styleMask.styles[i] = 1;
        if (change.values & (1u << i))
            style.styles[i] = StyleBits::EntryValue(i);
    }
    TextRedrawJanitor janitor(*this, redraw);
    pgSetStyleInfo(object, nullptr, &style, &styleMask, janitor.DrawMode());
    ReapplyLinkStyles();
    AutoGrow(1, undoable, 1);
    ReportStyle();
}

uint32_t VqKitText::GetTextStyles(uint32_t* sameOut) {
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    // Unlike the other getters here, this one passes 0 to RtfUser and accepts a text without a kit
    // object. It then answers 0 and leaves *sameOut unwritten, so a caller should set that
    // variable beforehand.
    if (!object)
        return 0;
    KitStyle style{};
    KitStyle mask{};
    pgGetStyleInfo(object, nullptr, &style, &mask, 0);
    const uint32_t same = KitToQDStyle(&mask);
    if (sameOut)
        *sameOut = same;
    return StyleBits::ReadStyleWord(KitToQDStyle(&style), same);
}

// ---- Size, colours and values ----

void VqKitText::SetTypeSize(int16_t points, int32_t redraw, int32_t undoable) {
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    KitStyle style{};
    KitStyle mask{};
    // Sizes are 16.16 fixed point: 12 points become 786432. Multiplying rather than shifting keeps
    // a negative size well defined.
    style.pointSize = static_cast<int32_t>(points) * 65536;
    mask.pointSize = -1;
    TextRedrawJanitor janitor(*this, redraw);
    pgSetStyleInfo(user.KitObject(), nullptr, &style, &mask, janitor.DrawMode());
    AutoGrow(1, undoable, 1);
    ReportStyle();
}

void VqKitText::GetTypeSize(int16_t* points, int32_t* same) {
    RtfUser user(*this, 1);
    KitStyle style{};
    KitStyle mask{};
    pgGetStyleInfo(user.KitObject(), nullptr, &style, &mask, 0);
    // The fraction is dropped, so 10.5 points read as 10. Either out pointer may be null.
    if (points)
        *points = static_cast<int16_t>(style.pointSize >> 16);
    if (same)
        *same = mask.pointSize != 0 ? 1 : 0;
}

void VqKitText::SetColorField(int background, uint32_t rgb, int32_t redraw, int32_t undoable) {
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    KitStyle style{};
    KitStyle mask{};
    // The two references pick the same field in the style and in its mask, so the other colour
    // stays unmarked and keeps its value in the text. Growing, link styles and the report are left
    // to the callers.
    color_value& value = background ? style.backColor : style.foreColor;
    color_value& marked = background ? mask.backColor : mask.foreColor;
    pgOSToPgColor(rgb, &value);
    marked = color_value{0xFFFF, 0xFFFF, 0xFFFF, 0};
    TextRedrawJanitor janitor(*this, redraw);
    pgSetStyleInfo(user.KitObject(), nullptr, &style, &mask, janitor.DrawMode());
}

void VqKitText::GetColorField(int background, uint32_t* rgb, int32_t* same) {
    RtfUser user(*this, 1);
    KitStyle style{};
    KitStyle mask{};
    pgGetStyleInfo(user.KitObject(), nullptr, &style, &mask, 0);
    if (rgb)
        *rgb = pgColorToOS(background ? &style.backColor : &style.foreColor);
    if (same)
        *same = SameColor(background ? mask.backColor : mask.foreColor) ? 1 : 0;
}

void VqKitText::SetTextColor(uint32_t rgb, int32_t redraw, int32_t undoable) {
    SetColorField(0, rgb, redraw, undoable);
    // The link styles go on again after the colour is written and before the report.
    // SetTextBGColor skips this step, and neither method grows the box, as a colour does not alter
    // the text's size.
    ReapplyLinkStyles();
    ReportStyle();
}

void VqKitText::GetTextColor(uint32_t* rgb, int32_t* same) {
    GetColorField(0, rgb, same);
}

void VqKitText::SetTextBGColor(uint32_t rgb, int32_t redraw, int32_t undoable) {
    SetColorField(1, rgb, redraw, undoable);
    ReportStyle();
}

void VqKitText::GetTextBGColor(uint32_t* rgb, int32_t* same) {
    GetColorField(1, rgb, same);
}

void VqKitText::SetStyleValue(uint32_t value, int32_t which, int32_t redraw, int32_t undoable) {
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    KitStyle style{};
    KitStyle mask{};
    // Only the value itself: the link marks of the runs stay as they are.
    if (which == 0) {
        style.valueA = static_cast<int32_t>(value);
        mask.valueA = -1;
    } else {
        style.valueB = static_cast<int32_t>(value);
        mask.valueB = -1;
    }
    TextRedrawJanitor janitor(*this, redraw);
    pgSetStyleInfo(user.KitObject(), nullptr, &style, &mask, janitor.DrawMode());
    ReportStyle();
}

// ---- Page colour and scaling ----

void VqKitText::SetPageColor(uint32_t color, int32_t) {
    // Frames hand their colour to every text they hold, attached or not.
    KitRef object = GetKitObject();
    // A text without a kit object is passed over quietly. The colour is set on the kit object as a
    // whole, not on the selection, and no style command is run for it.
    if (!object)
        return;
    color_value value;
    pgOSToPgColor(color, &value);
    pgSetPageColor(object, &value);
}

void VqKitText::SetScalingFactor(int32_t scale, int32_t notify) {
    // Frames hand their scale to every text they hold, attached or not.
    KitRef object = GetKitObject();
    if (!object)
        return;
    KitScaling scaling{};
    // The present scaling is read first so that members other than the origin and the scale keep
    // their values when the record is written back.
    pgGetScaling(object, &scaling);
    scaling.origin = KitPoint{0, 0};
    scaling.scale = scale;
    pgSetScaling(object, &scaling, 0);
    // Without notify the box is not grown and the view is not invalidated, so a caller passing 0
    // has to see to both where they are needed.
    if (!notify)
        return;
    AutoGrow(1, 1, 1);
    VqWindow* window = GetPaintWindow(0);
    VqEngineServices* services = FindEngineServices();
    // The document is looked up from the window handle, so a window that has no handle yet is
    // skipped, as is a missing services object.
    if (window && window->HasHandle() && services)
        if (foDocument* document = services->DocumentFromWindow(window->GetHandle(), 0))
            document->InvalidateView(1);
}

int32_t VqKitText::GetScalingFactor() {
    RtfUser user(*this, 1);
    KitScaling scaling{};
    pgGetScaling(user.KitObject(), &scaling);
    return scaling.scale;
}
