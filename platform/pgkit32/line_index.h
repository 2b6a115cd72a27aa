// Lines of a text for the line calls and the arrow keys. Lines are numbered from 1; a line's
// end includes its terminator. A goal is where a vertical move aims inside a line (a page x).
#pragma once

#include <cstdint>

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

} // namespace pgkit
