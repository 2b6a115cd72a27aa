// Character formatting exports: face, whole font, style bits, type size and the text and
// background colours of the active text's selected characters; the font as a GDI handle; and
// the process-wide switch that shows invisible characters.
#include "folioeng.h"

#include "engine_frame.h"
#include "engine_record.h"
#include "fo_document.h"
#include "property_exports.h"
#include "text_format_fields.h"
#include "vq_property_blocks.h"

#include <cstring>

namespace {
using Format = TextDefaultsRecord;
// No row in this table asks for editing rights, unlike those of the arrange exports.
constexpr auto kFree = EditingGate::kFree;
constexpr auto kAlways = AnswerRule::kAlways;
// Used by the getters of a single property, so that they can fail when no text reported it.
// kGetFont takes kAlways instead.
constexpr auto kSeen = AnswerRule::kSeenAsked;
// All the setter rows share this one undo name, whichever property they change; the getter rows
// carry -1.
constexpr int16_t kFontUndoName = 15;
// One byte of the field is kept back for the closing zero.
constexpr size_t kFaceCharacters = Format::kFaceSize - 1;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kSetFace{
    "foSetTextFace", kKindAll, kRequestTextFormat, Format::kFace, kFontUndoName, kFree, kAlways};
constexpr PropertyExport kGetFace{"foGetTextFace", kKindAll, kRequestTextFormat, Format::kFace, -1,
                                  kFree,           kSeen};
constexpr PropertyExport kSetStyles{"foSetTextStyles",
                                    kKindAll,
                                    kRequestTextFormat,
                                    Format::kStyles,
                                    kFontUndoName,
                                    kFree,
                                    kAlways};
constexpr PropertyExport kGetStyles{
    "foGetTextStyles", kKindAll, kRequestTextFormat, Format::kStyles, -1, kFree, kSeen};
constexpr PropertyExport kSetTypeSize{
    "foSetTypeSize", kKindAll, kRequestTextFormat, Format::kTypeSize, kFontUndoName,
    kFree,           kAlways};
constexpr PropertyExport kGetTypeSize{
    "foGetTypeSize", kKindAll, kRequestTextFormat, Format::kTypeSize, -1, kFree, kSeen};
constexpr PropertyExport kSetTextColor{
    "foSetTextColor", kKindAll, kRequestTextFormat, Format::kTextColor, kFontUndoName, kFree,
    kAlways};
constexpr PropertyExport kGetTextColor{
    "foGetTextColor", kKindAll, kRequestTextFormat, Format::kTextColor, -1, kFree, kSeen};
constexpr PropertyExport kSetBackColor{"foSetTextBGColor",
                                       kKindAll,
                                       kRequestTextFormat,
                                       Format::kBackColor,
                                       kFontUndoName,
                                       kFree,
                                       kAlways};
constexpr PropertyExport kGetBackColor{
    "foGetTextBGColor", kKindAll, kRequestTextFormat, Format::kBackColor, -1, kFree, kSeen};
constexpr PropertyExport kSetFont{
    "foSetFont",   kKindAll, kRequestFont, VqWindowsLogFont::kAllFields,
    kFontUndoName, kFree,    kAlways};
constexpr PropertyExport kGetFont{"foGetFont", kKindAll, kRequestFont, VqWindowsLogFont::kAllFields,
                                  -1,          kFree,    kAlways};

// Every open document shows or hides invisible characters and redraws its whole view.
void ShowInvisiblesEverywhere(int32_t show) {
    // Each document is told separately, because setting the flag in the engine record does not by
    // itself reach the open views. The new state is set before the view is invalidated, so that
    // the redraw uses it.
    VqTListIterator<foDocument> it(GetEngineRecord().services.GetOpenDocuments());
    for (foDocument* document = it.First(); document; document = it.Next()) {
        document->ShowInvisibles(show);
        document->InvalidateView(1);
    }
}
} // namespace

extern "C" {

uint16_t foSetTextFace(foDocumentDefaults* handle, const char* face) {
    return CodeExport([&] {
        const char* name = RequirePointer(face);
        // Up to the name's zero, at most 31 characters: the field always ends in a zero.
        Format format = ZeroTextFormat();
        // No zero is appended here; it is already there because ZeroTextFormat cleared the record.
        // A 40-character name is cut to its first 31, and strnlen reads no further than that into
        // the caller's string.
        std::memcpy(format.faceName, name, strnlen(name, kFaceCharacters));
        // The answer is dropped, so ENGINE_OK does not tell the caller that any text took the
        // face. foSetTextStyles and foSetFont do the same.
        SetProperties(handle, kSetFace, format);
        return ENGINE_OK;
    });
}

uint16_t foGetTextFace(foDocumentDefaults* handle, char* out, int16_t* same) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        const PropertyAnswer answer = GetProperties(handle, kGetFace, format);
        if (answer.code != ENGINE_OK)
            return answer.code;
        // The whole field is copied, not just the name up to its zero, so the caller's buffer must
        // be as large as faceName however short the name is. The pointer is only checked once the
        // request has succeeded.
        std::memcpy(RequirePointer(out), format.faceName, sizeof format.faceName);
        WriteSameBit(same, static_cast<int32_t>(format.sameFlags), Format::kFace);
        return ENGINE_OK;
    });
}

