// FoChildIndex: the container children of one document by where they reach, so that the
// exclusion builder asks only the siblings near an item instead of walking every child.
//
// A child's reach is its bounds united with the bounds of its child texts, all in document
// coordinates: every rectangle the pairing of two siblings compares. The index is a grid of
// square cells; a child whose reach covers many cells is kept in a short list that every query
// looks at. A query answers the children whose reach meets its rectangle, edges touching
// included: a superset of what the callers' own exact tests keep.
//
// The index follows the document without being told: before each query it compares the
// document's last child-list change (a child that joined at either end is taken in alone;
// anything else rebuilds) and the item change log (a changed child is measured again; a log
// that ran past its ring rebuilds). Positions in the child list are 32-bit.
// Threads: the user-interface thread.
#pragma once

#include "vq_rect.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class VqDocument;
class VqItem;

class FoChildIndex {
public:
    struct Hit {
        VqItem* child;
        int32_t position; // in the document's child list
    };

    // The container children whose reach meets rect (document coordinates), in child
    // order. With fullWidth, rect's horizontal extent is ignored.
    void Query(VqDocument* document, const VqRect& rect, bool fullWidth, std::vector<Hit>& out);
    // The child's position in the document's child list, or -1 when it is not a child.
    int32_t PositionOf(VqDocument* document, const VqItem* child);

    // The reach of an item: its bounds and its child texts', in document coordinates.
    static VqRect ReachOf(VqItem* item);

private:
    struct Entry {
        VqItem* child = nullptr; // null once taken out
        int64_t key = 0;         // position + headKey_
        bool container = false;
        bool wide = false;
        VqRect reach;
        uint32_t visit = 0;
    };
    static constexpr int64_t kCell = 256;
    static constexpr int64_t kMaxCells = 64; // a reach over more cells goes to the wide list

    void Sync(VqDocument* document);
    void Rebuild(VqDocument* document);
    void Join(VqItem* child, bool atHead);
    void Refresh(uint32_t slot);
    void Enter(uint32_t slot);
    void Leave(uint32_t slot);
    void Clear();
    static uint64_t CellKey(int64_t x, int64_t y);

    const VqDocument* document_ = nullptr; // null while not built
    uint64_t childListStamp_ = 0;
    uint64_t logStamp_ = 0;
    int64_t headKey_ = 0;
    int64_t tailKey_ = -1;
    std::vector<Entry> entries_;
    std::unordered_map<const VqItem*, uint32_t> slots_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
    std::vector<uint32_t> wide_;
    // Horizontal extent of every reach entered since the last rebuild (grows only).
    int64_t minX_ = 0;
    int64_t maxX_ = -1;
    uint32_t visit_ = 0;
    std::vector<uint32_t> found_; // a query's slots; only its capacity outlives the query
};
