#include "vq_item_edit_commands.h"

#include "fo_command_support.h"

#include "vq_document.h"
#include "fo_document.h"
#include "vq_exception.h"
#include "vq_item_iterators.h"
#include "vq_layout_attributes.h"
#include "vq_request_commands.h"

#include <algorithm>
#include <unordered_set>

namespace {
VqVerticalPositionAttribute* PositionOf(VqItem* item) {
    return dynamic_cast<VqVerticalPositionAttribute*>(
        item->FindAttribute(VqVerticalPositionAttribute::kId));
}

VqItemList ListOf(VqItem* item) {
    VqItemList list;
    if (item)
        list.AddTail(item);
    return list;
}

int32_t ChildIndex(VqItem* parent, VqItem* child) {
    int32_t index = 0;
    VqItem::ChildIterator it(parent);
    for (VqItem* each = it.First(); each; each = it.Next(), ++index) {
        if (each == child)
            return index;
    }
    return -1;
}

VqItem* ChildAt(VqItem* parent, int32_t index) {
    VqItem::ChildIterator it(parent);
    for (VqItem* each = it.First(); each; each = it.Next(), --index) {
        if (index == 0)
            return each;
    }
    return nullptr;
}
} // namespace

// ---- Bounds, location, size, stratum ----

VqSetItemBoundsCommand::VqSetItemBoundsCommand(VqItem* item, const VqRect& bounds,
                                               int16_t undoNameId, int32_t resetAspect)
    : VqSingleItemCommand(item, undoNameId), new_(bounds), resetAspect_(resetAspect),
      anchor_(RecordAnchorInfo(item)) {
    if (item)
        item->GetBounds(old_);
}

void VqSetItemBoundsCommand::Do() {
    VqItem* item = GetItem(true);
    if (resetAspect_)
        item->ResetAspectRatio();
    if (new_ == old_)
        return;
    const bool pureResize = new_.left == old_.left && new_.top == old_.top;
    RestoreAnchorInfo(item, anchor_, pureResize ? 1 : 0);
    item->SetBounds(new_, 1, 1);
}

void VqSetItemBoundsCommand::Undo() {
    VqItem* item = GetItem(true);
    if (resetAspect_)
        item->ResetAspectRatio();
    RestoreAnchorInfo(item, anchor_, 1);
    item->SetBounds(old_, 1, 1);
}

VqSetItemLocationCommand::VqSetItemLocationCommand(VqItem* item, const VqPoint& location,
                                                   int16_t undoNameId)
    : VqSingleItemCommand(item, undoNameId), new_(location), anchor_(RecordAnchorInfo(item)) {
    if (item)
        item->GetLocation(old_);
}

void VqSetItemLocationCommand::Do() {
    if (new_ == old_)
        return;
    VqItem* item = GetItem(true);
    RestoreAnchorInfo(item, anchor_, 0);
    item->SetLocation(new_, 1, 1);
}

void VqSetItemLocationCommand::Undo() {
    VqItem* item = GetItem(true);
    RestoreAnchorInfo(item, anchor_, 1);
    item->SetLocation(old_, 1, 1);
}

VqSetItemSizeCommand::VqSetItemSizeCommand(VqItem* item, const VqPoint& size, int16_t undoNameId)
    : VqSingleItemCommand(item, undoNameId), new_(size) {
    if (!item)
        return;
    item->GetSize(old_);
    VqItem* parent = item->GetParent(0);
    if (parent && parent != item->GetDocument(0)) {
        parent->GetBounds(parentBounds_);
        parentAnchor_ = RecordAnchorInfo(parent);
    }
}

void VqSetItemSizeCommand::Do() {
    VqItem* item = GetItem(true);
    const bool kept =
        parentBounds_.left < parentBounds_.right || parentBounds_.top < parentBounds_.bottom;
    if (kept) {
        if (VqItem* parent = item->GetParent(0))
            RestoreAnchorInfo(parent, parentAnchor_, 1);
    }
    item->RequestSize(new_, 1, 1, nullptr);
}

