/*
 * Implements the nodes of a tree in which an item owns its children and finds its document, window
 * and hidden state by walking up parent references. AddChild and RemoveChild keep the child list,
 * the parent link and a change stamp in step and run the attach and detach hooks around them.
 * Invalidation, window attachment and downward notices spread through the child lists; events go
 * down from the root to the target and back up. References hold a small counted block rather than
 * trust an address, so a destroyed item reads as null. Playback and streams rest on counted player
 * entries and shared stream wrappers.
 */
#include "vq_item.h"

#include "vq_attribute.h"
#include "vq_checked_alloc.h"
#include "vq_document.h"
#include "vq_dword_array.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_change_log.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_ole_companion.h"
#include "vq_player_entry.h"
#include "vq_screen_attributes.h"
#include "vq_selection.h"
#include "vq_selection_handles.h"
#include "vq_stream_player.h"
#include "vq_stream_surrogate.h"
#include "vq_units.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

VqItem::VqItem() {
    ConstructCommon();
}

VqItem::VqItem(const VqWindow& window) : window_(window) {
    ConstructCommon();
}

// The companion is created before the try block, so AbandonConstruction runs with companion_
// already set. GetBounds is called during construction and therefore runs as VqItem's own version,
// even where a derived class overrides it.
void VqItem::ConstructCommon() {
    streams_.SetOwner(this);
    CreateCompanion();
    try {
        VqRect bounds;
        GetBounds(bounds);
        geometry_ = new VqGeometry(bounds);
    } catch (...) {
        AbandonConstruction();
        throw;
    }
}

void VqItem::AbandonConstruction() noexcept {
    // No destructor runs for an item whose constructor fails: what it made so far goes here.
    try {
        DeleteChildren();
    } catch (...) {
    }
    // Other holders may still count on this block. Clearing the pointer before giving up the
    // item's own count lets them read null instead of a dead address.
    if (liveness_) {
        liveness_->item = nullptr;
        liveness_->Release();
        liveness_ = nullptr;
    }
    try {
        VqOleCompanion::Process().ItemDestroyed(companion_);
    } catch (...) {
    }
    companion_ = 0;
}

void VqItem::CreateCompanion() {
    companion_ = VqOleCompanion::Process().ItemConstructed(this);
}

// The parent link, window, player, play state and selection handles are not copied: the copy is a
// separate tree that its caller still has to place. Children are cloned deeply, and a failure part
// way undoes the whole copy.
VqItem::VqItem(const VqItem& other)
    : VqObject(other), playOnDownload_(other.playOnDownload_), transform_(other.transform_),
      attributes_(other.attributes_, this), streams_(other.streams_), size_(other.size_),
      hidden_(other.hidden_), stratum_(other.stratum_) {
    streams_.SetOwner(this);
    CreateCompanion();
    try {
        if (other.children_) {
            // Tail to head, each clone added at the head: the copy keeps the order.
            VqItemListIterator it(other.children_);
            for (VqItem* child = it.Last(); child; child = it.Previous()) {
                // A copy without one of the children is no copy.
                auto* copy = static_cast<VqItem*>(child->Clone());
                if (!copy)
                    VqRaiseAllocation(0);
                // With children A, B, C the loop adds C, then B, then A, which gives A, B, C
                // again.
                try {
                    AddChild(copy);
                } catch (...) {
                    // AddChild can fail before or after the child is settled. If it is no longer
                    // linked, the clone is still ours to delete; if it is linked,
                    // AbandonConstruction deletes it with the other children, and deleting it here
                    // would free it twice.
                    if (copy->GetParent(0) != this)
                        delete copy;
                    throw;
                }
            }
        }
        // CheckTree demands a layout rule on every item, so a source without one gives a copy with
        // a default rule built from its bounds.
        if (other.geometry_) {
            geometry_ = other.geometry_->Clone();
        } else {
            VqRect bounds;
            GetBounds(bounds);
            geometry_ = new VqGeometry(bounds);
        }
    } catch (...) {
        AbandonConstruction();
        throw;
    }
}

VqItem::~VqItem() {
    // References learn first that the item is gone.
    if (liveness_) {
        liveness_->item = nullptr;
        liveness_->Release();
        liveness_ = nullptr;
    }
    try {
        VqOleCompanion::Process().ItemDestroyed(companion_);
        WriteLock lock(*this);
        // The liveness block is cleared by now, so a child that holds it gets null from GetParent.
        // RemoveChild then finds no old parent and sends no layout event to the half-destroyed
        // item.
        DeleteChildren();
        RemoveAllStreams();
        if (pendingStreams_) {
            pendingStreams_->DeleteAll();
            delete pendingStreams_;
            pendingStreams_ = nullptr;
        }
        delete geometry_;
        geometry_ = nullptr;
        delete selectionHandles_;
        selectionHandles_ = nullptr;
    } catch (...) {
        // A destructor never throws; what could not be released stays.
    }
    // Kept outside the try block, so the item's count on the player is returned even when an
    // earlier step threw.
    if (player_) {
        player_->Release();
        player_ = nullptr;
    }
}

// ---- Tree ----

std::atomic<uint64_t> VqItem::childListChanges_{0};

// The counter is shared by all items, so an unchanged value means that no child list in the
// process has been noted as changed. Relaxed order is enough to hand out distinct, rising numbers,
// but it orders no other memory.
uint64_t VqItem::ChildListChanges() {
    return childListChanges_.load(std::memory_order_relaxed);
}

