/*
 * Keeps a numbered list of exclusion rectangles and finds those that meet a queried rectangle or
 * are attached to a given paragraph. A change edits items_ first, raises the stamps, then either
 * patches an index it affects or clears that index's valid flag. Meeting and AttachedTo rebuild a
 * stale index before reading it, so a run of changes is paid for at the next query. Enter and
 * Leave both place a rectangle through Banded, BandOf and ColumnOf, so the band range may change
 * only when RebuildBands empties the lists too.
 */
#include "kit_exclusions.h"

#include <algorithm>

namespace pgkit {

namespace {

// Strict comparisons make both sides half-open: a rectangle ending at 20 does not meet a query
// starting at 20. Scan and index both end in this test, so they agree.
bool Meets(const KitRect& r, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    return r.top < bottom && r.bottom > top && r.left < right && r.right > left;
}

// The rectangle's vertical extent as the layout reads it: never empty.
int64_t Bottom(const KitRect& r) {
    // Top and bottom both 10 give 11, so Bottom(r) - 1 is row 10 and the rectangle still falls in
    // at least one band.
    return std::max<int64_t>(r.bottom, int64_t(r.top) + 1);
}

// Likewise horizontally.
int64_t Right(const KitRect& r) {
    return std::max<int64_t>(r.right, int64_t(r.left) + 1);
}

} // namespace

ExclusionList::ExclusionList(KitMemGlobals* mem)
    : mem_(mem), items_(KitAlloc<KitExclusion>(mem)), cells_(KitAlloc<KVec<uint32_t>>(mem)),
      tall_(KitAlloc<uint32_t>(mem)), attached_(KitAlloc<Attachment>(mem)) {}

bool ExclusionList::Banded(const KitRect& r) const {
    // Needed before BandOf, whose division truncates toward zero and would put a row just above
    // bandsTop_ into band 0.
    if (r.top < bandsTop_)
        return false;
    int64_t first = BandOf(r.top), last = BandOf(Bottom(r) - 1);
    // With bands of 10 from 0, rows 5 to 80 end in band 7 and are banded; rows 5 to 85 end in band
    // 8 and are tall.
    return last < bandCount_ && last - first < kTallBands;
}

void ExclusionList::Enter(uint32_t number, const KitRect& r) {
    if (!Banded(r)) {
        tall_.push_back(number);
        // Exclusions that went beyond the range join the tall ones; once those have doubled,
        // the range is drawn again around the present extremes at the next query.
        if (tall_.size() > tallLimit_)
            bandsValid_ = false;
        return;
    }
    const int64_t first = ColumnOf(r.left), last = ColumnOf(Right(r) - 1);
    for (int64_t b = BandOf(r.top), end = BandOf(Bottom(r) - 1); b <= end; ++b)
        for (int64_t c = first; c <= last; ++c)
            cells_[Cell(b, c)].push_back(number);
}

// r must be the rectangle the number was entered with, since the lists to search are worked out
// from it.
void ExclusionList::Leave(uint32_t number, const KitRect& r) {
    auto drop = [number](KVec<uint32_t>& list) {
        auto it = std::find(list.begin(), list.end(), number);
        if (it != list.end())
            list.erase(it);
    };
    if (!Banded(r)) {
        drop(tall_);
        return;
    }
    const int64_t first = ColumnOf(r.left), last = ColumnOf(Right(r) - 1);
    for (int64_t b = BandOf(r.top), end = BandOf(Bottom(r) - 1); b <= end; ++b)
        for (int64_t c = first; c <= last; ++c)
            drop(cells_[Cell(b, c)]);
}

void ExclusionList::RebuildBands() {
    // Cleared first and set again only at the end, so an allocation that fails midway leaves the
    // index marked stale.
    bandsValid_ = false;
    cells_.clear();
    tall_.clear();
    if (items_.size() < kIndexFrom)
        return;
    int64_t top = INT64_MAX, bottom = INT64_MIN, left = INT64_MAX, right = INT64_MIN;
    int64_t heights = 0, widths = 0;
    for (const KitExclusion& e : items_) {
        top = std::min<int64_t>(top, e.rect.top);
        bottom = std::max(bottom, Bottom(e.rect));
        left = std::min<int64_t>(left, e.rect.left);
        right = std::max(right, Right(e.rect));
        heights += Bottom(e.rect) - e.rect.top;
        widths += Right(e.rect) - e.rect.left;
    }
    // About one band per exclusion, with room around the present extremes so that exclusions
    // moving a little beyond them (a frame dragged, anchored frames placed) stay banded. Bands
    // are never so thin that an exclusion of twice the average height is tall: exclusions that
    // overlap (side by side, or stacked) would otherwise all be tall, and every line would look
    // at every one of them.
    int64_t span = bottom - top;
    int64_t n = static_cast<int64_t>(items_.size());
    // Ten exclusions of height 100 over the same 100 rows: the span gives 10, the heights give 2 *
    // 1000 / 10 / 8 + 1 = 26, so bands are 26 high. Slack is then 25 + 26 = 51, and 202 / 26 + 1
    // makes 8 bands, the extra one covering the remainder.
    bandHeight_ = std::max({int64_t(8), (span + n - 1) / n, 2 * heights / n / kTallBands + 1});
    int64_t slack = span / 4 + bandHeight_;
    bandsTop_ = top - slack;
    bandCount_ = (span + 2 * slack) / bandHeight_ + 1;
    // Cells about as wide as an average exclusion, so that one meets few of them, and no more
    // cells than the exclusions can fill.
    const int64_t average = std::max<int64_t>(8, widths / n);
    // With 10 exclusions and 8 bands the cap is 4 * 10 / 8 = 5 columns, even if the widths would
    // suggest 6. The inner max keeps the upper bound from falling below 1, which clamp requires.
    columns_ = std::clamp<int64_t>((right - left) / average, 1,
                                   std::max<int64_t>(1, kCellsPerExclusion * n / bandCount_));
    cellsLeft_ = left;
    cellWidth_ = std::max<int64_t>(1, (right - left + columns_ - 1) / columns_);
    const size_t count = static_cast<size_t>(bandCount_ * columns_);
    cells_.reserve(count);
    for (size_t c = 0; c < count; ++c)
        cells_.emplace_back(KitAlloc<uint32_t>(mem_));
    tallLimit_ = SIZE_MAX;
    for (size_t i = 0; i < items_.size(); ++i)
        Enter(static_cast<uint32_t>(i), items_[i].rect);
    // Counted from the tall list just filled: 3 tall ones give a limit of 22, so the 23rd makes
    // the bands stale.
    tallLimit_ = 2 * tall_.size() + 16;
    bandsValid_ = true;
}

void ExclusionList::RebuildAttached() {
    attachedValid_ = false;
    attached_.clear();
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].attachedPar >= 0)
            attached_.push_back(Attachment{items_[i].attachedPar, static_cast<uint32_t>(i)});
    std::stable_sort(attached_.begin(), attached_.end(),
                     [](const Attachment& a, const Attachment& b) { return a.par < b.par; });
    attachedValid_ = true;
}

