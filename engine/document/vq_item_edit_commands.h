// The commands that change the item tree: bounds, location, size, stratum, moves by an offset,
// insertion and removal of items, and a document's size limits and growth. Each records at
// construction what its Undo needs, so a command is made before the change it describes.
// Every SetBounds, SetLocation and MoveBy here redraws and keeps the item inside its parent.
#pragma once

#include "vq_command_list.h"
#include "vq_geometry_prop.h"
#include "vq_item_command_bases.h"
#include "vq_item_commands.h"

#include <vector>

class VqDocument;

class VqSetItemBoundsCommand : public VqSingleItemCommand {
public:
    VqSetItemBoundsCommand(VqItem* item, const VqRect& bounds, int16_t undoNameId,
                           int32_t resetAspect);
    void Do() override;
    void Undo() override;

private:
    VqRect old_;
    VqRect new_;
    int32_t resetAspect_;
    VqAnchorInfo anchor_;
};

class VqSetItemLocationCommand : public VqSingleItemCommand {
public:
    VqSetItemLocationCommand(VqItem* item, const VqPoint& location, int16_t undoNameId);
    void Do() override;
    void Undo() override;

private:
    VqPoint old_;
    VqPoint new_;
    VqAnchorInfo anchor_;
};

class VqSetItemSizeCommand : public VqSingleItemCommand {
public:
    VqSetItemSizeCommand(VqItem* item, const VqPoint& size, int16_t undoNameId);
    void Do() override;
    void Undo() override;

private:
    VqPoint old_;
    VqPoint new_;
    VqRect parentBounds_; // all zero when not recorded
    VqAnchorInfo parentAnchor_;
};

class VqItemStrataCommand : public VqSingleItemCommand {
public:
    VqItemStrataCommand(VqItem* item, uint8_t stratum, int16_t undoNameId);
    void Do() override;
    void Undo() override;

private:
    uint8_t new_;
    uint8_t old_ = 0;
};

class VqItemMoveCommand : public VqMultiItemCommand {
public:
    // A gone item makes the construction throw VqNullObject.
    VqItemMoveCommand(VqItem* item, const VqPoint& offset, int16_t undoNameId);
    VqItemMoveCommand(const VqItemList* items, const VqPoint& offset, int16_t undoNameId);
    void Do() override;
    void Undo() override;

private:
    void Record();
    VqPoint offset_;
    std::vector<VqRect> oldBounds_;
    std::vector<VqAnchorInfo> anchors_;
};

// Inserts items into a parent (its head first, as AddChild does).
class VqAdoptItemCommand : public VqParentMultiItemCommand {
public:
    // item may be null (nothing to insert); otherwise the command holds it until Do.
    VqAdoptItemCommand(VqItem* parent, VqItem* item, int16_t undoNameId);
    void Do() override;
    void Undo() override;
};

// Takes items out of a parent and keeps them; Undo puts each back at its place.
class VqOrphanItemCommand : public VqParentMultiItemCommand {
public:
    VqOrphanItemCommand(VqItem* parent, VqItem* item, int16_t undoNameId);
    VqOrphanItemCommand(VqItem* parent, const VqItemList* items, int16_t undoNameId);
    void Do() override;
    void Undo() override;

private:
    std::vector<int32_t> places_; // each held item's index among the children when it left
};

// Applies a geometry request to an item (kind 0), or sets a document's minimum (2) or maximum
// (3) size or growth flags (4). Any other kind throws VqCommandException 6.
class VqSetItemGeometryCommand : public VqCommand {
public:
    enum Kind : int32_t { kItem = 0, kMinimumSize = 2, kMaximumSize = 3, kAutoGrow = 4 };

    VqSetItemGeometryCommand(VqDocument* document, VqItem* item, const VqGeometryProp& request,
                             int16_t undoNameId);
    VqSetItemGeometryCommand(VqDocument* document, const VqPoint& size, bool maximum,
                             int16_t undoNameId);
    VqSetItemGeometryCommand(VqDocument* document, int32_t horizontal, int32_t vertical,
                             int16_t undoNameId);
    void Do() override;
    void Undo() override;
    // True while what it acts on still exists.
    bool CanRedo() override;
    bool CanUndo() override;
    uint32_t GetSize() override { return 372; }
    int32_t GetKind() const { return kind_; }

protected:
    // For tests of the unknown kinds.
    void SetKind(int32_t kind) { kind_ = kind; }

private:
    VqItem* Target(bool document) const;

    VqItem::VqItemRef item_;
    VqItem::VqItemRef document_;
    VqGeometryHint newHints_[4];
    VqGeometryHint oldHints_[4];
    VqGeometryProp request_;
    int32_t kind_;
    VqPoint newSize_;
    VqPoint oldSize_;
    int32_t newGrow_[2] = {0, 0};
    int32_t oldGrow_[2] = {0, 0};
    int32_t recordedAnchor_ = -1;
    int32_t recordedTop_ = -1;
};

// The re-stacking of a parent's children: kind 1 to the front, 2 to the back, 3 one step
// toward the front, 4 one step toward the back (others: PgCmdException 103 from Do). The order
// is computed at the first Do and reused by every redo.
class VqZOrderCommand : public VqMultiItemCommand {
public:
    VqZOrderCommand(VqItem* parent, const VqItemList* items, int32_t kind, int16_t undoNameId);
    ~VqZOrderCommand() override;
    void Do() override;
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    uint32_t GetSize() override { return 1028; }

private:
    using Order = std::vector<VqItem::VqItemRef*>;
    void Apply(const Order& order);
    static void Free(Order& order);

    VqItem::VqItemRef parent_;
    Order saved_;
    Order new_;
    int32_t kind_;
};

// The real makers of the item commands, installed through SetItemCommands by the engine (and
// by tests that want the real commands).
class VqEngineItemCommands : public VqItemCommands {
public:
    VqCommand* NewOrphanItemCommand(VqItem* parent, VqItem* item, const VqItemList* items,
                                    int16_t undoNameId) override;
    VqCommand* NewItemMoveCommand(VqItem* item, const VqPoint& offset, int16_t undoNameId) override;
    VqCommand* NewSetItemBoundsCommand(VqItem* item, const VqRect& rect, int16_t undoNameId,
                                       int32_t flag) override;
    VqCommand* NewSetItemGeometryCommand(VqDocument* document, VqItem* item,
                                         const VqGeometryProp& block, int16_t undoNameId) override;
    // The process's one set of real makers.
    static VqEngineItemCommands& Instance();
};
