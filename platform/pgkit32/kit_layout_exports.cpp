// Exported calls of shapes, areas, exclusions, layout queries, hit testing and scrolling.
#include "kit_call.h"
#include "kit_memory.h"

#include <algorithm>

using namespace pgkit;

namespace {

// Hands out a reference into the payload behind the ref, so writes through it change the shape
// itself. It holds only while that payload lives.
ShapeHeld& ShapeOf(KitRef ref) {
    return *HeldAs<ShapeHeld>(ref, RefKind::Shape);
}

// The result starts as an empty rectangle, so callers read defined values even if pgShapeBounds
// writes nothing. A shape of several rectangles is reduced to one box here, and gaps between them
// are lost.
KitRect Bounds(KitRef shape) {
    KitRect r{0, 0, 0, 0};
    pgShapeBounds(shape, &r);
    return r;
}

// Exclusions are numbered from 1 for callers and from 0 in the list: with three of them, n = 3
// yields list[2], while 0 and 4 fail. The result refers into the list, so take what you need from
// it before the list is edited.
const KitExclusion& ExclusionAt(KitObject& o, int32_t n) {
    const ExclusionList& list = o.lines.Exclusions();
    if (n < 1 || static_cast<size_t>(n) > list.size())
        Fail(KIT_ERR_ARGUMENT);
    return list[static_cast<size_t>(n) - 1];
}

// The exclusion shape mirrors the exclusions: rectangle i of the shape is exclusion i + 1.
enum class Change { Insert, Replace, Remove };

// Must run after o.lines has made the change, since it copies list[at].rect from the updated list.
// For a removal, at is the index the exclusion had before it went.
void ExclusionsChanged(KitObject& o, Change change, size_t at, int16_t drawMode) {
    ShapeHeld& shape = ShapeOf(o.head.exclusionArea);
    const ExclusionList& list = o.lines.Exclusions();
    // This is the count the shape should still have from before the change. After an insertion
    // that leaves 3 exclusions, 2 rectangles are expected; the -1 wraps in size_t arithmetic and
    // still gives 2.
    size_t expected = list.size() + (change == Change::Insert   ? -1
                                     : change == Change::Remove ? 1
                                                                : 0);
    // Matching counts allow a one-rectangle edit. Any other count means the shape no longer
    // mirrors the list, for example after pgAddRectToShape was used on it, and an index into it
    // would be meaningless.
    if (shape.rects.size() == expected) {
        if (change == Change::Insert)
            shape.rects.insert(shape.rects.begin() + static_cast<ptrdiff_t>(at), list[at].rect);
        else if (change == Change::Replace)
            shape.rects[at] = list[at].rect;
        else
            shape.rects.erase(shape.rects.begin() + static_cast<ptrdiff_t>(at));
    } else {
        // The new list is complete before the swap, so a failed allocation leaves the old
        // rectangles in place.
        KVec<KitRect> rects{KitAlloc<KitRect>(o.mem)};
        for (const KitExclusion& e : list)
            rects.push_back(e.rect);
        shape.rects.swap(rects);
    }
    if (drawMode)
        o.layoutSink.InvalidateFrom(0);
}

// Stops just after the nearest separator before p, or at 0. If p itself follows a separator it is
// returned unchanged. Bytes are cast to unsigned so that values above 127 do not turn negative.
int32_t WordStart(KitObject& o, int32_t p) {
    while (p > 0 && !TextLayout::IsSeparatorByte(static_cast<uint8_t>(o.text.At(p - 1))))
        --p;
    return p;
}

// Returns the offset of the first separator at or after p, or the text size. If p stands on a
// separator the unit is empty and p comes back.
int32_t WordEnd(KitObject& o, int32_t p) {
    while (p < o.Size() && !TextLayout::IsSeparatorByte(static_cast<uint8_t>(o.text.At(p))))
        ++p;
    return p;
}

// Saturates instead of wrapping: 2147483647 + 10, summed in 64 bits, comes back as 2147483647.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

namespace pgkit {

// The one place in these calls where the scroll position is written. h and v are distances, not
// positions, and the scrollAdjust procedure may change them, even to the opposite sign, before
// they are added.
void ApplyScroll(KitObject& o, int32_t h, int32_t v, int16_t drawMode) {
    if (o.view.procs.scrollAdjust)
        o.view.procs.scrollAdjust(o.head.self, &h, &v, drawMode);
    // Tested after the procedure has run, not before: a request of zero can still become a real
    // move, and a request at the limit can shrink to nothing and then redraws nothing.
    if (h == 0 && v == 0)
        return;
    o.view.scrollH = Clamp32(int64_t(o.view.scrollH) + h);
    o.view.scrollV = Clamp32(int64_t(o.view.scrollV) + v);
    o.view.scrolled = true;
    if (drawMode)
        InvalidatePage(o, KitRect{INT32_MIN / 4, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4});
}

} // namespace pgkit

extern "C" {

// ---- shapes and areas ----

void pgSetShapeRect(KitRef shape, const KitRect* rect) {
    // Replaces all rectangles of the shape by one, or by none if rect is null. The replacement is
    // built first, so running out of memory leaves the shape as it was.
    CallFree(0, [&] {
        ShapeHeld& s = ShapeOf(shape);
        KVec<KitRect> one{KitAlloc<KitRect>(s.mem)};
        if (rect)
            one.push_back(*rect);
        s.rects.swap(one);
        return 0;
    });
}

// Appends without merging, so overlapping or equal rectangles stay separate entries. A null rect
// leaves the shape alone, unlike in pgSetShapeRect, where it empties it.
void pgAddRectToShape(KitRef shape, const KitRect* rect) {
    CallFree(0, [&] {
        if (rect)
            ShapeOf(shape).rects.push_back(*rect);
        return 0;
    });
}

// Each edge saturates by itself, so a rectangle pushed against the 32-bit limit becomes narrower
// rather than wrapping round.
void pgOffsetRect(KitRect* rect, int32_t h, int32_t v) {
    if (!rect)
        return;
    rect->top = Clamp32(int64_t(rect->top) + v);
    rect->bottom = Clamp32(int64_t(rect->bottom) + v);
    rect->left = Clamp32(int64_t(rect->left) + h);
    rect->right = Clamp32(int64_t(rect->right) + h);
}

// Borrows the view's own conversion, so the rounding agrees with what is used for objects. The
// temporary view belongs to no object, and no object's scroll position enters the result.
void pgScaleRect(const KitScaling* scaling, KitRect* rect) {
    if (!scaling || !rect)
        return;
    KitView view;
    view.scaling = *scaling;
    *rect = view.ToWindow(*rect);
}

// Writes the bounding box of all overlaps between rect and the shape, not the overlaps themselves.
// With shape rectangles covering columns 0 to 10 and 50 to 60 and a rect covering 5 to 55, the
// parts are 5 to 10 and 50 to 55, and sect spans 5 to 55. If nothing overlaps, sect becomes all
// zeros; if rect is null, it is not written.
int32_t pgSectRectInShape(KitRef shape, const KitRect* rect, KitRect* sect) {
    return CallFree(0, [&] {
        if (!rect)
            return 0;
        bool any = false;
        KitRect out{0, 0, 0, 0};
        for (const KitRect& r : ShapeOf(shape).rects) {
            KitRect s{std::max(r.top, rect->top), std::max(r.left, rect->left),
                      std::min(r.bottom, rect->bottom), std::min(r.right, rect->right)};
            // Rectangles that merely touch have an overlap of zero height or width and do not
            // count.
            if (s.top >= s.bottom || s.left >= s.right)
                continue;
            // The first overlap replaces the zero rectangle; merging with it instead would stretch
            // the result to the origin.
            if (!any)
                out = s;
            out = KitRect{std::min(out.top, s.top), std::min(out.left, s.left),
                          std::max(out.bottom, s.bottom), std::max(out.right, s.right)};
            any = true;
        }
        if (sect)
            *sect = out;
        return any ? 1 : 0;
    });
}

// Top and left edges belong to the rectangle, bottom and right do not, so a point on the edge
// shared by two neighbours lies in only one of them.
int32_t pgPtInRect(const KitPoint* p, const KitRect* r) {
    if (!p || !r)
        return 0;
    return (p->v >= r->top && p->v < r->bottom && p->h >= r->left && p->h < r->right) ? 1 : 0;
}

// Gives the enclosing box of each area. Either output may be null if it is not wanted.
void pgAreaBounds(KitRef object, KitRect* page, KitRect* visible) {
    CallVoid(object, [&](KitObject& o) {
        if (page)
            *page = Bounds(o.head.pageArea);
        if (visible)
            *visible = Bounds(o.head.visibleArea);
    });
}

// Reduces each given area to a single rectangle, whatever number it had; a null argument keeps
// that area.
void pgSetAreaBounds(KitRef object, const KitRect* page, const KitRect* visible) {
    CallVoid(object, [&](KitObject& o) {
        if (page)
            pgSetShapeRect(o.head.pageArea, page);
        if (visible)
            pgSetShapeRect(o.head.visibleArea, visible);
    });
}

void pgResetDocBounds(KitRef object) {
    CallVoid(object, [&](KitObject& o) { o.lines.DirtyAll(); });
}

// ---- exclusions ----

int32_t pgNumExclusions(KitRef object) {
    return Call(object, 0,
                [](KitObject& o) { return static_cast<int32_t>(o.lines.Exclusions().size()); });
}

// The rectangle comes from the layout's list and not from the mirrored shape, so it is right even
// while the two differ.
int32_t pgGetExclusion(KitRef object, int32_t n, int16_t, int16_t, KitRect* rect) {
    return Call(object, 0, [&](KitObject& o) {
        const KitExclusion& e = ExclusionAt(o, n);
        if (rect)
            *rect = e.rect;
        return 1;
    });
}

intptr_t pgGetExclusionRefCon(KitRef object, int32_t n) {
    return Call<intptr_t>(object, 0, [&](KitObject& o) { return ExclusionAt(o, n).refCon; });
}

// Position is the number of the exclusion to insert after. In a list of five, position 0 puts the
// new one first and returns 1, position 2 returns 3, and 9 is clamped to 5 and returns 6. Later
// exclusions move up by one number, so numbers kept by a caller go stale.
int32_t pgInsertExclusion(KitRef object, const KitRect* rect, int32_t position, intptr_t refCon,
                          int16_t drawMode) {
    return Call(object, 0, [&](KitObject& o) {
        if (!rect)
            Fail(KIT_ERR_ARGUMENT);
        const ExclusionList& list = o.lines.Exclusions();
        size_t at = static_cast<size_t>(std::clamp<int64_t>(position, 0, int64_t(list.size())));
        o.lines.InsertExclusion(at, KitExclusion{*rect, refCon, -1, 0});
        ExclusionsChanged(o, Change::Insert, at, drawMode);
        return static_cast<int32_t>(at) + 1;
    });
}

int32_t pgReplaceExclusion(KitRef object, const KitRect* rect, int32_t n, int16_t drawMode) {
    return Call(object, 0, [&](KitObject& o) {
        if (!rect)
            Fail(KIT_ERR_ARGUMENT);
        // Called only for its range check; the subtraction and the unsigned cast below depend on n
        // being at least 1.
        ExclusionAt(o, n);
        o.lines.ReplaceExclusion(static_cast<size_t>(n) - 1, *rect);
        ExclusionsChanged(o, Change::Replace, static_cast<size_t>(n) - 1, drawMode);
        return 1;
    });
}

// Exclusions after n move down by one number, so a caller removing several should go from the
// highest to the lowest.
int32_t pgRemoveExclusion(KitRef object, int32_t n, int16_t drawMode) {
    return Call(object, 0, [&](KitObject& o) {
        ExclusionAt(o, n);
        o.lines.RemoveExclusion(static_cast<size_t>(n) - 1);
        ExclusionsChanged(o, Change::Remove, static_cast<size_t>(n) - 1, drawMode);
        return 1;
    });
}

int32_t pgAttachParExclusion(KitRef object, int32_t offset, int32_t n, int16_t drawMode) {
    return Call(object, 0, [&](KitObject& o) {
        ExclusionAt(o, n);
        // The top bit of attributes2 turns attaching into detaching, with -1 as the paragraph.
        // Otherwise any offset inside a paragraph will do, as it is moved to the paragraph's
        // start.
        const int32_t par = (o.head.attributes2 & 0x80000000u) ? -1 : o.ParStart(o.Clamp(offset));
        o.lines.AttachExclusion(static_cast<size_t>(n) - 1, par);
        // The count is unchanged, so this goes through as a replacement, which copies the
        // exclusion's current rectangle into the shape.
        ExclusionsChanged(o, Change::Replace, static_cast<size_t>(n) - 1, drawMode);
        return 1;
    });
}

// The value given to Call is -1 here and not 0, because 0 is a real paragraph start.
int32_t pgGetAttachedPar(KitRef object, int32_t n) {
    return Call(object, -1, [&](KitObject& o) { return ExclusionAt(o, n).attachedPar; });
}

// Only range->begin is read; the incoming end is ignored. The new end lies past the closing break:
// for "ab", a break and "cd", begin 1 gives 0 to 3.
void pgParBoundaryProc(KitRef object, select_pair* range) {
    CallVoid(object, [&](KitObject& o) {
        if (!range)
            Fail(KIT_ERR_ARGUMENT);
        int32_t start = o.ParStart(o.Clamp(range->begin));
        range->begin = start;
        range->end = o.ParEnd(start);
    });
}

// ---- layout and hit testing ----

int32_t pgTotalTextHeight(KitRef object, int32_t paginate) {
    return Call(object, 0, [&](KitObject& o) {
        if (paginate)
            o.lines.Ensure();
        return Clamp32(o.lines.TotalHeight());
    });
}

void pgPaginateNow(KitRef object, int32_t, int32_t) {
    CallVoid(object, [](KitObject& o) { o.lines.Ensure(); });
}

void pgInvalSelect(KitRef object, int32_t start, int32_t end) {
    CallVoid(object, [&](KitObject& o) { o.lines.Dirty(start, end); });
}

// The point is in window pixels while the lines are laid out in page pixels, so both coordinates
// are converted first.
int32_t pgPtToChar(KitRef object, const KitPoint* point, int32_t) {
    return Call(object, 0, [&](KitObject& o) {
        if (!point)
            Fail(KIT_ERR_ARGUMENT);
        return o.lines.OffsetAtPoint(o.view.ToPageH(point->h), o.view.ToPageV(point->v));
    });
}

int32_t pgPtInView(KitRef object, const KitPoint* point, int32_t) {
    return Call(object, 0, [&](KitObject& o) {
        if (!point)
            return 0;
        // Checks the rectangles one by one, since the bounding box would also accept points in
        // gaps between them.
        for (const KitRect& r : ShapeOf(o.head.visibleArea).rects)
            if (pgPtInRect(point, &r))
                return 1;
        return 0;
    });
}

void pgCharacterRect(KitRef object, int32_t offset, int32_t, int32_t, KitRect* rect) {
    CallVoid(object, [&](KitObject& o) {
        if (!rect)
            Fail(KIT_ERR_ARGUMENT);
        *rect = o.view.ToWindow(o.lines.CharBox(offset));
    });
}

void pgTextRect(KitRef object, const select_pair* range, int32_t, int32_t, KitRect* rect) {
    CallVoid(object, [&](KitObject& o) {
        if (!rect)
            Fail(KIT_ERR_ARGUMENT);
        int32_t a, b;
        o.Resolve(range, a, b);
        *rect = o.lines.RangeBox(a, b);
    });
}

// Verb 0 starts a selection by setting the anchors, and other verbs extend from them, so a call
// with verb 0 must come first. Modifier bit 0x01 extends the present selection, 0x02 selects by
// words and 0x04 by paragraphs, which wins over words. Returns the offset under the point, not a
// selection end.
int32_t pgDragSelect(KitRef object, const KitPoint* point, int16_t verb, int16_t modifiers, int32_t,
                     int16_t drawMode) {
    return Call(object, 0, [&](KitObject& o) {
        if (!point)
            Fail(KIT_ERR_ARGUMENT);
        // Found before any scrolling below, so the selection follows what was under the point when
        // the call came in.
        int32_t at = o.lines.OffsetAtPoint(o.view.ToPageH(point->h), o.view.ToPageV(point->v));
        auto unitStart = [&](int32_t p) {
            return (modifiers & 0x04) ? o.ParStart(p) : (modifiers & 0x02) ? WordStart(o, p) : p;
        };
        auto unitEnd = [&](int32_t p) {
            return (modifiers & 0x04) ? o.ParEnd(p) : (modifiers & 0x02) ? WordEnd(o, p) : p;
        };
        KitView& v = o.view;
        if (verb == 0) {
            if (modifiers & 0x01) {
                // Extending keeps the end away from the point.
                int32_t keep = at < o.selStart ? o.selEnd : o.selStart;
                v.dragAnchor = v.dragAnchorEnd = keep;
            } else {
                // The anchor is a range, so the unit first pressed stays selected when the drag
                // turns back. In "one two six", a word press at 5 anchors 4 to 7; dragging to 1
                // gives min(4, 0) and max(7, 3), so 0 to 7.
                v.dragAnchor = unitStart(at);
                v.dragAnchorEnd = unitEnd(at);
            }
        } else {
            // Outside the view the document is asked to scroll toward the point.
            KitRect vis = Bounds(o.head.visibleArea);
            if (verb == 1 && vis.bottom > vis.top) {
                int32_t line = std::max(1, o.lines.CharBox(at).bottom - o.lines.CharBox(at).top);
                auto amount = [&](int32_t p, int32_t lo, int32_t hi) -> int16_t {
                    if (p < lo)
                        return static_cast<int16_t>(lo - p <= line ? -1 : -2);
                    if (p >= hi)
                        return static_cast<int16_t>(p - hi < line ? 1 : 2);
                    return 0;
                };
                int16_t dh = amount(point->h, vis.left, vis.right);
                int16_t dv = amount(point->v, vis.top, vis.bottom);
                if (dh || dv) {
                    if (o.hooks.autoScroll)
                        o.hooks.autoScroll(o.head.self, dh, dv, 0, 0);
                    else
                        pgAutoScrollProc(o.head.self, dh, dv, 0, 0);
                }
            }
        }
        int32_t a = std::min(v.dragAnchor, unitStart(at));
        int32_t b = std::max(v.dragAnchorEnd, unitEnd(at));
        o.SetSelection(a, b, drawMode);
        return at;
    });
}

// ---- scrolling and scaling ----

void pgScrollPosition(KitRef object, KitPoint* position) {
    CallVoid(object, [&](KitObject& o) {
        if (position)
            *position = KitPoint{o.view.scrollV, o.view.scrollH};
    });
}

// Positions outside 16 bits are clamped: 40000 reads as 32767. pgScrollPosition returns the full
// value.
void pgGetScrollValues(KitRef object, int16_t* h, int16_t* v) {
    CallVoid(object, [&](KitObject& o) {
        if (h)
            *h = static_cast<int16_t>(std::clamp(o.view.scrollH, -32768, 32767));
        if (v)
            *v = static_cast<int16_t>(std::clamp(o.view.scrollV, -32768, 32767));
    });
}

// Turns the wanted position into a distance, so the scrollAdjust procedure can limit it like any
// other scroll.
void pgSetScrollValues(KitRef object, int16_t h, int16_t v, int16_t, int16_t drawMode) {
    CallVoid(object, [&](KitObject& o) {
        ApplyScroll(o, h - o.view.scrollH, v - o.view.scrollV, drawMode);
    });
}

void pgGetScrollParams(KitRef object, int16_t* unit, int16_t* value2, int32_t* extraH,
                       int32_t* extraV) {
    CallVoid(object, [&](KitObject& o) {
        if (unit)
            *unit = o.view.scrollUnit;
        if (value2)
            *value2 = o.view.scrollValue2;
        if (extraH)
            *extraH = o.head.extraScrollH;
        if (extraV)
            *extraV = o.head.extraScrollV;
    });
}

// The extra amounts take effect in pgScrollToView as margins round the character, where negative
// ones count as zero.
void pgSetScrollParams(KitRef object, int16_t unit, int16_t value2, int32_t extraH,
                       int32_t extraV) {
    CallVoid(object, [&](KitObject& o) {
        o.view.scrollUnit = unit;
        o.view.scrollValue2 = value2;
        o.head.extraScrollH = extraH;
        o.head.extraScrollV = extraV;
    });
}

// Scrolls as little as needed to bring a character and its margins into view. Offset -1 stands for
// the end of the selection.
int32_t pgScrollToView(KitRef object, int32_t offset, int32_t h, int32_t v, int16_t,
                       int16_t drawMode) {
    return Call(object, 0, [&](KitObject& o) {
        KitRect box = o.view.ToWindow(o.lines.CharBox(offset == -1 ? o.selEnd : offset));
        KitRect vis = Bounds(o.head.visibleArea);
        int64_t eh = int64_t(std::max(0, h)) + std::max(0, o.head.extraScrollH);
        int64_t ev = int64_t(std::max(0, v)) + std::max(0, o.head.extraScrollV);
        // Works on one axis. With a view of 0 to 100, a box of 110 to 130 needs min(30, 110) = 30;
        // a box of 50 to 250 cannot fit and needs min(150, 50) = 50, which puts its top at the
        // view's top.
        auto need = [](int64_t lo, int64_t hi, int64_t vlo, int64_t vhi) -> int64_t {
            if (lo < vlo)
                return lo - vlo;
            if (hi > vhi) // the least that shows the bottom without losing the top
                return std::min(hi - vhi, lo - vlo);
            return 0;
        };
        int64_t dv = need(box.top - ev, box.bottom + ev, vis.top, vis.bottom);
        int64_t dh = need(box.left - eh, box.right + eh, vis.left, vis.right);
        // Window pixels to page pixels, rounded away from zero so the box ends inside.
        auto toPage = [&](int64_t d) {
            int64_t num = o.view.Num(), den = o.view.Den();
            // With a scale of 2 to 1, 5 window pixels become (5 + 2 - 1) / 2 = 3 page pixels, and
            // -5 becomes -3. Plain division would give 2 and leave a pixel outside.
            return d >= 0 ? (d * den + num - 1) / num : -((-d * den + num - 1) / num);
        };
        int32_t beforeH = o.view.scrollH, beforeV = o.view.scrollV;
        ApplyScroll(o, Clamp32(toPage(dh)), Clamp32(toPage(dv)), drawMode);
        // Compares positions rather than trusting the distances, because the scrollAdjust
        // procedure may have cancelled the move.
        return (o.view.scrollH != beforeH || o.view.scrollV != beforeV) ? 1 : 0;
    });
}

void pgGetHooks(KitRef object, KitHooks* hooks, KitObjectProcs* procs) {
    CallVoid(object, [&](KitObject& o) {
        if (hooks)
            *hooks = o.hooks;
        if (procs)
            *procs = o.view.procs;
    });
}

void pgSetHooks(KitRef object, const KitHooks* hooks, const KitObjectProcs* procs) {
    CallVoid(object, [&](KitObject& o) {
        if (hooks) {
            o.hooks = *hooks;
            o.lines.DirtyAll(); // CanWrap and the resolution shape the lines
        }
        // A null scrollAdjust inside the new procedures is allowed: ApplyScroll then applies
        // distances without limits. The lines are not marked dirty for these.
        if (procs)
            o.view.procs = *procs;
    });
}

// Trims the distances so that the position stays between 0 and the furthest useful scroll; new
// objects use it by default. The vertical limit comes from the text's height, the horizontal one
// from the page area's width.
void pgScrollAdjustProc(KitRef object, int32_t* h, int32_t* v, int16_t) {
    CallVoid(object, [&](KitObject& o) {
        // The height must be current, or the limit would be that of an older layout.
        o.lines.Ensure();
        KitRect vis = Bounds(o.head.visibleArea), page = Bounds(o.head.pageArea);
        int64_t num = o.view.Num(), den = o.view.Den();
        // The view is measured in window pixels and must be converted before it is compared with
        // page heights. At 2 to 1, a 200 pixel view shows 100, so a text of 1000 scrolls to 900 at
        // most.
        int64_t visH = (int64_t(vis.bottom) - vis.top) * den / num;
        int64_t visW = (int64_t(vis.right) - vis.left) * den / num;
        int64_t maxV = std::max<int64_t>(0, o.lines.TotalHeight() - visH);
        int64_t maxH = std::max<int64_t>(0, int64_t(page.right) - page.left - visW);
        // Clamps the target and returns the difference. At 850 with a limit of 900, a request of
        // 100 becomes 50. If the text has shrunk and the position is 950, a request of 0 becomes
        // -50.
        if (v)
            *v = Clamp32(std::clamp<int64_t>(int64_t(o.view.scrollV) + *v, 0, maxV) -
                         o.view.scrollV);
        if (h)
            *h = Clamp32(std::clamp<int64_t>(int64_t(o.view.scrollH) + *h, 0, maxH) -
                         o.view.scrollH);
    });
}

void pgAutoScrollProc(KitRef object, int16_t h, int16_t v, intptr_t, intptr_t) {
    CallVoid(object, [&](KitObject& o) {
        KitRect vis = Bounds(o.head.visibleArea);
        PlacedLine top = o.lines.LineAtPoint(o.view.ToPageH(vis.left), o.view.ToPageV(vis.top));
        int32_t line = std::max(1, top.box->height);
        ApplyScroll(o, Clamp32(int64_t(h) * line), Clamp32(int64_t(v) * line), 1);
    });
}

void pgGetScaling(KitRef object, KitScaling* scaling) {
    CallVoid(object, [&](KitObject& o) {
        if (scaling)
            *scaling = o.view.scaling;
    });
}

// Lines are not marked dirty, as they are kept in page pixels and scaled only on conversion to the
// window. Unlike the calls that skip a null argument, this one fails on it.
void pgSetScaling(KitRef object, const KitScaling* scaling, int16_t drawMode) {
    CallVoid(object, [&](KitObject& o) {
        if (!scaling)
            Fail(KIT_ERR_ARGUMENT);
        o.view.scaling = *scaling;
        if (drawMode)
            InvalidatePage(o, KitRect{INT32_MIN / 4, INT32_MIN / 4, INT32_MAX / 4, INT32_MAX / 4});
    });
}

} // extern "C"
