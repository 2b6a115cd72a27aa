// foContainer: construction, tree attachment, layout, anchoring, colours, clearing and the
// archive passes. Drawing, events and hit testing are in fo_container_drawing.cpp, property
// requests in fo_container_requests.cpp.
#include "fo_container.h"

#include "fo_document.h"
#include "vq_archive.h"
#include "vq_color_attributes.h"
#include "vq_command.h"
#include "vq_container_draw_tool.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_commands.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_live_items.h"
#include "vq_selection.h"
#include "vq_units.h"

#include <memory>
#include <vector>

namespace {} // namespace

// Each colour index has its own attribute id. An index outside the five answers 0, on which
// StoreColorAttribute does nothing and GetColor answers NO_COLOR.
int16_t ContainerColorAttributeId(int16_t index) {
    switch (index) {
    case foContainer::kFore:
        return VqForeColorAttribute::kId;
    case foContainer::kBack:
        return VqBackColorAttribute::kId;
    case foContainer::kHighlight:
        return VqHighlightColorAttribute::kId;
    case foContainer::kShadow:
        return VqShadowColorAttribute::kId;
    case foContainer::kFace:
        return VqFaceColorAttribute::kId;
    default:
        return 0;
    }
}

namespace {
// The caller owns the attribute it gets; an id outside the five answers null.
VqColorAttribute* NewColorAttribute(int16_t id) {
    switch (id) {
    case VqForeColorAttribute::kId:
        return new VqForeColorAttribute();
    case VqBackColorAttribute::kId:
        return new VqBackColorAttribute();
    case VqHighlightColorAttribute::kId:
        return new VqHighlightColorAttribute();
    case VqShadowColorAttribute::kId:
        return new VqShadowColorAttribute();
    case VqFaceColorAttribute::kId:
        return new VqFaceColorAttribute();
    default:
        return nullptr;
    }
}
} // namespace

foContainer::foContainer() = default;

// The draw tool is deliberately not among the copied members: each container deletes its own in
// the destructor, so a shared pointer would be deleted twice.
foContainer::foContainer(const foContainer& other)
    : VqItem(other), innerMargins_(other.innerMargins_), textStandoff_(other.textStandoff_),
      drawLevel_(other.drawLevel_) {}

foContainer::~foContainer() {
    // Children and the document's exclusions are dealt with first, while the container still has
    // its members. The draw tool is deleted after the try block, so it goes even when one of these
    // steps throws.
    try {
        DeleteChildren();
        if (foDocument* document = GetFoDocument())
            document->NotifyExclusionItemChanged(this, 6, 0, nullptr);
    } catch (...) {
        // A destructor never throws; the item goes all the same.
    }
    delete drawTool_;
    drawTool_ = nullptr;
}

// ---- Helpers ----

foDocument* foContainer::GetFoDocument() const {
    // Null both without a document and with one of another type, so callers must test the answer.
    return dynamic_cast<foDocument*>(GetDocument(0));
}

VqVerticalPositionAttribute* foContainer::GetVerticalPosition() const {
    return dynamic_cast<VqVerticalPositionAttribute*>(
        FindAttribute(VqVerticalPositionAttribute::kId));
}

bool foContainer::LayoutSuspended() const {
    foDocument* document = GetFoDocument();
    return document && document->HasFlag(foDocument::kLayoutSuspended);
}

int foContainer::DocumentReadOnly() const {
    VqDocument* document = GetDocument(0);
    return document && document->IsReadOnly() ? 1 : 0;
}

// The archive holds lengths in units, not pixels; the four length helpers convert on the way in
// and out, each axis by its own conversion.
int32_t foContainer::ReadLengthX(VqArchive& archive) const {
    return UnitsToPixelsX(archive.ReadVarInt(0));
}

int32_t foContainer::ReadLengthY(VqArchive& archive) const {
    return UnitsToPixelsY(archive.ReadVarInt(0));
}

void foContainer::WriteLengthX(VqArchive& archive, int32_t pixels) const {
    archive.WriteVarInt(PixelsToUnitsX(pixels), 0);
}

void foContainer::WriteLengthY(VqArchive& archive, int32_t pixels) const {
    archive.WriteVarInt(PixelsToUnitsY(pixels), 0);
}

VqItem* foContainer::GetFirstChild() const {
    VqItemList* children = GetChildList();
    return children ? children->GetHead() : nullptr;
}

