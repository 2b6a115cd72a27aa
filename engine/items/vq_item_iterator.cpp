/*
 * Walks an item list by handing each step to a list cursor.
 */
#include "vq_item_iterator.h"

#include "vq_item.h"
#include "vq_item_list.h"

namespace {
VqItem* ItemOf(void* data) {
    // Goes through VqObject because the list must hold VqObject pointers; a direct cast could give
    // a wrong address.
    return static_cast<VqItem*>(static_cast<VqObject*>(data));
}
} // namespace

VqItemListIterator::VqItemListIterator(const VqItemList* list)
    : it_(list ? static_cast<VqPtrList*>(&list->Elements()) : nullptr) {}

VqItem* VqItemListIterator::First() {
    return ItemOf(it_.First());
}

VqItem* VqItemListIterator::Next() {
    return ItemOf(it_.Next());
}

VqItem* VqItemListIterator::Last() {
    return ItemOf(it_.Last());
}

VqItem* VqItemListIterator::Previous() {
    return ItemOf(it_.Previous());
}
