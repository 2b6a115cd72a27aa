/*
 * Keeps an item's attributes in a pointer list and counts their comings and goings for caches. Add
 * and both copy constructors go through Put, which handles replacement, while Find and Detach
 * share FindNode. Each insertion or removal made by these methods raises a process-wide total, and
 * also a count per identifier unless the owner has no parent.
 */
#include "vq_attribute_list.h"

#include "vq_attribute.h"
#include "vq_item.h"

namespace {
// Nodes hold untyped pointers, stored as VqExceptionAware*. Reading must go through that same base
// first, since a cast straight to VqAttribute* need not give the right address.
VqAttribute* AttributeOf(const VqPtrList::Node* node) {
    return static_cast<VqAttribute*>(static_cast<VqExceptionAware*>(node->data));
}
void* Stored(VqAttribute* attribute) {
    return static_cast<VqExceptionAware*>(attribute);
}
} // namespace

std::atomic<uint64_t> VqAttributeList::membershipChanges_{0};

std::atomic<uint64_t> VqAttributeList::idChanges_[kIdSlots]{};

uint64_t VqAttributeList::MembershipChanges() {
    return membershipChanges_.load(std::memory_order_relaxed);
}

uint64_t VqAttributeList::MembershipChanges(int16_t id) {
    // The unsigned cast keeps the index in range for negative identifiers: -1 becomes 65535 and
    // uses slot 255. Identifier 256 shares slot 0 with identifier 0.
    return idChanges_[static_cast<uint16_t>(id) % kIdSlots].load(std::memory_order_relaxed);
}

bool VqAttributeList::InTree() const {
    // A list without an owner counts as being in a tree.
    return !owner_ || owner_->GetParentRef().IsSet();
}

void VqAttributeList::NoteMembershipChange(int16_t id, bool counted) const {
    membershipChanges_.fetch_add(1, std::memory_order_relaxed);
    if (counted)
        idChanges_[static_cast<uint16_t>(id) % kIdSlots].fetch_add(1, std::memory_order_relaxed);
}

VqAttributeList::VqAttributeList() = default;

// Replacement also thins out duplicates: from A1, B, A2, where A1 and A2 share an identifier, the
// copy holds A2, B.
VqAttributeList::VqAttributeList(const VqAttributeList& other) : VqExceptionAware(other) {
    for (const VqPtrList::Node* node = other.list_.GetHead(); node; node = node->next)
        Put(AttributeOf(node)->Clone(), 1, true);
}

VqAttributeList::VqAttributeList(const VqAttributeList& other, const VqItem* owner)
    : VqExceptionAware(other) {
    // The owner is still being made: its parent link is not there to ask.
    for (const VqPtrList::Node* node = other.list_.GetHead(); node; node = node->next)
        Put(AttributeOf(node)->Clone(), 1, false);
    owner_ = owner;
}

VqAttributeList::~VqAttributeList() {
    list_.DeleteAll();
}

void VqAttributeList::Add(VqAttribute* attribute, int replace) {
    Put(attribute, replace, InTree());
}

void VqAttributeList::Put(VqAttribute* attribute, int replace, bool counted) {
    if (!attribute)
        return;
    if (replace) {
        // Setting the attribute the list holds already must not delete it.
        const int16_t id = attribute->GetId();
        VqPtrList::Node* node = list_.GetHead();
        while (node) {
            // Read before RemoveNode, because the node is not to be used after it.
            VqPtrList::Node* next = node->next;
            VqAttribute* held = AttributeOf(node);
            if (held->GetId() == id) {
                list_.RemoveNode(node);
                NoteMembershipChange(id, counted);
                if (held != attribute)
                    delete held;
            }
            node = next;
        }
    }
    list_.Prepend(Stored(attribute));
    // A replacement counts once for each attribute removed and once more for the insertion.
    NoteMembershipChange(attribute->GetId(), counted);
}

VqPtrList::Node* VqAttributeList::FindNode(int16_t id, int n) const {
    if (n < 1)
        return nullptr;
    int seen = 0;
    for (VqPtrList::Node* node = list_.GetHead(); node; node = node->next) {
        // Only matches advance the counter: with identifiers 5, 7, 5, asking for 5 and n=2 gives
        // the third node.
        if (AttributeOf(node)->GetId() == id && ++seen == n)
            return node;
    }
    return nullptr;
}

VqAttribute* VqAttributeList::Find(int16_t id, int n) const {
    VqPtrList::Node* node = FindNode(id, n);
    return node ? AttributeOf(node) : nullptr;
}

VqAttribute* VqAttributeList::Detach(int16_t id, int n) {
    VqPtrList::Node* node = FindNode(id, n);
    if (!node)
        return nullptr;
    VqAttribute* attribute = AttributeOf(node);
    list_.RemoveNode(node);
    NoteMembershipChange(id, InTree());
    return attribute;
}

void VqAttributeList::Append(VqAttribute* attribute) {
    if (!attribute)
        return;
    list_.Append(Stored(attribute));
    NoteMembershipChange(attribute->GetId(), InTree());
}

VqAttributeListIterator::VqAttributeListIterator(const VqAttributeList& list)
    : it_(const_cast<VqPtrList*>(&list.list_)) {}

VqAttribute* VqAttributeListIterator::First() {
    // A null at the end passes through both casts as null.
    return static_cast<VqAttribute*>(static_cast<VqExceptionAware*>(it_.First()));
}

VqAttribute* VqAttributeListIterator::Next() {
    return static_cast<VqAttribute*>(static_cast<VqExceptionAware*>(it_.Next()));
}
