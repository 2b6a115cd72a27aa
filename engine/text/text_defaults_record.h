// TextDefaultsRecord: the text settings that text property requests and the host's settings
// events exchange, and that the creation information holds twice (document text and container
// text). Its bytes are fixed: little-endian fields at the offsets below, padding always 0. The
// host knows it as its text format record.
//
// A record carries three masks: the fields a request asks for or sets, the fields that are the
// same over the whole selection, and the fields some item has filled (when the answers of
// several items are merged).
#pragma once

#include "column_style_record.h"

#include <cstddef>
#include <cstdint>

// The text settings record (164 bytes).
struct TextDefaultsRecord {
    // Bits of fieldMask, sameFlags and filledFlags.
    enum Field : uint32_t {
        kStyles = 0x0001,
        kFace = 0x0002,
        kTypeSize = 0x0004,
        kTextColor = 0x0008,
        kBackColor = 0x0010,
        kJustification = 0x0020,
        kLineSpacing = 0x0040,
        kColumnCount = 0x0080,
        kColumnGap = 0x0100,
        kColumnStyle = 0x0200,
        kIndent = 0x0400,
        kIndent2 = 0x0800,
        kTabs = 0x1000,
        kStyleValueA = 0x4000,
        kStyleValueB = 0x8000,
        kLeading = 0x10000,
    };
    static constexpr size_t kFaceSize = 32;

    uint32_t fieldMask = 0;
    uint32_t sameFlags = 0;
    uint32_t filledFlags = 0;
    uint32_t styleWord = 0; // StyleBits
    uint32_t styleMask = 0; // the style bits to set
    uint32_t styleSame = 0; // the style bits that are the same over the selection
    uint16_t styleToggle = 0;
    char faceName[kFaceSize] = {}; // zero-terminated
    uint16_t typeSize = 0;         // whole points
    uint32_t textColor = 0;
    uint32_t backColor = 0;     // 0x010101: none
    uint16_t justification = 0; // kit value + 1
    uint16_t padding1 = 0;
    int32_t lineSpacing = 0; // 16.16 multiple of single spacing
    uint16_t leading = 0;    // points; 0 none
    uint16_t padding2 = 0;
    uint32_t styleValueA = 0;
    uint32_t styleValueB = 0;
    int32_t columnCount = 0;
    int32_t columnGap = 0;
    ColumnStyleRecord columnStyle;
    uint16_t indentSelector = 0; // 1 left, 2 right, 3 first line
    uint16_t padding3 = 0;
    int32_t indentValue = 0;
    uint16_t tabKind = 0; // kit kind + 1
    uint16_t padding4 = 0;
    int32_t tabValue1 = 0;
    int32_t tabValue2 = 0;
    uint8_t unused[4] = {};
    int32_t tabCount = 0;
};

static_assert(sizeof(TextDefaultsRecord) == 164, "a text defaults record is 164 bytes");
static_assert(offsetof(TextDefaultsRecord, styleWord) == 12);
static_assert(offsetof(TextDefaultsRecord, styleSame) == 20);
static_assert(offsetof(TextDefaultsRecord, styleToggle) == 24);
static_assert(offsetof(TextDefaultsRecord, faceName) == 26);
static_assert(offsetof(TextDefaultsRecord, typeSize) == 58);
static_assert(offsetof(TextDefaultsRecord, textColor) == 60);
static_assert(offsetof(TextDefaultsRecord, backColor) == 64);
static_assert(offsetof(TextDefaultsRecord, justification) == 68);
static_assert(offsetof(TextDefaultsRecord, lineSpacing) == 72);
static_assert(offsetof(TextDefaultsRecord, leading) == 76);
static_assert(offsetof(TextDefaultsRecord, styleValueA) == 80);
static_assert(offsetof(TextDefaultsRecord, styleValueB) == 84);
static_assert(offsetof(TextDefaultsRecord, columnCount) == 88);
static_assert(offsetof(TextDefaultsRecord, columnGap) == 92);
static_assert(offsetof(TextDefaultsRecord, columnStyle) == 96);
static_assert(offsetof(TextDefaultsRecord, indentSelector) == 136);
static_assert(offsetof(TextDefaultsRecord, indentValue) == 140);
static_assert(offsetof(TextDefaultsRecord, tabKind) == 144);
static_assert(offsetof(TextDefaultsRecord, tabValue1) == 148);
static_assert(offsetof(TextDefaultsRecord, tabValue2) == 152);
static_assert(offsetof(TextDefaultsRecord, tabCount) == 160);
