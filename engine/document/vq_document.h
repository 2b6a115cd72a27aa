// VqDocument: the root item of a document, as the item model uses it. The document subsystem
// gives the real class; here it is the contract items rely on.
//
// A document answers itself for GetDocument, so an item's GetDocument walks up to the first
// document ancestor. It keeps the screen resolution its items convert stored lengths with.
#pragma once

#include "vq_item.h"

#include <cstdint>

class VqCommand;
class VqItemIterator;
class VqSelection;

class VqDocument : public VqItem {
public:
    // resolution: horizontal and vertical pixels per inch.
    VqDocument(int32_t resolutionX, int32_t resolutionY);
    VqDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY);
    VqDocument(const VqDocument& other);

    VqDocument* GetDocument(int required) const override;

    // Whether the document may not be edited: here, whether it carries the read-only
    // attribute (15).
    virtual int IsReadOnly();
    // Runs the command as one undo step; the document's stack takes ownership.
    virtual void ExecuteCommand(VqCommand* command) = 0;
    // The document's selection, made on first use and owned by the document.
    virtual VqSelection& GetSelection() = 0;
    // Whether the document holds the engine's exclusive role.
    virtual int IsExclusive() = 0;
    // Slot 145: whether items may start playing as soon as their stream arrived.
    virtual int AllowsPlayOnDownload() = 0;
    // Slot 148: a new child iterator in visual order for the item (caller owns it); here a
    // plain child iterator.
    virtual VqItemIterator* NewVisOrderIterator(VqItem* item);

    int32_t GetResolutionX() const { return resolutionX_; }
    int32_t GetResolutionY() const { return resolutionY_; }
    void SetResolution(int32_t x, int32_t y) {
        resolutionX_ = x;
        resolutionY_ = y;
    }

private:
    int32_t resolutionX_;
    int32_t resolutionY_;
};