void ExclusionList::Insert(size_t at, const KitExclusion& e) {
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(at), e);
    Changed(true);
    bool last = at + 1 == items_.size();
    if (!last || e.attachedPar >= 0)
        attachedValid_ = false;
    if (!bandsValid_)
        return;
    if (!last) {
        bandsValid_ = false; // the numbers after it shift
        return;
    }
    // The exclusion is already in items_, so a failure here costs only the index. Enter may have
    // filled some cells by then, which is why the whole index is given up.
    try {
        Enter(static_cast<uint32_t>(at), e.rect);
    } catch (...) {
        bandsValid_ = false;
    }
}

void ExclusionList::Remove(size_t at) {
    // Copied before the erase, because Leave and the attachment test still need its values
    // afterwards.
    const KitExclusion e = items_[at];
    items_.erase(items_.begin() + static_cast<ptrdiff_t>(at));
    Changed(true);
    // The size has already dropped by one, so equality means the last exclusion was taken and no
    // other number shifted.
    bool last = at == items_.size();
    if (!last || e.attachedPar >= 0)
        attachedValid_ = false;
    if (!bandsValid_)
        return;
    if (!last || items_.size() < kIndexFrom) {
        bandsValid_ = false;
        return;
    }
    Leave(static_cast<uint32_t>(at), e.rect); // erasing never allocates
}

void ExclusionList::SetRect(size_t i, const KitRect& r) {
    // Leave needs the old rectangle, which the next line overwrites.
    const KitRect old = items_[i].rect;
    items_[i].rect = r;
    Changed(false);
    if (!bandsValid_)
        return;
    try {
        Leave(static_cast<uint32_t>(i), old);
        Enter(static_cast<uint32_t>(i), r);
    } catch (...) {
        bandsValid_ = false;
    }
}

void ExclusionList::SetAttached(size_t i, int32_t par) {
    if (items_[i].attachedPar == par)
        return;
    items_[i].attachedPar = par;
    Changed(true);
    attachedValid_ = false;
}

