// The exported calls of the text kit. Every call catches everything: a failure answers the
// call's failure value and sets lastError where the globals can be found.
#include "pgkit.h"

#include "kit_filter.h"
#include "kit_font_cache.h"
#include "kit_format.h"
#include "kit_globals.h"
#include "kit_memory.h"
#include "kit_object.h"
#include "kit_undo.h"
#include "kit_walk.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace pgkit;

namespace {

// Either target may be null and is then skipped. Success writes nothing here, so a code stays in
// lastError until a later failure replaces it or the globals are set up again.
void Note(KitGlobals* g, KitMemGlobals* m, int32_t code) {
    if (g)
        g->lastError = code;
    if (m)
        m->lastError = code;
}

// Finds where to report a failure from the ref alone. A dead ref has no entry, so its failure
// shows only in the call's return value. Only an object leads to a KitGlobals; other kinds report
// to their memory globals alone.
void NoteFor(KitRef ref, int32_t code) {
    RefEntry* e = RefTable::Get().Find(ref);
    if (!e)
        return;
    KitGlobals* g = nullptr;
    if (e->kind == RefKind::Object)
        g = static_cast<KitObject*>(e->held)->globals;
    Note(g, e->mem, code);
}

// Runs f and turns whatever it throws into the fail value, because an exception must not leave an
// extern "C" call. The caller passes in the places for the error, since there may be no live ref
// to find them from. A KitFailure keeps its own code; unknown exceptions count as argument errors.
template <class R, class F> R Guard(KitGlobals* g, KitMemGlobals* m, R fail, F&& f) {
    try {
        return f();
    } catch (const KitFailure& e) {
        Note(g, m, e.code);
    } catch (const std::bad_alloc&) {
        Note(g, m, KIT_ERR_MEMORY);
    } catch (...) {
        Note(g, m, KIT_ERR_ARGUMENT);
    }
    return fail;
}

// For calls on one object: errors go to the object's globals.
template <class R, class F> R OnObject(KitRef ref, R fail, F&& f) {
    try {
        // The lookup sits inside the try, so a ref it rejects ends in the fail value like a
        // failure in f. The handlers cannot see o, which is why they look the ref up again through
        // NoteFor.
        KitObject& o = KitObject::From(ref);
        return f(o);
    } catch (const KitFailure& e) {
        NoteFor(ref, e.code);
    } catch (const std::bad_alloc&) {
        NoteFor(ref, KIT_ERR_MEMORY);
    } catch (...) {
        NoteFor(ref, KIT_ERR_ARGUMENT);
    }
    return fail;
}

// Gives f a dummy result so that calls without an answer can share OnObject. The result is
// dropped, so lastError is the only sign of a failure.
template <class F> void OnObjectVoid(KitRef ref, F&& f) {
    OnObject(ref, 0, [&](KitObject& o) {
        f(o);
        return 0;
    });
}

// Divides and rounds halves away from zero: 7 / 2 gives (7 + 1) / 2 = 4, and -7 / 2 gives -4. It
// throws on a zero divisor, so it has to run inside Guard or OnObject.
int32_t RoundDiv(int64_t num, int64_t den) {
    if (den == 0)
        Fail(KIT_ERR_ARGUMENT);
    // Moves the sign to the numerator, because the rounding below adds half of a positive divisor
    // to a magnitude.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    int64_t q = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
    // The quotient is still 64 bits wide here; checking it before the cast makes a too large
    // result a failure instead of a wrapped number.
    if (q > INT32_MAX || q < INT32_MIN)
        Fail(KIT_ERR_ARGUMENT);
    return static_cast<int32_t>(q);
}

// A null ref means 72, the resolution at which one point is one pixel in the conversions below. A
// ref that is given but not usable throws, so callers need a Guard around this.
int32_t ObjectResolution(KitRef ref) {
    if (!ref)
        return 72;
    return KitObject::From(ref).Resolution(true);
}

// Stands in as the address of empty blocks, shapes and text views, so that UseMemory can keep null
// for failure. It is shared between them and holds no content of its own.
uint8_t kEmptyBytes[1];

} // namespace

