// Column geometry of a text and the rules drawn in the gaps between its columns, as plain
// arithmetic over the text's ColumnStyleRecord: no kit, no window, no GDI.
//
// Rule fields come from documents and property requests, so every value here may be hostile:
// the arithmetic runs in 64 bits, results are brought back into 32 bits, and a rule is only
// ever planned inside the clip it is drawn into, so the work of one rule is bounded by the
// clip's width whatever its thickness, line count or gap.
//
// Coordinates are window pixels; right and bottom edges are exclusive.
#pragma once

#include "column_style_record.h"

#include <cstdint>
#include <vector>

struct RuleBox {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    int64_t Width() const { return right - left; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    RuleBox Intersect(const RuleBox& other) const;
    friend bool operator==(const RuleBox&, const RuleBox&) = default;
};

// The largest column gap the layout uses (pixels); larger gaps are cut to it, so that
// column shapes side by side stay inside 32-bit kit coordinates.
constexpr int32_t kMaxColumnGap = 1 << 20;

// The rule thickness t: the rule width (points) in pixels, the larger of the horizontal and the
// vertical conversion (points, stored units, pixels), at least 1.
int32_t RuleThickness(int32_t widthPoints, int32_t resolutionX, int32_t resolutionY);

// Whether a text of count columns draws rules with this style: more than one column, a
// non-zero rule width and a kind from 2 to 7.
bool HasColumnRule(const ColumnStyleRecord& style, int32_t columnCount);

// The width of the rule (before it is centred in its gap) for thickness t: t × (2 × lines − 1)
// for kind 2, t + 4 for kinds 3 and 4, 2t + 2 for kinds 5 and 6, t + 2 for kind 7; 0 for any
// other kind or a line count below 1.
int64_t RuleSpan(const ColumnStyleRecord& style, int32_t thickness);

// The rule box centred in the gap [gapLeft, gapLeft + gap) from top to bottom; empty when the
// text draws no rule. The box may stick out of the gap when the rule is wider than it.
RuleBox ColumnRuleBox(const ColumnStyleRecord& style, int32_t columnCount, int32_t thickness,
                      int64_t gapLeft, int64_t gap, int64_t top, int64_t bottom);

struct ColumnLayout {
    int32_t count = 1; // at least 1
    int32_t width = 0; // at least 1 with more than one column
    int32_t gap = 0;   // 0 with one column
};

// Columns of a page: one column takes the page width; with more, the gap is the larger of the
// kept gap and the rule's span + 1 (cut to kMaxColumnGap), and the columns share what is left
// equally (integer division), each at least one pixel wide.
ColumnLayout ComputeColumnLayout(int32_t columnCount, int64_t pageWidth, int32_t keptGap,
                                 const ColumnStyleRecord& style, int32_t thickness);

// One solid piece of a rule: the pixels [left, right) × [top, bottom) in a rule colour (1 to 4).
// penStyled: the piece is drawn as one-pixel vertical lines with the rule's pen style (kind 2);
// otherwise it is filled solid.
struct RulePiece {
    RuleBox box;
    int32_t color = 1;
    bool penStyled = false;
    friend bool operator==(const RulePiece&, const RulePiece&) = default;
};

// The pieces that draw one rule in its box, cut to clip, in drawing order (later pieces paint
// over earlier ones). Pieces in colour NO_COLOR are left out. painted receives what the rule
// covers inside clip: the whole box, except the spaces between the line groups of kind 2.
// The number of pieces is bounded by the clip's width, never by the rule's line count.
void PlanColumnRule(const ColumnStyleRecord& style, int32_t thickness, const RuleBox& box,
                    const RuleBox& clip, std::vector<RulePiece>& pieces,
                    std::vector<RuleBox>& painted);

// The colour value of a rule colour index (1 to 4) of the style.
uint32_t RuleColor(const ColumnStyleRecord& style, int32_t index);