void ExclusionList::Meeting(int64_t top, int64_t bottom, int64_t left, int64_t right,
                            KVec<uint32_t>& out) {
    out.clear();
    if (bottom <= top || right <= left)
        return;
    if (!scanAll_ && !bandsValid_ && items_.size() >= kIndexFrom)
        RebuildBands();
    // Also reached after RebuildBands when the list is too short for bands. The scan runs in
    // number order, so it needs no sort.
    if (scanAll_ || !bandsValid_) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (Meets(items_[i].rect, top, bottom, left, right))
                out.push_back(static_cast<uint32_t>(i));
        return;
    }
    for (uint32_t k : tall_)
        if (Meets(items_[k].rect, top, bottom, left, right))
            out.push_back(k);
    const int64_t first = std::max<int64_t>(0, BandOf(std::max(top, bandsTop_)));
    // A query wholly above the range gets -1 and one wholly below gets a first band past the last;
    // either way the loop does not run and only the tall ones count.
    const int64_t last = bottom <= bandsTop_ ? -1 : std::min(bandCount_ - 1, BandOf(bottom - 1));
    const int64_t firstColumn = ColumnOf(left), lastColumn = ColumnOf(right - 1);
    // An exclusion in bands 2 to 4 and a query over bands 3 to 6 share bands 3 and 4; max(3, 2) is
    // 3, so it is taken in band 3 only. Columns work likewise.
    for (int64_t b = first; b <= last; ++b) {
        for (int64_t c = firstColumn; c <= lastColumn; ++c) {
            for (uint32_t k : cells_[Cell(b, c)]) {
                const KitRect& r = items_[k].rect;
                // Listed in every cell it meets: taken once, from the first cell both meet.
                if (std::max(first, BandOf(r.top)) == b &&
                    std::max(firstColumn, ColumnOf(r.left)) == c &&
                    Meets(r, top, bottom, left, right))
                    out.push_back(k);
            }
        }
    }
    std::sort(out.begin(), out.end());
}

void ExclusionList::AttachedTo(int32_t par, KVec<uint32_t>& out) {
    out.clear();
    if (scanAll_) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].attachedPar == par)
                out.push_back(static_cast<uint32_t>(i));
        return;
    }
    if (!attachedValid_)
        RebuildAttached();
    auto it = std::lower_bound(attached_.begin(), attached_.end(), par,
                               [](const Attachment& a, int32_t p) { return a.par < p; });
    for (; it != attached_.end() && it->par == par; ++it)
        out.push_back(it->number);
    // Equal offsets may be out of number order: MoveAttached can bring numbers 5 and 2 from
    // offsets 10 and 20 to the same offset without reordering the pairs.
    std::sort(out.begin(), out.end());
}

bool ExclusionList::CheckInvariants() const {
    if (bandsValid_) {
        KVec<uint32_t> seen{KitAlloc<uint32_t>(mem_)};
        seen.assign(items_.size(), 0);
        for (uint32_t k : tall_) {
            if (k >= items_.size() || Banded(items_[k].rect) || seen[k]++)
                return false;
        }
        if (cells_.size() != static_cast<size_t>(bandCount_ * columns_))
            return false;
        for (size_t i = 0; i < cells_.size(); ++i) {
            // Undoes Cell: with 5 columns, index 13 is band 2, column 3.
            const int64_t b = static_cast<int64_t>(i) / columns_;
            const int64_t c = static_cast<int64_t>(i) % columns_;
            for (uint32_t k : cells_[i]) {
                if (k >= items_.size() || !Banded(items_[k].rect))
                    return false;
                const KitRect& r = items_[k].rect;
                if (b < BandOf(r.top) || b > BandOf(Bottom(r) - 1) || c < ColumnOf(r.left) ||
                    c > ColumnOf(Right(r) - 1))
                    return false;
                ++seen[k];
            }
        }
        for (size_t k = 0; k < items_.size(); ++k) {
            const KitRect& r = items_[k].rect;
            // A banded exclusion over 2 bands and 3 columns must have been counted 6 times, a tall
            // one once.
            const size_t want =
                Banded(r) ? static_cast<size_t>((BandOf(Bottom(r) - 1) - BandOf(r.top) + 1) *
                                                (ColumnOf(Right(r) - 1) - ColumnOf(r.left) + 1))
                          : 1;
            if (seen[k] != want)
                return false;
        }
    }
    if (attachedValid_) {
        size_t count = 0;
        for (const KitExclusion& e : items_)
            count += e.attachedPar >= 0 ? 1 : 0;
        // Catches an attached exclusion absent from the index; the loop below catches repeated
        // numbers, outdated offsets and broken order.
        if (count != attached_.size())
            return false;
        KVec<uint8_t> seen{KitAlloc<uint8_t>(mem_)};
        seen.assign(items_.size(), 0);
        for (size_t k = 0; k < attached_.size(); ++k) {
            const Attachment& a = attached_[k];
            if (a.number >= items_.size() || items_[a.number].attachedPar != a.par ||
                seen[a.number]++ || (k > 0 && attached_[k - 1].par > a.par))
                return false;
        }
    }
    return true;
}

} // namespace pgkit
