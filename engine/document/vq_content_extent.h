// VqContentExtent: the extent of a document's children (with the origin) kept between layout
// notices, with the children that stand on each of its four edges, so that a child that moved
// can be taken in alone: its new bounds can only widen the extent, unless it left an edge that
// no other child holds, which may narrow it: the document then passes over every child again.
//
// Invariant while known: every edge is the origin's (0) or a child's; an edge past the origin
// lists, sorted, every child whose bounds reach it.
// Threads: the user-interface thread.
#pragma once

#include "vq_rect.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class VqItem;

class VqContentExtent {
public:
    // Starts a pass over every child: the extent is the origin's and no child stands on it.
    // With listChanged, the listed children are forgotten too.
    void Restart(bool listChanged);
    // Widens the extent to bounds, the child's (a key only), keeping its edges' lists. A child
    // taken in twice is listed twice on an edge it reaches: harmless.
    void Take(const VqItem* child, const VqRect& bounds);
    // Ends a pass or a taking in: the edges' lists are sorted for Stands.
    void Finish();
    // Before a child that moved is taken in again at its new bounds, after Finish: takes it off
    // the edges it leaves. False when it was the last child on such an edge, which may then
    // narrow: the extent is no longer known and needs a pass over every child.
    bool Leave(const VqItem* child, const VqRect& bounds);

    // The listed children, as keys, made on demand: a document may have children that are not
    // listed (its main text), whose bounds are no part of the extent.
    bool KnowsChildren() const { return knowsChildren_; }
    void KnowChildren(std::unordered_set<const VqItem*> children);
    // A child that joined the list, when they are known.
    void Joined(const VqItem* child);
    bool IsChild(const VqItem* item) const { return children_.count(item) != 0; }

    // Room for the children that moved and their bounds, kept between passes so that taking
    // them in does not allocate once it has room.
    std::vector<const VqItem*> moved;
    std::vector<VqRect> movedBounds;

    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }

    int64_t left = 0, top = 0, right = 0, bottom = 0;
    uint64_t childListChanges = 0; // the counts of VqItem it was taken at
    uint64_t geometryChanges = 0;
    uint64_t logStamp = 0; // the item change log's stamp it was taken at
    bool known = false;

private:
    // The children on the left, top, right and bottom edges; sorted unless taken in since the
    // last Finish.
    std::vector<const VqItem*> edges_[4];
    bool unsorted_[4] = {false, false, false, false};
    std::unordered_set<const VqItem*> children_;
    bool knowsChildren_ = false;
};
