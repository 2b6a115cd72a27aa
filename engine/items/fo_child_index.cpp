/*
 * Finds the container children of a document that reach into a rectangle, and the position of a
 * child in the child list, without walking the list for each question. Every child has an entry,
 * addressed by its slot; containers are also filed in grid cells or, when they span too many, in
 * the wide list. PositionOf and Query begin with Sync, which brings the index up to date by the
 * cheapest way the stamps allow: nothing, a single join, some refreshes or a full rebuild.
 */
#include "fo_child_index.h"

#include "fo_container.h"
#include "vq_document.h"
#include "vq_item_change_log.h"
#include "vq_item_iterators.h"
#include "vq_kit_text.h"

#include <algorithm>
#include <memory>

namespace {

// Rounds down, where plain division rounds towards zero, so cells on both sides of zero are
// equally wide. With a cell of 100, -1 and -100 give -1, and -101 gives -2.
int64_t FloorCell(int64_t v, int64_t cell) {
    return v >= 0 ? v / cell : -((-v + cell - 1) / cell);
}

struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    void Add(const VqRect& r) {
        // The first rectangle is taken as it is; merging it with the initial zeros would stretch
        // the box to the document's origin.
        if (!any) {
            left = r.left, top = r.top, right = r.right, bottom = r.bottom;
            any = true;
            return;
        }
        left = std::min<int64_t>(left, r.left);
        top = std::min<int64_t>(top, r.top);
        right = std::max<int64_t>(right, r.right);
        bottom = std::max<int64_t>(bottom, r.bottom);
    }
};

} // namespace

// Unites the item's bounds with those of a container's child texts, in document coordinates, so
// that a text lying outside its container is still found.
VqRect FoChildIndex::ReachOf(VqItem* item) {
    VqRect bounds;
    item->GetBounds(bounds);
    Box box;
    box.Add(item->RectToDocument(bounds));
    if (auto* container = dynamic_cast<foContainer*>(item)) {
        std::unique_ptr<VqTList<VqKitText>> texts(container->GetChildTexts());
        if (texts) {
            VqTListIterator<VqKitText> it(*texts);
            for (VqKitText* text = it.First(); text; text = it.Next()) {
                VqRect textBounds;
                text->GetBounds(textBounds);
                box.Add(text->RectToDocument(textBounds));
            }
        }
    }
    return VqRect(static_cast<int32_t>(box.left), static_cast<int32_t>(box.top),
                  static_cast<int32_t>(box.right), static_cast<int32_t>(box.bottom));
}

uint64_t FoChildIndex::CellKey(int64_t x, int64_t y) {
    // The casts to 32 bits keep a negative y from spreading its sign into the half of x: (1, -1)
    // gives 0x1FFFFFFFF.
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

void FoChildIndex::Clear() {
    entries_.clear();
    slots_.clear();
    cells_.clear();
    wide_.clear();
    // Keys grow downwards at the head and upwards at the tail, and a position is key minus
    // headKey_. Three children appended get 0, 1 and 2; one put at the head gets -1, and the
    // positions become 0 to 3 with no entry renumbered.
    headKey_ = 0;
    tailKey_ = -1;
    // A minimum above the maximum means that no container has been entered yet.
    minX_ = 0;
    maxX_ = -1;
}

void FoChildIndex::Enter(uint32_t slot) {
    Entry& e = entries_[slot];
    // Other children keep their entry for PositionOf but are filed nowhere, so Query does not
    // answer them.
    if (!e.container)
        return;
    const int64_t x0 = FloorCell(e.reach.left, kCell), x1 = FloorCell(e.reach.right, kCell);
    const int64_t y0 = FloorCell(e.reach.top, kCell), y1 = FloorCell(e.reach.bottom, kCell);
    if (minX_ > maxX_) {
        minX_ = e.reach.left;
        maxX_ = e.reach.right;
    } else {
        // The range only widens until the next Clear, as Leave does not shrink it. It may be
        // larger than needed for a full-width query, but not too small.
        minX_ = std::min<int64_t>(minX_, e.reach.left);
        maxX_ = std::max<int64_t>(maxX_, e.reach.right);
    }
    // Both end cells count: a reach from 0 to kCell spans two. Past kMaxCells the slot goes into
    // one list that every query scans, instead of into a great many cells.
    e.wide = (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells;
    if (e.wide) {
        wide_.push_back(slot);
        return;
    }
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x)
            cells_[CellKey(x, y)].push_back(slot);
}

void FoChildIndex::Leave(uint32_t slot) {
    Entry& e = entries_[slot];
    if (!e.container)
        return;
    // Filling the gap with the last slot avoids shifting the rest but loses the order, which Query
    // restores by sorting.
    auto drop = [slot](std::vector<uint32_t>& list) {
        auto at = std::find(list.begin(), list.end(), slot);
        if (at != list.end()) {
            *at = list.back();
            list.pop_back();
        }
    };
    if (e.wide) {
        drop(wide_);
        return;
    }
    const int64_t x0 = FloorCell(e.reach.left, kCell), x1 = FloorCell(e.reach.right, kCell);
    const int64_t y0 = FloorCell(e.reach.top, kCell), y1 = FloorCell(e.reach.bottom, kCell);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            auto cell = cells_.find(CellKey(x, y));
            if (cell == cells_.end())
                continue;
            drop(cell->second);
            // Emptied cells are removed, or the map would keep one for every place an item has
            // passed through.
            if (cell->second.empty())
                cells_.erase(cell);
        }
    }
}

void FoChildIndex::Refresh(uint32_t slot) {
    // Leave works out the cells from the stored reach, so it must run before the reach is measured
    // again; otherwise the slot would stay behind in its old cells.
    Leave(slot);
    Entry& e = entries_[slot];
    e.container = dynamic_cast<foContainer*>(e.child) != nullptr;
    if (e.container)
        e.reach = ReachOf(e.child);
    Enter(slot);
}

