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
// The virtual operations are declared in their documented slot order. Their bodies live in units
// by concern: vq_item.cpp (tree, attributes, streams, playback, windows, events, selection),
// vq_item_layout.cpp, vq_item_drawing.cpp, vq_item_input.cpp and vq_item_archive.cpp. The
// property-request hooks (slots 88 to 91) come with the document's request dispatch.
#pragma once

#include "vq_attribute_list.h"
#include "vq_geometry.h"
#include "vq_item_event.h"
#include "vq_item_liveness.h"
#include "vq_object.h"
#include "vq_point.h"
#include "vq_rect.h"
#include "vq_reference.h"
#include "vq_region.h"
#include "vq_semaphore.h"
#include "vq_semaphore_lock.h"
#include "vq_stream_complex.h"
#include "vq_t_list.h"
#include "vq_transform.h"
#include "vq_window.h"

#include <atomic>
#include <cstdint>

class VqArchive;
class VqAttribute;
class VqDocument;
class VqDWordArray;
class VqItemIterator;
class VqItemList;
class VqPlayerEntry;
class VqSelectionHandles;
class VqSharedStream;
class VqStream;
class VqTracker;
struct PropertyRequest;

class VqItem : public VqObject {
public:
    enum PlayState : int32_t { kNeverPlayed = 0, kPlaying = 1, kStopped = 2 };
    static constexpr int16_t kScreenResolutionAttributeId = 17;
    static constexpr int16_t kLockLocationAttributeId = 51;
    static constexpr int16_t kLockSizeAttributeId = 52;
    // The side of the largest item, in pixels, for every item class here.
    static constexpr int32_t kSizeLimit = 8188;

    class VqItemUpdateInfo;
    class VqStreamInfo;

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

    // Slots 6 to 12 (see vq_item_archive.cpp): the item's part of an object record.
    // Slot 6: passes the call to each child.
    void BeginArchive(VqArchive& archive) override;
    // Slot 7: when reading, resolves the pending stream references (an unresolved one raises
    // VqCorruptArchive) and attaches the streams; then the children.
    void ResolveAfterLoad(VqArchive& archive) override;
    // Slot 8: the attribute list, then one stream index per stream reference.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // Slot 9: the persist mode back to 0, pending stream references as in slot 7, children.
    void EndArchive(VqArchive& archive) override;
    // Slot 10: the object part, the layout-rule record, the stratum byte, SerializeFields;
    // reading also computes the location from the rule.
    void Serialize(VqArchive& archive, uint32_t version) override;
    // Slot 11: the parent id with the is-a-child flag, then the stream references up to -2.
    // Reading links the item into a parent read before it, or leaves it waiting for its parent
    // in the archive, and takes the children that wait for it.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    // Slot 12: writing: every child from the head, then every stream the item shares.
    void WriteReferencedObjects(VqArchive& archive) override;
    // Slot 13: a stream the item uses received data (change: that stream). Plays on download
    // when allowed, then sends notification 1027 (wParam 1000) to the parent.
    void OnStreamChanged(void* change) override;

    // Slots 14 to 18 and 22, 23 (see vq_item_drawing.cpp). Drawing and visibility tests need a
    // window with a device context.
    // Slot 14: when visible, passes 119, 120, 121: background, children tail to head, handles.
    virtual void Draw(VqWindow& window);
    // Slot 15: front to back: when visible, passes 121, 120, 119, each painting only what the
    // update record (may be null) left uncovered.
    virtual void DrawReversed(VqWindow& window, VqItemUpdateInfo* record);
    // Slot 16: an item with children asks them; a leaf fills its region white.
    virtual void PaintBlank(VqWindow& window);
    // Slot 17: invalidates the item's area in its window (rect: outer coordinates, or null for
    // the visible bounds). Hidden items do nothing; an item with children and no rect passes
    // the call to its children.
    virtual void Invalidate(int erase, const VqRect* rect);
    // Slot 18: whether the visible bounds touch the window's clip area.
    virtual int IsVisible(VqWindow& window);
    // Slot 19: nothing (containers keep the value for their draw tool).
    virtual void SetDrawToolValue(int32_t value);
    // Slot 20: whether a click may select the item; 1.
    virtual int IsSelectable();
    // Slot 21: a click at the point selected the item; nothing.
    virtual void OnSelectedAtPoint(const VqPoint& point);
    // Slot 22: 8 times the product of the horizontal scales up the chain, truncated: the side
    // of a selection handle in pixels.
    virtual int32_t GetCumulativeScale() const;
    // Slot 23: makes or refreshes the item's handles for its bounds in the window; the item
    // keeps them (until OnDeselected or its destruction).
    virtual VqSelectionHandles* MakeSelectionHandles(VqWindow& window);