extern "C" {

// ---- memory ----

void pgMemStartup(KitMemGlobals* mem, size_t limit) {
    if (!mem)
        return;
    // Wipes the counters along with the rest, so this has to run before anything is allocated from
    // mem.
    std::memset(mem, 0, sizeof *mem);
    mem->limit = limit;
}

void pgMemShutdown(KitMemGlobals* mem) {
    if (!mem)
        return;
    // Objects first (they release their own text views), then everything else. The walk
    // allocates nothing, so shutdown completes even when memory has run out.
    RefTable& table = RefTable::Get();
    // The first pass takes objects only, the second takes the other kinds. Text views are skipped
    // in both, because they go with their object.
    for (bool objects : {true, false}) {
        for (uint32_t i = 0; i < table.SlotCount(); ++i) {
            // Disposing an object can also empty slots further on, so each slot is looked up
            // afresh and one without a live entry is passed over. Refs that belong to other memory
            // globals stay untouched.
            KitRef ref = table.LiveRefAt(i);
            RefEntry* e = table.Find(ref);
            if (!e || e->mem != mem || (e->kind == RefKind::Object) != objects ||
                e->kind == RefKind::TextView)
                continue;
            // DisposeMemory lets no exception out, so one failing ref does not stop the walk.
            DisposeMemory(ref);
        }
    }
}

KitRef pgAllocateNewRef(KitMemGlobals* mem, int32_t recordSize, int32_t count, int32_t growth,
                        int32_t) {
    // No KitGlobals is known at this point, so a failure is noted in mem only and the answer is
    // ref 0.
    return Guard<KitRef>(nullptr, mem, 0, [&] { return NewBlock(mem, recordSize, count, growth); });
}

// Answers a pointer whose meaning depends on the kind of ref: block bytes, object head, rectangle
// array, text or undo record. Each non-null answer adds one lock, to be given back with one
// UnuseMemory.
void* UseMemory(KitRef ref) {
    try {
        RefEntry* e = RefTable::Get().Find(ref);
        if (!e)
            return nullptr;
        void* p = nullptr;
        switch (e->kind) {
        case RefKind::Block: {
            BlockHeld* b = static_cast<BlockHeld*>(e->held);
            p = b->bytes.empty() ? kEmptyBytes : b->bytes.data();
            break;
        }
        case RefKind::Object:
            p = &static_cast<KitObject*>(e->held)->head;
            break;
        case RefKind::Shape: {
            ShapeHeld* s = static_cast<ShapeHeld*>(e->held);
            p = s->rects.empty() ? static_cast<void*>(kEmptyBytes) : s->rects.data();
            break;
        }
        case RefKind::TextView: {
            // The view holds just its object's ref, so the text is reached through the object on
            // each call. Contiguous is asked for it because the caller reads it as one flat array
            // of Size() bytes.
            KitObject& o = KitObject::From(static_cast<TextViewHeld*>(e->held)->object);
            p = o.Size() == 0 ? kEmptyBytes : reinterpret_cast<uint8_t*>(o.text.Contiguous());
            break;
        }
        case RefKind::Undo:
            p = e->held;
            break;
        default:
            return nullptr;
        }
        // Counted after the pointer is in hand, so that a throw or an unknown kind leaves the lock
        // count as it was.
        ++e->locks;
        return p;
    } catch (...) {
        return nullptr;
    }
}

// Works like UseMemory but for one record, and takes one lock when it succeeds.
void* UseMemoryRecord(KitRef ref, int32_t index, int32_t, int32_t) {
    RefEntry* e = RefTable::Get().Find(ref);
    if (!e || index < 0)
        return nullptr;
    if (e->kind == RefKind::Block) {
        BlockHeld* b = static_cast<BlockHeld*>(e->held);
        // An empty block has a count of 0, so no index gets past this test and the address below
        // is always that of a real record.
        if (index >= b->count)
            return nullptr;
        ++e->locks;
        // Records lie back to back: index 3 in a block of 12-byte records starts at byte 36.
        return b->bytes.data() + static_cast<size_t>(index) * static_cast<size_t>(b->recordSize);
    }
    // Other kinds count as a single record, so only index 0 is valid. UseMemory takes the lock on
    // this path, which is why none is added here.
    return index == 0 ? UseMemory(ref) : nullptr;
}

// The count stops at zero, so a surplus call does nothing, and neither does one on a dead ref.
void UnuseMemory(KitRef ref) {
    RefEntry* e = RefTable::Get().Find(ref);
    if (e && e->locks > 0)
        --e->locks;
}

// The unit depends on the kind: a block answers its number of records, the other kinds answer
// bytes. A block of five 12-byte records gives 5, not 60. A dead ref gives 0, just like an empty
// one.
int32_t GetMemorySize(KitRef ref) {
    RefEntry* e = RefTable::Get().Find(ref);
    if (!e)
        return 0;
    size_t n = 0;
    switch (e->kind) {
    case RefKind::Block:
        return static_cast<BlockHeld*>(e->held)->count;
    case RefKind::Object:
        n = static_cast<KitObject*>(e->held)->Bytes();
        break;
    case RefKind::Undo:
        n = static_cast<UndoRecord*>(e->held)->Bytes();
        break;
    case RefKind::Shape:
        n = static_cast<ShapeHeld*>(e->held)->rects.size() * sizeof(KitRect);
        break;
    case RefKind::TextView:
        n = static_cast<size_t>(
            KitObject::From(static_cast<TextViewHeld*>(e->held)->object).Size());
        break;
    default:
        break;
    }
    // Sizes above the int32_t range are reported as INT32_MAX, so that they do not turn negative.
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// Lets no exception out, which the shutdown loops rely on. A failure can be noted only while the
// ref still has its entry.
void DisposeMemory(KitRef ref) {
    try {
        DisposeAny(ref);
    } catch (const KitFailure& f) {
        NoteFor(ref, f.code);
    } catch (...) {
    }
}

// Source comes first, the reverse of memmove. The two ranges may overlap; a null pointer or a
// count of zero or less does nothing.
void pgBlockMove(const void* source, void* target, int32_t count) {
    if (source && target && count > 0)
        std::memmove(target, source, static_cast<size_t>(count));
}

// ---- globals and objects ----

void pgInit(KitGlobals* globals, KitMemGlobals* mem) {
    if (!globals)
        return;
    // This also clears kitPrivate, so globals already in use must go through pgShutdown before
    // they are set up again, or their object list is lost.
    std::memset(globals, 0, sizeof *globals);
    globals->mem = mem;
    globals->backspaceChar = 8;
    globals->fwdDeleteChar = 127;
    globals->upArrowChar = 30;
    globals->downArrowChar = 31;
    globals->parChar = 13;
    globals->columnBreakChar = 12;
    pgOSToPgColor(0xFFFFFF, &globals->pageColor);
    pgOSToPgColor(0x010101, &globals->backColor);
    pgOSToPgColor(0x000000, &globals->hiliteColor);
    const char face[] = "Times New Roman";
    // The name is stored with its length in the first byte and no terminator counted: sizeof gives
    // 16, so the length is 15 and the characters start at index 1.
    globals->defaultFont[0] = static_cast<uint8_t>(sizeof face - 1);
    std::memcpy(globals->defaultFont + 1, face, sizeof face - 1);
    // The nothrow form is used because no Guard surrounds this call. If it fails, kitPrivate stays
    // null and pgShutdown then has nothing to do.
    globals->kitPrivate = new (std::nothrow) GlobalsState;
    if (!globals->kitPrivate)
        globals->lastError = KIT_ERR_MEMORY;
}

void pgShutdown(KitGlobals* globals) {
    if (!globals || !globals->kitPrivate)
        return;
    GlobalsState* state = StateOf(globals);
    // Disposing an object takes it off the list; a reference that is no longer live is
    // dropped here, so the loop always ends.
    while (!state->objects.empty()) {
        KitRef ref = state->objects.back();
        DisposeMemory(ref);
        // DisposeMemory reports no result, so the list itself shows whether the ref was removed.
        // Without this step a ref that stays at the back would be tried forever.
        if (!state->objects.empty() && state->objects.back() == ref)
            state->objects.pop_back();
    }
    // The state holds the object list, so it may go only once that list is empty. Clearing the
    // pointer afterwards makes a second pgShutdown return at once.
    delete state;
    globals->kitPrivate = nullptr;
    ResetProcessFonts();
}

// A null rect is allowed and makes a shape without rectangles, whose bounds are all zero.
KitRef pgRectToShape(KitMemGlobals* mem, const KitRect* rect) {
    return Guard<KitRef>(nullptr, mem, 0, [&] {
        if (!mem)
            Fail(KIT_ERR_ARGUMENT);
        ShapeHeld* s = Make<ShapeHeld>(mem, mem);
        try {
            if (rect)
                s->rects.push_back(*rect);
        } catch (...) {
            // No ref leads to the shape before Register, so a failing push_back has to release it
            // here.
            s->DestroySelf();
            throw;
        }
        KitRef ref = RefTable::Get().Register(mem, RefKind::Shape, s);
        // Raised after registration, so the count covers only shapes that have a ref.
        ++mem->liveShapes;
        return ref;
    });
}

void pgShapeBounds(KitRef shape, KitRect* bounds) {
    if (!bounds)
        return;
    *bounds = KitRect{0, 0, 0, 0};
    RefEntry* e = RefTable::Get().Find(shape);
    if (!e || e->kind != RefKind::Shape)
        return;
    // The first rectangle replaces the zeros instead of being merged with them. Otherwise a single
    // rectangle from 10 to 20 would get bounds that start at 0.
    bool first = true;
    for (const KitRect& r : static_cast<ShapeHeld*>(e->held)->rects) {
        if (first) {
            *bounds = r;
            first = false;
            continue;
        }
        bounds->top = std::min(bounds->top, r.top);
        bounds->left = std::min(bounds->left, r.left);
        bounds->bottom = std::max(bounds->bottom, r.bottom);
        bounds->right = std::max(bounds->right, r.right);
    }
}

// The kind test keeps an object or block passed by mistake alive; pgDispose and pgDisposeUndo
// guard their own kinds the same way.
void pgDisposeShape(KitRef shape) {
    RefEntry* e = RefTable::Get().Find(shape);
    if (e && e->kind == RefKind::Shape)
        DisposeMemory(shape);
}

KitRef pgNew(KitGlobals* globals, intptr_t window, KitRef visibleShape, KitRef pageShape, intptr_t,
             uint32_t attributes) {
    return Guard<KitRef>(globals, globals ? globals->mem : nullptr, 0, [&] {
        if (!globals || !globals->mem)
            Fail(KIT_ERR_ARGUMENT);
        // Check the shapes before making anything.
        ShapeHeld* vis = visibleShape ? HeldAs<ShapeHeld>(visibleShape, RefKind::Shape) : nullptr;
        ShapeHeld* page = pageShape ? HeldAs<ShapeHeld>(pageShape, RefKind::Shape) : nullptr;
        KitRef ref = KitObject::Create(globals, window, attributes);
        try {
            // The new object already has its own two shapes, and only the rectangles are copied
            // into them. The caller goes on owning the shapes it passed in and must dispose of
            // them.
            KitObject& o = KitObject::From(ref);
            if (vis)
                HeldAs<ShapeHeld>(o.head.visibleArea, RefKind::Shape)->rects = vis->rects;
            if (page)
                HeldAs<ShapeHeld>(o.head.pageArea, RefKind::Shape)->rects = page->rects;
        } catch (...) {
            // The caller never gets this ref if a copy fails, so the half-built object is removed
            // before Guard turns the failure into 0.
            DisposeAny(ref);
            throw;
        }
        return ref;
    });
}

void pgDispose(KitRef object) {
    RefEntry* e = RefTable::Get().Find(object);
    if (e && e->kind == RefKind::Object)
        DisposeMemory(object);
}

// Makes an empty object use the tables of another one, so that both count as holders of the same
// set.
int32_t pgShareRefs(KitRef object, KitRef shared, int32_t) {
    return OnObject(object, 0, [&](KitObject& o) {
        KitObject& s = KitObject::From(shared);
        if (&o == &s)
            return 1;
        // The object must be empty, because its runs refer to its present tables and would mean
        // something else in the new ones. Both objects must use the same memory globals, since
        // whichever lets go last frees the tables through its own.
        if (o.Size() != 0 || o.mem != s.mem)
            Fail(KIT_ERR_ARGUMENT);
        // What can fail comes first, so a failure leaves the object on its own tables.
        RunEntry zero{0, 0};
        RunEdit styles = o.styles.PlanAssign(&zero, 1, 0);
        RunEdit pars = o.pars.PlanAssign(&zero, 1, 0);
        KitTables* old = o.tables;
        o.tables = s.tables;
        // The new hold is taken before the old one is dropped. If both already share one set with
        // 2 holders, the count goes to 3 and back to 2, and the tables are not destroyed.
        ++s.tables->refs;
        if (--old->refs == 0)
            Destroy(o.mem, old);
        // Carries out the edits planned above, which leaves each run list with the single zero
        // entry. The insert style is reset with them, as its old value belonged to the former
        // tables.
        o.styles.Apply(styles);
        o.pars.Apply(pars);
        o.insertStyle = 0;
        o.hasTailPar = false;
        ++o.stamp;
        return 1;
    });
}

uint32_t pgGetAttributes(KitRef object) {
    return OnObject<uint32_t>(object, 0, [](KitObject& o) { return o.head.attributes; });
}
// Replaces the whole set of bits. To change one of them, read the present value with
// pgGetAttributes first and pass it back altered.
void pgSetAttributes(KitRef object, uint32_t attributes) {
    OnObjectVoid(object, [&](KitObject& o) { o.head.attributes = attributes; });
}
uint32_t pgGetAttributes2(KitRef object) {
    return OnObject<uint32_t>(object, 0, [](KitObject& o) { return o.head.attributes2; });
}
void pgSetAttributes2(KitRef object, uint32_t attributes) {
    OnObjectVoid(object, [&](KitObject& o) { o.head.attributes2 = attributes; });
}
uint32_t pgGetDocInfo(KitRef object) {
    return OnObject<uint32_t>(object, 0, [](KitObject& o) { return o.head.docInfo; });
}
void pgSetDocInfo(KitRef object, uint32_t info) {
    OnObjectVoid(object, [&](KitObject& o) { o.head.docInfo = info; });
}
void pgSetPageColor(KitRef object, const color_value* color) {
    OnObjectVoid(object, [&](KitObject& o) {
        if (!color)
            Fail(KIT_ERR_ARGUMENT);
        o.head.pageColor = *color;
    });
}

// ---- text and editing ----

int32_t pgTextSize(KitRef object) {
    return OnObject(object, 0, [](KitObject& o) { return o.Size(); });
}

// An offset of -1 stands for the start of the selection; other values go through Clamp. pgFindLine
// reads -1 as the selection's end instead.
int32_t pgFixOffset(KitRef object, int32_t offset) {
    return OnObject(object, 0,
                    [&](KitObject& o) { return offset == -1 ? o.selStart : o.Clamp(offset); });
}

// Presents the whole text as one block from 0 to Size(), so the requested offset does not matter
// and the index is 0. The answer points into the object: the next call refills it, and it must not
// be used after the object is disposed of.
text_block* pgFindTextBlock(KitRef object, int32_t, int32_t* index, int32_t, int32_t lock) {
    return OnObject<text_block*>(object, nullptr, [&](KitObject& o) {
        o.block.start = 0;
        o.block.end = o.Size();
        o.block.text = o.textView;
        o.block.markers = o.markers;
        // The marker's offset is brought up to the present text size on each call, because edits
        // may have changed it since the last one.
        reinterpret_cast<KitMarker*>(BlockOf(o.markers).bytes.data())->offset = o.Size();
        if (index)
            *index = 0;
        // With lock set, the caller owes one UnuseMemory on the block's text ref.
        if (lock)
            UseMemory(o.textView);
        return &o.block;
    });
}

KitRef pgCopyText(KitRef object, const select_pair* range, int32_t) {
    return OnObject<KitRef>(object, 0, [&](KitObject& o) {
        int32_t a, b;
        o.Resolve(range, a, b);
        // Records are one byte long, so GetMemorySize on the result gives the text length. An
        // empty range still yields a valid ref, to a block of no records, and no terminator is
        // added.
        KitRef ref = NewBlock(o.mem, 1, b - a, 0);
        if (b > a)
            o.text.CopyOut(a, b - a, reinterpret_cast<char*>(BlockOf(ref).bytes.data()));
        return ref;
    });
}

int32_t pgCharType(KitRef object, int32_t offset, int32_t mask) {
    return OnObject(object, 0, [&](KitObject& o) {
        // The offset one past the last character is outside too and has no type, so it answers 0.
        if (offset < 0 || offset >= o.Size())
            return 0;
        uint8_t c = static_cast<uint8_t>(o.text.At(offset));
        int32_t t = 0;
        static const uint8_t kPunct1252[] = {0x82, 0x84, 0x85, 0x86, 0x87, 0x89, 0x8B, 0x91,
                                             0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x9B, 0xA0,
                                             0xA1, 0xA6, 0xA7, 0xAB, 0xB6, 0xB7, 0xBB, 0xBF};
        // Control characters and the space are separators, and so is ASCII other than letters and
        // digits. Of the bytes from 128 up only the listed ones are; the rest count as parts of
        // words.
        if (c < 32 || c == 127 || c == ' ')
            t |= KIT_CHAR_SEPARATOR;
        else if (c < 128 &&
                 !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            t |= KIT_CHAR_SEPARATOR;
        else if (c >= 128 &&
                 std::find(std::begin(kPunct1252), std::end(kPunct1252), c) != std::end(kPunct1252))
            t |= KIT_CHAR_SEPARATOR;
        // The flags add up: with the default parChar of 13, that byte is both a separator and a
        // paragraph break. The break characters are read from the globals, so a change there takes
        // effect at once.
        if (c == o.globals->parChar)
            t |= KIT_CHAR_PAR_BREAK;
        if (c == o.globals->columnBreakChar || c == 10)
            t |= KIT_CHAR_LINE_BREAK;
        return t & mask;
    });
}

int32_t pgInsert(KitRef object, const void* bytes, int32_t length, int32_t position, int16_t mode,
                 int16_t modifiers, int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        // A local that opens before the first change and closes on each way out, including a
        // throw.
        CaptureScope capture(o);
        const char* p = static_cast<const char*>(bytes);
        if (mode == 2)
            return o.InsertBytes(p, length, position, drawMode);
        if (mode == 0)
            return o.InsertKeys(p, length, position, modifiers, drawMode);
        // Only modes 0 and 2 exist here; another mode is noted as an argument error and answers 0.
        // The modifiers matter to mode 0 alone.
        Fail(KIT_ERR_ARGUMENT);
    });
}

int32_t pgDelete(KitRef object, const select_pair* range, int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        CaptureScope capture(o);
        int32_t a, b;
        o.Resolve(range, a, b);
        // Checked before the deletion starts, so a refusal leaves the text as it was.
        o.CheckEditable();
        o.DeleteRange(a, b, drawMode);
        // An empty range answers 0, the same value as a failure.
        return b > a ? 1 : 0;
    });
}

