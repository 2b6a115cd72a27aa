// The engine document's size model and layout: the size rules, the main text inside the
// margins, the children's size requests and placement bounds, and the size events.
//
// The document's size follows its content (the children's extent, the main text's height with
// vertical growth, the margins) within the limits the host sets: a set size fixes a direction,
// the view and the minimum widen it, the maximum narrows it but never below the children. No
// side exceeds 8188; a cut is reported with event 606.
#include "fo_document.h"

#include "fo_document_alive.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_selection.h"

#include <algorithm>
#include <cstdint>

namespace {
constexpr int16_t kEventExtent = 600;
constexpr int16_t kEventNoExtent = 601;
constexpr int16_t kEventSizeCut = 606;

int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The rectangle a size covers in the document's own coordinates.
VqRect LocalRect(const VqPoint& size) {
    return VqRect(0, 0, size.x, size.y);
}

VqPoint BoundsSize(const VqWindow& window) {
    const VqRect bounds = window.Bounds();
    return VqPoint(bounds.Width(), bounds.Height());
}

// One direction of the size rules.
int32_t ClampSide(int32_t value, int32_t set, int32_t view, int32_t minimum, int32_t maximum,
                  int32_t calculated) {
    // In a fixed direction the view, the minimum and the maximum play no part, yet larger content
    // still wins: with a set size of 400, 300 becomes 400 and 500 stays 500.
    if (set != 0)
        return std::max(value, set);
    // The maximum is applied last, so it also cuts what the view or minimum widened. Value 300,
    // view 800, maximum 600 and calculated 650 give 650, since the calculated extent is the floor
    // of the cut.
    value = std::max(value, view);
    value = std::max(value, minimum);
    if (maximum > 0 && value > maximum)
        value = std::max(maximum, calculated);
    return value;
}

// Whether any child of the item has its top anchored to text.
bool AnyChildAnchored(const VqItem& item) {
    VqItemList* children = item.GetChildList();
    if (!children)
        return false;
    VqItemListIterator it(children);
    for (VqItem* child = it.First(); child; child = it.Next())
        if (child->IsAnchoredToText())
            return true;
    return false;
}

// The main text places itself inside rect (its rule keeps the margins) when that moves it.
void FitMainText(VqKitText& main, const VqRect& rect, int redraw, int resyncOtherwise) {
    // The constrained rectangle only serves the comparison; PlaceInRect is given the full one. If
    // nothing would move, the placement is saved and resyncOtherwise decides whether the areas are
    // synchronised instead.
    VqRect constrained;
    main.ConstrainRect(rect, constrained);
    VqRect bounds;
    main.GetBounds(bounds);
    if (constrained != bounds)
        main.PlaceInRect(rect, redraw, 0);
    else if (resyncOtherwise)
        main.SyncAreaBounds(1);
}
} // namespace

// ---- Size values ----

void foDocument::SetDocumentSize(int32_t width, int32_t height) {
    // Zero leaves a direction unset. Both values must be stored before UpdateLayout, whose size
    // rules read them.
    documentWidth_ = width;
    documentHeight_ = height;
    UpdateLayout(nullptr, 1, 0);
}

int foDocument::GetFormSize(int32_t& width, int32_t& height) const {
    width = formWidth_;
    height = formHeight_;
    return width != 0 || height != 0 ? 1 : 0;
}

// Only stores the values; NotifyDocumentSize reads them the next time it runs.
void foDocument::SetFormSize(int32_t width, int32_t height) {
    formWidth_ = width;
    formHeight_ = height;
}

int foDocument::GetMaximumSize(VqPoint& out) {
    out = VqPoint(maxWidth_, maxHeight_);
    return maxWidth_ != 0 || maxHeight_ != 0 ? 1 : 0;
}

int foDocument::GetMinimumSize(VqPoint& out) {
    out = VqPoint(minWidth_, minHeight_);
    return minWidth_ != 0 || minHeight_ != 0 ? 1 : 0;
}

