// VqDocument: the root item of every document tree. It holds the content items as children and
// owns what belongs to the document as a whole: its selection and item factory (made on first
// use), its command group and command stack (the stack made on first use and listed in the
// process's stack pool), its object directory and object container, its drop target (while its
// window has a handle), the mouse capture and the document-wide settings items ask for
// (resolution, automatic growth, play on download).
//
// Archiving: BeginArchive first passes the call to the items, then sets the container on the
// archive and, when storing, empties it; Serialize sets and empties it before the item part, so
// archive ids start at 0 in every pass. A read whose children still wait for a parent when
// EndArchive ends raises VqCorruptArchive; what a read made and nothing owns is freed when the
// read ends, well or not. The write lock for the record writer is the item's semaphore.
//
// Commands: every edit reaches ExecuteCommand; inside an open group (BeginCommandGroup) the
// commands gather in the current list, which EndCommandGroup pushes as one undo step. A command
// that throws while it is done is destroyed and the history reset; the exception goes no
// further. The stack's state number against the number kept at MarkSaved tells IsModified.
//
// The mouse capture owner and the exclusive document: the owner is held through a reference
// that answers null once the item is gone, and the capture ends when the owner leaves the
// document; one process-wide document at a time is the exclusive one.
// Threads: the user-interface thread.
#pragma once

#include "vq_archived_document.h"
#include "vq_content_extent.h"
#include "vq_item.h"
#include "vq_object_container.h"
#include "vq_object_directory.h"

#include <cstdint>

class VqCommand;
class VqCommandList;
class VqCommandStack;
class VqDocDragDrop;
class VqImportExportProp;
class VqItemFactory;
class VqItemIterator;
class VqSelection;
struct PropertyRequest;

