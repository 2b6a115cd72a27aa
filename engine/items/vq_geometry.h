// VqGeometry: an item's layout rule, four edge hints in the order left, top, right, bottom.
//
// The default rule is left (1, 0), top (1, 0), right (3, 0), bottom (3, 0); the rule made from a
// rectangle is left (1, left), top (1, top), right (3, width), bottom (3, height). An item owns
// its rule and lays itself out through it.
//
// Rectangles R passed to the operations are the area the parent gives the item, in the item's
// outer coordinates. Direction arguments are +1 for left and top edges (measured inward from
// R's left or top) and -1 for right and bottom edges. An empty R stands for an area of 32000 by
// 32000 wherever the operations say so. Every double-to-integer step truncates toward zero and
// saturates at the 32-bit limits.
#pragma once

#include "vq_exception_aware.h"
#include "vq_geometry_hint.h"
#include "vq_point.h"
#include "vq_rect.h"

class VqArchive;
class VqItem;
class VqTransform;

class VqGeometry : public VqExceptionAware {
public:
    // The extent that stands for an unlimited area.
    static constexpr int32_t kUnlimited = 32000;
    // The largest anchored offset FitHintPair lets through.
    static constexpr int32_t kMaxAnchorOffset = 800;

    enum NudgeDirection : int32_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

    // The default rule.
    VqGeometry();
    // The rule that places an item at the rectangle.
    explicit VqGeometry(const VqRect& bounds);
    VqGeometry(const VqGeometryHint& left, const VqGeometryHint& top, const VqGeometryHint& right,
               const VqGeometryHint& bottom);
    // Copies kind, value and flag of the four hints.
    VqGeometry(const VqGeometry&) = default;
    VqGeometry& operator=(const VqGeometry&) = default;

    // Slot 0.
    ~VqGeometry() override = default;
    // Slot 1: a new copy owned by the caller.
    virtual VqGeometry* Clone() const;
    // Slot 2: copies the four hints (a hint that is this rule's own is left alone), then
    // Normalize.
    virtual void SetHints(VqItem& item, const VqGeometryHint& left, const VqGeometryHint& top,
                          const VqGeometryHint& right, const VqGeometryHint& bottom);
    // Slot 3: copies the four hints out.
    virtual void GetHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                          VqGeometryHint& bottom) const;
    // Slot 4: fills in the values below 0 of four hints a caller passes, from the item's
    // current bounds inside its parent's content rectangle.
    virtual void ResolveHints(VqItem& item, VqGeometryHint& left, VqGeometryHint& top,
                              VqGeometryHint& right, VqGeometryHint& bottom) const;
    // Slot 5: moves the rule one step (direction: NudgeDirection); 1 when allowed, else 0 and
    // the rule is unchanged.
    virtual int Nudge(VqItem& item, int32_t direction, int32_t step);
    // Slot 6: the item's size grown by step along the direction's axis (a negative step
    // shrinks), the other side following a kept aspect ratio. 1.
    virtual int ResizeStep(VqItem& item, int32_t direction, int32_t step, VqPoint& size) const;
    // Slot 7: the item's bounds inside R.
    virtual void ComputeBounds(VqItem& item, const VqRect& r, VqRect& out) const;
    // Slot 8: re-derives the hint values from the item's bounds inside R; 0 when the item
    // refuses the hints, else the item's OnLayoutChanged.
    virtual int UpdateFromBounds(VqItem& item, const VqRect& r);
    // Slot 9: the parent's inner rectangle that lets child take the size (width, height); rect
    // null: the parent's content rectangle.
    virtual void ParentRectForChild(VqItem& parent, VqItem& child, int32_t width, int32_t height,
                                    int ignoreRelative, const VqRect* rect, VqRect& out) const;
    // Slot 10: writes or reads the layout-rule record of the item (see
    // vq_geometry_archive.cpp); size and transform are the item's own.
    virtual void Serialize(VqArchive& archive, VqItem& item, VqPoint& size, VqTransform& transform);
    // Slot 11: the location of a read item and, when size is (0, 0), its size.
    virtual void ComputeLocationAfterLoad(VqItem& item, VqPoint& location, VqPoint& size) const;
    // Slot 12: makes the rule consistent (no two size hints on an axis, anchoring only on the
    // top, values inside the item's size limit and not negative).
    virtual void Normalize(VqItem& item);
    // Slot 13: shrinks a and b so their fixed parts fit limit; 1 when changed.
    virtual int FitHintPair(VqGeometryHint& a, VqGeometryHint& b, int32_t limit) const;
    // Slot 14: one edge position p from its hint; 0 for size and anchored hints.
    virtual int EdgePosition(int32_t base, int32_t extent, int32_t direction,
                             const VqGeometryHint& hint, const VqGeometryHint& other,
                             int32_t& p) const;
    // Slot 15: hint's value from an edge; 0 (hint unchanged) for size and anchored hints. A
    // percent hint against an extent of 0 or less gets 0.
    virtual int HintFromEdge(int32_t edge, int32_t base, int32_t extent, int32_t direction,
                             VqGeometryHint& hint, const VqGeometryHint& other) const;
    // Slot 16: keeps two opposite hints of one kind from overlapping.
    virtual void LimitHintPair(VqGeometryHint& a, VqGeometryHint& b, int32_t extent) const;
    // Slot 17: one hint value after a nudge by delta; -1 when the edge would leave a parent that
    // does not grow.
    virtual int32_t NudgeValue(const VqGeometryHint& hint, int32_t delta, int32_t edge,
                               int32_t limit, int32_t extent, int32_t direction, int grows) const;

    const VqGeometryHint& Left() const { return left_; }
    const VqGeometryHint& Top() const { return top_; }
    const VqGeometryHint& Right() const { return right_; }
    const VqGeometryHint& Bottom() const { return bottom_; }

private:
    VqGeometryHint left_;
    VqGeometryHint top_;
    VqGeometryHint right_;
    VqGeometryHint bottom_;
};