void foDocument::SetMaximumSize(const VqPoint& size) {
    maxWidth_ = size.x;
    maxHeight_ = size.y;
    VqPoint current;
    GetSize(current);
    VqPoint cut = current;
    // Only a document that exceeds the new maximum is resized; otherwise just the scroll ranges
    // are brought up to date.
    if (maxWidth_ > 0 && maxWidth_ < cut.x)
        cut.x = maxWidth_;
    if (maxHeight_ != 0 && maxHeight_ < cut.y)
        cut.y = maxHeight_;
    // Layout can reach the host, which may delete the document. The guard must exist before such a
    // call, and no member may be touched afterwards until it has been asked. The other methods
    // here follow the same pattern.
    DocumentAlive alive(this);
    if (cut != current) {
        SetSize(cut, 1, 0);
        if (!alive())
            return;
    }
    UpdateScrollRanges(0);
}

void foDocument::SetMinimumSize(const VqPoint& size) {
    minWidth_ = size.x;
    minHeight_ = size.y;
    VqPoint current;
    GetSize(current);
    // This only widens: 300 x 200 with a minimum of 400 x 100 becomes 400 x 200, and lowering the
    // minimum later does not shrink the document here.
    current.x = std::max(current.x, minWidth_);
    current.y = std::max(current.y, minHeight_);
    SetSize(current, 1, 0);
}

void foDocument::GetSize(VqPoint& out) const {
    VqItem::GetSize(out);
}

void foDocument::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The margins are stored first because the main text's constrained rectangle depends on them.
    marginLeft_ = left;
    marginTop_ = top;
    marginRight_ = right;
    marginBottom_ = bottom;
    DocumentAlive alive(this);
    if (VqKitText* main = GetMainText()) {
        VqPoint size;
        GetSize(size);
        VqRect constrained;
        main->ConstrainRect(LocalRect(size), constrained);
        main->SetBounds(constrained, 1, 0);
        if (!alive())
            return;
        main->SetScrollMargins(VqPoint(right, bottom));
    }
    RefreshLayout(1);
    if (!alive())
        return;
    // The margins are part of the content size, so the document itself may have to change too.
    RecalculateSize();
}

// ---- Size rules ----

void foDocument::ClampSize(VqPoint& size, const VqPoint* view) {
    const VqPoint v = view ? *view : BoundsSize(*GetWindow(1));
    int32_t calculatedWidth = 0;
    int32_t calculatedHeight = 0;
    GetLastReportedSize(calculatedWidth, calculatedHeight);
    size.x = ClampSide(size.x, documentWidth_, v.x, minWidth_, maxWidth_, calculatedWidth);
    size.y = ClampSide(size.y, documentHeight_, v.y, minHeight_, maxHeight_, calculatedHeight);
    // Applied after all the other rules, so even a set size or a minimum of 9000 ends at 8188.
    if (size.x <= kSizeLimit && size.y <= kSizeLimit)
        return;
    size.x = std::min(size.x, kSizeLimit);
    size.y = std::min(size.y, kSizeLimit);
    // In the edit state the size is cut just the same, only without telling the host.
    if (!IsEditStateSet())
        NotifyHost(kEventSizeCut, nullptr);
}

int32_t foDocument::GetColumnBandHeight() {
    VqWindow* window = GetWindow(0);
    if (!window)
        return 0;
    int32_t calculatedWidth = 0;
    int32_t calculatedHeight = 0;
    GetLastReportedSize(calculatedWidth, calculatedHeight);
    // Starts from 0 instead of the content's height, so the result depends on the set size, window
    // and limits; the calculated height enters only when the maximum cuts.
    const int32_t height = std::min(ClampSide(0, documentHeight_, BoundsSize(*window).y, minHeight_,
                                              maxHeight_, calculatedHeight),
                                    kSizeLimit);
    const int64_t margins = static_cast<int64_t>(marginTop_) + marginBottom_;
    // With a height of 600 and margins of 20 and 30 the band is 550. Margins that would use up the
    // whole height are ignored, so they never make the band zero or negative.
    return margins < height ? Saturate(height - margins) : height;
}

