// VqStringList: a list of strings, each held by value in a node.
//
// Nodes come from blocks and go back to the free list (VqNodePool) when their string is
// removed; RemoveAll and the destructor destroy every string and free the blocks.
// Every VqStringListIterator registers with its list (no limit) and is told before a node is
// unlinked, when the list is cleared and when it is destroyed, so a walk survives removals.
//
// Invariants (CheckInvariants): head, tail and count agree; links are consistent both ways;
// count + free nodes == nodes in the blocks; every string is sound; registered iterators name
// this list and hold only nodes of it.
//
// Not thread-safe.
#pragma once

#include "vq_exception_aware.h"
#include "vq_node_pool.h"
#include "vq_string.h"

#include <cstddef>

class VqStringListIterator;

struct VqStringListNode {
    VqStringListNode* next;
    VqStringListNode* previous;
    VqString text;
};

class VqStringList : public VqExceptionAware {
public:
    using Node = VqStringListNode;

    explicit VqStringList(size_t blockSize = 10);
    VqStringList(const VqStringList&) = delete;
    VqStringList& operator=(const VqStringList&) = delete;
    ~VqStringList() override;

    // Append a copy of the text (null: empty); answer its node. Raises VqAllocationException
    // when a block is refused (the list is then unchanged).
    Node* Append(const char* text);
    Node* Append(const VqString& text);
    // Remove node, which must be in this list (null is ignored); its string is destroyed.
    void RemoveNode(Node* node);
    // Remove the first string equal to text; answers whether one was found.
    bool Remove(const char* text);
    // Destroy every string, empty the list and free the blocks.
    void RemoveAll();

    size_t GetCount() const { return count_; }
    Node* GetHead() const { return head_; }
    Node* GetTail() const { return tail_; }

    const char* CheckInvariants() const;

private:
    friend class VqStringListIterator;

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    size_t count_ = 0;
    VqNodePool<Node> nodes_;                    // free nodes hold no constructed string
    VqStringListIterator* iterators_ = nullptr; // registered iterators
};
