// VqAttributeList: the attributes of an item, owned by the list, head first.
//
// Several attributes of one identifier may stand in the list at once (Add decides); lookups
// count matches from the head, starting at 1. Copying clones every attribute head to tail and
// adds each with replacement at the head, so a copy holds them in reverse order.
//
// The archive form is written and read by Serialize (see vq_attribute_list_archive.cpp).
// Not thread-safe: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_ptr_list.h"
#include "vq_ptr_list_iterator.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class VqArchive;
class VqAttribute;
class VqItem;

class VqAttributeList : public VqExceptionAware {
public:
    VqAttributeList();
    VqAttributeList(const VqAttributeList& other);
    // The list of an item (not owned; it outlives the list): its changes count for
    // MembershipChanges(id) only while the item has a parent.
    explicit VqAttributeList(const VqItem* owner) : owner_(owner) {}
    // A copy for a new item, which has no parent yet: the copy counts no change.
    VqAttributeList(const VqAttributeList& other, const VqItem* owner);
    VqAttributeList& operator=(const VqAttributeList&) = delete;
    // Deletes every attribute.
    ~VqAttributeList() override;

    // Takes ownership of attribute (null is ignored) and puts it at the head. With replace,
    // every attribute of the same identifier is deleted first; the attribute itself, when the
    // list holds it already, is kept and only moved to the head.
    void Add(VqAttribute* attribute, int replace);
    // The n-th attribute (from 1, head first) with the identifier, or null.
    VqAttribute* Find(int16_t id, int n) const;
    // As Find, but the attribute leaves the list and the caller owns it; null changes nothing.
    VqAttribute* Detach(int16_t id, int n);
    // Writes or reads the list's archive form; reading appends to what the list holds.
    void Serialize(VqArchive& archive);

    size_t GetCount() const { return list_.GetCount(); }
    // Appends at the tail (the order of a list read from an archive).
    void Append(VqAttribute* attribute);

    // How often an attribute entered or left any list of the process (a count that only
    // grows): what caches the attributes of many items compare to learn that they are stale.
    static uint64_t MembershipChanges();
    // The same for attributes of the identifier alone (identifiers of 256 and above share a
    // count with others), leaving out the lists of items without a parent: what a cache of a
    // tree that rests on one attribute compares. Such a cache takes an item in when it joins
    // the tree, so building an item outside it must not make the cache stale.
    static uint64_t MembershipChanges(int16_t id);

private:
    friend class VqAttributeListIterator;
    VqPtrList::Node* FindNode(int16_t id, int n) const;
    // Add, counting the changes for MembershipChanges(id) when counted.
    void Put(VqAttribute* attribute, int replace, bool counted);
    // Whether a change counts for MembershipChanges(id): not in the list of an item without
    // a parent.
    bool InTree() const;
    void NoteMembershipChange(int16_t id, bool counted) const;

    VqPtrList list_{10};
    const VqItem* owner_ = nullptr; // not owned; null for a list of its own
    static constexpr size_t kIdSlots = 256;
    static std::atomic<uint64_t> membershipChanges_;
    static std::atomic<uint64_t> idChanges_[kIdSlots];
};

// A cursor over a list that survives the removal of the attribute it stands on.
class VqAttributeListIterator : public VqExceptionAware {
public:
    explicit VqAttributeListIterator(const VqAttributeList& list);
    // Slot 1 and 2: the attribute, or null at the end.
    virtual VqAttribute* First();
    virtual VqAttribute* Next();

private:
    VqPtrListIterator it_;
};

// Writes one attribute record: identifier, the length for identifiers of 128 and above, payload.
void WriteAttribute(VqArchive& archive, VqAttribute& attribute);
