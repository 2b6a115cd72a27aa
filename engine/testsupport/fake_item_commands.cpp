#include "fake_item_commands.h"

#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_list.h"

#include <memory>

namespace {
class OrphanCommand : public VqCommand {
public:
    OrphanCommand(VqItem* parent, VqItem* item, int16_t id)
        : VqCommand(id), parent_(parent), item_(item) {}
    ~OrphanCommand() override {
        if (owned_)
            delete item_;
    }
    void Do() override {
        parent_->RemoveChild(item_);
        owned_ = true;
    }
    void Undo() override {
        parent_->AddChild(item_);
        owned_ = false;
    }

private:
    VqItem* parent_;
    VqItem* item_;
    bool owned_ = false;
};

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

FakeItemCommands::FakeItemCommands() : previous_(SetItemCommands(this)) {}

FakeItemCommands::~FakeItemCommands() {
    SetItemCommands(previous_);
}

VqCommand* FakeItemCommands::NewOrphanItemCommand(VqItem* parent, VqItem* item, const VqItemList*,
                                                  int16_t undoNameId) {
    made.push_back(Made("orphan", undoNameId, item));
    return new OrphanCommand(parent, item, undoNameId);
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

int32_t FakeTracker::Track(VqWindow*, const VqPoint&) {
    if (log_)
        log_->push_back(kind_ + " Track");
    if (raise)
        throw VqException();
    return result;
}
