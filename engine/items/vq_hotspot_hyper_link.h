// VqHotspotHyperLink (class 0xD41): a hyperlink that is an ordinary child item, a rectangle laid
// over a document or container. While its document is editable and hyperlinks are shown it
// shows an inverted outline, a link cursor and its selection handles, and can be resized; a
// click hands its target to the host (event 2), and a nonzero answer marks it visited. In a
// read-only document or with hyperlinks hidden it draws nothing.
//
// Its archive record adds, after the item's part: the target, a colour-flags number (bit 0 own
// colour, bit 1 own visited colour) and three numbers red, green, blue for each colour present.
// Threads: the user-interface thread.
#pragma once

#include "vq_hyper_link.h"

class foDocument;

class VqHotspotHyperLink : public VqHyperLink {
public:
    static constexpr int32_t kClassId = 0xD41;
    // Engine cursors.
    static constexpr int16_t kCursorReadOnly = 4;
    static constexpr int16_t kCursorLink = 11;

    VqHotspotHyperLink() = default;
    VqHotspotHyperLink(const VqHotspotHyperLink& other) = default;
    ~VqHotspotHyperLink() override = default;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;

    // Slot 10: the item's part, then the target and the colours. Reading sets each colour
    // present (and refreshes the look); absent colours keep their state.
    void Serialize(VqArchive& archive, uint32_t version) override;
    // Slot 16: nothing.
    void PaintBlank(VqWindow& window) override;
    // Slot 22: 7 times the product of the horizontal scales up the chain, truncated.
    int32_t GetCumulativeScale() const override;
    // Slot 23: handles inside the bounds, white fill, the active caption colour for the first
    // selected item (else the inactive one), size from slot 22 made even.
    VqSelectionHandles* MakeSelectionHandles(VqWindow& window) override;
    // Slot 89: the hotspot kind (16).
    int32_t GetRequestMask(int32_t flag) override;
    // Slot 90: the link's handler, then removal (0x80: a get answers removable on bit 0x80, a
    // set appends an orphan command with undo name 2002), the colour sets (0x10, 0x20) and the
    // selected state of a class 3 get (0x2000).
    bool HandleRequest(PropertyRequest& request) override;
    // Slot 93: cursors on mouse moves, the host notice and the resize tracker on a click.
    void HandleEvent(VqItemEvent& event, int32_t kind) override;
    // Slot 95: invalidates the whole item.
    void OnAttachedToParent() override;
    // Slot 119: the outline inverted (R2_NOT), or with an update record only its rectangle
    // reported as painted.
    void DrawFirstPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // Slot 121: the handles, when the hotspot is selected.
    void DrawThirdPass(VqWindow& window, VqItemUpdateInfo* record) override;
    // Slot 122: none when the size is locked; the aspect tracker with Control down or a kept
    // aspect ratio; else the plain resize tracker.
    VqTracker* NewResizeTracker(VqWindow* window, const VqPoint& point) override;
    // Slot 126: invalidates the whole item.
    void UpdateAppearance() override;

    // The document as a foDocument, when it shows hotspots: editable and hyperlinks shown;
    // else null.
    foDocument* ShowingDocument() const;
};
