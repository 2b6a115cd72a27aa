// VqFrameContainer geometry: the caption rectangle and its layout, the border width, content
// and outer rectangles, paint bounds, region, required size and the constraints that keep the
// caption inside the parent.
#include "vq_frame_container.h"

#include "fo_document.h"
#include "vq_selection.h"
#include "vq_units.h"

#include <algorithm>

namespace {
// Values below 0 become 0 and values above limit become limit, so the narrowing to 32 bits loses
// nothing as long as limit itself fits.
int32_t Saturate(int64_t v, int64_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit));
}
} // namespace

// The mapping to document coordinates happens before the early return, so a caller that gets 0
// still has a converted frame, while caption is left untouched. LayoutText relies on this for a
// frame without a caption.
int VqFrameContainer::GetCaptionRect(VqRect& caption, VqRect& frame) {
    frame = RectToDocument(frame);
    VqKitText* text = embeddedText_.Get();
    const int32_t position = GetCaptionPosition();
    if (position == 3 || !text)
        return 0;
    const int32_t gap = GetCumulativeScale();
    VqPoint size;
    text->GetSize(size);
    caption.left = frame.left;
    caption.right = frame.right;
    // Position 1 puts the caption below; any value other than 1 and 3 puts it above. With a frame
    // bottom of 200, a gap of 1 and a text height of 30, the caption spans 201 to 231 and the
    // frame's bottom becomes 231.
    if (position == 1) {
        caption.top = frame.bottom + gap;
        caption.bottom = caption.top + size.y;
        frame.bottom = caption.bottom;
    } else {
        caption.bottom = frame.top - gap;
        caption.top = caption.bottom - size.y;
        frame.top = caption.top;
    }
    return 1;
}

void VqFrameContainer::LayoutText(int invalidate) {
    VqRect frame;
    GetBounds(frame);
    VqRect caption;
    if (GetCaptionRect(caption, frame)) {
        VqKitText* text = embeddedText_.Get();
        text->SetBounds(text->RectFromDocument(caption), invalidate, 1);
    }
    // The exclusion area is the frame grown by its caption, so text flowing around the frame keeps
    // clear of both. It is stored even while layout is suspended; just the notification is held
    // back then.
    SetExclusionRect(frame);
    if (foDocument* document = GetFoDocument()) {
        if (!document->HasFlag(foDocument::kLayoutSuspended))
            document->NotifyExclusionItemChanged(this, 0, 0, nullptr);
    }
}

// The style comes from GetStyle, so a frame without a border attribute is measured with the
// creation defaults.
int32_t VqFrameContainer::GetBorderWidth(VqRect* rect, int rectGiven, int32_t direction) const {
    ContainerStyle style;
    const_cast<VqFrameContainer*>(this)->GetStyle(style);
    const int32_t units = PointsToUnits(style.thickness);
    // A thickness that rounds to no pixels still counts as 1. The larger of the two axes is used
    // for all sides, and in 64 bits, so the products below cannot overflow.
    const int32_t px = std::max(UnitsToPixelsX(units), 1);
    const int32_t py = std::max(UnitsToPixelsY(units), 1);
    const int64_t d = std::max(px, py);
    const int64_t limit = kSizeLimit;
    int32_t width = 0;
    if (style.borderSides != 0) {
        // With d = 1, kinds 2 and 3 give 2, kinds 4 to 7 give 4, 4, 3 and 3. For the remaining
        // kinds, lines and the gaps between them are equally wide: 3 lines at d = 2 give 2 * 5 =
        // 10, and a line count of 0 turns negative and saturates to 0.
        switch (style.borderKind) {
        case 2:
        case 3:
            width = Saturate(d + 1, limit);
            break;
        case 4:
        case 5:
            width = d < 3 ? 4 : Saturate(d + 2, limit);
            break;
        case 6:
            width = Saturate(d + 2, limit);
            break;
        case 7:
            width = Saturate(3 * d, limit);
            break;
        default:
            // Computed in 64 bits: a count or thickness from a file must not overflow.
            width = Saturate(d * (2 * static_cast<int64_t>(style.lineCount) - 1), limit);
            break;
        }
    }
    if (!rect)
        return width;
    if (!rectGiven)
        GetBounds(*rect);
    // Kind 7 is lopsided: at d = 2 the left and top edges move by 2, the right and bottom edges by
    // 6. The border is then already taken off or added, so the margin call gets a width of 0.
    if (style.borderKind == 7 && style.borderSides != 0) {
        const int32_t near = Saturate(d, limit);
        const int32_t far = Saturate(d + 2 * d, limit);
        rect->left += direction * near;
        rect->top += direction * near;
        rect->right -= direction * far;
        rect->bottom -= direction * far;
        if (direction > 0)
            DeflateByMargins(*rect, 0, 1);
        else
            InflateByMargins(*rect, 0, 1);
        return width;
    }
    // A frame without border sides arrives here with width 0, and its inner margins still count.
    if (direction > 0)
        DeflateByMargins(*rect, width, 1);
    else
        InflateByMargins(*rect, width, 1);
    return width;
}

void VqFrameContainer::GetContentRect(const VqRect& rect, VqRect& out) const {
    foContainer::GetContentRect(rect, out);
    GetBorderWidth(&out, 1, 1);
    out.left = std::max(out.left, 0);
    out.top = std::max(out.top, 0);
}

