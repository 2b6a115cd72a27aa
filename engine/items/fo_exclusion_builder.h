// FoExclusionBuilder: decides which (text, item) pairs of a document exclude text, after an
// item was added, moved, resized, hidden, removed or re-anchored, and makes the manager's
// areas follow.
//
// Only containers exclude text: document children that are not containers (hotspots, media)
// get no area and are never line items. An item that is leaving the document gets no new area
// while its departure is handled, though it is still in the child list then. Positions in the
// document's child list are 32-bit. Walks over the child list work on a snapshot that learns when
// an item dies under it, so a notice that deletes items while the builder runs is survived.
// Threads: the user-interface thread.
#pragma once

#include "fo_child_index.h"
#include "vq_rect.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class FoExclusionArea;
class FoExclusionManager;
class VqDocument;
class VqItem;
class VqItemList;
class VqKitText;

class FoExclusionBuilder {
public:
    explicit FoExclusionBuilder(FoExclusionManager* manager) : manager_(manager) {}
    FoExclusionBuilder(const FoExclusionBuilder&) = delete;
    FoExclusionBuilder& operator=(const FoExclusionBuilder&) = delete;
    virtual ~FoExclusionBuilder() = default;

    // Redraws the item's paint bounds (a container's with its flow rectangle) and the kit
    // rectangles of its areas; nothing without a paint window with a handle.
    virtual void InvalidateItemArea(VqItem* item, int32_t erase);
    // Re-pairs the item and every item its area overlaps, in top-then-left order.
    virtual void PlaceItem(VqItem* item);
    // Deletes every area of the item, but those in the main text with keepMainText set.
    virtual void RemoveAreasOfItem(VqItem* item, int32_t keepMainText);
    // A container: deletes the areas in its child texts and places their items again; a text:
    // deletes its areas.
    virtual void RemoveAreasInContainer(VqItem* item);
    // A text: every kit exclusion of a container gets its rectangle again and an unattached
    // (or at-0) exclusion of an anchored container hosted by it is attached to its anchor.
    // Nothing while document flag 0x20 is set.
    virtual void RefreshTextExclusions(VqItem* item);
    // Deletes every area whose item is not a separator (VqNullObject for one whose item is
    // gone).
    virtual void RemoveAreasExceptSeparators();
    // The item leaves: its areas go, and the items it overlapped are paired again.
    virtual void RemoveItem(VqItem* item);
    // Which of host's child texts excluder excludes, by host's exclusion rule (48); a and b
    // are their positions in the document's child list (-1 unknown). Answers 1 when some
    // text met the excluder.
    virtual int32_t ExcludeFromTextsOf(VqItem* excluder, int32_t a, VqItem* host, int32_t b);

    // The area of the pair updated, or a new one made; nothing for a hidden or null item or a
    // null text, or an item that is not a container.
    void AddOrUpdateArea(VqKitText* text, VqItem* item);
    // Pairs the item with every other container child of the document, both ways. Only a
    // host with an exclusion rule (48) can have its texts excluded, so an item without one
    // is paired with the children that have one alone, and costs nothing among children that
    // have none.
    void ExcludeAmongSiblings(VqDocument* document, VqItem* item);
    // Inserts into list, by top then left edge, every container child of the document (other
    // than item) in the band of item's area that wraps across it or meets its area.
    void CollectOverlappingItems(VqItemList& list, VqItem* item);
    // The container children of the document whose reach may meet rect (document coordinates),
    // in child order: a superset, which callers test exactly.
    void ContainersNear(VqDocument* document, const VqRect& rect,
                        std::vector<FoChildIndex::Hit>& out) {
        childIndex_.Query(document, rect, false, out);
    }
    // The item's bounds in document coordinates during an archive pass, else the union of its
    // areas' kit rectangles (window pixels, or mapped into the item's outer coordinates).
    VqRect GetItemAreaRect(VqItem* item, bool inItemCoordinates);

    FoExclusionManager* GetManager() const { return manager_; }

private:
    // The children of a document that are flow containers carrying an exclusion rule, in child
    // order, and (only when there are such hosts) the order keys of all its children: a
    // child's position in the child list is its key less headKey. Whether a child is a host
    // rests on its class and its exclusion rule attribute; the list is kept while the
    // document's child list and every item's exclusion rule stay as they were, and takes in a
    // child that joined the document at either end without walking the others.
    struct RuleHosts {
        const VqDocument* document = nullptr; // null while not built
        uint64_t childListStamp = 0;
        uint64_t ruleChanges = 0;
        std::vector<std::pair<VqItem*, int64_t>> hosts;
        std::unordered_map<const VqItem*, int64_t> keys;
        bool keyed = false; // keys holds every child
        int64_t headKey = 0;
        int64_t tailKey = -1;
        int32_t Position(int64_t key) const { return static_cast<int32_t>(key - headKey); }
    };
    const RuleHosts& RuleHostsOf(VqDocument* document);
    // Walks the document's children and lists them all again.
    void RebuildRuleHosts(VqDocument* document);
    // Takes in a child that joined the document at one end of its child list.
    void AddJoinedChild(VqDocument* document, VqItem* child, bool atHead);
    // Gives every child its key from its position.
    void KeyAllChildren(VqDocument* document);
    // A flow container (a container that is no line item) carrying an exclusion rule.
    static bool IsRuleHost(VqItem* item);
    // The pairing of an item that is itself a host with a rule: every sibling, both ways. Only
    // siblings whose reach meets the item's, and those anchored to its texts or holding its own
    // anchor, can share a pair with it: the others are not visited.
    void PairWithEverySibling(VqDocument* document, VqItem* item);
    // The siblings that can share a pair with item (see PairWithEverySibling), in child order.
    void NearSiblings(VqDocument* document, VqItem* item, std::vector<FoChildIndex::Hit>& out);

    // Deletes those of the areas that are still live and still marked for renewal.
    void DeleteUnrenewedAreas(const std::vector<FoExclusionArea*>& areas);

    // Whether the item is leaving the document (RemoveItem runs for it): while its departure
    // is handled it is still in the child list, and must not be paired again.
    bool IsLeaving(const VqItem* item) const;

    FoExclusionManager* manager_;        // not owned
    std::vector<const VqItem*> leaving_; // items whose RemoveItem runs, innermost last
    RuleHosts ruleHosts_;
    FoChildIndex childIndex_;
    std::vector<FoChildIndex::Hit> bandHits_; // CollectOverlappingItems' query; capacity kept
};
