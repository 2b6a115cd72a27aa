// The item's layout operations: its bounds family, the constraints that keep it inside its
// parent and around its children, the relayout from its rule and the chain of size requests.
#include "vq_item.h"

#include "vq_document.h"
#include "vq_item_change_log.h"
#include "vq_item_iterators.h"
#include "vq_layout_attributes.h"
#include "vq_numbers.h"

#include <algorithm>
#include <memory>

namespace {
int32_t Sum(int32_t a, int32_t b) {
    // Added in 64 bits, where two 32-bit values cannot overflow; 2147483647 + 1 then stays at
    // 2147483647 and does not wrap to a negative edge.
    return SaturateToInt32(static_cast<int64_t>(a) + b);
}

int32_t Difference(int32_t a, int32_t b) {
    return SaturateToInt32(static_cast<int64_t>(a) - b);
}

VqKeepAspectRatioAttribute* KeepAspect(const VqItem& item) {
    // Null when the item has no such attribute, so callers test the answer before use.
    return dynamic_cast<VqKeepAspectRatioAttribute*>(
        item.FindAttribute(VqKeepAspectRatioAttribute::kId));
}

// The parent's content rectangle and size limit.
void ParentArea(VqItem& parent, VqRect& content, VqPoint& limit) {
    VqRect bounds;
    parent.GetBounds(bounds);
    parent.GetContentRect(bounds, content);
    parent.GetSizeLimit(limit);
}
} // namespace

// ---- Bounds family ----

void VqItem::GetLayoutBounds(VqRect& out) {
    VqRect bounds;
    GetBounds(bounds);
    VqRect c;
    GetContentRect(bounds, c);
    VqPoint limit;
    GetSizeLimit(limit);
    VqPoint maximum;
    const int hasMaximum = GetMaximumSize(maximum);
    // A side that can grow is given its furthest reach, not its present one: with a limit of 1000,
    // a maximum of 400 gives 400, while 0 or 1200 gives 1000. A side that cannot grow keeps its
    // current content edge.
    if (GrowsHorizontally())
        c.right = hasMaximum && maximum.x > 0 && maximum.x < limit.x ? maximum.x : limit.x;
    if (GrowsVertically())
        c.bottom = hasMaximum && maximum.y > 0 && maximum.y < limit.y ? maximum.y : limit.y;
    GetOuterRect(c, out);
}

int VqItem::GrowsHorizontally() {
    // The constraints ask the parent this question to choose between its content edge (0) and its
    // size limit.
    return 0;
}

int VqItem::GrowsVertically() {
    return 0;
}

int VqItem::GetMaximumSize(VqPoint&) {
    // With 0 the point is left untouched, so callers must test the answer before they read it.
    return 0;
}

int VqItem::GetMinimumSize(VqPoint&) {
    return 0;
}

void VqItem::SetMaximumSize(const VqPoint&) {}

void VqItem::SetMinimumSize(const VqPoint&) {}

void VqItem::GetSizeLimit(VqPoint& out) const {
    out = VqPoint(kSizeLimit, kSizeLimit);
}

void VqItem::GetLocation(VqPoint& out) const {
    out = transform_.GetTranslation();
}

void VqItem::GetSize(VqPoint& out) const {
    out = size_;
}

// Bounds are not stored but put together from location and size on each call. They are in the
// parent's content space, which is why GetContentRect is needed to get the item's own.
void VqItem::GetBounds(VqRect& out) const {
    VqPoint location;
    VqPoint size;
    GetLocation(location);
    GetSize(size);
    out = VqRect(location.x, location.y, Sum(location.x, size.x), Sum(location.y, size.y));
}

void VqItem::GetFrameBounds(VqRect& out) const {
    GetBounds(out);
}

void VqItem::GetVisibleBounds(VqRect& out) const {
    GetBounds(out);
}

void VqItem::GetPaintBounds(VqRect& out) const {
    GetBounds(out);
}