// NO_COLOR removes the attribute rather than storing a value, so a later GetColor finds nothing
// and answers NO_COLOR again. Any other colour updates the attribute in place or adds a new one.
void foContainer::StoreColorAttribute(VqItem& item, int16_t attributeId, uint32_t color) {
    if (!attributeId)
        return;
    if (color == NO_COLOR) {
        item.DeleteAttribute(attributeId);
        return;
    }
    auto* attribute = dynamic_cast<VqColorAttribute*>(item.FindAttribute(attributeId));
    if (!attribute) {
        std::unique_ptr<VqColorAttribute> made(NewColorAttribute(attributeId));
        made->SetColorRef(color);
        // Until this release the smart pointer holds the new attribute, so a throw from
        // SetColorRef does not leak it; afterwards the item has it.
        item.SetAttribute(made.release());
        return;
    }
    attribute->SetColorRef(color);
}

// Fills style with a request for a single colour. With index kBack and kBackColor set in colors,
// requestMask becomes kBackColor, backColor takes the colour and the answer is true. An unknown
// index, or one whose bit is missing from colors, answers false and leaves style untouched.
bool foContainer::RequestStyleColor(ContainerStyle& style, int16_t index, uint32_t color,
                                    uint32_t colors) {
    static constexpr struct {
        int16_t index;
        uint32_t bit;
        uint32_t ContainerStyle::*field;
    } kColors[] = {
        {kFore, ContainerStyle::kForeColor, &ContainerStyle::foreColor},
        {kBack, ContainerStyle::kBackColor, &ContainerStyle::backColor},
        {kHighlight, ContainerStyle::kHighlightColor, &ContainerStyle::highlightColor},
        {kShadow, ContainerStyle::kShadowColor, &ContainerStyle::shadowColor},
        {kFace, ContainerStyle::kFaceColor, &ContainerStyle::faceColor},
    };
    for (const auto& entry : kColors) {
        if (entry.index != index)
            continue;
        if (!(colors & entry.bit))
            return false;
        // Assigned, not or-ed in: any bits the mask held before are dropped, so the style asks for
        // this colour alone.
        style.requestMask = entry.bit;
        style.*entry.field = color;
        return true;
    }
    return false;
}

// ---- Own slots ----

VqTList<VqKitText>* foContainer::GetChildTexts() {
    // The caller must delete the returned list, as ClearContents does by wrapping it. It is never
    // null, but it is empty when there are no attached child texts.
    auto texts = std::make_unique<VqTList<VqKitText>>(10);
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        auto* text = dynamic_cast<VqKitText*>(child);
        if (text && text->IsAttached())
            texts->Append(text);
    }
    return texts.release();
}

int foContainer::HasCaption() {
    return 0;
}

void foContainer::SetColor(int16_t index, uint32_t color) {
    StoreColorAttribute(*this, ContainerColorAttributeId(index), color);
    Invalidate(1, nullptr);
    if (foDocument* document = GetFoDocument()) {
        // Style info goes out only when this container is the whole selection; with several items
        // selected nothing is sent.
        if (document->GetSelection().IsOnlySelected(this))
            document->SendStyleInfo(this, 0);
    }
}

uint32_t foContainer::GetColor(int16_t index) {
    const int16_t id = ContainerColorAttributeId(index);
    auto* attribute = id ? dynamic_cast<VqColorAttribute*>(FindAttribute(id)) : nullptr;
    return attribute ? attribute->GetColorRef() : NO_COLOR;
}

void foContainer::ClearContents() {
    // Clearing a text may run code that changes the tree: the texts are held by their liveness,
    // and one that went or left this container meanwhile is skipped.
    VqLiveItems texts;
    {
        std::unique_ptr<VqTList<VqKitText>> list(GetChildTexts());
        VqTListIterator<VqKitText> it(*list);
        for (VqKitText* text = it.First(); text; text = it.Next())
            texts.Add(text);
    }
    // Stays false when every text was skipped, including when only texts marked isContainerText
    // were found; the children are then handled by the command below instead.
    bool cleared = false;
    for (size_t i = 0; i < texts.Count(); ++i) {
        auto* text = dynamic_cast<VqKitText*>(texts.At(i));
        if (!text || text->isContainerText || text->GetParent(0) != this)
            continue;
        text->ClearText(1);
        cleared = true;
    }
    if (!cleared && GetChildCount() > 0) {
        VqDocument* document = GetDocument(1);
        const VqItemList children = GetChildren();
        document->ExecuteCommand(
            GetItemCommands().NewOrphanItemCommand(this, nullptr, &children, 3));
    }
    Invalidate(1, nullptr);
}