void VqItem::NoteChildListChange() {
    VqItemChangeLog::Note(this);
    // fetch_add returns the value before the addition, hence the + 1: a counter at 41 becomes 42
    // and the stamp is 42 too. The other fields are reset, so a removal or a reorder carries no
    // linked child; LinkChild fills them in afterwards.
    lastChildListChange_ = {childListChanges_.fetch_add(1, std::memory_order_relaxed) + 1, 0,
                            nullptr, false};
}

std::atomic<uint64_t> VqItem::geometryChanges_{0};

uint64_t VqItem::GeometryChanges() {
    return geometryChanges_.load(std::memory_order_relaxed);
}

// Does the structural part of adding: checks, list entry, change record, parent link and window.
// Hooks and events belong to AddChild. On an exception from SetParent the child is taken out again
// and stays the caller's.
void VqItem::LinkChild(VqItem* child, int atHead) {
    if (!child)
        return;
    // A child in another list, or an ancestor of this item, would break the tree: two lists
    // owning one item, or a cycle that every walk up or down would follow for ever.
    if (child->GetParent(0))
        throw VqItemException(this);
    // The walk starts at this item itself, so an item cannot become its own child either.
    for (const VqItem* a = this; a; a = a->GetParent(0)) {
        if (a == child)
            throw VqItemException(this);
    }
    // The child is either in the list with this item as its parent, or in neither: a child
    // listed without its parent link would be freed twice, once as a tree of its own and once
    // with this item.
    std::unique_ptr<VqItemList> fresh;
    // A new list stays in the unique_ptr until the child is in it. If adding throws, the list is
    // freed and children_ remains null, so no empty list is left behind.
    if (!children_)
        fresh.reset(new VqItemList());
    VqItemList* list = children_ ? children_ : fresh.get();
    if (atHead)
        list->AddHead(child);
    else
        list->AddTail(child);
    // Read before NoteChildListChange overwrites the record. If the stamp goes from 7 to 12, the
    // record says that the list at 7 plus this one child at the given end is the list at 12.
    const uint64_t before = lastChildListChange_.stamp;
    NoteChildListChange();
    lastChildListChange_.before = before;
    lastChildListChange_.linked = child;
    lastChildListChange_.atHead = atHead != 0;
    if (fresh)
        children_ = fresh.release();
    try {
        child->SetParent(this);
    } catch (...) {
        UnlinkChild(child);
        throw;
    }
    // Has to follow SetParent, which clears the flag.
    child->isChild_ = 1;
    if (!child->GetWindow(0) && window_.HasHandle())
        child->AttachToWindow(window_);
}

// Undoes a link without running hooks or sending events, and does not delete the child. Being
// noexcept, it can be called from a catch block, but an exception inside it would end the program.
void VqItem::UnlinkChild(VqItem* child) noexcept {
    child->parent_.SetObject(nullptr);
    child->isChild_ = 0;
    children_->Remove(child);
    NoteChildListChange();
    // An item without children has a null list, not an empty one: tests of children_ throughout
    // the class and CheckTree rely on it.
    if (children_->IsEmpty()) {
        delete children_;
        children_ = nullptr;
    }
}

// On success the item owns the child, which becomes the first in the list. A null child is
// ignored. If a hook throws, the link is undone; an exception from the final Invalidate or
// DispatchEvent leaves the child linked, so a caller must check the parent before deleting.
void VqItem::AddChild(VqItem* child) {
    if (!child)
        return;
    LinkChild(child, 1);
    try {
        // The document hook runs just when the tree already reaches a document. A subtree built on
        // its own gets it later, when its top is added, because OnAttachedToDocument passes the
        // call on to the children.
        child->OnAttachedToParent();
        if (child->GetDocument(0))
            child->OnAttachedToDocument();
    } catch (...) {
        // A child that refused to join is not left in the list: the caller still owns it.
        try {
            // Must come before UnlinkChild, since finding the window may need the way up through
            // the parent.
            child->DetachFromWindow();
        } catch (...) {
        }
        UnlinkChild(child);
        throw;
    }
    child->Invalidate(1, nullptr);
    VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
    DispatchEvent(this, event);
}

// Hands the child back to the caller, who then owns it. Unlike AddChild it does not ignore null:
// null or an item that is not in this list raises an exception before anything changes.
VqItem* VqItem::RemoveChild(VqItem* child) {
    if (!child || !children_ || !children_->Contains(child))
        throw VqItemException(this);
    child->Invalidate(1, nullptr);
    // The hooks and the window detach run while the child is still linked. OnDetachedFromDocument
    // asks for the document with GetDocument(1), which throws once the parent link is gone.
    if (GetDocument(0))
        child->OnDetachedFromDocument();
    child->OnDetachedFromParent();
    child->DetachFromWindow();
    // Saved before the link is cleared, because the layout event goes out only after the list is
    // in its final state.
    VqItem* oldParent = child->GetParent(0);
    child->SetParent(nullptr);
    children_->Remove(child);
    NoteChildListChange();
    if (children_->IsEmpty()) {
        delete children_;
        children_ = nullptr;
    }
    if (oldParent) {
        VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
        DispatchEvent(oldParent, event);
    }
    return child;
}

