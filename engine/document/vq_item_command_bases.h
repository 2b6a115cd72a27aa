// The bases the item commands share, and the anchor bookkeeping that keeps an item anchored to
// text at its text position when it is moved, resized or taken out and put back.
//
// Commands hold items through VqItemRefs and resolve them at each use: a reference whose item
// is gone answers null, so a single-item or parent command then refuses (CanUndo and CanRedo
// false) and a walk over gone items throws VqNullObject; no command touches a freed item.
#pragma once

#include "vq_command.h"
#include "vq_item.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_t_list.h"

#include <cstdint>
#include <memory>
#include <vector>

// What an anchored item's place in its text is made of.
struct VqAnchorInfo {
    VQ_ENGINE_ALLOCATION()
    int32_t anchored = 0;
    int32_t anchorOffset = -1; // the vertical position attribute's anchor; -1 not recorded
    int32_t topOffset = -1;    // the top hint's value; -1 not recorded
};

// The record of an item now (offsets -1 when it is not anchored).
VqAnchorInfo RecordAnchorInfo(VqItem* item);
// Puts the record back without a layout; keep sets both keep flags of the attribute.
void RestoreAnchorInfo(VqItem* item, const VqAnchorInfo& info, int32_t keep);

class VqSingleItemCommand : public VqItemCommand {
public:
    VqSingleItemCommand(VqItem* item, int16_t undoNameId);
    // True while the item reference resolves.
    bool CanRedo() override;
    bool CanUndo() override;
    // The item; gone: VqNullObject when mustExist, else null.
    VqItem* GetItem(bool mustExist) const;

private:
    VqItem::VqItemRef item_;
};

class VqMultiItemCommand : public VqItemCommand {
public:
    // One reference per item of the list (null: none), in its order.
    VqMultiItemCommand(const VqItemList* items, int16_t undoNameId);
    ~VqMultiItemCommand() override;

    // Yields the resolved item of each reference; a gone one throws VqNullObject.
    class ItemIterator : public VqItemIterator {
    public:
        explicit ItemIterator(VqMultiItemCommand& command) : cursor_(command.items_) {}
        VqItem* First() override { return Resolve(cursor_.First()); }
        VqItem* Next() override { return Resolve(cursor_.Next()); }

    private:
        static VqItem* Resolve(VqItem::VqItemRef* ref);
        VqTListIterator<VqItem::VqItemRef> cursor_;
    };

    uint32_t GetItemCount() const { return static_cast<uint32_t>(items_.GetCount()); }

protected:
    void AddItemRef(VqItem* item);

private:
    VqTList<VqItem::VqItemRef> items_{10}; // owned references, never the items
};

// Moves items between a parent and the command: the parent holds them while the change is in
// effect, the command (owns 1) while it is not; the command destroys what it holds.
class VqParentMultiItemCommand : public VqMultiItemCommand {
public:
    VqParentMultiItemCommand(VqItem* parent, const VqItemList* items, int16_t undoNameId);
    // The held items go with the command.
    ~VqParentMultiItemCommand() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 16, plus the streams of the held items while the command owns them.
    uint32_t GetSize() override;

    VqItem* GetParent(bool mustExist) const;
    const VqItemList& GetHeldItems() const { return held_; }
    int32_t Owns() const { return owns_; }

protected:
    VqItem::VqParentRef parent_;
    VqItemList held_;
    int32_t owns_ = 1;
};
