// VqItem: the base class of every element of a document, the document itself included.
//
// An item owns its layout rule, its transform (location and scale), its attributes and its
// children, and knows its parent. Children are kept in a VqItemList whose head is the front-most
// child; children are drawn tail to head.
//
// Invariants (CheckTree checks them for a subtree):
//  - the child list pointer is null exactly when the item has no children;
//  - an item is in at most one child list, and every child's parent is the item whose list
//    holds it;
//  - the layout rule is never null after construction; the stratum is never negative.
//
// Ownership: the parent owns its children (RemoveChild hands one back to the caller); an item
// is deleted only after it left its parent. Attributes belong to the attribute list.
// Threads: the user-interface thread; the destructor takes the item's write lock.
//
// The virtual operations are declared in their documented slot order; the ones of drawing,
// layout, keys, hit testing, requests and archiving come with their own units and are inserted
// in their places.
#pragma once

#include "vq_attribute_list.h"
#include "vq_geometry.h"
#include "vq_item_event.h"
#include "vq_object.h"
#include "vq_point.h"
#include "vq_rect.h"
#include "vq_reference.h"
#include "vq_semaphore.h"
#include "vq_semaphore_lock.h"
#include "vq_stream_complex.h"
#include "vq_t_list.h"
#include "vq_transform.h"
#include "vq_window.h"

#include <cstdint>

class VqAttribute;
class VqDocument;
class VqDWordArray;
class VqItemIterator;
class VqItemList;
class VqPlayerEntry;
class VqSharedStream;
class VqStream;

class VqItem : public VqObject {
public:
    enum PlayState : int32_t { kNeverPlayed = 0, kPlaying = 1, kStopped = 2 };
    static constexpr int16_t kScreenResolutionAttributeId = 17;
    static constexpr int16_t kLockLocationAttributeId = 51;
    static constexpr int16_t kLockSizeAttributeId = 52;

    // An item with its own empty window.
    VqItem();
    // The same, with the item's window a copy of the given one (displayed roots).
    explicit VqItem(const VqWindow& window);
    // Copies play-on-download, transform, attributes, size, hidden flag and stratum, makes a new
    // companion and clones the children tail to head, so they stand in the same order.
    VqItem(const VqItem& other);
    VqItem& operator=(const VqItem&) = delete;

    // Slot 0: companion operation 2, then under the write lock the children are removed and
    // deleted and the layout rule and selection handles freed. Never throws.
    ~VqItem() override;

    // Slot 13: a stream the item uses received data (change: that stream). Plays on download
    // when allowed, then sends notification 1027 (wParam 1000) to the parent.
    void OnStreamChanged(void* change) override;

