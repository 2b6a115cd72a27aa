/*
 * Keeps a document's selected items in an ordered list and a pointer index that must change
 * together. Clicks and calls enter through Select, and changes of membership then go through
 * AddFirst and RemoveItem, which update both containers and call the items' hooks. An extending
 * click under another parent goes to GuessSelection, which moves or widens the selection so that
 * its items stay siblings. Subclasses steer the outcome through the two Adjust methods.
 */
#include "vq_selection.h"

#include "vq_item.h"
#include "vq_item_event.h"
#include "vq_item_iterator.h"
#include "vq_item_iterators.h"
#include "vq_key_state.h"

#include <windows.h>

#include <unordered_set>
#include <vector>

namespace {
int RealMessageBeep(unsigned type) {
    return MessageBeep(type);
}

VqMessageBeepSeam gBeep = RealMessageBeep;

constexpr int kVirtualKeyShift = 0x10;
constexpr int kVirtualKeyControl = 0x11;

// A missing file or key yields 1. Given a bare file name, Windows looks in the Windows directory,
// not the current folder.
bool GuessAcrossParents() {
    return GetPrivateProfileIntA("FRAMEWORK", "GuessSelection", 1, "vqdemo32.ini") != 0;
}

bool IsStrictAncestor(VqItem* ancestor, VqItem* item) {
    if (!ancestor || !item)
        return false;
    for (VqItem* up = item->GetParent(0); up; up = up->GetParent(0)) {
        if (up == ancestor)
            return true;
    }
    return false;
}
} // namespace

void SetMessageBeepSeam(VqMessageBeepSeam seam) {
    gBeep = seam ? seam : RealMessageBeep;
}

VqSelection::VqSelection(VqItem* first) {
    if (first) {
        items_.AddHead(first);
        index_.SetAt(first, first);
    }
}

VqSelection::~VqSelection() = default;

bool VqSelection::AdjustSelect(VqItem*&, int32_t&) {
    return false;
}

bool VqSelection::AdjustIsSelected(VqItem*, int&) {
    return false;
}

void VqSelection::NotifyChanged() {}

void VqSelection::Beep() {
    gBeep(0);
}

// With an unselected item, Ctrl or Shift gives true; with a selected one, Ctrl alone gives true
// but Ctrl with Shift gives false.
bool VqSelection::ExtendKeysDown(bool selected) {
    const bool shift = IsKeyDown(kVirtualKeyShift) != 0;
    const bool extend = IsKeyDown(kVirtualKeyControl) != 0 || shift;
    // Shift on a selected item only makes it primary.
    return extend && !(shift && selected);
}

int VqSelection::Contains(VqItem* item) const {
    return item && index_.Find(item, nullptr) ? 1 : 0;
}

int VqSelection::IsOnlySelected(VqItem* item) const {
    return item && items_.GetCount() == 1 && items_.GetHead() == item ? 1 : 0;
}

int VqSelection::IsFirst(VqItem* item) const {
    return item && items_.GetHead() == item ? 1 : 0;
}

VqItem* VqSelection::GetSingleItem() const {
    return items_.GetCount() == 1 ? items_.GetHead() : nullptr;
}

int VqSelection::IsSelectedOrAncestor(VqItem* item) {
    int answer = Contains(item);
    // Testing the first item is enough while the selected items share one parent, because siblings
    // have the same strict ancestors. An empty selection passes null here, which answers false.
    if (!answer)
        answer = IsStrictAncestor(item, GetFirst()) ? 1 : 0;
    int adjusted = answer;
    if (AdjustIsSelected(item, adjusted))
        answer = adjusted;
    return answer;
}

bool VqSelection::HasSelectedAncestor(VqItem* item, const VqItemList& list) {
    if (!item)
        return false;
    std::unordered_set<VqItem*> selected;
    VqItemListIterator it(const_cast<VqItemList*>(&list));
    for (VqItem* each = it.First(); each; each = it.Next())
        selected.insert(each);
    for (VqItem* up = item->GetParent(0); up; up = up->GetParent(0)) {
        if (selected.count(up))
            return true;
    }
    return false;
}

void VqSelection::AddFirst(VqItem* item) {
    if (!item)
        return;
    if (Contains(item)) {
        // Already selected: it only becomes the first, never a second entry.
        if (items_.GetHead() != item)
            Select(item, 0);
        return;
    }
    // Both are read before the insertion changes the head and the count. Adding B to a selection
    // of A alone sends A OnLosePrimary and OnDeactivate, then B OnSelected and OnBecomePrimary,
    // but no OnActivate.
    VqItem* formerFirst = items_.GetHead();
    VqItem* formerSole = GetSingleItem();
    index_.SetAt(item, item);
    try {
        items_.AddHead(item);
    } catch (...) {
        // Takes the index entry back so that list and index still agree when the list could not
        // grow.
        index_.RemoveKey(item);
        throw;
    }
    if (formerFirst)
        formerFirst->OnLosePrimary();
    if (formerSole)
        formerSole->OnDeactivate();
    item->OnSelected();
    if (IsOnlySelected(item))
        item->OnActivate();
    item->OnBecomePrimary();
    NotifyChanged();
}