KitRef pgCut(KitRef object, const select_pair* range, int32_t keep, int16_t drawMode) {
    return OnObject<KitRef>(object, 0, [&](KitObject& o) {
        CaptureScope capture(o);
        int32_t a, b;
        o.Resolve(range, a, b);
        o.CheckEditable();
        // The copy has to be made while the text is still there. Without keep the answer is 0 even
        // when the deletion succeeds.
        KitRef scrap = keep ? o.CopyRange(a, b) : 0;
        try {
            o.DeleteRange(a, b, drawMode);
        } catch (...) {
            // The caller will get 0 and could never dispose of the scrap, so it is released before
            // the failure is passed on.
            if (scrap)
                DisposeAny(scrap);
            throw;
        }
        return scrap;
    });
}

KitRef pgCopy(KitRef object, const select_pair* range) {
    return OnObject<KitRef>(object, 0, [&](KitObject& o) {
        int32_t a, b;
        o.Resolve(range, a, b);
        return o.CopyRange(a, b);
    });
}

int32_t pgPaste(KitRef object, KitRef scrap, int32_t position, int32_t textOnly, int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        // The scrap is looked up before the capture opens. A bad scrap is noted in the globals of
        // the target object, not of the scrap.
        KitObject& s = KitObject::From(scrap);
        CaptureScope capture(o);
        return o.PasteFrom(s, position, textOnly != 0, drawMode);
    });
}

