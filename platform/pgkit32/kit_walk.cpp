/*
 * Steps through an object's style runs. PrepareWalk records only a position and the object's edit
 * stamp; each step then finds the object again by its reference, compares stamps and lets LoadRun
 * fill in the run. A step that answers -1 leaves the walk unchanged.
 */
#include "kit_walk.h"

#include <algorithm>

namespace pgkit {

namespace {

int32_t LoadRun(KitObject& o, KitStyleWalk& w, int32_t pos) {
    if (pos < 0 || pos >= o.Size())
        return -1;
    size_t si = o.styles.Find(pos);
    size_t pi = o.pars.Find(pos);
    int32_t start = o.styles.StartAt(si);
    int32_t end = o.styles.EndAt(si);
    // The run becomes the overlap of both: style run 0..10 and paragraph run 6..20 give 6..10.
    if (w.include) {
        start = std::max(start, o.pars.StartAt(pi));
        end = std::min(end, o.pars.EndAt(pi));
    }
    w.offset = start;
    w.runEnd = end;
    w.styleIndex = static_cast<int32_t>(o.styles.RecordAt(si));
    w.parIndex = static_cast<int32_t>(o.pars.RecordAt(pi));
    w.style = o.tables->styles.At(o.styles.RecordAt(si));
    // Works on the walk's style, so it has to follow the assignment above.
    o.lines.FillMetrics(static_cast<uint32_t>(w.styleIndex), w.style);
    w.par = o.tables->pars.At(o.pars.RecordAt(pi));
    w.next = end;
    w.started = 1;
    return w.styleIndex;
}

// The kind is checked before the cast, because held is a KitObject only for that kind.
KitObject* Live(KitStyleWalk& w) {
    RefEntry* e = RefTable::Get().Find(w.object);
    if (!e || e->kind != RefKind::Object)
        return nullptr;
    KitObject* o = static_cast<KitObject*>(e->held);
    return o->stamp == w.stamp ? o : nullptr;
}

} // namespace

void PrepareWalk(KitObject& o, int32_t start, KitStyleWalk& w, bool include) {
    w = KitStyleWalk{};
    w.object = o.head.self;
    w.include = include ? 1 : 0;
    w.stamp = o.stamp;
    w.next = o.Clamp(start);
    // An empty run at the start position, with indexes of -1, until the first step loads one.
    w.offset = w.next;
    w.runEnd = w.next;
    w.styleIndex = -1;
    w.parIndex = -1;
}

int32_t WalkNext(KitStyleWalk& w) {
    KitObject* o = Live(w);
    if (!o)
        return -1;
    return LoadRun(*o, w, w.next);
}

int32_t WalkBy(KitStyleWalk& w, int32_t delta) {
    KitObject* o = Live(w);
    if (!o)
        return -1;
    // Counts from the run's start, not its end: on run 5..9 a delta of 4 loads the run holding 9.
    // The 64-bit sum cannot overflow before the range check.
    int64_t pos = static_cast<int64_t>(w.started ? w.offset : w.next) + delta;
    if (pos < 0 || pos > INT32_MAX)
        return -1;
    return LoadRun(*o, w, static_cast<int32_t>(pos));
}

} // namespace pgkit
