// VqDocDragDrop: a document window's drop target and drag source through the drag manager. The
// engine services make it (VqEngineServices::NewDropTarget) on the document's window while that
// window has a handle; the document owns it.
//
// Receiving: a drop imports the favourite flavor of each dropped item (DataTypeTable order),
// falling back along the table when an import fails; the engine's own archived items ('XRTD')
// come as one flavor of the first item that carries the whole selection. Every drop on an engine
// document ends with host event 300 and the new selection scrolled into view.
//
// Sending: the move tracker starts a drag (BeginDrag), adds the items it moves (AddItemToDrag),
// hands the drag over when the pointer leaves its limits (HandOver) and ends it (EndDrag). Items
// travel as small tokens of this object's per-drag table (index + 1), never as addresses: the
// tokens cross processes in the drag records. Coming back into the window during a handed-over
// drag ends it without a drop, so the tracker goes on moving the items.
//
// Threads: the thread that owns the window.
#pragma once

#include "kez_drag_drop.h"
#include "vq_live_items.h"
#include "vq_point.h"
#include "vq_rect.h"

#include <cstdint>

class VqDocument;
class VqItem;
class VqItemList;
class VqRegion;
template <class T> class VqTList;

class VqDocDragDrop : public KezDragDrop {
public:
    // On the document's window (VqItem::GetWindow, required); the rectangle starts as the
    // window's bounds.
    explicit VqDocDragDrop(VqDocument* document);
    ~VqDocDragDrop() override;

    // Refuses (7002) every tracking message while drops are off, else accepts (0).
    int32_t HandleTracking(uint32_t drag, int32_t message, HWND__* window) override;
    // Ends the drag without a drop (bit 0x80) once the pointer, having left the window and the
    // rectangle, comes back inside both. Answers 0.
    int32_t HandleInput(uint32_t drag, tagPOINT* mouse, uint16_t* modifiers) override;
    // Imports the drop: 0 when anything was imported, else -1857.
    int32_t HandleReceive(uint32_t drag) override;
    // Supplies the data of an item's flavor: 0 for a token this object did not give, -108 when
    // the item has no data of the type, else the drag manager's answer.
    int32_t HandleSend(uint32_t drag, uint32_t item, uint32_t type) override;

    // Adds the item to the current drag: a flavor per data-type id it offers (data supplied on
    // demand) and its bounds on the screen. The item must live until the drag ends.
    void AddItemToDrag(VqItem* item);
    // Runs the drag that the tracker started: the items' bounds move together so that their
    // union's top-left lies on that of the frame region; the rectangle becomes limits (window
    // coordinates). The drag manager's answer; 0 without items.
    int32_t HandOver(const VqRect& limits, const VqRegion& region);

    // One flavor of a dropped item imported at point (window client coordinates): 1 imported,
    // 0 not. 'PICT' data gains 512 leading zero bytes.
    int ReceiveFlavor(uint32_t drag, uint32_t item, uint32_t type, const VqPoint& point);
    // The items of an archived list (after its header item) adopted into the document as one
    // undoable step, the first at point and each next one 10 pixels right and down: 1 when
    // anything was inserted. The list keeps what was not taken.
    int InsertItemsAtPoint(VqItemList& list, VqPoint point);

    const VqRect& GetRectangle() const { return rectangle_; }
    int32_t HasLeft() const { return hasLeft_; }
    // The item behind a token of the current drag; null for 0, an unknown token or an item gone.
    VqItem* ItemFromToken(uint32_t token) const;

private:
    // The import failure code of the document's item factory for event 300.
    uint16_t ImportFailureCode() const;
    // Event 300 and the scroll that brings the first selected item into view.
    void FinishDrop(uint16_t code);

    VqDocument* document_;   // not owned; owns this object
    VqRect rectangle_;       // window coordinates: the bounds, then the tracker's limits
    int32_t hasLeft_ = 0;    // the pointer left during the current hand-over
    VqLiveItems items_;      // the current drag's items; token = index + 1
    uint32_t itemsDrag_ = 0; // the drag the table belongs to
};

// The flavors of one dropped item walked in DataTypeTable order.
class FavoriteFlavorIterator : public VqExceptionAware {
public:
    // Reads the item's flavor types; a drag manager refusal leaves it without flavors.
    FavoriteFlavorIterator(uint32_t drag, uint32_t item);
    // 1 when one of the item's flavors has the type, else 0.
    int HasFlavor(uint32_t type) const;
    // The first table entry from position 1 on that the item offers; 'UNKN' when none.
    uint32_t First();
    // The next table entry after the current position that the item offers; 'UNKN' when none.
    uint32_t Next();
    uint16_t GetFlavorCount() const { return count_; }

private:
    uint32_t drag_;
    uint32_t item_;
    uint32_t position_ = 0; // table position of the last type answered
    uint16_t count_ = 0;
    uint32_t types_[1000] = {}; // the drag manager keeps at most 1000 flavors per item
};

// Frees a list of data-type ids (VqItem::GetDataFormats) unless released. Never throws.
class VqDataTypeListJanitor : public VqExceptionAware {
public:
    explicit VqDataTypeListJanitor(VqTList<uint16_t>* list) : list_(list) {}
    VqDataTypeListJanitor(const VqDataTypeListJanitor&) = delete;
    VqDataTypeListJanitor& operator=(const VqDataTypeListJanitor&) = delete;
    ~VqDataTypeListJanitor() override;
    void Release() { released_ = 1; }
    VqTList<uint16_t>* GetList() const { return list_; }

private:
    int32_t released_ = 0;
    VqTList<uint16_t>* list_;
};