void foContainer::SyncTextAreas() {}

void foContainer::GetExclusionRect(VqRect& out) const {
    out = exclusionRect_;
}

void foContainer::SetExclusionRect(const VqRect& rect) {
    exclusionRect_ = rect;
}

void foContainer::Reserved(int32_t, int32_t) {}

VqItem* foContainer::FindItemAtWindowPoint(VqWindow& window, const VqPoint& point) {
    // Answers the container itself or null; children are not searched here.
    return ContainsPoint(PointFromWindow(point, window)) ? this : nullptr;
}

int foContainer::IsLineItem() {
    return 0;
}

void foContainer::ApplyStyle(const ContainerStyle&) {}

void foContainer::GetStyle(ContainerStyle&) {}

void foContainer::GetDefaultStyle(ContainerStyle&) {}

void foContainer::LeaveExclusions() {
    if (foDocument* document = GetFoDocument())
        document->NotifyExclusionItemChanged(this, 6, 0, nullptr);
}

// Must run after a change of bounds and before GetWrapRect, which starts from the stored rectangle
// and not from the current bounds. The rectangle is kept in document coordinates.
void foContainer::UpdateExclusionRect() {
    VqRect bounds;
    GetBounds(bounds);
    SetExclusionRect(RectToDocument(bounds));
}

// Needs all of these: an exclusive document, this container selected or an ancestor of the
// selection, and a document that is neither read-only nor printing.
int foContainer::ShowsSelectionFeedback() {
    foDocument* document = GetFoDocument();
    if (!document || !document->IsExclusive())
        return 0;
    if (!document->GetSelection().IsSelectedOrAncestor(this))
        return 0;
    if (document->IsReadOnly() || document->HasFlag(foDocument::kPrinting))
        return 0;
    return 1;
}

// ---- Non-virtual operations ----

VqKitText* foContainer::FindHostText() {
    // The loop does not stop at the first text it meets, so the outermost one wins: a container in
    // text B, itself inside text A, is hosted by A. Only a container with no text above it falls
    // back to the document's main text.
    VqKitText* host = nullptr;
    for (VqItem* item = GetParent(0); item; item = item->GetParent(0)) {
        if (auto* text = dynamic_cast<VqKitText*>(item))
            host = text;
    }
    if (host)
        return host;
    if (foDocument* document = GetFoDocument())
        return document->GetMainText();
    return nullptr;
}

// Answers the rectangle the text must keep clear of, as if the container already had the given
// location and size; a null argument keeps the current value. Example: an exclusion rectangle of
// 10,10 to 110,60, moved to document point 30,40 and widened from 100 to 120, becomes 30,40 to
// 150,90. A standoff of 5 on each side then gives 25,35 to 155,95.
VqRect foContainer::GetWrapRect(const VqPoint* location, const VqPoint* size) {
    VqRect rect;
    GetExclusionRect(rect);
    if (location) {
        const VqPoint to = PointToDocument(*location);
        const VqPoint delta(to.x - rect.left, to.y - rect.top);
        rect = rect + delta;
    }
    if (size) {
        VqPoint current;
        GetSize(current);
        // Only the difference from the current size is added, so an exclusion rectangle that
        // differs from the item's bounds keeps that difference.
        rect.right += size->x - current.x;
        rect.bottom += size->y - current.y;
    }
    rect.left -= textStandoff_.left;
    rect.top -= textStandoff_.top;
    rect.right += textStandoff_.right;
    rect.bottom += textStandoff_.bottom;
    return rect;
}

// A nonzero inner picks the inner margins, otherwise the text standoff; extra is added on every
// side. With extra 1 and margins of 4, 0,0 to 100,50 becomes 5,5 to 95,45.
void foContainer::DeflateByMargins(VqRect& rect, int32_t extra, int inner) const {
    const Quad& q = inner ? innerMargins_ : textStandoff_;
    rect.left += extra + q.left;
    rect.top += extra + q.top;
    rect.right -= extra + q.right;
    rect.bottom -= extra + q.bottom;
    if (rect.right < 0)
        rect.right = rect.left + extra + 1;
    if (rect.bottom < 0)
        rect.bottom = rect.top + extra + 1;
}

