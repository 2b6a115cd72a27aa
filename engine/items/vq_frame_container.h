// VqFrameContainer (class 0xB41): the framed box of a document. A container that draws a border
// of one of several kinds, may hold child items (a picture, a text, media) and may carry a
// caption: an embedded text placed directly below or above the frame, as wide as the frame.
//
// The caption is not a child: the frame holds it through embeddedText, makes the frame's parent
// its parent, lays it out, draws it, stores it after itself and hands requests and
// notifications on to it. The frame alone owns the caption and deletes it exactly once: when
// the caption is removed, when another text is set, when a load replaces it, or with the frame.
// DetachText hands it to the caller. A caption that a read names becomes the frame's only once
// the load has checked and adopted it; until then the frame never touches or frees it.
//
// The frame's style lives in attributes (border style 45, caption position 47, exclusion rule
// 48, keep aspect ratio 49, text wrap 60, the colours), its margins and the hints of its first
// child; GetStyle, GetDefaultStyle and ApplyStyle move it to and from a ContainerStyle.
// Threads: the user-interface thread.
#pragma once

#include "fo_container.h"
#include "vq_kit_text.h"

#include <cstdint>

class VqGeometryProp;
struct GeometryRecord;

class VqFrameContainer : public foContainer {
public:
    static constexpr int32_t kClassId = 0xB41;
    // The height a new caption takes when it is lower.
    static constexpr int32_t kNewCaptionHeight = 30;

    VqFrameContainer();
    // The container part; a caption is copied (Clone) and shares the host text's record.
    VqFrameContainer(const VqFrameContainer& other);
    // Deletes the children, disposes of and deletes the caption, leaves the exclusions.
    ~VqFrameContainer() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // ---- Appended slots ----
    // The frame's inside in window coordinates; empty when the back colour is NO_COLOR.
    virtual void GetBackgroundRegion(VqWindow& window, VqRegion& region);
    virtual void SetTextsPageColor(uint32_t color, int32_t redraw);
    virtual void SetTextsInvisiblesVisibility(int32_t visible);
    virtual void SetTextsKitFlag40(int32_t on);
    virtual void SetTextsScalingFactor(int32_t numerator, int32_t denominator);

    // ---- Replaced container slots ----
    VqTList<VqKitText>* GetChildTexts() override;
    int HasCaption() override;
    void SetColor(int16_t index, uint32_t color) override;
    uint32_t GetColor(int16_t index) override;
    void SyncTextAreas() override;
    VqItem* FindItemAtWindowPoint(VqWindow& window, const VqPoint& point) override;
    void ApplyStyle(const ContainerStyle& style) override;
    void GetStyle(ContainerStyle& out) override;
    void GetDefaultStyle(ContainerStyle& out) override;
    void UpdateExclusionRect() override;
    int ShowsSelectionFeedback() override;
    foContainerDrawTool* NewDrawTool() override;

    // ---- Replaced item operations ----
    void BeginArchive(VqArchive& archive) override;
    void ResolveAfterLoad(VqArchive& archive) override;
    void EndArchive(VqArchive& archive) override;
    // The embedded text reference after the item's members.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    // Writing: the caption follows the frame as an object of its own.
    void WriteReferencedObjects(VqArchive& archive) override;
    // The frame's own fields after the item's.
    void SerializeFields(VqArchive& archive, uint32_t version) override;
    int IsVisible(VqWindow& window) override;
    void ConstrainLocation(VqPoint& location, const VqPoint& size) override;
    void ConstrainSize(VqPoint& size, const VqPoint& location, int holdChildren) override;
    void GetRequiredSize(VqPoint& out) override;
    void GetPaintBounds(VqRect& out) const override;
    // Inside the border and the inner margins.
    void GetContentRect(const VqRect& rect, VqRect& out) const override;
    void GetOuterRect(const VqRect& rect, VqRect& out) const override;
    void GetRegion(VqRegion& region) override;
    VqItemList* CopyChildList() const override;
    void EndRequest(PropertyRequest& request) override;
    VqItem* HitTest(const VqPoint& point) override;
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    void HandleNotification(VqItemEvent& event, int32_t kind) override;
    void OnAttachedToParent() override;
    void OnDetachedFromParent() override;
    void OnDetachedFromDocument() override;
    void OnBecomePrimary() override;
    void OnLosePrimary() override;
    VqTList<uint16_t>* GetDataFormats() override;
    VqStream* GetDataStream(uint16_t format) override;
    VqItemIterator* NewDataItemIterator() override;
    void AttachToWindow(const VqWindow& window) override;
    void DetachFromWindow() override;
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    int32_t GetRequestMask(int32_t flag) override;
    bool HandleRequest(PropertyRequest& request) override;