void VqFrameContainer::GetOuterRect(const VqRect& rect, VqRect& out) const {
    foContainer::GetOuterRect(rect, out);
    GetBorderWidth(&out, 1, -1);
    out.left = std::max(out.left, 0);
    out.top = std::max(out.top, 0);
}

// A selected frame paints one scale unit beyond its bounds on each side. The caption is not a
// child, so its selection has to be asked for separately. A read-only document keeps the plain
// bounds.
void VqFrameContainer::GetPaintBounds(VqRect& out) const {
    GetBounds(out);
    VqDocument* document = GetDocument(0);
    if (!document || document->IsReadOnly())
        return;
    auto* self = const_cast<VqFrameContainer*>(this);
    VqSelection& selection = document->GetSelection();
    bool selected = selection.IsSelectedOrAncestor(self);
    VqKitText* text = embeddedText_.Get();
    if (!selected && text && self->HasCaption())
        selected = selection.IsSelectedOrAncestor(text);
    if (!selected)
        return;
    const int32_t grow = GetCumulativeScale();
    out = VqRect(out.left - grow, out.top - grow, out.right + grow, out.bottom + grow);
}

void VqFrameContainer::GetRegion(VqRegion& region) {
    foContainer::GetRegion(region);
    VqKitText* text = embeddedText_.Get();
    if (!text || GetCaptionPosition() == 3)
        return;
    VqRect bounds;
    text->GetBounds(bounds);
    // The text's bounds pass through document coordinates because text and frame may use different
    // local ones.
    region.Unite(VqRegion(RectFromDocument(text->RectToDocument(bounds))));
}

void VqFrameContainer::GetRequiredSize(VqPoint& out) {
    foContainer::GetRequiredSize(out);
    VqKitText* text = embeddedText_.Get();
    if (!text)
        return;
    VqGeometryHint left, top, right, bottom;
    GetGeometryHints(left, top, right, bottom);
    const int32_t position = GetCaptionPosition();
    // When the edge on the caption's side is absolute, the container's own answer stands and no
    // room for the caption is added.
    if (position == 2 && top.kind == VqGeometryHint::kAbsolute)
        return;
    if (position == 1 && bottom.kind == VqGeometryHint::kAbsolute)
        return;
    VqRect caption;
    text->GetBounds(caption);
    if (position == 1 && top.kind == VqGeometryHint::kPercent) {
        out.y = caption.bottom;
        return;
    }
    // Required height 100, scale 1 and a caption of height 30 give 131. The sum is formed in 64
    // bits and capped at kSizeLimit.
    const int64_t grown = static_cast<int64_t>(out.y) + GetCumulativeScale() + caption.Height();
    out.y = static_cast<int32_t>(std::min<int64_t>(grown, kSizeLimit));
}

void VqFrameContainer::ConstrainByCaption(int32_t& value, const VqPoint& location,
                                          const VqPoint& size) {
    // value is a reference to location.y or size.y of the caller's own point, so location and size
    // must be read before value is written at the end.
    VqItem* parent = GetParent(0);
    if (!parent)
        return;
    VqRect frame(location.x, location.y, location.x + size.x, location.y + size.y);
    VqRect caption;
    if (!GetCaptionRect(caption, frame))
        return;
    VqRect parentBounds;
    parent->GetBounds(parentBounds);
    VqRect content;
    parent->GetContentRect(parentBounds, content);
    VqPoint limit;
    parent->GetSizeLimit(limit);
    VqGeometryHint left, top, right, bottom;
    GetGeometryHints(left, top, right, bottom);
    const bool grows = parent->GrowsVertically() != 0;
    // A frame with a fixed top and a height of its own may push a growing parent further down, so
    // running past the content's bottom is not corrected here; the parent's size limit still
    // applies below.
    const bool growing =
        grows && (top.kind == VqGeometryHint::kAbsolute || top.kind == VqGeometryHint::kAnchored) &&
        bottom.kind == VqGeometryHint::kSize;
    int64_t delta = 0;
    // A caption ending at 520 in a content area ending at 500 gives -20. The corrections add up,
    // so one call can apply several.
    if (caption.bottom > content.bottom && !growing)
        delta += static_cast<int64_t>(content.bottom) - caption.bottom;
    if (grows && limit.y < caption.bottom)
        delta += static_cast<int64_t>(limit.y) - caption.bottom;
    if (caption.top < content.top)
        delta += static_cast<int64_t>(content.top) - caption.top;
    value = static_cast<int32_t>(std::clamp<int64_t>(value + delta,
                                                     -static_cast<int64_t>(kSizeLimit) * 4,
                                                     static_cast<int64_t>(kSizeLimit) * 4));
}

void VqFrameContainer::ConstrainLocation(VqPoint& location, const VqPoint& size) {
    // The caption's correction comes first, so the container's own rules have the last word on the
    // result.
    ConstrainByCaption(location.y, location, size);
    foContainer::ConstrainLocation(location, size);
}

void VqFrameContainer::ConstrainSize(VqPoint& size, const VqPoint& location, int holdChildren) {
    ConstrainByCaption(size.y, location, size);
    foContainer::ConstrainSize(size, location, holdChildren);
}