// Converts from the parent's space to the item's own, then shifts a negative left or top edge to 0
// and keeps the extent: -5 to 95 becomes 0 to 100. The far edge is computed first because it needs
// the old near edge.
void VqItem::GetContentRect(const VqRect& rect, VqRect& out) const {
    out = transform_.UnmapRect(rect);
    if (out.left < 0) {
        out.right = Difference(out.right, out.left);
        out.left = 0;
    }
    if (out.top < 0) {
        out.bottom = Difference(out.bottom, out.top);
        out.top = 0;
    }
}

void VqItem::GetOuterRect(const VqRect& rect, VqRect& out) const {
    out = transform_.MapRect(rect);
}

int32_t VqItem::GetAnchorPosition() {
    return 0;
}

// ---- Constraints ----

void VqItem::ConstrainLocation(VqPoint& location, const VqPoint& size) {
    VqItem* parent = GetParent(0);
    if (!parent)
        return;
    VqRect p;
    VqPoint g;
    ParentArea(*parent, p, g);
    const int growsX = parent->GrowsHorizontally();
    const int growsY = parent->GrowsVertically();
    int32_t x = location.x;
    int32_t y = location.y;
    // Formed in 64 bits so that a far location plus a large size cannot wrap and pass the tests
    // below.
    const int64_t right = static_cast<int64_t>(x) + size.x;
    const int64_t bottom = static_cast<int64_t>(y) + size.y;
    // In a parent that does not grow, the item is pulled back to the content edge: with the edge
    // at 200, a width of 50 at x = 180 moves to 150. In a growing parent the size limit takes the
    // place of that edge.
    if (p.right < right && !growsX)
        x = Difference(p.right, size.x);
    if (growsX && g.x < right)
        x = Difference(g.x, size.x);
    if (p.bottom < bottom && !growsY)
        y = Difference(p.bottom, size.y);
    if (growsY && g.y < bottom)
        y = Difference(g.y, size.y);
    // The left and top edges are applied last and win: an item 300 wide in a content 200 wide
    // computes x = -100, is put at 0 and sticks out on the right.
    location = VqPoint(std::max(x, p.left), std::max(y, p.top));
}

// Raises the size to its minimum first and cuts it to the parent's room afterwards, so where the
// two conflict the parent wins and the result can be below the minimum.
void VqItem::ConstrainSize(VqPoint& size, const VqPoint& location, int holdChildren) {
    VqPoint m;
    if (holdChildren)
        GetChildrenRequiredSize(m);
    VqRect minimum;
    // The children's need is in content units and size is in the parent's, so it is mapped
    // outwards before comparing: at scale 2 a need of 30 asks for 60. Without holdChildren the
    // need is one unit each way.
    GetOuterRect(VqRect(0, 0, std::max(m.x, 1), std::max(m.y, 1)), minimum);
    size.x = std::max(size.x, minimum.Width());
    size.y = std::max(size.y, minimum.Height());
    VqItem* parent = GetParent(0);
    if (!parent)
        return;
    VqRect p;
    VqPoint g;
    ParentArea(*parent, p, g);
    int64_t w = size.x;
    int64_t h = size.y;
    const int growsX = parent->GrowsHorizontally();
    const int growsY = parent->GrowsVertically();
    // Leaves the room from the location to the edge: edge 200, location 150 and width 80 give 50.
    if (p.right < location.x + w && !growsX)
        w -= location.x + w - p.right;
    if (growsX && g.x < location.x + w)
        w -= location.x + w - g.x;
    // An item anchored to text may run past the bottom of a parent that does not grow; the size
    // limit of a growing parent still holds it.
    if (!IsAnchoredToText() && p.bottom < location.y + h && !growsY)
        h -= location.y + h - p.bottom;
    if (growsY && g.y < location.y + h)
        h -= location.y + h - g.y;
    size = VqPoint(SaturateToInt32(w), SaturateToInt32(h));
}

// Takes the largest need on each axis and not the sum, as each child's answer already includes the
// fixed parts of its own hints. It recurses through GetRequiredSize, and an item without children
// needs (0, 0).
void VqItem::GetChildrenRequiredSize(VqPoint& out) {
    out = VqPoint();
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        VqPoint required;
        child->GetRequiredSize(required);
        out.x = std::max(out.x, required.x);
        out.y = std::max(out.y, required.y);
    }
}

