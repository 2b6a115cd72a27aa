#include "fo_exclusion_builder.h"

#include "fo_container.h"
#include "fo_document.h"
#include "fo_exclusion_geometry.h"
#include "fo_exclusion_manager.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_item_liveness.h"
#include "vq_live_items.h"
#include "vq_layout_attributes.h"
#include "vq_separator.h"
#include "vq_window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

foContainer* ContainerOf(VqItem* item) {
    return dynamic_cast<foContainer*>(item);
}

// Whether the item excludes text in its own right: a container that is not a line item.
bool IsFlowContainer(VqItem* item) {
    foContainer* container = ContainerOf(item);
    return container && !container->IsLineItem();
}

int32_t TextWrapOf(const VqItem& item) {
    auto* wrap = FindItemAttribute<VqTextWrapAttribute>(item);
    return wrap ? wrap->value : 1;
}

VqRect BoundsInDocument(const VqItem& item) {
    VqRect bounds;
    item.GetBounds(bounds);
    return item.RectToDocument(bounds);
}

VqRect OuterBounds(const VqItem& item) {
    VqRect bounds;
    item.GetBounds(bounds);
    return bounds;
}

} // namespace

bool FoExclusionBuilder::IsLeaving(const VqItem* item) const {
    for (const VqItem* leaving : leaving_)
        if (leaving == item)
            return true;
    return false;
}

void FoExclusionBuilder::AddOrUpdateArea(VqKitText* text, VqItem* item) {
    if (!text || !item || item->IsHidden() || !ContainerOf(item) || IsLeaving(item))
        return;
    if (FoExclusionArea* area = manager_->FindArea(text, item)) {
        if (area->IsRenewalPending())
            area->Renew();
        else
            area->Update();
        return;
    }
    auto area = std::make_unique<FoExclusionArea>();
    area->SetPair(text, item);
    FoExclusionArea* raw = area.get();
    // Listed before the kit sees it, so a failing Attach leaves no exclusion behind: the
    // area's deletion takes out whatever the kit kept.
    manager_->AddArea(std::move(area));
    try {
        raw->Attach(text, item);
    } catch (...) {
        manager_->DeleteArea(raw);
        throw;
    }
}

int32_t FoExclusionBuilder::ExcludeFromTextsOf(VqItem* excluder, int32_t a, VqItem* host,
                                               int32_t b) {
    foContainer* hostContainer = ContainerOf(host);
    if (!excluder || !hostContainer || !ContainerOf(excluder))
        return 0;
    auto* ruleAttribute = FindItemAttribute<VqExclusionRuleAttribute>(*host);
    const int32_t rule = ruleAttribute ? ruleAttribute->value : 1;
    if (rule == 1)
        return 0;
    // Making an area grows its text, and what that sets off may delete any of these.
    VqLiveItems pair;
    pair.Add(excluder);
    pair.Add(host);
    VqLiveItems texts;
    {
        std::unique_ptr<VqTList<VqKitText>> list(hostContainer->GetChildTexts());
        if (!list)
            return 0;
        VqTListIterator<VqKitText> it(*list);
        for (VqKitText* text = it.First(); text; text = it.Next())
            texts.Add(text);
    }
    const VqRect excluderBounds = BoundsInDocument(*excluder);
    foContainer* anchored = excluder->IsAnchoredToText() ? ContainerOf(excluder) : nullptr;
    VqKitText* anchoredHost = anchored ? anchored->FindHostText() : nullptr;
    int32_t answer = 0;
    for (size_t i = 0; i < texts.Count(); ++i) {
        if (!pair.At(0) || !pair.At(1))
            break;
        auto* text = static_cast<VqKitText*>(texts.At(i));
        if (!text || !text->IsAttached())
            break;
        if (anchored && anchoredHost == text) {
            AddOrUpdateArea(text, excluder);
            return 1;
        }
        if (RectsMeet(BoundsInDocument(*text), excluderBounds) && !text->isContainerText) {
            answer = 1;
            if (rule == 2 || (a >= 0 && b > a) || b < 0)
                AddOrUpdateArea(text, excluder);
        }
    }
    return answer;
}

bool FoExclusionBuilder::IsRuleHost(VqItem* item) {
    return IsFlowContainer(item) && FindItemAttribute<VqExclusionRuleAttribute>(*item);
}