void VqItem::DeleteChildren() {
    // Ends because RemoveChild deletes the list and nulls children_ along with the last child:
    // three children take three rounds. The head is read afresh each time, so hooks that change
    // the list do not leave a stale position.
    while (children_) {
        VqItem* child = children_->GetHead();
        if (!child)
            break;
        delete RemoveChild(child);
    }
}

// The list object is the caller's to delete; GetChildren gives the same by value.
VqItemList* VqItem::CopyChildList() const {
    return new VqItemList(children_);
}

VqItemList VqItem::GetChildren() const {
    return VqItemList(children_);
}

int32_t VqItem::GetChildCount() const {
    return children_ ? static_cast<int32_t>(children_->GetCount()) : 0;
}

void VqItem::RequireChildList() const {
    if (!children_)
        throw VqItemException(const_cast<VqItem*>(this));
}

// Like the other moves below, throws when there are no children and stamps the change after the
// list has been reordered. It invalidates nothing and sends no event itself.
void VqItem::MoveChildToHead(VqItem* child) {
    RequireChildList();
    children_->MoveToHead(child);
    NoteChildListChange();
}

void VqItem::MoveChildToTail(VqItem* child) {
    RequireChildList();
    children_->MoveToTail(child);
    NoteChildListChange();
}

void VqItem::MoveChildTowardHead(VqItem* child) {
    RequireChildList();
    children_->MoveTowardHead(child);
    NoteChildListChange();
}

void VqItem::MoveChildTowardTail(VqItem* child) {
    RequireChildList();
    children_->MoveTowardTail(child);
    NoteChildListChange();
}

void VqItem::MoveChildAfter(VqItem* child, VqItem* other) {
    RequireChildList();
    children_->MoveAfter(child, other);
    NoteChildListChange();
}

void VqItem::MoveChildBefore(VqItem* child, VqItem* other) {
    RequireChildList();
    children_->MoveBefore(child, other);
    NoteChildListChange();
}

// This version has no document of its own to offer: without a parent it yields null, so a document
// can come only from an override further up. With required set, null becomes an exception.
VqDocument* VqItem::GetDocument(int required) const {
    VqItem* parent = GetParent(0);
    VqDocument* document = parent ? parent->GetDocument(0) : nullptr;
    if (!document && required)
        throw VqNullObject();
    return document;
}

// A new block starts with a count of 1 for the item itself, and the caller's AddRef makes it 2; a
// second caller makes it 3. The caller must release its count. The item drops its own on
// destruction, and the block lives on until the last holder lets go.
VqItemLiveness* VqItem::AcquireLiveness() const {
    if (!liveness_)
        liveness_ = new VqItemLiveness{const_cast<VqItem*>(this), 1};
    liveness_->AddRef();
    return liveness_;
}

// Takes the block at once, while the item is known to exist. Taking it later would mean calling
// into an item that may be gone.
VqItem::VqItemRef::VqItemRef(VqItem* item) : VqTRef<VqItem>(item) {
    Get();
}

VqItem::VqItemRef::~VqItemRef() {
    Drop();
}

void VqItem::VqItemRef::Drop() const {
    if (block_)
        block_->Release();
    block_ = nullptr;
    blockOwner_ = nullptr;
}

// Drop comes first so that blockOwner_ is cleared. Otherwise a new object at the address of a
// destroyed one would compare equal in Get and keep the old block, which reads as null.
void VqItem::VqItemRef::SetObject(VqObject* object) {
    Drop();
    VqReference::SetObject(object);
    Get();
}

// Once the block is held, the stored address is only compared, not followed, so the answer comes
// from the block: the item while it lives, null after its destruction.
VqItem* VqItem::VqItemRef::Get() const {
    const VqObject* object = GetObject();
    if (!object) {
        Drop();
        return nullptr;
    }
    if (object != blockOwner_) {
        // Set from an item, or filled by an archive: take the item's block now.
        Drop();
        auto* item = dynamic_cast<VqItem*>(const_cast<VqObject*>(object));
        if (!item) {
            // Only a damaged archive names something else, and nothing tells the reference when
            // that object goes: it lets go of it now rather than keep its address.
            const_cast<VqItemRef*>(this)->VqReference::SetObject(nullptr);
            return nullptr;
        }
        block_ = item->AcquireLiveness();
        blockOwner_ = object;
    }
    return block_->item;
}

// Changes the link alone. The child lists of the old and the new parent are left to the caller, as
// in LinkChild and RemoveChild.
void VqItem::SetParent(VqItem* parent) {
    // A fresh reference: no resolver, archive id -1.
    parent_.SetObject(nullptr);
    parent_.SetObject(parent);
    isChild_ = 0;
}

// Resolve comes first, so that a reference read as an archive id can be turned into an object
// before it is asked for.
VqItem* VqItem::GetParent(int required) const {
    parent_.Resolve(0);
    // A reference read from a damaged archive may name an object that is no item.
    VqItem* parent = parent_.Get();
    if (!parent && required)
        throw VqNullObject();
    return parent;
}