    // Slot 17: invalidates the item's area in its window (rect: outer coordinates, or null for
    // the visible bounds). Hidden items do nothing; an item with children and no rect passes
    // the call to its children.
    virtual void Invalidate(int erase, const VqRect* rect);
    // Slot 20: whether a click may select the item; 1.
    virtual int IsSelectable();
    // Slot 21: a click at the point selected the item; nothing.
    virtual void OnSelectedAtPoint(const VqPoint& point);
    // Slot 32: the transform's translation.
    virtual void GetLocation(VqPoint& out) const;
    // Slot 33: the size field.
    virtual void GetSize(VqPoint& out) const;
    // Slot 37: location and size as a rectangle.
    virtual void GetBounds(VqRect& out) const;
    // Slot 39: GetBounds.
    virtual void GetVisibleBounds(VqRect& out) const;
    // Slot 55: takes ownership; every attribute of the same id is deleted and the new one goes
    // to the front. Null is ignored; the attribute held already stays alive.
    virtual void SetAttribute(VqAttribute* attribute);
    // Slots 56 and 57: the n-th attribute (from 1) with the id, or null.
    virtual VqAttribute* GetAttribute(int16_t id, int n = 1) const;
    virtual VqAttribute* FindAttribute(int16_t id, int n = 1) const;
    // Slot 58: removes the first attribute with the same id as the given one and hands it to
    // the caller; null when none.
    virtual VqAttribute* RemoveAttribute(const VqAttribute& attribute);
    // Slot 59: puts a stream at the index (null is ignored). A stream that is not shared is
    // wrapped in a new VqSharedStream. The stream held there already (or its target) stays.
    virtual void SetStream(VqStream* stream, int32_t index);
    // Slot 60: the stream the shared stream at the index wraps, or null; a VqException while
    // getting it passes only when required.
    virtual VqStream* GetStream(int32_t index, int required);
    // Slot 61: releases the shared stream at the index.
    virtual void RemoveStream(int32_t index);
    // Slot 62: adds the child at the head (front-most); null is ignored. A child that has a
    // parent already, or is this item or one of its ancestors, raises VqItemException and
    // changes nothing.
    virtual void AddChild(VqItem* child);
    // Slot 63: takes the child out and hands it to the caller; a non-child raises
    // VqItemException and changes nothing.
    virtual VqItem* RemoveChild(VqItem* child);
    // Slot 64: a new list (caller owns it) of the same children in order; they stay owned here.
    virtual VqItemList* CopyChildList() const;
    // Slot 65: answers the old value; an unchanged value does nothing more.
    virtual int32_t SetHidden(int32_t hidden);
    // Slot 66: unhides the children; those that were hidden are appended to list (may be null).
    virtual void ShowChildren(VqItemList* list);
    // Slot 67: the same over the whole subtree.
    virtual void ShowDescendants(VqItemList* list);
    // Slot 68: whether any item below is hidden.
    virtual int HasHiddenDescendants() const;
    // Slots 69 to 74: z-order moves; an item without children raises VqItemException, a child
    // that is not in the list raises VqException (to head, to tail, one step) or does nothing
    // (after, before).
    virtual void MoveChildToHead(VqItem* child);
    virtual void MoveChildToTail(VqItem* child);
    virtual void MoveChildTowardHead(VqItem* child);
    virtual void MoveChildTowardTail(VqItem* child);
    virtual void MoveChildAfter(VqItem* child, VqItem* other);
    virtual void MoveChildBefore(VqItem* child, VqItem* other);
    // Slot 75: the first document ancestor (documents answer themselves); null, or VqNullObject
    // when required.
    virtual VqDocument* GetDocument(int required) const;
    // Slot 76: a fresh parent reference (null allowed); the is-a-child flag becomes 0.
    virtual void SetParent(VqItem* parent);
    // Slot 77: the parent; null, or VqNullObject when required.
    virtual VqItem* GetParent(int required) const;
    // Slots 79 to 87: playback.
    virtual int CanPlay();
    virtual int CanStartPlaying();
    virtual int CanPause();
    virtual int CanResume();
    virtual int CanPlayOnDownload();
    virtual int32_t SetPlayOnDownload(int32_t flag);
    // An event of a player: the item's own player with kind 2 or 4 ends the play.
    virtual void OnPlayerEvent(VqPlayerEntry* player, int32_t kind);
    // 1 starts (the stream player may refuse: state 2); 2 stops and drops the player.
    virtual void SetPlayState(int32_t state);
    // A new player entry with one reference for the caller; null here.
    virtual VqPlayerEntry* NewPlayer();
    // Slot 93: kind 0 does nothing; message 1024 selects the item through its document's
    // selection (document required) and sets the result 1.
    virtual void HandleEvent(VqItemEvent& event, int32_t kind);
    // Slot 94: nothing.
    virtual void HandleNotification(VqItemEvent& event, int32_t kind);
    // Slots 95 and 96: nothing.
    virtual void OnAttachedToParent();
    virtual void OnDetachedFromParent();
    // Slot 97: drops the item's own screen-resolution attribute, then the children.
    virtual void OnAttachedToDocument();
    // Slot 98: the children first; then the item leaves the selection (the parent's proxy is
    // selected in its place when it was the only selected item). Document required.
    virtual void OnDetachedFromDocument();
    // Slots 99 to 107: the selection hooks.
    virtual void OnSelected();
    virtual void OnDeselected();
    virtual int CanDeselect();
    virtual void OnActivate();
    virtual void OnDeactivate();
    virtual int CanDeselectSole();
    virtual void OnBecomePrimary();
    virtual void OnLosePrimary();
    virtual VqItem* GetSelectionProxy();
    // Slot 109: nothing (0).
    virtual int RenderClipboardFormat(uint32_t format);
    // Slot 110: appends the engine's private document format.
    virtual void GetClipboardFormats(VqDWordArray& formats);
    // Slot 111: null without a shared stream 0; else a new list (caller owns it, entries
    // freed with FreeAll) with the detected format code of that stream.
    virtual VqTList<uint16_t>* GetDataFormats();
    // Slot 112: the stream behind shared stream 0 when its format code is the one asked for,
    // else null. The stream stays the item's: a caller holds it through AttachShared and
    // DetachShared (a VqTempStreamAttacher) and never deletes it.
    virtual VqStream* GetDataStream(uint16_t format);
    // Slot 113: a new iterator (caller owns it) that yields this item.
    virtual VqItemIterator* NewDataItemIterator();
    // Slot 115: attaches the item and its children to the window.
    virtual void AttachToWindow(const VqWindow& window);
    // Slot 116: detaches the item and its children.
    virtual void DetachFromWindow();
    // Slots 117 and 118: the parent's window when it has a handle, else the own one when it
    // has a handle, else null or VqItemException when required.
    virtual VqWindow* GetWindow(int required);
    virtual VqWindow* GetPaintWindow(int required);

    // Tree.
    void DeleteChildren();
    // A snapshot of the children in order; they stay owned here.
    VqItemList GetChildren() const;
    int32_t GetChildCount() const;
    void LinkChild(VqItem* child, int atHead);
    VqItemList* GetChildList() const { return children_; }
    int32_t GetIsChildFlag() const { return isChild_; }

    // Hidden flag and stratum.
    int32_t IsHidden() const { return hidden_; }
    int IsHiddenInTree() const;
    int8_t GetStratum() const { return stratum_; }
    // Negative values are ignored.
    void SetStratum(int32_t stratum);

