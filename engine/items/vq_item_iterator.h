// Item iterators: they yield items one at a time and own nothing they yield. List iterators
// stand on a registered cursor, so they survive removals during the walk.
#pragma once

#include "vq_exception_aware.h"
#include "vq_ptr_list_iterator.h"

class VqItem;
class VqItemList;

class VqItemIterator : public VqExceptionAware {
public:
    // Slots 1 and 2: an item, or null at the end.
    virtual VqItem* First() = 0;
    virtual VqItem* Next() = 0;
};

class VqItemListIterator : public VqItemIterator {
public:
    // A null list yields nothing.
    explicit VqItemListIterator(const VqItemList* list);
    VqItem* First() override;
    VqItem* Next() override;
    // Slots 3 and 4.
    virtual VqItem* Last();
    virtual VqItem* Previous();

private:
    VqPtrListIterator it_;
};

// Yields the item it was made for, then null.
class VqDefaultDataItemIterator : public VqItemIterator {
public:
    explicit VqDefaultDataItemIterator(VqItem* item) : item_(item) {}
    VqItem* First() override { return item_; }
    VqItem* Next() override { return nullptr; }

private:
    VqItem* item_;
};