int32_t pgGetFontRecords(KitRef object, KitFont* fonts, int32_t capacity) {
    return OnObject(object, 0, [&](KitObject& o) {
        const int32_t count = static_cast<int32_t>(o.tables->fonts.Count());
        // At most capacity records are written, but the answer is the full count: with 10 fonts
        // and room for 4 it fills 4 and returns 10. A null array just asks for the count.
        for (int32_t i = 0; fonts && i < count && i < capacity; ++i)
            fonts[i] = o.tables->fonts.At(static_cast<uint32_t>(i));
        return count;
    });
}

void pgCleanupStyleRuns(KitRef object, int32_t, int32_t) {
    // Runs are merged at every edit; this only checks that the object exists.
    OnObjectVoid(object, [](KitObject&) {});
}

// ---- lines ----

int32_t pgNumLines(KitRef object) {
    return OnObject(object, 0, [](KitObject& o) { return o.lines.LineCount(); });
}

void pgLineNumToOffset(KitRef object, int32_t line, int32_t* start, int32_t* end) {
    OnObjectVoid(object, [&](KitObject& o) {
        // Both ends are fetched into locals first, so a line that LineRange rejects leaves the
        // caller's variables unchanged.
        int32_t s, e;
        o.lines.LineRange(line, s, e);
        if (start)
            *start = s;
        if (end)
            *end = e;
    });
}

