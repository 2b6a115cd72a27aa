/*
 * Records edits and format states so that they can be reversed and made again. PrepareUndo makes a
 * record and, except for format records, arms it on the object; a CaptureScope then turns the
 * armed record into the capturing one for a single edit, whose replacements are kept as ops.
 * ApplyUndo inverts the ops and replays them, or exchanges whole run arrays for a format record,
 * which leaves the same record ready to go the other way. DisposeUndo ends a record and disarms
 * it.
 */
#include "kit_undo.h"

#include <algorithm>

namespace pgkit {

namespace {

// PrepareUndo lets only these verbs continue an earlier record.
bool IsTypingVerb(int32_t verb) {
    return verb == KIT_UNDO_TYPING || verb == KIT_UNDO_BACKSPACE || verb == KIT_UNDO_FWD_DELETE;
}

// Starts move by shift, and a run that repeats the last record is dropped to keep neighbours
// distinct. If to ends in record 2, appending {0, 2} and {3, 5} with shift 10 adds only {13, 5}.
void AppendRuns(KVec<RunEntry>& to, const KVec<RunEntry>& from, int32_t shift) {
    for (const RunEntry& e : from) {
        if (!to.empty() && to.back().record == e.record)
            continue;
        to.push_back({e.start + shift, e.record});
    }
}

UndoRecord& RecordOf(KitRef ref) {
    return *HeldAs<UndoRecord>(ref, RefKind::Undo);
}

} // namespace

// The returned reference holds only until ops changes again.
EditOp& UndoRecord::Begin(int32_t at) {
    ops.emplace_back(mem);
    ops.back().at = at;
    return ops.back();
}

// Drops the op of the latest Begin. It has to come before End, which may already have folded that
// op into the one before it.
void UndoRecord::Abandon() {
    if (!ops.empty())
        ops.pop_back();
}

// A typing run: an insertion that continues the previous insertion joins it, so a run of keys
// costs one op and amortised constant work per key.
void UndoRecord::End() {
    if (ops.size() < 2)
        return;
    EditOp& last = ops.back();
    EditOp& prev = ops[ops.size() - 2];
    int32_t prevEnd = prev.at + static_cast<int32_t>(prev.after.text.size());
    // Only two pure insertions that touch are joined. After 3 bytes inserted at 5, prevEnd is 8:
    // an insertion at 8 joins, one at 7 keeps its own op.
    if (!last.before.text.empty() || !prev.before.text.empty() || last.at != prevEnd)
        return;
    // Taken before the text grows, because the appended runs start where the old text ended.
    int32_t shift = static_cast<int32_t>(prev.after.text.size());
    prev.after.text.insert(prev.after.text.end(), last.after.text.begin(), last.after.text.end());
    AppendRuns(prev.after.styles, last.after.styles, shift);
    AppendRuns(prev.after.pars, last.after.pars, shift);
    ops.pop_back();
}

size_t UndoRecord::Bytes() const {
    size_t n = sizeof(UndoRecord) + ops.capacity() * sizeof(EditOp);
    for (const EditOp& op : ops)
        n += op.before.text.capacity() + op.after.text.capacity() +
             (op.before.styles.capacity() + op.before.pars.capacity() + op.after.styles.capacity() +
              op.after.pars.capacity()) *
                 sizeof(RunEntry);
    return n + (styleSnap.capacity() + parSnap.capacity()) * sizeof(RunEntry);
}

CaptureScope::CaptureScope(KitObject& o) : o_(o) {
    if (!o.armed)
        return;
    RefEntry* e = RefTable::Get().Find(o.armed);
    // Cleared before the record is checked, so an armed record serves one edit and a stale
    // reference is not tried again.
    o.armed = 0;
    if (!e || e->kind != RefKind::Undo)
        return;
    UndoRecord* r = static_cast<UndoRecord*>(e->held);
    o.capturing = r;
    // A continued typing record keeps the selection from before its first edit.
    if (!r->hasSelection) {
        r->selBefore[0] = o.selStart;
        r->selBefore[1] = o.selEnd;
        r->insBefore = o.insertStyle;
        r->hasSelection = true;
    }
}

// Overwrites the after state at the end of each captured edit, so the selection and insertion
// style must be final before the scope closes.
CaptureScope::~CaptureScope() {
    if (UndoRecord* r = o_.capturing) {
        r->selAfter[0] = o_.selStart;
        r->selAfter[1] = o_.selEnd;
        r->insAfter = o_.insertStyle;
        o_.capturing = nullptr;
    }
}

KitRef PrepareUndo(KitObject& o, int32_t verb, void* data) {
    if (verb < KIT_UNDO_TYPING || verb > KIT_UNDO_INSERT)
        Fail(KIT_ERR_ARGUMENT);
    o.armed = 0; // a new prepare disarms an unused record; its owner still holds it
    if (IsTypingVerb(verb) && data) {
        KitRef prev = reinterpret_cast<KitRef>(data);
        RefEntry* e = RefTable::Get().Find(prev);
        if (!e || e->kind != RefKind::Undo)
            Fail(KIT_ERR_ARGUMENT);
        UndoRecord& r = *static_cast<UndoRecord*>(e->held);
        // A record can be continued only on its own object, before it has been applied, and if it
        // was itself made for typing.
        if (r.object != o.head.self || r.applied || !IsTypingVerb(r.verb))
            Fail(KIT_ERR_ARGUMENT);
        o.armed = prev;
        return prev;
    }
    UndoRecord* r = Make<UndoRecord>(o.mem, o.mem, o.head.self, verb);
    try {
        // A format record copies the runs now and is never armed; the other verbs wait for the
        // next edit to fill them.
        if (verb == KIT_UNDO_FORMAT) {
            r->styleSnap.reserve(o.styles.Count());
            r->parSnap.reserve(o.pars.Count());
            for (size_t i = 0; i < o.styles.Count(); ++i)
                r->styleSnap.push_back({o.styles.StartAt(i), o.styles.RecordAt(i)});
            for (size_t i = 0; i < o.pars.Count(); ++i)
                r->parSnap.push_back({o.pars.StartAt(i), o.pars.RecordAt(i)});
            r->snapSize = o.Size();
            r->insBefore = o.insertStyle;
            r->selBefore[0] = o.selStart;
            r->selBefore[1] = o.selEnd;
            r->hasSnapshot = true;
        } else {
            r->ops.reserve(1);
        }
    } catch (...) {
        r->DestroySelf();
        throw;
    }
    // Stays outside the try block: Register destroys r itself on failure, and the handler above
    // would destroy it a second time.
    KitRef ref = RefTable::Get().Register(o.mem, RefKind::Undo, r);
    ++o.mem->liveUndo;
    if (verb != KIT_UNDO_FORMAT)
        o.armed = ref;
    return ref;
}

namespace {

// The order is reversed because each op's offset assumes that the ops before it have been made. A
// second call restores the record, which ApplyUndo relies on when it has to back out.
void Invert(UndoRecord& r) {
    for (EditOp& op : r.ops)
        std::swap(op.before, op.after);
    std::reverse(r.ops.begin(), r.ops.end());
    std::swap(r.selBefore, r.selAfter);
    std::swap(r.insBefore, r.insAfter);
}

// Plays the ops through on the size alone, before any text is touched. With size 10, an op at 8
// that removes 3 is refused since 3 > 10 - 8; one that removes 2 and puts in 5 leaves 13 for the
// next.
bool Fits(const UndoRecord& r, int32_t size) {
    for (const EditOp& op : r.ops) {
        int32_t len = static_cast<int32_t>(op.before.text.size());
        if (op.at < 0 || op.at > size || len > size - op.at)
            return false;
        size += static_cast<int32_t>(op.after.text.size()) - len;
    }
    return true;
}

// Exchanges the object's runs and insertion style with those in the record, so calling it again
// brings the formatting back. The runs only fit a text of the same size.
void SwapFormat(KitObject& o, UndoRecord& r, int16_t drawMode) {
    if (r.snapSize != o.Size())
        Fail(KIT_ERR_ARGUMENT);
    KVec<RunEntry> styles{KitAlloc<RunEntry>(o.mem)}, pars{KitAlloc<RunEntry>(o.mem)};
    styles.reserve(o.styles.Count());
    pars.reserve(o.pars.Count());
    for (size_t i = 0; i < o.styles.Count(); ++i)
        styles.push_back({o.styles.StartAt(i), o.styles.RecordAt(i)});
    for (size_t i = 0; i < o.pars.Count(); ++i)
        pars.push_back({o.pars.StartAt(i), o.pars.RecordAt(i)});
    // Both plans are made before either is applied, so a failure in the second leaves styles and
    // paragraphs unchanged.
    RunEdit styleEdit = o.styles.PlanAssign(r.styleSnap.data(), r.styleSnap.size(), o.Size());
    RunEdit parEdit = o.pars.PlanAssign(r.parSnap.data(), r.parSnap.size(), o.Size());
    // Nothing below fails.
    o.styles.Apply(styleEdit);
    o.pars.Apply(parEdit);
    r.styleSnap.swap(styles);
    r.parSnap.swap(pars);
    std::swap(o.insertStyle, r.insBefore);
    // Format changes move no selection: both directions show the one they were made on.
    o.selStart = o.Clamp(r.selBefore[0]);
    o.selEnd = std::max(o.selStart, o.Clamp(r.selBefore[1]));
    o.goalValid = false;
    o.Touched(0, o.Size(), drawMode);
}

} // namespace

KitRef ApplyUndo(KitObject& o, KitRef ref, bool redoWanted, int16_t drawMode) {
    UndoRecord& r = RecordOf(ref);
    if (r.object != o.head.self)
        Fail(KIT_ERR_ARGUMENT);
    o.CheckEditable();
    if (r.broken)
        Fail(KIT_ERR_MEMORY);
    // An applied record must not capture the next edit, which would add an op to an inverted list.
    if (o.armed == ref)
        o.armed = 0;
    if (r.hasSnapshot) {
        SwapFormat(o, r, drawMode);
    } else if (r.hasSelection) { // captured an edit, even one that changed nothing
        Invert(r);
        // Inverting back on refusal keeps the record's direction in step with the text.
        if (!Fits(r, o.Size())) {
            Invert(r);
            Fail(KIT_ERR_ARGUMENT);
        }
        size_t done = 0;
        try {
            for (; done < r.ops.size(); ++done) {
                const EditOp& op = r.ops[done];
                o.RestoreRegion(op.at, static_cast<int32_t>(op.before.text.size()), op.after,
                                drawMode);
            }
        } catch (...) {
            // Put back the replacements already made, newest first.
            for (size_t i = done; i-- > 0;) {
                const EditOp& op = r.ops[i];
                try {
                    // The region now holds op.after, so its size is the length to replace and
                    // op.before goes back.
                    o.RestoreRegion(op.at, static_cast<int32_t>(op.after.text.size()), op.before,
                                    drawMode);
                } catch (...) {
                    // The remaining ops are still tried, but the text may no longer match the
                    // record, so later calls refuse it.
                    r.broken = true;
                }
            }
            Invert(r);
            throw;
        }
        // Follows the replay so that Clamp uses the restored size. After Invert, selAfter holds
        // the selection to return to.
        o.selStart = o.Clamp(r.selAfter[0]);
        o.selEnd = std::max(o.selStart, o.Clamp(r.selAfter[1]));
        o.insertStyle = r.insAfter;
        o.goalValid = false;
    }
    r.applied = true;
    if (redoWanted)
        return ref;
    // Without redo the record is emptied but stays registered until DisposeUndo; applying it again
    // changes no text or formatting.
    r.ops.clear();
    r.hasSelection = false;
    r.styleSnap.clear();
    r.parSnap.clear();
    r.hasSnapshot = false;
    return 0;
}

void DisposeUndo(KitRef ref) {
    UndoRecord& r = RecordOf(ref);
    // The object may already be gone, so it is looked up with Find, which answers null instead of
    // throwing.
    if (RefEntry* e = RefTable::Get().Find(r.object)) {
        if (e->kind == RefKind::Object) {
            KitObject* o = static_cast<KitObject*>(e->held);
            if (o->armed == ref)
                o->armed = 0;
        }
    }
    KitMemGlobals* mem = r.mem;
    RefTable::Get().Release(ref);
    --mem->liveUndo;
    r.DestroySelf();
}

} // namespace pgkit
