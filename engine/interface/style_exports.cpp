// Frame, border and separator style exports: whole styles, single colours by colour kind, and
// a colour scheme guessed from the document's background.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "property_exports.h"
#include "vq_system_colors.h"

#include <cstring>

namespace {
using Style = ContainerStyle;
constexpr auto kFree = EditingGate::kFree;
constexpr auto kAlways = AnswerRule::kAlways;
constexpr auto kSeen = AnswerRule::kSeenAsked;
constexpr int16_t kUndoStyle = 16;
constexpr int16_t kUndoSeparatorStyle = 31;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kSetBorderStyle{
    "foSetBorderStyle", kKindAll, kRequestContainerStyle, 0, kUndoStyle, kFree, kAlways};
constexpr PropertyExport kGetBorderStyle{
    "foGetBorderStyle", kKindAll, kRequestContainerStyle, -1, -1, kFree, kSeen};
constexpr PropertyExport kSetFrameStyle{
    "foSetFrameStyle", kKindFrame, kRequestContainerStyle, 0, kUndoStyle, kFree, kAlways};
constexpr PropertyExport kGetFrameStyle{
    "foGetFrameStyle", kKindFrame, kRequestContainerStyle, -1, -1, kFree, kSeen};
constexpr PropertyExport kSetSeparatorStyle{"foSetSeparatorStyle",
                                            kKindSeparator,
                                            kRequestContainerStyle,
                                            0,
                                            kUndoSeparatorStyle,
                                            kFree,
                                            kAlways};
constexpr PropertyExport kGetSeparatorStyle{
    "foGetSeparatorStyle", kKindSeparator, kRequestContainerStyle, -1, -1, kFree, kSeen};
constexpr PropertyExport kSetFrameColor{
    "foSetFrameColor", kKindFrame, kRequestContainerStyle, 0, kUndoStyle, kFree, kAlways};
constexpr PropertyExport kGetFrameColor{
    "foGetFrameColor", kKindFrame, kRequestContainerStyle, 0, -1, kFree, kSeen};
constexpr PropertyExport kSetSeparatorColor{"foSetSeparatorColor",
                                            kKindSeparator,
                                            kRequestContainerStyle,
                                            0,
                                            kUndoSeparatorStyle,
                                            kFree,
                                            kAlways};
constexpr PropertyExport kGetSeparatorColor{
    "foGetSeparatorColor", kKindSeparator, kRequestContainerStyle, 0, -1, kFree, kSeen};
// The guesses need editing rights; they set through the style exports above.
constexpr uint32_t kGuessedColors = Style::kForeColor | Style::kBackColor | Style::kShadowColor |
                                    Style::kHighlightColor | Style::kFaceColor;

// The field and asked bit of a colour kind: 1 fore, 2 back, 3 highlight, 4 shadow, 5 face.
struct ColorField {
    uint32_t bit;
    uint32_t Style::*field;
};
constexpr ColorField kColorFields[] = {
    {Style::kForeColor, &Style::foreColor},           {Style::kBackColor, &Style::backColor},
    {Style::kHighlightColor, &Style::highlightColor}, {Style::kShadowColor, &Style::shadowColor},
    {Style::kFaceColor, &Style::faceColor},
};
const ColorField* ColorFieldOf(int16_t kind) {
    return kind >= 1 && kind <= 5 ? &kColorFields[kind - 1] : nullptr;
}

bool AnyNegative(const int32_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (values[i] < 0)
            return true;
    return false;
}

bool FrameMarginsValid(const Style& style) {
    return !AnyNegative(style.innerMargins, 4) && !AnyNegative(style.textStandoff, 4);
}

bool SeparatorMarginsValid(const Style& style) {
    return FrameMarginsValid(style) && !AnyNegative(style.lineStandoff, 4);
}

// A style get: the record zeroed and asking every field, then collected from the items.
uint16_t GetStyle(foDocumentDefaults* handle, const PropertyExport& row, Style* out) {
    Style& style = *RequirePointer(out);
    style = Style{};
    return GetProperties(handle, row, style).code;
}

// A style set of the caller's record with its own asked flags, after the margin check.
uint16_t SetStyle(foDocumentDefaults* handle, const PropertyExport& row, const Style* in,
                  bool (*valid)(const Style&)) {
    Style style = *RequirePointer(in);
    if (valid && !valid(style))
        return ENGINE_ERR_BAD_ARGUMENT;
    return SetProperties(handle, row, style).code;
}

// Sets one colour of the answering items. A kind outside 1 to 5 names no field: nothing
// changes and the answer is still 0.
uint16_t SetContainerColor(foDocumentDefaults* handle, const PropertyExport& row, int16_t kind,
                           const uint32_t* color) {
    const uint32_t value = *RequirePointer(color);
    const ColorField* field = ColorFieldOf(kind);
    if (!field)
        return ENGINE_OK;
    Style style;
    style.requestMask = field->bit;
    style.*field->field = value;
    return SetProperties(handle, row, style).code;
}

// Reads one colour of the answering items into out (0 when none answered) and its same bit into
// same; a kind outside 1 to 5 raises (0x747E).
uint16_t GetContainerColor(foDocumentDefaults* handle, const PropertyExport& row, int16_t kind,
                           uint32_t* out, int16_t* same) {
    uint32_t& color = *RequirePointer(out);
    const ColorField* field = ColorFieldOf(kind);
    if (!field)
        throw VqException();
    Style style;
    style.requestMask = field->bit;
    const PropertyAnswer answer = GetProperties(handle, row, style);
    color = style.*field->field;
    if (answer.code == ENGINE_OK)
        WriteSameBit(same, static_cast<int32_t>(style.uniformMask),
                     static_cast<int32_t>(field->bit));
    return answer.code;
}

// The colour scheme of the document's background: black lines, the background behind, and the
// 3-D colours derived from it; set through the family's style export.
uint16_t GuessColors(foDocumentDefaults* handle,
                     uint16_t (*setStyle)(foDocumentDefaults*, const Style*)) {
    if (!IsEditingAllowed(handle))
        return ENGINE_ERR_NOT_APPLICABLE;
    const uint32_t base = RequireDocument(handle).GetBackgroundColor(0);
    Style style;
    style.requestMask = kGuessedColors;
    style.foreColor = 0;
    style.backColor = base;
    Derive3DColors(base, &style.highlightColor, &style.shadowColor, &style.faceColor);
    setStyle(handle, &style);
    return ENGINE_OK;
}
} // namespace