void VqItem::GetRequiredSize(VqPoint& out) {
    VqPoint children;
    GetChildrenRequiredSize(children);
    VqRect r;
    GetOuterRect(VqRect(0, 0, children.x, children.y), r);
    int32_t w = r.Width();
    int32_t h = r.Height();
    VqItem* parent = GetParent(0);
    if (parent) {
        const VqGeometryHint& left = geometry_->Left();
        const VqGeometryHint& right = geometry_->Right();
        const VqGeometryHint& top = geometry_->Top();
        const VqGeometryHint& bottom = geometry_->Bottom();
        VqKeepAspectRatioAttribute* keep = KeepAspect(*this);
        // A size hint settles the width alone, so the children's need and the aspect ratio are
        // passed over: fixed parts of 20 and 100 give 120.
        if (left.kind == VqGeometryHint::kSize || right.kind == VqGeometryHint::kSize) {
            w = Sum(left.GetFixedPart(), right.GetFixedPart());
        } else {
            if (keep)
                w = std::max(w, keep->WidthFromHeightHint(*this));
            // Otherwise the fixed parts come on top of the need: 80 with parts of 10 and 15 gives
            // 105.
            w = Sum(w, Sum(left.GetFixedPart(), right.GetFixedPart()));
        }
        if (top.kind == VqGeometryHint::kSize || bottom.kind == VqGeometryHint::kSize) {
            h = Sum(top.GetFixedPart(), bottom.GetFixedPart());
        } else {
            if (keep)
                h = std::max(h, keep->HeightFromWidthHint(*this));
            h = Sum(h, Sum(top.GetFixedPart(), bottom.GetFixedPart()));
        }
        // An anchored top also counts the item's current vertical offset, except directly under
        // the document. The cast is there because the document is itself an item and is compared
        // as one.
        if (top.kind == VqGeometryHint::kAnchored && static_cast<VqItem*>(GetDocument(0)) != parent)
            h = Sum(h, transform_.GetTranslation().y);
    }
    out = VqPoint(w, h);
}

void VqItem::ConstrainRect(const VqRect& rect, VqRect& out) {
    out = rect;
    VqKeepAspectRatioAttribute* keep = KeepAspect(*this);
    VqPoint proposed(rect.Width(), rect.Height());
    // An unchanged size returns early, so a plain move is not corrected. A zero side in the
    // current size also lets the rectangle through as it is.
    if (!keep || !keep->IsEnabled() || size_.x == 0 || size_.y == 0 || proposed == size_)
        return;
    keep->Constrain(proposed);
    // Centres the corrected size in the given rectangle: a 100 by 100 rectangle at the origin,
    // corrected to 100 by 50, is placed from top 25 to bottom 75.
    out.left = Sum(rect.left, (rect.Width() - proposed.x) / 2);
    out.top = Sum(rect.top, (rect.Height() - proposed.y) / 2);
    out.right = Sum(out.left, proposed.x);
    out.bottom = Sum(out.top, proposed.y);
}

// ---- Moving and resizing ----

int VqItem::OnLayoutChanged() {
    VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
    NotifyParent(event, 0);
    return 1;
}