// Works out the size the document should have without setting it; with no window that is the
// current size. ClampSize at the end may notify the host, so callers check that the document still
// exists before going on.
VqPoint foDocument::ComputeContentSize(const VqPoint* view, int32_t paginate) {
    VqPoint size;
    VqWindow* window = GetWindow(0);
    if (!window) {
        GetSize(size);
        return size;
    }
    GetLastReportedSize(size.x, size.y);
    const int64_t marginsY = static_cast<int64_t>(marginTop_) + marginBottom_;
    if (GrowsVertically()) {
        int64_t limit = 0;
        if (VqKitText* main = GetMainText()) {
            const VqPoint windowTopLeft = window->RawBounds().TopLeft();
            const KitRef object = main->GetKitObject();
            // While layout is suspended the caller's wish to paginate is dropped, so measuring
            // does not start pagination inside a running pass.
            if (object)
                limit = pgTotalTextHeight(object, HasFlag(kLayoutSuspended) ? 0 : paginate);
            // Items anchored in the text lie in its own child list.
            if (VqItemList* anchored = main->GetChildList()) {
                VqItemListIterator it(anchored);
                bool any = false;
                VqRect all;
                for (VqItem* child = it.First(); child; child = it.Next()) {
                    VqRect bounds;
                    child->GetBounds(bounds);
                    // The first child's bounds seed the union, so that a default rectangle does
                    // not count as an item.
                    if (!any)
                        all = bounds;
                    else
                        all.Union(bounds);
                    any = true;
                }
                // An item hanging below the last line still makes the document grow: text 200 high
                // with an item ending at 260 gives 260 when the window's top is 0.
                if (any)
                    limit = std::max<int64_t>(limit,
                                              static_cast<int64_t>(all.bottom) + windowTopLeft.y);
            }
            // Children of the document anchored to the text are not in the main text's list. The
            // bottom of the text's exclusion area accounts for them.
            if (object && AnyChildAnchored(*this)) {
                pgPtr<KitObjectHead> head(object, 0, 0);
                if (KitObjectHead* h = head.Use(); h && h->exclusionArea) {
                    KitRect shape{};
                    pgShapeBounds(h->exclusionArea, &shape);
                    limit = std::max<int64_t>(limit, shape.bottom);
                }
            }
        }
        // Takes the larger of the children's extent and the text with its margins: extent 150,
        // margins 20 and 30 and limit 260 give 310.
        size.y = std::max(size.y, Saturate(marginsY + limit));
    } else {
        size.y = std::max(size.y, Saturate(marginsY));
    }
    // The text's width is not asked for; only the children's extent and the side margins count
    // before the limits apply.
    size.x = std::max(size.x, Saturate(static_cast<int64_t>(marginLeft_) + marginRight_));
    ClampSize(size, view);
    return size;
}

void foDocument::GetLayoutSize(int32_t& width, int32_t& height) {
    // A view of zero keeps the window from widening the answer.
    const VqPoint zero;
    DocumentAlive alive(this);
    VqPoint size = ComputeContentSize(&zero, 0);
    width = size.x;
    height = size.y;
    if (!alive() || documentHeight_ != 0)
        return;
    VqPoint current;
    GetSize(current);
    // Without a set height the answer never exceeds the current one: 700 computed for a document
    // 500 high is reported as 500.
    height = std::min(height, current.y);
}

void foDocument::RecalculateSize() {
    if (!GetExclusionManager())
        return;
    // Under a hold the request is only noted, so any number of them cost one recalculation when
    // ReleaseLayout drops the last hold.
    if (layoutHolds_ > 0) {
        layoutWaiting_ = true;
        return;
    }
    // The calculation still goes ahead, but FinishTextLayout has to repeat it once the layout is
    // over.
    if (HasFlag(kLayoutSuspended))
        sizeAskedInLayout_ = true;
    UpdateContentExtent();
    DocumentAlive alive(this);
    const VqPoint size = ComputeContentSize(nullptr, 1);
    if (!alive())
        return;
    VqPoint current;
    GetSize(current);
    // An unchanged size stops here, sparing the resize and the scroll update.
    if (size == current)
        return;
    SetSize(size, 1, 0);
    if (alive())
        UpdateScrollRanges(0);
}

void foDocument::FinishTextLayout() {
    // While layout is still suspended the mark is kept, so a later call can do the work.
    if (!sizeAskedInLayout_ || HasFlag(kLayoutSuspended))
        return;
    // The size taken amid the layout read the text's height half laid out.
    sizeAskedInLayout_ = false;
    RecalculateSize();
}

