#include "vq_item_command_bases.h"

#include "vq_exception.h"
#include "vq_layout_attributes.h"

namespace {
VqVerticalPositionAttribute* PositionOf(VqItem* item) {
    return dynamic_cast<VqVerticalPositionAttribute*>(
        item->FindAttribute(VqVerticalPositionAttribute::kId));
}
} // namespace

VqAnchorInfo RecordAnchorInfo(VqItem* item) {
    VqAnchorInfo info;
    if (!item)
        return info;
    info.anchored = item->IsAnchoredToText();
    if (!info.anchored)
        return info;
    VqGeometryHint left, top, right, bottom;
    item->GetGeometryHints(left, top, right, bottom);
    if (VqVerticalPositionAttribute* position = PositionOf(item)) {
        info.anchorOffset = position->anchor;
        info.topOffset = top.value;
    }
    return info;
}

void RestoreAnchorInfo(VqItem* item, const VqAnchorInfo& info, int32_t keep) {
    if (!item || !info.anchored)
        return;
    VqVerticalPositionAttribute* position = PositionOf(item);
    if (!position)
        return;
    VqGeometryHint left, top, right, bottom;
    item->GetGeometryHints(left, top, right, bottom);
    top.value = info.topOffset;
    item->SetGeometryHints(left, top, right, bottom, 0, 0);
    position->anchor = info.anchorOffset;
    position->reanchorPending = keep;
    position->anchorOnLoad = keep;
}

// ---- VqSingleItemCommand ----

VqSingleItemCommand::VqSingleItemCommand(VqItem* item, int16_t undoNameId)
    : VqItemCommand(undoNameId), item_(item) {}

bool VqSingleItemCommand::CanRedo() {
    return item_.Get() != nullptr;
}

bool VqSingleItemCommand::CanUndo() {
    return item_.Get() != nullptr;
}

VqItem* VqSingleItemCommand::GetItem(bool mustExist) const {
    VqItem* item = item_.Get();
    if (!item && mustExist)
        throw VqNullObject();
    return item;
}

// ---- VqMultiItemCommand ----

VqMultiItemCommand::VqMultiItemCommand(const VqItemList* items, int16_t undoNameId)
    : VqItemCommand(undoNameId) {
    if (!items)
        return;
    try {
        VqItemListIterator it(items);
        for (VqItem* item = it.First(); item; item = it.Next())
            AddItemRef(item);
    } catch (...) {
        items_.DeleteAll();
        throw;
    }
}

VqMultiItemCommand::~VqMultiItemCommand() {
    items_.DeleteAll();
}

void VqMultiItemCommand::AddItemRef(VqItem* item) {
    auto ref = std::make_unique<VqItem::VqItemRef>(item);
    items_.Append(ref.get());
    ref.release();
}

VqItem* VqMultiItemCommand::ItemIterator::Resolve(VqItem::VqItemRef* ref) {
    if (!ref)
        return nullptr;
    VqItem* item = ref->Get();
    if (!item)
        throw VqNullObject();
    return item;
}

// ---- VqParentMultiItemCommand ----

VqParentMultiItemCommand::VqParentMultiItemCommand(VqItem* parent, const VqItemList* items,
                                                   int16_t undoNameId)
    : VqMultiItemCommand(items, undoNameId), parent_(parent) {}

VqParentMultiItemCommand::~VqParentMultiItemCommand() {
    try {
        held_.DeleteAllItems();
    } catch (...) {
    }
}

bool VqParentMultiItemCommand::CanRedo() {
    return parent_.Get() != nullptr;
}

bool VqParentMultiItemCommand::CanUndo() {
    return parent_.Get() != nullptr;
}

uint32_t VqParentMultiItemCommand::GetSize() {
    uint32_t size = 16;
    if (!owns_)
        return size;
    VqItemListIterator it(&held_);
    for (VqItem* item = it.First(); item; item = it.Next())
        size += item->GetStreamsLength() + item->GetDescendantStreamsLength();
    return size;
}

VqItem* VqParentMultiItemCommand::GetParent(bool mustExist) const {
    VqItem* parent = parent_.Get();
    if (!parent && mustExist)
        throw VqNullObject();
    return parent;
}
