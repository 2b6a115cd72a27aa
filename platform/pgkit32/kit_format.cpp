/*
 * Reads and changes the styles, fonts, paragraph records and tabs of a text range. Setters build a
 * function from an old record index to a new one: it copies the record, applies the masked fields
 * and interns the result, so records shared with other runs are not edited in place. ModifyRuns
 * applies that function across the range, and ModifyPars first widens the range to whole
 * paragraphs. Getters answer the first record and clear from the mask the fields that differ later
 * in the range. Both sides use the same field lists. An empty range works on the insertion style
 * or the caret's paragraph instead of on runs.
 */
#include "kit_format.h"

#include "kit_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pgkit {

namespace {

// One field of a record: where it lies and how many leading bytes of a mask decide it.
struct Field {
    uint16_t off;
    // Bytes copied, compared or cleared as one unit.
    uint16_t size;
    // Equal to size except for the tab list, where the two bytes of the count stand for all that
    // follows them.
    uint16_t test;
};

using Fields = std::vector<Field>;

// The font index must stay first, because SetStyleAndFont tests element 0 to learn whether the
// mask selects it.
const Fields& StyleFields() {
    static const Fields f = [] {
        Fields v;
        v.push_back({offsetof(KitStyle, fontIndex), 2, 2});
        for (uint16_t i = 0; i < 32; ++i)
            v.push_back({static_cast<uint16_t>(offsetof(KitStyle, styles) + 2 * i), 2, 2});
        // The loops walk from one named member to the next in fixed strides, so they depend on the
        // declaration order and on members of exactly that width. A wider member placed in between
        // would be split into fields that apply separately.
        for (uint16_t off = offsetof(KitStyle, ascent); off < offsetof(KitStyle, pointSize);
             off += 2)
            v.push_back({off, 2, 2});
        v.push_back({offsetof(KitStyle, pointSize), 4, 4});
        for (uint16_t off = offsetof(KitStyle, foreColor); off < offsetof(KitStyle, valueA);
             off += 2)
            v.push_back({off, 2, 2});
        for (uint16_t off = offsetof(KitStyle, valueA); off < offsetof(KitStyle, linkValue);
             off += 4)
            v.push_back({off, 4, 4});
        v.push_back({offsetof(KitStyle, linkValue), sizeof(intptr_t), sizeof(intptr_t)});
        v.push_back({offsetof(KitStyle, hfont), sizeof(intptr_t), sizeof(intptr_t)});
        return v;
    }();
    return f;
}

// The name must stay first; SetStyleAndFont tests element 0 for it. A name is one unit: a single
// nonzero mask byte replaces all 64 bytes.
const Fields& FontFields() {
    static const Fields f = [] {
        Fields v;
        v.push_back({offsetof(KitFont, name), 64, 64});
        v.push_back({offsetof(KitFont, alternateName), 64, 64});
        for (uint16_t off = offsetof(KitFont, flags); off < sizeof(KitFont); off += 2)
            v.push_back({off, 2, 2});
        return v;
    }();
    return f;
}

// The tab list must stay last, because SetPar finds it with back().
const Fields& ParFields() {
    static const Fields f = [] {
        Fields v;
        v.push_back({offsetof(KitPar, justification), 2, 2});
        v.push_back({offsetof(KitPar, direction), 2, 2});
        for (uint16_t off = offsetof(KitPar, leftIndent); off < offsetof(KitPar, tabCount);
             off += 4)
            v.push_back({off, 4, 4});
        // The tab count decides the whole list.
        v.push_back({offsetof(KitPar, tabCount), sizeof(KitPar) - offsetof(KitPar, tabCount), 2});
        return v;
    }();
    return f;
}

bool Applies(const uint8_t* mask, const Field& f) {
    // A nonzero byte anywhere in the tested part selects the field, so masks 0x0001 and 0xFFFF act
    // alike.
    for (uint16_t i = 0; i < f.test; ++i)
        if (mask[f.off + i])
            return true;
    return false;
}

template <class T> void ApplyMasked(T& base, const T& value, const T& mask, const Fields& fs) {
    auto* b = reinterpret_cast<uint8_t*>(&base);
    auto* v = reinterpret_cast<const uint8_t*>(&value);
    auto* m = reinterpret_cast<const uint8_t*>(&mask);
    // Fields are copied whole, not merged bit by bit: a mask of 0x00FF on a two-byte field still
    // replaces both bytes.
    for (const Field& f : fs)
        if (Applies(m, f))
            std::memcpy(b + f.off, v + f.off, f.size);
}

template <class T> void NarrowMask(const T& first, const T& other, T& mask, const Fields& fs) {
    auto* a = reinterpret_cast<const uint8_t*>(&first);
    auto* o = reinterpret_cast<const uint8_t*>(&other);
    auto* m = reinterpret_cast<uint8_t*>(&mask);
    // Bytes are only cleared here, so the caller fills the mask with 0xFF first and may then call
    // once per further record. Each is compared with the first, which is enough to show that all
    // agree.
    for (const Field& f : fs)
        if (std::memcmp(a + f.off, o + f.off, f.size) != 0)
            std::memset(m + f.off, 0, f.size);
}

bool IsCaret(const KitObject& o, const select_pair* r, int32_t a, int32_t b) {
    // With no range given, an empty result is taken as the caret. A given range must also lie
    // exactly on the object's own empty selection.
    return a == b && (!r || (o.selStart == o.selEnd && o.selStart == a));
}

// Records of the touched paragraphs' runs, or of the caret's paragraph.
uint32_t CaretPar(const KitObject& o, int32_t a) {
    // True for an empty text or a position after a final byte 13: a last paragraph with no
    // characters, whose record may be kept in tailPar instead of a run.
    bool emptyTail = a == o.Size() && (a == 0 || o.text.At(a - 1) == 13);
    if (emptyTail && o.hasTailPar)
        return o.tailPar;
    return o.pars.RecordFor(a);
}

// Cuts the range at run borders and maps each piece. With runs starting at 0 and 10, the range [4,
// 12) gives pieces starting at 4 and 10. The pieces are gathered before the single Splice, so the
// loop reads unchanged runs, and a map that fails leaves them as they were.
template <class F> void ModifyRuns(KitObject& o, RunArray& runs, int32_t a, int32_t b, F map) {
    KVec<RunEntry> pieces{KitAlloc<RunEntry>(o.mem)};
    for (size_t i = runs.Find(a); i < runs.Count() && runs.StartAt(i) < b; ++i)
        pieces.push_back({std::max(runs.StartAt(i), a), map(runs.RecordAt(i))});
    runs.Splice(a, b, pieces.data(), pieces.size());
}

// Rewrites either form of name as length-prefixed and zero-padded, at most 63 characters. The zero
// tail matters because names are compared over all 64 bytes.
void NormalizeName(uint8_t* name, bool cString) {
    size_t len = cString ? strnlen(reinterpret_cast<const char*>(name), 64) : name[0];
    if (len > 63)
        len = 63;
    // Built aside because a C string moves up one byte to make room for its length: "Arial"
    // becomes 5 followed by the letters.
    uint8_t tmp[64] = {};
    tmp[0] = static_cast<uint8_t>(len);
    std::memcpy(tmp + 1, cString ? name : name + 1, len);
    std::memcpy(name, tmp, 64);
}

void NormalizeTabs(KitPar& p) {
    // Checked before the count is used as a bound for the sort and the clearing.
    if (p.tabCount < 0 || p.tabCount > KIT_MAX_TABS)
        Fail(KIT_ERR_ARGUMENT);
    std::stable_sort(p.tabs, p.tabs + p.tabCount,
                     [](const KitTab& x, const KitTab& y) { return x.position < y.position; });
    // Tab lists are compared as whole byte blocks, so leftovers in unused slots would make equal
    // lists differ.
    std::memset(p.tabs + p.tabCount, 0, sizeof(KitTab) * (KIT_MAX_TABS - p.tabCount));
    p.reserved = 0;
}

// A tab at an existing position is replaced, which keeps the order and works even on a full list.
// Only a new position needs a free slot and a new sort.
void PutTab(KitPar& p, const KitTab& t) {
    for (int i = 0; i < p.tabCount; ++i) {
        if (p.tabs[i].position == t.position) {
            p.tabs[i] = t;
            return;
        }
    }
    if (p.tabCount >= KIT_MAX_TABS)
        Fail(KIT_ERR_ARGUMENT);
    p.tabs[p.tabCount++] = t;
    NormalizeTabs(p);
}

void RemoveTab(KitPar& p, int32_t position) {
    for (int i = 0; i < p.tabCount; ++i) {
        if (p.tabs[i].position == position) {
            // Removing index 1 of 3 moves one record down. The count drops before NormalizeTabs,
            // so the vacated last slot is cleared. A position that is not in the list is ignored.
            std::memmove(p.tabs + i, p.tabs + i + 1, sizeof(KitTab) * (p.tabCount - i - 1));
            --p.tabCount;
            NormalizeTabs(p);
            return;
        }
    }
}

// Paragraph records touched by [a, b) (the caret's paragraph when empty).
std::vector<uint32_t> TouchedPars(const KitObject& o, const select_pair* r) {
    int32_t a, b;
    o.Resolve(r, a, b);
    std::vector<uint32_t> out;
    if (a == b) {
        out.push_back(CaretPar(o, a));
        return out;
    }
    // Gives one index per run, so the same record can appear more than once.
    for (size_t i = o.pars.Find(a); i < o.pars.Count() && o.pars.StartAt(i) < b; ++i)
        out.push_back(o.pars.RecordAt(i));
    return out;
}

template <class F> void ModifyPars(KitObject& o, const select_pair* r, F map, int16_t drawMode) {
    int32_t a, b;
    o.Resolve(r, a, b);
    int32_t s = o.ParStart(a);
    // The end is exclusive, so its paragraph is found from b - 1. In "ab", byte 13, "cd", the
    // range [0, 3) covers the first paragraph only; looking up 3 would take in the second as well.
    int32_t e = a == b ? o.ParEnd(a) : o.ParEnd(b - 1);
    if (s == e) { // the empty last paragraph keeps its record aside until text arrives
        o.tailPar = map(CaretPar(o, s));
        o.hasTailPar = true;
        return;
    }
    ModifyRuns(o, o.pars, s, e, map);
    o.Touched(s, e, drawMode);
}

} // namespace

