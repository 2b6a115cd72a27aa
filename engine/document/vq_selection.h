// VqSelection: the ordered set of a document's selected items. The head is the first (primary)
// item: the one most recently added or made primary; the others follow newest first.
//
// The selection keeps its items under one parent: an extending click across parents is either
// guessed up to the nearest common ancestor or refused with a beep, as the "GuessSelection"
// value of the "FRAMEWORK" section of "vqdemo32.ini" says (read at every use, default 1). It
// tells the items when they gain or lose selection, primary or sole status (the item hooks
// OnSelected, OnDeselected, OnActivate, OnDeactivate, OnBecomePrimary, OnLosePrimary, asking
// CanDeselect and CanDeselectSole) and its owner through NotifyChanged when items were added.
//
// Invariant (CheckInvariants): the index holds exactly the items of the list, each once.
// Contains, Select and RemoveItem cost O(1) per item. The items are not owned.
// Threads: the user-interface thread.
#pragma once

#include "vq_item_list.h"
#include "vq_map_ptr_to_ptr.h"

#include <cstdint>

class VqItem;

// The beep of a refused selection change; the default is the real MessageBeep. Tests install
// a counter. The seam must outlive its use; null restores the real call.
using VqMessageBeepSeam = int (*)(unsigned type);
void SetMessageBeepSeam(VqMessageBeepSeam seam);

class VqSelection {
public:
    // The item selected at first (may be null), put in without notifications.
    explicit VqSelection(VqItem* first);
    VqSelection(const VqSelection&) = delete;
    VqSelection& operator=(const VqSelection&) = delete;
    virtual ~VqSelection();

    // May replace the item or the extend flag of a Select and answer true; false here.
    virtual bool AdjustSelect(VqItem*& item, int32_t& extend);
    // May change the answer of IsSelectedOrAncestor and answer true; false here.
    virtual bool AdjustIsSelected(VqItem* item, int& answer);
    // Items were added or made primary; nothing here.
    virtual void NotifyChanged();

    // extend 0: a selected item becomes primary; another item replaces the selection when
    // every selected item allows it. extend 1: adds the item (or toggles a selected one off),
    // across parents as "GuessSelection" says. Answers 1 when the selection changed or the
    // item became primary, 0 otherwise.
    int Select(VqItem* item, int32_t extend);
    // Select with extend when Ctrl or Shift is down; Shift on a selected item only makes it
    // primary.
    int SelectByClick(VqItem* item);
    // Takes the item out unless it is the only one or refuses.
    void Deselect(VqItem* item);

    int Contains(VqItem* item) const;
    uint32_t GetCount() const { return static_cast<uint32_t>(items_.GetCount()); }
    int IsOnlySelected(VqItem* item) const;
    const VqItemList& GetItemList() const { return items_; }
    // A copy of the list, first selected first.
    VqItemList GetItems() const { return VqItemList(items_); }
    VqItem* GetFirst() const { return items_.GetHead(); }
    int IsFirst(VqItem* item) const;
    // The item when exactly one is selected, else null.
    VqItem* GetSingleItem() const;
    // Selected, or a strict ancestor of the first selected item (AdjustIsSelected may change
    // the answer).
    int IsSelectedOrAncestor(VqItem* item);

    // Puts the item at the head with its notifications and NotifyChanged; an item selected
    // already only becomes the first.
    void AddFirst(VqItem* item);
    // Takes the item out with its notifications (no NotifyChanged).
    void RemoveItem(VqItem* item);
    // An extending click on an item under another parent than the first selected one.
    void GuessSelection(VqItem* item);
    // Whether an item of the list is a strict ancestor of the item.
    static bool HasSelectedAncestor(VqItem* item, const VqItemList& list);

    const char* CheckInvariants() const;

private:
    static void Beep();
    static bool ExtendKeysDown(bool selected);
    // Every selected item agrees to go (CanDeselect, and CanDeselectSole when it is alone).
    bool AllAllowDeselect();
    void RemoveAll();

    VqItemList items_;    // head: the first (primary) item
    VqMapPtrToPtr index_; // the items of items_, for O(1) membership
};
