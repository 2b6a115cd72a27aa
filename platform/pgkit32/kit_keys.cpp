// Key mode of pgInsert: typed bytes, deletion keys and vertical moves with a goal column.
#include "kit_object.h"

namespace pgkit {

// Starts from the end of the selection when going down and from its start when going up, and aims
// at the goal column on the neighbouring line. From the first line up it goes to offset 0, from
// the last line down to Size().
void KitObject::VerticalMove(bool down, bool extend) {
    int32_t from = down ? selEnd : selStart;
    int32_t line = lines.LineOf(from);
    int32_t target;
    int32_t g = goalValid ? goal : lines.GoalOf(from);
    if (!down && line <= 1)
        target = 0;
    else if (down && line >= lines.LineCount())
        target = Size();
    else
        target = lines.OffsetForGoal(down ? line + 1 : line - 1, g);
    if (extend) {
        if (down)
            SetSelection(selStart, target, 0);
        else
            SetSelection(target, selEnd, 0);
    } else {
        SetSelection(target, target, 0);
    }
    // Written after SetSelection, so whatever that call does to the goal, the next vertical move
    // still aims at the column this series of moves began with.
    goalValid = true;
    goal = g;
}

int32_t KitObject::InsertKeys(const char* bytes, int32_t n, int32_t position, int16_t modifiers,
                              int16_t drawMode) {
    if (n < 0 || (n > 0 && !bytes))
        Fail(KIT_ERR_ARGUMENT);
    // A negative position types at the current selection.
    if (position >= 0)
        SetSelection(position, position, 0);
    const uint16_t backspace = globals->backspaceChar, forward = globals->fwdDeleteChar;
    const uint16_t up = globals->upArrowChar, down = globals->downArrowChar;
    int32_t typed = 0;
    KVec<char> pending{KitAlloc<char>(mem)};
    auto flush = [&] {
        if (pending.empty())
            return;
        // The collected bytes replace the selection in one Replace. A range hands on the style of
        // its first byte; a bare caret uses insertStyle.
        int32_t p = selStart, r = selEnd - selStart;
        uint32_t style = r > 0 ? styles.RecordFor(p) : insertStyle;
        int32_t m = static_cast<int32_t>(pending.size());
        Replace(p, r, pending.data(), m, style, nullptr, drawMode);
        selStart = selEnd = p + m;
        insertStyle = styles.RecordFor(p + m - 1);
        typed += m;
        pending.clear();
    };
    for (int32_t i = 0; i < n; ++i) {
        uint8_t c = static_cast<uint8_t>(bytes[i]);
        if (c == up || c == down) {
            // Pending bytes go in first, since the move has to start from the caret behind them.
            flush();
            VerticalMove(c == down, (modifiers & 1) != 0);
            continue;
        }
        if (c == backspace || c == forward) {
            flush();
            if (selStart != selEnd) {
                DeleteRange(selStart, selEnd, drawMode);
            } else if (c == backspace && selStart > 0) {
                DeleteRange(selStart - 1, selStart, drawMode);
            } else if (c == forward && selStart < Size()) {
                DeleteRange(selStart, selStart + 1, drawMode);
            }
            continue;
        }
        if (c == 10)
            c = 13;
        if (c == 9 || c == 13 || (c >= 32 && c != 127))
            pending.push_back(static_cast<char>(c));
    }
    flush();
    // Deletions and moves alone answer 0.
    return typed > 0 ? 1 : 0;
}

} // namespace pgkit
