// Layout of one kit object: paragraphs broken into lines over measured widths, lines placed in
// the page shape's rectangles around exclusions, and the queries built on them (line calls,
// hit tests, character and text rectangles). Platform-free: widths come from FontSource.
//
// Model: the page shape's rectangles, in order and each top to bottom, form one vertical
// "flow"; a flow position maps to a rectangle, a page and a y. A single rectangle continues
// straight down below itself; several repeat as pages one shape height lower each.
// Paragraphs (the bytes up to and including a CR; the last one has none and may be empty)
// keep their lines relative to their own flow top; a tree of prefix sums over paragraph
// lengths, heights and line counts answers offset, y and line number in O(log n).
//
// Invariants (CheckInvariants):
// - pars_ covers the text: lengths sum to its size, every paragraph but the last ends with CR.
// - A clean paragraph has at least one line; its lines are in offset order, cover it without
//   gaps, and their tops do not go up.
// - The trees equal the paragraphs' lengths, heights and line counts.
// Laying out is lazy: changes mark paragraphs dirty and any query that needs positions lays
// out first. Calls made from a hook during layout answer from the present state.
#pragma once

#include "kit_exclusions.h"
#include "kit_fonts.h"
#include "line_index.h"
#include "prefix_tree.h"

#include <algorithm>

namespace pgkit {

class KitObject;
class KitChangeSink;

struct LineBox {
    int32_t start; // offsets relative to the paragraph start; end after the last byte
    int32_t end;
    int32_t flowY; // top relative to the paragraph's flow top
    int32_t height;
    int32_t ascent; // baseline below the top
    int32_t left;   // the room the line was filled in (page x)
    int32_t right;
    int32_t x;            // left of its first character after alignment
    int32_t justifyExtra; // pixels spread over inner separators
    int32_t justifyCount;
    uint8_t lastOfPar;
    uint8_t pad[3];
};

struct ParLayout {
    explicit ParLayout(KitMemGlobals* m) : lines(KitAlloc<LineBox>(m)) {}
    int32_t length = 0;
    int32_t height = 0;
    bool dirty = true;
    KVec<LineBox> lines;
};

// A line placed on the page.
struct PlacedLine {
    size_t par = 0;
    size_t index = 0;
    int32_t parStart = 0; // absolute offset of the paragraph
    int32_t top = 0;      // page y
    int32_t rect = 0;
    const LineBox* box = nullptr;
};

class TextLayout final : public KitLineIndex {
public:
    explicit TextLayout(KitObject& object);
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // ---- changes (the object's change sink forwards here)
    void Replaced(int32_t offset, int32_t removed, int32_t inserted);
    void Dirty(int32_t start, int32_t end); // paragraphs touching [start, end]
    void DirtyAll();
    // A change could not be followed: everything is found again at the next query.
    void Lost() noexcept { lost_ = true; }

    // Start and end (after its break) of the paragraph holding offset (0 <= offset <= size),
    // from the paragraph tree in O(log n); false when the paragraphs do not follow the text
    // at the moment (a lost change, or a rebuild that cannot be made now).
    bool ParagraphBounds(int32_t offset, int32_t& start, int32_t& end);

    // Lays out whatever is dirty. Nothing happens when called from inside a layout.
    void Ensure();
    bool InLayout() const { return inLayout_; }

    // ---- line calls (KitLineIndex; positions are laid out first)
    int32_t LineCount() const override;
    int32_t LineOf(int32_t offset) const override;
    void LineRange(int32_t line, int32_t& start, int32_t& end) const override;
    int32_t GoalOf(int32_t offset) const override;
    int32_t OffsetForGoal(int32_t line, int32_t goal) const override;

    // ---- geometry, all in page coordinates
    PlacedLine LineAtOffset(int32_t offset);
    PlacedLine LineByIndex(size_t par, size_t index);
    // The line under a page point (the first or last line beyond them).
    PlacedLine LineAtPoint(int64_t h, int64_t v);
    // x of every boundary start .. end of the line (end - start + 1 values).
    void Positions(const PlacedLine& line, KVec<int32_t>& xs);
    int32_t OffsetAtPoint(int64_t h, int64_t v);
    KitRect CharBox(int32_t offset); // an offset at the end gives the caret box
    KitRect CaretBox(int32_t offset);
    KitRect RangeBox(int32_t a, int32_t b);
    int64_t TotalHeight(); // from the present layout
    KitLine LineRecord(const PlacedLine& line) const;
    // Every placed line meeting [top, bottom) of the page, in order.
    template <class F> void ForLines(int64_t top, int64_t bottom, F&& visit);
    size_t ParCount() const { return pars_.size(); }
    const ParLayout& Par(size_t i) const { return pars_[i]; }
    int32_t ParStartAt(size_t i) const { return static_cast<int32_t>(lengths_.Before(i)); }

    // The face of a style record (cached for the object's resolution).
    const RunFace& Face(uint32_t style);
    // Fills the metrics and font handle of a style record handed out to a caller; the handle
    // stays valid until pgShutdown.
    void FillMetrics(uint32_t style, KitStyle& out);
    // Character type used for breaking.
    static bool IsSeparatorByte(uint8_t c);

