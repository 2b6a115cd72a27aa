// The layout-rule record of an item: geometry flags, the scale (a document's own, when not 1.0),
// the size (items that keep their aspect ratio, and documents), the four hint values. Lengths
// are stored in 1/864 inch, percent values unchanged.
//
// Geometry flags: bits 0-1 bottom kind code, 2-3 right, 4-5 top, 6-7 left (codes 0 absolute,
// 1 percent, 2 size, 3 anchored); bit 8 size present; bit 9 scale present; bit 10 the anchored
// top hint's flag.
#include "vq_archive.h"
#include "vq_document.h"
#include "vq_exception.h"
#include "vq_geometry.h"
#include "vq_item.h"
#include "vq_layout_attributes.h"

#include <cmath>
#include <memory>

namespace {
constexpr int32_t kSizePresent = 0x100;
constexpr int32_t kScalePresent = 0x200;
constexpr int32_t kAnchorFlag = 0x400;

// Stored codes are the kind values less one, so kinds 1 to 4 fit in two bits. A kind outside that
// range is written as absolute.
int32_t CodeOf(int32_t kind) {
    return kind >= VqGeometryHint::kAbsolute && kind <= VqGeometryHint::kAnchored ? kind - 1 : 0;
}

// The mask lets callers pass the shifted flags directly, with the higher bits still in place.
int32_t KindOf(int32_t code) {
    switch (code & 3) {
    case 1:
        return VqGeometryHint::kPercent;
    case 2:
        return VqGeometryHint::kSize;
    case 3:
        return VqGeometryHint::kAnchored;
    default:
        return VqGeometryHint::kAbsolute;
    }
}

// True for an item that is the document itself, as opposed to one contained in it.
bool IsOwnDocument(const VqItem& item) {
    return static_cast<const VqItem*>(item.GetDocument(0)) == &item;
}

// A stored scale must be usable: 0, infinity and NaN would break every mapping back.
double CheckedScale(double scale) {
    // Negative scales pass; a rejected value ends the read with an exception, before it reaches
    // the transform.
    if (scale == 0.0 || !std::isfinite(scale))
        throw VqCorruptArchive();
    return scale;
}
} // namespace

// Writing and reading must keep the same order: flags, optional scale pair, optional size pair,
// then left, top, right, bottom. The flags come first because the reader learns from them which
// optional parts follow.
void VqGeometry::Serialize(VqArchive& archive, VqItem& item, VqPoint& size,
                           VqTransform& transform) {
    if (!archive.IsLoading()) {
        int32_t flags = 0;
        auto* keep = dynamic_cast<VqKeepAspectRatioAttribute*>(
            item.FindAttribute(VqKeepAspectRatioAttribute::kId));
        const bool ownDocument = IsOwnDocument(item);
        // For an item that is not a document, the size bit also tells the reader to restore the
        // aspect ratio attribute, so it is set only while that attribute is enabled.
        if ((keep && keep->IsEnabled()) || ownDocument)
            flags |= kSizePresent;
        if (top_.kind == VqGeometryHint::kAnchored && top_.flag)
            flags |= kAnchorFlag;
        double sx = 1.0;
        double sy = 1.0;
        transform.GetScale(sx, sy);
        // Only a document stores a scale. Other items take theirs from the document on reading, so
        // nothing is written for them.
        if (ownDocument && (sx != 1.0 || sy != 1.0))
            flags |= kScalePresent;
        // The default rule has codes 0, 0, 2, 2 for left, top, right and bottom, giving 2 << 2 | 2
        // = 10.
        flags |= CodeOf(left_.kind) << 6 | CodeOf(top_.kind) << 4 | CodeOf(right_.kind) << 2 |
                 CodeOf(bottom_.kind);
        archive.WriteVarInt(flags, 0);
        if (flags & kScalePresent) {
            archive.WriteFloat(sx);
            archive.WriteFloat(sy);
        }
        if (flags & kSizePresent) {
            archive.WriteVarInt(item.PixelsToUnitsX(size.x), 0);
            archive.WriteVarInt(item.PixelsToUnitsY(size.y), 0);
        }
        archive.WriteVarInt(
            left_.kind == VqGeometryHint::kPercent ? left_.value : item.PixelsToUnitsX(left_.value),
            0);
        archive.WriteVarInt(top_.kind == VqGeometryHint::kPercent ? top_.value
                                                                  : item.PixelsToUnitsY(top_.value),
                            0);
        archive.WriteVarInt(right_.kind == VqGeometryHint::kPercent
                                ? right_.value
                                : item.PixelsToUnitsX(right_.value),
                            0);
        archive.WriteVarInt(bottom_.kind == VqGeometryHint::kPercent
                                ? bottom_.value
                                : item.PixelsToUnitsY(bottom_.value),
                            0);
        return;
    }

    const int32_t flags = archive.ReadVarInt(0);
    if (flags & kScalePresent) {
        const double sx = CheckedScale(archive.ReadFloat());
        const double sy = CheckedScale(archive.ReadFloat());
        transform.SetScale(sx, sy);
    } else if (VqDocument* document = item.GetDocument(0)) {
        // A contained item copies scale and translation from its document, so the document's
        // transform has to be in place before its items are read. A document without a stored
        // scale keeps the transform it was given.
        if (static_cast<VqItem*>(document) != &item) {
            double sx = 1.0;
            double sy = 1.0;
            document->GetTransform().GetScale(sx, sy);
            transform.SetScale(sx, sy);
            transform.SetTranslation(document->GetTransform().GetTranslation());
        }
    }
    if (flags & kSizePresent) {
        const int32_t w = archive.ReadVarInt(0);
        const int32_t h = archive.ReadVarInt(0);
        size = VqPoint(item.UnitsToPixelsX(w), item.UnitsToPixelsY(h));
        // The attribute is rebuilt from the stored size, which becomes its reference size.
        // Documents store a size for their own sake and get no attribute.
        if (!dynamic_cast<VqDocument*>(&item))
            item.SetAttribute(new VqKeepAspectRatioAttribute(1, size));
    } else {
        // A zero size tells ComputeLocationAfterLoad to take the size from the computed bounds.
        size = VqPoint();
    }
    // Kinds are set before values because the kind decides whether a number is a length to convert
    // or a percentage to keep. Flags of 10 give absolute left and top, and size for right and
    // bottom.
    left_ = VqGeometryHint(KindOf(flags >> 6), 0);
    top_ = VqGeometryHint(KindOf(flags >> 4), 0, flags & kAnchorFlag ? 1 : 0);
    right_ = VqGeometryHint(KindOf(flags >> 2), 0);
    bottom_ = VqGeometryHint(KindOf(flags), 0);
    const int32_t left = archive.ReadVarInt(0);
    const int32_t top = archive.ReadVarInt(0);
    const int32_t right = archive.ReadVarInt(0);
    const int32_t bottom = archive.ReadVarInt(0);
    left_.value = left_.kind == VqGeometryHint::kPercent ? left : item.UnitsToPixelsX(left);
    top_.value = top_.kind == VqGeometryHint::kPercent ? top : item.UnitsToPixelsY(top);
    right_.value = right_.kind == VqGeometryHint::kPercent ? right : item.UnitsToPixelsX(right);
    bottom_.value = bottom_.kind == VqGeometryHint::kPercent ? bottom : item.UnitsToPixelsY(bottom);
    // Sent last, when the four hints are complete. Normalize is not called on this path, so the
    // values stay as read and converted.
    VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
    item.NotifyParent(event, 0);
}
