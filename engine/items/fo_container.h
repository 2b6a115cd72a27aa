// foContainer: the abstract item of everything that draws a border around an area and takes
// part in text flow (frames and separators). Beside the item it keeps inner margins and a text
// standoff around its bounds, the exclusion rectangle it registered with its document's
// exclusion manager, a draw tool made on first drawing, and the anchoring of the container to a
// character of the text it stands in.
//
// Redraw requests go through the document's exclusion notices (kind 5), which redraw the
// container and the text around it. While a container is being loaded its draw level is 0,
// so its border is not drawn until the load ends.
//
// Ownership: the container owns its draw tool (deleted with it; TakeDrawTool hands it over).
// Operations that need the document do nothing when the item is in no foDocument.
// Threads: the user-interface thread.
#pragma once

#include "vq_container_style.h"
#include "vq_item.h"
#include "vq_t_list.h"

#include <cstdint>

class foContainerDrawTool;
class foDocument;
class VqKitText;
class VqVerticalPositionAttribute;

class foContainer : public VqItem {
public:
    // Four lengths in pixels.
    struct Quad {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        friend bool operator==(const Quad&, const Quad&) = default;
    };

    // Colour indexes of SetColor and GetColor.
    enum ColorIndex : int16_t {
        kFore = 1,
        kBack = 2,
        kHighlight = 3,
        kShadow = 4,
        kFace = 5,
    };

    static constexpr int32_t kDefaultDrawLevel = 1000;
    static constexpr int32_t kDefaultStandoff = 8;
    // A move counts as vertical beyond this many pixels.
    static constexpr int32_t kVerticalMoveSlack = 3;
    // Distance from a view edge within which a drag scrolls.
    static constexpr int32_t kAutoScrollEdge = 20;

    // Margins 0, standoff 8, draw level 1000, no tool.
    foContainer();
    // Copies margins, standoff and draw level; the exclusion rectangle and the tool start
    // empty.
    foContainer(const foContainer& other);
    // Deletes the children, tells the exclusion manager (kind 6), deletes the draw tool.
    ~foContainer() override;

    // ---- Replaced item operations ----
    // Storing: the base, then an anchored item saves its location into its vertical position.
    void BeginArchive(VqArchive& archive) override;
    // Loading: layout notice, base, redraw; an anchored item re-anchors from its saved
    // location; a line item in a multi-column host is placed in the host's column.
    void ResolveAfterLoad(VqArchive& archive) override;
    // Loading reads the body of class version 0 only, and the draw level becomes 0.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // Loading: the draw level back to 1000; outside a kind-1 archive a layout notice, the base
    // and a redraw.
    void EndArchive(VqArchive& archive) override;
    // Containers never erase their area to white.
    void PaintBlank(VqWindow& window) override;
    // Through the exclusion manager (kind 5, the erase flag as argument) unless hidden.
    void Invalidate(int erase, const VqRect* rect) override;
    void SetDrawToolValue(int32_t value) override;
    // White and a caption colour, the size lock as hollow flag.
    VqSelectionHandles* MakeSelectionHandles(VqWindow& window) override;
    // The exclusion rectangle.
    void GetFrameBounds(VqRect& out) const override;
    void GetVisibleBounds(VqRect& out) const override;
    // The bounds, grown by the handle size while selected (or an ancestor of the first
    // selected item) in a document that is not read-only.
    void GetPaintBounds(VqRect& out) const override;
    int32_t GetAnchorPosition() override;
    // The paint bounds; children are not added.
    void GetRegion(VqRegion& region) override;
    int OnLayoutChanged() override;
    void MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                       int updateRule) override;
    int32_t SetHidden(int32_t hidden) override;
    VqItem* HitTest(const VqPoint& point) override;
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    void HandleNotification(VqItemEvent& event, int32_t kind) override;
    void OnAttachedToParent() override;
    void OnDetachedFromParent() override;
    void OnAttachedToDocument() override;
    void OnDetachedFromDocument() override;
    // Asks the children in order; the first nonzero answer wins (0 without children).
    int RenderClipboardFormat(uint32_t format) override;
    // The first child's formats, or the base's without children.
    void GetClipboardFormats(VqDWordArray& formats) override;
    // The border through the draw tool (none: nothing is drawn).
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // The selection band and the handles, while the container shows selection feedback.
    void DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // None in a read-only document or with the size locked; the aspect tracker with Control
    // or a kept aspect ratio (not for line items).
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;
    // Class 2 bit 0x40; class 3 size and location locks, arrange and clear content.
    bool HandleRequest(PropertyRequest& request) override;

    // ---- Own slots, in order ----
    // A new list (caller owns it, not the texts) of the children that are texts with a kit
    // object, in child order.
    virtual VqTList<VqKitText>* GetChildTexts();
    virtual int HasCaption();
    virtual void SetColor(int16_t index, uint32_t color);
    virtual uint32_t GetColor(int16_t index);
    // Empties the free child texts; with none, removes every child as one undoable command.
    virtual void ClearContents();
    virtual void SyncTextAreas();
    virtual void GetExclusionRect(VqRect& out) const;
    virtual void SetExclusionRect(const VqRect& rect);
    virtual void Reserved(int32_t a, int32_t b);
    virtual VqItem* FindItemAtWindowPoint(VqWindow& window, const VqPoint& point);
    virtual int IsLineItem();
    // Applies the fields whose bits requestMask sets.
    virtual void ApplyStyle(const ContainerStyle& style);
    virtual void GetStyle(ContainerStyle& out);
    virtual void GetDefaultStyle(ContainerStyle& out);
    virtual void LeaveExclusions();
    virtual void UpdateExclusionRect();
    virtual int ShowsSelectionFeedback();
    // A new tool for this container (the container owns it), or null.
    virtual foContainerDrawTool* NewDrawTool() = 0;

    // ---- Non-virtual operations ----
    // The outermost text item up the parent chain, else the document's main text, else null.
    VqKitText* FindHostText();
    // The exclusion rectangle moved to a proposed location and sized to a proposed size (each
    // may be null), grown by the standoff; document coordinates.
    VqRect GetWrapRect(const VqPoint* location, const VqPoint* size);
    // Shrink or grow by extra plus the inner margins (inner) or the standoff.
    void DeflateByMargins(VqRect& rect, int32_t extra, int inner) const;
    void InflateByMargins(VqRect& rect, int32_t extra, int inner) const;
    void AnchorToText(const VqPoint* location, const VqPoint* size, int invalidateText, int force,
                      int verticalMove);
    int32_t GetAnchorOffset(VqKitText* text, int32_t offset, const VqRect& rect, int lineItem);
    // Called by a text once it can locate its characters (it has its kit object and its
    // content): the loaded containers it hosts that waited for it are anchored and placed.
    static void ResolveWaitingContainers(VqKitText& host);
    // Whether the container's loaded anchoring still waits for its host text.
    bool WaitsForHost() const { return waitsForHost_; }
    void AutoScroll(const VqPoint& windowPoint);
    foContainerDrawTool* GetDrawTool(int create);
    // Hands the tool to the caller (who deletes it); the next drawing builds a new one.
    foContainerDrawTool* TakeDrawTool();
    void DrawSelectionBand(VqWindow& window, VqItemUpdateInfo* record);
    // Fills the region in the window's device context; the region is consumed.
    static void FillRegion(VqWindow& window, VqRegion region, void* brush);
    VqItem* GetFirstChild() const;

    // The document when it is a foDocument, else null.
    foDocument* GetFoDocument() const;
    // The vertical position attribute (56), or null.
    VqVerticalPositionAttribute* GetVerticalPosition() const;

    const Quad& GetInnerMargins() const { return innerMargins_; }
    void SetInnerMargins(const Quad& margins) { innerMargins_ = margins; }
    const Quad& GetTextStandoff() const { return textStandoff_; }
    void SetTextStandoff(const Quad& standoff) { textStandoff_ = standoff; }
    int32_t GetDrawLevel() const { return drawLevel_; }