    // ---- exclusions, numbered from 1 by the calls and from 0 here
    const ExclusionList& Exclusions() const { return exclusions_; }
    // Changes, each marking for layout the paragraphs it may move: those the old and the new
    // rectangle meet, and the paragraph an exclusion is attached to or detached from.
    void InsertExclusion(size_t at, const KitExclusion& e);
    void ReplaceExclusion(size_t i, const KitRect& rect);
    void RemoveExclusion(size_t i);
    void AttachExclusion(size_t i, int32_t par); // -1 detaches
    // For tests: queries look at every exclusion, as a kit without indexes does.
    void SetScanAllExclusions(bool on) { exclusions_.SetScanAll(on); }

    // Counters for tests and benchmarks.
    int64_t measuredParagraphs = 0;

    bool CheckInvariants() const;
    // The rectangles text flows in (never empty), after sanitising.
    const KVec<KitRect>& FlowRects();

private:
    friend class LayoutPass;
    struct FlowSpot {
        int32_t rect;
        int64_t page;
        int64_t y;     // page y of the flow position
        int64_t local; // from the rectangle's top
    };
    FlowSpot Map(int64_t flow) const;
    // Pairs of flow positions [lo, hi) whose page y meets [top, bottom).
    void FlowRanges(int64_t top, int64_t bottom, KVec<int64_t>& out);
    int64_t RectFlowStart(int32_t rect) const { return rectFlow_[static_cast<size_t>(rect)]; }
    int64_t RectFlowHeight(int32_t rect) const;
    void RefreshGeometry();
    void RebuildTrees();
    void Rescan(); // paragraphs found again from the text, all dirty
    void MoveAttachments(int32_t offset, int32_t removed, int32_t inserted);
    void SetHeight(size_t par, int32_t height);
    void LayoutPasses(); // Ensure's passes over the dirty paragraphs
    void LayoutParagraph(size_t par, int64_t flowTop);
    bool Sensitive(int64_t flowTop, int32_t height) const;
    void MarkDirty(size_t a, size_t b);
    int32_t ParOf(int32_t offset) const;
    void Measure(int32_t parStart, int32_t length, KVec<int32_t>& adv, KVec<uint32_t>& runStyle);
    int32_t TabAdvance(const KitPar& par, int64_t x, int64_t origin, int32_t at, int32_t parStart,
                       int32_t parLength, const KVec<int32_t>& adv) const;
    void PlaceExclusions(size_t par, int32_t parStart, int64_t flow, int32_t height);
    // Marks the paragraphs whose flow meets [top, bottom) of the page, and the one before
    // (its last line may look a little below itself); everything when that cannot be told.
    void DirtyBand(int64_t top, int64_t bottom);
    bool DirtyBandNow(int64_t top, int64_t bottom); // false: could not tell, nothing marked
    void Renumbered(size_t from);                   // exclusions from number from on moved
    void DirtyRect(const KitRect& r) { DirtyBand(r.top, std::max<int64_t>(r.bottom, r.top + 1)); }
    void DirtyAttached(int32_t par);

    KitObject& o_;
    KVec<ParLayout> pars_;
    PrefixTree lengths_;
    PrefixTree heights_;
    PrefixTree lineCounts_;
    bool treesValid_ = false;
    size_t treesFrom_ = 0; // while the trees are not valid, paragraphs before it keep their sums
    size_t dirtyLo_ = 0;   // dirty paragraphs lie in [dirtyLo_, dirtyHi_]; lo > hi when none
    size_t dirtyHi_ = 0;
    bool inLayout_ = false;
    bool exclusionsMoved_ = false;
    bool firstPass_ = false;
    bool lost_ = false;
    // Geometry the present layout was made for.
    KVec<KitRect> rects_;
    KVec<int64_t> rectFlow_;
    int64_t pageFlow_ = 0;
    int64_t pageHeight_ = 0;
    uint32_t shapeStamp_ = 0;
    int32_t resolutionX_ = 0;
    int32_t resolutionY_ = 0;
    uint32_t fontGeneration_ = 0;
    ExclusionList exclusions_;
    mutable KVec<uint32_t> meeting_; // scratch of Sensitive
    KVec<uint32_t> attachedHere_;    // scratch of PlaceExclusions
    // Paragraphs whose exclusions were placed in this layout, by start, with the flow they
    // were placed at; sorted by start. A later pass places them again only where they moved.
    struct Placed {
        int32_t parStart;
        int64_t flow;
    };
    KVec<Placed> placed_;
    KVec<KitRect> moved_;   // old and new places of what hooks moved in a pass
    bool movedAll_ = false; // ... or too much to keep
    KVec<RunFace> faces_;
    KVec<uint8_t> faceValid_;
    KVec<int32_t> adv_; // scratch of Measure
    KVec<uint32_t> runStyle_;
};

template <class F> void TextLayout::ForLines(int64_t top, int64_t bottom, F&& visit) {
    Ensure();
    KVec<int64_t> ranges{KitAlloc<int64_t>(pars_.get_allocator().mem)};
    FlowRanges(top, bottom, ranges);
    for (size_t r = 0; r + 1 < ranges.size(); r += 2) {
        int64_t lo = ranges[r], hi = ranges[r + 1];
        for (size_t p = heights_.Find(lo); p < pars_.size(); ++p) {
            int64_t parTop = heights_.Before(p);
            if (parTop >= hi)
                break;
            for (size_t i = 0; i < pars_[p].lines.size(); ++i) {
                const LineBox& b = pars_[p].lines[i];
                if (parTop + b.flowY >= hi)
                    break;
                if (parTop + b.flowY + b.height > lo)
                    visit(LineByIndex(p, i));
            }
        }
    }
}

} // namespace pgkit