    // Slots 24 to 54 (see vq_item_layout.cpp); rectangles and points in outer coordinates.
    // Slot 24: the rectangle inside which the children are laid out.
    virtual void GetLayoutBounds(VqRect& out);
    // Slots 25 and 26: 0.
    virtual int GrowsHorizontally();
    virtual int GrowsVertically();
    // Slots 27 to 30: no limits here (0, nothing written or kept).
    virtual int GetMaximumSize(VqPoint& out);
    virtual int GetMinimumSize(VqPoint& out);
    virtual void SetMaximumSize(const VqPoint& size);
    virtual void SetMinimumSize(const VqPoint& size);
    // Slot 31: (8188, 8188).
    virtual void GetSizeLimit(VqPoint& out) const;
    // Slot 32: the transform's translation.
    virtual void GetLocation(VqPoint& out) const;
    // Slot 33: the size field.
    virtual void GetSize(VqPoint& out) const;
    // Slot 34: keeps a proposed location inside the parent's content rectangle (or its size
    // limit when it grows).
    virtual void ConstrainLocation(VqPoint& location, const VqPoint& size);
    // Slot 35: raises a proposed size to the smallest allowed (the children's required size
    // with holdChildren) and keeps it inside the parent.
    virtual void ConstrainSize(VqPoint& size, const VqPoint& location, int holdChildren);
    // Slot 36: the extent the item needs inside its parent.
    virtual void GetRequiredSize(VqPoint& out);
    // Slot 37: location and size as a rectangle.
    virtual void GetBounds(VqRect& out) const;
    // Slots 38 to 40: GetBounds.
    virtual void GetFrameBounds(VqRect& out) const;
    virtual void GetVisibleBounds(VqRect& out) const;
    virtual void GetPaintBounds(VqRect& out) const;
    // Slot 41: an outer rectangle mapped to inner coordinates, negative edges clamped at 0
    // (the overhang moves the opposite edge). A zero scale raises VqException.
    virtual void GetContentRect(const VqRect& rect, VqRect& out) const;
    // Slot 42: an inner rectangle mapped to outer coordinates.
    virtual void GetOuterRect(const VqRect& rect, VqRect& out) const;
    // Slot 43: 0.
    virtual int32_t GetAnchorPosition();

    // Slots 44 to 47: the item's region (see vq_item_drawing.cpp).
    // Slot 44: unites the bounds and the children's regions into region.
    virtual void GetRegion(VqRegion& region);
    // Slot 45: with whole, GetRegion mapped into the window; else region becomes empty.
    virtual void GetWindowRegion(VqRegion& region, VqWindow& window, int whole);
    // Slot 46: whether the point (outer coordinates) lies in the region.
    virtual int ContainsPoint(const VqPoint& point);
    // Slot 47: whether the rectangle meets the region with some area.
    virtual int IntersectsRect(const VqRect& rect);