protected:
    // The shared part of the colour setters: the attribute of the index set or removed.
    static void StoreColorAttribute(VqItem& item, int16_t attributeId, uint32_t color);
    // Makes style ask for the colour of index alone (its request bit and value); false, with
    // style unchanged, for an index whose request bit is not among colors.
    static bool RequestStyleColor(ContainerStyle& style, int16_t index, uint32_t color,
                                  uint32_t colors);
    // The document's layout-suspended flag.
    bool LayoutSuspended() const;
    // Reads (or writes) a length in 1/864 inch with the item's resolution.
    int32_t ReadLengthX(VqArchive& archive) const;
    int32_t ReadLengthY(VqArchive& archive) const;
    void WriteLengthX(VqArchive& archive, int32_t pixels) const;
    void WriteLengthY(VqArchive& archive, int32_t pixels) const;
    // Whether the document is read-only (0 without a document).
    int DocumentReadOnly() const;
    // The draw level back to 1000 after a load, handed to the tool, without any redraw.
    void RestoreDrawLevel();
    // The load steps that need every object of the pass: re-anchoring from the saved location
    // and, for a line item, the placement in a multi-column host. They run once per load: in
    // ResolveAfterLoad when the reader makes that pass, else at the start of EndArchive.
    virtual void ResolveLoadedLayout(VqArchive& archive);
    // An anchored container placed at its saved location and anchored again there.
    void ReanchorLoaded();
    // ReanchorLoaded, then a line item's placement in a host of two or more columns. When the
    // host text cannot locate characters yet (no kit object: its window or its content comes
    // later in the load), the saved anchor offset stays and the container waits for the host.
    void ResolveAnchoring();
    // Whether ResolveLoadedLayout still has to run in this load (cleared by it and at the end).
    bool loadPending_ = false;
    // Set while a load re-anchors: the host text is laid out once after the load, not again
    // for every container anchored in it.
    bool anchoringLoaded_ = false;
    // Set while the loaded anchoring waits for a host text that could not answer yet.
    bool waitsForHost_ = false;

private:
    Quad innerMargins_;
    Quad textStandoff_{kDefaultStandoff, kDefaultStandoff, kDefaultStandoff, kDefaultStandoff};
    int32_t drawLevel_ = kDefaultDrawLevel;
    VqRect exclusionRect_;
    foContainerDrawTool* drawTool_ = nullptr; // owned
};

// Takes an attribute out of an item's list for its lifetime and puts it back when it ends, also
// when an exception passes, so a writer that must not store it cannot lose it.
class AttributeSetAside {
public:
    AttributeSetAside(VqItem& item, int16_t id, bool active);
    AttributeSetAside(const AttributeSetAside&) = delete;
    AttributeSetAside& operator=(const AttributeSetAside&) = delete;
    ~AttributeSetAside();

private:
    VqItem& item_;
    VqAttribute* held_ = nullptr; // owned while set aside
};

// The attribute ids of the colours a container uses.
int16_t ContainerColorAttributeId(int16_t index);
