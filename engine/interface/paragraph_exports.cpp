// Paragraph and column formatting exports: indents, justification, line spacing, leading and
// tab stops of the active text, and the column count, gap and rule of the selected texts. Most
// are text-format requests carrying one group of asked fields; the tab lists talk to the active
// text directly and the column break is a miscellaneous request.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "property_exports.h"
#include "text_format_fields.h"
#include "vq_alloc.h"
#include "vq_checked_alloc.h"
#include "vq_property_blocks.h"
#include "vq_system_colors.h"

#include <cstring>
#include <memory>

namespace {
using Format = TextDefaultsRecord;
constexpr auto kFree = EditingGate::kFree;
constexpr auto kEditing = EditingGate::kRequired;
constexpr auto kAlways = AnswerRule::kAlways;
constexpr auto kSeen = AnswerRule::kSeenAsked;
// Upper bound that foSetColumns accepts; a count of 0 is refused as well.
constexpr int32_t kMaxColumns = 7;
// Rule widths are taken as points, 72 to the inch, when they are compared with a gap in pixels.
constexpr int32_t kPointsPerInch = 72;
// The column rule colours a guess sets: rule (black), shadow, highlight and face.
constexpr uint32_t kGuessedColumnColors =
    ColumnStyle::kColor1 | ColumnStyle::kColor2 | ColumnStyle::kColor3 | ColumnStyle::kColor4;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kSetColumns{
    "foSetColumns", kKindAll, kRequestTextFormat, Format::kColumnCount | Format::kColumnGap, 37,
    kFree,          kAlways};
// The -1 stands in the undo-name column because a query has none; DispatchProperties sends 0xFFFF
// for a get whatever the row holds.
constexpr PropertyExport kGetColumns{
    "foGetColumns", kKindAll, kRequestTextFormat, Format::kColumnCount | Format::kColumnGap, -1,
    kFree,          kSeen};
constexpr PropertyExport kSetColumnStyle{
    "foSetColumnStyle", kKindAll, kRequestTextFormat, Format::kColumnStyle, 41, kFree, kAlways};
// With kAlways the dispatch code says nothing about whether a text answered, so foGetColumnStyle
// decides by the filled member instead.
constexpr PropertyExport kGetColumnStyle{
    "foGetColumnStyle", kKindAll, kRequestTextFormat, Format::kColumnStyle, -1, kFree, kAlways};
constexpr PropertyExport kSetIndent{
    "foSetIndent", kKindAll, kRequestTextFormat, Format::kIndent | Format::kIndent2, 38,
    kFree,         kAlways};
constexpr PropertyExport kGetIndent{
    "foGetIndent", kKindAll, kRequestTextFormat, Format::kIndent | Format::kIndent2, -1,
    kFree,         kAlways};
constexpr PropertyExport kSetJustification{
    "foSetJustification", kKindAll, kRequestTextFormat, Format::kJustification, 15, kFree, kAlways};
constexpr PropertyExport kGetJustification{
    "foGetJustification", kKindAll, kRequestTextFormat, Format::kJustification, -1, kFree, kSeen};
// Undo name 15 is shared with justification and leading.
constexpr PropertyExport kSetLineSpacing{
    "foSetLineSpacing", kKindAll, kRequestTextFormat, Format::kLineSpacing, 15, kFree, kAlways};
constexpr PropertyExport kGetLineSpacing{
    "foGetLineSpacing", kKindAll, kRequestTextFormat, Format::kLineSpacing, -1, kFree, kSeen};
constexpr PropertyExport kSetLeading{
    "foSetLeading", kKindAll, kRequestTextFormat, Format::kLeading, 15, kFree, kAlways};
constexpr PropertyExport kGetLeading{
    "foGetLeading", kKindAll, kRequestTextFormat, Format::kLeading, -1, kFree, kSeen};
constexpr PropertyExport kTabCount{"foTabCount", kKindAll, kRequestTextFormat, Format::kTabs, -1,
                                   kFree,        kSeen};
constexpr PropertyExport kSetTab{"foSetTab", kKindAll, kRequestTextFormat, Format::kTabs, 39,
                                 kFree,      kAlways};
// The one row here that requires editing. With kAnswered the export reports not applicable when
// nothing took the break.
constexpr PropertyExport kInsertColumnBreak{"foInsertColumnBreak",    kKindAll, kRequestMisc,
                                            VqMiscProp::kColumnBreak, 36,       kEditing,
                                            AnswerRule::kAnswered};

// The rule width in pixels of the document's horizontal resolution.
uint32_t RuleWidthPixels(foDocumentDefaults* handle, int32_t ruleWidth) {
    // Multiplying before dividing keeps the precision until the end, where the fraction is cut
    // off: at 96 pixels per inch a width of 3 gives 288 / 72 = 4, and a width of 2 gives 192 / 72
    // = 2.
    const auto ppi = static_cast<uint32_t>(RequireDocument(handle).GetResolutionX());
    return static_cast<uint32_t>(ruleWidth) * ppi / kPointsPerInch;
}

// May be null; both tab list exports then answer OK without doing anything.
VqKitText* ActiveText(foDocumentDefaults* handle) {
    return RequireDocument(handle).GetActiveText();
}

// A block of count kit records, raised as an allocation failure when it cannot be had.
template <class T> struct KitArray {
    // VqCheckedSize works out the byte count from count and the record size, so callers pass a
    // number of records, not bytes.
    explicit KitArray(uint32_t count)
        : items(static_cast<T*>(VqAllocChecked(VqCheckedSize(count, sizeof(T))))) {}
    // The destructor frees items, so a copy would free the same block twice.
    KitArray(const KitArray&) = delete;
    KitArray& operator=(const KitArray&) = delete;
    // Frees the block on every way out of the export, including an exception raised by a kit call.
    ~KitArray() { VqFree(items); }
    T* items;
};
} // namespace

