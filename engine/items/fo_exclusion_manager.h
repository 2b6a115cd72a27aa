// FoExclusionManager: the exclusion areas of one foDocument, which keep the document's texts
// flowing around the frames and separators that stand over them.
//
// The manager owns its builder and its areas. Areas stay in the order they were made; beside
// that list they are indexed by (text, item), by text and by item, so finding a pair, the
// areas of a text or those of an item costs no walk over the others. Invariants: every area
// is in all four structures exactly once, under the keys it was named with; no two areas
// share a pair; no area has a null key.
//
// Notices come from containers and texts through foDocument::NotifyExclusionItemChanged, and
// from the text kit's hooks through the document's forwarders. Kit and item failures pass to
// the caller; walks work on a snapshot and skip areas that a re-entrant notice deleted.
// Threads: the user-interface thread.
#pragma once

#include "fo_exclusion_area.h"

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class foDocument;
class FoExclusionBuilder;
class VqItemList;

class FoExclusionManager {
public:
    // Empty, with a new builder. The document is not owned.
    explicit FoExclusionManager(foDocument* document);
    FoExclusionManager(const FoExclusionManager&) = delete;
    FoExclusionManager& operator=(const FoExclusionManager&) = delete;
    // Deletes every area (so every kit exclusion they made goes), then the builder.
    ~FoExclusionManager();

    // A notice about item (kinds 0 to 7; others do nothing). Nothing when the item is in no
    // foDocument of this manager or the document has no main text.
    void ItemChanged(VqItem* item, int32_t kind, int32_t argument);
    // The kit inserted (delta >= 1) or deleted (-delta bytes) text at offset.
    void TextChanged(VqKitText* text, int32_t offset, int32_t delta);
    // The kit lays out the paragraph that exclusion n is attached to; line is the paragraph's
    // first line in window pixels and *adjust holds its top. Moves the item to the paragraph
    // and answers in *adjust how far the exclusion moves down. Document flag 0x20 is set for
    // the duration, and restored also when this raises.
    void PlaceAttachedItem(VqKitText* text, KitExclusion* exclusion, VqRect* line, int16_t n,
                           int32_t* adjust, const KitLine* kitLine);
    // The item of the text's kit exclusion n when this manager has an area for it, else null.
    VqItem* FindExclusionItem(VqKitText* text, int16_t n);
    // 0 only for an anchored container that is not a line item in a text of several columns.
    int32_t CanWrapAround(VqKitText* text, int16_t n);
    // Appends to out every anchored item of an area of the text (VqNullObject for an area
    // whose item is gone).
    void CollectAnchoredItems(VqKitText* text, VqItemList* out);

    foDocument* GetDocument() const { return document_; }
    FoExclusionBuilder* GetBuilder() const { return builder_.get(); }

    // ---- The area list, for the builder ----
    // The area of the pair, or null. An area left by an object that is gone under the same
    // address is deleted first.
    FoExclusionArea* FindArea(VqKitText* text, VqItem* item);
    // Appends an area that was named with a pair that has none yet; the manager owns it.
    void AddArea(std::unique_ptr<FoExclusionArea> area);
    // Unlinks the area and takes its kit exclusion out; the area itself is destroyed at once,
    // or, while a manager operation runs, when the outermost one ends, so an area never dies
    // under its own running operation. Unknown areas are ignored.
    void DeleteArea(FoExclusionArea* area);
    // Snapshots in list order; entries may die while the caller works (see IsLive).
    std::vector<FoExclusionArea*> AreasOfText(VqKitText* text) const;
    std::vector<FoExclusionArea*> AreasOfItem(VqItem* item) const;
    std::vector<FoExclusionArea*> AllAreas() const;
    // Whether the area is still one of this manager's.
    bool IsLive(const FoExclusionArea* area) const;
    size_t GetAreaCount() const { return byPair_.size(); }
    // Null when the invariants above hold, else the first broken one.
    const char* CheckInvariants() const;

private:
    struct Entry;
    using EntryList = std::list<Entry*>;
    struct Entry {
        std::unique_ptr<FoExclusionArea> area;
        EntryList::iterator inAll;
        EntryList::iterator inText;
        EntryList::iterator inItem;
    };
    struct PairKey {
        const void* text;
        const void* item;
        bool operator==(const PairKey&) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey& key) const;
    };

    // Marks a manager operation in progress for its lifetime.
    class Busy {
    public:
        explicit Busy(FoExclusionManager& manager) : manager_(manager) { ++manager_.busy_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        ~Busy();

    private:
        FoExclusionManager& manager_;
    };

    // The document's main text when item is in this manager's document, else null.
    VqKitText* MainTextFor(VqItem* item) const;
    static std::vector<FoExclusionArea*> Snapshot(const EntryList* list);

    foDocument* document_; // not owned
    std::unique_ptr<FoExclusionBuilder> builder_;
    EntryList all_;
    std::unordered_map<const void*, EntryList> byText_;
    std::unordered_map<const void*, EntryList> byItem_;
    std::unordered_map<PairKey, Entry*, PairHash> byPair_;
    std::unordered_map<const FoExclusionArea*, Entry*> byArea_;
    int32_t busy_ = 0;                            // nesting of running operations
    std::vector<std::unique_ptr<Entry>> retired_; // unlinked while busy; destroyed after
};
