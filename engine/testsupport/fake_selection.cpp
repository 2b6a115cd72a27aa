/*
 * Keeps the selected items in one ordered list and calls the item hooks as that list changes.
 * SelectByClick turns the key fields into a drop or a Select call; Select moves a listed item to
 * the head, replaces the list or adds to it. Removal goes through Drop, which leaves the primary
 * and activation hooks to its caller.
 */
#include "fake_selection.h"

#include "vq_item.h"
#include "vq_item_event.h"
#include "vq_item_iterator.h"

#include <cstdio>

std::string FakeSelection::Name(const VqItem* item) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(item));
    return text;
}

void FakeSelection::MakeFirst(VqItem* item) {
    VqItem* old = items_.GetHead();
    if (old == item)
        return;
    if (old)
        old->OnLosePrimary();
    // Removed first so that the list holds the item once: making A first in [B, A] gives [A, B].
    items_.Remove(item);
    items_.AddHead(item);
    item->OnBecomePrimary();
}

void FakeSelection::Drop(VqItem* item) {
    // The item leaves the list before its parent and hook are told, so a handler that asks
    // Contains already gets no.
    items_.Remove(item);
    VqItemEvent event(kEventDeselecting, nullptr, 0, 0);
    item->NotifyParent(event, 1);
    item->OnDeselected();
}

void FakeSelection::Select(VqItem* item, int32_t extend) {
    calls.push_back("Select " + Name(item) + " " + std::to_string(extend));
    if (!item)
        return;
    if (items_.Contains(item)) {
        MakeFirst(item);
        return;
    }
    if (!extend) {
        // Drop changes items_ during the walk below, so the walk runs over a copy.
        VqItemList current(items_);
        VqItemListIterator it(&current);
        const bool sole = current.GetCount() == 1;
        // This pass only asks. One refusal returns before anything is dropped, so the old
        // selection stays whole.
        for (VqItem* selected = it.First(); selected; selected = it.Next()) {
            if (!selected->CanDeselect() || (sole && !selected->CanDeselectSole()))
                return;
        }
        for (VqItem* selected = it.First(); selected; selected = it.Next()) {
            if (sole)
                selected->OnDeactivate();
            Drop(selected);
        }
        items_.AddHead(item);
        item->OnSelected();
        item->OnBecomePrimary();
        item->OnActivate();
        return;
    }
    VqItem* old = items_.GetHead();
    // Read before the new item is added, when the count still describes the old selection.
    const bool wasSole = items_.GetCount() == 1;
    if (old)
        old->OnLosePrimary();
    if (wasSole)
        old->OnDeactivate();
    items_.AddHead(item);
    item->OnSelected();
    item->OnBecomePrimary();
    // True only if the list was empty before.
    if (items_.GetCount() == 1)
        item->OnActivate();
}

void FakeSelection::SelectByClick(VqItem* item) {
    calls.push_back("SelectByClick " + Name(item));
    if (ctrlDown && !shiftDown && items_.Contains(item)) {
        // A Ctrl click never removes the last selected item.
        if (items_.GetCount() >= 2 && item->CanDeselect())
            Drop(item);
        return;
    }
    int extend = ctrlDown || shiftDown ? 1 : 0;
    // Select handles a listed item before it looks at extend, so this 0 shows only in the recorded
    // call.
    if (shiftDown && items_.Contains(item))
        extend = 0;
    Select(item, extend);
}

void FakeSelection::Deselect(VqItem* item) {
    calls.push_back("Deselect " + Name(item));
    if (!item || !items_.Contains(item) || IsOnlySelected(item) || !item->CanDeselect())
        return;
    // Read before Drop, which changes the head. Deselecting A in [A, B] makes B primary and then,
    // as the sole item left, active.
    const bool wasFirst = items_.GetHead() == item;
    Drop(item);
    if (wasFirst && items_.GetHead())
        items_.GetHead()->OnBecomePrimary();
    if (items_.GetCount() == 1)
        items_.GetHead()->OnActivate();
}

int FakeSelection::IsSelectedOrAncestor(VqItem* item) {
    if (!item)
        return 0;
    if (items_.Contains(item))
        return 1;
    // Only the primary item's parents are walked; a parent of another selected item gives 0.
    VqItem* first = items_.GetHead();
    for (VqItem* a = first ? first->GetParent(0) : nullptr; a; a = a->GetParent(0)) {
        if (a == item)
            return 1;
    }
    return 0;
}
