/*
 * Keeps the exclusion areas that pair a text with an item, and turns notices about items and calls
 * from the text kit into work on them. AddArea links one Entry into the area list and its indexes,
 * and DeleteArea unlinks it from all of them together. ItemChanged hands item notices to the
 * builder, TextChanged passes edits to the areas of the edited text, and PlaceAttachedItem moves
 * an anchored item to the paragraph being laid out. These three hold a Busy, which keeps deleted
 * areas allocated until the outermost operation ends, so walks use snapshots and ask IsLive before
 * touching an area.
 */
#include "fo_exclusion_manager.h"

#include "fo_container.h"
#include "fo_document.h"
#include "fo_exclusion_builder.h"
#include "fo_exclusion_geometry.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_geometry_hint.h"
#include "vq_item_list.h"
#include "vq_numbers.h"
#include "vq_window.h"

#include <algorithm>
#include <functional>

// The shifts make the mix depend on which address is the text and which the item; a plain XOR
// would give equal hashes for swapped addresses.
size_t FoExclusionManager::PairHash::operator()(const PairKey& key) const {
    const size_t a = std::hash<const void*>()(key.text);
    const size_t b = std::hash<const void*>()(key.item);
    return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
}

// The builder receives a manager whose area containers are not built yet. That works because its
// constructor only stores the pointer.
FoExclusionManager::FoExclusionManager(foDocument* document)
    : document_(document), builder_(std::make_unique<FoExclusionBuilder>(this)) {}

// Areas go newest first, and each entry leaves the list and byArea_ before its area is destroyed.
FoExclusionManager::~FoExclusionManager() {
    // Each area's destructor takes its kit exclusion out; none raises.
    while (!all_.empty()) {
        Entry* entry = all_.back();
        all_.pop_back();
        byArea_.erase(entry->area.get());
        delete entry;
    }
    byPair_.clear();
    byText_.clear();
    byItem_.clear();
}

// ---- The area list ----

FoExclusionArea* FoExclusionManager::FindArea(VqKitText* text, VqItem* item) {
    auto found = byPair_.find(PairKey{text, item});
    if (found == byPair_.end())
        return nullptr;
    // The keys are plain addresses, so a match is believed only when the area still reports the
    // same text and item.
    FoExclusionArea* area = found->second->area.get();
    if (area->GetText() == text && area->GetItem() == item)
        return area;
    // The text or item it was made for is gone and another object took its address.
    DeleteArea(area);
    return nullptr;
}

// Takes ownership only when it succeeds; a missing area, a null key or a pair already listed
// raises before anything is linked.
void FoExclusionManager::AddArea(std::unique_ptr<FoExclusionArea> area) {
    if (!area || !area->TextKey() || !area->ItemKey())
        throw VqNullObject();
    const PairKey key{area->TextKey(), area->ItemKey()};
    if (byPair_.count(key))
        throw VqNullObject();
    // Every step that allocates comes first and is undone when a later one fails; the links
    // at the end allocate nothing.
    auto entry = std::make_unique<Entry>();
    // Three list nodes are allocated up front, one for each list the entry joins. Splicing later
    // moves a node without allocating and keeps its iterator valid.
    EntryList spare;
    spare.push_back(entry.get());
    spare.push_back(entry.get());
    spare.push_back(entry.get());
    auto pair = byPair_.emplace(key, entry.get()).first;
    auto texts = byText_.end();
    auto items = byItem_.end();
    try {
        byArea_.emplace(area.get(), entry.get());
        texts = byText_.try_emplace(key.text).first;
        items = byItem_.try_emplace(key.item).first;
    } catch (...) {
        byPair_.erase(pair);
        // Harmless when the emplace into byArea_ was itself what failed, since erasing an absent
        // key does nothing.
        byArea_.erase(area.get());
        // Only a list created just now can be empty here; one that already holds areas stays.
        // byItem_ needs no undo because it is the last step that can fail.
        if (texts != byText_.end() && texts->second.empty())
            byText_.erase(texts);
        throw;
    }
    // The iterator is taken before the splice and afterwards points into the destination list,
    // which lets DeleteArea unlink without a search.
    entry->inAll = spare.begin();
    all_.splice(all_.end(), spare, spare.begin());
    entry->inText = spare.begin();
    texts->second.splice(texts->second.end(), spare, spare.begin());
    entry->inItem = spare.begin();
    items->second.splice(items->second.end(), spare, spare.begin());
    entry->area = std::move(area);
    entry.release();
}

