// VqWaitingChildren: the children read before their parent in one archive pass, kept by the
// archive being read (an attachment of the archive), indexed by the parent's archive id.
//
// A child waits only in an archive with an object container (without one no parent can ever be
// found), and only once that container holds it. The parent takes its waiting children when it
// is read, in the order they were read. The children still waiting at the end of the read belong
// to no tree; like every object the container holds they belong to the container's owner, which
// frees them (a document sweeps them as roots). The list itself never frees or touches them: the
// owner may have freed them before the archive goes. Threads: the thread of the archive.
#pragma once

#include "vq_archive.h"
#include "vq_reference.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class VqItem;

class VqWaitingChildren : public VqArchive::Attachment {
public:
    VqWaitingChildren() = default;
    VqWaitingChildren(const VqWaitingChildren&) = delete;
    VqWaitingChildren& operator=(const VqWaitingChildren&) = delete;
    // Forgets the children still waiting (their container's owner frees them).
    ~VqWaitingChildren() override = default;

    // The archive's waiting children, made on first use.
    static VqWaitingChildren& Of(VqArchive& archive);
    // The archive's waiting children, null when none were ever made.
    static VqWaitingChildren* Find(const VqArchive& archive);

    // child, which the archive's container holds, waits for the object of parentId (not
    // negative; kEndOfReferences for a child that can never join a tree).
    void Add(ArchiveId parentId, VqItem* child);
    // The children that wait for parentId leave, in reading order; the caller takes them.
    std::vector<VqItem*> Take(ArchiveId parentId);
    // The children still waiting.
    size_t GetCount() const { return count_; }
    // Whether item waits here.
    bool Holds(const VqItem* item) const { return waiting_.count(item) != 0; }

private:
    std::unordered_map<ArchiveId, std::vector<VqItem*>> byParent_;
    std::unordered_set<const VqItem*> waiting_;
    size_t count_ = 0;
};
