// FakeSelection: a selection that keeps its items (first selected first), records every call
// and calls the item hooks in the selection's documented order. The Ctrl and Shift keys of
// SelectByClick are fields, not the keyboard.
#pragma once

#include "vq_item_list.h"
#include "vq_selection.h"

#include <string>
#include <vector>

class FakeSelection : public VqSelection {
public:
    void Select(VqItem* item, int32_t extend) override;
    void SelectByClick(VqItem* item) override;
    void Deselect(VqItem* item) override;
    int Contains(VqItem* item) override { return items_.Contains(item); }
    int IsFirst(VqItem* item) override { return item && items_.GetHead() == item; }
    int IsOnlySelected(VqItem* item) override {
        return item && items_.GetCount() == 1 && items_.GetHead() == item;
    }
    int IsSelectedOrAncestor(VqItem* item) override;
    VqItem* GetFirst() override { return items_.GetHead(); }
    VqItemList GetItems() override { return VqItemList(items_); }

    // Recorded calls: "Select <item> <extend>", "SelectByClick <item>", "Deselect <item>",
    // with the item's address in hexadecimal (Name gives it).
    std::vector<std::string> calls;
    static std::string Name(const VqItem* item);
    int ctrlDown = 0;
    int shiftDown = 0;

private:
    void MakeFirst(VqItem* item);
    void Drop(VqItem* item);

    VqItemList items_; // head: the first (primary) selected item
};