const FoExclusionBuilder::RuleHosts& FoExclusionBuilder::RuleHostsOf(VqDocument* document) {
    const VqItem::ChildListChange& change = document->LastChildListChange();
    const uint64_t ruleChanges = VqAttributeList::MembershipChanges(VqExclusionRuleAttribute::kId);
    RuleHosts& cache = ruleHosts_;
    const bool current = cache.document == document && cache.ruleChanges == ruleChanges;
    if (current && cache.childListStamp == change.stamp)
        return cache;
    // Not valid until complete: a refused allocation leaves it to be built again.
    const bool joined = current && change.linked && change.before == cache.childListStamp;
    cache.document = nullptr;
    if (joined)
        AddJoinedChild(document, const_cast<VqItem*>(change.linked), change.atHead);
    else
        RebuildRuleHosts(document);
    cache.document = document;
    cache.childListStamp = change.stamp;
    cache.ruleChanges = ruleChanges;
    return cache;
}

void FoExclusionBuilder::RebuildRuleHosts(VqDocument* document) {
    RuleHosts& cache = ruleHosts_;
    cache.hosts.clear();
    cache.keys.clear();
    cache.keyed = false;
    cache.headKey = 0;
    cache.tailKey = -1;
    int64_t key = 0;
    VqItem::ChildIterator it(document);
    for (VqItem* child = it.First(); child; child = it.Next(), ++key)
        if (IsRuleHost(child))
            cache.hosts.emplace_back(child, key);
    cache.tailKey = key - 1;
    if (!cache.hosts.empty())
        KeyAllChildren(document);
}

void FoExclusionBuilder::KeyAllChildren(VqDocument* document) {
    RuleHosts& cache = ruleHosts_;
    cache.keys.clear();
    cache.keys.reserve(static_cast<size_t>(document->GetChildCount()));
    int64_t key = cache.headKey;
    VqItem::ChildIterator it(document);
    for (VqItem* child = it.First(); child; child = it.Next(), ++key)
        cache.keys.emplace(child, key);
    cache.keyed = true;
}

void FoExclusionBuilder::AddJoinedChild(VqDocument* document, VqItem* child, bool atHead) {
    RuleHosts& cache = ruleHosts_;
    const int64_t key = atHead ? --cache.headKey : ++cache.tailKey;
    if (cache.keyed)
        cache.keys.emplace(child, key);
    if (!IsRuleHost(child))
        return;
    if (atHead)
        cache.hosts.emplace(cache.hosts.begin(), child, key);
    else
        cache.hosts.emplace_back(child, key);
    if (!cache.keyed)
        KeyAllChildren(document);
}

void FoExclusionBuilder::NearSiblings(VqDocument* document, VqItem* item,
                                      std::vector<FoChildIndex::Hit>& out) {
    childIndex_.Query(document, FoChildIndex::ReachOf(item), false, out);
    // Pairs that do not rest on where the two stand: an anchored item and the sibling that
    // holds its host text, and a sibling anchored to one of the item's texts (which has its
    // area there since it was placed).
    auto addHolder = [&](VqItem* inner) {
        VqItem* top = inner;
        for (VqItem* parent = top->GetParent(0); parent && parent != document;
             parent = parent->GetParent(0))
            top = parent;
        const int32_t position = childIndex_.PositionOf(document, top);
        if (position >= 0)
            out.push_back({top, position});
    };
    foContainer* container = ContainerOf(item);
    if (!container)
        return;
    if (item->IsAnchoredToText())
        if (VqKitText* host = container->FindHostText())
            addHolder(host);
    if (IsRuleHost(item)) {
        std::unique_ptr<VqTList<VqKitText>> texts(container->GetChildTexts());
        if (texts) {
            VqTListIterator<VqKitText> it(*texts);
            for (VqKitText* text = it.First(); text; text = it.Next()) {
                for (FoExclusionArea* area : manager_->AreasOfText(text)) {
                    VqItem* excluder = manager_->IsLive(area) ? area->GetItem() : nullptr;
                    if (excluder && excluder->IsAnchoredToText())
                        addHolder(excluder);
                }
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const FoChildIndex::Hit& a, const FoChildIndex::Hit& b) {
        return a.position < b.position;
    });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const FoChildIndex::Hit& a, const FoChildIndex::Hit& b) {
                              return a.child == b.child;
                          }),
              out.end());
}