void VqSetItemSizeCommand::Undo() {
    VqItem* item = GetItem(true);
    item->RequestSize(old_, 1, 0, nullptr);
    const bool kept =
        parentBounds_.left < parentBounds_.right || parentBounds_.top < parentBounds_.bottom;
    VqItem* parent = item->GetParent(0);
    if (kept && parent) {
        RestoreAnchorInfo(parent, parentAnchor_, 1);
        parent->SetBounds(parentBounds_, 1, 1);
    }
}

VqItemStrataCommand::VqItemStrataCommand(VqItem* item, uint8_t stratum, int16_t undoNameId)
    : VqSingleItemCommand(item, undoNameId), new_(stratum) {}

void VqItemStrataCommand::Do() {
    VqItem* item = GetItem(true);
    old_ = static_cast<uint8_t>(item->GetStratum());
    item->SetStratum(new_);
}

void VqItemStrataCommand::Undo() {
    GetItem(true)->SetStratum(old_);
}

// ---- Moves ----

VqItemMoveCommand::VqItemMoveCommand(VqItem* item, const VqPoint& offset, int16_t undoNameId)
    : VqItemMoveCommand(&static_cast<const VqItemList&>(ListOf(item)), offset, undoNameId) {}

VqItemMoveCommand::VqItemMoveCommand(const VqItemList* items, const VqPoint& offset,
                                     int16_t undoNameId)
    : VqMultiItemCommand(items, undoNameId), offset_(offset) {
    Record();
}

void VqItemMoveCommand::Record() {
    ItemIterator it(*this);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        VqRect bounds;
        item->GetBounds(bounds);
        oldBounds_.push_back(bounds);
        anchors_.push_back(RecordAnchorInfo(item));
    }
}

void VqItemMoveCommand::Do() {
    ItemIterator it(*this);
    DocumentLayoutBatch layout(it.First());
    size_t i = 0;
    for (VqItem* item = it.First(); item && i < anchors_.size(); item = it.Next(), ++i) {
        RestoreAnchorInfo(item, anchors_[i], 0);
        item->MoveBy(offset_, 1, 1);
    }
    layout.Finish();
}

void VqItemMoveCommand::Undo() {
    ItemIterator it(*this);
    DocumentLayoutBatch layout(it.First());
    size_t i = 0;
    for (VqItem* item = it.First(); item && i < anchors_.size(); item = it.Next(), ++i) {
        RestoreAnchorInfo(item, anchors_[i], 1);
        item->SetBounds(oldBounds_[i], 1, 1);
    }
    layout.Finish();
}

// ---- Insertion and removal ----

VqAdoptItemCommand::VqAdoptItemCommand(VqItem* parent, VqItem* item, int16_t undoNameId)
    : VqParentMultiItemCommand(parent, nullptr, undoNameId) {
    if (!item)
        return;
    AddItemRef(item);
    held_.AddTail(item);
    owns_ = 1;
}

void VqAdoptItemCommand::Do() {
    VqItem* parent = GetParent(true);
    DocumentLayoutBatch layout(parent);
    while (VqItem* item = held_.GetHead()) {
        try {
            parent->AddChild(item);
        } catch (...) {
            // AddChild may fail after the child joined (its redraw, the layout notice): the
            // parent owns it then, and the command must not delete it.
            if (item->GetParent(0) == parent)
                held_.Remove(item);
            throw;
        }
        held_.Remove(item);
    }
    owns_ = 0;
    layout.Finish();
}

void VqAdoptItemCommand::Undo() {
    VqItem* parent = GetParent(true);
    DocumentLayoutBatch layout(parent);
    ItemIterator it(*this);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        parent->RemoveChild(item);
        held_.AddTail(item);
    }
    owns_ = 1;
    layout.Finish();
}

VqOrphanItemCommand::VqOrphanItemCommand(VqItem* parent, VqItem* item, int16_t undoNameId)
    : VqParentMultiItemCommand(parent, nullptr, undoNameId) {
    if (item)
        AddItemRef(item);
}

VqOrphanItemCommand::VqOrphanItemCommand(VqItem* parent, const VqItemList* items,
                                         int16_t undoNameId)
    : VqParentMultiItemCommand(parent, items, undoNameId) {}