// Returns a text naming the first broken rule found in this subtree, or null when all hold. It
// reports rather than throws.
const char* VqItem::CheckTree() const {
    if (!geometry_)
        return "an item without a layout rule";
    if (stratum_ < 0)
        return "a negative stratum";
    if (children_) {
        if (children_->IsEmpty())
            return "an empty child list is kept";
        if (const char* broken = children_->CheckInvariants())
            return broken;
        for (VqPtrList::Node* node = children_->Elements().GetHead(); node; node = node->next) {
            // The list holds items as VqObject addresses, so the cast goes back through VqObject
            // before going down to VqItem; a direct cast could give a wrong address if the base
            // were not at offset zero.
            auto* child = static_cast<VqItem*>(static_cast<VqObject*>(node->data));
            if (child->GetParent(0) != this)
                return "a child whose parent is another item";
            if (children_->Elements().FindNode(static_cast<VqObject*>(child), node))
                return "a child listed twice";
            if (const char* broken = child->CheckTree())
                return broken;
        }
    }
    return nullptr;
}

// ---- Hidden flag and stratum ----

int32_t VqItem::SetHidden(int32_t hidden) {
    // The old value is the result, which lets ShowChildren and ShowDescendants tell which items
    // they really changed.
    const int32_t old = hidden_;
    if (hidden == old)
        return old;
    // Invalidate before hiding (a hidden item invalidates nothing) and after showing.
    if (hidden)
        Invalidate(1, nullptr);
    hidden_ = hidden;
    if (!hidden)
        Invalidate(1, nullptr);
    VqItem* parent = GetParent(0);
    if (parent) {
        parent->Invalidate(1, nullptr);
        VqDocument* document = GetDocument(0);
        // A selected item passes the selection to whatever its parent names as proxy, on either
        // change of the flag.
        if (document && document->GetSelection().Contains(this))
            document->GetSelection().Select(parent->GetSelectionProxy(), 0);
    }
    return old;
}

// The optional list receives just the children that were hidden before, in child order, so a
// caller can hide the same ones again. Deeper levels keep their flags.
void VqItem::ShowChildren(VqItemList* list) {
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            if (child->SetHidden(0) && list)
                list->AddTail(child);
        }
    }
    Invalidate(1, nullptr);
}

// As ShowChildren, but for the whole subtree; a shown item is listed ahead of its own descendants.
void VqItem::ShowDescendants(VqItemList* list) {
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            if (child->SetHidden(0) && list)
                list->AddTail(child);
            child->ShowDescendants(list);
        }
    }
    Invalidate(1, nullptr);
}

// The item's own flag does not count here, while IsHiddenInTree looks at the item and upwards.
int VqItem::HasHiddenDescendants() const {
    if (!children_)
        return 0;
    VqItemListIterator it(children_);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (child->IsHidden() || child->HasHiddenDescendants())
            return 1;
    }
    return 0;
}

int VqItem::IsHiddenInTree() const {
    for (const VqItem* item = this; item; item = item->GetParent(0)) {
        if (item->hidden_)
            return 1;
    }
    return 0;
}

void VqItem::SetStratum(int32_t stratum) {
    // Values outside the range are ignored and the old stratum stays. The upper bound is that of
    // int8_t: 128 would be stored as -128, which CheckTree reports as negative.
    if (stratum >= 0 && stratum <= 127)
        stratum_ = static_cast<int8_t>(stratum);
}

// ---- Attributes ----

void VqItem::SetAttribute(VqAttribute* attribute) {
    attributes_.Add(attribute, 1);
}

VqAttribute* VqItem::GetAttribute(int16_t id, int n) const {
    return attributes_.Find(id, n);
}

VqAttribute* VqItem::FindAttribute(int16_t id, int n) const {
    return attributes_.Find(id, n);
}

// Matches by id alone, so the attribute returned may be another object than the one passed in. The
// caller takes it over, as with DetachAttribute.
VqAttribute* VqItem::RemoveAttribute(const VqAttribute& attribute) {
    return attributes_.Detach(attribute.GetId(), 1);
}

VqAttribute* VqItem::DetachAttribute(int16_t id) {
    return attributes_.Detach(id, 1);
}

// Several attributes can share an id, so this detaches until none is left.
void VqItem::DeleteAttribute(int16_t id) {
    while (VqAttribute* attribute = attributes_.Detach(id, 1))
        delete attribute;
}

// A missing attribute, or one of another type under this id, counts as not locked.
int32_t VqItem::IsLocationLocked() const {
    auto* lock = dynamic_cast<VqGeometryLockAttribute*>(FindAttribute(kLockLocationAttributeId));
    return lock ? lock->IsLocked() : 0;
}

int32_t VqItem::IsSizeLocked() const {
    auto* lock = dynamic_cast<VqGeometryLockAttribute*>(FindAttribute(kLockSizeAttributeId));
    return lock ? lock->IsLocked() : 0;
}

void VqItem::OnAttachedToDocument() {
    // From here on the resolution is the document's. A leftover attribute would come back into
    // force whenever the document gives no positive value.
    DeleteAttribute(kScreenResolutionAttributeId);
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next())
            child->OnAttachedToDocument();
    }
}

// ---- Units ----

int32_t VqItem::ScreenResolutionX() const {
    // The first positive value wins: the document's, then the item's own attribute, then the
    // default. Without a document, an attribute of 120 gives 120 and one of 0 falls through to the
    // default.
    VqDocument* document = GetDocument(0);
    if (document && document->GetResolutionX() > 0)
        return document->GetResolutionX();
    auto* own =
        dynamic_cast<VqScreenResolutionAttribute*>(FindAttribute(kScreenResolutionAttributeId));
    if (own && own->GetFirst() > 0)
        return own->GetFirst();
    int32_t x = 0;
    int32_t y = 0;
    GetDefaultScreenResolution(x, y);
    return x;
}

