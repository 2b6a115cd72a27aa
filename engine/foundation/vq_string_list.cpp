/*
 * Strings are built and destroyed in place inside pool nodes, while the list keeps every
 * registered iterator in step with what it removes. Append builds the string before it claims the
 * node. RemoveNode corrects the iterators, unlinks the node, destroys the string and gives the
 * node back, in that order.
 */
#include "vq_string_list.h"

#include "vq_node_links.h"
#include "vq_string_list_iterator.h"

#include <cstring>
#include <new>
#include <unordered_set>

VqStringList::VqStringList(size_t blockSize) : nodes_(blockSize) {}

VqStringList::~VqStringList() {
    RemoveAll();
    // Iterators may outlive the list. Clearing list_ here makes their destructors and First skip
    // the list that is gone.
    while (VqStringListIterator* it = iterators_) {
        iterators_ = it->nextIterator_;
        it->list_ = nullptr;
        it->current_ = it->next_ = nullptr;
        it->prevIterator_ = it->nextIterator_ = nullptr;
    }
}

VqStringList::Node* VqStringList::Append(const char* text) {
    Node* node = nodes_.NextFree();
    new (&node->text) VqString(text); // may raise; the node stays free
    nodes_.Take();
    VqLinkNodeBefore(head_, tail_, count_, node, nullptr);
    return node;
}

VqStringList::Node* VqStringList::Append(const VqString& text) {
    return Append(text.Text());
}

void VqStringList::RemoveNode(Node* node) {
    if (!node)
        return;
    // This comes before the unlink, while node->next is still valid. With A, B, C and a walk on A,
    // removing B moves next_ to C.
    for (VqStringListIterator* it = iterators_; it; it = it->nextIterator_) {
        if (it->current_ == node)
            it->current_ = nullptr;
        if (it->next_ == node)
            it->next_ = node->next;
    }
    VqUnlinkNode(head_, tail_, count_, node);
    node->text.~VqString();
    node->previous = nullptr;
    nodes_.Give(node);
}

bool VqStringList::Remove(const char* text) {
    for (Node* node = head_; node; node = node->next) {
        if (node->text == text) {
            RemoveNode(node);
            // The node is back in the pool, so the loop must not step on through node->next.
            return true;
        }
    }
    return false;
}

void VqStringList::RemoveAll() {
    for (VqStringListIterator* it = iterators_; it; it = it->nextIterator_)
        it->current_ = it->next_ = nullptr;
    for (Node* node = head_; node; node = node->next)
        node->text.~VqString();
    head_ = tail_ = nullptr;
    count_ = 0;
    nodes_.FreeAll();
}

const char* VqStringList::CheckInvariants() const {
    std::unordered_set<const Node*> inList;
    // The link check also fills inList, which the free list and iterator checks below rely on.
    if (const char* why = VqCheckNodeLinks(head_, tail_, count_, &inList))
        return why;
    for (const Node* node = head_; node; node = node->next)
        if (const char* why = node->text.CheckInvariants())
            return why;
    if (const char* why = nodes_.CheckFreeList(count_, inList))
        return why;
    for (const VqStringListIterator* it = iterators_; it; it = it->nextIterator_) {
        if (it->list_ != this)
            return "registered iterator names another list";
        if ((it->current_ && !inList.count(it->current_)) ||
            (it->next_ && !inList.count(it->next_)))
            return "iterator holds a node that is not in the list";
    }
    return nullptr;
}