class VqDocument : public VqItem, public VqArchivedDocument {
public:
    // resolution: horizontal and vertical pixels per inch (0 or less: the screen's).
    VqDocument(int32_t resolutionX, int32_t resolutionY);
    // The same on an item attached to the window; a window with a handle gets a drop target.
    VqDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY);
    // The items copied (children cloned), growth and resolution copied; a fresh directory,
    // container and history.
    VqDocument(const VqDocument& other);
    // Leaves the exclusive role, deletes the children (while the selection still exists), then
    // the command list, container, drop target, selection, factory and stack (cleared and
    // taken out of the pool).
    ~VqDocument() override;

    // Slot 6: the items first, then the container (emptied when storing).
    void BeginArchive(VqArchive& archive) override;
    // Slot 9: the items' last pass; when reading, children still waiting raise
    // VqCorruptArchive, and every reference read resolves (resolvers forgotten).
    void EndArchive(VqArchive& archive) override;
    // Slot 10: the container set on the archive and emptied, then the item part.
    void Serialize(VqArchive& archive, uint32_t version) override;
    // The item's members. A document heads its tree: one read with a parent, or waiting for
    // one, raises VqCorruptArchive.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    // Slot 15: passes three, two and one, then the document itself unless PaintOffscreen did.
    void DrawReversed(VqWindow& window, VqItemUpdateInfo* record) override;
    // Slots 25 and 26: the automatic growth flags.
    int GrowsHorizontally() override { return growHorizontal_; }
    int GrowsVertically() override { return growVertical_; }
    // Slot 33: the smallest size that holds (0, 0) and every child's bounds.
    void GetSize(VqPoint& out) const override;
    // The item's AddChild; a content extent computed before and still current takes in the
    // new child's bounds alone when the child's layout notice asks for it.
    void AddChild(VqItem* child) override;
    VqDocument* GetDocument(int required) const override;
    // Slot 53: 0: a document takes no size request; its children's requests stop here.
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override;
    // Slot 89: 0: the base document answers no kind.
    int32_t GetRequestMask(int32_t flag) override;
    // Slot 90: the plain handler, then the import of a class 4 set.
    bool HandleRequest(PropertyRequest& request) override;
    // Slot 115: the drop target follows the window.
    void AttachToWindow(const VqWindow& window) override;
    // Slot 116.
    void DetachFromWindow() override;

    // Own slots, in order.
    // Whether the document carries the read-only attribute (15).
    virtual int IsReadOnly();
    virtual int IsPrinting();
    virtual bool IsEmpty();
    // With a point: appends a location command for the item (undo name 2014) to the list.
    virtual void PlaceNewItem(VqItem* item, VqCommandList* list, const VqPoint* point);
    virtual void OnItemsDragged();
    virtual void GetMargins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
    // Stores the document's size as the last reported size. Costs one pass over the children,
    // except while a child joins with nothing else changed since the last pass, or when only
    // children off the extent's edges moved since: then only those children are taken in.
    virtual void UpdateContentExtent();
    virtual void ApplyRequestToFirstMediaItem(VqItem* item, PropertyRequest& request);
    // Runs a finished command (or list) as one undo step and takes it over; see above.
    virtual void ExecuteCommand(VqCommand* command);
    // The saved state becomes the stack's state number.
    virtual void MarkSaved();
    virtual int32_t ReservedQuery();
    virtual void ReservedHook1(intptr_t argument);
    virtual void ReservedHook2(intptr_t argument);
    // Routes one mouse or key message to its targets as one undo step.
    virtual void HandleMouseMessage(VqItemEvent& event);
    // The item receives the mouse (SetCapture on the window); answers the previous owner.
    virtual VqItem* CaptureMouse(VqItem* item);
    virtual void ReleaseMouse();
    // The owner; null when nobody holds the mouse or the owner is gone.
    virtual VqItem* GetMouseCapture();
    // Becomes the exclusive document; another one holds the role: VqException.
    virtual void AcquireExclusive();
    virtual void ReleaseExclusive();
    // Enters the object under its key; another object under the key: VqIDCollision.
    virtual void RegisterObject(VqObject* object);
    // The object of the key; absent: VqNullObject when mustExist, else null.
    virtual VqObject* FindObject(ObjectKey key, bool mustExist);
    virtual void UnregisterObject(VqObject* object);
    // Whether an item whose stream arrived may start playing.
    virtual int AllowsAutoPlay();
    // A new drop target when the window has a handle.
    virtual void ResetDropTarget();
    // False: nothing painted offscreen.
    virtual bool PaintOffscreen(VqWindow& window);
    // A new child iterator in visual order for the item (caller owns it); here a plain one.
    virtual VqItemIterator* NewVisOrderIterator(VqItem* item);
    // A new selection holding this document.
    virtual VqSelection* NewSelection();
    virtual VqItemFactory* NewItemFactory();
    // Makes an item from the block's file or stream and adopts it as one undo step (id 21).
    virtual bool ImportItem(VqImportExportProp& block);
    virtual bool CanAcceptNewItem(VqItem* item, VqCommandList* list);

    // Made on first use and owned by the document.
    VqSelection& GetSelection();
    // The selection when made, else null.
    VqSelection* FindSelection() const { return selection_; }
    VqItemFactory& GetItemFactory();
    VqCommandStack& GetCommandStack();
    // The stack when made, else null.
    VqCommandStack* FindCommandStack() const { return stack_; }
    // Whether the state number differs from the one kept at MarkSaved.
    bool IsModified() const;
    void BeginCommandGroup(int16_t undoNameId);
    // Closes a level; the outermost pushes the group (or, with abandon, undoes it).
    void EndCommandGroup(bool abandon);
    // Undoes the history's top step (redo: redoes the redo top) through the stack, which raises
    // when there is none; a document overrides it to settle what the step changed.
    virtual void StepHistory(bool redo);
    int32_t GetCommandGroupLevel() const { return groupLevel_; }
    // Whether a command of this document is doing its work now: code it calls (the host's
    // callbacks among it) must not delete the document under it.
    bool IsExecutingCommand() const { return executing_ != 0; }
    VqCommandList* GetCurrentCommandList() const { return currentList_; }
    // Offers the request to the selection, the items below it and the chain above it.
    void DispatchPropertyRequest(PropertyRequest& request);
    // Offers the request to every item of the document.
    void DispatchPropertyRequestToAll(PropertyRequest& request);
    void HideSelection();
    void ShowSelectionChildren(bool descendants);
    int IsExclusive() const;
    static VqDocument* GetExclusiveDocument();
    void SetResolutionX(int32_t dpi);
    void SetResolutionY(int32_t dpi);
    void SetResolution(int32_t x, int32_t y) {
        SetResolutionX(x);
        SetResolutionY(y);
    }
    void EnableDrop(bool enable);
    void ResolveObjectReferences(int forget);
    void SetAutoGrow(int32_t horizontal, int32_t vertical) {
        growHorizontal_ = horizontal;
        growVertical_ = vertical;
    }
    void SetAllowsAutoPlay(int32_t allowed) { playOnDownloadAllowed_ = allowed; }
    void GetLastReportedSize(int32_t& width, int32_t& height) const {
        width = lastWidth_;
        height = lastHeight_;
    }
    VqDocDragDrop* GetDropTarget() const { return dropTarget_; }

    // VqArchivedDocument.
    void ReadFailed(VqArchive& archive) override;
    VqObject& AsObject() override { return *this; }
    uint16_t GetStoredVersion() const override { return storedVersion_; }
    void SetStoredVersion(uint16_t version) override { storedVersion_ = version; }
    VqSemaphore& GetWriteLock() override { return GetSemaphore(); }

    int32_t GetResolutionX() const { return resolutionX_; }
    int32_t GetResolutionY() const { return resolutionY_; }
    VqObjectContainer& GetObjectContainer() { return container_; }
    VqObjectDirectory& GetObjectDirectory() { return directory_; }

