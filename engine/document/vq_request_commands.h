// The geometry resolution of a request and the three small commands the plain request handler
// makes (hide, unhide children, play on download). They hold their item through a reference
// and refuse once it is gone.
#pragma once

#include "vq_geometry_prop.h"
#include "vq_item_command_bases.h"

class VqGeometryHint;

// Fills the four hints from the item's own, takes each asked kind and value from the block
// (percent values in whole percent with 0x1000), lets the item resolve every unset value and,
// with writeBack, writes the resolved values of the asked edges back into the block.
void ResolveGeometryProp(VqItem* item, VqGeometryProp& block, VqGeometryHint& left,
                         VqGeometryHint& top, VqGeometryHint& right, VqGeometryHint& bottom,
                         bool writeBack);

class hideCommand : public VqSingleItemCommand {
public:
    static constexpr int16_t kUndoName = 2010;
    hideCommand(VqItem* item, int32_t hidden);
    void Do() override;
    void Undo() override;

private:
    int32_t old_;
    int32_t new_;
};

class unhideChildrenCommand : public VqSingleItemCommand {
public:
    static constexpr int16_t kUndoName = 2011;
    // descendants 0: the children; 1: the whole subtree.
    unhideChildrenCommand(VqItem* item, int32_t descendants);
    void Do() override;
    void Undo() override;

private:
    int32_t descendants_;
    bool done_ = false;
    std::vector<std::unique_ptr<VqItem::VqItemRef>> shown_; // the items that were hidden
};

class playOnDownloadCommand : public VqSingleItemCommand {
public:
    static constexpr int16_t kUndoName = 2013;
    playOnDownloadCommand(VqItem* item, int32_t flag);
    void Do() override;
    void Undo() override;

private:
    int32_t old_;
    int32_t new_;
};