void FoExclusionBuilder::PairWithEverySibling(VqDocument* document, VqItem* item) {
    std::vector<FoChildIndex::Hit> near;
    NearSiblings(document, item, near);
    const int32_t at = childIndex_.PositionOf(document, item);
    // The pairings may run host code that changes the tree: they work on a snapshot.
    VqLiveItems self;
    self.Add(item);
    VqLiveItems children;
    children.Reserve(near.size());
    for (const FoChildIndex::Hit& hit : near)
        if (hit.child != item)
            children.Add(hit.child);
    const bool itemExcludes = IsFlowContainer(item);
    size_t i = 0;
    for (const FoChildIndex::Hit& hit : near) {
        if (hit.child == item)
            continue;
        if (!self.At(0))
            break;
        VqItem* child = children.At(i++);
        if (!child || !IsFlowContainer(child) || IsLeaving(child))
            continue;
        // The item's position counts only for siblings after it, as in a walk in child order.
        const int32_t a = at >= 0 && at < hit.position ? at : -1;
        ExcludeFromTextsOf(item, a, child, hit.position);
        if (itemExcludes && self.At(0) && children.At(i - 1))
            ExcludeFromTextsOf(child, hit.position, item, a);
    }
}

void FoExclusionBuilder::ExcludeAmongSiblings(VqDocument* document, VqItem* item) {
    if (!document || !item)
        return;
    // A host without a rule (rule 1) is never excluded: pairs in which neither side is a host
    // with a rule change nothing, and need not be visited.
    if (IsRuleHost(item)) {
        PairWithEverySibling(document, item);
        return;
    }
    if (RuleHostsOf(document).hosts.empty())
        return;
    // Only the hosts near the item, or the one holding its anchor, can take its area.
    std::vector<FoChildIndex::Hit> near;
    NearSiblings(document, item, near);
    const int32_t at = childIndex_.PositionOf(document, item);
    VqLiveItems self;
    self.Add(item);
    VqLiveItems hosts;
    hosts.Reserve(near.size());
    std::vector<int32_t> positions;
    positions.reserve(near.size());
    for (const FoChildIndex::Hit& hit : near) {
        if (hit.child == item || !IsRuleHost(hit.child))
            continue;
        hosts.Add(hit.child);
        positions.push_back(hit.position);
    }
    for (size_t i = 0; i < hosts.Count() && self.At(0); ++i) {
        VqItem* host = hosts.At(i);
        if (!host || !IsFlowContainer(host) || IsLeaving(host))
            continue;
        // The item's position counts only for hosts after it, as in a walk in child order.
        ExcludeFromTextsOf(item, at >= 0 && at < positions[i] ? at : -1, host, positions[i]);
    }
}

VqRect FoExclusionBuilder::GetItemAreaRect(VqItem* item, bool inItemCoordinates) {
    foDocument* document = manager_->GetDocument();
    if (document && document->HasFlag(foDocument::kArchivePass))
        return BoundsInDocument(*item);
    VqRect united;
    bool any = false;
    for (FoExclusionArea* area : manager_->AreasOfItem(item)) {
        VqRect rect;
        area->GetRect(&rect, inItemCoordinates);
        if (rect.Width() <= 0 && rect.Height() <= 0)
            continue;
        if (any)
            united.Union(rect);
        else
            united = rect;
        any = true;
    }
    return united;
}

void FoExclusionBuilder::CollectOverlappingItems(VqItemList& list, VqItem* item) {
    foDocument* document = manager_->GetDocument();
    if (!document || !item)
        return;
    const VqRect rect = GetItemAreaRect(item, true);
    // An item without an area of any height (none made yet, or no kit object to hold one)
    // has no band, and no item lies in it.
    if (rect.top >= rect.bottom)
        return;
    // The band spans the document's width, from 0. That width holds every child that has some
    // width of its own, so it is measured (a walk of every child) only for a child of none.
    VqRect band = rect;
    band.left = 0;
    band.right = INT32_MAX;
    bool measured = false;
    auto meetsBand = [&](const VqRect& bounds) {
        if (bounds.left >= bounds.right && !measured) {
            VqPoint size;
            document->GetSize(size);
            band.right = size.x;
            measured = true;
        }
        return RectsMeet(bounds, band);
    };
    // Only the children that reach into the band are looked at, and only those in it that
    // wrap across it or meet the item's area are kept. The tests read bounds and attributes,
    // which runs no host code, so the snapshot that guards the list's building holds only the
    // few kept (a snapshot of every hit made each placement pay for the whole row). The one
    // list of hits serves every call: nothing runs between the query and the tests.
    std::vector<FoChildIndex::Hit>& near = bandHits_;
    childIndex_.Query(document, band, true, near);
    VqLiveItems candidates;
    for (const FoChildIndex::Hit& hit : near) {
        VqItem* child = hit.child;
        if (child == item || !ContainerOf(child))
            continue;
        const VqRect bounds = OuterBounds(*child);
        if (!meetsBand(bounds))
            continue;
        if (TextWrapOf(*child) == 1 && !RectsMeet(bounds, rect))
            continue;
        candidates.Add(child);
    }
    for (size_t i = 0; i < candidates.Count(); ++i) {
        VqItem* child = candidates.At(i);
        if (!child)
            continue;
        if (list.Contains(child))
            continue;
        const VqRect place = BoundsInDocument(*child);
        VqItem* before = nullptr;
        VqItemListIterator entries(&list);
        for (VqItem* entry = entries.First(); entry; entry = entries.Next()) {
            const VqRect at = BoundsInDocument(*entry);
            if (at.top > place.top || (at.top == place.top && at.left >= place.left)) {
                before = entry;
                break;
            }
        }
        list.AddTail(child);
        if (before)
            list.MoveBefore(child, before);
    }
}