// Brings a caller's font record into the stored form. Only the main name can be a C string; the
// alternate name is read as length-prefixed in either case.
void NormalizeFont(KitFont& f, const KitGlobals* g, bool nameApplies) {
    bool cString = (f.flags & KIT_FONT_C_STRING) != 0;
    NormalizeName(f.name, cString);
    NormalizeName(f.alternateName, false);
    // The name is now length-prefixed, and a flag left set would make a later pass read the length
    // byte as text.
    f.flags &= static_cast<uint16_t>(~KIT_FONT_C_STRING);
    // An empty name turns into the default font only if the mask will use it.
    if (nameApplies && f.name[0] == 0) {
        std::memcpy(f.name, g->defaultFont, 64);
        NormalizeName(f.name, false);
    }
}

// Answers the index of the first record in the range. With any set, the mask stays full and later
// runs are not looked at.
int32_t GetStyle(KitObject& o, const select_pair* r, KitStyle* style, KitStyle* mask, bool any) {
    if (!style)
        Fail(KIT_ERR_ARGUMENT);
    int32_t a, b;
    o.Resolve(r, a, b);
    uint32_t idx;
    if (a == b) {
        // The caret has a style of its own for text to be typed; another empty range takes the
        // style before it.
        idx = IsCaret(o, r, a, b) ? o.insertStyle : o.StyleBefore(a);
        *style = o.tables->styles.At(idx);
        // Fills the caller's copy; the stored record keeps its zeros.
        o.lines.FillMetrics(idx, *style);
        if (mask)
            std::memset(mask, 0xFF, sizeof *mask);
        return static_cast<int32_t>(idx);
    }
    size_t i = o.styles.Find(a);
    idx = o.styles.RecordAt(i);
    *style = o.tables->styles.At(idx);
    o.lines.FillMetrics(idx, *style);
    if (mask) {
        std::memset(mask, 0xFF, sizeof *mask);
        if (!any)
            for (++i; i < o.styles.Count() && o.styles.StartAt(i) < b; ++i)
                NarrowMask(*style, o.tables->styles.At(o.styles.RecordAt(i)), *mask, StyleFields());
    }
    return static_cast<int32_t>(idx);
}