// The common last step of moves and resizes; a null location or size leaves that part as it is. It
// constrains nothing for this item, so callers must do that first. The order matters: the new
// bounds are stored before the rule is updated from them and before the children are laid out in
// them.
void VqItem::MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                           int updateRule) {
    // Called before and after the change, so that both the area left behind and the new one are
    // repainted.
    if (invalidate)
        Invalidate(1, nullptr);
    geometryChanges_.fetch_add(1, std::memory_order_relaxed);
    VqItemChangeLog::Note(this);
    if (location)
        transform_.SetTranslation(*location);
    if (size) {
        VqRect bounds;
        // Measured before size_ changes: the ratio is taken from the new size only when none is
        // recorded or the item had no content area until now. Any other resize leaves the ratio
        // alone.
        GetBounds(bounds);
        VqRect content;
        GetContentRect(bounds, content);
        size_ = *size;
        if (VqKeepAspectRatioAttribute* keep = KeepAspect(*this)) {
            if (keep->GetRatio() == VqPoint() || content.IsEmpty())
                keep->SetRatio(*size);
        }
    }
    if (updateRule) {
        VqRect l;
        VqItem* parent = GetParent(0);
        if (parent) {
            VqRect parentBounds;
            parent->GetBounds(parentBounds);
            if (!parentBounds.IsEmpty())
                parent->GetContentRect(parentBounds, l);
        }
        // Without a parent, or while the parent is still empty, the rule is updated against an
        // unlimited area.
        if (l.IsEmpty()) {
            l.right = VqGeometry::kUnlimited;
            l.bottom = VqGeometry::kUnlimited;
        }
        // The same adjustment is made when hints are turned into bounds, so hints are written and
        // read against the same area.
        if (parent)
            parent->AdjustChildLayoutRect(l, this, 0);
        geometry_->UpdateFromBounds(*this, l);
    }
    // Children are placed relative to this item, so a move alone leaves them as they are and only
    // a size lays them out again.
    if (size && children_) {
        VqRect bounds;
        GetBounds(bounds);
        VqRect c;
        GetContentRect(bounds, c);
        ChildIterator it(this);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            if (updateRule) {
                if (auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
                        child->FindAttribute(VqVerticalPositionAttribute::kId)))
                    position->skipOnce = 1;
            }
            // Each child is laid out in its own part of the content (a text's column).
            VqRect area = c;
            AdjustChildLayoutRect(area, child, 0);
            VqRect placed;
            child->GetGeometry()->ComputeBounds(*child, area, placed);
            VqRect constrained;
            child->ConstrainRect(placed, constrained);
            // The recursion goes down through SetBounds and ends at a child whose size does not
            // change. With updateRule 0 the children are neither constrained nor given new hints.
            child->SetBounds(constrained, 0, updateRule);
        }
    }
    if (invalidate)
        Invalidate(0, nullptr);
}

int VqItem::AcceptGeometryHints(VqGeometryHint&, VqGeometryHint&, VqGeometryHint&,
                                VqGeometryHint&) {
    return 1;
}

void VqItem::AdjustChildLayoutRect(VqRect&, VqItem*, int32_t) {}

// Works backwards from the child: the rule tells what content area would give the child this size,
// and that area is mapped outwards to a size for this item. An answer of 1 makes RequestSize pass
// the request on to this item.
int VqItem::ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                           const VqRect* rect) {
    if (!child)
        return 0;
    VqRect inner;
    geometry_->ParentRectForChild(*this, *child, size.x, size.y, ignoreRelative, rect, inner);
    VqRect outer;
    GetOuterRect(inner, outer);
    answer = VqPoint(outer.Width(), outer.Height());
    return 1;
}

// The size stays the same, so the scale changes how much content fits: 100 wide at scale 2 holds
// 50 units. The children are not laid out again here.
void VqItem::SetScale(double sx, double sy, int invalidate) {
    if (invalidate)
        Invalidate(1, nullptr);
    transform_.SetScale(sx, sy);
    geometryChanges_.fetch_add(1, std::memory_order_relaxed);
    VqItemChangeLog::Note(this);
    if (invalidate)
        Invalidate(0, nullptr);
}

void VqItem::SetBounds(const VqRect& rect, int invalidate, int constrain) {
    VqPoint location = rect.TopLeft();
    VqPoint size(rect.Width(), rect.Height());
    const VqPoint currentLocation = transform_.GetTranslation();
    const VqPoint currentSize = size_;
    const VqPoint* passLocation = nullptr;
    const VqPoint* passSize = nullptr;
    // Only the parts that differ are passed on, so a plain move does not lay out the children
    // again.
    if (location != currentLocation) {
        if (constrain)
            ConstrainLocation(location, size);
        passLocation = &location;
    }
    // The size is fitted to the location as already corrected. In a fixed parent 200 wide, a new x
    // of 180 with a new width of 50 becomes x = 150 at full width; if only the width changed, x
    // stays at 180 and the width is cut to 20.
    if (size != currentSize) {
        if (constrain)
            ConstrainSize(size, location, 0);
        passSize = &size;
    }
    if (!constrain && !passLocation && !passSize)
        passLocation = &location;
    MoveAndResize(passLocation, passSize, invalidate, constrain);
}

