/*
 * Holds children whose parent has not been read yet, attached to the archive being read. Add files
 * a child under its parent's id, and Take hands over and forgets the whole group, while the map,
 * the set and the count are kept in step.
 */
#include "vq_waiting_children.h"

#include "vq_item.h"

VqWaitingChildren& VqWaitingChildren::Of(VqArchive& archive) {
    if (auto* waiting = Find(archive))
        return *waiting;
    auto* waiting = new VqWaitingChildren();
    archive.SetAttachment(waiting);
    return *waiting;
}

VqWaitingChildren* VqWaitingChildren::Find(const VqArchive& archive) {
    return dynamic_cast<VqWaitingChildren*>(archive.GetAttachment());
}

void VqWaitingChildren::Add(ArchiveId parentId, VqItem* child) {
    waiting_.insert(child);
    try {
        byParent_[parentId].push_back(child);
    } catch (...) {
        // Undoes the insertion, so a child that could not be filed under its parent is not
        // reported as waiting.
        waiting_.erase(child);
        throw;
    }
    ++count_;
}

std::vector<VqItem*> VqWaitingChildren::Take(ArchiveId parentId) {
    auto it = byParent_.find(parentId);
    if (it == byParent_.end())
        return {};
    // Moved out before the entry is erased, which would destroy the list. A second Take for the
    // same id gives an empty one.
    std::vector<VqItem*> children = std::move(it->second);
    byParent_.erase(it);
    count_ -= children.size();
    for (VqItem* child : children)
        waiting_.erase(child);
    return children;
}