// Decided apart from the horizontal value, so the two can come from different sources, for example
// when the attribute is positive in one direction only.
int32_t VqItem::ScreenResolutionY() const {
    VqDocument* document = GetDocument(0);
    if (document && document->GetResolutionY() > 0)
        return document->GetResolutionY();
    auto* own =
        dynamic_cast<VqScreenResolutionAttribute*>(FindAttribute(kScreenResolutionAttributeId));
    if (own && own->GetSecond() > 0)
        return own->GetSecond();
    int32_t x = 0;
    int32_t y = 0;
    GetDefaultScreenResolution(x, y);
    return y;
}

// The resolution is looked up at each call. Pixel values kept from before a move to another
// document must be converted again.
int32_t VqItem::UnitsToPixelsX(int32_t units) const {
    return UnitsToPixels(units, ScreenResolutionX());
}

int32_t VqItem::UnitsToPixelsY(int32_t units) const {
    return UnitsToPixels(units, ScreenResolutionY());
}

int32_t VqItem::PixelsToUnitsX(int32_t pixels) const {
    return PixelsToUnits(pixels, ScreenResolutionX());
}

int32_t VqItem::PixelsToUnitsY(int32_t pixels) const {
    return PixelsToUnits(pixels, ScreenResolutionY());
}

// ---- Mapping ----

namespace {
// The item without a parent applies its own step. Any other item carries the value through the
// transforms of its ancestors below the root: towards the document nearest ancestor first, and
// back from it farthest first, so the two directions stay each other's inverse also when
// ancestors both scale and move.
enum class Direction { kToDocument, kFromDocument };

// rootStep serves an item without a parent, ancestorStep all others, whose own transform takes no
// part. For C in B in A in root R, the way to the document applies B, then A; R is left out. A
// child directly under the root gets its value back unchanged.
template <class Value>
Value ThroughAncestors(const VqItem& item, const Value& value, Direction direction,
                       Value (VqTransform::*rootStep)(const Value&) const,
                       Value (VqTransform::*ancestorStep)(const Value&) const) {
    VqItem* parent = item.GetParent(0);
    if (!parent)
        return (item.GetTransform().*rootStep)(value);
    std::vector<const VqItem*> ancestors;
    for (VqItem* a = parent; a->GetParent(0); a = a->GetParent(0))
        ancestors.push_back(a);
    // Say B adds 10 and A doubles: 5 becomes 15, then 30. Going back, A halves to 15 and B
    // subtracts to 5. Undoing B first would give 20 and then 10.
    if (direction == Direction::kFromDocument)
        std::reverse(ancestors.begin(), ancestors.end());
    Value v = value;
    for (const VqItem* a : ancestors)
        v = (a->GetTransform().*ancestorStep)(v);
    return v;
}
} // namespace

// The root step and the ancestor step run in opposite senses: a parentless item unmaps towards the
// document, where ancestors map. The inverse functions swap both.
VqPoint VqItem::PointToDocument(const VqPoint& point) const {
    return ThroughAncestors(*this, point, Direction::kToDocument, &VqTransform::UnmapPoint,
                            &VqTransform::MapPoint);
}

VqRect VqItem::RectToDocument(const VqRect& rect) const {
    return ThroughAncestors(*this, rect, Direction::kToDocument, &VqTransform::UnmapRect,
                            &VqTransform::MapRect);
}

VqRect VqItem::RectFromDocument(const VqRect& rect) const {
    return ThroughAncestors(*this, rect, Direction::kFromDocument, &VqTransform::MapRect,
                            &VqTransform::UnmapRect);
}

VqPoint VqItem::PointFromDocument(const VqPoint& point) const {
    return ThroughAncestors(*this, point, Direction::kFromDocument, &VqTransform::MapPoint,
                            &VqTransform::UnmapPoint);
}

// Shifts by the window's raw corner and takes off its scroll origin. A document x of 500 with a
// raw left of 20 and an origin of 100 gives 420; PointFromWindow computes 420 - 20 + 100 = 500
// before going back through the ancestors.
VqPoint VqItem::PointToWindow(const VqPoint& point, const VqWindow& window) const {
    return PointToDocument(point) + window.RawBounds().TopLeft() - window.GetOrigin();
}

VqRect VqItem::RectToWindow(const VqRect& rect, const VqWindow& window) const {
    return RectToDocument(rect) + window.RawBounds().TopLeft() - window.GetOrigin();
}

VqPoint VqItem::PointFromWindow(const VqPoint& point, const VqWindow& window) const {
    return PointFromDocument(point - window.RawBounds().TopLeft() + window.GetOrigin());
}

VqRect VqItem::RectFromWindow(const VqRect& rect, const VqWindow& window) const {
    return RectFromDocument(rect - window.RawBounds().TopLeft() + window.GetOrigin());
}

// ---- Windows and invalidation ----

VqWindow* VqItem::GetWindow(int required) {
    // A window found through the parents wins over the item's own, which is used only when none
    // above has a handle. The pointer refers to a member of some item and must not be deleted.
    VqItem* parent = GetParent(0);
    if (parent) {
        VqWindow* window = parent->GetWindow(0);
        if (window && window->HasHandle())
            return window;
    }
    if (window_.HasHandle())
        return &window_;
    if (required)
        throw VqItemException(this);
    return nullptr;
}