void VqSelection::RemoveItem(VqItem* item) {
    if (!Contains(item))
        return;
    const bool wasFirst = items_.GetHead() == item;
    // Runs before the removal, so a handler of the event that asks Contains still gets 1.
    item->Invalidate(1, nullptr);
    VqItemEvent event(kEventDeselecting, nullptr, 0, 0);
    item->NotifyParent(event, 1);
    items_.Remove(item);
    index_.RemoveKey(item);
    if (wasFirst)
        item->OnLosePrimary();
    if (items_.IsEmpty())
        item->OnDeactivate();
    item->OnDeselected();
    VqItem* newFirst = items_.GetHead();
    if (wasFirst && newFirst) {
        if (IsOnlySelected(newFirst))
            newFirst->OnActivate();
        newFirst->OnBecomePrimary();
    }
}

void VqSelection::RemoveAll() {
    // From C, B, A, item B becomes primary before it goes in its turn. The loop ends only if the
    // index holds the head, as RemoveItem otherwise returns early.
    while (VqItem* item = items_.GetHead())
        RemoveItem(item);
}

bool VqSelection::AllAllowDeselect() {
    const bool sole = items_.GetCount() == 1;
    VqItemListIterator it(&items_);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        if (!item->CanDeselect() || (sole && !item->CanDeselectSole()))
            return false;
    }
    return true;
}

int VqSelection::Select(VqItem* item, int32_t extend) {
    if (!item)
        return 0;
    if (!extend) {
        if (Contains(item)) {
            VqItem* formerFirst = items_.GetHead();
            // Only the order changes, so the index stays as it is. An item that is already first
            // still gets both hooks, OnLosePrimary and then OnBecomePrimary.
            items_.Remove(item);
            items_.AddHead(item);
            formerFirst->OnLosePrimary();
            item->OnBecomePrimary();
            NotifyChanged();
            return 1;
        }
        if (!AllAllowDeselect())
            return 1;
        RemoveAll();
        AddFirst(item);
        return 1;
    }

    VqItem* adjusted = item;
    int32_t adjustedExtend = extend;
    // The recursive call asks AdjustSelect again while the extend flag stays set, so an override
    // must sooner or later answer false or clear the flag.
    if (AdjustSelect(adjusted, adjustedExtend)) {
        if (adjusted)
            return Select(adjusted, adjustedExtend);
        Beep();
        return 0;
    }
    VqItem* first = items_.GetHead();
    if (!first) {
        AddFirst(item);
        return 1;
    }
    if (item->GetParent(0) != first->GetParent(0)) {
        if (GuessAcrossParents())
            GuessSelection(item);
        else
            Beep();
        return 0;
    }
    if (Contains(item)) {
        // Extending with a selected item toggles it off, unless it is the only one.
        if (items_.GetCount() <= 1 || !item->CanDeselect())
            return 0;
        RemoveItem(item);
        return 1;
    }
    AddFirst(item);
    return 1;
}

int VqSelection::SelectByClick(VqItem* item) {
    return Select(item, ExtendKeysDown(Contains(item) != 0) ? 1 : 0);
}

void VqSelection::Deselect(VqItem* item) {
    if (!Contains(item) || IsOnlySelected(item))
        return;
    if (!item->CanDeselect() || (items_.GetCount() == 1 && !item->CanDeselectSole()))
        return;
    RemoveItem(item);
}

void VqSelection::GuessSelection(VqItem* item) {
    VqItem* first = items_.GetHead();
    if (!item || !first)
        return;
    // 1. The click lies inside a selected item: it acts on that item.
    if (HasSelectedAncestor(item, VqItemList(items_))) {
        VqItem* target = item;
        while (!Contains(target))
            target = target->GetParent(1);
        // The target is selected, so Ctrl alone toggles it off when others remain, while a plain
        // click or Shift makes it primary.
        Select(target, ExtendKeysDown(true) ? 1 : 0);
        return;
    }
    // 2. The clicked item contains the first selected one: the selection moves up to it.
    if (IsStrictAncestor(item, first)) {
        RemoveAll();
        AddFirst(item);
        return;
    }
    // 3. Up to the nearest common ancestor C of the first selected item and the clicked one.
    std::vector<VqItem*> chain; // first and its ancestors, first first
    std::unordered_set<VqItem*> onChain;
    for (VqItem* up = first; up; up = up->GetParent(0)) {
        chain.push_back(up);
        onChain.insert(up);
    }
    // Climbs until c is on the first item's chain, which leaves q as the child of c on the clicked
    // side.
    VqItem* q = item;
    VqItem* c = q->GetParent(1);
    while (!onChain.count(c)) {
        q = c;
        c = q->GetParent(1);
    }
    if (first->GetParent(0) == c) {
        AddFirst(q);
        return;
    }
    // If c holds S and Q, with the first item inside S and the click inside Q, the search stops at
    // S. The selection becomes S and Q, with Q added last and therefore primary.
    VqItem* s = nullptr;
    VqItem::ChildIterator children(c);
    for (VqItem* child = children.First(); child; child = children.Next()) {
        if (onChain.count(child)) {
            s = child;
            break;
        }
    }
    RemoveAll();
    AddFirst(s);
    AddFirst(q);
}

// Equal counts alone prove little: a list of A, A against an index of A, B would pass without the
// duplicate check.
const char* VqSelection::CheckInvariants() const {
    if (const char* broken = items_.CheckInvariants())
        return broken;
    if (index_.GetCount() != items_.GetCount())
        return "the index and the list differ in size";
    std::unordered_set<VqItem*> seen;
    VqItemListIterator it(const_cast<VqItemList*>(&items_));
    for (VqItem* item = it.First(); item; item = it.Next()) {
        if (!seen.insert(item).second)
            return "an item selected twice";
        if (!index_.Find(item, nullptr))
            return "a selected item missing from the index";
    }
    return nullptr;
}
