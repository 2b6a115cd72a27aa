/*
 * Computes how wide columns and their gaps are, where a rule sits in its gap and which coloured
 * boxes draw it. RuleSpan is the shared measure: the layout widens the gap by it, ColumnRuleBox
 * centres a box of that width, and PlanColumnRule relies on the box having it when it places lines
 * from both edges. PlanColumnRule fills two lists for the caller, the pieces to paint and the
 * areas they cover, and clears both first.
 */
#include "column_rule_layout.h"

#include "vq_container_style.h"
#include "vq_numbers.h"
#include "vq_units.h"

#include <algorithm>

RuleBox RuleBox::Intersect(const RuleBox& other) const {
    RuleBox r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
              std::min(bottom, other.bottom)};
    // Boxes that do not meet give the all-zero box, not one with crossed edges, so all empty
    // results compare equal.
    if (r.IsEmpty())
        return RuleBox();
    return r;
}

int32_t RuleThickness(int32_t widthPoints, int32_t resolutionX, int32_t resolutionY) {
    int32_t units = PointsToUnits(widthPoints);
    int32_t t = std::max(UnitsToPixels(units, resolutionX), UnitsToPixels(units, resolutionY));
    return std::max(t, 1);
}

bool HasColumnRule(const ColumnStyleRecord& style, int32_t columnCount) {
    return columnCount > 1 && style.ruleWidth != 0 && style.ruleKind >= 2 && style.ruleKind <= 7;
}

int64_t RuleSpan(const ColumnStyleRecord& style, int32_t thickness) {
    int64_t t = std::max(thickness, 1);
    switch (style.ruleKind) {
    case 2:
        // Without this test a count of 0 would give a negative span.
        if (style.lineCount < 1)
            return 0;
        // Lines and the spaces between them are both t wide, with no space after the last: t = 2
        // and 3 lines give 2 * 5 = 10.
        return t * (2 * static_cast<int64_t>(style.lineCount) - 1);
    case 3:
    case 4:
        // Two one-pixel lines on each side of a middle band of t.
        return t + 4;
    case 5:
    case 6:
        // A one-pixel line at each edge around two bands of t.
        return 2 * t + 2;
    case 7:
        return t + 2;
    default:
        return 0;
    }
}

RuleBox ColumnRuleBox(const ColumnStyleRecord& style, int32_t columnCount, int32_t thickness,
                      int64_t gapLeft, int64_t gap, int64_t top, int64_t bottom) {
    if (!HasColumnRule(style, columnCount))
        return RuleBox();
    int64_t span = RuleSpan(style, thickness);
    if (span <= 0)
        return RuleBox();
    // Centred: both edges move by (gap - span) / 2, truncated toward zero.
    int64_t left = gapLeft + (gap - span) / 2;
    // With gapLeft 100 and span 10, a gap of 20 gives 105 to 115; a gap of 4 gives 97 to 107,
    // three pixels out on each side.
    return RuleBox{left, top, left + span, bottom};
}

ColumnLayout ComputeColumnLayout(int32_t columnCount, int64_t pageWidth, int32_t keptGap,
                                 const ColumnStyleRecord& style, int32_t thickness) {
    ColumnLayout layout;
    layout.count = std::max(columnCount, 1);
    if (layout.count == 1) {
        layout.width = SaturateToInt32(pageWidth);
        return layout;
    }
    // One pixel more than the rule needs; without a rule this is still 1, so columns never touch
    // even when the kept gap is 0 or negative.
    int64_t minimum = (HasColumnRule(style, layout.count) ? RuleSpan(style, thickness) : 0) + 1;
    int64_t gap = std::clamp<int64_t>(std::max<int64_t>(keptGap, minimum), 0, kMaxColumnGap);
    // Three columns on a page of 620 with a gap of 10 get (620 - 20) / 3 = 200 each. Gaps that eat
    // up the page make this zero or negative, which the clamp below turns into 1.
    int64_t width = (pageWidth - (layout.count - 1) * gap) / layout.count;
    layout.gap = static_cast<int32_t>(gap);
    layout.width = static_cast<int32_t>(std::clamp<int64_t>(width, 1, kMaxColumnGap * 64LL));
    return layout;
}

uint32_t RuleColor(const ColumnStyleRecord& style, int32_t index) {
    switch (index) {
    case 1:
        return style.color1;
    case 2:
        return style.color2;
    case 3:
        return style.color3;
    default:
        return style.color4;
    }
}

