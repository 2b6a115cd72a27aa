/*
 * Links and unlinks pool nodes while keeping the registered iterators valid. Single removals here
 * go through Unlink, which tells the iterators first, then detaches the node and returns it to the
 * pool; RemoveAll skips the per-node work and clears iterators, links and pool at once. DeleteAll
 * and FreeAll drain from the head, so each element has left the list before its memory goes.
 */
#include "vq_ptr_list.h"

#include "vq_node_links.h"
#include "vq_ptr_list_iterator.h"

#include <new>
#include <unordered_set>

VqPtrList::VqPtrList(size_t blockSize) : nodes_(blockSize) {}

VqPtrList::~VqPtrList() {
    RemoveAll();
    nodes_.FreeAll();
    // ListGone unregisters the iterator, which moves iterators_ on and so ends the loop. It also
    // clears the iterator's list pointer, so an iterator that outlives the list does not touch it
    // in its own destructor.
    while (iterators_)
        iterators_->ListGone(); // unregisters itself
}

VqPtrList::Node* VqPtrList::NewNode(void* p) {
    Node* node = nodes_.Take();
    node->data = p;
    return node;
}

void VqPtrList::LinkBefore(Node* node, Node* before) {
    VqLinkNodeBefore(head_, tail_, count_, node, before);
}

VqPtrList::Node* VqPtrList::Prepend(void* p) {
    return InsertBeforeNode(nullptr, p);
}

VqPtrList::Node* VqPtrList::InsertBeforeNode(Node* node, void* p) {
    // The node is taken before any link changes, so a refused block leaves the list as it was.
    Node* added = NewNode(p);
    // On an empty list head_ is null too, which LinkBefore takes as the tail; the two ends are
    // then the same place.
    LinkBefore(added, node ? node : head_);
    return added;
}

VqPtrList::Node* VqPtrList::InsertAfterNode(Node* node, void* p) {
    Node* added = NewNode(p);
    // After the tail node, next is null, so this appends just as a null node does.
    LinkBefore(added, node ? node->next : nullptr);
    return added;
}

void VqPtrList::TellIterators(Node* node) {
    for (VqPtrListIterator* it = iterators_; it; it = it->nextIterator_)
        it->NodeUnlinking(node);
}

void VqPtrList::Unlink(Node* node) {
    // Must come before the unlinking: a cursor on this node copies its next and previous, which
    // are overwritten afterwards.
    TellIterators(node);
    VqUnlinkNode(head_, tail_, count_, node);
    node->previous = nullptr;
    node->data = nullptr;
    if (count_ != 0)
        nodes_.Give(node);
    else
        nodes_.Reset();
}

void* VqPtrList::RemoveLast() {
    if (!tail_)
        return nullptr;
    // Read first, because Unlink clears the node's data and hands the node back to the pool.
    void* data = tail_->data;
    Unlink(tail_);
    return data;
}

void VqPtrList::Remove(void* p) {
    if (Node* node = FindNode(p))
        Unlink(node);
}

void VqPtrList::RemoveNode(Node* node) {
    if (node)
        Unlink(node);
}

void VqPtrList::RemoveAll() {
    for (VqPtrListIterator* it = iterators_; it; it = it->nextIterator_)
        it->ListCleared();
    head_ = tail_ = nullptr;
    count_ = 0;
    nodes_.Reset();
}

void VqPtrList::DeleteAll() {
    // Each element leaves the list before it is deleted, so a destructor that looks at the
    // list (or removes itself from it) sees no dangling pointer.
    while (head_)
        delete static_cast<VqExceptionAware*>(RemoveFirst());
    RemoveAll();
}

void VqPtrList::FreeAll() {
    while (head_)
        ::operator delete(RemoveFirst());
    RemoveAll();
}

VqPtrList::Node* VqPtrList::NodeAtIndex(size_t i) const {
    if (i >= count_)
        return nullptr;
    Node* node = head_;
    while (i--)
        node = node->next;
    return node;
}

VqPtrList::Node* VqPtrList::FindNode(void* p, Node* after) const {
    // The search starts behind after, so passing the last hit back in finds the next duplicate.
    for (Node* node = after ? after->next : head_; node; node = node->next)
        if (node->data == p)
            return node;
    return nullptr;
}

void VqPtrList::Register(VqPtrListIterator* it) {
    it->prevIterator_ = nullptr;
    it->nextIterator_ = iterators_;
    if (iterators_)
        iterators_->prevIterator_ = it;
    iterators_ = it;
}

void VqPtrList::Unregister(VqPtrListIterator* it) {
    // An iterator without a predecessor is the first in the chain, so iterators_ itself must move
    // on.
    if (it->prevIterator_)
        it->prevIterator_->nextIterator_ = it->nextIterator_;
    else
        iterators_ = it->nextIterator_;
    if (it->nextIterator_)
        it->nextIterator_->prevIterator_ = it->prevIterator_;
    it->prevIterator_ = it->nextIterator_ = nullptr;
}

const char* VqPtrList::CheckInvariants() const {
    std::unordered_set<const Node*> inList;
    // Also collects the list's nodes in inList, against which the pool and the iterators are
    // checked below. Cursor nodes are only compared, never dereferenced, so a stale one is
    // reported without being read.
    if (const char* why = VqCheckNodeLinks(head_, tail_, count_, &inList))
        return why;
    if (const char* why = nodes_.CheckFreeList(count_, inList))
        return why;
    for (const VqPtrListIterator* it = iterators_; it; it = it->nextIterator_) {
        if (it->list_ != this)
            return "registered iterator names another list";
        if (it->nextIterator_ && it->nextIterator_->prevIterator_ != it)
            return "iterator chain broken";
        if (!it->pending_ && it->current_ && !inList.count(it->current_))
            return "iterator's current node is not in the list";
        if (it->pending_ && ((it->savedNext_ && !inList.count(it->savedNext_)) ||
                             (it->savedPrevious_ && !inList.count(it->savedPrevious_))))
            return "iterator's saved node is not in the list";
    }
    return nullptr;
}
