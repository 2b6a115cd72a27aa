/*
 * Treats each paragraph as one line, split at carriage returns. Every query scans the text again,
 * so no line table has to follow edits. A goal here is a count of bytes from the line's start.
 */
#include "line_index.h"

namespace pgkit {

namespace {
constexpr char kBreak = 13;
}

int32_t ParagraphLineIndex::LineCount() const {
    // An empty text has one line, and a break at the very end opens an empty last line.
    int32_t n = 1;
    for (int32_t i = 0, size = text_.Size(); i < size; ++i)
        if (text_.At(i) == kBreak)
            ++n;
    return n;
}

int32_t ParagraphLineIndex::LineOf(int32_t offset) const {
    int32_t size = text_.Size();
    if (offset > size)
        offset = size;
    int32_t line = 1;
    // Only breaks before offset count, so a break belongs to the line it ends and the offset after
    // it to the next.
    for (int32_t i = 0; i < offset; ++i)
        if (text_.At(i) == kBreak)
            ++line;
    return line;
}

void ParagraphLineIndex::LineRange(int32_t line, int32_t& start, int32_t& end) const {
    int32_t size = text_.Size();
    if (line < 1)
        line = 1;
    int32_t current = 1, i = 0;
    start = 0;
    for (; i < size && current < line; ++i) {
        if (text_.At(i) == kBreak) {
            ++current;
            start = i + 1;
        }
    }
    if (current < line) { // past the last line: the last one
        int32_t lastStart = 0;
        for (int32_t k = 0; k < size; ++k)
            if (text_.At(k) == kBreak)
                lastStart = k + 1;
        start = lastStart;
    }
    end = start;
    while (end < size && text_.At(end) != kBreak)
        ++end;
    if (end < size)
        ++end;
}

int32_t ParagraphLineIndex::GoalOf(int32_t offset) const {
    // Stops just after the previous break or at 0, so an offset at a line's start gives 0.
    int32_t s = offset;
    while (s > 0 && text_.At(s - 1) != kBreak)
        --s;
    return offset - s;
}

int32_t ParagraphLineIndex::OffsetForGoal(int32_t line, int32_t goal) const {
    int32_t start, end;
    LineRange(line, start, end);
    int32_t last = end; // the terminator stays after the caret
    if (end > start && text_.At(end - 1) == kBreak)
        last = end - 1;
    int32_t at = start + (goal < 0 ? 0 : goal);
    return at > last ? last : at;
}

} // namespace pgkit
