// VqTList<T>: a VqPtrList of T pointers, with a typed iterator. Same behaviour and contracts as
// VqPtrList and VqPtrListIterator; DeleteAll deletes the elements as T.
#pragma once

#include "vq_ptr_list.h"
#include "vq_ptr_list_iterator.h"

template <class T> class VqTList : public VqPtrList {
public:
    explicit VqTList(size_t blockSize = 10) : VqPtrList(blockSize) {}
    ~VqTList() override = default;

    Node* Prepend(T* p) { return VqPtrList::Prepend(p); }
    Node* Append(T* p) { return VqPtrList::Append(p); }
    Node* InsertBeforeNode(Node* node, T* p) { return VqPtrList::InsertBeforeNode(node, p); }
    Node* InsertAfterNode(Node* node, T* p) { return VqPtrList::InsertAfterNode(node, p); }
    T* RemoveFirst() { return static_cast<T*>(VqPtrList::RemoveFirst()); }
    T* RemoveLast() { return static_cast<T*>(VqPtrList::RemoveLast()); }
    void Remove(T* p) { VqPtrList::Remove(p); }
    Node* FindNode(T* p, Node* after = nullptr) const { return VqPtrList::FindNode(p, after); }
    static T* DataOf(const Node* node) { return node ? static_cast<T*>(node->data) : nullptr; }

    // Deletes every element as T (each leaves the list first), then RemoveAll.
    void DeleteAll() {
        while (!IsEmpty())
            delete RemoveFirst();
        RemoveAll();
    }
};

template <class T> class VqTListIterator : public VqPtrListIterator {
public:
    explicit VqTListIterator(VqTList<T>* list) : VqPtrListIterator(list) {}
    explicit VqTListIterator(VqTList<T>& list) : VqPtrListIterator(&list) {}

    T* First() { return static_cast<T*>(VqPtrListIterator::First()); }
    T* Next() { return static_cast<T*>(VqPtrListIterator::Next()); }
    T* Last() { return static_cast<T*>(VqPtrListIterator::Last()); }
    T* Previous() { return static_cast<T*>(VqPtrListIterator::Previous()); }
};