int32_t pgOffsetToLineNum(KitRef object, int32_t offset, int32_t) {
    return OnObject(object, 0, [&](KitObject& o) {
        return o.lines.LineOf(offset == -1 ? o.selStart : o.Clamp(offset));
    });
}

void pgFindLine(KitRef object, int32_t offset, int32_t* start, int32_t* end) {
    OnObjectVoid(object, [&](KitObject& o) {
        // Here -1 means the end of the selection, while pgOffsetToLineNum takes its start. With a
        // selection over several lines the two can name different lines.
        int32_t at = offset == -1 ? o.selEnd : o.Clamp(offset);
        int32_t s, e;
        o.lines.LineRange(o.lines.LineOf(at), s, e);
        if (start)
            *start = s;
        if (end)
            *end = e;
    });
}

// ---- selection ----

void pgGetSelection(KitRef object, int32_t* start, int32_t* end) {
    OnObjectVoid(object, [&](KitObject& o) {
        if (start)
            *start = o.selStart;
        if (end)
            *end = o.selEnd;
    });
}

void pgSetSelection(KitRef object, int32_t start, int32_t end, int16_t, int16_t redraw) {
    OnObjectVoid(object, [&](KitObject& o) { o.SetSelection(start, end, redraw); });
}

void pgExtendSelection(KitRef object, int32_t amount, int16_t, int16_t redraw) {
    OnObjectVoid(object, [&](KitObject& o) {
        // Held in 64 bits so that adding a large amount cannot overflow before the clamp. A
        // negative amount moves the start back and a positive one moves the end on: start 5 with
        // -10 gives -5, which becomes 0.
        int64_t s = o.selStart, e = o.selEnd;
        if (amount < 0)
            s += amount;
        else
            e += amount;
        s = std::clamp<int64_t>(s, 0, o.Size());
        e = std::clamp<int64_t>(e, 0, o.Size());
        o.SetSelection(static_cast<int32_t>(s), static_cast<int32_t>(e), redraw);
    });
}