void FoExclusionManager::DeleteArea(FoExclusionArea* area) {
    auto found = byArea_.find(area);
    if (found == byArea_.end())
        return;
    // Owns the entry from here on: unless it moves to retired_ below, the area is destroyed when
    // this function returns.
    std::unique_ptr<Entry> entry(found->second);
    byArea_.erase(found);
    byPair_.erase(PairKey{area->TextKey(), area->ItemKey()});
    all_.erase(entry->inAll);
    auto text = byText_.find(area->TextKey());
    text->second.erase(entry->inText);
    // Empty lists are dropped at once. CheckInvariants counts a kept one as broken.
    if (text->second.empty())
        byText_.erase(text);
    auto item = byItem_.find(area->ItemKey());
    item->second.erase(entry->inItem);
    if (item->second.empty())
        byItem_.erase(item);
    // Unlinked first, then taken out of the kit: a re-entrant walk never meets it again.
    if (busy_ > 0) {
        // Retire comes before the entry is parked, so the kit exclusion is gone at once even
        // though the object lives on.
        area->Retire();
        try {
            retired_.push_back(std::move(entry));
        } catch (...) {
            // Retired already: destroying it now touches nothing.
        }
    }
}

FoExclusionManager::Busy::~Busy() {
    // Only the outermost operation reaches 0. A nested notice that ends earlier leaves the retired
    // areas in place for the callers still using them.
    if (--manager_.busy_ == 0)
        manager_.retired_.clear();
}

// Copies the pointers so that the caller's loop does not depend on list nodes that a re-entrant
// deletion would remove. A null list gives an empty result.
std::vector<FoExclusionArea*> FoExclusionManager::Snapshot(const EntryList* list) {
    std::vector<FoExclusionArea*> out;
    if (!list)
        return out;
    out.reserve(list->size());
    for (const Entry* entry : *list)
        out.push_back(entry->area.get());
    return out;
}

std::vector<FoExclusionArea*> FoExclusionManager::AreasOfText(VqKitText* text) const {
    auto found = byText_.find(text);
    return Snapshot(found == byText_.end() ? nullptr : &found->second);
}

std::vector<FoExclusionArea*> FoExclusionManager::AreasOfItem(VqItem* item) const {
    auto found = byItem_.find(item);
    return Snapshot(found == byItem_.end() ? nullptr : &found->second);
}

std::vector<FoExclusionArea*> FoExclusionManager::AllAreas() const {
    return Snapshot(&all_);
}

// Looks the pointer up by address without dereferencing it, so it may be asked about an area that
// has already been destroyed.
bool FoExclusionManager::IsLive(const FoExclusionArea* area) const {
    return byArea_.count(area) != 0;
}

// Compares sizes first, then checks that each entry sits under its own key, then that the per-text
// and per-item totals equal the list's length. Changes nothing, and returns at the first broken
// rule.
const char* FoExclusionManager::CheckInvariants() const {
    if (byPair_.size() != all_.size() || byArea_.size() != all_.size())
        return "index sizes differ from the list";
    size_t inTexts = 0;
    for (const auto& [key, list] : byText_) {
        if (list.empty())
            return "an empty text list is kept";
        for (const Entry* entry : list)
            if (entry->area->TextKey() != key)
                return "an area is listed under another text";
        inTexts += list.size();
    }
    size_t inItems = 0;
    for (const auto& [key, list] : byItem_) {
        if (list.empty())
            return "an empty item list is kept";
        for (const Entry* entry : list)
            if (entry->area->ItemKey() != key)
                return "an area is listed under another item";
        inItems += list.size();
    }
    if (inTexts != all_.size() || inItems != all_.size())
        return "an area is missing from the text or item lists";
    for (const Entry* entry : all_) {
        const FoExclusionArea* area = entry->area.get();
        if (!area->TextKey() || !area->ItemKey())
            return "an area has a null key";
        auto pair = byPair_.find(PairKey{area->TextKey(), area->ItemKey()});
        if (pair == byPair_.end() || pair->second != entry)
            return "an area is not indexed by its pair";
    }
    return nullptr;
}

// ---- Notices and hooks ----

