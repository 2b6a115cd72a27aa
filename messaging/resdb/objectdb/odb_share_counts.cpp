/*
 * Works out on demand how many classes use an index and which class a search must filter by. A
 * count is first reset in the owner's descriptors, then raised by CountSharers on a walk of the
 * owner's subtree. sharedIndexAncestor takes such a count and walks from a start class, ticking
 * off users and narrowing their paths to the common part.
 */
#include "odb_share_counts.h"

#include "odb_class_index.h"

#include <algorithm>

namespace {

struct ShareContext {
    uint32_t ownerClass;
    COdbClass* ownerNode;
    int32_t ownerIndex;
};

intptr_t CountSharers(COdbClass* node, int32_t i, intptr_t, void* context) {
    auto* share = static_cast<ShareContext*>(context);
    const ClassEntry& e = node->fEntry[i];
    if (e.fEntryClass == share->ownerClass)
        return 0; // the walk starts at the owner itself, counted already
    ClassEntry& owner = share->ownerNode->fEntry[share->ownerIndex];
    for (int32_t k = 1; k < e.fDescriptorCount; ++k) {
        const IndexDescriptor& d = e.fDescriptors[k];
        if (d.fOwnerClass != share->ownerClass)
            continue;
        // The owner may hold the index at another position than this class does, so it is found by
        // index class and key type, not by k.
        uint16_t mine =
            findIndexDescriptor(share->ownerNode, share->ownerIndex, d.fIndexClass, d.fKeyType);
        if (mine != 0xFFFF)
            ++owner.fDescriptors[mine].fShareCount;
    }
    return 0;
}

// A path of the walk: class IDs from the walk's start down.
struct ClassPath {
    int32_t depth = 0;
    uint32_t classes[kOdbMaxClassDepth + 1] = {};
};

struct AncestorContext {
    uint32_t owner;
    uint32_t indexClass;
    OdbTag keyType;
    ClassPath result, current;
    int32_t remaining;
};

intptr_t AncestorVisitor(COdbClass* node, int32_t i, intptr_t parent, void* context) {
    auto* a = static_cast<AncestorContext*>(context);
    ClassPath& path = a->current;
    // Drops classes until the parent is last: with path 10, 20, 30 and a next class 40 under 20,
    // 30 goes and the path becomes 10, 20, 40.
    while (path.depth > 0 && path.classes[path.depth - 1] != uint32_t(parent))
        --path.depth;
    if (path.depth <= kOdbMaxClassDepth)
        path.classes[path.depth++] = node->fEntry[i].fEntryClass;
    const ClassEntry& e = node->fEntry[i];
    bool uses = false;
    for (int32_t k = 1; k < e.fDescriptorCount && !uses; ++k) {
        const IndexDescriptor& d = e.fDescriptors[k];
        uses =
            d.fIndexClass == a->indexClass && d.fOwnerClass == a->owner && d.fKeyType == a->keyType;
    }
    if (!uses)
        return a->remaining <= 0;
    if (a->result.depth == 0) {
        a->result = path;
    } else {
        // Keeps only the shared start of both paths: 10, 20, 30 and 10, 20, 40 leave 10, 20.
        int32_t common = 0;
        while (common < a->result.depth && common < path.depth &&
               a->result.classes[common] == path.classes[common])
            ++common;
        a->result.depth = common;
    }
    --a->remaining;
    return a->remaining <= 0;
}

} // namespace

uint16_t descriptorShareCount(COdbClass* node, int32_t i, int32_t k) {
    // Descriptor 0 is answered as stored, since computeShareCounts starts at 1 and would give it
    // no count.
    if (node->fEntry[i].fDescriptors[k].fShareCount == kOdbShareNotCounted && k != 0)
        computeShareCounts(node, i);
    return node->fEntry[i].fDescriptors[k].fShareCount;
}

void computeShareCounts(COdbClass* node, int32_t i) {
    OdbHold hold(node);
    ClassEntry& e = node->fEntry[i];
    // Counts are set afresh, not added to, so a recount does not double them. An owner with two
    // sharing subclasses starts at 1 and ends at 3.
    for (int32_t k = 1; k < e.fDescriptorCount; ++k)
        e.fDescriptors[k].fShareCount = e.fDescriptors[k].fOwnerClass == e.fEntryClass ? 1 : 0;
    if (e.fSubclassMark == 0 && e.fSubclassList == nullptr)
        return;
    // The walk from the owner itself visits its subtree with the walks' depth and loop checks.
    ShareContext share{e.fEntryClass, node, i};
    forEachClass(int32_t(e.fEntryClass), 0, true, true, &CountSharers, &share);
}

int16_t classIndexShareCount(int32_t classID, uint32_t indexClass, OdbTag keyType) {
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr)
        return -1;
    OdbHold hold(node);
    uint16_t k = findIndexDescriptor(node, i, indexClass, keyType);
    if (k == 0xFFFF)
        return -1;
    return int16_t(descriptorShareCount(node, i, k));
}

int32_t sharedIndexAncestor(int32_t startClass, int32_t owner, uint32_t indexClass, OdbTag keyType,
                            int32_t shareCount) {
    if (shareCount == -1)
        shareCount = classIndexShareCount(owner, indexClass, keyType);
    if (shareCount <= 0)
        return 0; // nothing feeds the index: no filter
    AncestorContext a{uint32_t(owner), indexClass, keyType, {}, {}, shareCount};
    forEachClass(startClass, 0, true, true, &AncestorVisitor, &a);
    // With a count of 3 and only two users met, at 10, 20, 30 and 10, 20, 40, one remains and the
    // answer is 20. The answer is also 0 when no user was met.
    if (a.remaining <= 0)
        return 0;
    return a.result.depth > 0 ? int32_t(a.result.classes[a.result.depth - 1]) : 0;
}
