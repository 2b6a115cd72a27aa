// The exclusions of one kit object, numbered in list order (the calls count from 1, this list
// from 0), with two indexes so that laying out one paragraph looks only at the exclusions that
// can touch it:
// - by cell: the page is cut into bands of equal height between the exclusions' extremes, and
//   each band into cells of equal width, about as wide as the exclusions are on average and
//   never more than a few per exclusion (a text of one column has one cell per band; columns of
//   exclusions side by side get several, so that a line looks only at those of its own column);
//   an exclusion is listed in every cell its rectangle meets, or, when it reaches over more
//   than a few bands or lies above or below them, in a short list of tall ones that every query
//   looks at. Cells outside the horizontal range are the first or last ones;
// - by attached paragraph: (paragraph offset, number) pairs sorted by offset.
// Each index follows small changes in place (a rectangle that moves, an exclusion appended or
// taken from the end, attached offsets that shift with an edit) and is otherwise made again,
// in linear time, by the next query that needs it: after a renumbering, or once the tall ones
// have doubled since it was made. A change whose
// index upkeep fails for memory leaves the index to be made again, never wrong.
//
// Invariants (CheckInvariants), for each index that is not waiting to be made again:
// - cells: every exclusion is in the tall list or in exactly the cells it meets, once each;
// - attached: exactly the attached exclusions, each once, sorted by offset.
// Platform-free; the user-interface thread of the object.
#pragma once

#include "kit_alloc.h"

#include <algorithm>

namespace pgkit {

class ExclusionList {
public:
    explicit ExclusionList(KitMemGlobals* mem);
    ExclusionList(const ExclusionList&) = delete;
    ExclusionList& operator=(const ExclusionList&) = delete;

    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const KitExclusion& operator[](size_t i) const { return items_[i]; }
    const KitExclusion* begin() const { return items_.data(); }
    const KitExclusion* end() const { return items_.data() + items_.size(); }

    // Bumped by every change that may renumber exclusions or change their attachments.
    uint64_t StructureStamp() const { return structureStamp_; }
    // Bumped by every change at all (rectangles too).
    uint64_t Stamp() const { return stamp_; }

    // ---- changes; each raises KitFailure(memory) before changing anything when the list
    // itself cannot grow, and leaves the list whole otherwise
    void Insert(size_t at, const KitExclusion& e); // at <= size()
    void Remove(size_t at);                        // at < size()
    void SetRect(size_t i, const KitRect& r);
    void SetAttached(size_t i, int32_t par); // -1 detaches
    // Every attached offset p becomes move(p). move must keep the offsets' order (p <= q gives
    // move(p) <= move(q)), as an edit does; the index then follows without sorting.
    template <class F> void MoveAttached(F&& move);

    // ---- queries; they may raise KitFailure(memory) while making an index again
    // Numbers, ascending, of the exclusions whose rectangles meet [left, right) x [top, bottom).
    void Meeting(int64_t top, int64_t bottom, int64_t left, int64_t right, KVec<uint32_t>& out);
    // Numbers, ascending, of the exclusions attached to the paragraph at offset par.
    void AttachedTo(int32_t par, KVec<uint32_t>& out);

    // For tests: every query looks at every exclusion, as a kit without indexes does.
    void SetScanAll(bool on) { scanAll_ = on; }
    bool ScanAll() const { return scanAll_; }
    bool CheckInvariants() const;

private:
    struct Attachment {
        int32_t par;
        uint32_t number;
    };
    static constexpr size_t kIndexFrom = 8; // fewer exclusions are simply scanned
    static constexpr int64_t kTallBands = 8;
    static constexpr int64_t kCellsPerExclusion = 4; // at most this many cells on average

    int64_t BandOf(int64_t y) const { return (y - bandsTop_) / bandHeight_; }
    // Truncation and the clamp both keep the order of x: spans that meet get columns that meet.
    int64_t ColumnOf(int64_t x) const {
        return std::clamp<int64_t>((x - cellsLeft_) / cellWidth_, 0, columns_ - 1);
    }
    size_t Cell(int64_t band, int64_t column) const {
        return static_cast<size_t>(band * columns_ + column);
    }
    bool Banded(const KitRect& r) const; // inside the banded range and not tall
    void Enter(uint32_t number, const KitRect& r);
    void Leave(uint32_t number, const KitRect& r);
    void RebuildBands();
    void RebuildAttached();
    void Changed(bool structure) {
        ++stamp_;
        if (structure)
            ++structureStamp_;
    }

    KitMemGlobals* mem_;
    KVec<KitExclusion> items_;
    uint64_t stamp_ = 0;
    uint64_t structureStamp_ = 0;
    bool scanAll_ = false;
    // Bands of bandHeight_ from bandsTop_, each of columns_ cells of cellWidth_ from cellsLeft_,
    // band by band; valid only while bandsValid_.
    bool bandsValid_ = false;
    int64_t bandsTop_ = 0;
    int64_t bandHeight_ = 1;
    int64_t bandCount_ = 0;
    int64_t cellsLeft_ = 0;
    int64_t cellWidth_ = 1;
    int64_t columns_ = 1;
    KVec<KVec<uint32_t>> cells_;
    KVec<uint32_t> tall_;         // tall ones, and those beyond the range
    size_t tallLimit_ = SIZE_MAX; // more than this many tall ones: the range is drawn again
    // Sorted by par; valid only while attachedValid_.
    bool attachedValid_ = false;
    KVec<Attachment> attached_;
};

template <class F> void ExclusionList::MoveAttached(F&& move) {
    bool any = false;
    for (KitExclusion& e : items_) {
        if (e.attachedPar < 0)
            continue;
        int32_t moved = move(e.attachedPar);
        if (moved != e.attachedPar) {
            e.attachedPar = moved;
            any = true;
        }
    }
    if (!any)
        return;
    Changed(true);
    if (!attachedValid_)
        return;
    for (size_t k = 0; k < attached_.size(); ++k) {
        Attachment& a = attached_[k];
        a.par = items_[a.number].attachedPar;
        if (a.par < 0 || (k > 0 && attached_[k - 1].par > a.par)) {
            attachedValid_ = false; // move broke its promise: made again when needed
            return;
        }
    }
}

} // namespace pgkit