void VqOrphanItemCommand::Do() {
    VqItem* parent = GetParent(true);
    DocumentLayoutBatch layout(parent);
    ItemIterator it(*this);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        // Only a child of the parent leaves it; anything else stays where it is.
        if (item->GetParent(0) != parent)
            continue;
        const int32_t place = ChildIndex(parent, item);
        if (parent->RemoveChild(item) != item)
            continue;
        held_.AddTail(item);
        places_.push_back(place);
        if (item->IsAnchoredToText()) {
            if (VqVerticalPositionAttribute* position = PositionOf(item)) {
                // The anchor survives until the item is put back.
                position->reanchorPending = 1;
                position->anchorOnLoad = 1;
            }
        }
    }
    owns_ = 1;
    layout.Finish();
}

void VqOrphanItemCommand::Undo() {
    VqItem* parent = GetParent(true);
    DocumentLayoutBatch layout(parent);
    // Last removed first, each at the index it had: the children stand as before.
    while (VqItem* item = held_.GetTail()) {
        const int32_t place = places_.empty() ? 0 : places_.back();
        parent->AddChild(item);
        held_.Remove(item);
        if (!places_.empty())
            places_.pop_back();
        // The item stands at the head now: the child at its place is the one to follow.
        if (place > 0) {
            if (VqItem* before = ChildAt(parent, place); before && before != item) {
                parent->MoveChildAfter(item, before);
                // It joined in front of the others and the texts below it wrap around it;
                // back at its place, it excludes the texts it did before, as a z-order step's.
                if (auto* document = dynamic_cast<foDocument*>(parent))
                    document->NotifyExclusionItemChanged(item, 3, 0, nullptr);
            }
        }
    }
    places_.clear();
    owns_ = 0;
    layout.Finish();
}

// ---- Geometry and document limits ----

VqSetItemGeometryCommand::VqSetItemGeometryCommand(VqDocument* document, VqItem* item,
                                                   const VqGeometryProp& request,
                                                   int16_t undoNameId)
    : VqCommand(undoNameId), item_(item), document_(document), request_(request), kind_(kItem) {}

VqSetItemGeometryCommand::VqSetItemGeometryCommand(VqDocument* document, const VqPoint& size,
                                                   bool maximum, int16_t undoNameId)
    : VqCommand(undoNameId), document_(document), kind_(maximum ? kMaximumSize : kMinimumSize),
      newSize_(size) {
    if (!document)
        return;
    if (maximum)
        document->GetMaximumSize(oldSize_);
    else
        document->GetMinimumSize(oldSize_);
}

VqSetItemGeometryCommand::VqSetItemGeometryCommand(VqDocument* document, int32_t horizontal,
                                                   int32_t vertical, int16_t undoNameId)
    : VqCommand(undoNameId), document_(document), kind_(kAutoGrow) {
    newGrow_[0] = horizontal;
    newGrow_[1] = vertical;
    if (document) {
        oldGrow_[0] = document->GrowsHorizontally();
        oldGrow_[1] = document->GrowsVertically();
    }
}

VqItem* VqSetItemGeometryCommand::Target(bool document) const {
    VqItem* target = document ? document_.Get() : item_.Get();
    if (!target)
        throw VqNullObject();
    return target;
}

bool VqSetItemGeometryCommand::CanRedo() {
    return (kind_ == kItem ? item_.Get() : document_.Get()) != nullptr;
}

bool VqSetItemGeometryCommand::CanUndo() {
    return CanRedo();
}