int32_t GetFont(KitObject& o, const select_pair* r, KitFont* font, KitFont* mask, bool any) {
    if (!font)
        Fail(KIT_ERR_ARGUMENT);
    int32_t a, b;
    o.Resolve(r, a, b);
    uint32_t first;
    if (a == b) {
        first =
            o.tables->styles.At(IsCaret(o, r, a, b) ? o.insertStyle : o.StyleBefore(a)).fontIndex;
    } else {
        first = o.tables->styles.At(o.styles.RecordFor(a)).fontIndex;
    }
    *font = o.tables->fonts.At(first);
    if (mask) {
        std::memset(mask, 0xFF, sizeof *mask);
        if (a < b && !any) {
            for (size_t i = o.styles.Find(a) + 1; i < o.styles.Count() && o.styles.StartAt(i) < b;
                 ++i) {
                uint32_t f = o.tables->styles.At(o.styles.RecordAt(i)).fontIndex;
                // Runs with the same font index share one record and cannot narrow the mask.
                if (f != first)
                    NarrowMask(*font, o.tables->fonts.At(f), *mask, FontFields());
            }
        }
    }
    return static_cast<int32_t>(first);
}

int32_t GetPar(KitObject& o, const select_pair* r, KitPar* par, KitPar* mask, bool any) {
    if (!par)
        Fail(KIT_ERR_ARGUMENT);
    // For an empty range this holds just the caret's paragraph, so the mask stays full.
    std::vector<uint32_t> recs = TouchedPars(o, r);
    *par = o.tables->pars.At(recs[0]);
    if (mask) {
        std::memset(mask, 0xFF, sizeof *mask);
        if (!any)
            for (size_t i = 1; i < recs.size(); ++i)
                NarrowMask(*par, o.tables->pars.At(recs[i]), *mask, ParFields());
    }
    return static_cast<int32_t>(recs[0]);
}

