// The doubly linked chain under VqPtrList and VqStringList: Node has `next` and `previous`, and
// the owner keeps head, tail and count. These only relink; telling iterators and recycling the
// node stay with the owner.
//
// Invariants (VqCheckNodeLinks): head, tail and count are all null/0 together; head->previous
// and tail->next are null; following next from head reaches tail in count steps and each node's
// next->previous is it.
#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_set>

// Links node before `before`, which is in the chain, or at the tail when before is null.
template <class Node>
void VqLinkNodeBefore(Node*& head, Node*& tail, size_t& count, Node* node,
                      std::type_identity_t<Node>* before) {
    if (before) {
        node->next = before;
        node->previous = before->previous;
        if (before->previous)
            before->previous->next = node;
        else
            head = node;
        before->previous = node;
    } else {
        node->next = nullptr;
        node->previous = tail;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    ++count;
}

// Takes node, which is in the chain, out of it; node's own links are left for the owner.
template <class Node> void VqUnlinkNode(Node*& head, Node*& tail, size_t& count, Node* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        tail = node->previous;
    --count;
}

// Null when the invariants above hold, else the first broken one. Collects the chain's nodes
// in *inList for the owner's further checks.
template <class Node>
const char* VqCheckNodeLinks(const Node* head, const Node* tail, size_t count,
                             std::unordered_set<const Node*>* inList) {
    if ((head == nullptr) != (count == 0) || (tail == nullptr) != (count == 0))
        return "head, tail and count disagree";
    if (head && head->previous)
        return "head has a previous node";
    if (tail && tail->next)
        return "tail has a next node";
    size_t n = 0;
    const Node* last = nullptr;
    for (const Node* node = head; node; node = node->next) {
        if (++n > count)
            return "more nodes than count";
        if (node->previous != last)
            return "previous link broken";
        inList->insert(node);
        last = node;
    }
    if (n != count)
        return "fewer nodes than count";
    if (last != tail)
        return "walk does not end at tail";
    return nullptr;
}