void VqItem::SetLocation(const VqPoint& location, int invalidate, int constrain) {
    VqPoint l = location;
    if (constrain)
        ConstrainLocation(l, size_);
    MoveAndResize(&l, nullptr, invalidate, constrain);
}

void VqItem::SetSize(const VqPoint& size, int invalidate, int constrain) {
    VqPoint s = size;
    if (constrain)
        ConstrainSize(s, transform_.GetTranslation(), 0);
    MoveAndResize(nullptr, &s, invalidate, constrain);
}

void VqItem::MoveBy(const VqPoint& offset, int invalidate, int constrain) {
    // Returns before anything is repainted or noted as changed.
    if (offset == VqPoint())
        return;
    const VqPoint location = transform_.GetTranslation();
    SetLocation(VqPoint(Sum(location.x, offset.x), Sum(location.y, offset.y)), invalidate,
                constrain);
}

// The constrain flag also decides whether the hints are rewritten, as SetBounds hands it on as
// updateRule. With 0 the hints that gave this placement stay as they are.
void VqItem::PlaceInRect(const VqRect& rect, int invalidate, int constrain) {
    VqRect placed;
    geometry_->ComputeBounds(*this, rect, placed);
    VqRect constrained;
    ConstrainRect(placed, constrained);
    SetBounds(constrained, invalidate, constrain);
}

// Climbs the tree: while a parent accepts, the request becomes one for the parent's own size. The
// item where the climb ends is resized, and its layout pass brings the change back down to the
// children through their hints.
void VqItem::RequestSize(const VqPoint& size, int invalidate, int ignoreRelative,
                         const VqRect* rect) {
    SizeLockOverride unlocked(*this, 0);
    // A parent that takes no request may still answer the size it allows (a document cuts
    // its children at its limits); one that leaves the answer alone lets the size stand.
    VqPoint s = size;
    if (VqItem* parent = GetParent(0)) {
        VqPoint answer = size;
        if (parent->ResizeForChild(this, size, answer, ignoreRelative, rect)) {
            // The rectangle concerns this child only, so the next level gets null.
            parent->RequestSize(answer, invalidate, ignoreRelative, nullptr);
            return;
        }
        s = answer;
    }
    // With the ratio cleared, MoveAndResize records the new size as the ratio, so the requested
    // shape is not forced back to the old one.
    ResetAspectRatio();
    ConstrainSize(s, transform_.GetTranslation(), 0);
    MoveAndResize(nullptr, &s, invalidate, 1);
}

// Sets the size to itself: passing a size at all makes MoveAndResize lay out the children again,
// and updateRule 0 keeps the hints. The parent is then told, which MoveAndResize does not do
// itself.
void VqItem::RefreshLayout(int invalidate) {
    const VqPoint size = size_;
    MoveAndResize(nullptr, &size, invalidate, 0);
    VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
    NotifyParent(event, 0);
}

// ---- Layout rule ----

void VqItem::GetGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                              VqGeometryHint& bottom) const {
    geometry_->GetHints(left, top, right, bottom);
}

// Takes ownership without a relayout, so the bounds stay until the next layout. The item's own
// rule is turned away because deleting it would leave geometry_ pointing at freed memory.
void VqItem::AdoptGeometry(VqGeometry* rule) {
    if (!rule || rule == geometry_)
        return;
    delete geometry_;
    geometry_ = rule;
}

// Works on a copy, so the caller keeps its rule, and lays the item out at once, unlike
// AdoptGeometry.
void VqItem::SetGeometry(const VqGeometry* rule) {
    if (!rule)
        return;
    // Cloned before the old rule goes: the rule given may be this item's own.
    std::unique_ptr<VqGeometry> copy(rule->Clone());
    delete geometry_;
    geometry_ = copy.release();
    RelayoutFromHints(1);
}