// Holds nest, and only the release that brings the count to zero acts. A surplus release does not
// drive the count negative.
void foDocument::ReleaseLayout() {
    if (layoutHolds_ > 0)
        --layoutHolds_;
    if (layoutHolds_ > 0)
        return;
    DocumentAlive alive(this);
    // Each mark is cleared before its work runs, so a request noted meanwhile is not lost. The
    // size comes before the redraw, which then shows the new size.
    if (layoutWaiting_) {
        layoutWaiting_ = false;
        RecalculateSize();
        if (!alive())
            return;
    }
    if (redrawWaiting_) {
        redrawWaiting_ = false;
        InvalidateView(0);
    }
}

// Works in two steps because the text's height depends on the room it gets: the main text is first
// fitted into the size the limits allow, then the content is measured and the document set to the
// result.
void foDocument::UpdateLayout(const VqPoint* view, int32_t redraw, int32_t force) {
    VqWindow* window = GetWindow(0);
    if (!window)
        return;
    DocumentAlive alive(this);
    const VqPoint v = view ? *view : BoundsSize(*window);
    VqPoint size;
    ClampSize(size, &v);
    if (!alive())
        return;
    VqKitText* main = GetMainText();
    if (main) {
        FitMainText(*main, LocalRect(size), 0, force);
        if (!alive())
            return;
    }
    size = ComputeContentSize(&v, 1);
    if (!alive())
        return;
    VqPoint current;
    GetSize(current);
    const bool changed = size != current;
    if (force || changed) {
        // Fetched again because the host may have removed the text while the content was being
        // measured.
        main = GetMainText();
        if (force && main) {
            main->InvalidateRange(0, -1);
            main->Invalidate(0, nullptr);
        }
        SetSize(size, redraw, 0);
        if (!alive())
            return;
        if (changed) {
            // The new size can reflow the text and carry anchored children along, so the height is
            // measured once more. It may only grow: at 500, content of 560 gives 560, while 450
            // changes nothing.
            if (AnyChildAnchored(*this)) {
                const VqPoint zero;
                const VqPoint content = ComputeContentSize(&zero, 1);
                if (!alive())
                    return;
                GetSize(current);
                if (content.y > current.y)
                    SetSize(VqPoint(current.x, content.y), redraw, 0);
                if (!alive())
                    return;
            }
        } else if ((main = GetMainText()) != nullptr) {
            // Forced without a change of size, so the text's areas are synchronised explicitly.
            main->SyncAreaBounds(1);
        }
    } else {
        // Nothing moved: the main text only follows the document, and redraws itself.
        if (main) {
            GetSize(current);
            FitMainText(*main, LocalRect(current), redraw, 1);
            if (!alive())
                return;
        }
        // The main text was already given the redraw request, so the whole view is not invalidated
        // as well.
        redraw = 0;
    }
    UpdateScrollRanges(0);
    if (alive() && redraw)
        InvalidateView(0);
}

// ---- Item layout ----

void foDocument::MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                               int updateRule) {
    // Fitting the main text can lead back here; such a nested call is dropped. The second flag
    // makes PlaceAttachedExclusionItem do nothing until this method returns.
    if (HasFlag(kResizing))
        return;
    LiveFlagJanitor busy(this, kResizing | kHitTesting, 1);
    DocumentAlive alive(this);
    if (size) {
        if (VqKitText* main = GetMainText()) {
            // The main text is fitted to the coming size before the document takes it on.
            FitMainText(*main, LocalRect(*size), 0, 0);
            if (!alive())
                return;
        }
    }
    VqItem::MoveAndResize(location, size, invalidate, updateRule);
    if (location && alive())
        SyncContainerTexts();
}

