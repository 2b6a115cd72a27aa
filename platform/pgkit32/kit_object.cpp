/*
 * Holds a text together with its style runs, paragraph runs, selection and insertion style, and
 * keeps them in step through every edit. Typing and deleting go through Replace, which plans the
 * run changes, reserves room, applies everything and only then tells the sink; RestoreRegion takes
 * the same path with a saved snapshot. Selection is adjusted by the callers of Replace, after it
 * returns. Runs store indexes into shared tables of styles, fonts and paragraphs, and the object
 * owns its text view, marker block and three shapes.
 */
#include "kit_object.h"

#include "kit_globals.h"
#include "kit_memory.h"
#include "kit_undo.h"

#include <algorithm>
#include <cstring>

namespace pgkit {

namespace {
constexpr char kBreak = 13;
} // namespace

void RememberObject(KitGlobals* g, KitRef ref) {
    if (GlobalsState* s = StateOf(g))
        s->objects.push_back(ref);
}

void ForgetObject(KitGlobals* g, KitRef ref) {
    if (GlobalsState* s = StateOf(g)) {
        auto it = std::find(s->objects.begin(), s->objects.end(), ref);
        if (it != s->objects.end())
            s->objects.erase(it);
    }
}

KitStyle DefaultStyle(const KitGlobals* g) {
    KitStyle s;
    std::memset(&s, 0, sizeof s);
    // The size is kept in the high 16 bits, so 12 is stored as 786432.
    s.pointSize = 12 << 16;
    s.backColor = g->backColor;
    return s;
}

KitFont DefaultFont(const KitGlobals* g) {
    KitFont f;
    std::memset(&f, 0, sizeof f);
    // The first byte of the name is its length. It is cut to 63, so a stored length of 80 copies
    // 63 bytes after the length byte.
    uint8_t n = g->defaultFont[0] > 63 ? 63 : g->defaultFont[0];
    f.name[0] = n;
    std::memcpy(f.name + 1, g->defaultFont + 1, n);
    return f;
}

// The tables must each hold a first record before the object is used, because the style and
// paragraph runs start out on record 0. The zeroed default style likewise names font 0.
KitObject::KitObject(KitGlobals* g, intptr_t window)
    : globals(g), mem(g->mem), text(g->mem), styles(g->mem, 0), pars(g->mem, 0), tables(nullptr),
      lines(*this), layoutSink(*this) {
    tables = Make<KitTables>(mem, mem);
    try {
        tables->fonts.Intern(DefaultFont(g));
        tables->styles.Intern(DefaultStyle(g));
        KitPar p;
        std::memset(&p, 0, sizeof p);
        tables->pars.Intern(p);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the tables are released by hand.
        Destroy(mem, tables);
        throw;
    }
    head.window = window;
    head.globals = g;
    head.pageColor = g->pageColor;
    hooks = g->hooks;
    view.procs.scrollAdjust = pgScrollAdjustProc;
    sink = &layoutSink;
}

KitObject::~KitObject() {
    // Tables are counted by their users; only the last one destroys them.
    if (tables && --tables->refs == 0)
        Destroy(mem, tables);
}

// Returns a reference to an object with its text view, marker block and areas in place, or throws
// with nothing left behind.
KitRef KitObject::Create(KitGlobals* g, intptr_t window, uint32_t attributes) {
    if (!g || !g->mem)
        Fail(KIT_ERR_ARGUMENT);
    KitObject* o = Make<KitObject>(g->mem, g, window);
    KitRef ref = RefTable::Get().Register(g->mem, RefKind::Object, o);
    o->head.self = ref;
    o->head.attributes = attributes;
    // Counted before the steps that may fail, because DestroySelf takes the count down again in
    // the failure path too.
    ++g->mem->liveObjects;
    try {
        TextViewHeld* view = Make<TextViewHeld>(g->mem, g->mem, ref);
        o->textView = RefTable::Get().Register(g->mem, RefKind::TextView, view);
        o->markers = NewBlock(g->mem, sizeof(KitMarker), 1, 0);
        for (KitRef* shape : {&o->head.pageArea, &o->head.visibleArea, &o->head.exclusionArea}) {
            ShapeHeld* s = Make<ShapeHeld>(g->mem, g->mem);
            *shape = RefTable::Get().Register(g->mem, RefKind::Shape, s);
        }
        KitMarker* end = reinterpret_cast<KitMarker*>(BlockOf(o->markers).bytes.data());
        end->flags = KIT_MARKER_END;
        RememberObject(g, ref);
    } catch (...) {
        // DestroySelf looks up each reference before releasing it, so it can also take down an
        // object that is only partly built.
        o->DestroySelf();
        throw;
    }
    return ref;
}

// Releases what the object owns, then its own reference, then itself. The reference and memory
// globals are copied first because the members are gone after the last step.
void KitObject::DestroySelf() noexcept {
    KitRef self = head.self;
    KitMemGlobals* m = mem;
    if (RefEntry* e = RefTable::Get().Find(textView)) {
        KitHeld* h = e->held;
        RefTable::Get().Release(textView);
        h->DestroySelf();
    }
    // The object's own shapes are not the caller's: they are not counted in liveShapes.
    for (KitRef shape : {head.pageArea, head.visibleArea, head.exclusionArea}) {
        if (RefEntry* e = RefTable::Get().Find(shape)) {
            KitHeld* h = e->held;
            RefTable::Get().Release(shape);
            h->DestroySelf();
        }
    }
    if (RefTable::Get().Find(markers)) {
        // DisposeAny can throw, and an exception leaving this noexcept function would end the
        // program.
        try {
            DisposeAny(markers);
        } catch (...) {
        }
    }
    ForgetObject(globals, self);
    RefTable::Get().Release(self);
    --m->liveObjects;
    Destroy(m, this);
}

KitObject& KitObject::From(KitRef ref) {
    return *HeldAs<KitObject>(ref, RefKind::Object);
}

// A null range means the current selection. Otherwise the ends are clamped and put in order, so
// callers can rely on a <= b.
void KitObject::Resolve(const select_pair* r, int32_t& a, int32_t& b) const {
    if (!r) {
        a = selStart;
        b = selEnd;
        return;
    }
    a = Clamp(r->begin);
    b = Clamp(r->end);
    if (a > b)
        std::swap(a, b);
}

// A lock on the text view means a reader is using the bytes as one run, which an edit would
// disturb.
void KitObject::CheckEditable() const {
    RefEntry* e = RefTable::Get().Find(textView);
    if ((e && e->locks > 0) || lines.InLayout()) // a hook may not edit the text being laid out
        Fail(KIT_ERR_LOCKED);
}

// New text continues the style of the character before it: at offset 5 the record of byte 4, at 0
// that of the first byte. An empty text has no character to ask.
uint32_t KitObject::StyleBefore(int32_t c) const {
    if (Size() == 0)
        return insertStyle;
    return styles.RecordFor(c > 0 ? c - 1 : 0);
}

// Asks the layout when it is up to date, and otherwise scans back to the last break. While
// layoutBehind is set the text has changed but the layout has not heard of it, so its bounds would
// be wrong.
int32_t KitObject::ParStart(int32_t p) {
    int32_t start, end;
    if (!layoutBehind && lines.ParagraphBounds(p, start, end))
        return start;
    while (p > 0 && text.At(p - 1) != kBreak)
        --p;
    return p;
}

int32_t KitObject::ParEnd(int32_t p) {
    int32_t start, end;
    if (!layoutBehind && lines.ParagraphBounds(p, start, end))
        return end;
    int32_t size = Size();
    while (p < size && text.At(p) != kBreak)
        ++p;
    // The break belongs to the paragraph it ends, hence p + 1. The last paragraph may have no
    // break and ends at the text size.
    return p < size ? p + 1 : size;
}

// Copies a to b with run starts counted from a, so the snapshot can be put back at any offset.
void KitObject::Capture(int32_t a, int32_t b, Snapshot& out) const {
    out.text.resize(static_cast<size_t>(b - a));
    if (b > a)
        text.CopyOut(a, b - a, out.text.data());
    out.styles.clear();
    out.pars.clear();
    if (Size() == 0) {
        // An empty text still has the records that the next insertion takes.
        out.styles.push_back({0, styles.RecordAt(0)});
        out.pars.push_back({0, pars.RecordAt(0)});
        return;
    }
    if (b <= a)
        return;
    // Find gives the run that covers a, which may start earlier; max cuts it off. With a = 10,
    // runs starting at 4 and 15 are saved with starts 0 and 5.
    for (size_t i = styles.Find(a); i < styles.Count() && styles.StartAt(i) < b; ++i)
        out.styles.push_back({std::max(styles.StartAt(i), a) - a, styles.RecordAt(i)});
    for (size_t i = pars.Find(a); i < pars.Count() && pars.StartAt(i) < b; ++i)
        out.pars.push_back({std::max(pars.StartAt(i), a) - a, pars.RecordAt(i)});
}

int32_t KitObject::Resolution(bool vertical) const {
    // One field holds both values, vertical in the high half: 0x00900048 gives 144 vertically and
    // 72 horizontally. Zero means 72, and a hook may still override it.
    int32_t slot = vertical ? (head.resolution >> 16) & 0xFFFF : head.resolution & 0xFFFF;
    int32_t value = slot > 0 ? slot : 72;
    KitResolutionProc proc = vertical ? hooks.resolutionY : hooks.resolutionX;
    if (proc)
        proc(head.self, head.window, &value);
    return value > 0 ? value : 72;
}

void KitObject::Touched(int32_t a, int32_t b, int16_t drawMode) {
    ++stamp;
    if (sink)
        sink->FormatChanged(a, b, drawMode);
}

// Replaces r bytes at p by m new ones, with styles from runs or else the single style given.
// Removed or pasted breaks also change paragraph records back to the paragraph's start s. A
// failure before the text is touched leaves the object unchanged. The selection is not adjusted
// here; callers do that.
void KitObject::Replace(int32_t p, int32_t r, const char* bytes, int32_t m, uint32_t style,
                        const InsertRuns* runs, int16_t drawMode) {
    CheckEditable();
    if (r == 0 && m == 0)
        return;
    if (m < 0 || r < 0 || p < 0 || p + r > Size() || m > INT32_MAX - Size())
        Fail(KIT_ERR_ARGUMENT);
    // Removing a break joins the paragraph before it to the one after it.
    bool joined = false;
    for (int32_t i = 0; i < r && !joined; ++i)
        joined = text.At(p + i) == kBreak;
    bool pasteBreaks = false;
    if (runs && runs->pars)
        for (int32_t i = 0; i < m && !pasteBreaks; ++i)
            pasteBreaks = bytes[i] == kBreak;
    int32_t s = (joined || pasteBreaks) ? ParStart(p) : p;

    // Joined text takes the record of the following paragraph. With "ab" and its break on record 1
    // and "cd" on record 2, deleting the break at 2 gives s = 0 and laterPar = 2, and the splice
    // from 0 to 2 puts all of "abcd" on record 2.
    uint32_t laterPar = joined ? pars.RecordFor(p + r) : 0;
    // Text typed into an empty last paragraph takes that paragraph's record.
    bool intoTail = m > 0 && (p + r == Size()) && (p == 0 || text.At(p - 1) == kBreak);
    // Tried in order: a record set aside in tailPar, that of the paragraph joined on, that of the
    // replaced text, the first record at offset 0, and last the paragraph before p.
    uint32_t tail = hasTailPar ? tailPar
                    : joined   ? laterPar
                    : r > 0    ? pars.RecordFor(p)
                    : p == 0   ? pars.RecordAt(0)
                               : pars.RecordFor(p - 1);

    // Everything that can fail is prepared first, so that the edit cannot stop half-way.
    KVec<RunEntry> stylePieces{KitAlloc<RunEntry>(mem)}, parPieces{KitAlloc<RunEntry>(mem)};
    RunSplice styleSplice{p, p + m, nullptr, 0};
    if (runs && runs->styles && runs->styleCount > 0) {
        stylePieces.reserve(runs->styleCount);
        for (size_t k = 0; k < runs->styleCount; ++k)
            stylePieces.push_back({p + runs->styles[k].start, runs->styles[k].record});
    } else {
        stylePieces.push_back({p, style});
    }
    // Taken only after the last push_back, since growth could move the pieces.
    styleSplice.pieces = stylePieces.data();
    styleSplice.n = m > 0 ? stylePieces.size() : 0;
    RunEntry tailPiece{p, tail}, laterPiece{s, laterPar};
    RunSplice parSplices[3];
    size_t parCount = 0;
    if (intoTail)
        parSplices[parCount++] = {p, p + m, &tailPiece, 1};
    if (joined && s < p)
        parSplices[parCount++] = {s, p, &laterPiece, 1};
    // Text after the last pasted break gets no piece here, as it becomes part of the paragraph
    // that follows.
    if (pasteBreaks) {
        // Each pasted paragraph that ends in a pasted break takes the scrap's record.
        size_t k = 0;
        int32_t from = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (bytes[i] != kBreak)
                continue;
            while (k + 1 < runs->parCount && runs->pars[k + 1].start <= from)
                ++k;
            // The first piece reaches back to s, as the text before p joins the first pasted
            // paragraph. With s = 8, p = 10 and "x", break, "y", break, "z" pasted, the pieces
            // start at 8 and 12 and the splice covers 8 to 14.
            parPieces.push_back({from == 0 ? s : p + from, runs->pars[k].record});
            from = i + 1;
        }
        parSplices[parCount++] = {s, p + from, parPieces.data(), parPieces.size()};
    }
    EditOp* op = nullptr;
    if (capturing) {
        op = &capturing->Begin(s);
        try {
            // Starts at s and not p, because paragraph records from s onward may change; the
            // snapshot taken afterwards starts there too.
            Capture(s, p + r, op->before);
        } catch (...) {
            capturing->Abandon();
            throw;
        }
    }
    try {
        // Planning and reserving may throw while the text and runs are still as they were. Keep
        // anything that can fail above the point where layoutBehind is set.
        RunEdit styleEdit = styles.Plan(p, r, m, &styleSplice, 1);
        RunEdit parEdit = pars.Plan(p, r, m, parSplices, parCount);
        text.Reserve(m);
        // Nothing below fails.
        layoutBehind = true;
        text.Erase(p, r);
        text.Insert(p, bytes, m);
        styles.Apply(styleEdit);
        pars.Apply(parEdit);
    } catch (...) {
        if (op)
            capturing->Abandon();
        throw;
    }
    // The tail record serves one edit only.
    hasTailPar = false;
    ++stamp;
    goalValid = false;
    if (op) {
        try {
            Capture(s, p + m, op->after);
            capturing->End();
        } catch (...) {
            // The record cannot describe this edit any more; it refuses to be applied.
            capturing->Abandon();
            capturing->broken = true;
        }
    }
    layoutBehind = false;
    if (sink)
        sink->Replaced(p, r, m, drawMode);
    // After the layout heard of the edit, so attached paragraphs already follow it.
    if (hooks.exclusionChanged) {
        if (r > 0)
            hooks.exclusionChanged(head.self, p, -r);
        if (m > 0)
            hooks.exclusionChanged(head.self, p, m);
    }
}