VqWindow* VqItem::GetPaintWindow(int required) {
    return GetWindow(required);
}

void VqItem::AttachToWindow(const VqWindow& window) {
    VqOleCompanion& loader = VqOleCompanion::Process();
    if (loader.HasEntry() && companion_)
        loader.AttachedToWindow(companion_, window.GetHandle());
    if (window.GetHandle() != window_.GetHandle()) {
        // Two calls around the assignment, because an item that relies on its own window_ must
        // mark its area in the old window first and then in the new one.
        Invalidate(1, nullptr);
        window_ = window;
        Invalidate(0, nullptr);
    }
    // Runs even if this item's handle was unchanged, since a child may still hold another window.
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next())
            child->AttachToWindow(window);
    }
}

void VqItem::DetachFromWindow() {
    VqOleCompanion& loader = VqOleCompanion::Process();
    if (loader.HasEntry()) {
        if (VqWindow* window = GetWindow(0))
            loader.DetachedFromWindow(companion_, window->GetHandle());
    }
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next())
            child->DetachFromWindow();
    }
    // Has to come before window_ is cleared, or an item without a window above it would have
    // nothing left to invalidate.
    Invalidate(1, nullptr);
    window_.SetWindow(nullptr);
}

void VqItem::Invalidate(int erase, const VqRect* rect) {
    if (IsHiddenInTree())
        return;
    // With children and no rectangle, the area is made up of the children's areas and the item's
    // own bounds are not added. A given rectangle is in this item's coordinates and is invalidated
    // once, without asking the children.
    if (children_ && !rect) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next())
            child->Invalidate(erase, nullptr);
        return;
    }
    VqWindow* window = GetPaintWindow(0);
    if (!window || !window->HasHandle())
        return;
    VqRect area;
    if (rect)
        area = *rect;
    else
        GetVisibleBounds(area);
    const VqRect inWindow = RectToWindow(area, *window);
    window->InvalidateRect(&inWindow, erase);
}

// ---- Events ----

void VqItem::Route(VqItemEvent& event, int32_t kind) {
    switch (kind) {
    case kRouteCapture: {
        // Collects from this item upwards, adding at the head, so handlers run from the root down:
        // for C in B in A the order is A, B, C. The path is fixed beforehand, so a handler that
        // moves an item does not alter it.
        VqItemList chain;
        for (VqItem* a = this; a; a = a->GetParent(0))
            chain.AddHead(a);
        VqItemListIterator it(&chain);
        for (VqItem* a = it.First(); a && !event.handled; a = it.Next())
            a->HandleEvent(event, kRouteCapture);
        break;
    }
    case kRouteTarget:
        if (!event.handled)
            HandleEvent(event, kRouteTarget);
        break;
    case kRouteBubble:
        for (VqItem* a = this; a && !event.handled; a = a->GetParent(0))
            a->HandleEvent(event, kRouteBubble);
        break;
    case kRouteNotifyOne:
    case kRouteNotifyChild:
        HandleNotification(event, kind);
        break;
    case kRouteNotifyUp:
        // Notifications ignore the handled flag: all ancestors hear them, whereas capture and
        // bubble stop at the first handler that sets it.
        for (VqItem* a = this; a; a = a->GetParent(0))
            a->HandleNotification(event, kRouteNotifyUp);
        break;
    case kRouteNotifyDown:
        HandleNotification(event, kRouteNotifyDown);
        if (children_) {
            VqItemListIterator it(children_);
            for (VqItem* child = it.First(); child; child = it.Next())
                child->Route(event, kRouteNotifyDown);
        }
        break;
    default:
        break;
    }
}

// Capture and bubble both start at the parent, so the item itself sees the event once, as target.
// The parent is read before any handler runs; if the target is detached meanwhile, bubbling still
// goes to the old parent.
void VqItem::DispatchEvent(VqItem* item, VqItemEvent& event) {
    if (!item)
        return;
    VqItem* parent = item->GetParent(0);
    if (parent)
        parent->Route(event, kRouteCapture);
    item->Route(event, kRouteTarget);
    if (parent)
        parent->Route(event, kRouteBubble);
}

// A nonzero all reaches every ancestor, zero the direct parent alone. NotifyChildren makes the
// same distinction downwards.
void VqItem::NotifyParent(VqItemEvent& event, int all) {
    if (VqItem* parent = GetParent(0))
        parent->Route(event, all ? kRouteNotifyUp : kRouteNotifyOne);
}

void VqItem::NotifyChildren(VqItemEvent& event, int all) {
    if (!children_)
        return;
    VqItemListIterator it(children_);
    for (VqItem* child = it.First(); child; child = it.Next())
        child->Route(event, all ? kRouteNotifyDown : kRouteNotifyChild);
}

void VqItem::HandleEvent(VqItemEvent& event, int32_t kind) {
    // Capture is passed over so that an ancestor does not take a key or a selection request before
    // the target has seen it.
    if (kind == kRouteCapture)
        return;
    if (event.message == kEventKeyDown) {
        if (HandleKey(event))
            event.handled = 1;
    } else if (event.message == kEventSelectRequest) {
        // Requires a document: GetDocument(1) throws for an item outside one.
        GetDocument(1)->GetSelection().SelectByClick(this);
        event.SetResult(1);
    }
}

