// VqSelection: the selected items of a document, as the item model uses it. The document owns
// its selection; the real class comes with the document subsystem.
//
// The selection calls the item hooks (OnSelected, OnDeselected, CanDeselect, CanDeselectSole,
// OnActivate, OnDeactivate, OnBecomePrimary, OnLosePrimary); items never change it directly.
#pragma once

#include "vq_item_list.h"

#include <cstdint>

class VqItem;

class VqSelection {
public:
    virtual ~VqSelection() = default;
    // extend 0: a selected item only becomes the first; otherwise the others are dropped (when
    // all agree) and the item becomes the only one. extend 1: the item joins as the first.
    virtual void Select(VqItem* item, int32_t extend) = 0;
    // Select with extend from the Ctrl and Shift keys (event 1024).
    virtual void SelectByClick(VqItem* item) = 0;
    // Takes the item out unless it is the only one or refuses.
    virtual void Deselect(VqItem* item) = 0;
    virtual int Contains(VqItem* item) = 0;
    virtual int IsFirst(VqItem* item) = 0;
    virtual int IsOnlySelected(VqItem* item) = 0;
    virtual int IsSelectedOrAncestor(VqItem* item) = 0;
    // The first selected item; null when the selection is empty.
    virtual VqItem* GetFirst() = 0;
    // A copy of the selected items, first selected first.
    virtual VqItemList GetItems() = 0;
};
