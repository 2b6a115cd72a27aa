// One kit object: text, style and paragraph runs, selection, insertion style and the edit
// primitives that every exported edit, paste and undo goes through.
//
// Invariants (CheckInvariants):
// - text, styles and pars cover the same size; both run arrays satisfy their own invariants.
// - Every style run names a record of tables->styles whose font index names a record of
//   tables->fonts; every paragraph run names a record of tables->pars.
// - 0 <= selStart <= selEnd <= text size; insertStyle names a style record.
// Ownership: the object owns its text view and marker references and one count of its tables.
#pragma once

#include "gap_text.h"
#include "kit_layout.h"
#include "kit_refs.h"
#include "kit_view.h"
#include "record_table.h"
#include "run_array.h"

namespace pgkit {

// The style, font and paragraph records of one object or of several that share them.
struct KitTables {
    explicit KitTables(KitMemGlobals* m) : mem(m), styles(m), fonts(m), pars(m) {}
    KitMemGlobals* mem;
    int32_t refs = 1;
    RecordTable<KitStyle> styles;
    RecordTable<KitFont> fonts;
    RecordTable<KitPar> pars;
};

// Receives every change of an object, for the layout half of the kit.
class KitChangeSink {
public:
    virtual ~KitChangeSink() = default;
    virtual void Replaced(int32_t offset, int32_t removed, int32_t inserted, int16_t drawMode) = 0;
    virtual void FormatChanged(int32_t start, int32_t end, int16_t drawMode) = 0;
    virtual void SelectionChanged(int16_t drawMode) = 0;
};

// Text with its runs over one region, run starts relative to the region start.
struct Snapshot {
    explicit Snapshot(KitMemGlobals* m)
        : text(KitAlloc<char>(m)), styles(KitAlloc<RunEntry>(m)), pars(KitAlloc<RunEntry>(m)) {}
    KVec<char> text;
    KVec<RunEntry> styles;
    KVec<RunEntry> pars;
};

// One replacement: region [at, at + before.text.size()) became after.
struct EditOp {
    explicit EditOp(KitMemGlobals* m) : before(m), after(m) {}
    int32_t at = 0;
    Snapshot before;
    Snapshot after;
};

struct UndoRecord;

// Runs of inserted text, with record indexes already in the target's tables.
struct InsertRuns {
    const RunEntry* styles = nullptr;
    size_t styleCount = 0;
    const RunEntry* pars = nullptr; // paragraphs that end in a break take these records
    size_t parCount = 0;
};

class KitObject;

// Forwards changes to the object's layout and redraws what a nonzero draw mode asks for.
class LayoutSink final : public KitChangeSink {
public:
    explicit LayoutSink(KitObject& o) : o_(o) {}
    void Replaced(int32_t offset, int32_t removed, int32_t inserted, int16_t drawMode) override;
    void FormatChanged(int32_t start, int32_t end, int16_t drawMode) override;
    void SelectionChanged(int16_t drawMode) override;
    // Redraws from the line of offset to the bottom of the visible area.
    void InvalidateFrom(int32_t offset);

private:
    KitObject& o_;
    KitRect lastSelection_{0, 0, 0, 0};
};

class KitObject final : public KitHeld {
public:
    KitObject(KitGlobals* globals, intptr_t window);
    ~KitObject() override;
    void DestroySelf() noexcept override;
    KitObject(const KitObject&) = delete;
    KitObject& operator=(const KitObject&) = delete;

    // Makes and registers an object; answers its reference.
    static KitRef Create(KitGlobals* globals, intptr_t window, uint32_t attributes);
    // The live object of ref; throws KitFailure(reference) otherwise.
    static KitObject& From(KitRef ref);

    int32_t Size() const { return text.Size(); }
    // Range of r (null = the selection), clamped and ordered.
    void Resolve(const select_pair* r, int32_t& a, int32_t& b) const;
    int32_t Clamp(int32_t x) const { return x < 0 ? 0 : (x > Size() ? Size() : x); }

    // The edit primitive: replaces [p, p + r) by m bytes. Without runs the bytes take style.
    // Fails with KIT_ERR_LOCKED while the text view is locked. Records into the capturing
    // undo record. Does not move the selection.
    void Replace(int32_t p, int32_t r, const char* bytes, int32_t m, uint32_t style,
                 const InsertRuns* runs, int16_t drawMode);
    // Puts a snapshot back over [at, at + len) exactly (undo); no paragraph rules.
    void RestoreRegion(int32_t at, int32_t len, const Snapshot& snap, int16_t drawMode);
    void Capture(int32_t a, int32_t b, Snapshot& out) const;

    // Edits with the selection rules of the exported calls.
    int32_t InsertBytes(const char* bytes, int32_t n, int32_t position, int16_t drawMode);
    int32_t InsertKeys(const char* bytes, int32_t n, int32_t position, int16_t modifiers,
                       int16_t drawMode);
    void DeleteRange(int32_t a, int32_t b, int16_t drawMode);
    int32_t PasteFrom(KitObject& scrap, int32_t position, bool textOnly, int16_t drawMode);
    // A new scrap object holding [a, b) with its styles, fonts and paragraph records.
    KitRef CopyRange(int32_t a, int32_t b);

    void SetSelection(int32_t a, int32_t b, int16_t drawMode);
    // The style a caret at c takes: the character before it, the first one at 0.
    uint32_t StyleBefore(int32_t c) const;
    // The paragraph holding p (0 <= p <= size): O(log n) from the layout's paragraph tree,
    // by a scan of the text while the layout does not follow it.
    int32_t ParStart(int32_t p);
    int32_t ParEnd(int32_t p); // end after the break of the paragraph holding p

    void CheckEditable() const;
    void Touched(int32_t a, int32_t b, int16_t drawMode); // format change notice
    int32_t Resolution(bool vertical) const;

    bool CheckInvariants() const;
    size_t Bytes() const;

    KitObjectHead head{};
    KitGlobals* globals;
    KitMemGlobals* mem;
    GapText text;
    RunArray styles;
    RunArray pars;
    KitTables* tables;
    TextLayout lines; // wrapped lines; the layout of the text
    int32_t selStart = 0;
    int32_t selEnd = 0;
    uint32_t insertStyle = 0;
    bool hasTailPar = false; // tailPar is the record of the empty last paragraph
    uint32_t tailPar = 0;
    bool layoutBehind = false; // the text changed and the layout has not heard of it yet
    bool goalValid = false;
    int32_t goal = 0;
    uint32_t stamp = 1;              // bumped by every edit; walks prepared before it end
    KitRef armed = 0;                // undo record waiting for the next edit
    UndoRecord* capturing = nullptr; // undo record of the edit in progress
    KitRef textView = 0;
    KitRef markers = 0;
    text_block block{};
    KitHooks hooks{};
    KitView view;
    LayoutSink layoutSink;
    KitChangeSink* sink = nullptr;

private:
    void VerticalMove(bool down, bool extend);
    void MoveSelectionForInsert(int32_t p, int32_t m);
};

// Default records of a new object.
KitStyle DefaultStyle(const KitGlobals* globals);
KitFont DefaultFont(const KitGlobals* globals);

} // namespace pgkit