extern "C" {

// Keeps the gap wider than the rule already set, which is why the current style is read before
// anything is changed.
uint16_t foSetColumns(foDocumentDefaults* handle, uint32_t count, uint32_t gap) {
    return CodeExport([&] {
        ColumnStyle style{};
        // The code is dropped on purpose: a missing style is no error here, and style starts
        // zeroed in case nothing is written to it.
        foGetColumnStyle(handle, &style);
        // The gap must be strictly wider than the rule: a rule of 4 pixels refuses a gap of 4 and
        // accepts 5. Both sides are unsigned, so a gap of 0 is refused even without a rule.
        if (count == 0 || count > kMaxColumns || RuleWidthPixels(handle, style.ruleWidth) >= gap)
            return ENGINE_ERR_BAD_ARGUMENT;
        // Count and gap travel in one request because the row asks for both bits; filling just one
        // would send the other as it stands in the zero format.
        Format format = ZeroTextFormat();
        format.columnCount = static_cast<int32_t>(count);
        format.columnGap = static_cast<int32_t>(gap);
        return SetProperties(handle, kSetColumns, format).code;
    });
}

// Writes an output only for a field that was reported, so callers must preset their variables, as
// foSetColumnStyle does with its gap of 0.
uint16_t foGetColumns(foDocumentDefaults* handle, int32_t* count, uint32_t* gap, int16_t* countSame,
                      int16_t* gapSame) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        const PropertyAnswer answer = GetProperties(handle, kGetColumns, format);
        const auto seen = static_cast<int32_t>(format.filledFlags);
        const auto same = static_cast<int32_t>(format.sameFlags);
        if (seen & Format::kColumnCount) {
            if (count)
                *count = format.columnCount;
            WriteSameBit(countSame, same, Format::kColumnCount);
        }
        if (seen & Format::kColumnGap) {
            if (gap)
                *gap = static_cast<uint32_t>(format.columnGap);
            WriteSameBit(gapSame, same, Format::kColumnGap);
        }
        // kSeen is satisfied by either bit, so OK does not prove that both count and gap were
        // written.
        return answer.code;
    });
}

