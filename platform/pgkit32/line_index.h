// Lines of a text for the line calls and the arrow keys. Lines are numbered from 1; a line's
// end includes its terminator. A goal is where a vertical move aims inside a line.
#pragma once

#include "gap_text.h"

namespace pgkit {

class KitLineIndex {
public:
    virtual ~KitLineIndex() = default;
    virtual int32_t LineCount() const = 0;
    // The line holding offset (an offset at a line's start belongs to that line).
    virtual int32_t LineOf(int32_t offset) const = 0;
    // Start and end (after the terminator) of a 1-based line, clamped to the existing lines.
    virtual void LineRange(int32_t line, int32_t& start, int32_t& end) const = 0;
    virtual int32_t GoalOf(int32_t offset) const = 0;
    // The offset in line that comes closest to goal, never past the line's terminator.
    virtual int32_t OffsetForGoal(int32_t line, int32_t goal) const = 0;
};

// Lines are paragraphs and goals are character columns; wrapped lines with pixel goals
// replace it when layout exists. Costs are linear in the text (a scan for breaks).
class ParagraphLineIndex final : public KitLineIndex {
public:
    explicit ParagraphLineIndex(const GapText& text) : text_(text) {}
    int32_t LineCount() const override;
    int32_t LineOf(int32_t offset) const override;
    void LineRange(int32_t line, int32_t& start, int32_t& end) const override;
    int32_t GoalOf(int32_t offset) const override;
    int32_t OffsetForGoal(int32_t line, int32_t goal) const override;

private:
    const GapText& text_;
};

} // namespace pgkit