// Puts a snapshot back in place of len bytes at the given offset. Runs are restored as recorded,
// with none of the joining rules of Replace, because the snapshot already holds their outcome.
void KitObject::RestoreRegion(int32_t at, int32_t len, const Snapshot& snap, int16_t drawMode) {
    if (lines.InLayout())
        Fail(KIT_ERR_LOCKED);
    int32_t m = static_cast<int32_t>(snap.text.size());
    KVec<RunEntry> stylePieces{KitAlloc<RunEntry>(mem)}, parPieces{KitAlloc<RunEntry>(mem)};
    stylePieces.reserve(snap.styles.size());
    parPieces.reserve(snap.pars.size());
    // Saved starts count from the snapshot's beginning: one at 5, restored at 10, becomes 15.
    for (const RunEntry& e : snap.styles)
        stylePieces.push_back({at + e.start, e.record});
    for (const RunEntry& e : snap.pars)
        parPieces.push_back({at + e.start, e.record});
    RunSplice ss{at, at + m, stylePieces.data(), m > 0 ? stylePieces.size() : 0};
    RunSplice ps{at, at + m, parPieces.data(), m > 0 ? parPieces.size() : 0};
    RunEdit styleEdit = styles.Plan(at, len, m, &ss, 1);
    RunEdit parEdit = pars.Plan(at, len, m, &ps, 1);
    text.Reserve(m);
    // Nothing below fails.
    layoutBehind = true;
    text.Erase(at, len);
    text.Insert(at, snap.text.data(), m);
    styles.Apply(styleEdit);
    pars.Apply(parEdit);
    // With no bytes left there is no run to carry the records, so those the next insertion should
    // take are set directly.
    if (Size() == 0 && m == 0 && !snap.styles.empty() && !snap.pars.empty()) {
        styles.SetLoneRecord(snap.styles[0].record);
        pars.SetLoneRecord(snap.pars[0].record);
    }
    ++stamp;
    goalValid = false;
    layoutBehind = false;
    if (sink)
        sink->Replaced(at, len, m, drawMode);
    if (hooks.exclusionChanged) {
        if (len > 0)
            hooks.exclusionChanged(head.self, at, -len);
        if (m > 0)
            hooks.exclusionChanged(head.self, at, m);
    }
}

