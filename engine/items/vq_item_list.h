// VqItemList: an ordered list of item pointers (class 0x540, version 0); for children the order
// is the stacking order, head front-most.
//
// The list does not own its items unless an operation deletes them (DeleteAllItems,
// DeleteChild). Broadcasts walk it with a registered cursor, so an item may leave the list
// while it is being called. Copying gives the same items in the same order; assignment appends
// the other list's items (assigning a list to itself changes nothing).
// Threads: the user-interface thread.
#pragma once

#include "vq_object.h"
#include "vq_rect.h"
#include "vq_semaphore.h"
#include "vq_t_list.h"

#include <cstdint>

class VqItem;
class VqWindow;

class VqItemList : public VqObject {
public:
    static constexpr int32_t kClassId = 0x540;

    VqItemList();
    VqItemList(const VqItemList& other);
    // A copy of the list given by pointer; null gives an empty list.
    explicit VqItemList(const VqItemList* other);
    VqItemList& operator=(const VqItemList& other);
    // The items stay.
    ~VqItemList() override;

    // Slot 1: a new list with the same items (caller owns it).
    VqObject* Clone() const override;
    // Slot 2.
    const ClassInfo& GetClassInfo() const override;
    // Slot 8: the count, then each item through the archive's WriteObject; reading appends
    // (only for version 0 in the low 16 bits). A read that fails takes out again the items it
    // appended and deletes those the archive's container does not hold.
    void SerializeBody(VqArchive& archive, uint32_t version) override;

    // Slots 14 to 27.
    virtual void AddHead(VqItem* item);
    virtual void AddTail(VqItem* item);
    virtual int Contains(VqItem* item) const;
    virtual VqItem* Find(VqItem* item) const;
    virtual void RemoveAll();
    // Unlinks the item and answers it; null when absent.
    virtual VqItem* Remove(VqItem* item);
    // Deletes every item, then empties the list.
    virtual void DeleteAllItems();
    // Remove, then delete the item when it was there.
    virtual void DeleteChild(VqItem* item);
    // Slots 22 to 25 raise VqException for an absent item; every move invalidates the item.
    virtual void MoveToHead(VqItem* item);
    virtual void MoveTowardHead(VqItem* item);
    virtual void MoveToTail(VqItem* item);
    virtual void MoveTowardTail(VqItem* item);
    // Nothing when either item is absent.
    virtual void MoveAfter(VqItem* item, VqItem* other);
    virtual void MoveBefore(VqItem* item, VqItem* other);
    // Slots 28 to 32 walk with a registered cursor, so an item may leave the list meanwhile.
    // Slot 28: each item's Draw.
    virtual void DrawAll(VqWindow& window);
    // Slot 29: each item's Draw, then its selection handles (DrawSelectionHandles).
    virtual void DrawAllWithHandles(VqWindow& window);
    // Slot 30: each item's PaintBlank.
    virtual void PaintBlankAll(VqWindow& window);
    // Slot 31: each item's Invalidate(erase, null).
    virtual void InvalidateAll(int erase);
    // Slot 32: each item's MoveBy(offset, 1, 1).
    virtual void MoveAllBy(const VqPoint& offset);
    // Slot 33: the union of the items' bounds; (0, 0, 0, 0) for an empty list.
    virtual void GetBounds(VqRect& out) const;
    // Slot 34: each item's AttachToWindow.
    virtual void AttachAllToWindow(const VqWindow& window);

    size_t GetCount() const { return elements_.GetCount(); }
    bool IsEmpty() const { return elements_.IsEmpty(); }
    VqItem* GetHead() const;
    VqItem* GetTail() const;
    // The element list, for iterators.
    VqTList<VqObject>& Elements() const { return elements_; }
    const char* CheckInvariants() const { return elements_.CheckInvariants(); }

private:
    enum class Place { kBefore, kAfter };

    VqPtrList::Node* RequireNode(VqItem* item) const;
    // Takes node (item's) out and puts it back before or after anchor, a different node; a null
    // anchor means the head before, the tail after. Then the item is invalidated.
    void Relink(VqItem* item, VqPtrList::Node* node, VqPtrList::Node* anchor, Place place);
    // MoveAfter and MoveBefore: nothing unless item and other are two different children.
    void MoveBeside(VqItem* item, VqItem* other, Place place);

    mutable VqTList<VqObject> elements_{10};
    VqSemaphore semaphore_;
};