namespace {
// Collects the pieces of one rule, cutting each to the clip and dropping those that are empty or
// have no colour. It keeps references only, so style, clip and list must outlive it.
class Planner {
public:
    Planner(const ColumnStyleRecord& style, const RuleBox& clip, std::vector<RulePiece>& pieces)
        : style_(style), clip_(clip), pieces_(pieces) {}

    // Vertical lines over the box's full height from x to x + count.
    void Lines(const RuleBox& box, int64_t x, int64_t count, int32_t color,
               bool penStyled = false) {
        Add(RuleBox{x, box.top, x + count, box.bottom}, color, penStyled);
    }
    void Add(const RuleBox& box, int32_t color, bool penStyled = false) {
        if (RuleColor(style_, color) == NO_COLOR)
            return;
        RuleBox cut = box.Intersect(clip_);
        if (!cut.IsEmpty())
            pieces_.push_back({cut, color, penStyled});
    }

private:
    const ColumnStyleRecord& style_;
    const RuleBox& clip_;
    std::vector<RulePiece>& pieces_;
};
} // namespace

void PlanColumnRule(const ColumnStyleRecord& style, int32_t thickness, const RuleBox& box,
                    const RuleBox& clip, std::vector<RulePiece>& pieces,
                    std::vector<RuleBox>& painted) {
    pieces.clear();
    painted.clear();
    RuleBox visible = box.Intersect(clip);
    if (visible.IsEmpty())
        return;
    const int64_t t = std::max(thickness, 1);
    const int64_t L = box.left;
    const int64_t R = box.right;
    const int kind = style.ruleKind;
    Planner plan(style, clip, pieces);

    if (kind == 2) {
        // Groups of t lines, each followed by a t-pixel space; only the groups that meet the
        // clip are visited.
        const int64_t period = 2 * t;
        // Starts at the group at or just left of the visible part: with t = 2, L = 100 and a clip
        // from 109, 9 / 4 = 2 picks the group at 108. If the clip starts in the space after that
        // group, the intersection is empty and the loop moves on.
        int64_t first = std::max<int64_t>(0, (visible.left - L) / period);
        for (int64_t g = first; g < style.lineCount; ++g) {
            int64_t x = L + g * period;
            if (x >= visible.right)
                break;
            RuleBox group = RuleBox{x, box.top, x + t, box.bottom}.Intersect(clip);
            if (group.IsEmpty())
                continue;
            // Recorded before the colour is looked at, so a group in NO_COLOR still counts as
            // covered.
            painted.push_back(group);
            plan.Add(group, 1, true);
        }
        return;
    }

    painted.push_back(visible);
    // Kinds 4 and 6 are kinds 3 and 5 with colours 2 and 3 exchanged.
    const bool swapped = kind == 4 || kind == 6;
    const int32_t leftColor = swapped ? 2 : 3;
    const int32_t rightColor = swapped ? 3 : 2;
    switch (kind) {
    case 3:
    case 4:
        plan.Lines(box, L, 1, 1);
        plan.Lines(box, R - 1, 1, 1);
        plan.Lines(box, L + 1, 1, leftColor);
        plan.Lines(box, R - 2, 1, rightColor);
        plan.Lines(box, L + 2, t, 4);
        break;
    case 5:
    case 6: {
        plan.Lines(box, L, 1, 1);
        plan.Lines(box, R - 1, 1, 1);
        // These strips must come before the vertical bands, which paint over them. In a box of
        // RuleSpan's width the two bands fill the whole inside, so a strip shows only where a band
        // has no colour. The min and max keep the strips inside a box lower than t.
        plan.Add(RuleBox{L + 1, box.top, R - 1, std::min(box.top + t, box.bottom)}, leftColor);
        plan.Add(RuleBox{L + 1, std::max(box.bottom - t, box.top), R - 1, box.bottom}, rightColor);
        // t nested pairs: the left lines fill [L + 1, L + 1 + t), the right ones [R - 1 - t, R -
        // 1).
        plan.Lines(box, L + 1, t, leftColor);
        plan.Lines(box, R - 1 - t, t, rightColor);
        break;
    }
    case 7:
        plan.Lines(box, L, 1, 1);
        plan.Lines(box, R - 1, 1, 1);
        plan.Lines(box, L + 1, t, 4);
        // The rule's ends: along the top from left + 1 to the right edge, along the bottom row
        // from the left edge to right - 1 (the far end excluded, as a line is drawn).
        plan.Add(RuleBox{L + 1, box.top, R, box.top + 1}, 1);
        plan.Add(RuleBox{L, box.bottom - 1, R - 1, box.bottom}, 1);
        break;
    default:
        // Nothing is drawn for other kinds, so the area recorded above must not be reported as
        // covered.
        painted.clear();
        break;
    }
}
