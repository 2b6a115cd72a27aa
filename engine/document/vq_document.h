// VqDocument: the root item of a document, as the item model uses it. The document subsystem
// gives the real class; here it is the contract items rely on, with the document's archive
// passes.
//
// A document answers itself for GetDocument, so an item's GetDocument walks up to the first
// document ancestor. It keeps the screen resolution its items convert stored lengths with.
//
// It owns one object container: BeginArchive first passes the call to its items, then sets the
// container on the archive and, when storing, empties it; Serialize sets and empties it before
// the item part, so archive ids start at 0 in every document pass. A read whose children still
// wait for a parent when the document's EndArchive ends raises VqCorruptArchive. Whatever a read
// made that ends up owned by nothing (by the tree, the waiting children or an item's streams) is
// freed when the read ends, well or not. Its write lock (for the document record writer) is the
// item's semaphore.
#pragma once

#include "vq_archived_document.h"
#include "vq_item.h"
#include "vq_object_container.h"

#include <cstdint>

class VqCommand;
class VqItemIterator;
class VqSelection;

class VqDocument : public VqItem, public VqArchivedDocument {
public:
    // resolution: horizontal and vertical pixels per inch (0 or less: the engine default).
    VqDocument(int32_t resolutionX, int32_t resolutionY);
    VqDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY);
    VqDocument(const VqDocument& other);

    // Slot 6: the items first, then the container (emptied when storing).
    void BeginArchive(VqArchive& archive) override;
    // Slot 9: the items' last pass; when reading, children still waiting raise
    // VqCorruptArchive, and every reference read resolves (resolvers forgotten).
    void EndArchive(VqArchive& archive) override;
    // Slot 10: the container set on the archive and emptied, then the item part.
    void Serialize(VqArchive& archive, uint32_t version) override;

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

    // VqArchivedDocument.
    // Frees what the read made and nothing owns (see SweepUnowned).
    void ReadFailed(VqArchive& archive) override;
    VqObject& AsObject() override { return *this; }
    uint16_t GetStoredVersion() const override { return storedVersion_; }
    void SetStoredVersion(uint16_t version) override { storedVersion_ = version; }
    VqSemaphore& GetWriteLock() override { return GetSemaphore(); }

    int32_t GetResolutionX() const { return resolutionX_; }
    int32_t GetResolutionY() const { return resolutionY_; }
    void SetResolution(int32_t x, int32_t y) {
        resolutionX_ = x;
        resolutionY_ = y;
    }
    VqObjectContainer& GetObjectContainer() { return container_; }

private:
    // After a read: every item its container holds whose chain of child links does not reach
    // this document is deleted (with its subtree; a child still waiting for its parent heads
    // its own), and every stream it holds that no item took. A damaged document can leave such
    // objects: nothing else would free them.
    void SweepUnowned(VqArchive& archive) noexcept;

    int32_t resolutionX_;
    int32_t resolutionY_;
    uint16_t storedVersion_ = 0;
    VqObjectContainer container_;
};
