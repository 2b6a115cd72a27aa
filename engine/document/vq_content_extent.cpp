/*
 * Tracks the bounding box of a set of children and which of them stand on its edges. A full pass
 * is Restart, Take for each child, then Finish; a moved child goes through Leave and, if that
 * answers true, Take and Finish. Leave uses binary search, so it needs the order that Finish
 * makes.
 */
#include "vq_content_extent.h"

#include <algorithm>
#include <utility>

namespace {

// Puts the child on an edge it passes (alone) or reaches (beside the others there); answers
// whether the edge's list changed.
bool Stand(int64_t& edge, int64_t value, bool passes, std::vector<const VqItem*>& children,
           const VqItem* child) {
    if (passes) {
        // With left at -20, a child at -30 moves the edge there and stands alone; a second at -30
        // is added beside it.
        edge = value;
        children.assign(1, child);
        return true;
    }
    // The origin holds an edge at 0 whatever its children there do.
    if (value != edge || edge == 0)
        return false;
    children.push_back(child);
    return true;
}

} // namespace

void VqContentExtent::Restart(bool listChanged) {
    left = top = right = bottom = 0;
    for (int e = 0; e < 4; ++e) {
        edges_[e].clear();
        unsorted_[e] = false;
    }
    if (listChanged) {
        children_.clear();
        knowsChildren_ = false;
    }
    known = false;
}

void VqContentExtent::KnowChildren(std::unordered_set<const VqItem*> children) {
    children_ = std::move(children);
    knowsChildren_ = true;
}

void VqContentExtent::Joined(const VqItem* child) {
    if (!knowsChildren_)
        return;
    try {
        children_.insert(child);
    } catch (...) {
        children_.clear();
        knowsChildren_ = false; // made again on demand
    }
}

void VqContentExtent::Take(const VqItem* child, const VqRect& b) {
    // The compound assignment does not short-circuit, so Stand runs even when the edge is already
    // marked unsorted.
    unsorted_[0] |= Stand(left, b.left, b.left < left, edges_[0], child);
    unsorted_[1] |= Stand(top, b.top, b.top < top, edges_[1], child);
    unsorted_[2] |= Stand(right, b.right, b.right > right, edges_[2], child);
    unsorted_[3] |= Stand(bottom, b.bottom, b.bottom > bottom, edges_[3], child);
}

void VqContentExtent::Finish() {
    for (int e = 0; e < 4; ++e) {
        if (unsorted_[e])
            std::sort(edges_[e].begin(), edges_[e].end());
        unsorted_[e] = false;
    }
}

bool VqContentExtent::Leave(const VqItem* child, const VqRect& b) {
    const bool inward[4] = {b.left > left, b.top > top, b.right < right, b.bottom < bottom};
    for (int e = 0; e < 4; ++e) {
        if (!inward[e])
            continue;
        auto& children = edges_[e];
        // The whole range goes, since Take may have listed the child twice.
        const auto range = std::equal_range(children.begin(), children.end(), child);
        if (range.first == range.second)
            continue;
        children.erase(range.first, range.second);
        // Returns with the lists partly edited and the edge not moved, so Restart must follow.
        if (children.empty())
            return false;
    }
    return true;
}