// The object holds one selection, so the answer is 1 for a range and 0 for a bare caret.
int32_t pgNumSelections(KitRef object) {
    return OnObject(object, 0, [](KitObject& o) { return o.selStart != o.selEnd ? 1 : 0; });
}

// ---- formatting ----

int32_t pgGetStyleInfo(KitRef object, const select_pair* range, KitStyle* style, KitStyle* mask,
                       int32_t anyMatch) {
    return OnObject(object, 0, [&](KitObject& o) {
        GetStyle(o, range, style, mask, anyMatch != 0);
        return 1;
    });
}

int32_t pgSetStyleInfo(KitRef object, const select_pair* range, const KitStyle* style,
                       const KitStyle* mask, int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        // SetStyleAndFont takes a null pair for the half that is not to change, as the call below
        // does for the font. A null here is therefore rejected first, since it would not be told
        // apart from that.
        if (!style || !mask)
            Fail(KIT_ERR_ARGUMENT);
        SetStyleAndFont(o, range, style, mask, nullptr, nullptr, drawMode);
        return 1;
    });
}

int32_t pgGetFontInfo(KitRef object, const select_pair* range, KitFont* font, KitFont* mask,
                      int32_t anyMatch) {
    return OnObject(object, 0, [&](KitObject& o) {
        GetFont(o, range, font, mask, anyMatch != 0);
        return 1;
    });
}

