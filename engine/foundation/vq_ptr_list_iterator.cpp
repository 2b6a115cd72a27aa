/*
 * Moves a cursor along the list's nodes, using the saved neighbours when the current node was
 * unlinked. In a list A, B, C with B removed under the cursor, Next goes to C and Previous to A.
 */
#include "vq_ptr_list_iterator.h"

VqPtrListIterator::VqPtrListIterator(VqPtrList* list) : list_(list) {
    if (list_)
        list_->Register(this);
}

VqPtrListIterator::~VqPtrListIterator() {
    if (list_)
        list_->Unregister(this);
}

void* VqPtrListIterator::First() {
    pending_ = false;
    current_ = list_ ? list_->head_ : nullptr;
    return current_ ? current_->data : nullptr;
}

void* VqPtrListIterator::Last() {
    pending_ = false;
    current_ = list_ ? list_->tail_ : nullptr;
    return current_ ? current_->data : nullptr;
}

void* VqPtrListIterator::Previous() {
    if (pending_) {
        pending_ = false;
        current_ = savedPrevious_;
    } else if (current_) {
        current_ = current_->previous;
    }
    return current_ ? current_->data : nullptr;
}

void VqPtrListIterator::ListCleared() {
    current_ = savedNext_ = savedPrevious_ = nullptr;
    // Pending with null neighbours makes the next step in either direction yield null.
    pending_ = true;
}

void VqPtrListIterator::ListGone() {
    // Needs list_, so it runs before the pointer is cleared.
    list_->Unregister(this);
    list_ = nullptr;
    current_ = savedNext_ = savedPrevious_ = nullptr;
    pending_ = false;
}