    // ---- Non-virtual operations ----
    // Makes text (the frame takes it over; null: none) the caption; the current caption is
    // detached and deleted unless it is the same text.
    void SetText(VqKitText* text);
    // The caption handed to the caller, detached from everything; null without one.
    VqKitText* DetachText();
    // The caption, or null.
    VqKitText* GetText() const { return embeddedText_.Get(); }
    // frame is mapped to document coordinates in place; with a caption, caption receives its
    // rectangle, frame grows to include it, and the answer is 1; else 0.
    int GetCaptionRect(VqRect& caption, VqRect& frame);
    void LayoutText(int invalidate);
    // Makes the caption match the caption position (in a foDocument only). With read set the
    // caption is one that a read in progress made and its archive's objects still list: one
    // the position drops is let go, not deleted, and the read frees it with what it left over.
    void UpdateCaption(bool read = false);
    // The border width in pixels; with a rectangle (the bounds unless given) it is also
    // shrunk (direction +1) or grown (-1) by the border and the inner margins.
    int32_t GetBorderWidth(VqRect* rect, int rectGiven, int32_t direction) const;
    int IsOnBorder(const VqPoint& windowPoint);
    // The caption position attribute's value, 3 (none) without the attribute.
    int32_t GetCaptionPosition() const;

protected:
    // Adopts the caption the load named, then re-anchors.
    void ResolveLoadedLayout(VqArchive& archive) override;

private:
    void ReadFields(VqArchive& archive);
    void WriteFields(VqArchive& archive, uint32_t version);
    // The caption a load named, accepted only when nothing else owns it.
    void AdoptLoadedText();
    // Alignment, stretch and aspect steps of ApplyStyle.
    void RehintChild(VqItem* child, const GeometryRecord& record);
    void ApplyAlignment(VqItem* child, int horizontal, int32_t align);
    void ApplyStretch(VqItem* child, int32_t stretches);
    void ConstrainByCaption(int32_t& value, const VqPoint& location, const VqPoint& size);

    VqKitTextRef embeddedText_;
    // Forgets a caption a read named that AdoptLoadedText has not taken (never touching it).
    void DropPendingCaption();

    bool captionPending_ = false; // a read named a caption that AdoptLoadedText has not taken
};

// The alignment a child's two hints along one axis give (1 start, 2 centre, 3 end).
int32_t AlignmentFromHints(const VqGeometryHint& start, const VqGeometryHint& end);
// The geometry record that aligns a frame's first child along one axis (horizontal, else
// vertical): 2 centres it (start kind 2 at 50.00 percent), 3 puts its end edge at 0 and gives
// the start the size's kind, any other value puts its start edge at 0 and gives the end the
// size's kind. Its flags name exactly the fields it sets.
GeometryRecord AlignmentRecord(int horizontal, int32_t align);
// The record that gives a child that stretched along the axis its two former edge kinds back,
// with the kind flags only, so it keeps the positions an alignment produced.
GeometryRecord FormerKindsRecord(int horizontal, int32_t startKind, int32_t endKind);
