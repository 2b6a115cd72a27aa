#include "vq_ptr_list.h"

#include "vq_ptr_list_iterator.h"

#include <new>
#include <unordered_set>

VqPtrList::VqPtrList(size_t blockSize) : nodes_(blockSize) {}

VqPtrList::~VqPtrList() {
    RemoveAll();
    while (iterators_)
        iterators_->ListGone(); // unregisters itself
}

VqPtrList::Node* VqPtrList::NewNode(void* p) {
    Node* node = nodes_.Take();
    node->data = p;
    return node;
}

void VqPtrList::LinkBefore(Node* node, Node* before) {
    if (before) {
        node->next = before;
        node->previous = before->previous;
        if (before->previous)
            before->previous->next = node;
        else
            head_ = node;
        before->previous = node;
    } else {
        node->next = nullptr;
        node->previous = tail_;
        if (tail_)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
    }
    ++count_;
}

VqPtrList::Node* VqPtrList::Prepend(void* p) {
    return InsertBeforeNode(nullptr, p);
}

VqPtrList::Node* VqPtrList::Append(void* p) {
    Node* node = NewNode(p);
    LinkBefore(node, nullptr);
    return node;
}

VqPtrList::Node* VqPtrList::InsertBeforeNode(Node* node, void* p) {
    Node* added = NewNode(p);
    LinkBefore(added, node ? node : head_);
    return added;
}

VqPtrList::Node* VqPtrList::InsertAfterNode(Node* node, void* p) {
    Node* added = NewNode(p);
    LinkBefore(added, node ? node->next : nullptr);
    return added;
}

void VqPtrList::Unlink(Node* node) {
    for (VqPtrListIterator* it = iterators_; it; it = it->nextIterator_)
        it->NodeUnlinking(node);
    if (node->previous)
        node->previous->next = node->next;
    else
        head_ = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        tail_ = node->previous;
    --count_;
    node->previous = nullptr;
    node->data = nullptr;
    nodes_.Give(node);
}

void* VqPtrList::RemoveFirst() {
    if (!head_)
        return nullptr;
    void* data = head_->data;
    Unlink(head_);
    return data;
}

void* VqPtrList::RemoveLast() {
    if (!tail_)
        return nullptr;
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
    nodes_.FreeAll();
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
    if (it->prevIterator_)
        it->prevIterator_->nextIterator_ = it->nextIterator_;
    else
        iterators_ = it->nextIterator_;
    if (it->nextIterator_)
        it->nextIterator_->prevIterator_ = it->prevIterator_;
    it->prevIterator_ = it->nextIterator_ = nullptr;
}

const char* VqPtrList::CheckInvariants() const {
    if ((head_ == nullptr) != (count_ == 0) || (tail_ == nullptr) != (count_ == 0))
        return "head, tail and count disagree";
    if (head_ && head_->previous)
        return "head has a previous node";
    if (tail_ && tail_->next)
        return "tail has a next node";
    std::unordered_set<const Node*> inList;
    size_t n = 0;
    const Node* last = nullptr;
    for (const Node* node = head_; node; node = node->next) {
        if (++n > count_)
            return "more nodes than count";
        if (node->previous != last)
            return "previous link broken";
        inList.insert(node);
        last = node;
    }
    if (n != count_)
        return "fewer nodes than count";
    if (last != tail_)
        return "walk does not end at tail";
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