void FoExclusionBuilder::PlaceItem(VqItem* item) {
    foDocument* document = manager_->GetDocument();
    if (!document || !item || !document->GetMainText())
        return;
    VqLiveItems entries;
    {
        VqItemList list;
        list.AddTail(item);
        CollectOverlappingItems(list, item);
        VqItemListIterator it(&list);
        for (VqItem* entry = it.First(); entry; entry = it.Next())
            entries.Add(entry);
        list.RemoveAll();
    }
    // The entries' areas are decided again. One the pairing still wants is renewed in place,
    // keeping its kit exclusion's number and its index entries: taking it out and adding it
    // again renumbers every kit exclusion after it and re-indexes the whole document's areas.
    std::vector<FoExclusionArea*> renewing;
    for (size_t i = 0; i < entries.Count(); ++i) {
        if (VqItem* entry = entries.At(i)) {
            const std::vector<FoExclusionArea*> areas = manager_->AreasOfItem(entry);
            renewing.insert(renewing.end(), areas.begin(), areas.end());
        }
    }
    // Marked only once the list is complete, so a refused allocation leaves no mark behind.
    for (FoExclusionArea* area : renewing)
        area->MarkForRenewal();
    try {
        for (size_t i = 0; i < entries.Count(); ++i) {
            VqItem* entry = entries.At(i);
            if (!entry)
                continue;
            ExcludeAmongSiblings(document, entry);
            foContainer* container = entries.At(i) ? ContainerOf(entries.At(i)) : nullptr;
            if (container)
                AddOrUpdateArea(container->FindHostText(), container);
        }
    } catch (...) {
        DeleteUnrenewedAreas(renewing);
        throw;
    }
    DeleteUnrenewedAreas(renewing);
}

void FoExclusionBuilder::DeleteUnrenewedAreas(const std::vector<FoExclusionArea*>& areas) {
    // An area deleted meanwhile may have left its address to a new one, which is not marked.
    for (FoExclusionArea* area : areas)
        if (manager_->IsLive(area) && area->IsRenewalPending())
            manager_->DeleteArea(area);
}

void FoExclusionBuilder::RemoveItem(VqItem* item) {
    foDocument* document = manager_->GetDocument();
    if (!document || !item || !document->GetMainText())
        return;
    VqLiveItems entries;
    {
        VqItemList list;
        CollectOverlappingItems(list, item);
        VqItemListIterator it(&list);
        for (VqItem* entry = it.First(); entry; entry = it.Next())
            entries.Add(entry);
        list.RemoveAll();
    }
    VqLiveItems self;
    self.Add(item);
    leaving_.push_back(item);
    struct Left {
        std::vector<const VqItem*>& list;
        ~Left() { list.pop_back(); }
    } left{leaving_};
    RemoveAreasInContainer(item);
    if (self.At(0))
        RemoveAreasOfItem(item, 0);
    for (size_t i = 0; i < entries.Count(); ++i)
        if (VqItem* entry = entries.At(i))
            RemoveAreasOfItem(entry, 0);
    for (size_t i = 0; i < entries.Count(); ++i) {
        VqItem* entry = entries.At(i);
        if (!entry)
            continue;
        ExcludeAmongSiblings(document, entry);
        foContainer* container = entries.At(i) ? ContainerOf(entries.At(i)) : nullptr;
        if (!container)
            continue;
        if (container->IsLineItem() && container->FindHostText() != document->GetMainText())
            continue;
        AddOrUpdateArea(document->GetMainText(), container);
    }
}