// Moves the edges outward by the amounts DeflateByMargins moves them inward, so the same extra and
// inner must be passed to get the outer rectangle back: 5,5 to 95,45 returns to 0,0 to 100,50.
void foContainer::InflateByMargins(VqRect& rect, int32_t extra, int inner) const {
    const Quad& q = inner ? innerMargins_ : textStandoff_;
    rect.left -= extra + q.left;
    rect.top -= extra + q.top;
    rect.right += extra + q.right;
    rect.bottom += extra + q.bottom;
}

void foContainer::AutoScroll(const VqPoint& point) {
    foDocument* document = GetFoDocument();
    if (!document)
        return;
    int32_t width = 0;
    int32_t height = 0;
    document->GetViewSize(width, height);
    // Answers -1 near the far edge, 1 near the near edge and 0 between. The far edge is tested
    // first, so it wins in a view so small that the two bands overlap.
    auto step = [](int32_t v, int32_t extent) {
        if (v > extent - kAutoScrollEdge)
            return -1;
        if (v < kAutoScrollEdge)
            return 1;
        return 0;
    };
    const int32_t dx = step(point.x, width);
    const int32_t dy = step(point.y, height);
    if (dx || dy)
        document->ScrollTo(2, dx, dy);
}

// With create 0 this only looks and may answer null. The container keeps ownership of the tool
// until TakeDrawTool is called.
foContainerDrawTool* foContainer::GetDrawTool(int create) {
    if (!drawTool_ && create)
        drawTool_ = NewDrawTool();
    return drawTool_;
}

void foContainer::RestoreDrawLevel() {
    drawLevel_ = kDefaultDrawLevel;
    // The level is kept in the container and repeated in the tool; an existing tool must be told
    // of each change, but none is created for it.
    if (drawTool_)
        drawTool_->SetDrawLevel(drawLevel_);
}

// Ownership passes to the caller. The pointer is cleared so that the destructor does not delete
// the tool too, and a later GetDrawTool(1) makes a new one.
foContainerDrawTool* foContainer::TakeDrawTool() {
    foContainerDrawTool* tool = drawTool_;
    drawTool_ = nullptr;
    return tool;
}

// ---- Anchoring ----

void foContainer::AnchorToText(const VqPoint* location, const VqPoint* size, int invalidateText,
                               int force, int verticalMove) {
    VqVerticalPositionAttribute* position = GetVerticalPosition();
    // skipOnce swallows exactly one call: it is cleared here, and the next call anchors as usual.
    if (position && position->skipOnce) {
        position->skipOnce = 0;
        return;
    }
    if (!position) {
        // An anchor of -1 means not anchored yet, which MoveAndResize tests for. The attribute is
        // added before the host is looked up, so it stays even when there is no host.
        position = new VqVerticalPositionAttribute(-1);
        SetAttribute(position);
    }
    VqKitText* host = FindHostText();
    if (!host)
        return;
    // GetWrapRect reads the stored exclusion rectangle, so it is refreshed first.
    UpdateExclusionRect();
    VqRect wrap = GetWrapRect(location, size);
    VqDocument* document = GetDocument(0);
    if (VqWindow* window = document ? document->GetPaintWindow(0) : nullptr)
        wrap = document->RectToWindow(wrap, *window);

    // A host without kit object answers every point with 0; the offset it has is kept until
    // the host can be asked.
    const bool hostAnswers = host->IsAttached() != 0;
    // A pending reanchor counts as moved from the start, which skips both branches that ask the
    // host for an offset. An anchor of 120 thus stays 120, while the hints and the notice below
    // are still handled.
    int moved = position->reanchorPending;
    if (!moved && (force || verticalMove)) {
        if (hostAnswers)
            position->anchor = host->CharOffsetAtPoint(wrap.TopLeft());
        moved = 1;
    }
    if (!moved && position->anchorOnLoad) {
        // Unlike a real move, loading asks the host only when no offset was stored; a stored one
        // of 0 or more is kept.
        if (position->anchor < 0 && hostAnswers)
            position->anchor = host->CharOffsetAtPoint(wrap.TopLeft());
        moved = 1;
    }
    position->reanchorPending = 0;
    if (moved) {
        VqGeometryHint left, top, right, bottom;
        GetGeometryHints(left, top, right, bottom);
        // The top hint is the vertical offset and starts again from 0 after a move. It survives
        // only while a container that is not a line item is being anchored on load.
        if (!(position->anchorOnLoad && !IsLineItem()))
            top.value = 0;
        SetGeometryHints(left, top, right, bottom, 0, 0);
        if (foDocument* fo = GetFoDocument())
            fo->NotifyExclusionItemChanged(this, 1, 0, &wrap);
        // anchoringLoaded_ is set by ReanchorLoaded, so putting loaded containers back in place
        // does not invalidate the host's text for each one.
        if (invalidateText && !anchoringLoaded_)
            host->InvalidateRange(0, -1);
    }
    // The attribute may have been replaced meanwhile.
    if (VqVerticalPositionAttribute* current = GetVerticalPosition())
        current->anchorOnLoad = 0;
}

