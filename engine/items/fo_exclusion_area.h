// FoExclusionArea: one pair (text, excluding item) of a document's exclusion manager, and the
// kit exclusion that keeps the text's flow out of the item's rectangle.
//
// The area does not keep the kit exclusion's number: the exclusion carries the item's address
// as its reference value and FindIndex looks for it, first at the number it found last, then
// outward from there (removals before it shift it down), so steady state costs one kit call.
// Text and item are held through liveness references: an area whose text or item is gone
// answers null for it and touches neither. Destroying an area removes its kit exclusion.
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_kit_text.h"
#include "vq_rect.h"

#include <cstdint>

class VqVerticalPositionAttribute;

class FoExclusionArea : public VqExceptionAware {
public:
    FoExclusionArea() = default;
    FoExclusionArea(const FoExclusionArea&) = delete;
    FoExclusionArea& operator=(const FoExclusionArea&) = delete;
    // Removes the kit exclusion; never raises.
    ~FoExclusionArea() override;

    // The item's exclusion rectangle in the text (ComputeExclusionRect), window pixels.
    virtual void ComputeRect(VqRect* out);

    // Names the pair without touching the kit.
    void SetPair(VqKitText* text, VqItem* item);
    // Names the pair and gives the text a kit exclusion for the item: replaced when it has
    // one, else appended and, for an anchored container hosted by this text, attached to the
    // paragraph of its anchor (which then reads back from the kit). A text other than the main
    // text then grows to fit. Nothing in the kit when the text has no kit object.
    void Attach(VqKitText* text, VqItem* item);
    // Attach without a kit exclusion; else the rectangle again, and an unattached exclusion
    // of an anchored container attached to its stored anchor.
    void Update();
    // Marks the area as one whose pair is being decided again: the builder renews it in place
    // when the pair still excludes, and deletes it when not.
    void MarkForRenewal() { renewalPending_ = true; }
    bool IsRenewalPending() const { return renewalPending_; }
    // What deleting the area and attaching a new one for the same pair would leave, keeping
    // the kit exclusion's number: the rectangle again, attached to the paragraph of its anchor
    // (an anchored container hosted by this text) or to none, and a text other than the main
    // text grown to fit. Clears the renewal mark.
    void Renew();
    // Takes the kit exclusion out of the text (detached from its paragraph first).
    void RemoveFromText();
    // Takes the kit exclusion out and forgets the pair, so the area touches nothing more, also
    // in an operation of its own that is still running. Never raises.
    void Retire() noexcept;
    // The text changed at offset by count inserted bytes, or [start, end) deleted: an anchor
    // whose paragraph now begins elsewhere moves with it (document flag 0x80 is set).
    void TextInserted(int32_t offset, int32_t count);
    void TextDeleted(int32_t start, int32_t end);
    // The number (from 1) of the kit exclusion whose reference value is the item, 0 when there
    // is none; never raises.
    int32_t FindIndex();
    // The kit exclusion's rectangle in window pixels, or mapped into the item's outer
    // coordinates; empty without one.
    void GetRect(VqRect* out, bool inItemCoordinates);

    // The text and the item, null once gone (or never named).
    VqKitText* GetText() const { return text_.Get(); }
    VqItem* GetItem() const { return item_.Get(); }
    // The addresses the pair was named with; they stay after the objects are gone.
    VqKitText* TextKey() const { return textKey_; }
    VqItem* ItemKey() const { return itemKey_; }

private:
    // The item's vertical position when it is a container anchored to text and hosted by
    // text; else null.
    VqVerticalPositionAttribute* HostedAnchor(VqKitText* text, VqItem* item) const;
    // Moves the anchor to offset, attaches the area there again and redraws the text.
    void Reanchor(VqKitText* text, VqVerticalPositionAttribute* position, int32_t offset);

    VqKitTextRef text_;
    VqItem::VqItemRef item_;
    VqKitText* textKey_ = nullptr; // identity only, never dereferenced
    VqItem* itemKey_ = nullptr;    // identity only; the kit exclusion's reference value
    int32_t lastIndex_ = 0;        // the number FindIndex found last
    bool renewalPending_ = false;  // marked by the builder, not renewed yet
};