// Accepts the ends in either order and out of range. A caret takes the style of the text before
// it, while a real range leaves insertStyle alone.
void KitObject::SetSelection(int32_t a, int32_t b, int16_t drawMode) {
    a = Clamp(a);
    b = Clamp(b);
    if (a > b)
        std::swap(a, b);
    selStart = a;
    selEnd = b;
    if (a == b)
        insertStyle = StyleBefore(a);
    goalValid = false;
    if (sink)
        sink->SelectionChanged(drawMode);
}

// An end exactly at p moves too, so a caret lands after the new text: with 3 to 7 selected,
// inserting 2 bytes at 3 gives 5 to 9.
void KitObject::MoveSelectionForInsert(int32_t p, int32_t m) {
    if (selStart >= p)
        selStart += m;
    if (selEnd >= p)
        selEnd += m;
}

int32_t KitObject::InsertBytes(const char* bytes, int32_t n, int32_t position, int16_t drawMode) {
    if (n < 0 || (n > 0 && !bytes))
        Fail(KIT_ERR_ARGUMENT);
    // A negative position means replacing the selection. The style is read before Replace, as the
    // bytes it comes from are then gone.
    if (position < 0) {
        int32_t p = selStart, r = selEnd - selStart;
        uint32_t style = r > 0 ? styles.RecordFor(p) : insertStyle;
        Replace(p, r, bytes, n, style, nullptr, drawMode);
        selStart = selEnd = p + n;
        if (n > 0)
            insertStyle = styles.RecordFor(p + n - 1);
        else if (r > 0)
            insertStyle = style;
        return n > 0 ? 1 : 0;
    }
    int32_t p = Clamp(position);
    // Decided before the edit moves the caret. A caret at p uses insertStyle, so a style chosen
    // there applies to the text typed.
    bool atCaret = selStart == selEnd && selStart == p;
    uint32_t style = atCaret ? insertStyle : StyleBefore(p);
    Replace(p, 0, bytes, n, style, nullptr, drawMode);
    MoveSelectionForInsert(p, n);
    if (atCaret && n > 0)
        insertStyle = styles.RecordFor(p + n - 1);
    return n > 0 ? 1 : 0;
}

