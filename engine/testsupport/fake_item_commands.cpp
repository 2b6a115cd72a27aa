/*
 * Makes item commands that record themselves when made and act directly on the items, so a test
 * can check both the request and its effect. The makers here append a Made entry first, then
 * return a small command defined in this file, the base maker's command or the one built by
 * textDeletionMaker. Making a command changes no item: Do applies the change and, where the old
 * state can't be derived, saves it for Undo, so Do has to come first. The commands keep raw item
 * pointers and need the items to outlive them, apart from orphans.
 */
#include "fake_item_commands.h"

#include "fo_container.h"

#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"

#include <memory>
#include <vector>

namespace {
// Ownership follows the state: after Do the command owns the detached items and its destructor
// deletes them; after Undo it leaves them alone.
class OrphanCommand : public VqCommand {
public:
    // A single item takes precedence over the list, and with both null Do and Undo touch no item.
    // The pointers are copied, so the list isn't needed after construction.
    OrphanCommand(VqItem* parent, VqItem* item, const VqItemList* items, int16_t id)
        : VqCommand(id), parent_(parent) {
        if (item) {
            items_.push_back(item);
        } else if (items) {
            VqItemListIterator it(items);
            for (VqItem* each = it.First(); each; each = it.Next())
                items_.push_back(each);
        }
    }
    ~OrphanCommand() override {
        if (owned_)
            for (VqItem* item : items_)
                delete item;
    }
    void Do() override {
        for (VqItem* item : items_)
            parent_->RemoveChild(item);
        owned_ = true;
    }
    void Undo() override {
        // Back in their order: the list's head was the front-most child.
        for (auto it = items_.rbegin(); it != items_.rend(); ++it)
            parent_->AddChild(*it);
        owned_ = false;
    }

private:
    VqItem* parent_;
    std::vector<VqItem*> items_;
    bool owned_ = false;
};

// Undo applies the negated offset, (5, -3) becoming (-5, 3), and doesn't restore a saved position.
class MoveCommand : public VqCommand {
public:
    MoveCommand(VqItem* item, const VqPoint& offset, int16_t id)
        : VqCommand(id), item_(item), offset_(offset) {}
    void Do() override { item_->MoveBy(offset_, 1, 1); }
    void Undo() override { item_->MoveBy(VqPoint(-offset_.x, -offset_.y), 1, 1); }

private:
    VqItem* item_;
    VqPoint offset_;
};

class BoundsCommand : public VqCommand {
public:
    BoundsCommand(VqItem* item, const VqRect& rect, int16_t id)
        : VqCommand(id), item_(item), rect_(rect) {}
    void Do() override {
        // Read at Do and not at construction, so Undo returns to the bounds held just before the
        // change.
        item_->GetBounds(old_);
        item_->SetBounds(rect_, 1, 1);
    }
    void Undo() override { item_->SetBounds(old_, 1, 1); }

private:
    VqItem* item_;
    VqRect rect_;
    VqRect old_;
};

class GeometryCommand : public VqCommand {
public:
    GeometryCommand(VqItem* item, const VqGeometryProp& block, int16_t id)
        : VqCommand(id), item_(item), block_(block) {}
    void Do() override {
        // A clone stays independent of what the next call does to the item's geometry.
        old_.reset(item_->GetGeometry()->Clone());
        item_->SetGeometryHints(block_.left, block_.top, block_.right, block_.bottom, 1, 1);
    }
    void Undo() override {
        if (old_)
            item_->SetGeometry(old_.get());
    }

private:
    VqItem* item_;
    VqGeometryProp block_;
    std::unique_ptr<VqGeometry> old_;
};
} // namespace

// Instances can nest. Each one puts back the makers it replaced, so they must be destroyed in
// reverse order of construction.
FakeItemCommands::FakeItemCommands() : previous_(SetItemCommands(this)) {}

FakeItemCommands::~FakeItemCommands() {
    SetItemCommands(previous_);
}

VqCommand* FakeItemCommands::NewOrphanItemCommand(VqItem* parent, VqItem* item,
                                                  const VqItemList* items, int16_t undoNameId) {
    made.push_back(Made("orphan", undoNameId, item));
    return new OrphanCommand(parent, item, items, undoNameId);
}

VqCommand* FakeItemCommands::NewFrameStyleChange(foContainer* frame, const ContainerStyle& style,
                                                 int16_t undoNameId) {
    Made m("frameStyle", undoNameId, frame);
    m.style = style;
    made.push_back(m);
    return VqItemCommands::NewFrameStyleChange(frame, style, undoNameId);
}

VqCommand* FakeItemCommands::NewSeparatorStyleChange(foContainer* separator,
                                                     const ContainerStyle& style,
                                                     int16_t undoNameId) {
    Made m("separatorStyle", undoNameId, separator);
    m.style = style;
    made.push_back(m);
    return VqItemCommands::NewSeparatorStyleChange(separator, style, undoNameId);
}

VqCommand* FakeItemCommands::NewTextDeletionCommand(VqKitText* text, int16_t undoNameId) {
    // Recorded before the check, so a request without a maker still shows up in made although it
    // raises.
    made.push_back(Made("textDeletion", undoNameId, text));
    if (!textDeletionMaker)
        throw VqNullObject();
    return textDeletionMaker(text, undoNameId);
}

VqCommand* FakeItemCommands::NewItemMoveCommand(VqItem* item, const VqPoint& offset,
                                                int16_t undoNameId) {
    Made m("move", undoNameId, item);
    m.offset = offset;
    made.push_back(m);
    return new MoveCommand(item, offset, undoNameId);
}

VqCommand* FakeItemCommands::NewSetItemBoundsCommand(VqItem* item, const VqRect& rect,
                                                     int16_t undoNameId, int32_t flag) {
    Made m("bounds", undoNameId, item);
    m.rect = rect;
    m.flag = flag;
    made.push_back(m);
    return new BoundsCommand(item, rect, undoNameId);
}

VqCommand* FakeItemCommands::NewSetItemGeometryCommand(VqDocument*, VqItem* item,
                                                       const VqGeometryProp& block,
                                                       int16_t undoNameId) {
    Made m("geometry", undoNameId, item);
    m.block = block;
    made.push_back(m);
    return new GeometryCommand(item, block, undoNameId);
}

FakeTracker::FakeTracker(const char* kind, VqItem* item, std::vector<std::string>* log)
    : kind_(kind), item_(item), log_(log) {
    ++liveCount;
}

FakeTracker::~FakeTracker() {
    --liveCount;
}

// result and raise are static and read at each call, so a change also reaches trackers already
// made. The log entry comes before the exception.
int32_t FakeTracker::Track(VqWindow*, const VqPoint&) {
    if (log_)
        log_->push_back(kind_ + " Track");
    if (raise)
        throw VqException();
    return result;
}