VqKitText* FoExclusionManager::MainTextFor(VqItem* item) const {
    if (!item || !document_)
        return nullptr;
    // An item in no document, or in one that is not a foDocument, casts to null and so fails the
    // comparison too.
    if (dynamic_cast<foDocument*>(item->GetDocument(0)) != document_)
        return nullptr;
    return document_->GetMainText();
}

void FoExclusionManager::ItemChanged(VqItem* item, int32_t kind, int32_t argument) {
    if (!MainTextFor(item))
        return;
    Busy busy(*this);
    switch (kind) {
    // Kind 1 places the item even when it is hidden, unlike the kinds below, which skip hidden
    // items.
    case 1:
        builder_->PlaceItem(item);
        break;
    case 0:
    case 2:
    case 3:
    case 4:
        if (!item->IsHidden())
            builder_->PlaceItem(item);
        break;
    case 5:
        builder_->InvalidateItemArea(item, argument);
        break;
    case 6:
        builder_->RemoveItem(item);
        break;
    case 7:
        builder_->RefreshTextExclusions(item);
        break;
    default:
        break;
    }
}

// A delta below 1 is a deletion, passed on as a start and an end: offset 10 with delta -4 becomes
// the range 10 to 14.
void FoExclusionManager::TextChanged(VqKitText* text, int32_t offset, int32_t delta) {
    Busy busy(*this);
    for (FoExclusionArea* area : AreasOfText(text)) {
        if (!IsLive(area))
            continue;
        if (delta >= 1) {
            area->TextInserted(offset, delta);
        } else {
            // Computed in 64 bits because offset minus a large negative delta can pass the 32-bit
            // limit; the result is then clamped to 0 through INT32_MAX.
            const int64_t end = int64_t(offset) - delta;
            area->TextDeleted(
                offset, end < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)));
        }
    }
}

// Exclusion numbers start at 1. The lookup can delete an area, since FindArea drops one whose text
// or item has been replaced.
VqItem* FoExclusionManager::FindExclusionItem(VqKitText* text, int16_t n) {
    KitRef object = KitObjectOf(text);
    if (!object || n < 1 || n > pgNumExclusions(object))
        return nullptr;
    // The reference value is only a key until an area vouches for a live item under it.
    auto* item = reinterpret_cast<VqItem*>(pgGetExclusionRefCon(object, n));
    return item && FindArea(text, item) ? item : nullptr;
}

int32_t FoExclusionManager::CanWrapAround(VqKitText* text, int16_t n) {
    if (!text || text->GetColumns() <= 1)
        return 1;
    // An exclusion without an area, or whose item is not a container, gives null here and falls
    // through to 1.
    auto* container = dynamic_cast<foContainer*>(FindExclusionItem(text, n));
    if (container && container->IsAnchoredToText() && !container->IsLineItem())
        return 0;
    return 1;
}

void FoExclusionManager::CollectAnchoredItems(VqKitText* text, VqItemList* out) {
    if (!out)
        throw VqNullObject();
    for (FoExclusionArea* area : AreasOfText(text)) {
        if (!IsLive(area))
            continue;
        VqItem* item = area->GetItem();
        if (!item)
            throw VqNullObject();
        if (item->IsAnchoredToText())
            out->AddTail(item);
    }
}