uint16_t foSetTextStyles(foDocumentDefaults* handle, int32_t styles, int32_t toChange,
                         uint16_t option) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        format.styleWord = static_cast<uint32_t>(styles);
        // The style bits and the mask of bits to change travel as separate words. Neither is
        // combined with the other here, so styles may hold bits outside toChange.
        format.styleMask = static_cast<uint32_t>(toChange);
        format.styleToggle = option;
        SetProperties(handle, kSetStyles, format);
        return ENGINE_OK;
    });
}

uint16_t foGetTextStyles(foDocumentDefaults* handle, int32_t* styles, int32_t* uniform) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        const PropertyAnswer answer = GetProperties(handle, kGetStyles, format);
        if (answer.code != ENGINE_OK)
            return answer.code;
        if (styles)
            *styles = static_cast<int32_t>(format.styleWord);
        // This is a whole word of agreement, one bit for each style, where the other getters
        // report a single yes or no: the selection may agree on one style and differ on another.
        // Either output may be null.
        if (uniform)
            *uniform = static_cast<int32_t>(format.styleSame);
        return ENGINE_OK;
    });
}

uint16_t foSetTypeSize(foDocumentDefaults* handle, int16_t size) {
    // The type size and both colours go through the same pair of field helpers. The row and the
    // member pointer have to name the same field.
    return CodeExport(
        [&] { return SetTextFormatField(handle, kSetTypeSize, &Format::typeSize, size); });
}

uint16_t foGetTypeSize(foDocumentDefaults* handle, int16_t* size, int16_t* same) {
    return CodeExport(
        [&] { return GetTextFormatField(handle, kGetTypeSize, &Format::typeSize, size, same); });
}

uint16_t foSetTextColor(foDocumentDefaults* handle, const uint32_t* color) {
    return CodeExport([&] {
        // The colour is read through the pointer before the helper is called, so a null pointer is
        // caught before any request is made.
        return SetTextFormatField(handle, kSetTextColor, &Format::textColor,
                                  *RequirePointer(color));
    });
}

uint16_t foGetTextColor(foDocumentDefaults* handle, uint32_t* out, int16_t* same) {
    return CodeExport(
        [&] { return GetTextFormatField(handle, kGetTextColor, &Format::textColor, out, same); });
}

uint16_t foSetTextBGColor(foDocumentDefaults* handle, const uint32_t* color) {
    return CodeExport([&] {
        return SetTextFormatField(handle, kSetBackColor, &Format::backColor,
                                  *RequirePointer(color));
    });
}

uint16_t foGetTextBGColor(foDocumentDefaults* handle, uint32_t* out, int16_t* same) {
    return CodeExport(
        [&] { return GetTextFormatField(handle, kGetBackColor, &Format::backColor, out, same); });
}

uint16_t foSetFont(foDocumentDefaults* handle, const tagLOGFONTA* font, uint16_t option) {
    return CodeExport([&] {
        // The document is tested before the font pointer, so without a document the answer is not
        // applicable even when the pointer is null too.
        if (!DocumentFromHandle(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        VqWindowsLogFont block;
        // The font is copied as raw bytes, which relies on block.font having the same layout as
        // the caller's structure.
        std::memcpy(&block.font, RequirePointer(font), sizeof block.font);
        block.fontOption = option;
        SetProperties(handle, kSetFont, block);
        return ENGINE_OK;
    });
}

uint16_t foGetFont(foDocumentDefaults* handle, tagLOGFONTA* out, int16_t* allSame) {
    return CodeExport([&] {
        if (!DocumentFromHandle(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        // Checked before the request here, whereas foGetTextFace checks its buffer afterwards.
        tagLOGFONTA* font = RequirePointer(out);
        VqWindowsLogFont block;
        // The answer is not looked at: the caller's font is filled from the block and ENGINE_OK
        // returned whatever the request came to.
        GetProperties(handle, kGetFont, block);
        std::memcpy(font, &block.font, sizeof block.font);
        // The whole word is compared, not one bit, so a selection that agrees on every field but
        // one still gives 0.
        if (allSame)
            *allSame = block.same == VqWindowsLogFont::kAllFields ? 1 : 0;
        return ENGINE_OK;
    });
}

uint16_t foSetHFONT(foDocumentDefaults* handle, HFONT__* font) {
    return CodeExport([&] {
        // The handle goes straight to the document, with no table row or property block involved.
        RequireDocument(handle).SetFont(font, 1);
        return ENGINE_OK;
    });
}

HFONT__* foGetHFONT(foDocumentDefaults* handle) {
    return PointerExport<HFONT__>([&] { return RequireDocument(handle).GetFont(); });
}

uint16_t foSetInvisiblesVisibility(uint16_t visible) {
    return CodeExport([&] {
        // The setting is kept in the engine record as well as pushed to the documents, so it is
        // remembered even when none is open.
        GetEngineRecord().invisiblesVisible = visible;
        ShowInvisiblesEverywhere(visible);
        return ENGINE_OK;
    });
}

int32_t foGetInvisiblesVisibility() {
    // Read from the engine record, not from a document, so it gives back the number last stored by
    // the setter, which need not be 0 or 1.
    return ValueExport<int32_t>([] { return GetEngineRecord().invisiblesVisible; });
}

} // extern "C"