void VqItem::HandleNotification(VqItemEvent&, int32_t) {}

// ---- Selection hooks ----

int VqItem::IsSelectable() {
    return 1;
}

void VqItem::OnSelectedAtPoint(const VqPoint&) {}

void VqItem::OnAttachedToParent() {}

void VqItem::OnDetachedFromParent() {}

// Must run while the item is still linked, since it needs both document and parent. Children go
// first, so a sole selection deep inside climbs step by step through the proxies until it has left
// the subtree being removed.
void VqItem::OnDetachedFromDocument() {
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next())
            child->OnDetachedFromDocument();
    }
    VqDocument* document = GetDocument(1);
    VqSelection& selection = document->GetSelection();
    if (selection.IsOnlySelected(this))
        selection.Select(GetParent(1)->GetSelectionProxy(), 0);
    else if (selection.Contains(this))
        selection.Deselect(this);
    // A capture never outlives its owner's place in the document.
    if (document->GetMouseCapture() == this)
        document->ReleaseMouse();
}

void VqItem::OnSelected() {
    Invalidate(1, nullptr);
    VqItemEvent event(kEventSelectionChanged, nullptr, 0, 0);
    NotifyParent(event, 1);
}

// The handles are nulled as well as deleted, because the destructor deletes them again.
void VqItem::OnDeselected() {
    delete selectionHandles_;
    selectionHandles_ = nullptr;
    Invalidate(1, nullptr);
    VqItemEvent event(kEventSelectionChanged, nullptr, 0, 0);
    NotifyParent(event, 1);
}

int VqItem::CanDeselect() {
    return 1;
}

void VqItem::OnActivate() {}

void VqItem::OnDeactivate() {}

int VqItem::CanDeselectSole() {
    return 1;
}

void VqItem::OnBecomePrimary() {
    Invalidate(1, nullptr);
}

void VqItem::OnLosePrimary() {
    Invalidate(1, nullptr);
}

VqItem* VqItem::GetSelectionProxy() {
    return this;
}

// ---- Playback ----

int VqItem::CanPlay() {
    return 0;
}

// Rests on CanPlay, which is 0 here, so an item plays only if a derived class overrides that and
// supplies a player from NewPlayer.
int VqItem::CanStartPlaying() {
    return CanPlay() && playState_ != kPlaying ? 1 : 0;
}

// Goes by the player, not by playState_: pausing leaves the state at kPlaying, so StopPlaying also
// works on a paused item.
int VqItem::CanPause() {
    return player_ && !player_->IsPaused() ? 1 : 0;
}

int VqItem::CanResume() {
    return player_ && player_->IsPaused() ? 1 : 0;
}

int VqItem::CanPlayOnDownload() {
    return CanPlay();
}

// Returns the value stored, which is 0 for an item that cannot play whatever was asked for.
int32_t VqItem::SetPlayOnDownload(int32_t flag) {
    playOnDownload_ = CanPlayOnDownload() ? flag : 0;
    return playOnDownload_;
}

void VqItem::SetChoreographyProgress(int32_t) {}

VqPlayerEntry* VqItem::NewPlayer() {
    return nullptr;
}

void VqItem::Play() {
    VqPlayerEntry* player = NewPlayer();
    if (!player)
        return;
    try {
        if (CanStartPlaying()) {
            // Two counts are in play: the one that came with NewPlayer, released at the end of
            // this method, and this one, which belongs to player_.
            player->AddRef();
            player_ = player;
            SetPlayState(kPlaying);
            // SetPlayState falls back to kStopped when the stream player refuses the entry. The
            // test of player_ matters because an end event during the call may already have
            // dropped the item's count; a second release would be one too many.
            if (playState_ != kPlaying && player_ == player) {
                player_ = nullptr;
                player->Release();
            }
        }
    } catch (const VqException&) {
        // A failed start leaves the item stopped without a player.
        if (player_ == player && playState_ != kPlaying) {
            player_ = nullptr;
            player->Release();
        }
    }
    player->Release();
}

void VqItem::SetPlayState(int32_t state) {
    if (state == kPlaying) {
        // Set before AddEntry, so that an end event arriving during the call leaves its kStopped
        // standing instead of being overwritten.
        playState_ = kPlaying;
        if (!player_ || !GetEngineServices().GetStreamPlayer().AddEntry(player_))
            playState_ = kStopped;
    } else if (state == kStopped) {
        if (player_) {
            // The item lets go of its player before the stream player stops it: the stop's
            // event 2 then finds no player of the item's to drop a second time.
            VqPlayerEntry* player = player_;
            player_ = nullptr;
            // Its destructor runs after RemoveEntry, also when that throws. The item's count thus
            // keeps the player alive during the stop and is still given back once.
            struct Drop {
                VqItem* item;
                VqPlayerEntry* player;
                ~Drop() {
                    player->RemoveCallback(item);
                    player->Release();
                }
            } drop{this, player};
            GetEngineServices().GetStreamPlayer().RemoveEntry(player);
        }
        playState_ = kStopped;
    } else {
        playState_ = state;
    }
}

void VqItem::StopPlaying() {
    if (playState_ == kPlaying)
        SetPlayState(kStopped);
}

void VqItem::PausePlaying() {
    if (CanPause())
        player_->SetPaused(1);
}