void SetStyleAndFont(KitObject& o, const select_pair* r, const KitStyle* style,
                     const KitStyle* styleMask, const KitFont* font, const KitFont* fontMask,
                     int16_t drawMode) {
    bool doStyle = style && styleMask;
    bool doFont = font && fontMask;
    // The index matters only if the mask selects it. It is checked before any run changes, because
    // the map uses it to look up a font.
    if (doStyle && Applies(reinterpret_cast<const uint8_t*>(styleMask), StyleFields()[0]) &&
        style->fontIndex >= o.tables->fonts.Count())
        Fail(KIT_ERR_ARGUMENT);
    // Normalized once in a copy, which leaves the caller's record alone and serves each run.
    KitFont fv{};
    if (doFont) {
        fv = *font;
        NormalizeFont(fv, o.globals,
                      Applies(reinterpret_cast<const uint8_t*>(fontMask), FontFields()[0]));
    }
    // The style goes first, so font fields apply to the font the style has just chosen. If the
    // style selects font 3 and the font mask sets a name, a copy of font 3 gets that name and is
    // interned, and the style then takes the resulting index.
    auto map = [&](uint32_t old) -> uint32_t {
        KitStyle s = o.tables->styles.At(old);
        if (doStyle)
            ApplyMasked(s, *style, *styleMask, StyleFields());
        // Metrics and the handle are filled in records handed out, never kept.
        s.hfont = 0;
        // These are in the style field list, so a record from GetStyle handed back with a full
        // mask would otherwise store its measured values.
        s.ascent = s.descent = s.leading = s.charWidth = 0;
        if (doFont) {
            KitFont f = o.tables->fonts.At(s.fontIndex);
            ApplyMasked(f, fv, *fontMask, FontFields());
            uint32_t fi = o.tables->fonts.Intern(f);
            // The style record keeps the index in 16 bits; 65536 would turn into 0 and select
            // another font.
            if (fi > 0xFFFF)
                Fail(KIT_ERR_MEMORY);
            s.fontIndex = static_cast<uint16_t>(fi);
        }
        return o.tables->styles.Intern(s);
    };
    int32_t a, b;
    o.Resolve(r, a, b);
    // At the caret just the style for coming text changes, and an empty range elsewhere changes
    // nothing.
    if (a == b) {
        if (IsCaret(o, r, a, b))
            o.insertStyle = map(o.insertStyle);
        return;
    }
    ModifyRuns(o, o.styles, a, b, map);
    o.Touched(a, b, drawMode);
}

void SetPar(KitObject& o, const select_pair* r, const KitPar* par, const KitPar* mask,
            int16_t drawMode) {
    if (!par || !mask)
        Fail(KIT_ERR_ARGUMENT);
    KitPar pv = *par;
    // The tabs are validated only if the mask selects them, so a caller who leaves them out need
    // not fill in a count. The work is on a copy because normalizing sorts the list.
    bool tabs = Applies(reinterpret_cast<const uint8_t*>(mask), ParFields().back());
    if (tabs)
        NormalizeTabs(pv);
    auto map = [&](uint32_t old) {
        KitPar p = o.tables->pars.At(old);
        ApplyMasked(p, pv, *mask, ParFields());
        return o.tables->pars.Intern(p);
    };
    ModifyPars(o, r, map, drawMode);
}