// Answers how far rect's top lies below the top of the paragraph at offset, never less than 0.
// With a paragraph from 200 to 240 and a rect top of 230 the answer is 30; a line item there gets
// 0, since it starts above the paragraph's bottom. A rect top of 190 also gives 0.
int32_t foContainer::GetAnchorOffset(VqKitText* text, int32_t offset, const VqRect& rect,
                                     int lineItem) {
    int32_t start = offset;
    int32_t end = offset + 1;
    text->ClampRange(start, end);
    text->GetParagraphRange(start, end);
    // An empty range has no paragraph to measure, so the character before is tried: a start of 57
    // is retried as 56 to 57. A start of 0 stays at 0, so it never turns negative.
    if (end <= start) {
        start = start > 0 ? start - 1 : 0;
        end = start + 1;
        text->ClampRange(start, end);
        text->GetParagraphRange(start, end);
    }
    const VqRect paragraph = text->GetTextRect(start, end);
    if (lineItem && rect.top < paragraph.bottom)
        return 0;
    const int32_t answer = rect.top - paragraph.top;
    return answer > 0 ? answer : 0;
}

int32_t foContainer::GetAnchorPosition() {
    VqKitText* host = FindHostText();
    if (!host)
        return 0;
    VqPoint location;
    VqPoint size;
    GetLocation(location);
    GetSize(size);
    VqRect wrap = GetWrapRect(&location, &size);
    VqDocument* document = GetDocument(0);
    if (VqWindow* window = document ? document->GetPaintWindow(0) : nullptr)
        wrap = document->RectToWindow(wrap, *window);
    // Asks one pixel below the top edge rather than on it. The rectangle is in window coordinates
    // by now if there is a paint window.
    const int32_t offset = host->CharOffsetAtPoint(VqPoint(wrap.left, wrap.top + 1));
    return GetAnchorOffset(host, offset, wrap, IsLineItem());
}

// ---- Layout ----

int foContainer::OnLayoutChanged() {
    // The rectangle is refreshed even while layout is suspended; only the notice to the document
    // is held back.
    UpdateExclusionRect();
    if (foDocument* document = GetFoDocument()) {
        if (!document->HasFlag(foDocument::kLayoutSuspended))
            document->NotifyExclusionItemChanged(this, 0, 0, nullptr);
    }
    return VqItem::OnLayoutChanged();
}

void foContainer::MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                                int updateRule) {
    foDocument* document = GetFoDocument();
    // Without a document there is no text to anchor to. The base class does the move, and the
    // one-time flags are cleared so that they do not affect a later move inside a document.
    if (!GetDocument(0)) {
        VqItem::MoveAndResize(location, size, invalidate, updateRule);
        if (VqVerticalPositionAttribute* position = GetVerticalPosition()) {
            position->reanchorPending = 0;
            position->anchorOnLoad = 0;
            position->skipOnce = 0;
        }
        return;
    }
    const bool suspended = document && document->HasFlag(foDocument::kLayoutSuspended);
    int verticalMove = 0;
    if (location) {
        VqPoint current;
        GetLocation(current);
        // Subtracted in 64 bits, since two far-apart 32-bit positions could overflow. A shift
        // within kVerticalMoveSlack either way does not count as a vertical move.
        const int64_t dy = static_cast<int64_t>(location->y) - current.y;
        verticalMove = dy > kVerticalMoveSlack || dy < -kVerticalMoveSlack;
        // Locks bind only calls with updateRule set, and not while layout is suspended. A locked
        // location or size is dropped on its own, so the other may still change.
        if (!suspended && updateRule && IsLocationLocked())
            location = nullptr;
    }
    if (size && !suspended && updateRule && IsSizeLocked())
        size = nullptr;
    // Anchoring comes before the base class moves the item, which is why the new location and size
    // are handed on: GetWrapRect works out the future rectangle from them.
    if (!suspended && IsAnchoredToText()) {
        VqVerticalPositionAttribute* position = GetVerticalPosition();
        const bool unanchored = position && position->anchor < 0;
        // A call with neither location nor size is a request to anchor again and is passed on as
        // force. A change of size alone keeps the anchor, unless the container has none yet.
        if ((location && updateRule) || (!location && !size) || unanchored)
            AnchorToText(location, size, updateRule, !location && !size, verticalMove);
    }
    VqItem::MoveAndResize(location, size, invalidate, updateRule);
    // The texts inside lay out in window pixels: they follow the move now, not at the next
    // paint, so what they place meanwhile stands where the container does.
    if (location)
        SyncTextAreas();
    if (!updateRule)
        UpdateExclusionRect();
    if (invalidate && GetPaintWindow(0)) {
        Invalidate(0, nullptr);
        if (document && !document->HasFlag(foDocument::kLayoutSuspended))
            document->InvalidateView(0);
    }
}