void VqItem::SetGeometryHints(const VqGeometryHint& left, const VqGeometryHint& top,
                              const VqGeometryHint& right, const VqGeometryHint& bottom,
                              int invalidate, int relayout) {
    geometry_->SetHints(*this, left, top, right, bottom);
    if (relayout)
        RelayoutFromHints(invalidate);
}

void VqItem::SetGeometryHintValues(int32_t kind, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom, int invalidate, int relayout) {
    SetGeometryHints(VqGeometryHint(kind, left), VqGeometryHint(kind, top),
                     VqGeometryHint(kind, right), VqGeometryHint(kind, bottom), invalidate,
                     relayout);
}

void VqItem::ResolveGeometryHints(VqGeometryHint& left, VqGeometryHint& top, VqGeometryHint& right,
                                  VqGeometryHint& bottom) {
    geometry_->ResolveHints(*this, left, top, right, bottom);
}

// Goes from hints to bounds: the rule places the item in its parent's content area, or in its own
// when it has no parent, and SetBounds applies the constrained result.
void VqItem::RelayoutFromHints(int invalidate) {
    VqRect r;
    if (VqItem* parent = GetParent(0)) {
        VqRect parentBounds;
        parent->GetBounds(parentBounds);
        parent->GetContentRect(parentBounds, r);
        parent->AdjustChildLayoutRect(r, this, 0);
    } else {
        VqRect bounds;
        GetBounds(bounds);
        GetContentRect(bounds, r);
    }
    auto* position =
        dynamic_cast<VqVerticalPositionAttribute*>(FindAttribute(VqVerticalPositionAttribute::kId));
    // Made when missing, so that the flag can be set before the layout below.
    if (!position) {
        position = new VqVerticalPositionAttribute(-1);
        SetAttribute(position);
    }
    position->anchorOnLoad = 1;

    VqGeometryHint before[4];
    // Saved because SetBounds with constrain 1 rewrites the hints from the resulting bounds.
    geometry_->GetHints(before[0], before[1], before[2], before[3]);
    VqRect placed;
    geometry_->ComputeBounds(*this, r, placed);
    VqRect constrained;
    ConstrainRect(placed, constrained);
    SetBounds(constrained, invalidate, 1);

    // Rounding through pixels must not change a percentage.
    VqGeometryHint after[4];
    geometry_->GetHints(after[0], after[1], after[2], after[3]);
    // For example, 33 percent of 10 pixels may be placed at 3, which reads back as 30; the saved
    // 33 is put back. A hint that is no longer a percentage keeps its new value.
    for (int i = 0; i < 4; ++i) {
        if (before[i].kind == VqGeometryHint::kPercent && after[i].kind == VqGeometryHint::kPercent)
            after[i].value = before[i].value;
    }
    // The last 0 matters: asking for a relayout here would call this method again without end.
    SetGeometryHints(after[0], after[1], after[2], after[3], 0, 0);
    if (VqKeepAspectRatioAttribute* keep = KeepAspect(*this))
        keep->SetRatio(size_);
}

int VqItem::IsAnchoredToText() const {
    return geometry_->Top().kind == VqGeometryHint::kAnchored ? 1 : 0;
}

// While no ratio is recorded, the current size is answered in its place. The return value tells
// whether the ratio is enforced and is 0 without the attribute.
int32_t VqItem::GetAspectRatio(VqPoint* out) const {
    VqKeepAspectRatioAttribute* keep = KeepAspect(*this);
    if (out) {
        *out = keep ? keep->GetRatio() : size_;
        if (*out == VqPoint())
            *out = size_;
    }
    return keep ? keep->IsEnabled() : 0;
}

void VqItem::ResetAspectRatio() {
    // A zero ratio stands for none recorded; the next MoveAndResize that is given a size fills it
    // in.
    if (VqKeepAspectRatioAttribute* keep = KeepAspect(*this))
        keep->SetRatio(VqPoint());
}
