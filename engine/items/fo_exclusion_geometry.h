// The geometry that exclusion areas share: where an item's exclusion lies in a text, how its
// text wrap widens it, and which parts of a text's page are still free of other items.
//
// Rectangles handed to and taken from the kit are window pixels of the text's document (its
// document coordinates while the document has no paint window).
// Threads: the user-interface thread.
#pragma once

#include "pgkit.h"
#include "vq_item.h"
#include "vq_rect.h"
#include "vq_region.h"

class VqKitText;

// The rectangle item keeps text of text away from: a container's flow rectangle grown by its
// text standoff, any other item's bounds, in the text's window pixels, then widened by the
// item's text wrap (ConstrainToWrapRule). VqNullObject when the text is in no document.
void ComputeExclusionRect(VqRect* out, VqItem* item, VqKitText* text);

// Widens rect by item's text wrap (attribute 60: 2 both ways to the limits, 3 to the right
// limit, 4 to the left limit, else unchanged) when some part of rect lies in the text's free
// region; limits are the kit's page area, or the column rect's corners lie in.
void ConstrainToWrapRule(VqKitText* text, VqRect* rect, VqItem* item);

// free: the text's page area with its bounds, minus taken; taken: what other items hold of it
// (for the main text the document's other containers, else the text's other kit exclusions).
// leaveOut is the item whose own area does not count. Both regions end empty for a text
// without a kit object. With clip, only what meets clip is gathered into taken, which leaves
// every answer about clip as it would be without it.
void ComputeWrapRegions(VqKitText* text, VqItem* leaveOut, VqRegion& free, VqRegion& taken,
                        const VqRect* clip = nullptr);

// The item's attribute of class A (found by A's id), or null.
template <class A> A* FindItemAttribute(const VqItem& item);

// Conversions between the engine's and the kit's rectangles.
inline KitRect ToKitRect(const VqRect& r) {
    return KitRect{r.top, r.left, r.bottom, r.right};
}
inline VqRect FromKitRect(const KitRect& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}
// Whether two rectangles share an area.
inline bool RectsMeet(const VqRect& a, const VqRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// The kit object of a text, or 0 without one; never raises.
KitRef KitObjectOf(const VqKitText* text);
// The bounds of the text's page area (its columns' union); empty without a kit object.
VqRect KitPageBounds(const VqKitText* text);

template <class A> A* FindItemAttribute(const VqItem& item) {
    return dynamic_cast<A*>(item.FindAttribute(A::kId));
}