extern "C" {

uint16_t foSetBorderStyle(foDocumentDefaults* handle, const ContainerStyle* style) {
    return CodeExport([&] { return SetStyle(handle, kSetBorderStyle, style, nullptr); });
}

uint16_t foGetBorderStyle(foDocumentDefaults* handle, ContainerStyle* out) {
    return CodeExport([&] { return GetStyle(handle, kGetBorderStyle, out); });
}

uint16_t foSetFrameStyle(foDocumentDefaults* handle, const ContainerStyle* style) {
    return CodeExport([&] { return SetStyle(handle, kSetFrameStyle, style, FrameMarginsValid); });
}

uint16_t foGetFrameStyle(foDocumentDefaults* handle, ContainerStyle* out) {
    return CodeExport([&] { return GetStyle(handle, kGetFrameStyle, out); });
}

uint16_t foSetSeparatorStyle(foDocumentDefaults* handle, const ContainerStyle* style) {
    return CodeExport(
        [&] { return SetStyle(handle, kSetSeparatorStyle, style, SeparatorMarginsValid); });
}

uint16_t foGetSeparatorStyle(foDocumentDefaults* handle, ContainerStyle* out) {
    return CodeExport([&] { return GetStyle(handle, kGetSeparatorStyle, out); });
}

uint16_t foSetFrameColor(foDocumentDefaults* handle, int16_t kind, const uint32_t* color) {
    return CodeExport([&] { return SetContainerColor(handle, kSetFrameColor, kind, color); });
}

uint16_t foSetSeparatorColor(foDocumentDefaults* handle, int16_t kind, const uint32_t* color) {
    return CodeExport([&] { return SetContainerColor(handle, kSetSeparatorColor, kind, color); });
}

uint16_t foGetFrameColor(foDocumentDefaults* handle, int16_t kind, uint32_t* out, int16_t* same) {
    return CodeExport([&] { return GetContainerColor(handle, kGetFrameColor, kind, out, same); });
}

uint16_t foGetSeparatorColor(foDocumentDefaults* handle, int16_t kind, uint32_t* out,
                             int16_t* same) {
    return CodeExport(
        [&] { return GetContainerColor(handle, kGetSeparatorColor, kind, out, same); });
}

uint16_t foGuessAndSetFrameColors(foDocumentDefaults* handle) {
    return CodeExport([&] { return GuessColors(handle, foSetFrameStyle); });
}

uint16_t foGuessAndSetSeparatorColors(foDocumentDefaults* handle) {
    return CodeExport([&] { return GuessColors(handle, foSetSeparatorStyle); });
}

} // extern "C"