void VqItem::ResumePlaying() {
    if (CanResume())
        player_->SetPaused(0);
}

// Events from a player the item no longer holds are ignored, so a late one cannot stop its
// successor. For a finish or a failure the item gives up its count and ends at kStopped.
void VqItem::OnPlayerEvent(VqPlayerEntry* player, int32_t kind) {
    if (!player || player != player_)
        return;
    if (kind != kPlayerEventFinished && kind != kPlayerEventFailed)
        return;
    player_ = nullptr;
    player->RemoveCallback(this);
    player->Release();
    playState_ = kStopped;
}

void VqItem::OnStreamChanged(void*) {
    if (playOnDownload_) {
        VqDocument* document = GetDocument(0);
        if (document && document->AllowsAutoPlay()) {
            GetEngineServices().GetStreamPlayer().Idle();
            // Starts an item that has never played. After a finish the state is kStopped, so
            // further stream changes do not start it again.
            if (playState_ == kNeverPlayed)
                Play();
        }
    }
    // Sent whether or not playback started, and to the direct parent only.
    VqItemEvent event(kEventStreamChanged, nullptr, 1000, 0);
    NotifyParent(event, 0);
}

// ---- Data exchange ----

int VqItem::RenderClipboardFormat(uint32_t) {
    return 0;
}

void VqItem::GetClipboardFormats(VqDWordArray& formats) {
    // Writing at the index equal to the size appends: with three entries the new one goes to index
    // 3. Formats already in the array stay.
    formats.PutAt(formats.GetSize(), GetEngineServices().GetPrivateClipboardFormat());
}

// The iterator is new at each call and is the caller's to delete.
VqItemIterator* VqItem::NewDataItemIterator() {
    return new VqDefaultDataItemIterator(this);
}

// ---- Streams ----

void VqItem::SetStream(VqStream* stream, int32_t index) {
    if (!stream)
        return;
    VqStream* held = streams_.Get(index, 0);
    if (held) {
        auto* shared = dynamic_cast<VqSharedStream*>(held);
        // Setting what is held already must not release it first.
        if (held == stream || (shared && shared->GetTarget() == stream))
            return;
    }
    // A slot takes shared wrappers: one passed in is stored as it is, a plain stream is wrapped
    // first. GetSharedStream and GetStream depend on this.
    VqStream* entry = dynamic_cast<VqSharedStream*>(stream);
    if (!entry)
        entry = new VqSharedStream(stream, 0);
    try {
        streams_.Put(entry, index);
    } catch (...) {
        // The stream stays its holder's (a loaded stream is its document's to free); the old
        // entry is still in place.
        if (entry != stream && entry->GetAttachCount() == 0)
            DiscardUnusedWrapper(static_cast<VqSharedStream*>(entry));
        throw;
    }
}

// An empty slot and an entry that is not a shared wrapper are treated alike: null, or an exception
// if required.
VqSharedStream* VqItem::GetSharedStream(int32_t index, int required) {
    auto* shared = dynamic_cast<VqSharedStream*>(streams_.Get(index, 0));
    if (!shared && required)
        throw VqStreamComplexException();
    return shared;
}

// Gives the stream inside the wrapper, not the wrapper. Without required, a VqException from the
// lookup also becomes null, so the caller has one result to test.
VqStream* VqItem::GetStream(int32_t index, int required) {
    try {
        VqSharedStream* shared = GetSharedStream(index, required);
        VqStream* stream = shared ? shared->GetTarget() : nullptr;
        if (!stream && required)
            throw VqStreamComplexException();
        return stream;
    } catch (const VqException&) {
        if (required)
            throw;
        return nullptr;
    }
}

void VqItem::RemoveStream(int32_t index) {
    streams_.Remove(index);
}

void VqItem::RemoveAllStreams() {
    streams_.RemoveAll();
}

uint32_t VqItem::GetStreamsLength() {
    uint32_t total = 0;
    VqStreamComplex::Iterator it(streams_);
    for (VqStream* stream = it.First(nullptr); stream; stream = it.Next(nullptr))
        total += stream->Length();
    return total;
}

// The item's own streams are left out. With 100 bytes of its own, a child with 30 and a grandchild
// with 5, the result is 35, since the child contributes 30 + 5.
uint32_t VqItem::GetDescendantStreamsLength() {
    uint32_t total = 0;
    if (children_) {
        VqItemListIterator it(children_);
        for (VqItem* child = it.First(); child; child = it.Next())
            total += child->GetStreamsLength() + child->GetDescendantStreamsLength();
    }
    return total;
}

// Returns null when slot 0 is empty, otherwise a list with the single format found by sniffing the
// content. The caller owns the list.
VqTList<uint16_t>* VqItem::GetDataFormats() {
    if (!GetSharedStream(0, 0))
        return nullptr;
    const uint16_t format = GetEngineServices().SniffStreamFormat(GetStream(0, 0));
    auto* formats = new VqTList<uint16_t>();
    formats->Append(new uint16_t(format));
    return formats;
}

// Succeeds only for the format that sniffing slot 0 reports at this moment; no conversion is
// tried. The stream returned still belongs to its holder.
VqStream* VqItem::GetDataStream(uint16_t format) {
    VqStream* stream = GetStream(0, 0);
    if (!stream || GetEngineServices().SniffStreamFormat(stream) != format)
        return nullptr;
    return stream;
}
