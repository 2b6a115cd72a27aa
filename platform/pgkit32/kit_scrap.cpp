// Scraps: copies of a range with their own style, font and paragraph records, and pasting
// them into an object whose records differ.
#include "kit_object.h"

#include "kit_memory.h"

#include <algorithm>

namespace pgkit {

// Fills the scrap's text and runs directly instead of going through Replace. An empty or reversed
// range makes no object and answers 0.
KitRef KitObject::CopyRange(int32_t a, int32_t b) {
    if (a >= b)
        return 0;
    KitRef ref = Create(globals, 0, 0);
    try {
        KitObject& s = From(ref);
        KVec<char> bytes(static_cast<size_t>(b - a), 0, KitAlloc<char>(mem));
        text.CopyOut(a, b - a, bytes.data());
        s.text.Insert(0, bytes.data(), b - a);
        // Grows both run arrays to the size of the text, so that the splices below replace a range
        // that exists.
        s.styles.Inserted(0, b - a);
        s.pars.Inserted(0, b - a);
        KVec<RunEntry> pieces{KitAlloc<RunEntry>(mem)};
        // Style records travel with their fonts into the scrap's own tables.
        for (size_t i = styles.Find(a); i < styles.Count() && styles.StartAt(i) < b; ++i) {
            KitStyle st = tables->styles.At(styles.RecordAt(i));
            st.fontIndex =
                static_cast<uint16_t>(s.tables->fonts.Intern(tables->fonts.At(st.fontIndex)));
            // The first run may begin before the range: with a = 10, runs starting at 4 and 15
            // become pieces at max(4, 10) - 10 = 0 and 15 - 10 = 5.
            pieces.push_back({std::max(styles.StartAt(i), a) - a, s.tables->styles.Intern(st)});
        }
        s.styles.Splice(0, b - a, pieces.data(), pieces.size());
        pieces.clear();
        for (size_t i = pars.Find(a); i < pars.Count() && pars.StartAt(i) < b; ++i)
            pieces.push_back({std::max(pars.StartAt(i), a) - a,
                              s.tables->pars.Intern(tables->pars.At(pars.RecordAt(i)))});
        s.pars.Splice(0, b - a, pieces.data(), pieces.size());
        s.insertStyle = s.styles.RecordFor(0);
    } catch (...) {
        DisposeAny(ref);
        throw;
    }
    return ref;
}

// A negative position replaces the selection; any other is clamped and inserts there without
// removing text. An empty scrap pasted with its styles answers 0 before Replace is reached, so the
// selected text stays.
int32_t KitObject::PasteFrom(KitObject& scrap, int32_t position, bool textOnly, int16_t drawMode) {
    int32_t m = scrap.Size();
    KVec<char> bytes(static_cast<size_t>(m), 0, KitAlloc<char>(mem));
    if (m > 0)
        scrap.text.CopyOut(0, m, bytes.data());
    if (textOnly)
        return InsertBytes(bytes.data(), m, position, drawMode);
    if (m == 0)
        return 0;
    KVec<RunEntry> st{KitAlloc<RunEntry>(mem)}, pr{KitAlloc<RunEntry>(mem)};
    // Maps a font index of the scrap to one in this object's table. UINT32_MAX marks a font not
    // yet interned, so styles sharing a font look it up once.
    KVec<uint32_t> fontMap(scrap.tables->fonts.Count(), UINT32_MAX, KitAlloc<uint32_t>(mem));
    for (size_t i = 0; i < scrap.styles.Count(); ++i) {
        KitStyle s = scrap.tables->styles.At(scrap.styles.RecordAt(i));
        uint32_t& f = fontMap[s.fontIndex];
        if (f == UINT32_MAX)
            f = tables->fonts.Intern(scrap.tables->fonts.At(s.fontIndex));
        s.fontIndex = static_cast<uint16_t>(f);
        st.push_back({scrap.styles.StartAt(i), tables->styles.Intern(s)});
    }
    for (size_t i = 0; i < scrap.pars.Count(); ++i)
        pr.push_back({scrap.pars.StartAt(i),
                      tables->pars.Intern(scrap.tables->pars.At(scrap.pars.RecordAt(i)))});
    InsertRuns runs;
    runs.styles = st.data();
    runs.styleCount = st.size();
    runs.pars = pr.data();
    runs.parCount = pr.size();
    if (position < 0) {
        int32_t p = selStart, r = selEnd - selStart;
        Replace(p, r, bytes.data(), m, 0, &runs, drawMode);
        selStart = selEnd = p + m;
        // The caret continues in the style of the last pasted byte: p = 3 and m = 4 put it at 7
        // and read the record of byte 6. The early return for m == 0 keeps this index from falling
        // before p.
        insertStyle = styles.RecordFor(p + m - 1);
        return 1;
    }
    int32_t p = Clamp(position);
    // Must be taken before the edit, because the selection is moved before the answer is used.
    bool atCaret = selStart == selEnd && selStart == p;
    Replace(p, 0, bytes.data(), m, 0, &runs, drawMode);
    MoveSelectionForInsert(p, m);
    if (atCaret)
        insertStyle = styles.RecordFor(p + m - 1);
    return 1;
}

} // namespace pgkit
