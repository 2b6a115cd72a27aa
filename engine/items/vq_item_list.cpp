/*
 * Keeps an ordered list of item pointers, held as VqObject pointers, and passes calls on to the
 * items. Lookups go through FindNode, and the reordering methods all end in Relink, which unlinks
 * the node, puts the item back at its new place and invalidates it. Drawing, moving, invalidating
 * and window attachment walk with a VqPtrListIterator, while copying and GetBounds follow the node
 * links directly.
 */
#include "vq_item_list.h"

#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_ptr_list_iterator.h"

#include <new>

namespace {
VqObject* CreateItemList(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqItemList();
}

const ClassInfo gItemListClass(ClassKey(VqItemList::kClassId), CreateItemList);

// A void pointer must be read back as the type it was stored as, here VqObject, before the cast
// down to VqItem; a direct cast could give a wrong address.
VqItem* ItemOf(const void* data) {
    return static_cast<VqItem*>(static_cast<VqObject*>(const_cast<void*>(data)));
}
VqObject* Stored(VqItem* item) {
    return static_cast<VqObject*>(item);
}
} // namespace

VqItemList::VqItemList() = default;

VqItemList::VqItemList(const VqItemList& other) : VqObject(other) {
    for (VqPtrList::Node* node = other.elements_.GetHead(); node; node = node->next)
        elements_.Append(static_cast<VqObject*>(node->data));
}

VqItemList::VqItemList(const VqItemList* other) {
    if (other) {
        for (VqPtrList::Node* node = other->elements_.GetHead(); node; node = node->next)
            elements_.Append(static_cast<VqObject*>(node->data));
    }
}

// The new items go behind those already here: assigning {C} to {A, B} gives {A, B, C}. Without the
// self test the loop would append to the list it is walking and never reach the end.
VqItemList& VqItemList::operator=(const VqItemList& other) {
    if (this == &other)
        return *this;
    for (VqPtrList::Node* node = other.elements_.GetHead(); node; node = node->next)
        elements_.Append(static_cast<VqObject*>(node->data));
    return *this;
}

VqItemList::~VqItemList() = default;

VqObject* VqItemList::Clone() const {
    return new (std::nothrow) VqItemList(*this);
}

const ClassInfo& VqItemList::GetClassInfo() const {
    return gItemListClass;
}

void VqItemList::AddHead(VqItem* item) {
    elements_.Prepend(Stored(item));
}

void VqItemList::AddTail(VqItem* item) {
    elements_.Append(Stored(item));
}

int VqItemList::Contains(VqItem* item) const {
    return Find(item) ? 1 : 0;
}

VqItem* VqItemList::Find(VqItem* item) const {
    return item && elements_.FindNode(Stored(item)) ? item : nullptr;
}

void VqItemList::RemoveAll() {
    elements_.RemoveAll();
}

VqItem* VqItemList::Remove(VqItem* item) {
    VqPtrList::Node* node = item ? elements_.FindNode(Stored(item)) : nullptr;
    if (!node)
        return nullptr;
    elements_.RemoveNode(node);
    return item;
}

void VqItemList::DeleteAllItems() {
    elements_.DeleteAll();
}

// Remove comes first, so the item's node is gone before its destructor runs. Null or an item that
// is not in the list is left alone.
void VqItemList::DeleteChild(VqItem* item) {
    if (Remove(item))
        delete item;
}

// Throws for null as well as for an absent item, so callers can pass the node and item on to
// Relink untested.
VqPtrList::Node* VqItemList::RequireNode(VqItem* item) const {
    VqPtrList::Node* node = item ? elements_.FindNode(Stored(item)) : nullptr;
    if (!node)
        throw VqException();
    return node;
}

void VqItemList::Relink(VqItem* item, VqPtrList::Node* node, VqPtrList::Node* anchor, Place place) {
    // The insertion below still uses anchor, so anchor must not be the node that is taken out
    // here.
    elements_.RemoveNode(node);
    if (place == Place::kBefore) {
        if (anchor)
            elements_.InsertBeforeNode(anchor, Stored(item));
        else
            elements_.Prepend(Stored(item));
    } else {
        if (anchor)
            elements_.InsertAfterNode(anchor, Stored(item));
        else
            elements_.Append(Stored(item));
    }
    item->Invalidate(1, nullptr);
}

