/*
 * Each iterator sits on its list's doubly linked chain of iterators, put in at the front and taken
 * out on destruction. First and Next both move through Enter, which notes the following node
 * before the caller can remove the current one.
 */
#include "vq_string_list_iterator.h"

VqStringListIterator::VqStringListIterator(VqStringList* list) : list_(list) {
    if (list_) {
        nextIterator_ = list_->iterators_;
        if (nextIterator_)
            nextIterator_->prevIterator_ = this;
        list_->iterators_ = this;
    }
}

VqStringListIterator::~VqStringListIterator() {
    // Null for a detached iterator, or once the list was destroyed first.
    if (!list_)
        return;
    if (prevIterator_)
        prevIterator_->nextIterator_ = nextIterator_;
    else
        list_->iterators_ = nextIterator_;
    if (nextIterator_)
        nextIterator_->prevIterator_ = prevIterator_;
}

void VqStringListIterator::Enter(VqStringListNode* node) {
    current_ = node;
    next_ = node ? node->next : nullptr;
}

VqString* VqStringListIterator::First() {
    Enter(list_ ? list_->head_ : nullptr);
    return current_ ? &current_->text : nullptr;
}

VqString* VqStringListIterator::Next() {
    Enter(next_);
    return current_ ? &current_->text : nullptr;
}