int32_t foContainer::SetHidden(int32_t hidden) {
    const int32_t old = VqItem::SetHidden(hidden);
    // Compared as on or off, so going from 1 to 2 is no change and sends nothing.
    if ((old != 0) == (hidden != 0))
        return old;
    if (foDocument* document = GetFoDocument()) {
        if (hidden) {
            document->NotifyExclusionItemChanged(this, 6, 0, nullptr);
        } else {
            VqRect bounds;
            GetBounds(bounds);
            document->NotifyExclusionItemChanged(this, 0, 0, &bounds);
            // A container shown again tells its parent that the layout changed; hiding sends only
            // the exclusion notice.
            VqItemEvent event(kEventLayoutChanged, nullptr, 0, 0);
            NotifyParent(event, 0);
        }
    }
    return old;
}

// ---- Tree ----

void foContainer::OnAttachedToParent() {
    // The base class goes first, then the layout change records the rectangle under the new parent
    // and reports it.
    VqItem::OnAttachedToParent();
    OnLayoutChanged();
}

void foContainer::OnDetachedFromParent() {
    VqItem::OnDetachedFromParent();
    LeaveExclusions();
}

void foContainer::OnDetachedFromDocument() {
    // Its saved location belongs to the document it was loaded into.
    waitsForHost_ = false;
    VqItem::OnDetachedFromDocument();
    Invalidate(1, nullptr);
    LeaveExclusions();
    if (VqKitText* host = FindHostText())
        host->Invalidate(0, nullptr);
}

void foContainer::OnAttachedToDocument() {
    VqItem* parent = GetParent(0);
    if (parent) {
        VqRect parentBounds;
        parent->GetBounds(parentBounds);
        VqRect content;
        parent->GetContentRect(parentBounds, content);
        // A line in a text of columns spans its own column, not the whole text: placed across
        // the text, its hints would be measured again against the column and lose its insets.
        parent->AdjustChildLayoutRect(content, this, 0);
        VqRect bounds;
        GetBounds(bounds);
        VqGeometryHint left, top, right, bottom;
        GetGeometryHints(left, top, right, bottom);
        // In a parent that can grow, content is widened to reach the container's own edge, so a
        // container with a size hint is not squeezed: content ending at 300 with bounds ending at
        // 350 is taken as 350. The vertical case below works alike.
        if (parent->GrowsHorizontally() &&
            (left.kind == VqGeometryHint::kSize || right.kind == VqGeometryHint::kSize))
            content.right = content.right > bounds.right ? content.right : bounds.right;
        if (parent->GrowsVertically() &&
            (top.kind == VqGeometryHint::kSize || bottom.kind == VqGeometryHint::kSize))
            content.bottom = content.bottom > bounds.bottom ? content.bottom : bounds.bottom;
        VqRect constrained;
        ConstrainRect(content, constrained);
        // The container is placed again only when its hints would give it other bounds than it
        // already has.
        if (!(constrained == bounds))
            PlaceInRect(content, 0, 0);
        if (!IsLineItem()) {
            VqPoint size;
            GetSize(size);
            RequestSize(size, 0, 0, nullptr);
        }
    }
    VqItem::OnAttachedToDocument();
    foDocument* document = GetFoDocument();
    parent = GetParent(0);
    // A container directly in the document or its main text is anchored again by a move without
    // arguments. One deeper down is set to its present location instead.
    if (parent && document &&
        (parent == document || parent == static_cast<VqItem*>(document->GetMainText()))) {
        MoveAndResize(nullptr, nullptr, 1, 1);
    } else if (parent) {
        VqPoint location;
        GetLocation(location);
        // An item anchored in a text that comes back with it (its frame put back) keeps its
        // anchor: the text may be shorter than where the item stood, and the clamped place
        // would read as a move to anchor it elsewhere.
        VqVerticalPositionAttribute* position = GetVerticalPosition();
        if (position && position->anchor >= 0 && IsAnchoredToText()) {
            // reanchorPending makes AnchorToText keep the offset, and anchorOnLoad makes it keep
            // the top hint; both are needed for the old place to survive.
            position->reanchorPending = 1;
            position->anchorOnLoad = 1;
        }
        SetLocation(location, 1, 1);
    }
    if (VqKitText* host = FindHostText())
        host->Invalidate(0, nullptr);
}