void VqSetItemGeometryCommand::Do() {
    switch (kind_) {
    case kItem: {
        VqItem* item = Target(false);
        item->GetGeometryHints(oldHints_[0], oldHints_[1], oldHints_[2], oldHints_[3]);
        VqGeometryProp request(request_);
        ResolveGeometryProp(item, request, newHints_[0], newHints_[1], newHints_[2], newHints_[3],
                            false);
        VqVerticalPositionAttribute* position = PositionOf(item);
        if (oldHints_[1].kind == VqGeometryHint::kAnchored && position) {
            recordedAnchor_ = position->anchor;
            recordedTop_ = oldHints_[1].value;
            const int32_t keep = newHints_[1].kind == VqGeometryHint::kAnchored ? 1 : 0;
            position->reanchorPending = keep;
            position->anchorOnLoad = keep;
        } else {
            if (newHints_[1].kind == VqGeometryHint::kAnchored && position) {
                // The anchor is found anew.
                position->reanchorPending = 0;
                position->anchor = -1;
            }
            recordedAnchor_ = -1;
            recordedTop_ = -1;
        }
        item->SetGeometryHints(newHints_[0], newHints_[1], newHints_[2], newHints_[3], 1, 1);
        return;
    }
    case kMinimumSize:
        Target(true)->SetMinimumSize(newSize_);
        return;
    case kMaximumSize:
        Target(true)->SetMaximumSize(newSize_);
        return;
    case kAutoGrow: {
        auto* document = static_cast<VqDocument*>(Target(true));
        document->SetAutoGrow(newGrow_[0], newGrow_[1]);
        VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
        VqItem::DispatchEvent(document, event);
        return;
    }
    default:
        throw VqCommandException(6);
    }
}

void VqSetItemGeometryCommand::Undo() {
    switch (kind_) {
    case kItem: {
        VqItem* item = Target(false);
        if (oldHints_[1].kind == VqGeometryHint::kAnchored && recordedAnchor_ > 0) {
            VqVerticalPositionAttribute* position = PositionOf(item);
            if (!position) {
                item->SetAttribute(new VqVerticalPositionAttribute(-1));
                position = PositionOf(item);
            }
            position->anchor = recordedAnchor_;
            position->reanchorPending = 1;
            position->anchorOnLoad = 1;
        }
        item->SetGeometryHints(oldHints_[0], oldHints_[1], oldHints_[2], oldHints_[3], 1, 1);
        return;
    }
    case kMinimumSize:
        Target(true)->SetMinimumSize(oldSize_);
        return;
    case kMaximumSize:
        Target(true)->SetMaximumSize(oldSize_);
        return;
    case kAutoGrow: {
        auto* document = static_cast<VqDocument*>(Target(true));
        document->SetAutoGrow(oldGrow_[0], oldGrow_[1]);
        VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
        VqItem::DispatchEvent(document, event);
        return;
    }
    default:
        throw VqCommandException(6);
    }
}

// ---- Z-order ----

VqZOrderCommand::VqZOrderCommand(VqItem* parent, const VqItemList* items, int32_t kind,
                                 int16_t undoNameId)
    : VqMultiItemCommand(items, undoNameId), parent_(parent), kind_(kind) {
    if (!parent)
        return;
    try {
        VqItem::ChildIterator it(parent);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            saved_.push_back(nullptr);
            saved_.back() = new VqItem::VqItemRef(child);
        }
    } catch (...) {
        Free(saved_);
        throw;
    }
}

VqZOrderCommand::~VqZOrderCommand() {
    Free(saved_);
    Free(new_);
}

void VqZOrderCommand::Free(Order& order) {
    for (VqItem::VqItemRef* ref : order)
        delete ref;
    order.clear();
}

bool VqZOrderCommand::CanRedo() {
    return parent_.Get() != nullptr;
}

bool VqZOrderCommand::CanUndo() {
    return parent_.Get() != nullptr;
}