    // Slot 48: a proposed rectangle brought to the kept aspect ratio, centred in it.
    virtual void ConstrainRect(const VqRect& rect, VqRect& out);
    // Slot 49: notification 1026 to the parent; 1.
    virtual int OnLayoutChanged();
    // Slot 50: the one operation that changes location and size (either may be null); with
    // updateRule the layout rule is re-derived from the new bounds; with a size the children
    // are laid out again.
    virtual void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                               int updateRule);
    // Slot 51: 1 (subclasses may rewrite the hints or refuse with 0).
    virtual int AcceptGeometryHints(VqGeometryHint& left, VqGeometryHint& top,
                                    VqGeometryHint& right, VqGeometryHint& bottom);
    // Slot 52: nothing (subclasses narrow the rectangle a child is laid out in).
    virtual void AdjustChildLayoutRect(VqRect& rect, VqItem* child, int32_t extra);
    // Slot 53: the outer size this item needs so the child can take size; 1. A parent that
    // answers 0 takes no request, and answer (size on entry) is the size the child may take.
    virtual int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer,
                               int ignoreRelative, const VqRect* rect);
    // Slot 54: the transform's scale; children are not laid out again.
    virtual void SetScale(double sx, double sy, int invalidate);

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
    // When it raises, the stream still belongs to the caller.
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
    // Slot 78: makes a resize tracker (slot 122), runs it with the two arguments, deletes it
    // (also when it raises) and answers its result; 0 without a tracker.
    virtual int32_t RunResizeTracker(VqWindow* window, const VqPoint& point);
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
    // Slots 88 to 91: the property-request hooks (see vq_item_requests.cpp). Slot 88: called
    // when a walk reaches the item; nothing.
    virtual void BeginRequest(PropertyRequest& request);
    // Slot 89: the item's kind bits (flag 0 a walk, 1 a broadcast); 0 here.
    virtual int32_t GetRequestMask(int32_t flag);
    // Slot 90: the plain handler (geometry, media and stratum, visibility and bounds, count);
    // true when the item answered.
    virtual bool HandleRequest(PropertyRequest& request);
    // Slot 91: the end of a broadcast over the item; nothing.
    virtual void EndRequest(PropertyRequest& request);
    // Slot 92: the item under a window point: the children in visual order from the front,
    // else this item when the point lies in its bounds (edges included), else null. Without a
    // window: VqItemException.
    virtual VqItem* HitTest(const VqPoint& point);
    // Slot 93: kind 0 does nothing; message 256 goes to HandleKey and is handled when that
    // answers nonzero; message 1024 selects the item through its document's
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
    // Slot 108: arrow keys move the item by 1 (10 with Ctrl), with Shift resize it, and move
    // an anchored item's offset; Delete removes it. Each change is a command run by the
    // document; without a document nothing changes, but the key still counts. 1 when the key
    // was one of these, else 0.
    virtual int HandleKey(VqItemEvent& event);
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
    // Slot 114: the flags word and the stored attributes (fore and back colour, source file,
    // name, read-only, locks); subclasses add their own fields after the base's.
    virtual void SerializeFields(VqArchive& archive, uint32_t version);
    // Slot 115: attaches the item and its children to the window.
    virtual void AttachToWindow(const VqWindow& window);
    // Slot 116: detaches the item and its children.
    virtual void DetachFromWindow();
    // Slots 117 and 118: the parent's window when it has a handle, else the own one when it
    // has a handle, else null or VqItemException when required.
    virtual VqWindow* GetWindow(int required);
    virtual VqWindow* GetPaintWindow(int required);

    // Slots 119 to 121: the drawing passes (record may be null).
    // Slot 119: the back colour (attribute 12) over the bounds; nothing without it.
    virtual void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record);
    // Slot 120: the children: with a record front to back (DrawReversed), else back to front
    // (Draw), in the visual order of the item's document.
    virtual void DrawSecondPass(VqWindow& window, VqItemUpdateInfo* record);
    // Slot 121: the selection handles of a selected item of the exclusive document.
    virtual void DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record);
    // Slot 122: a new resize tracker from the engine services (caller owns it); null for an
    // item without a parent.
    virtual VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point);
    // Slot 123: how far the choreographed data of a group that the item follows have arrived,
    // in thousandths (0 to 1000); nothing here.
    virtual void SetChoreographyProgress(int32_t thousandths);

    // Tree.
    void DeleteChildren();
    // A snapshot of the children in order; they stay owned here.
    VqItemList GetChildren() const;
    int32_t GetChildCount() const;
    void LinkChild(VqItem* child, int atHead);
    // Takes a linked child out of the list again and clears its parent link.
    void UnlinkChild(VqItem* child) noexcept;
    VqItemList* GetChildList() const { return children_; }
    int32_t GetIsChildFlag() const { return isChild_; }
    // How often any item of the process gained, lost or re-stacked a child (a count that only
    // grows): what caches the shape of a tree compare to learn that they are stale.
    static uint64_t ChildListChanges();
    // This item's last change of its own child list: the value ChildListChanges had after it
    // (0 before any), and, when that change linked a child, the child, whether at the head,
    // and the stamp before it. A cache of one item's children that holds the stamp before can
    // take in the joining child alone instead of walking them all again.
    struct ChildListChange {
        uint64_t stamp = 0;
        uint64_t before = 0;
        const VqItem* linked = nullptr; // null unless the change linked a child
        bool atHead = false;
    };
    const ChildListChange& LastChildListChange() const { return lastChildListChange_; }
    // How often any item of the process was moved, resized or scaled through MoveAndResize or
    // SetScale (a count that only grows): what caches of bounds compare to learn that they are
    // stale.
    static uint64_t GeometryChanges();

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
    void GetGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                          VqGeometryHint& bottom) const;

    // Layout (see vq_item_layout.cpp). The constrain argument of the setters is passed on as
    // MoveAndResize's updateRule: a change by the user or a command stays inside the parent
    // and rewrites the layout rule; a layout by the parent leaves the rule as it is.
    void SetBounds(const VqRect& rect, int invalidate, int constrain);
    void SetLocation(const VqPoint& location, int invalidate, int constrain);
    void SetSize(const VqPoint& size, int invalidate, int constrain);
    // (0, 0) does nothing.
    void MoveBy(const VqPoint& offset, int invalidate, int constrain);
    // The rule's bounds inside rect, constrained, applied.
    void PlaceInRect(const VqRect& rect, int invalidate, int constrain);
    // Content asks for another size: the size lock is off for the request, the parent may grow
    // (and ask its own parent in turn); else the size is constrained and applied here.
    void RequestSize(const VqPoint& size, int invalidate, int ignoreRelative, const VqRect* rect);
    // Lays the children out again at the current size, then notification 1026 to the parent.
    void RefreshLayout(int invalidate);
    // Replaces the layout rule by a clone of rule (the item's own rule included) and lays the
    // item out from it; null is ignored.
    void SetGeometry(const VqGeometry* rule);
    // Replaces the layout rule by rule, which the item takes over, without any layout; null is
    // ignored.
    void AdoptGeometry(VqGeometry* rule);
    // The rule's SetHints (which normalises them); with relayout, RelayoutFromHints.
    void SetGeometryHints(const VqGeometryHint& left, const VqGeometryHint& top,
                          const VqGeometryHint& right, const VqGeometryHint& bottom, int invalidate,
                          int relayout);
    // Four hints of one kind.
    void SetGeometryHintValues(int32_t kind, int32_t left, int32_t top, int32_t right,
                               int32_t bottom, int invalidate, int relayout);
    // The rule's ResolveHints with this item.
    void ResolveGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                              VqGeometryHint& bottom);
    // Places the item from its rule inside the parent's layout rectangle; percentages survive.
    void RelayoutFromHints(int invalidate);
    // Whether the top hint is anchored to text (kind 4).
    int IsAnchoredToText() const;
    // The keep-aspect-ratio attribute's on flag (0 without it); out (may be null) receives the
    // kept ratio, or the size when there is no attribute or its ratio is 0:0.
    int32_t GetAspectRatio(VqPoint* out) const;
    // The kept ratio becomes 0:0.
    void ResetAspectRatio();
    // The largest width and height of the children's required sizes; (0, 0) without children.
    void GetChildrenRequiredSize(VqPoint& out);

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
    // Regions (new regions for the caller).
    VqRegion RegionToDocument(const VqRegion& region) const;
    VqRegion RegionFromDocument(const VqRegion& region) const;
    VqRegion RegionToWindow(const VqRegion& region, const VqWindow& window) const;
    VqRegion RegionFromWindow(const VqRegion& region, const VqWindow& window) const;
    // Through the item's own transform: inner to outer (Map), outer to inner (Unmap).
    VqRect MapRect(const VqRect& rect) const { return transform_.MapRect(rect); }
    VqRegion MapRegion(const VqRegion& region) const { return transform_.MapRegion(region); }
    VqRect UnmapRect(const VqRect& rect) const { return transform_.UnmapRect(rect); }
    VqRegion UnmapRegion(const VqRegion& region) const { return transform_.UnmapRegion(region); }
    const VqWindow& GetOwnWindow() const { return window_; }

    // Drawing (see vq_item_drawing.cpp).
    // Draws at once in the paint window, when it has a handle.
    void RedrawInWindow();
    // A new region filled by GetRegion.
    VqRegion GetRegionCopy();
    // The handles of this item, selected or not: with a document, only for an item with a
    // parent in the exclusive document; without one, for an item with a parent.
    void DrawSelectionHandles(VqWindow& window, VqItemUpdateInfo* record);
    // The handles made by MakeSelectionHandles; null until then.
    VqSelectionHandles* GetSelectionHandles() const { return selectionHandles_; }

    // Property-request walks (see vq_item_requests.cpp).
    // The item, BeginRequest, then (unless a handler set the stop mark) each child's subtree.
    void ApplyPropertyRequestToSubtree(PropertyRequest& request);
    // The root first, down to this item; a stop mark skips the next item down.
    void ApplyPropertyRequestToAncestors(PropertyRequest& request);
    // The item (kind bits with flag 1), every child, then EndRequest; no stop marks.
    void BroadcastPropertyRequest(PropertyRequest& request);
    // This item alone; with flag 0, BeginRequest afterwards.
    void ApplyPropertyRequest(PropertyRequest& request, int32_t flag);
    // Offers the request: answered when the kinds meet (or counted into a survey).
    void OfferPropertyRequest(PropertyRequest& request, int32_t flag);

    // Event routing.
    static void DispatchEvent(VqItem* item, VqItemEvent& event);
    void Route(VqItemEvent& event, int32_t kind);
    void NotifyParent(VqItemEvent& event, int all);
    void NotifyChildren(VqItemEvent& event, int all);

    // Records (see vq_item_archive.cpp).
    void WriteParentId(VqArchive& archive);
    // Answers the parent id (-1: none) and stores the is-a-child flag.
    ArchiveId ReadParentId(VqArchive& archive);
    // Takes the children that wait in the archive for this item, in the order they were read.
    void AttachWaitingChildren(VqArchive& archive);
    // The pending stream references become the item's streams; the list is freed.
    void AttachLoadedStreams();
    // The references read for the item's streams; null outside a read.
    VqTList<VqStreamInfo>* GetPendingStreams() const { return pendingStreams_; }

    // The item that holds this one outside any child list (a frame's caption text), or null;
    // not owned. Whoever reclaims loose items after a read treats the holder like a parent.
    VqItem* GetHolder() const { return holder_; }
    void SetHolder(VqItem* holder) { holder_ = holder; }

    // The companion's handle for this item (0 without one).
    uintptr_t GetCompanion() const { return companion_; }

    // Null when the subtree keeps the invariants above, else the first broken one.
    const char* CheckTree() const;

    // The item's scoped write lock (the destructor's).
    class WriteLock : public VqSemaphoreWriteLock {
    public:
        explicit WriteLock(VqItem& item) : VqSemaphoreWriteLock(item.semaphore_, -1) {}
    };

    // The persistent reference to an item, and the one to an item's parent. It holds the
    // item's liveness block once it was set from an item or first resolved (after an archive
    // filled it), and then answers null when the item is gone.
    class VqItemRef : public VqTRef<VqItem> {
    public:
        explicit VqItemRef(VqItem* item = nullptr);
        ~VqItemRef() override;
        // The item, or null when there is none, it is gone or the object is no item.
        VqItem* Get() const;
        void Set(VqItem* item) { SetObject(item); }
        // Whether it names an object, gone or not.
        bool IsSet() const { return GetObject() != nullptr; }
        // As the base's, and the liveness block follows the object.
        void SetObject(VqObject* object);

    private:
        void Drop() const;
        mutable VqItemLiveness* block_ = nullptr; // held while it names blockOwner_
        mutable const VqObject* blockOwner_ = nullptr;
    };
    class VqParentRef : public VqItemRef {
    public:
        using VqItemRef::VqItemRef;
    };
    // The item's liveness block with one count for the caller (made on first demand).
    VqItemLiveness* AcquireLiveness() const;
    const VqParentRef& GetParentRef() const { return parent_; }

    // Iterators; none owns what it yields.
    class ChildIterator;
    class NoHiddenVisOrderIterator;
    class VisOrderIterator;
    class StreamIterator;
    class SharedStreamIterator;