    // Attributes.
    VqAttribute* DetachAttribute(int16_t id);
    void DeleteAttribute(int16_t id);
    int32_t IsLocationLocked() const;
    int32_t IsSizeLocked() const;
    const VqAttributeList& GetAttributes() const { return attributes_; }

    // Streams.
    // The shared stream at the index; missing: null, or VqStreamComplexException when required.
    VqSharedStream* GetSharedStream(int32_t index, int required);
    void RemoveAllStreams();
    uint32_t GetStreamsLength();
    uint32_t GetDescendantStreamsLength();
    const VqStreamComplex& GetStreamSet() const { return streams_; }

    // Playback.
    int IsPlaying() const { return playState_ == kPlaying; }
    void Play();
    void PausePlaying();
    void ResumePlaying();
    void StopPlaying();
    int32_t GetPlayState() const { return playState_; }
    int32_t GetPlayOnDownload() const { return playOnDownload_; }
    VqPlayerEntry* GetPlayer() const { return player_; }

    // Geometry values.
    const VqTransform& GetTransform() const { return transform_; }
    void SetTranslation(const VqPoint& location) { transform_.SetTranslation(location); }
    void SetScaleFactors(double sx, double sy) { transform_.SetScale(sx, sy); }
    void SetSizeField(const VqPoint& size) { size_ = size; }
    VqGeometry* GetGeometry() const { return geometry_; }
    // Replaces the layout rule (null is ignored); the item owns the new one. No layout runs
    // here: the operations that apply a rule come with the layout code.
    void SetGeometry(VqGeometry* rule);
    void GetGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                          VqGeometryHint& bottom) const;

    // Resolution and units: the document's resolution, else the own screen-resolution
    // attribute's nonzero value, else the engine default.
    int32_t ScreenResolutionX() const;
    int32_t ScreenResolutionY() const;
    int32_t UnitsToPixelsX(int32_t units) const;
    int32_t UnitsToPixelsY(int32_t units) const;
    int32_t PixelsToUnitsX(int32_t pixels) const;
    int32_t PixelsToUnitsY(int32_t pixels) const;

    // Mapping through the chain of ancestors (outer coordinates of this item).
    VqPoint PointToDocument(const VqPoint& point) const;
    VqRect RectToDocument(const VqRect& rect) const;
    VqRect RectFromDocument(const VqRect& rect) const;
    VqPoint PointFromDocument(const VqPoint& point) const;
    VqPoint PointToWindow(const VqPoint& point, const VqWindow& window) const;
    VqRect RectToWindow(const VqRect& rect, const VqWindow& window) const;
    VqPoint PointFromWindow(const VqPoint& point, const VqWindow& window) const;
    VqRect RectFromWindow(const VqRect& rect, const VqWindow& window) const;
    const VqWindow& GetOwnWindow() const { return window_; }

    // Event routing.
    static void DispatchEvent(VqItem* item, VqItemEvent& event);
    void Route(VqItemEvent& event, int32_t kind);
    void NotifyParent(VqItemEvent& event, int all);
    void NotifyChildren(VqItemEvent& event, int all);

    // The companion's handle for this item (0 without one).
    uintptr_t GetCompanion() const { return companion_; }

    // Null when the subtree keeps the invariants above, else the first broken one.
    const char* CheckTree() const;

    // The item's scoped write lock (the destructor's).
    class WriteLock : public VqSemaphoreWriteLock {
    public:
        explicit WriteLock(VqItem& item) : VqSemaphoreWriteLock(item.semaphore_, -1) {}
    };

    // The persistent reference to an item, and the one to an item's parent; neither adds
    // anything to its base.
    class VqItemRef : public VqTRef<VqItem> {
    public:
        using VqTRef<VqItem>::VqTRef;
    };
    class VqParentRef : public VqItemRef {
    public:
        using VqItemRef::VqItemRef;
    };
    const VqParentRef& GetParentRef() const { return parent_; }

    // Iterators; none owns what it yields.
    class ChildIterator;
    class NoHiddenVisOrderIterator;
    class VisOrderIterator;
    class StreamIterator;
    class SharedStreamIterator;

protected:
    VqAttributeList& Attributes() { return attributes_; }

private:
    void ConstructCommon();
    void CreateCompanion();
    void RequireChildList() const;

    int32_t playState_ = kNeverPlayed;
    int32_t playOnDownload_ = 0;
    VqPlayerEntry* player_ = nullptr; // one reference held while playing
    VqSemaphore semaphore_;
    VqWindow window_;
    VqTransform transform_;
    VqAttributeList attributes_;
    VqStreamComplex streams_;    // owner: this item
    mutable VqParentRef parent_; // not owned; archive id -1 unless read from an archive
    int32_t isChild_ = 0;
    VqItemList* children_ = nullptr; // owned; null without children
    VqPoint size_;
    uintptr_t companion_ = 0;
    VqGeometry* geometry_ = nullptr; // owned, never null after construction
    int32_t hidden_ = 0;
    int8_t stratum_ = 0;
    VqExceptionAware* selectionHandles_ = nullptr; // owned; made by the drawing code
};
