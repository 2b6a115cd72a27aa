// VqPtrListIterator: a cursor over a VqPtrList that survives removals.
//
// It registers with its list for its whole life (no limit on how many do). When its current
// node is unlinked it remembers the neighbours (pending) and moves to them at its next move;
// when a remembered neighbour is unlinked too it remembers that one's neighbour instead. When the
// list is cleared its next move yields null; when the list is destroyed it detaches and yields
// nothing more.
//
// Not thread-safe: used on its list's thread. Not copyable (its list keeps its address).
#pragma once

#include "vq_link_step.h"
#include "vq_ptr_list.h"

class VqPtrListIterator {
public:
    // A null list gives a detached iterator that yields nothing.
    explicit VqPtrListIterator(VqPtrList* list);
    explicit VqPtrListIterator(VqPtrList& list) : VqPtrListIterator(&list) {}
    VqPtrListIterator(const VqPtrListIterator&) = delete;
    VqPtrListIterator& operator=(const VqPtrListIterator&) = delete;
    ~VqPtrListIterator();

    // Each moves and answers the data of the new current node; null at an end (or detached).
    // First and Last start over; Next and Previous step from the current node, or to the
    // remembered neighbour after the current node was removed. Without a current node
    // (before First, or past an end) Next and Previous yield null.
    void* First();
    void* Next() { // inline: the step of every walk
        if (pending_) {
            pending_ = false;
            current_ = savedNext_;
        } else if (current_) {
            current_ = VqNextNode(current_);
        }
        return current_ ? current_->data : nullptr;
    }
    void* Last();
    void* Previous();

    // The current node; null when there is none or it was removed.
    VqPtrListNode* CurrentNode() const { return pending_ ? nullptr : current_; }
    // The list walked; null once it was destroyed.
    VqPtrList* GetList() const { return list_; }

private:
    friend class VqPtrList;

    // Inline: every unlink of the list runs it once per registered iterator.
    void NodeUnlinking(VqPtrListNode* node) {
        if (pending_) {
            if (savedNext_ == node)
                savedNext_ = node->next;
            if (savedPrevious_ == node)
                savedPrevious_ = node->previous;
        } else if (current_ == node) {
            // The node goes back to the free list and may be reused at once, so the cursor
            // keeps only its neighbours, never the node itself.
            savedNext_ = node->next;
            savedPrevious_ = node->previous;
            current_ = nullptr;
            pending_ = true;
        }
    }
    void ListCleared();
    void ListGone();

    VqPtrList* list_;
    VqPtrListNode* current_ = nullptr;
    bool pending_ = false;                      // current_ was removed; move to a saved node next
    VqPtrListNode* savedNext_ = nullptr;        // while pending: where Next goes
    VqPtrListNode* savedPrevious_ = nullptr;    // while pending: where Previous goes
    VqPtrListIterator* prevIterator_ = nullptr; // links of the list's registration chain
    VqPtrListIterator* nextIterator_ = nullptr;
};