protected:
    // Whether a loose object a successful read made (an item outside the tree, or a stream no
    // item took) belongs to the document anyway; false here.
    virtual bool KeepsLooseObject(VqObject* object);

private:
    // After a read: every item its container holds whose chain of child links does not reach
    // this document is deleted (with its subtree; a child still waiting for its parent heads
    // its own), and every stream it holds that no item took. A damaged document can leave such
    // objects: nothing else would free them.
    // keepLoose: a loose object the document keeps (KeepsLooseObject) survives.
    void SweepUnowned(VqArchive& archive, bool keepLoose) noexcept;
    void InvalidateSelectionChain();

    VqDocDragDrop* dropTarget_ = nullptr;  // owned; while the window has a handle
    VqCommandList* currentList_ = nullptr; // owned; while a group is open
    int32_t groupLevel_ = 0;
    int32_t executing_ = 0;           // commands doing their work, nested
    VqCommandStack* stack_ = nullptr; // owned; in the pool while it lives
    VqObjectDirectory directory_;
    VqObjectContainer container_;
    VqItemRef captureOwner_; // not owned
    int32_t lastWidth_ = 0;
    int32_t lastHeight_ = 0;
    // Takes in the children that moved since the extent was taken, from the item change log;
    // false when that cannot be told or a child that stood on an edge moved.
    bool TakeInMovedChildren();

    // The children's extent (with (0, 0)) of the last UpdateContentExtent, valid while no child
    // list changed since, and no item's geometry but as the change log tells; not copied.
    VqContentExtent extent_;
    VqItem* joining_ = nullptr; // not owned; the child AddChild is adding to a current extent
    VqSelection* selection_ = nullptr; // owned
    VqItemFactory* factory_ = nullptr; // owned
    int32_t growHorizontal_ = 1;
    int32_t growVertical_ = 1;
    uint32_t savedState_ = 0;
    int32_t playOnDownloadAllowed_ = 1;
    int32_t resolutionX_;
    int32_t resolutionY_;
    uint16_t storedVersion_ = 0;
};
