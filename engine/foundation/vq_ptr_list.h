// VqPtrList: a doubly linked list of untyped pointers whose cursors survive removals.
//
// Nodes come from blocks and go back to the list's pool (VqNodePool) when unlinked. Whenever
// the list becomes empty (its last element removed, or RemoveAll) every node is unused, and the
// pool hands them out again in address order, so a list emptied and filled again goes to the
// heap only for what it holds beyond its largest size so far, and walks memory in order. The
// blocks are freed by the destructor. A node is the handle of one element: it stays valid until
// its element is removed.
//
// Every VqPtrListIterator made on a list registers with it (an intrusive chain, no limit) and is
// told before any node is unlinked, when the list is cleared and when the list is destroyed, so
// a walk may remove its current element, or any other, and go on.
//
// Invariants (CheckInvariants):
//  - head, tail and count agree: all null/0 together; head->previous and tail->next are null;
//    following next from head reaches tail in count steps and each node's next->previous is it.
//  - count + length of the free list == nodes in the blocks.
//  - every registered iterator names this list; a current node that is not pending is in the
//    list; pending saved nodes are in the list or null.
//
// The list owns its nodes, never the pointed-to objects (DeleteAll and FreeAll excepted).
// Not thread-safe: callers serialise use of a list and its iterators.
#pragma once

#include "vq_exception_aware.h"
#include "vq_link_step.h"
#include "vq_node_pool.h"

#include <cstddef>

class VqPtrListIterator;

struct VqPtrListNode {
    VqPtrListNode* next;
    VqPtrListNode* previous;
    void* data; // the element; read-only for callers, like the links
};

class VqPtrList : public VqExceptionAware {
public:
    using Node = VqPtrListNode;

    // blockSize: nodes in the first node block (the engine uses 10).
    explicit VqPtrList(size_t blockSize = 10);
    VqPtrList(const VqPtrList&) = delete;
    VqPtrList& operator=(const VqPtrList&) = delete;
    // Like RemoveAll, then frees the node blocks; every registered iterator detaches (yields
    // nothing more).
    ~VqPtrList() override;

    // Add p at the head or the tail; answer its node. Raise VqAllocationException when a node
    // block is refused (the list is then unchanged). Append is inline: filling a list is its
    // commonest use.
    Node* Prepend(void* p);
    Node* Append(void* p) {
        Node* node = nodes_.Take();
        node->data = p;
        node->next = nullptr;
        node->previous = tail_;
        if (tail_)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
        ++count_;
        return node;
    }
    // Insert p before node (null: at the head) or after node (null: at the tail); node must be
    // in this list.
    Node* InsertBeforeNode(Node* node, void* p);
    Node* InsertAfterNode(Node* node, void* p);

    // Unlink the first or last node and answer its data; null on an empty list. RemoveFirst is
    // inline: draining a list from its head is the other common use.
    void* RemoveFirst() {
        Node* node = head_;
        if (!node)
            return nullptr;
        if (iterators_)
            TellIterators(node);
        void* data = node->data;
        head_ = VqNextNode(node);
        if (head_)
            head_->previous = nullptr;
        else
            tail_ = nullptr;
        if (--count_ != 0)
            nodes_.Give(node);
        else
            nodes_.Reset();
        return data;
    }
    void* RemoveLast();
    // Unlink the first node holding p; nothing when p is absent.
    void Remove(void* p);
    // Unlink node, which must be in this list (null is ignored).
    void RemoveNode(Node* node);
    // Empty the list, keeping its node blocks for later additions; iterators then yield null at
    // their next move.
    void RemoveAll();
    // Delete every element through its virtual destructor, then RemoveAll. The elements must
    // have been stored as VqExceptionAware pointers (VqTList<T> deletes them as T).
    void DeleteAll();
    // Free every element with ::operator delete, running no destructor, then RemoveAll. For
    // lists of blocks allocated with new (lists of format codes).
    void FreeAll();

    // The node at zero-based index i; null when i >= count. Linear time.
    Node* NodeAtIndex(size_t i) const;
    // The first node holding p after `after` (null: from the head); null when none.
    Node* FindNode(void* p, Node* after = nullptr) const;

    size_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    Node* GetHead() const { return head_; }
    Node* GetTail() const { return tail_; }

    // Null when every invariant above holds, else a description of the first broken one.
    const char* CheckInvariants() const;

private:
    friend class VqPtrListIterator;

    Node* NewNode(void* p);
    void LinkBefore(Node* node, Node* before); // before null: at the tail
    void Unlink(Node* node);
    void TellIterators(Node* node); // before node is unlinked
    void Register(VqPtrListIterator* it);
    void Unregister(VqPtrListIterator* it);

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    size_t count_ = 0;
    VqNodePool<Node> nodes_;
    VqPtrListIterator* iterators_ = nullptr; // registered iterators, most recent first
};