int foDocument::ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int,
                               const VqRect*) {
    // The result is passed back in answer, which starts as the requested size and is then cut; the
    // return value is 0 on each path.
    answer = size;
    if (!child)
        return 0;
    VqPoint area;
    GetSize(area);
    VqRect bounds;
    child->GetBounds(bounds);
    const int64_t right = static_cast<int64_t>(bounds.left) + size.x;
    const int64_t bottom = static_cast<int64_t>(bounds.top) + size.y;
    bool cut = false;
    const int growsX = GrowsHorizontally();
    const int growsY = GrowsVertically();
    if (!(growsX && growsY)) {
        // A direction that can grow is not cut to the document. In one that cannot, a child at 250
        // asking for 200 in a document 400 wide gets 150.
        if (!growsX && right > area.x) {
            answer.x = Saturate(static_cast<int64_t>(area.x) - bounds.left);
            cut = true;
        }
        if (!growsY && bottom > area.y) {
            answer.y = Saturate(static_cast<int64_t>(area.y) - bounds.top);
            cut = true;
        }
    }
    // This limit holds for growing directions too: a child whose top is at 8000 asking for 300
    // gets 188.
    if (bottom > kSizeLimit) {
        answer.y = Saturate(static_cast<int64_t>(kSizeLimit) - bounds.top);
        cut = true;
    }
    if (right > kSizeLimit) {
        answer.x = Saturate(static_cast<int64_t>(kSizeLimit) - bounds.left);
        cut = true;
    }
    if (!cut)
        return 0;
    // Cutting one side would distort a child that keeps its aspect ratio, so the ratio is applied
    // again. If none is recorded yet, the child's current size becomes the ratio.
    if (auto* keep = dynamic_cast<VqKeepAspectRatioAttribute*>(
            child->FindAttribute(VqKeepAspectRatioAttribute::kId))) {
        if (keep->GetRatio() == VqPoint()) {
            VqPoint current;
            child->GetSize(current);
            keep->SetRatio(current);
        }
        keep->Constrain(answer);
    }
    return 0;
}

void foDocument::GetLayoutBounds(VqRect& out) {
    VqPoint size;
    GetSize(size);
    out = LocalRect(size);
    // A growing direction opens up to the size limit only if each selected item is placed by its
    // near edge and a size. One item with other hints keeps it at the current size; an empty
    // selection leaves it open.
    bool allHorizontal = true;
    bool allVertical = true;
    VqItemListIterator it(&GetSelection().GetItemList());
    for (VqItem* item = it.First(); item; item = it.Next()) {
        VqGeometryHint left, top, right, bottom;
        item->GetGeometryHints(left, top, right, bottom);
        if (left.kind != VqGeometryHint::kAbsolute || right.kind != VqGeometryHint::kSize)
            allHorizontal = false;
        if ((top.kind != VqGeometryHint::kAbsolute && top.kind != VqGeometryHint::kAnchored) ||
            bottom.kind != VqGeometryHint::kSize)
            allVertical = false;
    }
    int32_t calculatedWidth = 0;
    int32_t calculatedHeight = 0;
    GetLastReportedSize(calculatedWidth, calculatedHeight);
    if (!GrowsHorizontally()) {
        if (documentWidth_ != 0)
            out.right = documentWidth_;
        else if (maxWidth_ != 0)
            out.right = maxWidth_;
        // The bound never falls below the children's extent: a set width of 400 with a calculated
        // 450 gives 450.
        out.right = std::max(out.right, calculatedWidth);
    } else if (allHorizontal) {
        out.right = kSizeLimit;
    }
    if (!GrowsVertically()) {
        if (documentHeight_ != 0)
            out.bottom = documentHeight_;
        else if (maxHeight_ != 0)
            out.bottom = maxHeight_;
        out.bottom = std::max(out.bottom, calculatedHeight);
    } else if (allVertical) {
        out.bottom = kSizeLimit;
    }
}

// ---- Host events ----

int32_t foDocument::NotifyDocumentSize() {
    // The form size takes precedence over the document size and is reported from the document's
    // location; the document size is reported from the origin. With neither set, the host is told
    // there is no extent.
    if (formWidth_ != 0 || formHeight_ != 0) {
        VqPoint location;
        GetLocation(location);
        VqRect extent(location.x, location.y,
                      Saturate(static_cast<int64_t>(location.x) + formWidth_),
                      Saturate(static_cast<int64_t>(location.y) + formHeight_));
        return NotifyHost(kEventExtent, &extent);
    }
    if (documentWidth_ != 0 || documentHeight_ != 0) {
        // Keeps the edges in order for negative values too: a width of -300 gives an extent from
        // -300 to 0.
        VqRect extent(std::min(0, documentWidth_), std::min(0, documentHeight_),
                      std::max(0, documentWidth_), std::max(0, documentHeight_));
        return NotifyHost(kEventExtent, &extent);
    }
    return NotifyHost(kEventNoExtent, nullptr);
}