// The counterpart of the check in foSetColumns: whichever of gap and rule is changed, the rule has
// to stay narrower than the gap.
uint16_t foSetColumnStyle(foDocumentDefaults* handle, const ColumnStyle* style) {
    return CodeExport([&] {
        const ColumnStyle& in = *RequirePointer(style);
        uint32_t gap = 0;
        // No text reported a gap: no text would take the style.
        if (foGetColumns(handle, nullptr, &gap, nullptr, nullptr) != ENGINE_OK)
            return ENGINE_ERR_NOT_APPLICABLE;
        // The width is tested whatever style->mask selects, so a caller changing only colours
        // still needs a ruleWidth that fits. If only the column count was reported, gap is still 0
        // and every width is refused.
        if (RuleWidthPixels(handle, in.ruleWidth) >= gap)
            return ENGINE_ERR_BAD_ARGUMENT;
        Format format = ZeroTextFormat();
        format.columnStyle = in;
        return SetProperties(handle, kSetColumnStyle, format).code;
    });
}

uint16_t foGetColumnStyle(foDocumentDefaults* handle, ColumnStyle* out) {
    return CodeExport([&] {
        // Checked before the request is built, so a null pointer never starts a dispatch.
        ColumnStyle& style = *RequirePointer(out);
        Format format = ZeroTextFormat();
        GetProperties(handle, kGetColumnStyle, format);
        // Copied before filled is tested, so the caller's record is overwritten even when the
        // answer is not applicable.
        style = format.columnStyle;
        return style.filled ? ENGINE_OK : ENGINE_ERR_NOT_APPLICABLE;
    });
}

uint16_t foGuessAndSetColumnColors(foDocumentDefaults* handle) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        // Tested here because the kSetColumnStyle row is free of the editing gate and would let
        // the change through.
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        uint32_t highlight = 0, shadow = 0, face = 0;
        // The three shades are derived from the document's background colour, so the rule's
        // colours follow it.
        Derive3DColors(document.GetBackgroundColor(0), &highlight, &shadow, &face);
        ColumnStyle style = ZeroTextFormat().columnStyle;
        // Only the four colours are marked as set; the other style members keep the zero format's
        // values.
        style.mask = kGuessedColumnColors;
        style.color1 = 0;
        style.color2 = shadow;
        style.color3 = highlight;
        style.color4 = face;
        // A gap too narrow for the rule leaves the colours as they are.
        foSetColumnStyle(handle, &style);
        // The setter's code is not passed on, so OK also covers the case where no text reported a
        // gap.
        return ENGINE_OK;
    });
}

// The selector and the value go into the request unchecked; no range is enforced at this level.
uint16_t foSetIndent(foDocumentDefaults* handle, int16_t which, int32_t value) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        format.indentSelector = static_cast<uint16_t>(which);
        format.indentValue = value;
        return SetProperties(handle, kSetIndent, format).code;
    });
}

uint16_t foGetIndent(foDocumentDefaults* handle, int16_t which, int32_t* value, int16_t* sameA,
                     int16_t* sameB) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        // Set before the dispatch, because the selector is part of the question: it says which
        // indent is wanted.
        format.indentSelector = static_cast<uint16_t>(which);
        GetProperties(handle, kGetIndent, format);
        // kIndent2 alone decides whether there is an answer. Without it the value and both same
        // outputs stay untouched.
        if (!(format.filledFlags & Format::kIndent2))
            return ENGINE_ERR_NOT_APPLICABLE;
        if (value)
            *value = format.indentValue;
        const auto same = static_cast<int32_t>(format.sameFlags);
        WriteSameBit(sameA, same, Format::kIndent);
        WriteSameBit(sameB, same, Format::kIndent2);
        return ENGINE_OK;
    });
}

// The member pointer names the field to fill and must match the bit asked by the row; the other
// single-field exports below follow the same pattern.
uint16_t foSetJustification(foDocumentDefaults* handle, int16_t justification) {
    return CodeExport([&] {
        return SetTextFormatField(handle, kSetJustification, &Format::justification, justification);
    });
}

uint16_t foGetJustification(foDocumentDefaults* handle, int16_t* out, int16_t* same) {
    return CodeExport([&] {
        return GetTextFormatField(handle, kGetJustification, &Format::justification, out, same);
    });
}

uint16_t foSetLineSpacing(foDocumentDefaults* handle, int32_t spacing) {
    return CodeExport(
        [&] { return SetTextFormatField(handle, kSetLineSpacing, &Format::lineSpacing, spacing); });
}

