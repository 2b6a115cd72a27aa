#include "kit_exclusions.h"

#include <algorithm>

namespace pgkit {

namespace {

bool MeetsBand(const KitRect& r, int64_t top, int64_t bottom) {
    return r.top < bottom && r.bottom > top;
}

// The rectangle's vertical extent as the layout reads it: never empty.
int64_t Bottom(const KitRect& r) {
    return std::max<int64_t>(r.bottom, int64_t(r.top) + 1);
}

} // namespace

ExclusionList::ExclusionList(KitMemGlobals* mem)
    : mem_(mem), items_(KitAlloc<KitExclusion>(mem)), bands_(KitAlloc<KVec<uint32_t>>(mem)),
      tall_(KitAlloc<uint32_t>(mem)), attached_(KitAlloc<Attachment>(mem)) {}

bool ExclusionList::Banded(const KitRect& r) const {
    if (r.top < bandsTop_)
        return false;
    int64_t first = BandOf(r.top), last = BandOf(Bottom(r) - 1);
    return last < static_cast<int64_t>(bands_.size()) && last - first < kTallBands;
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
    for (int64_t b = BandOf(r.top), last = BandOf(Bottom(r) - 1); b <= last; ++b)
        bands_[static_cast<size_t>(b)].push_back(number);
}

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
    for (int64_t b = BandOf(r.top), last = BandOf(Bottom(r) - 1); b <= last; ++b)
        drop(bands_[static_cast<size_t>(b)]);
}

void ExclusionList::RebuildBands() {
    bandsValid_ = false;
    bands_.clear();
    tall_.clear();
    if (items_.size() < kIndexFrom)
        return;
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const KitExclusion& e : items_) {
        top = std::min<int64_t>(top, e.rect.top);
        bottom = std::max(bottom, Bottom(e.rect));
    }
    // About one band per exclusion, with room around the present extremes so that exclusions
    // moving a little beyond them (a frame dragged, anchored frames placed) stay banded.
    int64_t span = bottom - top;
    int64_t n = static_cast<int64_t>(items_.size());
    bandHeight_ = std::max<int64_t>(8, (span + n - 1) / n);
    int64_t slack = span / 4 + bandHeight_;
    bandsTop_ = top - slack;
    size_t count = static_cast<size_t>((span + 2 * slack) / bandHeight_ + 1);
    bands_.reserve(count);
    for (size_t b = 0; b < count; ++b)
        bands_.emplace_back(KitAlloc<uint32_t>(mem_));
    tallLimit_ = SIZE_MAX;
    for (size_t i = 0; i < items_.size(); ++i)
        Enter(static_cast<uint32_t>(i), items_[i].rect);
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
    try {
        Enter(static_cast<uint32_t>(at), e.rect);
    } catch (...) {
        bandsValid_ = false;
    }
}

void ExclusionList::Remove(size_t at) {
    const KitExclusion e = items_[at];
    items_.erase(items_.begin() + static_cast<ptrdiff_t>(at));
    Changed(true);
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

void ExclusionList::Meeting(int64_t top, int64_t bottom, KVec<uint32_t>& out) {
    out.clear();
    if (bottom <= top)
        return;
    if (!scanAll_ && !bandsValid_ && items_.size() >= kIndexFrom)
        RebuildBands();
    if (scanAll_ || !bandsValid_) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (MeetsBand(items_[i].rect, top, bottom))
                out.push_back(static_cast<uint32_t>(i));
        return;
    }
    for (uint32_t k : tall_)
        if (MeetsBand(items_[k].rect, top, bottom))
            out.push_back(k);
    int64_t bandCount = static_cast<int64_t>(bands_.size());
    int64_t first = std::max<int64_t>(0, BandOf(std::max(top, bandsTop_)));
    int64_t last = bottom <= bandsTop_ ? -1 : std::min(bandCount - 1, BandOf(bottom - 1));
    for (int64_t b = first; b <= last; ++b) {
        for (uint32_t k : bands_[static_cast<size_t>(b)]) {
            const KitRect& r = items_[k].rect;
            // Listed in every band it meets: taken once, from the first band both meet.
            if (std::max(first, BandOf(r.top)) == b && MeetsBand(r, top, bottom))
                out.push_back(k);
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
        for (size_t b = 0; b < bands_.size(); ++b) {
            for (uint32_t k : bands_[b]) {
                if (k >= items_.size() || !Banded(items_[k].rect))
                    return false;
                const KitRect& r = items_[k].rect;
                int64_t bi = static_cast<int64_t>(b);
                if (bi < BandOf(r.top) || bi > BandOf(Bottom(r) - 1))
                    return false;
                ++seen[k];
            }
        }
        for (size_t k = 0; k < items_.size(); ++k) {
            const KitRect& r = items_[k].rect;
            size_t want =
                Banded(r) ? static_cast<size_t>(BandOf(Bottom(r) - 1) - BandOf(r.top) + 1) : 1;
            if (seen[k] != want)
                return false;
        }
    }
    if (attachedValid_) {
        size_t count = 0;
        for (const KitExclusion& e : items_)
            count += e.attachedPar >= 0 ? 1 : 0;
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