void KitObject::DeleteRange(int32_t a, int32_t b, int16_t drawMode) {
    if (a >= b)
        return;
    uint32_t first = styles.RecordFor(a);
    Replace(a, b - a, nullptr, 0, 0, nullptr, drawMode);
    int32_t len = b - a;
    // Ends inside the deleted range fall to its start. Deleting 4 to 8 turns 10 into 6, 6 into 4
    // and leaves 2.
    auto adjust = [&](int32_t x) { return x <= a ? x : (x >= b ? x - len : a); };
    selStart = adjust(selStart);
    selEnd = adjust(selEnd);
    // A caret left at the gap keeps the style of the first deleted character, so retyped text
    // looks like what was removed.
    if (selStart == selEnd && selStart == a)
        insertStyle = first;
    else if (selStart == selEnd)
        insertStyle = StyleBefore(selStart);
}

// The tables are counted in full even when other objects share them, so sums over several objects
// can exceed the real use.
size_t KitObject::Bytes() const {
    return sizeof(KitObject) + static_cast<size_t>(Size()) + styles.Bytes() + pars.Bytes() +
           tables->styles.Bytes() + tables->fonts.Bytes() + tables->pars.Bytes();
}

bool KitObject::CheckInvariants() const {
    if (!text.CheckInvariants() || !styles.CheckInvariants() || !pars.CheckInvariants())
        return false;
    // Both run lists must cover exactly the text, or a lookup near the end would give a wrong
    // record.
    if (styles.TextSize() != Size() || pars.TextSize() != Size())
        return false;
    for (size_t i = 0; i < styles.Count(); ++i) {
        // The index is checked before it is used to read the style and its font on the next step.
        if (styles.RecordAt(i) >= tables->styles.Count())
            return false;
        if (tables->styles.At(styles.RecordAt(i)).fontIndex >= tables->fonts.Count())
            return false;
    }
    for (size_t i = 0; i < pars.Count(); ++i)
        if (pars.RecordAt(i) >= tables->pars.Count())
            return false;
    if (insertStyle >= tables->styles.Count())
        return false;
    return 0 <= selStart && selStart <= selEnd && selEnd <= Size();
}

} // namespace pgkit