int32_t pgSetFontInfo(KitRef object, const select_pair* range, const KitFont* font,
                      const KitFont* mask, int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        // The same test as in pgSetStyleInfo, with the font as the half to be set and the style
        // left out.
        if (!font || !mask)
            Fail(KIT_ERR_ARGUMENT);
        SetStyleAndFont(o, range, nullptr, nullptr, font, mask, drawMode);
        return 1;
    });
}

int32_t pgGetParInfo(KitRef object, const select_pair* range, KitPar* par, KitPar* mask,
                     int32_t anyMatch) {
    return OnObject(object, 0, [&](KitObject& o) {
        GetPar(o, range, par, mask, anyMatch != 0);
        return 1;
    });
}

int32_t pgSetParInfo(KitRef object, const select_pair* range, const KitPar* par, const KitPar* mask,
                     int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        SetPar(o, range, par, mask, drawMode);
        return 1;
    });
}

int32_t pgSetStyleAndFont(KitRef object, const select_pair* range, const KitStyle* style,
                          const KitStyle* styleMask, const KitFont* font, const KitFont* fontMask,
                          int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        SetStyleAndFont(o, range, style, styleMask, font, fontMask, drawMode);
        return 1;
    });
}

int32_t pgSetTab(KitRef object, const select_pair* range, const KitTab* tab, int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        // SetTab takes the tab by reference, so a null has to be caught before the dereference
        // below.
        if (!tab)
            Fail(KIT_ERR_ARGUMENT);
        SetTab(o, range, *tab, drawMode);
        return 1;
    });
}

int32_t pgSetTabList(KitRef object, const select_pair* range, KitRef tabs, KitRef masks,
                     int16_t drawMode) {
    return OnObject(object, 0, [&](KitObject& o) {
        SetTabList(o, range, tabs, masks, drawMode);
        return 1;
    });
}

int32_t pgGetTabList(KitRef object, const select_pair* range, KitRef tabs, KitRef masks, KitRef) {
    return OnObject(object, 0, [&](KitObject& o) { return GetTabList(o, range, tabs, masks); });
}

// Bit i maps to styles[i] as 0 or 1, so 5 sets entries 0 and 2. All 32 entries are overwritten,
// which clears styles whose bit is off.
void QDStyleToKit(uint32_t bits, KitStyle* style) {
    if (!style)
        return;
    for (int i = 0; i < 32; ++i)
        style->styles[i] = (bits >> i) & 1u;
}

uint32_t KitToQDStyle(const KitStyle* style) {
    if (!style)
        return 0;
    uint32_t bits = 0;
    // A nonzero entry counts as on whatever its value, so values above 1 come back as 1 after a
    // round trip through the bits.
    for (int i = 0; i < 32; ++i)
        if (style->styles[i])
            bits |= 1u << i;
    return bits;
}

void pgOSToPgColor(uint32_t color, color_value* out) {
    if (!out)
        return;
    // Multiplying by 257 repeats the byte in both halves, so 0xFF becomes 0xFFFF and 0x80 becomes
    // 0x8080. Red sits in the lowest byte of the packed color.
    out->red = static_cast<uint16_t>((color & 0xFF) * 257);
    out->green = static_cast<uint16_t>(((color >> 8) & 0xFF) * 257);
    out->blue = static_cast<uint16_t>(((color >> 16) & 0xFF) * 257);
    out->reserved = 0;
}