void SetTab(KitObject& o, const select_pair* r, const KitTab& tab, int16_t drawMode) {
    auto map = [&](uint32_t old) {
        KitPar p = o.tables->pars.At(old);
        PutTab(p, tab);
        return o.tables->pars.Intern(p);
    };
    ModifyPars(o, r, map, drawMode);
}

// Without masks the block replaces the whole tab list, and an empty block clears it. With masks
// each entry is an edit: nonzero puts the tab, zero removes the one at its position, and the other
// tabs stay.
void SetTabList(KitObject& o, const select_pair* r, KitRef tabs, KitRef masks, int16_t drawMode) {
    BlockHeld& tb = BlockOf(tabs);
    if (tb.recordSize != sizeof(KitTab))
        Fail(KIT_ERR_ARGUMENT);
    const KitTab* list = reinterpret_cast<const KitTab*>(tb.bytes.data());
    const int32_t* flags = nullptr;
    if (masks) {
        BlockHeld& mb = BlockOf(masks);
        if (mb.recordSize != 4 || mb.count != tb.count)
            Fail(KIT_ERR_ARGUMENT);
        flags = reinterpret_cast<const int32_t*>(mb.bytes.data());
    }
    // With masks the block may be longer than a tab list, since removals take no slot; PutTab then
    // checks the limit for each addition.
    if (!flags && tb.count > KIT_MAX_TABS)
        Fail(KIT_ERR_ARGUMENT);
    auto map = [&](uint32_t old) {
        KitPar p = o.tables->pars.At(old);
        if (!flags) {
            p.tabCount = static_cast<int16_t>(tb.count);
            std::memcpy(p.tabs, list, sizeof(KitTab) * static_cast<size_t>(tb.count));
            NormalizeTabs(p);
        } else {
            // Edits run in block order, so a removal ahead of an addition frees a slot in a full
            // list.
            for (int32_t i = 0; i < tb.count; ++i) {
                if (flags[i])
                    PutTab(p, list[i]);
                else
                    RemoveTab(p, list[i].position);
            }
        }
        return o.tables->pars.Intern(p);
    };
    ModifyPars(o, r, map, drawMode);
}

// Collects the tabs of the touched paragraphs, one per position and sorted. The optional masks
// tell which tabs all those paragraphs share.
int32_t GetTabList(KitObject& o, const select_pair* r, KitRef tabs, KitRef masks) {
    BlockHeld& tb = BlockOf(tabs);
    if (tb.recordSize != sizeof(KitTab))
        Fail(KIT_ERR_ARGUMENT);
    BlockHeld* mb = masks ? &BlockOf(masks) : nullptr;
    if (mb && mb->recordSize != 4)
        Fail(KIT_ERR_ARGUMENT);
    std::vector<uint32_t> recs = TouchedPars(o, r);
    std::vector<KitTab> all;
    for (uint32_t rec : recs) {
        const KitPar& p = o.tables->pars.At(rec);
        for (int i = 0; i < p.tabCount; ++i) {
            bool seen = false;
            // The first tab met at a position is the one listed. If two paragraphs have different
            // tabs at 720, one entry results and its mask is 0.
            for (const KitTab& t : all)
                seen = seen || t.position == p.tabs[i].position;
            if (!seen)
                all.push_back(p.tabs[i]);
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const KitTab& x, const KitTab& y) { return x.position < y.position; });
    int32_t n = static_cast<int32_t>(all.size());
    // Resized before the data pointer is taken, since growing may move the bytes.
    tb.Resize(tabs, n);
    if (n > 0)
        std::memcpy(tb.bytes.data(), all.data(), sizeof(KitTab) * all.size());
    if (mb) {
        mb->Resize(masks, n);
        int32_t* out = reinterpret_cast<int32_t*>(mb->bytes.data());
        for (int32_t k = 0; k < n; ++k) {
            bool everywhere = true;
            for (uint32_t rec : recs) {
                const KitPar& p = o.tables->pars.At(rec);
                bool has = false;
                // The whole tab must match here, not just its position as in the collection above.
                for (int i = 0; i < p.tabCount; ++i)
                    has = has || std::memcmp(&p.tabs[i], &all[k], sizeof(KitTab)) == 0;
                everywhere = everywhere && has;
            }
            out[k] = everywhere ? 1 : 0;
        }
    }
    return n;
}

} // namespace pgkit