void FoExclusionBuilder::RemoveAreasOfItem(VqItem* item, int32_t keepMainText) {
    foDocument* document = manager_->GetDocument();
    VqKitText* mainText = keepMainText && document ? document->GetMainText() : nullptr;
    for (FoExclusionArea* area : manager_->AreasOfItem(item)) {
        if (!manager_->IsLive(area))
            continue;
        if (mainText && area->TextKey() == mainText)
            continue;
        manager_->DeleteArea(area);
    }
}

void FoExclusionBuilder::RemoveAreasInContainer(VqItem* item) {
    if (auto* text = dynamic_cast<VqKitText*>(item)) {
        for (FoExclusionArea* area : manager_->AreasOfText(text))
            if (manager_->IsLive(area))
                manager_->DeleteArea(area);
        return;
    }
    foContainer* container = ContainerOf(item);
    if (!container)
        return;
    VqLiveItems displaced;
    {
        std::unique_ptr<VqTList<VqKitText>> texts(container->GetChildTexts());
        if (!texts)
            return;
        VqTListIterator<VqKitText> it(*texts);
        for (VqKitText* text = it.First(); text; text = it.Next()) {
            if (!text->IsAttached())
                break;
            for (FoExclusionArea* area : manager_->AreasOfText(text)) {
                if (!manager_->IsLive(area))
                    continue;
                if (VqItem* excluder = area->GetItem())
                    displaced.Add(excluder);
                manager_->DeleteArea(area);
            }
        }
    }
    for (size_t i = 0; i < displaced.Count(); ++i)
        if (VqItem* excluder = displaced.At(i))
            PlaceItem(excluder);
}

void FoExclusionBuilder::RefreshTextExclusions(VqItem* item) {
    foDocument* document = manager_->GetDocument();
    if (document && document->HasFlag(foDocument::kLayoutSuspended))
        return;
    auto* text = dynamic_cast<VqKitText*>(item);
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    const int32_t count = pgNumExclusions(object);
    for (int32_t n = 1; n <= count && n <= pgNumExclusions(object); ++n) {
        auto* key = reinterpret_cast<VqItem*>(pgGetExclusionRefCon(object, n));
        // Only the manager's own exclusions name a live item it can vouch for.
        FoExclusionArea* area = key ? manager_->FindArea(text, key) : nullptr;
        auto* container = area ? ContainerOf(area->GetItem()) : nullptr;
        if (!container)
            continue;
        // The text's area moves with a frame that holds it, and the items in the text hear
        // nothing of that move: the place in the document each one keeps is taken again here.
        // A frame lays its own texts out to take it, so it keeps what its layout gave it.
        if (!dynamic_cast<VqFrameContainer*>(container))
            container->UpdateExclusionRect();
        VqRect rect;
        ComputeExclusionRect(&rect, container, text);
        const KitRect kitRect = ToKitRect(rect);
        pgReplaceExclusion(object, &kitRect, n, 0);
        if (!container->IsAnchoredToText() || container->FindHostText() != text)
            continue;
        VqVerticalPositionAttribute* position = container->GetVerticalPosition();
        if (position && pgGetAttachedPar(object, n) <= 0 && position->anchor >= 0 &&
            position->anchor <= pgTextSize(object))
            pgAttachParExclusion(object, position->anchor, n, 0);
    }
}

void FoExclusionBuilder::RemoveAreasExceptSeparators() {
    for (FoExclusionArea* area : manager_->AllAreas()) {
        if (!manager_->IsLive(area))
            continue;
        VqItem* item = area->GetItem();
        if (!item)
            throw VqNullObject();
        if (!dynamic_cast<VqSeparator*>(item))
            manager_->DeleteArea(area);
    }
}

void FoExclusionBuilder::InvalidateItemArea(VqItem* item, int32_t erase) {
    VqWindow* window = item ? item->GetPaintWindow(0) : nullptr;
    if (!window || !window->HasHandle())
        return;
    VqRect rect;
    item->GetPaintBounds(rect);
    if (foContainer* container = ContainerOf(item)) {
        VqRect flow;
        container->GetFrameBounds(flow);
        rect.Union(item->RectFromDocument(flow));
    }
    rect = item->RectToWindow(rect, *window);
    for (FoExclusionArea* area : manager_->AreasOfItem(item)) {
        VqRect kitRect;
        area->GetRect(&kitRect, false);
        if (kitRect.Width() > 0 || kitRect.Height() > 0)
            rect.Union(kitRect);
    }
    if (rect.Width() <= 0 && rect.Height() <= 0)
        return;
    window->InvalidateRect(&rect, erase);
}