// ---- Notifications ----

void foContainer::SetDrawToolValue(int32_t value) {
    if (value == drawLevel_)
        return;
    drawLevel_ = value;
    if (drawTool_)
        drawTool_->SetDrawLevel(value);
    Invalidate(1, nullptr);
}

void foContainer::HandleNotification(VqItemEvent& event, int32_t kind) {
    VqItem::HandleNotification(event, kind);
    // The new draw level travels in wParam. SetDrawToolValue ignores an unchanged level, so
    // repeated notices do not repaint.
    if (event.message == kEventStreamChanged)
        SetDrawToolValue(static_cast<int32_t>(event.wParam));
}

// ---- Clipboard ----

int foContainer::RenderClipboardFormat(uint32_t format) {
    // Rendering may run code that changes the tree: the children are held by their liveness.
    VqLiveItems children;
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        children.Add(child);
    for (size_t i = 0; i < children.Count(); ++i) {
        VqItem* child = children.At(i);
        if (!child || child->GetParent(0) != this)
            continue;
        // The first child with a nonzero answer ends the search; 0 means that none rendered the
        // format.
        if (int answer = child->RenderClipboardFormat(format))
            return answer;
    }
    return 0;
}

void foContainer::GetClipboardFormats(VqDWordArray& formats) {
    // Only the first child is asked; the container's own formats count only when it has no
    // children.
    if (VqItem* first = GetFirstChild()) {
        first->GetClipboardFormats(formats);
        return;
    }
    VqItem::GetClipboardFormats(formats);
}

// ---- Archive passes ----

void foContainer::BeginArchive(VqArchive& archive) {
    VqItem::BeginArchive(archive);
    if (archive.IsLoading())
        return;
    if (VqVerticalPositionAttribute* position = GetVerticalPosition()) {
        // Saved so that ReanchorLoaded can start from it after loading. Containers not anchored to
        // text need no saved location.
        if (IsAnchoredToText())
            GetLocation(position->savedLocation);
    }
}

void foContainer::SerializeBody(VqArchive& archive, uint32_t version) {
    if (!archive.IsLoading()) {
        VqItem::SerializeBody(archive, version);
        return;
    }
    // Marks the layout as unresolved until ResolveLoadedLayout runs, from ResolveAfterLoad or,
    // failing that, from EndArchive.
    loadPending_ = true;
    if ((version & 0xFFFF) != 0)
        return;
    VqItem::SerializeBody(archive, 0);
    drawLevel_ = 0;
}

void foContainer::ResolveAfterLoad(VqArchive& archive) {
    if (!archive.IsLoading()) {
        VqItem::ResolveAfterLoad(archive);
        return;
    }
    OnLayoutChanged();
    VqItem::ResolveAfterLoad(archive);
    if (GetPaintWindow(0))
        Invalidate(1, nullptr);
    ResolveLoadedLayout(archive);
}

void foContainer::ReanchorLoaded() {
    VqVerticalPositionAttribute* position = GetVerticalPosition();
    if (!position || !IsAnchoredToText())
        return;
    position->reanchorPending = 1;
    position->anchorOnLoad = 1;
    // Must be reset on every way out, hence the catch block: left set, it would keep later moves
    // from invalidating the host's text.
    anchoringLoaded_ = true;
    try {
        SetLocation(position->savedLocation, 0, 1);
        // The saved location is restored first; this empty move then makes MoveAndResize ask for
        // anchoring at that place.
        MoveAndResize(nullptr, nullptr, 0, 0);
    } catch (...) {
        anchoringLoaded_ = false;
        throw;
    }
    anchoringLoaded_ = false;
}

