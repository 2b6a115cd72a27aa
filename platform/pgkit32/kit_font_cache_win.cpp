// The process's fonts: one HFONT and one metrics record per description, read on the kit's own
// memory DC. At most LiveFontLimit() handles (1,024) live at once; past that the least recently
// used one that no caller was handed is deleted (its metrics stay, the handle is made again on
// use).
#include "kit_font_cache.h"
#include "kit_fonts.h"

#include <windows.h>

#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>

namespace pgkit {

namespace {

int gLiveFonts = 1024;

struct Entry {
    FontMetrics metrics; // first, so that a FontMetrics pointer is the entry
    FontSpec spec;
    // Null while the handle is evicted; Handle makes it again from spec.
    HFONT font = nullptr;
    // Clock tick of the last creation or hand-out; the smallest tick is evicted first.
    uint64_t lastUse = 0;
    // Once set it stays set until Reset, because a caller may still hold the handle.
    bool pinned = false;
};

class GdiFontCache final : public FontSource {
public:
    const FontMetrics* Metrics(const FontSpec& spec) override {
        // The key is the raw bytes of the description, padding and the tail of the face included.
        // This view of the caller's record serves the lookup only; the stored key views the
        // entry's own copy, which lives as long as the index needs it.
        std::string_view key(reinterpret_cast<const char*>(&spec), sizeof spec);
        auto it = index_.find(key);
        if (it != index_.end())
            return &it->second->metrics;
        // A deque keeps its elements in place as it grows at the back, which keeps earlier metrics
        // pointers and index keys valid.
        entries_.emplace_back();
        Entry& e = entries_.back();
        e.spec = spec;
        try {
            Read(e);
            index_.emplace(std::string_view(reinterpret_cast<const char*>(&e.spec), sizeof e.spec),
                           &e);
        } catch (...) {
            // The index insertion is the last step that can throw, so no key refers to the entry
            // removed here. Its handle goes first, which keeps the live count right.
            if (e.font)
                Drop(e);
            entries_.pop_back();
            throw;
        }
        return &e.metrics;
    }

    // The pointer must come from Metrics since the last Reset; it is cast back to its entry.
    intptr_t Handle(const FontMetrics* m, bool pin) override {
        Entry& e = *reinterpret_cast<Entry*>(const_cast<FontMetrics*>(m));
        if (!e.font)
            Create(e);
        e.lastUse = ++clock_;
        e.pinned = e.pinned || pin;
        return reinterpret_cast<intptr_t>(e.font);
    }

    uint32_t Generation() const override { return generation_; }

    void Reset() {
        for (Entry& e : entries_)
            if (e.font)
                Drop(e);
        // The index goes before the entries because its keys view their bytes.
        index_.clear();
        entries_.clear();
        if (dc_)
            DeleteDC(dc_);
        dc_ = nullptr;
        ++generation_;
    }

    int LiveCount() const { return live_; }

private:
    HDC Dc() {
        if (!dc_)
            dc_ = CreateCompatibleDC(nullptr);
        if (!dc_)
            throw std::bad_alloc();
        return dc_;
    }

    void Create(Entry& e) {
        // Repeats because the limit may have been lowered far below the live count. When each live
        // font is pinned, nothing can be evicted and the count goes past the limit.
        while (live_ >= gLiveFonts && EvictOne()) {
        }
        const FontSpec& s = e.spec;
        // A negative height asks GDI for character height; a positive one would mean cell height.
        e.font = CreateFontA(-s.height, 0, 0, 0, s.weight, s.italic, s.underline, s.strikeOut,
                             s.charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             s.pitchAndFamily, s.face);
        if (!e.font)
            throw std::bad_alloc();
        ++live_;
        // Without this stamp a font made just for its metrics would keep tick 0 and be the first
        // evicted.
        e.lastUse = ++clock_;
    }

    void Drop(Entry& e) {
        DeleteObject(e.font);
        e.font = nullptr;
        --live_;
    }

    bool EvictOne() {
        Entry* victim = nullptr;
        for (Entry& e : entries_)
            if (e.font && !e.pinned && (!victim || e.lastUse < victim->lastUse))
                victim = &e;
        if (victim)
            Drop(*victim);
        return victim != nullptr;
    }

    void Read(Entry& e) {
        Create(e);
        HDC dc = Dc();
        HGDIOBJ old = SelectObject(dc, e.font);
        TEXTMETRICA tm;
        INT widths[256];
        BOOL ok = GetTextMetricsA(dc, &tm) && GetCharWidth32A(dc, 0, 255, widths);
        // The font is deselected before any throw, since GDI does not delete an object still
        // selected in a DC and Metrics drops the font on failure.
        SelectObject(dc, old);
        if (!ok)
            throw std::bad_alloc();
        e.metrics.ascent = tm.tmAscent;
        e.metrics.descent = tm.tmDescent;
        e.metrics.leading = tm.tmExternalLeading;
        e.metrics.average = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
        for (int i = 0; i < 256; ++i)
            e.metrics.widths[i] = widths[i];
    }

    std::deque<Entry> entries_;
    std::unordered_map<std::string_view, Entry*> index_;
    HDC dc_ = nullptr;
    uint64_t clock_ = 0;
    uint32_t generation_ = 1;
    int live_ = 0;
};

GdiFontCache& Cache() {
    static GdiFontCache* cache = new GdiFontCache; // lives with the process
    return *cache;
}

} // namespace

FontSource& ProcessFonts() {
    return Cache();
}

void ResetProcessFonts() {
    Cache().Reset();
}

int LiveFontCount() {
    return Cache().LiveCount();
}

int LiveFontLimit() {
    return gLiveFonts;
}

void SetLiveFontLimit(int limit) {
    // Lowering the limit deletes nothing by itself; the next Create evicts down to it.
    gLiveFonts = limit > 1 ? limit : 1;
}

} // namespace pgkit
