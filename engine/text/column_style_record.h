// ColumnStyleRecord: the 40-byte column-rule settings that every text item keeps and that each
// text settings record carries at offset 96. Little-endian fields in the order below; the host
// exchanges it as its ColumnStyle.
//
// As a request, mask names the fields to set (bits below); a get answers -1 in both words after
// it, which a merge over several texts uses as its same and filled flags.
#pragma once

#include <cstddef>
#include <cstdint>

struct ColumnStyleRecord {
    enum Field : uint32_t {
        kRuleKind = 0x01,
        kPenStyle = 0x02,
        kRuleWidth = 0x04,
        kLineCount = 0x08,
        kColor1 = 0x10,
        kColor2 = 0x20,
        kColor3 = 0x40,
        kColor4 = 0x100,
    };
    // Rule kinds: 1 no rule, 2 a number of lines, 3 to 7 further rules; 0 reads back as 1.
    static constexpr uint16_t kNoRule = 1;
    static constexpr uint16_t kLines = 2;

    uint32_t mask = 0;
    int32_t same = -1;
    int32_t filled = -1;
    uint16_t ruleKind = 1;
    uint16_t penStyle = 0;
    int32_t ruleWidth = 0; // points
    int32_t lineCount = 0; // rule kind 2
    uint32_t color1 = 0;
    uint32_t color2 = 0;
    uint32_t color3 = 0;
    uint32_t color4 = 0;
};
static_assert(sizeof(ColumnStyleRecord) == 40, "a column style record is 40 bytes");
static_assert(offsetof(ColumnStyleRecord, ruleKind) == 12);
static_assert(offsetof(ColumnStyleRecord, penStyle) == 14);
static_assert(offsetof(ColumnStyleRecord, ruleWidth) == 16);
static_assert(offsetof(ColumnStyleRecord, lineCount) == 20);
static_assert(offsetof(ColumnStyleRecord, color1) == 24);
static_assert(offsetof(ColumnStyleRecord, color4) == 36);