void FoChildIndex::Join(VqItem* child, bool atHead) {
    const auto slot = static_cast<uint32_t>(entries_.size());
    Entry e;
    e.child = child;
    e.key = atHead ? --headKey_ : ++tailKey_;
    entries_.push_back(e);
    slots_.emplace(child, slot);
    Refresh(slot);
}

void FoChildIndex::Rebuild(VqDocument* document) {
    Clear();
    entries_.reserve(static_cast<size_t>(document->GetChildCount()));
    VqItem::ChildIterator it(document);
    for (VqItem* child = it.First(); child; child = it.Next())
        Join(child, false);
}

void FoChildIndex::Sync(VqDocument* document) {
    const VqItem::ChildListChange& change = document->LastChildListChange();
    const uint64_t logStamp = VqItemChangeLog::Stamp();
    if (document_ == document && childListStamp_ == change.stamp && logStamp_ == logStamp)
        return;
    // Not valid until complete: a failure part-way leaves it to be rebuilt.
    const bool current = document_ == document;
    document_ = nullptr;
    // After kSize or more logged changes the index is rebuilt instead of following the log.
    bool rebuild = !current || logStamp - logStamp_ >= VqItemChangeLog::kSize;
    if (!rebuild && childListStamp_ != change.stamp) {
        // A join suffices only when the list is exactly one change ahead and that change linked a
        // child. With stamp 7 held, a change from 7 to 8 is joined; one from 8 to 9 means another
        // was missed, so the index is rebuilt.
        if (change.linked && change.before == childListStamp_)
            Join(const_cast<VqItem*>(change.linked), change.atHead);
        else
            rebuild = true;
    }
    if (!rebuild) {
        // Runs after the join, so that notes about the new child find its slot.
        for (uint64_t stamp = logStamp_ + 1; stamp <= logStamp && !rebuild; ++stamp) {
            const VqItem* top = nullptr;
            if (!VqItemChangeLog::Get(stamp, top)) {
                rebuild = true;
                break;
            }
            // Only a key: the note may name an item that is gone; one that is a child is live.
            auto found = slots_.find(top);
            if (found != slots_.end())
                Refresh(found->second);
        }
    }
    if (rebuild)
        Rebuild(document);
    document_ = document;
    childListStamp_ = change.stamp;
    // Read again, so notes logged while the reaches were measured count as handled.
    logStamp_ = VqItemChangeLog::Stamp();
}

int32_t FoChildIndex::PositionOf(VqDocument* document, const VqItem* child) {
    Sync(document);
    auto found = slots_.find(child);
    if (found == slots_.end())
        return -1;
    return static_cast<int32_t>(entries_[found->second].key - headKey_);
}

void FoChildIndex::Query(VqDocument* document, const VqRect& rect, bool fullWidth,
                         std::vector<Hit>& out) {
    out.clear();
    Sync(document);
    // Each query marks the entries it has looked at with its own number, since a child may sit in
    // several cells. When the counter wraps to 0 the marks are cleared, or one left by an old
    // query could pass for this one's.
    if (++visit_ == 0) {
        for (Entry& e : entries_)
            e.visit = 0;
        visit_ = 1;
    }
    int64_t left = rect.left, right = rect.right;
    if (fullWidth) {
        left = minX_;
        right = maxX_;
    }
    // Kept between queries: a fresh list per query asks the heap for a block on every layout
    // notice of a large document, and the C runtime's heap under Wine searches its free blocks
    // of that size one by one.
    std::vector<uint32_t>& found = found_;
    found.clear();
    // A cell holds every child that reaches anywhere into it: only those whose own reach meets
    // the rectangle (edges touching count) are answered, so that a crowded cell costs its
    // caller only the children that can matter.
    auto take = [&](uint32_t slot) {
        Entry& e = entries_[slot];
        if (e.visit == visit_)
            return;
        e.visit = visit_;
        if (e.reach.top > rect.bottom || rect.top > e.reach.bottom)
            return;
        if (!fullWidth && (e.reach.left > right || left > e.reach.right))
            return;
        found.push_back(slot);
    };
    for (uint32_t slot : wide_)
        take(slot);
    // An inverted rectangle, or a full-width query before any container was entered, has no cells
    // to visit.
    if (left <= right && rect.top <= rect.bottom) {
        const int64_t x0 = FloorCell(left, kCell), x1 = FloorCell(right, kCell);
        const int64_t y0 = FloorCell(rect.top, kCell), y1 = FloorCell(rect.bottom, kCell);
        // Past this size, going through the entries costs less than looking up cells. With 100
        // entries the limit is 164: a rectangle of 20 by 10 cells scans the entries, one of 10 by
        // 10 looks up its cells.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<int64_t>(entries_.size()) + 64) {
            for (uint32_t slot = 0; slot < entries_.size(); ++slot)
                if (entries_[slot].container)
                    take(slot);
        } else {
            for (int64_t y = y0; y <= y1; ++y) {
                for (int64_t x = x0; x <= x1; ++x) {
                    auto cell = cells_.find(CellKey(x, y));
                    if (cell == cells_.end())
                        continue;
                    for (uint32_t slot : cell->second)
                        take(slot);
                }
            }
        }
    }
    // Slots come in the order of lists and cells; sorting by key gives the order of the child
    // list.
    std::sort(found.begin(), found.end(),
              [&](uint32_t a, uint32_t b) { return entries_[a].key < entries_[b].key; });
    out.reserve(found.size());
    for (uint32_t slot : found)
        out.push_back({entries_[slot].child, static_cast<int32_t>(entries_[slot].key - headKey_)});
}