uint16_t foGetLineSpacing(foDocumentDefaults* handle, int32_t* out, int16_t* same) {
    return CodeExport([&] {
        return GetTextFormatField(handle, kGetLineSpacing, &Format::lineSpacing, out, same);
    });
}

uint16_t foSetLeading(foDocumentDefaults* handle, int16_t leading) {
    return CodeExport(
        [&] { return SetTextFormatField(handle, kSetLeading, &Format::leading, leading); });
}

uint16_t foGetLeading(foDocumentDefaults* handle, int16_t* out, int16_t* same) {
    return CodeExport(
        [&] { return GetTextFormatField(handle, kGetLeading, &Format::leading, out, same); });
}

// Counts through a text-format request, whereas foGetTabList takes its count from the active text.
uint16_t foTabCount(foDocumentDefaults* handle, uint32_t* count, int16_t* same) {
    return CodeExport(
        [&] { return GetTextFormatField(handle, kTabCount, &Format::tabCount, count, same); });
}

// The kind is passed on unshifted here; the subtraction of 1 in foSetTabList applies only to kit
// records.
uint16_t foSetTab(foDocumentDefaults* handle, int32_t valueA, int16_t kind, int32_t valueB) {
    return CodeExport([&] {
        Format format = ZeroTextFormat();
        format.tabKind = static_cast<uint16_t>(kind);
        format.tabValue1 = valueA;
        format.tabValue2 = valueB;
        return SetProperties(handle, kSetTab, format).code;
    });
}

uint16_t foInsertColumnBreak(foDocumentDefaults* handle) {
    return CodeExport([&] {
        // Carries no value of its own; the asked bit from the row is the whole request.
        VqMiscProp block;
        return SetProperties(handle, kInsertColumnBreak, block).code;
    });
}

uint16_t foSetTabList(foDocumentDefaults* handle, const TabRecord* records, uint32_t count) {
    return CodeExport([&] {
        // Looked up first, so without an active text even a bad count or null records answer OK.
        VqKitText* text = ActiveText(handle);
        if (!text)
            return ENGINE_OK;
        // The kit takes a signed count, so anything above INT32_MAX would turn negative in the
        // cast below.
        if (count > static_cast<uint32_t>(INT32_MAX))
            return ENGINE_ERR_BAD_ARGUMENT;
        // Null records are accepted with a count of 0, which still reaches SetTabList as an empty
        // list.
        if (count)
            RequirePointer(records);
        // The kit takes a stop as {kind - 1, value B, value A}.
        KitArray<KitTab> tabs(count);
        // For example kind 2, valueA 720, valueB 3 becomes {1, 3, 720, 0}: the two values change
        // places.
        for (uint32_t i = 0; i < count; ++i)
            tabs.items[i] = KitTab{static_cast<int32_t>(records[i].kind) - 1, records[i].valueB,
                                   records[i].valueA, 0};
        text->SetTabList(static_cast<int32_t>(count), tabs.items, nullptr);
        return ENGINE_OK;
    });
}

// Takes no capacity: out must have room for as many records as the active text has tab stops.
uint16_t foGetTabList(foDocumentDefaults* handle, TabRecord* out) {
    return CodeExport([&] {
        VqKitText* text = ActiveText(handle);
        if (!text)
            return ENGINE_OK;
        const int32_t count = text->TabCount();
        // Returns before out is checked, so a null out is fine when there are no stops.
        if (count <= 0)
            return ENGINE_OK;
        RequirePointer(out);
        // Two parallel arrays: entry i of values belongs to stop i of tabs.
        KitArray<KitTab> tabs(static_cast<uint32_t>(count));
        KitArray<int32_t> values(static_cast<uint32_t>(count));
        const int32_t read = text->GetTabList(tabs.items, values.items);
        // Bounded by count as well as read, since both arrays were sized from count. Each kind
        // gets back the 1 that foSetTabList took off, and any nonzero value becomes 1.
        for (int32_t i = 0; i < read && i < count; ++i)
            out[i] =
                TabRecord{static_cast<uint16_t>(tabs.items[i].kind + 1), 0, tabs.items[i].leader,
                          tabs.items[i].position, values.items[i] != 0 ? 1 : 0};
        return ENGINE_OK;
    });
}

} // extern "C"