void VqZOrderCommand::Do() {
    VqItem* parent = parent_.Get();
    if (!parent)
        throw VqNullObject();
    if (new_.empty()) {
        if (kind_ < 1 || kind_ > 4)
            throw PgCmdException(103);
        std::unordered_set<VqItem*> moved;
        ItemIterator items(*this);
        for (VqItem* item = items.First(); item; item = items.Next())
            moved.insert(item);
        std::vector<VqItem*> children;
        VqItem::ChildIterator it(parent);
        for (VqItem* child = it.First(); child; child = it.Next())
            children.push_back(child);
        std::vector<VqItem*> order;
        if (kind_ == 1 || kind_ == 2) {
            for (int pass = 0; pass < 2; ++pass) {
                const bool takeMoved = (pass == 0) == (kind_ == 1);
                for (VqItem* child : children) {
                    if ((moved.count(child) != 0) == takeMoved)
                        order.push_back(child);
                }
            }
        } else if (kind_ == 3) {
            // Each run of moved children steps past the not-moved child in front of it.
            ptrdiff_t lastKept = -1;
            for (VqItem* child : children) {
                order.push_back(child);
                if (moved.count(child) && lastKept >= 0) {
                    VqItem* kept = order[lastKept];
                    order.erase(order.begin() + lastKept);
                    order.push_back(kept);
                    lastKept = static_cast<ptrdiff_t>(order.size()) - 1;
                } else if (!moved.count(child)) {
                    lastKept = static_cast<ptrdiff_t>(order.size()) - 1;
                }
            }
        } else {
            // The mirror image: from the tail, each run steps one place toward the tail.
            std::vector<VqItem*> reversed; // built tail first, so "prepend" is push_back
            ptrdiff_t lastKept = -1;
            for (auto c = children.rbegin(); c != children.rend(); ++c) {
                reversed.push_back(*c);
                if (moved.count(*c) && lastKept >= 0) {
                    VqItem* kept = reversed[lastKept];
                    reversed.erase(reversed.begin() + lastKept);
                    reversed.push_back(kept);
                    lastKept = static_cast<ptrdiff_t>(reversed.size()) - 1;
                } else if (!moved.count(*c)) {
                    lastKept = static_cast<ptrdiff_t>(reversed.size()) - 1;
                }
            }
            order.assign(reversed.rbegin(), reversed.rend());
        }
        try {
            for (VqItem* child : order)
                new_.push_back(new VqItem::VqItemRef(child));
        } catch (...) {
            Free(new_);
            throw;
        }
    }
    Apply(new_);
    parent->Invalidate(1, nullptr);
}

void VqZOrderCommand::Undo() {
    if (!parent_.Get())
        throw VqNullObject();
    Apply(saved_);
}

void VqZOrderCommand::Apply(const Order& order) {
    VqItem* parent = parent_.Get();
    // Items straight in an engine document may change which text areas they exclude.
    auto* document = dynamic_cast<foDocument*>(parent);
    VqItem* previous = nullptr;
    for (VqItem::VqItemRef* ref : order) {
        VqItem* item = ref->Get();
        // A child that is gone or elsewhere keeps no place in this order.
        if (!item || item->GetParent(0) != parent)
            continue;
        if (!previous)
            parent->MoveChildToHead(item);
        else
            parent->MoveChildAfter(item, previous);
        previous = item;
        if (document)
            document->NotifyExclusionItemChanged(item, 3, 0, nullptr);
    }
}

// ---- The makers ----

VqCommand* VqEngineItemCommands::NewOrphanItemCommand(VqItem* parent, VqItem* item,
                                                      const VqItemList* items, int16_t undoNameId) {
    if (item)
        return new VqOrphanItemCommand(parent, item, undoNameId);
    return new VqOrphanItemCommand(parent, items, undoNameId);
}

VqCommand* VqEngineItemCommands::NewItemMoveCommand(VqItem* item, const VqPoint& offset,
                                                    int16_t undoNameId) {
    return new VqItemMoveCommand(item, offset, undoNameId);
}

VqCommand* VqEngineItemCommands::NewSetItemBoundsCommand(VqItem* item, const VqRect& rect,
                                                         int16_t undoNameId, int32_t flag) {
    return new VqSetItemBoundsCommand(item, rect, undoNameId, flag);
}

VqCommand* VqEngineItemCommands::NewSetItemGeometryCommand(VqDocument* document, VqItem* item,
                                                           const VqGeometryProp& block,
                                                           int16_t undoNameId) {
    return new VqSetItemGeometryCommand(document, item, block, undoNameId);
}

VqEngineItemCommands& VqEngineItemCommands::Instance() {
    static VqEngineItemCommands commands;
    return commands;
}
