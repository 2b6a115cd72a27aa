// The exclusions of one kit object, numbered in list order (the calls count from 1, this list
// from 0), with two indexes so that laying out one paragraph looks only at the exclusions that
// can touch it:
// - by vertical band: the page is cut into bands of equal height between the exclusions'
//   extremes; an exclusion is listed in every band its rectangle meets, or, when it reaches
//   over more than a few bands or lies beyond them, in a short list of tall ones that every
//   query looks at;
// - by attached paragraph: (paragraph offset, number) pairs sorted by offset.
// Each index follows small changes in place (a rectangle that moves, an exclusion appended or
// taken from the end, attached offsets that shift with an edit) and is otherwise made again,
// in linear time, by the next query that needs it: after a renumbering, or once the tall ones
// have doubled since it was made. A change whose
// index upkeep fails for memory leaves the index to be made again, never wrong.
//
// Invariants (CheckInvariants), for each index that is not waiting to be made again:
// - bands: every exclusion is in the tall list or in exactly the bands it meets, once each;
// - attached: exactly the attached exclusions, each once, sorted by offset.
// Platform-free; the user-interface thread of the object.
#pragma once

#include "kit_alloc.h"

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
    // Numbers, ascending, of the exclusions whose rectangles meet [top, bottom) vertically.
    void Meeting(int64_t top, int64_t bottom, KVec<uint32_t>& out);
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

    int64_t BandOf(int64_t y) const { return (y - bandsTop_) / bandHeight_; }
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
    // Bands of bandHeight_ from bandsTop_; valid only while bandsValid_.
    bool bandsValid_ = false;
    int64_t bandsTop_ = 0;
    int64_t bandHeight_ = 1;
    KVec<KVec<uint32_t>> bands_;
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