protected:
    // side times the product of the horizontal scales up the chain, truncated: the size of a
    // selection handle of that side at the item's scale.
    int32_t ScaledHandleSide(double side) const;
    VqAttributeList& Attributes() { return attributes_; }
    // The handles slot, for subclasses that make their handles in their own colours; the item
    // deletes what it holds.
    VqSelectionHandles*& SelectionHandlesSlot() { return selectionHandles_; }
    VqSemaphore& GetSemaphore() { return semaphore_; }

private:
    void ConstructCommon();
    void CreateCompanion();
    // Frees what a constructor made before it failed (children, the liveness block, the
    // companion's record); the destructor does not run then.
    void AbandonConstruction() noexcept;
    void RequireChildList() const;
    void ResolvePendingStreams(VqArchive& archive, int end);
    void ReadLayoutAndPlace(VqArchive& archive);

    int32_t playState_ = kNeverPlayed;
    int32_t playOnDownload_ = 0;
    VqPlayerEntry* player_ = nullptr; // one reference held while playing
    VqSemaphore semaphore_;
    VqWindow window_;
    VqTransform transform_;
    VqAttributeList attributes_{this};
    VqStreamComplex streams_;                         // owner: this item
    VqTList<VqStreamInfo>* pendingStreams_ = nullptr; // owned; between reading and last pass
    mutable VqParentRef parent_; // not owned; archive id -1 unless read from an archive
    int32_t isChild_ = 0;
    VqItemList* children_ = nullptr; // owned; null without children
    static std::atomic<uint64_t> childListChanges_;
    ChildListChange lastChildListChange_;
    // Counts a change of this item's child list (a join is recorded by LinkChild).
    void NoteChildListChange();
    static std::atomic<uint64_t> geometryChanges_;
    VqPoint size_;
    uintptr_t companion_ = 0;
    VqGeometry* geometry_ = nullptr; // owned, never null after construction
    int32_t hidden_ = 0;
    int8_t stratum_ = 0;
    VqSelectionHandles* selectionHandles_ = nullptr; // owned; made by the drawing code
    mutable VqItemLiveness* liveness_ = nullptr;     // one count held; made on first demand
    VqItem* holder_ = nullptr;                       // not owned
};