// Works in three steps: finds how far the exclusion moves, maps the moved rectangle into the
// item's outer coordinates, then moves the item there. The early exits differ in the answer they
// leave in *adjust.
void FoExclusionManager::PlaceAttachedItem(VqKitText* text, KitExclusion* exclusion, VqRect* line,
                                           int16_t n, int32_t* adjust, const KitLine*) {
    if (!text || !exclusion || !line || !adjust)
        throw VqNullObject();
    if (text->growBusy) {
        *adjust = 0;
        return;
    }
    Busy busy(*this);
    // With this flag set, RefreshTextExclusions does nothing, so a notice raised by the move below
    // cannot rework the exclusions the kit is laying out.
    DocumentFlagJanitor suspend(document_, foDocument::kLayoutSuspended, 1);
    VqRect r = FromKitRect(exclusion->rect);
    VqItem* item = FindExclusionItem(text, n);
    // No item to move, but the exclusion itself still goes to the paragraph's top.
    if (!item) {
        *adjust -= r.top;
        return;
    }
    if (!item->IsAnchoredToText()) {
        *adjust = 0;
        return;
    }
    VqGeometryHint left, top, right, bottom;
    item->GetGeometryHints(left, top, right, bottom);
    // The top hint is the item's distance below the paragraph's top. With the paragraph at 300,
    // the exclusion at 120 and a hint of 10, delta is 190 and the exclusion lands at 310.
    const int32_t delta = *adjust - r.top + top.value;
    *adjust = delta;
    const VqRect old = r;
    r = r + VqPoint(0, delta);
    auto* container = dynamic_cast<foContainer*>(item);
    auto* frame = dynamic_cast<VqFrameContainer*>(item);
    // A frame in a text of several columns stays where it is, so the delta stored above is
    // replaced by 0.
    if (frame && text->GetColumns() > 1) {
        *adjust = 0;
        return;
    }
    // ComputeExclusionRect grew the container's rectangle by its margins; this takes them off
    // again to get the container's own place.
    if (container)
        container->DeflateByMargins(r, 0, 0);
    const bool mainText = document_ && document_->GetMainText() == text;
    VqRect lineRect = *line;
    if (mainText) {
        // The main text's page is laid out as if unscrolled, so its rectangles go back through the
        // paint window before the item maps them from document coordinates.
        if (VqWindow* window = document_->GetPaintWindow(0)) {
            r = window->RectFromWindow(r);
            lineRect = window->RectFromWindow(lineRect);
        }
        r = item->RectFromDocument(r);
        lineRect = item->RectFromDocument(lineRect);
    } else if (VqWindow* window = item->GetPaintWindow(0)) {
        r = item->RectFromWindow(r, *window);
        lineRect = item->RectFromWindow(lineRect, *window);
    } else {
        r = item->RectFromDocument(r);
        lineRect = item->RectFromDocument(lineRect);
    }
    VqPoint location;
    item->GetLocation(location);
    location.y = r.top;
    // With caption position 2 the item's location lies below the rectangle's top: a caption 20
    // high and a cumulative scale of 2 put it 22 lower.
    if (frame && frame->GetCaptionPosition() == 2) {
        if (VqKitText* caption = frame->GetText()) {
            VqPoint size;
            caption->GetSize(size);
            location.y += size.y + frame->GetCumulativeScale();
        }
    }
    if (container && container->IsLineItem()) {
        VqRect bounds;
        text->GetBounds(bounds);
        VqRect layout;
        text->GetContentRect(bounds, layout);
        // The item spans the column its line stands in, wherever it stood before.
        layout.left = std::max(layout.left, lineRect.left);
        // Cuts the band to the line's column: content from 10 to 590 and a line from 310 to 600
        // give 310 to 590. The band stays at least 1 wide even if the two do not overlap.
        layout.right = std::max(layout.left + 1, std::min(layout.right, lineRect.right));
        VqPoint size;
        item->GetSize(size);
        // The move measures the hints against the column the item stood in; they are the
        // item's own and must not change with the place it came from.
        item->SetLocation(location, 0, mainText ? 1 : 0);
        {
            VqGeometryHint movedLeft, movedTop, movedRight, movedBottom;
            item->GetGeometryHints(movedLeft, movedTop, movedRight, movedBottom);
            // Left, right and bottom go back to the values read before the move; only the top hint
            // keeps what the move measured.
            item->SetGeometryHints(left, movedTop, right, bottom, 0, 0);
        }
        // The band starts where the item now stands: the main text's bounds may have held it
        // above the line until the text grows, and a band below it would cut its height.
        item->GetLocation(location);
        layout.top = location.y;
        // The sum is made in 64 bits and saturated, so an item far down a long document cannot
        // wrap to a negative bottom.
        layout.bottom = SaturateToInt32(static_cast<int64_t>(location.y) + size.y);
        item->PlaceInRect(layout, 0, 0);
        // The exclusion takes the line's full width in the kit's own coordinates, hence line and
        // not the mapped lineRect.
        exclusion->rect.left = line->left;
        exclusion->rect.right = line->right;
    } else {
        item->SetLocation(location, 0, 0);
    }
    if (mainText) {
        if (VqWindow* window = document_->GetPaintWindow(0)) {
            // This is where the exclusion is going: its rectangle from before the margins came
            // off, moved down by the answer in *adjust.
            const VqRect stale = old + VqPoint(0, *adjust);
            if (window->HasHandle() && !stale.IsEmpty())
                window->InvalidateRect(&stale, 0);
        }
    }
}
