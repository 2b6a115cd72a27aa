// VqStringListIterator: a forward walk over a VqStringList that survives removals.
//
// It remembers the node after its current one, and is told by its list of every unlink: when
// the current string is removed the walk goes on at the remembered node; when the remembered
// node is removed it remembers that node's next instead. After RemoveAll the next move yields
// null; after the list is destroyed it yields nothing.
//
// Not thread-safe; not copyable (its list keeps its address).
#pragma once

#include "vq_string_list.h"

class VqStringListIterator {
public:
    // A null list gives a detached iterator.
    explicit VqStringListIterator(VqStringList* list);
    explicit VqStringListIterator(VqStringList& list) : VqStringListIterator(&list) {}
    VqStringListIterator(const VqStringListIterator&) = delete;
    VqStringListIterator& operator=(const VqStringListIterator&) = delete;
    virtual ~VqStringListIterator();

    // Move to the head, or to the remembered next node; answer its string, null at the end.
    virtual VqString* First();
    virtual VqString* Next();

    // The current node; null when none or it was removed.
    VqStringListNode* CurrentNode() const { return current_; }

private:
    friend class VqStringList;

    void Enter(VqStringListNode* node);

    VqStringList* list_;
    VqStringListNode* current_ = nullptr;
    VqStringListNode* next_ = nullptr; // where Next goes
    VqStringListIterator* prevIterator_ = nullptr;
    VqStringListIterator* nextIterator_ = nullptr;
};