void VqItemList::MoveToHead(VqItem* item) {
    Relink(item, RequireNode(item), nullptr, Place::kBefore);
}

void VqItemList::MoveTowardHead(VqItem* item) {
    VqPtrList::Node* node = RequireNode(item);
    // In A, B, C, moving C takes B as anchor and gives A, C, B. At the head previous is null, so
    // the item is prepended again: the order stays, but the item is still invalidated.
    Relink(item, node, node->previous, Place::kBefore);
}

void VqItemList::MoveToTail(VqItem* item) {
    Relink(item, RequireNode(item), nullptr, Place::kAfter);
}

void VqItemList::MoveTowardTail(VqItem* item) {
    VqPtrList::Node* node = RequireNode(item);
    Relink(item, node, node->next, Place::kAfter);
}

void VqItemList::MoveBeside(VqItem* item, VqItem* other, Place place) {
    if (!item || !other || item == other)
        return;
    VqPtrList::Node* node = elements_.FindNode(Stored(item));
    VqPtrList::Node* otherNode = elements_.FindNode(Stored(other));
    // Both nodes are looked up before anything changes, so an absent item leaves the order as it
    // was. MoveAfter(A, C) on A, B, C, D gives B, C, A, D.
    if (node && otherNode)
        Relink(item, node, otherNode, place);
}

void VqItemList::MoveAfter(VqItem* item, VqItem* other) {
    MoveBeside(item, other, Place::kAfter);
}

void VqItemList::MoveBefore(VqItem* item, VqItem* other) {
    MoveBeside(item, other, Place::kBefore);
}

void VqItemList::DrawAll(VqWindow& window) {
    VqPtrListIterator it(&elements_);
    for (void* p = it.First(); p; p = it.Next())
        ItemOf(p)->Draw(window);
}

void VqItemList::DrawAllWithHandles(VqWindow& window) {
    VqPtrListIterator it(&elements_);
    for (void* p = it.First(); p; p = it.Next()) {
        VqItem* item = ItemOf(p);
        item->Draw(window);
        item->DrawSelectionHandles(window, nullptr);
    }
}

void VqItemList::PaintBlankAll(VqWindow& window) {
    VqPtrListIterator it(&elements_);
    for (void* p = it.First(); p; p = it.Next())
        ItemOf(p)->PaintBlank(window);
}

void VqItemList::MoveAllBy(const VqPoint& offset) {
    VqPtrListIterator it(&elements_);
    for (void* p = it.First(); p; p = it.Next())
        ItemOf(p)->MoveBy(offset, 1, 1);
}

void VqItemList::InvalidateAll(int erase) {
    VqPtrListIterator it(&elements_);
    for (void* p = it.First(); p; p = it.Next())
        ItemOf(p)->Invalidate(erase, nullptr);
}

void VqItemList::GetBounds(VqRect& out) const {
    out = VqRect();
    bool first = true;
    for (VqPtrList::Node* node = elements_.GetHead(); node; node = node->next) {
        VqRect bounds;
        ItemOf(node->data)->GetBounds(bounds);
        // The first bounds replace the zero rectangle instead of being joined with it, so the
        // origin cannot get into the result.
        if (first)
            out = bounds;
        else
            out.Union(bounds);
        first = false;
    }
}

void VqItemList::AttachAllToWindow(const VqWindow& window) {
    VqPtrListIterator it(&elements_);
    for (void* p = it.First(); p; p = it.Next())
        ItemOf(p)->AttachToWindow(window);
}

VqItem* VqItemList::GetHead() const {
    VqPtrList::Node* node = elements_.GetHead();
    return node ? ItemOf(node->data) : nullptr;
}

VqItem* VqItemList::GetTail() const {
    VqPtrList::Node* node = elements_.GetTail();
    return node ? ItemOf(node->data) : nullptr;
}