uint32_t pgColorToOS(const color_value* c) {
    if (!c)
        return 0;
    // Keeps the high byte of each channel. This undoes pgOSToPgColor exactly, while other 16-bit
    // values lose their low byte.
    return static_cast<uint32_t>(c->red >> 8) | static_cast<uint32_t>(c->green >> 8) << 8 |
           static_cast<uint32_t>(c->blue >> 8) << 16;
}

int32_t pgPointsizeToScreenFromResolution(KitRef object, int32_t points, int32_t resolution) {
    // Both error targets are null, so in the three conversions a failure answers 0 and leaves no
    // code behind.
    return Guard(nullptr, nullptr, 0, [&] {
        int32_t res = resolution > 0 ? resolution : ObjectResolution(object);
        // 12 points at a resolution of 96 give 12 * 96 / 72 = 16 pixels. The product is formed in
        // 64 bits, so only the final quotient has to fit.
        return RoundDiv(static_cast<int64_t>(points) * res, 72);
    });
}

int32_t pgScreenToPointsizeFromResolution(KitRef object, int32_t pixels, int32_t resolution) {
    return Guard(nullptr, nullptr, 0, [&] {
        int32_t res = resolution > 0 ? resolution : ObjectResolution(object);
        // The reverse step rounds as well: 10 points at 96 become 13 pixels, and 13 * 72 / 96 =
        // 9.75 comes back as 10.
        return RoundDiv(static_cast<int64_t>(pixels) * 72, res);
    });
}

int32_t pgResolutionConvert(KitRef object, int32_t value, int32_t from, int32_t to) {
    return Guard(nullptr, nullptr, 0, [&] {
        // A side that is zero or negative takes the object's resolution, or 72 without an object.
        // A value of 100 from 96 to 144 gives 100 * 144 / 96 = 150.
        int32_t f = from > 0 ? from : ObjectResolution(object);
        int32_t t = to > 0 ? to : ObjectResolution(object);
        return RoundDiv(static_cast<int64_t>(value) * t, f);
    });
}

// ---- walk, undo, filter ----

int32_t pgPrepareStyleWalk(KitRef object, int32_t start, KitStyleWalk* walk, int32_t include) {
    if (!walk)
        return 0; // ends a walk; nothing is held
    // Success answers 0, so failure has to be -1, unlike in the calls above.
    return OnObject(object, -1, [&](KitObject& o) {
        PrepareWalk(o, start, *walk, include != 0);
        return 0;
    });
}

int32_t pgWalkNextStyle(KitStyleWalk* walk) {
    if (!walk)
        return -1;
    // The object's ref comes from the walk itself, so the walk must have been set up by
    // pgPrepareStyleWalk. Looking it up on each step makes a step after the object is gone answer
    // -1.
    return OnObject(walk->object, -1, [&](KitObject&) { return WalkNext(*walk); });
}

int32_t pgWalkStyle(KitStyleWalk* walk, int32_t delta) {
    if (!walk)
        return -1;
    return OnObject(walk->object, -1, [&](KitObject&) { return WalkBy(*walk, delta); });
}

KitRef pgPrepareUndo(KitRef object, int32_t verb, void* data) {
    return OnObject<KitRef>(object, 0, [&](KitObject& o) { return PrepareUndo(o, verb, data); });
}

KitRef pgUndo(KitRef object, KitRef record, int32_t redoWanted, int16_t drawMode) {
    return OnObject<KitRef>(
        object, 0, [&](KitObject& o) { return ApplyUndo(o, record, redoWanted != 0, drawMode); });
}

void pgDisposeUndo(KitRef record) {
    RefEntry* e = RefTable::Get().Find(record);
    if (e && e->kind == RefKind::Undo)
        DisposeMemory(record);
}

int32_t pgTranslateChars(KitGlobals* globals, void* bytes, int32_t count, int32_t from,
                         int32_t to) {
    // The globals serve only as a place for the error code and may be null; a failure then shows
    // as 0 alone.
    return Guard(globals, nullptr, 0,
                 [&] { return TranslateChars(static_cast<uint8_t*>(bytes), count, from, to); });
}

int32_t pgMapFontName(KitGlobals* globals, char* name) {
    return Guard(globals, nullptr, 0, [&] {
        // Unlike pgTranslateChars, this needs the globals for the mapping itself. With null there
        // is nowhere to note the code, so the caller just sees 0.
        if (!globals)
            Fail(KIT_ERR_ARGUMENT);
        return MapFontName(globals, name, InstalledFontProbe());
    });
}

} // extern "C"