// The record a front-to-back redraw passes down the drawing passes: the first region is the area
// to paint, the second collects the parts of it that items have painted; the word is not read
// here. The document makes it with both regions empty and the word 0.
class VqItem::VqItemUpdateInfo : public VqExceptionAware {
public:
    VqItemUpdateInfo() = default;
    VqItemUpdateInfo(const VqItemUpdateInfo&) = delete;
    VqItemUpdateInfo& operator=(const VqItemUpdateInfo&) = delete;
    ~VqItemUpdateInfo() override = default;

    // After an item painted rect (opaque) or otherRect (transparent), both window coordinates
    // and either null: each, cut to the window's clip region, adds the part of the first
    // region it covers to the second; otherRect also joins the first; each leaves the window's
    // clip region (which must exist: VqException) so nothing behind it paints over it.
    void ExcludePaintedRects(VqWindow& window, const VqRect* rect, const VqRect* otherRect);
    void ExcludePaintedRegions(VqWindow& window, const VqRegion* region,
                               const VqRegion* otherRegion);

    VqRegion first;
    VqRegion second;
    int32_t word = 0;

private:
    void ExcludePainted(VqWindow& window, const VqRegion& painted, bool other);
};

// One stream reference of a read item: the reference and the index the stream goes to.
class VqItem::VqStreamInfo : public VqStreamRef {
public:
    int32_t index = 0;
};
