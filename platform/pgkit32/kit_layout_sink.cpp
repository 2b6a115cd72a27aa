// The object's change sink: layout hears of every change; a nonzero draw mode redraws what
// changed in the object's window.
#include "kit_memory.h"
#include "kit_object.h"

namespace pgkit {

namespace {

KitRect Union(const KitRect& a, const KitRect& b) {
    if (a.bottom <= a.top || a.right <= a.left)
        return b;
    if (b.bottom <= b.top || b.right <= b.left)
        return a;
    return KitRect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                   std::max(a.right, b.right)};
}

} // namespace

void LayoutSink::InvalidateFrom(int32_t offset) {
    if (!o_.head.window)
        return;
    PlacedLine line = o_.lines.LineAtOffset(offset);
    KitRect page{line.top, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4};
    // Columns and pages put later text anywhere: the whole view then.
    if (o_.lines.FlowRects().size() > 1)
        page.top = INT32_MIN / 4;
    InvalidatePage(o_, page);
}

// The change has happened when the sink hears of it: a failure here must not turn it into a
// failed call. The layout starts again from the text at its next query instead.
void LayoutSink::Replaced(int32_t offset, int32_t removed, int32_t inserted, int16_t drawMode) {
    try {
        o_.lines.Replaced(offset, removed, inserted);
        if (drawMode)
            InvalidateFrom(offset > 0 ? offset - 1 : 0);
    } catch (...) {
        o_.lines.Lost();
    }
}

void LayoutSink::FormatChanged(int32_t start, int32_t end, int16_t drawMode) {
    try {
        o_.lines.Dirty(start, end);
        if (drawMode)
            InvalidateFrom(start);
    } catch (...) {
        o_.lines.Lost();
    }
}

void LayoutSink::SelectionChanged(int16_t drawMode) {
    if (!drawMode || !o_.head.window || o_.lines.InLayout()) {
        lastSelection_ = KitRect{0, 0, 0, 0};
        return;
    }
    try {
        KitRect now = o_.lines.RangeBox(o_.selStart, o_.selEnd);
        InvalidatePage(o_, Union(lastSelection_, now));
        lastSelection_ = now;
    } catch (...) {
        lastSelection_ = KitRect{0, 0, 0, 0};
    }
}

} // namespace pgkit
