/*
 * Breaks an object's text into paragraphs and lines and converts between offsets, line numbers and
 * points. Changes to text, exclusions, page area or fonts only mark paragraphs dirty; the next
 * query goes through Ensure, which brings geometry and sums up to date and lays the dirty
 * paragraphs out with LayoutPass. Vertical places are kept as flow, one coordinate that runs
 * through the page rectangles in turn, and Map turns flow into a page position. Three trees hold
 * running sums of paragraph lengths, heights and line counts and must agree with pars_ while
 * treesValid_ is set. A layout that throws marks its state lost, and the next query rebuilds it
 * from the text.
 */
#include "kit_layout.h"

#include "kit_memory.h"
#include "kit_object.h"

#include <algorithm>
#include <cstring>

namespace pgkit {

namespace {

constexpr uint8_t kCR = 13;
constexpr uint8_t kTab = 9;
// With both ends held to this limit, the difference of two coordinates is at most 2^30 and fits an
// int32_t.
constexpr int64_t kCoordLimit = int64_t(1) << 29;
constexpr int32_t kMaxLineHeight = 1 << 20;
constexpr int kMaxLayoutPasses = 8;

// Justification codes of a paragraph record.
bool IsCentre(int16_t j) {
    return j == 1;
}
bool IsRight(int16_t j) {
    // Codes 2 and 5 both set lines flush right. A code that none of these three tests accepts
    // leaves the line at the left edge of its segment.
    return j == 2 || j == 5;
}
bool IsFull(int16_t j) {
    return j == 3;
}

// Clamps a rectangle to the coordinate limit and makes it at least one unit high and wide: top 10
// with bottom 10 becomes 10 to 11. Map divides by the summed heights of the rectangles, so a
// height of zero must not get through.
KitRect Sanitize(const KitRect& r) {
    KitRect s;
    s.top = static_cast<int32_t>(std::clamp<int64_t>(r.top, -kCoordLimit, kCoordLimit));
    s.left = static_cast<int32_t>(std::clamp<int64_t>(r.left, -kCoordLimit, kCoordLimit));
    s.bottom = static_cast<int32_t>(std::clamp<int64_t>(r.bottom, -kCoordLimit, kCoordLimit));
    s.right = static_cast<int32_t>(std::clamp<int64_t>(r.right, -kCoordLimit, kCoordLimit));
    if (s.bottom <= s.top)
        s.bottom = s.top + 1;
    if (s.right <= s.left)
        s.right = s.left + 1;
    return s;
}

// Division rounded towards minus infinity, where C++ rounds towards zero. For -150 / 100 the
// quotient is -1 with remainder -50, the signs differ, and the result is -2; points above the
// first page thus get a negative page number instead of page 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// A half-open horizontal stretch of a line band, in page coordinates, that text may fill.
struct Segment {
    int64_t left;
    int64_t right;
};

} // namespace

// FillSegment may end a line just after a byte for which this is true. Below 128 that is
// everything but digits and ASCII letters, so spaces, tabs and hyphens count; from 128 up only the
// listed bytes do, and the rest are treated as parts of words.
bool TextLayout::IsSeparatorByte(uint8_t c) {
    static const uint8_t kPunct1252[] = {0x82, 0x84, 0x85, 0x86, 0x87, 0x89, 0x8B, 0x91,
                                         0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x9B, 0xA0,
                                         0xA1, 0xA6, 0xA7, 0xAB, 0xB6, 0xB7, 0xBB, 0xBF};
    if (c < 128)
        return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    return std::find(std::begin(kPunct1252), std::end(kPunct1252), c) != std::end(kPunct1252);
}

TextLayout::TextLayout(KitObject& object)
    : o_(object), pars_(KitAlloc<ParLayout>(object.mem)), lengths_(object.mem),
      heights_(object.mem), lineCounts_(object.mem), rects_(KitAlloc<KitRect>(object.mem)),
      rectFlow_(KitAlloc<int64_t>(object.mem)), exclusions_(object.mem),
      meeting_(KitAlloc<uint32_t>(object.mem)), attachedHere_(KitAlloc<uint32_t>(object.mem)),
      placed_(KitAlloc<Placed>(object.mem)), moved_(KitAlloc<KitRect>(object.mem)),
      faces_(KitAlloc<RunFace>(object.mem)), faceValid_(KitAlloc<uint8_t>(object.mem)),
      adv_(KitAlloc<int32_t>(object.mem)), runStyle_(KitAlloc<uint32_t>(object.mem)) {
    // Even an empty text has one paragraph. Code below relies on this when it takes pars_.size() -
    // 1.
    pars_.emplace_back(object.mem);
    // The dirty range is inclusive and is empty when dirtyLo_ > dirtyHi_, so 0 to 0 makes the
    // first query lay out paragraph 0.
    dirtyLo_ = 0;
    dirtyHi_ = 0;
}

// ---- paragraphs and changes ----

void TextLayout::RebuildTrees() {
    size_t n = pars_.size();
    // Entries before treesFrom_ are still right and are not read again, so an edit near the end of
    // a long text costs little.
    lengths_.Rebuild(treesFrom_, n, [&](size_t i) { return pars_[i].length; });
    heights_.Rebuild(treesFrom_, n, [&](size_t i) { return pars_[i].height; });
    lineCounts_.Rebuild(treesFrom_, n,
                        [&](size_t i) { return static_cast<int64_t>(pars_[i].lines.size()); });
    // Set after the three trees are done: if one of them throws, the trees still count as stale
    // and the next caller rebuilds them from the same treesFrom_.
    treesValid_ = true;
    treesFrom_ = SIZE_MAX;
}

// Answers the paragraph around offset as a half-open range, or false when the layout cannot vouch
// for it, in which case the caller has to look at the text itself.
bool TextLayout::ParagraphBounds(int32_t offset, int32_t& start, int32_t& end) {
    if (lost_)
        return false;
    if (!treesValid_) {
        // A hook may ask in the middle of a layout pass; the trees are not rebuilt under the pass
        // that is using them.
        if (inLayout_)
            return false;
        try {
            RebuildTrees();
        } catch (...) {
            return false; // out of memory: the caller scans the text instead
        }
    }
    // A differing total means the text has changed and the lengths do not describe it yet.
    if (lengths_.Total() != o_.Size())
        return false;
    size_t par = lengths_.Find(offset);
    start = static_cast<int32_t>(lengths_.Before(par));
    end = start + pars_[par].length;
    return true;
}

int32_t TextLayout::ParOf(int32_t offset) const {
    return static_cast<int32_t>(lengths_.Find(offset));
}

// Sets the flag on paragraphs a to b and widens the dirty range to cover them. The range is a
// hull, so the flags decide: marking 2 to 3 and then 7 gives the range 2 to 7, while 4 to 6 keep
// their flags and are laid out again only if they move somewhere that matters.
void TextLayout::MarkDirty(size_t a, size_t b) {
    if (pars_.empty())
        return;
    b = std::min(b, pars_.size() - 1);
    for (size_t i = a; i <= b; ++i)
        pars_[i].dirty = true;
    if (dirtyLo_ > dirtyHi_) {
        dirtyLo_ = a;
        dirtyHi_ = b;
    } else {
        dirtyLo_ = std::min(dirtyLo_, a);
        dirtyHi_ = std::max(dirtyHi_, b);
    }
}

void TextLayout::DirtyAll() {
    MarkDirty(0, pars_.size() - 1);
}

void TextLayout::Dirty(int32_t start, int32_t end) {
    if (lost_)
        return; // everything is laid out again anyway
    if (!treesValid_)
        RebuildTrees();
    start = o_.Clamp(start);
    end = std::max(start, o_.Clamp(end));
    // The paragraph that holds end is marked too. In a text of "ab", CR, "cd", the range 0 to 3
    // marks both paragraphs, because offset 3 is the start of the second.
    MarkDirty(static_cast<size_t>(ParOf(start)), static_cast<size_t>(ParOf(end)));
}

// Has to be called after the text has changed and before the lengths follow. It updates the
// paragraph lengths around the change, marks those paragraphs dirty and moves attached exclusions
// along.
void TextLayout::Replaced(int32_t offset, int32_t removed, int32_t inserted) {
    if (!treesValid_)
        RebuildTrees();
    // The sums must still describe the old text. If the new size is 100 after 8 bytes replaced 5,
    // the total has to be 97; with another total the paragraphs cannot be patched and are found
    // afresh.
    if (lost_ || lengths_.Total() != int64_t(o_.Size()) - inserted + removed) {
        Rescan();
        return;
    }
    size_t n = pars_.size();
    size_t pa = static_cast<size_t>(ParOf(offset));
    // Taking the paragraph at the end of the removed range brings in the one that joins when a CR
    // goes. Removing the CR from "ab", CR, "cd" gives pa 0 and pb 1, and the region becomes a
    // single piece of 4 bytes.
    size_t pb = static_cast<size_t>(ParOf(offset + removed));
    int32_t delta = inserted - removed;
    if (pa == pb) {
        // Within one paragraph and no CR typed: only its length changes (typing stays
        // independent of the paragraph's size).
        bool breaks = false;
        for (int32_t i = offset; i < offset + inserted && !breaks; ++i)
            breaks = static_cast<uint8_t>(o_.text.At(i)) == kCR;
        if (!breaks) {
            lengths_.Add(pa, delta);
            pars_[pa].length += delta;
            MarkDirty(pa, pa);
            MoveAttachments(offset, removed, inserted);
            return;
        }
    }
    int64_t regionStart = lengths_.Before(pa);
    // The old end of paragraph pb, moved by the change in size so that it can index the new text.
    int64_t regionEnd = lengths_.Before(pb) + pars_[pb].length + inserted - removed;
    bool final = pb == n - 1;

    // New paragraph lengths of the region, split after each CR.
    KVec<int32_t> pieces{KitAlloc<int32_t>(o_.mem)};
    int64_t from = regionStart;
    for (int64_t i = regionStart; i < regionEnd; ++i) {
        if (static_cast<uint8_t>(o_.text.At(static_cast<int32_t>(i))) == kCR) {
            pieces.push_back(static_cast<int32_t>(i + 1 - from));
            from = i + 1;
        }
    }
    // The text after the last CR is a paragraph even when it is empty: a final region of "ab", CR
    // yields pieces of 3 and 0. Elsewhere the region ends in a CR and leaves nothing over.
    if (final || from < regionEnd)
        pieces.push_back(static_cast<int32_t>(regionEnd - from));
    int64_t heightSum = 0;
    for (size_t i = pa; i <= pb; ++i)
        heightSum += pars_[i].height;

    size_t oldCount = pb - pa + 1, newCount = pieces.size();
    // With the count unchanged the paragraphs keep their numbers, so lengths and tree entries are
    // patched and the trees stay valid.
    if (newCount == oldCount) {
        for (size_t k = 0; k < newCount; ++k) {
            ParLayout& p = pars_[pa + k];
            lengths_.Add(pa + k, pieces[k] - p.length);
            p.length = pieces[k];
        }
    } else {
        // What can run out of memory, the new paragraphs and the room for them, comes before the
        // first change to pars_, so a throw here leaves the list whole.
        KVec<ParLayout> fresh{KitAlloc<ParLayout>(o_.mem)};
        fresh.reserve(newCount);
        for (size_t k = 0; k < newCount; ++k) {
            fresh.emplace_back(o_.mem);
            fresh.back().length = pieces[k];
        }
        // The first new paragraph takes over the height of the replaced ones, so the layout pass
        // sees by how much the text below moves. Two paragraphs of 20 merged start as one of 40;
        // if it is laid out at 20, the shift is -20.
        fresh[0].height = static_cast<int32_t>(std::min<int64_t>(heightSum, INT32_MAX));
        // Grown geometrically: a text read paragraph by paragraph appends one each time.
        size_t need = n - oldCount + newCount;
        if (pars_.capacity() < need)
            pars_.reserve(std::max(need, pars_.capacity() * 2));
        // Nothing below fails.
        pars_.erase(pars_.begin() + static_cast<ptrdiff_t>(pa),
                    pars_.begin() + static_cast<ptrdiff_t>(pb + 1));
        pars_.insert(pars_.begin() + static_cast<ptrdiff_t>(pa),
                     std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        treesValid_ = false;
        treesFrom_ = std::min(treesFrom_, pa); // paragraphs before pa keep their sums
        ptrdiff_t shift = static_cast<ptrdiff_t>(newCount) - static_cast<ptrdiff_t>(oldCount);
        if (dirtyLo_ <= dirtyHi_) {
            // Turns an old paragraph number into a new one. With paragraphs 2 to 4 merged into
            // one, pa is 2 and shift is -2: old 7 becomes 5, old 4 becomes 2, and old 1 stays.
            auto moved = [&](size_t i) {
                if (i > pb)
                    return static_cast<size_t>(static_cast<ptrdiff_t>(i) + shift);
                return std::min(i, pa + newCount - 1);
            };
            dirtyLo_ = moved(dirtyLo_);
            dirtyHi_ = moved(dirtyHi_);
        }
    }
    MarkDirty(pa, pa + newCount - 1);

    MoveAttachments(offset, removed, inserted);
}

void TextLayout::MoveAttachments(int32_t offset, int32_t removed, int32_t inserted) {
    // Attached paragraphs move with the text; a deleted one falls to the deletion point.
    // Both steps keep the offsets' order, so the attachment index follows in place.
    int32_t delta = inserted - removed;
    // With 5 bytes at offset 10 replaced by 2, an attachment at 20 moves to 17, one at 12 falls to
    // 10, and one at 10 stays. Because of the test p > offset, text inserted right at a
    // paragraph's start leaves that paragraph's exclusions attached to it.
    exclusions_.MoveAttached([&](int32_t p) {
        if (p >= offset + removed && p > offset)
            p += delta; // after the change
        else if (p > offset)
            p = offset; // inside the deleted range
        p = o_.Clamp(p);
        // Still a paragraph start unless the break before it went.
        if (p > 0 && static_cast<uint8_t>(o_.text.At(p - 1)) != kCR)
            p = o_.ParStart(p);
        return p;
    });
}

void TextLayout::DirtyBand(int64_t top, int64_t bottom) {
    // Whenever the flow cannot be read, everything is looked at again. Inside a layout pass
    // (a hook changing exclusions) the paragraphs ahead are laid out in this pass, those
    // behind in the next.
    if (!DirtyBandNow(top, bottom))
        DirtyAll();
}

// Marks the paragraphs whose flow lies in the page band from top to bottom. Answers false, also
// when memory runs out, if it could not work them out; the callers then mark everything.
bool TextLayout::DirtyBandNow(int64_t top, int64_t bottom) {
    if (lost_ || rects_.empty() || pars_.empty() || (inLayout_ && !treesValid_))
        return false;
    try {
        if (!treesValid_)
            RebuildTrees();
        if (lengths_.Total() != o_.Size())
            return false;
        KVec<int64_t> ranges{KitAlloc<int64_t>(o_.mem)};
        // The list comes back as pairs of start and exclusive end, one pair for each piece of a
        // page rectangle the band crosses.
        FlowRanges(top, bottom, ranges);
        for (size_t r = 0; r + 1 < ranges.size(); r += 2) {
            int64_t lo = ranges[r], hi = ranges[r + 1];
            if (lo >= heights_.Total() && heights_.Total() > 0)
                lo = heights_.Total() - 1; // below the text: its last paragraph
            size_t a = heights_.Find(lo), b = heights_.Find(std::max(lo, hi - 1));
            MarkDirty(a > 0 ? a - 1 : 0, b);
        }
        return true;
    } catch (...) {
        return false;
    }
}

// A negative par belongs to an exclusion with no paragraph, which leaves nothing to mark. Where
// the paragraph cannot be found, the whole text is marked instead.
void TextLayout::DirtyAttached(int32_t par) {
    if (par < 0)
        return;
    if (lost_ || (inLayout_ && !treesValid_)) {
        DirtyAll();
        return;
    }
    try {
        if (!treesValid_)
            RebuildTrees();
        if (lengths_.Total() != o_.Size()) {
            DirtyAll();
            return;
        }
        size_t p = static_cast<size_t>(ParOf(o_.Clamp(par)));
        MarkDirty(p, p);
    } catch (...) {
        DirtyAll();
    }
}

void TextLayout::InsertExclusion(size_t at, const KitExclusion& e) {
    exclusions_.Insert(at, e);
    // The exclusions behind the new one have each moved up by one number.
    Renumbered(at + 1);
    DirtyRect(e.rect);
    DirtyAttached(e.attachedPar);
}

void TextLayout::Renumbered(size_t from) {
    // CanWrap answers by number: the lines beside every exclusion numbered anew may change.
    if (from < exclusions_.size() && o_.hooks.canWrap)
        DirtyAll();
}

// Lines beside the old place regain room and lines beside the new one lose it, so both bands are
// marked. An identical rectangle marks nothing, which spares a layout when a caller sets the same
// place again.
void TextLayout::ReplaceExclusion(size_t i, const KitRect& rect) {
    const KitRect old = exclusions_[i].rect;
    if (std::memcmp(&old, &rect, sizeof rect) == 0)
        return;
    exclusions_.SetRect(i, rect);
    DirtyRect(old);
    DirtyRect(rect);
}

void TextLayout::RemoveExclusion(size_t i) {
    // Copied first, because the marking below needs the rectangle and paragraph after the entry is
    // gone.
    const KitExclusion old = exclusions_[i];
    exclusions_.Remove(i);
    Renumbered(i);
    DirtyRect(old.rect);
    DirtyAttached(old.attachedPar);
}

// Exclusions are placed while their paragraph is laid out, so the new paragraph has to be dirty
// for the placing to happen, and the one that gave the exclusion up is looked at again as well.
void TextLayout::AttachExclusion(size_t i, int32_t par) {
    const KitExclusion old = exclusions_[i];
    exclusions_.SetAttached(i, par);
    DirtyAttached(old.attachedPar);
    DirtyAttached(par);
    DirtyRect(old.rect);
}

// ---- geometry ----

const KVec<KitRect>& TextLayout::FlowRects() {
    RefreshGeometry();
    return rects_;
}

void TextLayout::RefreshGeometry() {
    // Without a page area that is a shape with rectangles, text runs down one rectangle from 0,0
    // to the coordinate limit.
    KitRect fallback{0, 0, static_cast<int32_t>(kCoordLimit), static_cast<int32_t>(kCoordLimit)};
    const KitRect* src = &fallback;
    size_t count = 1;
    if (RefEntry* e = RefTable::Get().Find(o_.head.pageArea)) {
        ShapeHeld* s = static_cast<ShapeHeld*>(e->held);
        if (e->kind == RefKind::Shape && !s->rects.empty()) {
            src = s->rects.data();
            count = s->rects.size();
        }
    }
    bool same = rects_.size() == count;
    for (size_t i = 0; same && i < count; ++i) {
        // rects_ holds clamped rectangles, so the source is clamped before the comparison.
        // Otherwise a rectangle that needed clamping would look changed at every query and force a
        // full layout each time.
        KitRect r = Sanitize(src[i]);
        same = std::memcmp(&r, &rects_[i], sizeof r) == 0;
    }
    int32_t rx = o_.Resolution(false), ry = o_.Resolution(true);
    uint32_t gen = ProcessFonts().Generation();
    // Faces are made for one resolution and one state of the font cache. When either changes they
    // are dropped and the text is laid out again, even if the rectangles are the same.
    if (rx != resolutionX_ || ry != resolutionY_ || gen != fontGeneration_) {
        resolutionX_ = rx;
        resolutionY_ = ry;
        fontGeneration_ = gen;
        faces_.clear();
        faceValid_.clear();
        DirtyAll();
    }
    if (same)
        return;
    // Built aside and swapped in at the end, so running out of memory keeps the old rectangles and
    // their flow table together.
    KVec<KitRect> rects{KitAlloc<KitRect>(o_.mem)};
    KVec<int64_t> flow{KitAlloc<int64_t>(o_.mem)};
    rects.reserve(count);
    flow.reserve(count + 1);
    int64_t at = 0, top = INT64_MAX, bottom = INT64_MIN;
    for (size_t i = 0; i < count; ++i) {
        KitRect r = Sanitize(src[i]);
        rects.push_back(r);
        flow.push_back(at);
        at += r.bottom - r.top;
        top = std::min<int64_t>(top, r.top);
        bottom = std::max<int64_t>(bottom, r.bottom);
    }
    // The table holds the flow at which each rectangle starts and, last, the total. Rectangles 100
    // and 50 high give 0, 100, 150.
    flow.push_back(at);
    rects_.swap(rects);
    rectFlow_.swap(flow);
    pageFlow_ = at;
    // Flow and page height differ where rectangles stand side by side: two columns from 0 to 100
    // give a page flow of 200 but a page height of 100.
    pageHeight_ = std::max<int64_t>(1, bottom - top);
    DirtyAll();
}

int64_t TextLayout::RectFlowHeight(int32_t rect) const {
    const KitRect& r = rects_[static_cast<size_t>(rect)];
    return r.bottom - r.top;
}

// Finds the page, the rectangle and the page y of a flow position. With two columns of 100 side by
// side from y 0, flow 250 is page 1 with 50 left over: rectangle 0, local 50, y 0 + 50 + 100 =
// 150.
TextLayout::FlowSpot TextLayout::Map(int64_t flow) const {
    FlowSpot s{0, 0, 0, flow};
    // A single rectangle does not repeat in pages; text simply goes on below its bottom.
    if (rects_.size() <= 1) {
        s.y = (rects_.empty() ? 0 : rects_[0].top) + flow;
        return s;
    }
    if (flow < 0)
        flow = 0;
    s.page = flow / pageFlow_;
    int64_t rem = flow - s.page * pageFlow_;
    // The last rectangle that starts at or before rem. The search leaves out the total at the end
    // of the table, which starts no rectangle.
    size_t i = static_cast<size_t>(
        std::upper_bound(rectFlow_.begin(),
                         rectFlow_.begin() + static_cast<ptrdiff_t>(rects_.size()), rem) -
        rectFlow_.begin() - 1);
    s.rect = static_cast<int32_t>(i);
    s.local = rem - rectFlow_[i];
    s.y = rects_[i].top + s.local + s.page * pageHeight_;
    return s;
}

// The inverse of Map for a band of page y: appends a pair of flow bounds for each rectangle, on
// each page, that the band crosses.
void TextLayout::FlowRanges(int64_t top, int64_t bottom, KVec<int64_t>& out) {
    if (bottom <= top)
        return;
    if (rects_.size() <= 1) {
        int64_t lo = std::max<int64_t>(0, top - rects_[0].top), hi = bottom - rects_[0].top;
        if (hi > lo) {
            out.push_back(lo);
            out.push_back(hi);
        }
        return;
    }
    int64_t boundsTop = INT64_MAX;
    for (const KitRect& r : rects_)
        boundsTop = std::min<int64_t>(boundsTop, r.top);
    // Bounded by the height of the text, so that a band reaching far down does not walk pages that
    // hold nothing.
    int64_t lastPage = heights_.Total() / pageFlow_ + 1;
    int64_t p0 = std::max<int64_t>(0, FloorDiv(top - boundsTop, pageHeight_));
    int64_t p1 = std::min(lastPage, FloorDiv(bottom - 1 - boundsTop, pageHeight_));
    for (int64_t p = p0; p <= p1; ++p) {
        for (size_t i = 0; i < rects_.size(); ++i) {
            int64_t rt = rects_[i].top + p * pageHeight_, rb = rects_[i].bottom + p * pageHeight_;
            int64_t lo = std::max(rt, top), hi = std::min(rb, bottom);
            if (hi <= lo)
                continue;
            // Adding base turns page y into flow. For the second of two columns of 100, on page 1,
            // rt is 100 and base is 200 + 100 - 100 = 200, so y 120 becomes flow 320, which Map
            // sends back to 120.
            int64_t base = p * pageFlow_ + rectFlow_[i] - rt;
            out.push_back(base + lo);
            out.push_back(base + hi);
        }
    }
}

// Faces are made on first use and cached by style record. The reference can dangle once a later
// call grows or clears faces_, so it should not be kept across calls.
const RunFace& TextLayout::Face(uint32_t style) {
    // A resolution of zero means the geometry has not been read yet, and a face cannot be made
    // without it.
    if (resolutionY_ == 0)
        RefreshGeometry();
    if (style >= faces_.size() || style >= faceValid_.size()) {
        // Either may fail; a face is valid only where both have room.
        faceValid_.resize(std::max<size_t>(faceValid_.size(), style + 1), 0);
        faces_.resize(std::max<size_t>(faces_.size(), style + 1));
    }
    if (!faceValid_[style]) {
        const KitStyle& s = o_.tables->styles.At(style);
        const KitFont& f = o_.tables->fonts.At(s.fontIndex);
        faces_[style] = MakeRunFace(ProcessFonts(), s, f, o_.globals->defaultFont, resolutionY_);
        // Set after the face exists, so a throw in MakeRunFace lets the next call try again.
        faceValid_[style] = 1;
    }
    return faces_[style];
}

void TextLayout::FillMetrics(uint32_t style, KitStyle& out) {
    const RunFace& f = Face(style);
    out.hfont = ProcessFonts().Handle(f.main, true);
    out.ascent = static_cast<uint16_t>(std::clamp(f.main->ascent, 0, 0xFFFF));
    out.descent = static_cast<uint16_t>(std::clamp(f.main->descent, 0, 0xFFFF));
    out.leading = static_cast<uint16_t>(std::clamp(f.main->leading, 0, 0xFFFF));
    out.charWidth = static_cast<uint16_t>(std::clamp(f.main->average, 0, 0xFFFF));
}

// ---- measuring and breaking ----

void TextLayout::Measure(int32_t parStart, int32_t length, KVec<int32_t>& adv,
                         KVec<uint32_t>& runStyle) {
    // Fills the width and style record of each byte of one paragraph. The style runs are walked
    // alongside the bytes, with a single search at the start.
    adv.resize(static_cast<size_t>(length));
    runStyle.resize(static_cast<size_t>(length));
    // An empty paragraph sits at the end of the text, where there is no byte whose run could be
    // looked up.
    if (length == 0)
        return;
    uint8_t colBreak = static_cast<uint8_t>(o_.globals->columnBreakChar);
    size_t run = o_.styles.Find(parStart);
    int32_t runEnd = o_.styles.EndAt(run);
    uint32_t style = o_.styles.RecordAt(run);
    const RunFace* face = &Face(style);
    for (int32_t i = 0; i < length; ++i) {
        int32_t at = parStart + i;
        if (at >= runEnd) {
            ++run;
            runEnd = o_.styles.EndAt(run);
            style = o_.styles.RecordAt(run);
            face = &Face(style);
        }
        uint8_t c = static_cast<uint8_t>(o_.text.At(at));
        runStyle[static_cast<size_t>(i)] = style;
        // Breaks take no width. A tab also gets 0 here, because its width depends on where it
        // stands and comes from TabAdvance.
        adv[static_cast<size_t>(i)] = (c == kCR || c == kTab || c == colBreak) ? 0 : face->Width(c);
    }
}

int32_t TextLayout::TabAdvance(const KitPar& par, int64_t x, int64_t origin, int32_t at,
                               int32_t parStart, int32_t parLength,
                               const KVec<int32_t>& adv) const {
    int32_t kind = 0;
    int64_t stop = 0;
    bool found = false;
    int32_t count = std::clamp<int32_t>(par.tabCount, 0, KIT_MAX_TABS);
    for (int32_t t = 0; t < count; ++t) {
        // The first listed stop beyond x wins, so the search relies on ascending positions. A stop
        // exactly at x does not count, which lets a tab standing on a stop move on to the next.
        int64_t s = origin + par.tabs[t].position;
        if (s > x) {
            stop = s;
            kind = par.tabs[t].kind;
            found = true;
            break;
        }
    }
    if (!found) {
        // Past the listed stops, default ones follow every half resolution from the left indent.
        // With a resolution of 96 and base 0, x = 50 gives k = 50 / 48 + 1 = 2 and a stop at 96.
        // Left of the indent, as in a hanging first line, the stop is the indent itself.
        int64_t half = std::max(1, resolutionX_ / 2);
        int64_t base = origin + (par.leftIndent >> 16);
        int64_t k = x < base ? 0 : (x - base) / half + 1;
        stop = base + k * half;
    }
    // These kinds place the text that follows the tab, measured up to the next tab or break, or
    // for kind 3 up to the decimal point. For a stop at 200 and text 60 wide, kind 1 ends the tab
    // at 170, kinds 2 and 3 at 140.
    if (kind == 1 || kind == 2 || kind == 3) {
        uint8_t colBreak = static_cast<uint8_t>(o_.globals->columnBreakChar);
        int64_t w = 0;
        for (int32_t i = at + 1; i < parLength; ++i) {
            uint8_t c = static_cast<uint8_t>(o_.text.At(parStart + i));
            if (c == kTab || c == kCR || c == colBreak || (kind == 3 && c == '.'))
                break;
            w += adv[static_cast<size_t>(i)];
        }
        stop -= kind == 1 ? w / 2 : w;
    }
    int64_t d = stop - x;
    // Text wider than the gap would pull the tab backwards; it then takes no width.
    return static_cast<int32_t>(std::clamp<int64_t>(d, 0, kCoordLimit));
}

namespace {

// What FillSegment put on one piece of a line; end is exclusive and counted from the start of the
// paragraph.
struct Fill {
    int32_t end = 0;
    int64_t visibleWidth = 0; // up to the last byte that is not a space or a break
    bool parEnd = false;
    bool colBreak = false;
};

} // namespace

// Lays out one paragraph from a given flow position, writing its lines into pars_[par] and its
// height into the trees. It keeps a reference into pars_, so the list must not change size while
// the pass runs. Positions also builds one, without running it, to read the paragraph record.
class LayoutPass {
public:
    LayoutPass(TextLayout& l, size_t par, int64_t flowTop)
        : l_(l), o_(l.o_), p_(l.pars_[par]), parIndex_(par),
          parStart_(static_cast<int32_t>(l.lengths_.Before(par))), flowTop_(flowTop) {
        // An empty paragraph at the end of the text has no byte to carry a record; tailPar stands
        // in for it where there is one.
        uint32_t rec =
            (parStart_ >= o_.Size() && o_.hasTailPar) ? o_.tailPar : o_.pars.RecordFor(parStart_);
        par_ = o_.tables->pars.At(rec);
        colBreak_ = static_cast<uint8_t>(o_.globals->columnBreakChar);
    }

    void Run() {
        int32_t length = p_.length;
        l_.Measure(parStart_, length, l_.adv_, l_.runStyle_);
        p_.lines.clear();
        int64_t flow = flowTop_ + std::clamp<int32_t>(par_.spaceBefore, 0, kMaxLineHeight);
        bool placed = false;
        int32_t pos = 0;
        // Runs at least once, so an empty paragraph still gets a line for the caret.
        do {
            bool first = pos == 0;
            int32_t height = EstimateHeight(pos);
            // Attached exclusions are placed before the first line is filled, because they may
            // take room from that very line.
            if (first && !placed) {
                l_.PlaceExclusions(parIndex_, parStart_, flow, height);
                placed = true;
            }
            size_t mark = p_.lines.size();
            int64_t bandFlow = flow;
            int32_t next = pos;
            bool colBreak = false;
            // The height of a line is known after it is filled, but the room beside exclusions
            // depends on the height. With an estimate of 12 and a run 20 high on the line, the
            // line is filled again for a band of 20. The third attempt is accepted as it stands,
            // so the loop ends.
            for (int attempt = 0; attempt < 3; ++attempt) {
                p_.lines.resize(mark);
                Segments(bandFlow, height, first);
                next = pos;
                colBreak = false;
                int32_t bandHeight = 1, bandAscent = 0;
                for (size_t s = 0; s < segs_.size(); ++s) {
                    // The first segment gets a box even if there is no text for it; later ones do
                    // not.
                    if (s > 0 && next >= length)
                        break;
                    Fill f = FillSegment(next, segs_[s].left, segs_[s].right);
                    LineBox b{};
                    b.start = next;
                    b.end = f.end;
                    b.left = static_cast<int32_t>(segs_[s].left);
                    b.right = static_cast<int32_t>(segs_[s].right);
                    int64_t room = segs_[s].right - segs_[s].left;
                    // Trailing spaces are not in visibleWidth, so they do not push the text off
                    // centre. With room 200 and text 150 the slack is 50: centred lines start 25
                    // further right, right-set ones 50.
                    int64_t slack = std::max<int64_t>(0, room - f.visibleWidth);
                    b.x = b.left;
                    if (IsCentre(par_.justification))
                        b.x = static_cast<int32_t>(b.left + slack / 2);
                    else if (IsRight(par_.justification))
                        b.x = static_cast<int32_t>(b.left + slack);
                    else if (IsFull(par_.justification) && !f.parEnd && !f.colBreak &&
                             f.end < length) {
                        // A paragraph's last line and a line ended by a column break are not
                        // stretched, and neither is a line without inner spaces. The slack is kept
                        // here and shared out by Positions.
                        b.justifyCount = InnerSpaces(next, f.end);
                        if (b.justifyCount > 0)
                            b.justifyExtra = static_cast<int32_t>(slack);
                    }
                    b.lastOfPar = f.end >= length ? 1 : 0;
                    int32_t a = 0, h = LineHeight(next, f.end, a);
                    bandHeight = std::max(bandHeight, h);
                    bandAscent = std::max(bandAscent, a);
                    p_.lines.push_back(b);
                    next = f.end;
                    if (f.parEnd || f.colBreak) {
                        colBreak = f.colBreak;
                        break;
                    }
                }
                if (bandHeight <= height || attempt == 2) {
                    // The pieces of one band share height and ascent, which keeps text on both
                    // sides of an exclusion on one baseline.
                    for (size_t k = mark; k < p_.lines.size(); ++k) {
                        // Kept relative to the paragraph's top, so a paragraph that merely moves
                        // needs no new lines.
                        p_.lines[k].flowY = static_cast<int32_t>(bandFlow - flowTop_);
                        p_.lines[k].height = bandHeight;
                        p_.lines[k].ascent = bandAscent;
                    }
                    flow = bandFlow + bandHeight;
                    break;
                }
                height = bandHeight;
            }
            pos = next;
            if (colBreak && l_.rects_.size() > 1) {
                // After a column break the next line starts in the next rectangle. With columns of
                // 100 and flow at 31, the last used unit is at local 30, and flow goes to 30 - 30
                // + 100 = 100. With one rectangle the break just ends the line.
                auto spot = l_.Map(flow - 1);
                int64_t rectEnd = flow - 1 - spot.local + l_.RectFlowHeight(spot.rect);
                flow = std::max(flow, rectEnd);
            }
        } while (pos < length);
        flow += std::clamp<int32_t>(par_.spaceAfter, 0, kMaxLineHeight);
        // At least 1, so that a paragraph takes up some flow and can be found by it.
        int64_t height = std::clamp<int64_t>(flow - flowTop_, 1, INT32_MAX / 4);
        l_.SetHeight(parIndex_, static_cast<int32_t>(height));
    }

private:
    uint8_t Byte(int32_t i) const { return static_cast<uint8_t>(o_.text.At(parStart_ + i)); }

    // Counts the spaces that justification may widen. Spaces at the end of the line hang over the
    // edge and are left out: "a b c" with two spaces after it counts 2.
    int32_t InnerSpaces(int32_t a, int32_t b) const {
        int32_t last = b;
        while (last > a && Byte(last - 1) == ' ')
            --last;
        int32_t n = 0;
        for (int32_t i = a; i < last; ++i)
            n += Byte(i) == ' ' ? 1 : 0;
        return n;
    }

    const RunFace& FaceAt(int32_t i) {
        // An empty paragraph borrows the style of the byte before it, and an empty text uses
        // insertStyle, so the caret line has the height of what would be typed there.
        if (p_.length == 0)
            return l_.Face(o_.Size() == 0 ? o_.insertStyle
                                          : o_.styles.RecordFor(std::max(0, parStart_ - 1)));
        i = std::clamp(i, 0, p_.length - 1);
        return l_.Face(l_.runStyle_[static_cast<size_t>(i)]);
    }

    // A positive lineHeight replaces the natural height; otherwise a positive spacing scales it as
    // a 16.16 factor. With spacing 0x18000 a base of 20 becomes 30.
    int32_t Scaled(int64_t base) const {
        int64_t h = base;
        if (par_.lineHeight > 0)
            h = par_.lineHeight;
        else if (par_.spacing > 0)
            h = base * par_.spacing >> 16;
        return static_cast<int32_t>(std::clamp<int64_t>(h, 1, kMaxLineHeight));
    }

    int32_t EstimateHeight(int32_t pos) {
        const RunFace& f = FaceAt(pos);
        return Scaled(int64_t(f.ascent) + f.descent + f.leading);
    }

    int32_t LineHeight(int32_t a, int32_t b, int32_t& ascent) {
        int32_t A = 0, D = 0, L = 0;
        bool any = false;
        uint32_t last = UINT32_MAX;
        for (int32_t i = a; i < b; ++i) {
            uint32_t s = l_.runStyle_[static_cast<size_t>(i)];
            if (s == last)
                continue;
            last = s;
            const RunFace& f = l_.Face(s);
            // Hidden runs do not add to the height. If nothing else is on the line, the face at
            // its start gives the height after all.
            if (f.hidden)
                continue;
            // The three maxima are taken separately, since runs share a baseline. Ascent 10 with
            // descent 4 beside ascent 8 with descent 6 needs 10 + 6 = 16, more than either run
            // alone.
            A = std::max(A, f.ascent);
            D = std::max(D, f.descent);
            L = std::max(L, f.leading);
            any = true;
        }
        if (!any) {
            const RunFace& f = FaceAt(a);
            A = f.ascent;
            D = f.descent;
            L = f.leading;
        }
        ascent = A;
        return Scaled(int64_t(A) + D + L);
    }

    // The free segments of the band at flow of this height; moves flow down past exclusions
    // that leave no room.
    void Segments(int64_t& flow, int32_t height, bool first) {
        for (;;) {
            auto spot = l_.Map(flow);
            // A line that would cross the bottom of its rectangle goes to the next one: at local
            // 90 of 100, a height of 20 moves flow on by 10. The test local > 0 lets a line taller
            // than the rectangle stay at its top; without it the loop would skip rectangles
            // forever.
            if (l_.rects_.size() > 1 && spot.local > 0 &&
                spot.local + height > l_.RectFlowHeight(spot.rect)) {
                flow += l_.RectFlowHeight(spot.rect) - spot.local;
                continue;
            }
            const KitRect& r = l_.rects_[static_cast<size_t>(spot.rect)];
            int64_t left =
                int64_t(r.left) + (par_.leftIndent >> 16) + (first ? (par_.firstIndent >> 16) : 0);
            int64_t right = int64_t(r.right) - (par_.rightIndent >> 16);
            // Indents wider than the rectangle still leave a segment of at least one unit, so
            // right stays greater than left.
            left = std::clamp<int64_t>(left, r.left, r.right - 1);
            right = std::clamp<int64_t>(right, left + 1, std::max<int64_t>(left + 1, r.right));
            segs_.assign(1, Segment{left, right});
            int64_t top = spot.y, bottom = spot.y + height;
            bool met = false, blocked = false;
            int64_t lowest = bottom;
            // The index answers the exclusions of the band in number order. A hook may change
            // the exclusions under us: the rest are then taken by number, as they stand.
            ExclusionList& list = l_.exclusions_;
            list.Meeting(top, bottom, left, right, meeting_);
            const uint64_t stamp = list.Stamp();
            size_t next = 0, k = 0;
            for (bool any = false;; any = true) {
                if (list.Stamp() == stamp) {
                    if (next >= meeting_.size())
                        break;
                    k = meeting_[next++];
                } else {
                    k = any ? k + 1 : 0;
                    if (k >= list.size())
                        break;
                }
                // A copy, because the hook below may change the list that holds the entry.
                const KitExclusion e = list[k];
                if (e.rect.top >= bottom || e.rect.bottom <= top || e.rect.left >= right ||
                    e.rect.right <= left)
                    continue;
                met = true;
                lowest = std::max<int64_t>(lowest, e.rect.bottom);
                // An answer whose low 16 bits are zero refuses text beside this exclusion, and the
                // whole band is then given up, not just the part the exclusion covers.
                if (o_.hooks.canWrap &&
                    (o_.hooks.canWrap(o_.head.self, static_cast<intptr_t>(k + 1)) & 0xFFFF) == 0) {
                    blocked = true;
                    continue;
                }
                Subtract(e.rect.left, e.rect.right);
            }
            if (!met)
                return;
            // Gaps narrower than three average characters are dropped, so that no slivers of text
            // appear beside an exclusion.
            int64_t minWidth = 3 * int64_t(FaceAt(0).main->average);
            segs_.erase(
                std::remove_if(segs_.begin(), segs_.end(),
                               [&](const Segment& s) { return s.right - s.left < minWidth; }),
                segs_.end());
            if (!blocked && !segs_.empty())
                return;
            // Goes on below the lowest exclusion met, or below the band if that is lower, and
            // tries again. For a band from 100 to 112 and an exclusion ending at 160, flow moves
            // by 60.
            flow += std::max<int64_t>(1, lowest - top);
        }
    }

    // Cuts a to b out of the free segments. From 0 to 300, taking 100 to 180 leaves 0 to 100 and
    // 180 to 300; a segment covered completely disappears.
    void Subtract(int64_t a, int64_t b) {
        KVec<Segment> out{KitAlloc<Segment>(o_.mem)};
        for (const Segment& s : segs_) {
            if (b <= s.left || a >= s.right) {
                out.push_back(s);
                continue;
            }
            if (a > s.left)
                out.push_back({s.left, a});
            if (b < s.right)
                out.push_back({b, s.right});
        }
        segs_.swap(out);
    }

    // Takes bytes from pos until the segment is full or a break ends the line. In "ab cd", 10
    // units a byte and 45 wide, the d would reach 50, so the line falls back to the break after
    // the space: end 3, visible width 20.
    Fill FillSegment(int32_t pos, int64_t left, int64_t right) {
        Fill f;
        int32_t length = p_.length;
        int64_t x = left, visible = 0;
        int32_t i = pos, lastBreak = -1;
        int64_t visibleAtBreak = 0;
        const KVec<int32_t>& adv = l_.adv_;
        while (i < length) {
            uint8_t c = Byte(i);
            if (c == kCR) {
                ++i;
                f.parEnd = true;
                break;
            }
            if (c == colBreak_) {
                ++i;
                f.colBreak = true;
                break;
            }
            int64_t w = c == kTab
                            ? l_.TabAdvance(par_, x, TabOrigin(left), i, parStart_, length, adv)
                            : adv[static_cast<size_t>(i)];
            // The first byte is accepted even when it is too wide, so each fill makes progress and
            // Run comes to an end. Spaces may hang past the edge instead of starting the next
            // line.
            if (x + w > right && i > pos && c != ' ') {
                // Without a separator to go back to, the word is split where it overflows.
                if (lastBreak > pos) {
                    i = lastBreak;
                    visible = visibleAtBreak;
                }
                break;
            }
            x += w;
            ++i;
            if (c != ' ')
                visible = x - left;
            if (TextLayout::IsSeparatorByte(c)) {
                lastBreak = i;
                visibleAtBreak = visible;
            }
        }
        f.end = i;
        f.visibleWidth = visible;
        return f;
    }

    // Tab stops count from the rectangle's edge and not from the segment's, so they line up above,
    // below and beside an exclusion.
    int64_t TabOrigin(int64_t left) const {
        // The rectangle that holds this segment.
        for (const KitRect& r : l_.rects_)
            if (left >= r.left && left < r.right)
                return r.left;
        return l_.rects_[0].left;
    }

    TextLayout& l_;
    KitObject& o_;
    ParLayout& p_;
    size_t parIndex_;
    int32_t parStart_;
    int64_t flowTop_;
    KitPar par_;
    uint8_t colBreak_;
    KVec<Segment> segs_{KitAlloc<Segment>(o_.mem)};
    KVec<uint32_t> meeting_{KitAlloc<uint32_t>(o_.mem)};

    friend class TextLayout;
};

void TextLayout::SetHeight(size_t par, int32_t height) {
    ParLayout& p = pars_[par];
    // The tree takes differences, so the old height has to be read before p.height is overwritten.
    heights_.Add(par, int64_t(height) - p.height);
    p.height = height;
    int64_t lines = static_cast<int64_t>(p.lines.size());
    // The old number of lines comes from the tree itself, because p.lines has already been filled
    // anew.
    lineCounts_.Add(par, lines - (lineCounts_.Before(par + 1) - lineCounts_.Before(par)));
    p.dirty = false;
}

void TextLayout::LayoutParagraph(size_t par, int64_t flowTop) {
    ++measuredParagraphs;
    LayoutPass pass(*this, par, flowTop);
    pass.Run();
}

void TextLayout::PlaceExclusions(size_t par, int32_t parStart, int64_t flow, int32_t height) {
    if (!o_.hooks.placeExclusion)
        return;
    // The index answers this paragraph's exclusions in number order. A hook that renumbers or
    // re-attaches exclusions sends the rest to a walk by number, as they stand.
    exclusions_.AttachedTo(parStart, attachedHere_);
    if (attachedHere_.empty())
        return;
    // Where the paragraph was placed at the same flow before in this layout, the hooks would
    // answer the same places again.
    auto at = std::lower_bound(placed_.begin(), placed_.end(), parStart,
                               [](const Placed& p, int32_t start) { return p.parStart < start; });
    if (at != placed_.end() && at->parStart == parStart) {
        if (at->flow == flow && !firstPass_)
            return;
        at->flow = flow;
    } else {
        // Inserted where the search ended, which keeps placed_ sorted by paragraph start for the
        // next search.
        placed_.insert(at, Placed{parStart, flow});
    }
    KVec<uint32_t> here{KitAlloc<uint32_t>(o_.mem)};
    here.swap(attachedHere_); // a hook may lay out another object's text, never this one
    const uint64_t stamp = exclusions_.StructureStamp();
    size_t next = 0, n = 0;
    for (bool any = false;; any = true) {
        if (exclusions_.StructureStamp() == stamp) {
            if (next >= here.size())
                break;
            n = here[next++];
        } else {
            n = any ? n + 1 : 0;
            if (n >= exclusions_.size())
                break;
        }
        if (exclusions_[n].attachedPar != parStart)
            continue;
        FlowSpot spot = Map(flow);
        const KitRect& r = rects_[static_cast<size_t>(spot.rect)];
        // The hook is shown a provisional line, as no text has been filled yet: the full width of
        // the rectangle, the estimated height, and an empty range at the paragraph's start.
        KitLine line{};
        line.rect = KitRect{static_cast<int32_t>(spot.y), r.left,
                            static_cast<int32_t>(spot.y + height), r.right};
        line.start = line.end = parStart;
        line.baseline = static_cast<int32_t>(spot.y);
        line.number = static_cast<int32_t>(lineCounts_.Before(par)) + 1;
        // Goes in as the y of the line and comes back as the distance to move the exclusion. An
        // exclusion from 40 to 90 with an answer of 25 goes to 65 to 115; an answer of 0 leaves it
        // at its height.
        int32_t adjust = static_cast<int32_t>(spot.y);
        // The hook works on a copy. Of what it writes there, only the left and right sides are
        // taken over, below.
        KitExclusion copy = exclusions_[n];
        const uint64_t before = exclusions_.StructureStamp();
        o_.hooks.placeExclusion(o_.head.self, &copy, &line, static_cast<intptr_t>(n + 1), &adjust);
        // The hook may have removed exclusions; it moves exclusion n by what it answers, and
        // to the sides it gave the exclusion (a line's column), while the numbers still hold.
        const bool sideways = n < exclusions_.size() && exclusions_.StructureStamp() == before &&
                              copy.rect.left < copy.rect.right &&
                              (copy.rect.left != exclusions_[n].rect.left ||
                               copy.rect.right != exclusions_[n].rect.right);
        if (n < exclusions_.size() && (adjust != 0 || sideways)) {
            KitRect e = exclusions_[n].rect;
            int64_t top = std::clamp<int64_t>(int64_t(e.top) + adjust, -kCoordLimit, kCoordLimit);
            int64_t bottom =
                std::clamp<int64_t>(int64_t(e.bottom) + adjust, -kCoordLimit, kCoordLimit);
            e.top = static_cast<int32_t>(top);
            e.bottom = static_cast<int32_t>(bottom);
            if (sideways) {
                e.left = static_cast<int32_t>(
                    std::clamp<int64_t>(copy.rect.left, -kCoordLimit, kCoordLimit));
                e.right =
                    static_cast<int32_t>(std::clamp<int64_t>(copy.rect.right, e.left, kCoordLimit));
            }
            const KitRect old = exclusions_[n].rect;
            exclusions_.SetRect(n, e);
            exclusionsMoved_ = true;
            try {
                moved_.push_back(old);
                moved_.push_back(e);
            } catch (...) {
                // The places could not be noted down, so LayoutPasses marks the whole text instead
                // of two bands.
                movedAll_ = true;
            }
        }
    }
    if (attachedHere_.empty())
        attachedHere_.swap(here); // keeps the scratch's room
}

// Tells whether the lines of a paragraph at this place depend on the place: it runs over the end
// of a rectangle, or an exclusion reaches into its band. Otherwise it would break the same way
// elsewhere in the same rectangle.
bool TextLayout::Sensitive(int64_t flowTop, int32_t height) const {
    if (rects_.size() > 1) {
        FlowSpot a = Map(flowTop), b = Map(flowTop + height - 1);
        if (a.rect != b.rect || a.page != b.page)
            return true;
    }
    if (exclusions_.empty())
        return false;
    FlowSpot a = Map(flowTop);
    const KitRect& r = rects_[static_cast<size_t>(a.rect)];
    int64_t top = a.y, bottom = a.y + height;
    auto& list = const_cast<ExclusionList&>(exclusions_); // the index is a cache
    list.Meeting(top, bottom, r.left, r.right, meeting_);
    return !meeting_.empty();
}

// Finds the paragraphs again from the text alone, dropping the old lines and heights. The new list
// is complete before it is swapped in, so a throw leaves lost_ as it was.
void TextLayout::Rescan() {
    KVec<ParLayout> fresh{KitAlloc<ParLayout>(o_.mem)};
    int32_t from = 0, size = o_.Size();
    for (int32_t i = 0; i < size; ++i) {
        if (static_cast<uint8_t>(o_.text.At(i)) == kCR) {
            fresh.emplace_back(o_.mem);
            fresh.back().length = i + 1 - from;
            from = i + 1;
        }
    }
    fresh.emplace_back(o_.mem);
    fresh.back().length = size - from;
    pars_.swap(fresh);
    lost_ = false;
    treesValid_ = false;
    treesFrom_ = 0;
    // The old bounds number paragraphs that no longer exist, so the range is emptied before
    // everything is marked.
    dirtyLo_ = 1;
    dirtyHi_ = 0;
    DirtyAll();
}

// Brings the layout up to date and is the way in for the queries below. The geometry comes first
// because a change there adds dirty paragraphs, and the trees come before the size check, which
// reads their total.
void TextLayout::Ensure() {
    // A hook that asks during a pass gets the layout as it stands at that moment.
    if (inLayout_)
        return;
    RefreshGeometry();
    if (!treesValid_)
        RebuildTrees();
    if (lost_ || lengths_.Total() != o_.Size()) { // changes went past the layout: start again
        Rescan();
        RebuildTrees();
    }
    if (dirtyLo_ > dirtyHi_)
        return;
    inLayout_ = true;
    // Clears the flag on a throw as well; if it stayed set, later calls would return at the top
    // and the layout would stay stale.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inLayout_};
    try {
        LayoutPasses();
    } catch (...) {
        // A paragraph may be half laid out, with the trees and the dirty range behind it:
        // everything is found again at the next query.
        Lost();
        throw;
    }
}

void TextLayout::LayoutPasses() {
    // Attached exclusions are placed as their paragraphs are laid out; what the hooks moved is
    // laid out again in a further pass, which places again the paragraphs that moved, so the
    // layout settles where the text alone puts it, whatever stood where before. Hooks that keep
    // changing geometry leave the rest for the next query.
    placed_.clear();
    for (int passNo = 0; passNo < kMaxLayoutPasses && dirtyLo_ <= dirtyHi_; ++passNo) {
        exclusionsMoved_ = false;
        moved_.clear();
        movedAll_ = false;
        firstPass_ = passNo == 0;
        size_t n = pars_.size();
        size_t i = std::min(dirtyLo_, n - 1), hiDirty = dirtyHi_;
        // The range is taken and emptied before the pass starts, so what hooks mark while it runs
        // collects for the next pass.
        dirtyLo_ = 1;
        dirtyHi_ = 0;
        bool sensitive = rects_.size() > 1 || !exclusions_.empty();
        // flow is where the current paragraph starts now, and delta is how far that is from where
        // it started before. When a paragraph grows from 20 to 32, delta is 12, and the next one,
        // now at 132, had its old top at 120.
        int64_t flow = heights_.Before(i), delta = 0;
        for (; i < n; ++i) {
            ParLayout& p = pars_[i];
            int32_t oldHeight = p.height;
            if (!p.dirty) {
                // Beyond the last dirty paragraph the rest still holds if nothing moved, or if
                // moving cannot matter because there is one rectangle and no exclusion.
                if (i > hiDirty && (delta == 0 || !sensitive))
                    break;
                int64_t oldTop = flow - delta;
                // A clean paragraph that moved keeps its lines unless its old or new place touches
                // an exclusion or a rectangle's end, or it has changed rectangles, whose widths
                // may differ.
                bool again = sensitive && delta != 0 &&
                             (Sensitive(oldTop, oldHeight) || Sensitive(flow, oldHeight) ||
                              Map(oldTop).rect != Map(flow).rect);
                if (!again) {
                    flow += oldHeight;
                    continue;
                }
            }
            LayoutParagraph(i, flow);
            delta += int64_t(p.height) - oldHeight;
            flow += p.height;
        }
        if (exclusionsMoved_) {
            // What the hooks moved: the paragraphs beside the old and the new places.
            bool all = movedAll_ || lost_;
            for (size_t k = 0; k < moved_.size() && !all; ++k)
                all = !DirtyBandNow(moved_[k].top,
                                    std::max<int64_t>(moved_[k].bottom, moved_[k].top + 1));
            if (all)
                DirtyAll();
        }
        moved_.clear();
        movedAll_ = false;
    }
}

// ---- queries ----

PlacedLine TextLayout::LineByIndex(size_t par, size_t index) {
    PlacedLine pl;
    pl.par = par;
    pl.index = index;
    pl.parStart = static_cast<int32_t>(lengths_.Before(par));
    static const LineBox kEmpty{};
    // A paragraph that has no lines yet gets a shared empty box, so callers need not test the
    // pointer. Otherwise the box points into pars_ and holds until the paragraph is laid out
    // again.
    if (index >= pars_[par].lines.size()) {
        pl.box = &kEmpty;
    } else {
        pl.box = &pars_[par].lines[index];
    }
    FlowSpot s = Map(heights_.Before(par) + pl.box->flowY);
    pl.top = static_cast<int32_t>(std::clamp<int64_t>(s.y, INT32_MIN, INT32_MAX));
    pl.rect = s.rect;
    return pl;
}

PlacedLine TextLayout::LineAtOffset(int32_t offset) {
    Ensure();
    offset = o_.Clamp(offset);
    size_t par = static_cast<size_t>(ParOf(offset));
    int32_t rel = offset - static_cast<int32_t>(lengths_.Before(par));
    const KVec<LineBox>& lines = pars_[par].lines;
    size_t lo = 0, hi = lines.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (lines[mid].start <= rel)
            lo = mid;
        else
            hi = mid;
    }
    return LineByIndex(par, lo);
}

// Takes points outside the text as well: above it they give the first line, below it the last.
PlacedLine TextLayout::LineAtPoint(int64_t h, int64_t v) {
    Ensure();
    int64_t flow;
    if (rects_.size() <= 1) {
        flow = v - rects_[0].top;
    } else {
        int64_t boundsTop = INT64_MAX;
        for (const KitRect& r : rects_)
            boundsTop = std::min<int64_t>(boundsTop, r.top);
        int64_t page = std::max<int64_t>(0, FloorDiv(v - boundsTop, pageHeight_));
        int64_t pv = v - page * pageHeight_;
        size_t best = 0;
        int64_t bestDistance = INT64_MAX;
        for (size_t i = 0; i < rects_.size(); ++i) {
            const KitRect& r = rects_[i];
            int64_t dx = h < r.left ? r.left - h : (h >= r.right ? h - r.right + 1 : 0);
            int64_t dy = pv < r.top ? r.top - pv : (pv >= r.bottom ? pv - r.bottom + 1 : 0);
            // Between rectangles the nearest one wins, and the earlier one on a tie. With columns
            // 0 to 100 and 120 to 220, h = 105 is 6 away from the first and 15 from the second.
            if (dx + dy < bestDistance) {
                bestDistance = dx + dy;
                best = i;
            }
        }
        const KitRect& r = rects_[best];
        flow = page * pageFlow_ + rectFlow_[best] +
               std::clamp<int64_t>(pv - r.top, 0, r.bottom - r.top - 1);
    }
    size_t last = pars_.size() - 1;
    if (flow < 0)
        return LineByIndex(0, 0);
    if (flow >= heights_.Total())
        return LineByIndex(last, pars_[last].lines.empty() ? 0 : pars_[last].lines.size() - 1);
    size_t par = heights_.Find(flow);
    int64_t local = flow - heights_.Before(par);
    const KVec<LineBox>& lines = pars_[par].lines;
    if (lines.empty())
        return LineByIndex(par, 0);
    size_t pick = 0;
    // Lines are in flow order, so the last one that passes starts the search within its band.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].flowY <= local)
            pick = i;
    // Pieces of one band: the one under h, else the nearest.
    size_t first = pick;
    while (first > 0 && lines[first - 1].flowY == lines[pick].flowY)
        --first;
    int64_t bestDistance = INT64_MAX;
    for (size_t i = first; i < lines.size() && lines[i].flowY == lines[pick].flowY; ++i) {
        int64_t d = h < lines[i].left ? lines[i].left - h
                                      : (h >= lines[i].right ? h - lines[i].right + 1 : 0);
        if (d < bestDistance) {
            bestDistance = d;
            pick = i;
        }
    }
    return LineByIndex(par, pick);
}

// Gives the x of each byte of the line and, as one more entry, the x behind the last. It
// overwrites the scratch arrays adv_ and runStyle_.
void TextLayout::Positions(const PlacedLine& line, KVec<int32_t>& xs) {
    const LineBox& b = *line.box;
    int32_t parLength = pars_[line.par].length;
    Measure(line.parStart, parLength, adv_, runStyle_);
    KitPar par;
    {
        LayoutPass probe(*this, line.par, 0);
        par = probe.par_;
    }
    int64_t origin = rects_[static_cast<size_t>(line.rect)].left;
    // Has to find the same rectangle as TabOrigin did during layout, or tabs would come out with
    // other widths than those the line was broken with.
    for (const KitRect& r : rects_)
        if (b.left >= r.left && b.left < r.right) {
            origin = r.left;
            break;
        }
    int32_t last = b.end;
    while (last > b.start && static_cast<uint8_t>(o_.text.At(line.parStart + last - 1)) == ' ')
        --last;
    xs.resize(static_cast<size_t>(b.end - b.start + 1));
    // x runs as if the line were set left, as it did during layout, so tabs measure the same. The
    // move for justification is kept apart in shift.
    int64_t x = b.left, shift = b.x - b.left;
    int32_t spaces = 0;
    for (int32_t i = b.start; i < b.end; ++i) {
        xs[static_cast<size_t>(i - b.start)] = static_cast<int32_t>(x + shift);
        uint8_t c = static_cast<uint8_t>(o_.text.At(line.parStart + i));
        int64_t w = c == kTab ? TabAdvance(par, x, origin, i, line.parStart, parLength, adv_)
                              : adv_[static_cast<size_t>(i)];
        if (c == ' ' && i < last && b.justifyCount > 0) {
            int64_t e = b.justifyExtra;
            // Hands out the slack by differences of rounded-down sums, so nothing is lost to
            // rounding: 10 units over 3 spaces give 3, 3 and 4.
            shift += e * (spaces + 1) / b.justifyCount - e * spaces / b.justifyCount;
            ++spaces;
        }
        x += w;
    }
    xs[static_cast<size_t>(b.end - b.start)] = static_cast<int32_t>(x + shift);
}

namespace {
// The last offset of a line a point may give: before a closing CR, column break or space.
int32_t LastHit(KitObject& o, const PlacedLine& line) {
    const LineBox& b = *line.box;
    int32_t end = line.parStart + b.end;
    if (b.end > b.start) {
        uint8_t c = static_cast<uint8_t>(o.text.At(end - 1));
        // The offset behind a closing space of a wrapped line already belongs to the next line, so
        // a hit there would put the caret on the wrong line. On the paragraph's last line it is
        // allowed.
        if (c == 13 || c == o.globals->columnBreakChar || (c == ' ' && !b.lastOfPar))
            return end - 1;
    }
    return end;
}
} // namespace

int32_t TextLayout::OffsetAtPoint(int64_t h, int64_t v) {
    PlacedLine line = LineAtPoint(h, v);
    KVec<int32_t> xs{KitAlloc<int32_t>(o_.mem)};
    Positions(line, xs);
    int32_t limit = LastHit(o_, line) - line.parStart - line.box->start;
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    // Picks the nearest boundary between bytes, the earlier one on a tie: with 0, 10, 20 a point
    // at 16 gives the third and one at 15 the second.
    for (int32_t k = 0; k <= limit && k < static_cast<int32_t>(xs.size()); ++k) {
        int64_t d = std::abs(int64_t(xs[static_cast<size_t>(k)]) - h);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return line.parStart + line.box->start + best;
}

KitRect TextLayout::CharBox(int32_t offset) {
    offset = o_.Clamp(offset);
    PlacedLine line = LineAtOffset(offset);
    KVec<int32_t> xs{KitAlloc<int32_t>(o_.mem)};
    Positions(line, xs);
    int32_t k = std::clamp(offset - line.parStart - line.box->start, 0,
                           static_cast<int32_t>(xs.size()) - 1);
    KitRect r;
    r.top = line.top;
    r.bottom = line.top + line.box->height;
    r.left = xs[static_cast<size_t>(k)];
    r.right = k + 1 < static_cast<int32_t>(xs.size()) ? xs[static_cast<size_t>(k) + 1] : r.left;
    // Bytes without width, such as a CR, and the position behind the last byte get a box one unit
    // wide.
    if (r.right <= r.left)
        r.right = r.left + 1;
    return r;
}

KitRect TextLayout::CaretBox(int32_t offset) {
    KitRect r = CharBox(offset);
    r.right = r.left + 1;
    return r;
}

// The smallest box around the pieces of the range on its lines. The ends may come in either order,
// and an empty range gives the caret box.
KitRect TextLayout::RangeBox(int32_t a, int32_t b) {
    a = o_.Clamp(a);
    b = o_.Clamp(b);
    if (a > b)
        std::swap(a, b);
    if (a == b)
        return CaretBox(a);
    KitRect out{0, 0, 0, 0};
    bool any = false;
    KVec<int32_t> xs{KitAlloc<int32_t>(o_.mem)};
    PlacedLine line = LineAtOffset(a);
    for (;;) {
        int32_t ls = line.parStart + line.box->start, le = line.parStart + line.box->end;
        Positions(line, xs);
        // Clips the range to this line and makes it an index into xs. The line's end is a valid
        // index, because xs has one entry more than the line has bytes.
        int32_t from = std::max(a, ls) - ls, to = std::min(b, le) - ls;
        KitRect r{line.top, xs[static_cast<size_t>(from)], line.top + line.box->height,
                  xs[static_cast<size_t>(to)]};
        if (!any) {
            out = r;
            any = true;
        } else {
            out.top = std::min(out.top, r.top);
            out.left = std::min(out.left, r.left);
            out.bottom = std::max(out.bottom, r.bottom);
            out.right = std::max(out.right, r.right);
        }
        if (le >= b)
            break;
        size_t par = line.par, index = line.index + 1;
        if (index >= pars_[par].lines.size()) {
            ++par;
            index = 0;
            if (par >= pars_.size())
                break;
        }
        line = LineByIndex(par, index);
    }
    return out;
}

// Does not lay anything out itself: paragraphs still dirty count with their old heights. With
// several rectangles the result runs from the top of the highest one to the bottom of the last
// line.
int64_t TextLayout::TotalHeight() {
    if (!treesValid_)
        RebuildTrees();
    if (rects_.size() <= 1)
        return heights_.Total();
    int64_t boundsTop = INT64_MAX;
    for (const KitRect& r : rects_)
        boundsTop = std::min<int64_t>(boundsTop, r.top);
    size_t last = pars_.size() - 1;
    if (pars_[last].lines.empty())
        return 0;
    PlacedLine line = LineByIndex(last, pars_[last].lines.size() - 1);
    return int64_t(line.top) + line.box->height - boundsTop;
}

KitLine TextLayout::LineRecord(const PlacedLine& line) const {
    KitLine r{};
    r.rect = KitRect{line.top, line.box->left, line.top + line.box->height, line.box->right};
    r.start = line.parStart + line.box->start;
    r.end = line.parStart + line.box->end;
    r.baseline = line.top + line.box->ascent;
    r.number = static_cast<int32_t>(lineCounts_.Before(line.par) + line.index) + 1;
    return r;
}

// ---- line calls ----

int32_t TextLayout::LineCount() const {
    auto& self = const_cast<TextLayout&>(*this); // layout is a cache of the text
    self.Ensure();
    // The call to Ensure also leaves the trees valid, which LineRange and OffsetForGoal rely on
    // when they read lineCounts_ next.
    return static_cast<int32_t>(std::max<int64_t>(1, lineCounts_.Total()));
}

int32_t TextLayout::LineOf(int32_t offset) const {
    auto& self = const_cast<TextLayout&>(*this);
    PlacedLine line = self.LineAtOffset(offset);
    return static_cast<int32_t>(lineCounts_.Before(line.par) + line.index) + 1;
}

void TextLayout::LineRange(int32_t line, int32_t& start, int32_t& end) const {
    auto& self = const_cast<TextLayout&>(*this);
    int64_t count = LineCount();
    // Line numbers start at 1. One out of range is taken as the first or the last line, so 0
    // answers like 1.
    int64_t n = std::clamp<int64_t>(line, 1, count) - 1;
    size_t par = lineCounts_.Find(n);
    size_t index = static_cast<size_t>(n - lineCounts_.Before(par));
    PlacedLine pl = self.LineByIndex(par, index);
    start = pl.parStart + pl.box->start;
    end = pl.parStart + pl.box->end;
}

int32_t TextLayout::GoalOf(int32_t offset) const {
    return const_cast<TextLayout&>(*this).CharBox(offset).left;
}

// The counterpart of GoalOf for vertical moves: the offset on the given line whose x is nearest to
// goal, kept in front of a closing break by LastHit.
int32_t TextLayout::OffsetForGoal(int32_t line, int32_t goal) const {
    auto& self = const_cast<TextLayout&>(*this);
    int64_t count = LineCount();
    int64_t n = std::clamp<int64_t>(line, 1, count) - 1;
    size_t par = lineCounts_.Find(n);
    PlacedLine pl = self.LineByIndex(par, static_cast<size_t>(n - lineCounts_.Before(par)));
    KVec<int32_t> xs{KitAlloc<int32_t>(o_.mem)};
    self.Positions(pl, xs);
    int32_t limit = LastHit(o_, pl) - pl.parStart - pl.box->start;
    int32_t best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int32_t k = 0; k <= limit && k < static_cast<int32_t>(xs.size()); ++k) {
        int64_t d = std::abs(int64_t(xs[static_cast<size_t>(k)]) - goal);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return pl.parStart + pl.box->start + best;
}

// Checks what the other methods rely on: paragraphs before the last are not empty and end in a CR,
// the lines of a clean paragraph join without gaps from 0 to its length, the lengths add up to the
// text, and valid trees agree with pars_.
bool TextLayout::CheckInvariants() const {
    int64_t total = 0;
    for (size_t i = 0; i < pars_.size(); ++i) {
        const ParLayout& p = pars_[i];
        if (p.length < 0)
            return false;
        if (i + 1 < pars_.size() &&
            (p.length == 0 ||
             static_cast<uint8_t>(o_.text.At(static_cast<int32_t>(total + p.length - 1))) != kCR))
            return false;
        if (!p.dirty) {
            if (p.lines.empty() || p.lines.front().start != 0 || p.lines.back().end != p.length)
                return false;
            for (size_t k = 1; k < p.lines.size(); ++k)
                if (p.lines[k].start != p.lines[k - 1].end ||
                    p.lines[k].flowY < p.lines[k - 1].flowY)
                    return false;
        }
        total += p.length;
    }
    if (total != o_.Size())
        return false;
    if (treesValid_) {
        for (size_t i = 0; i < pars_.size(); ++i)
            if (lengths_.Before(i + 1) - lengths_.Before(i) != pars_[i].length ||
                heights_.Before(i + 1) - heights_.Before(i) != pars_[i].height ||
                lineCounts_.Before(i + 1) - lineCounts_.Before(i) !=
                    static_cast<int64_t>(pars_[i].lines.size()))
                return false;
    }
    return true;
}

} // namespace pgkit