void foContainer::ResolveLoadedLayout(VqArchive&) {
    // Cleared before resolving, so EndArchive does not resolve the same load a second time.
    loadPending_ = false;
    ResolveAnchoring();
}

void foContainer::ResolveAnchoring() {
    VqKitText* host = FindHostText();
    const bool anchored = GetVerticalPosition() && IsAnchoredToText();
    // A host whose content is still arriving would clamp the anchor to the text it has so far:
    // the container waits for its content as it waits for a host without a kit object.
    const bool filling = host && host->IsAttached() && host->IsAwaitingContent();
    // Only containers that depend on the host's text wait. With a host still filling, nothing more
    // is done now. With an unattached host the container is placed with the offset it has and
    // stays marked, to be resolved again later.
    waitsForHost_ = host && (!host->IsAttached() || filling) && (anchored || IsLineItem());
    if (waitsForHost_ && filling)
        return;
    ReanchorLoaded();
    if (IsLineItem() && !waitsForHost_) {
        // With fewer than two columns there is no separate column to fit, so the line item keeps
        // its place.
        if (host && host->GetColumns() >= 2) {
            VqRect hostBounds;
            host->GetBounds(hostBounds);
            VqRect content;
            host->GetContentRect(hostBounds, content);
            host->AdjustChildLayoutRect(content, this, 0);
            PlaceInRect(content, 0, 0);
        }
    }
}

void foContainer::ResolveWaitingContainers(VqKitText& host) {
    if (!host.IsAttached())
        return;
    // The main text hosts the containers of the whole document, any other text those below it.
    VqItem* root = &host;
    foDocument* document = host.GetFoDocument();
    if (document && document->GetMainText() == &host)
        root = document;
    // Found first, resolved after: placing a container sends notices that may change the tree.
    VqLiveItems waiting;
    // An explicit stack, so the depth of the tree does not use up the call stack.
    std::vector<VqItem*> pending{root};
    while (!pending.empty()) {
        VqItem* item = pending.back();
        pending.pop_back();
        auto* container = dynamic_cast<foContainer*>(item);
        // The walk may pass through other texts, whose containers can have another host; comparing
        // the host leaves those out.
        if (container && container->waitsForHost_ && container->FindHostText() == &host)
            waiting.Add(container);
        ChildIterator it(item);
        for (VqItem* child = it.First(); child; child = it.Next())
            pending.push_back(child);
    }
    for (size_t i = 0; i < waiting.Count(); ++i) {
        auto* container = static_cast<foContainer*>(waiting.At(i));
        // Tested again because resolving an earlier container may have settled this one, moved it
        // under another host or removed it.
        if (container && container->waitsForHost_ && container->FindHostText() == &host)
            container->ResolveAnchoring();
    }
}

void foContainer::EndArchive(VqArchive& archive) {
    if (!archive.IsLoading()) {
        VqItem::EndArchive(archive);
        return;
    }
    // Loading set the level to 0 in SerializeBody; the default is put back here and passed to any
    // existing tool.
    RestoreDrawLevel();
    if (loadPending_)
        ResolveLoadedLayout(archive);
    if (archive.GetKind() == 1) {
        VqItem::EndArchive(archive);
        return;
    }
    OnLayoutChanged();
    VqItem::EndArchive(archive);
    if (GetPaintWindow(0))
        Invalidate(1, nullptr);
}

// ---- AttributeSetAside ----

AttributeSetAside::AttributeSetAside(VqItem& item, int16_t id, bool active) : item_(item) {
    // When inactive, nothing is detached, held_ stays empty and the destructor has nothing to put
    // back.
    if (active)
        held_ = item_.DetachAttribute(id);
}

// Puts the attribute back at the end of the scope, also when the scope is left by an exception.
// The item must therefore outlive this object.
AttributeSetAside::~AttributeSetAside() {
    if (!held_)
        return;
    try {
        item_.SetAttribute(held_);
    } catch (...) {
        // Only a refused allocation gets here; the attribute cannot be kept.
        delete held_;
    }
}
