#include "fo_exclusion_geometry.h"

#include "fo_container.h"
#include "fo_document.h"
#include "fo_exclusion_builder.h"
#include "fo_exclusion_manager.h"
#include "vq_container_attributes.h"
#include "vq_item_iterators.h"
#include "vq_kit_text.h"
#include "vq_window.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

foDocument* FoDocumentOf(const VqItem* item) {
    return dynamic_cast<foDocument*>(item->GetDocument(0));
}

bool IsMainText(VqKitText* text) {
    foDocument* document = FoDocumentOf(text);
    return document && document->GetMainText() == text;
}

// The rectangles of the text's page shape, one per column, in order.
std::vector<VqRect> PageColumns(const VqKitText* text) {
    std::vector<VqRect> columns;
    KitRef object = KitObjectOf(text);
    if (!object)
        return columns;
    auto* head = static_cast<KitObjectHead*>(UseMemory(object));
    if (!head)
        return columns;
    const KitRef shape = head->pageArea;
    UnuseMemory(object);
    const auto* rects = static_cast<const KitRect*>(UseMemory(shape));
    if (!rects)
        return columns;
    const size_t count = static_cast<size_t>(std::max(GetMemorySize(shape), 0)) / sizeof(KitRect);
    columns.reserve(count);
    for (size_t i = 0; i < count; ++i)
        columns.push_back(FromKitRect(rects[i]));
    UnuseMemory(shape);
    return columns;
}

// The column that meets a 1 x 1 rectangle at point, else the first.
const VqRect& ColumnAt(const std::vector<VqRect>& columns, const VqRect& probe) {
    for (const VqRect& column : columns)
        if (RectsMeet(column, probe))
            return column;
    return columns.front();
}

// A rectangle in document coordinates where the kit of text sees it: through the document into
// its paint window, and for the main text back by the window's scrolling, since the main text's
// page is laid out as if unscrolled.
VqRect InTextWindow(VqKitText* text, VqDocument& document, VqRect rect) {
    rect = document.MapRect(rect);
    VqWindow* window = document.GetPaintWindow(0);
    if (window)
        rect = document.RectToWindow(rect, *window);
    if (window && IsMainText(text)) {
        VqRect bounds;
        window->GetBounds(bounds);
        rect = rect + window->GetOrigin() - bounds.TopLeft();
        rect = window->RectToWindow(rect);
    }
    return rect;
}

} // namespace

KitRef KitObjectOf(const VqKitText* text) {
    if (!text || !text->textRecord)
        return 0;
    VqKitText::RtfUser user(*text, 0);
    return user.KitObject();
}

VqRect KitPageBounds(const VqKitText* text) {
    KitRef object = KitObjectOf(text);
    if (!object)
        return VqRect();
    KitRect page{};
    pgAreaBounds(object, &page, nullptr);
    return FromKitRect(page);
}

void ComputeExclusionRect(VqRect* out, VqItem* item, VqKitText* text) {
    if (!out || !item || !text)
        throw VqNullObject();
    VqRect rect;
    if (auto* container = dynamic_cast<foContainer*>(item)) {
        container->GetFrameBounds(rect);
        container->InflateByMargins(rect, 0, 0);
    } else {
        VqRect bounds;
        item->GetBounds(bounds);
        rect = item->RectToDocument(bounds);
    }
    rect = InTextWindow(text, *text->GetDocument(1), rect);
    ConstrainToWrapRule(text, &rect, item);
    *out = rect;
}

void ComputeWrapRegions(VqKitText* text, VqItem* leaveOut, VqRegion& free, VqRegion& taken,
                        const VqRect* clip) {
    free.SetEmpty();
    taken.SetEmpty();
    KitRef object = KitObjectOf(text);
    if (!object)
        return;
    free.SetRect(KitPageBounds(text));
    VqRect bounds;
    text->GetBounds(bounds);
    auto take = [&](const VqRect& rect) {
        if (!clip || RectsMeet(rect, *clip))
            taken.Unite(VqRegion(rect));
    };
    if (IsMainText(text)) {
        free.Unite(VqRegion(bounds));
        foDocument* document = FoDocumentOf(text);
        // The other containers are where the main text's own exclusions are: mapped as
        // ComputeExclusionRect maps them, so that the window's scrolling moves both alike.
        auto takeChild = [&](VqItem* child) {
            if (child == leaveOut || !dynamic_cast<foContainer*>(child) ||
                !child->GetPaintWindow(0))
                return;
            VqRect childBounds;
            child->GetBounds(childBounds);
            take(InTextWindow(text, *document, child->RectToDocument(childBounds)));
        };
        // With a clip, only the children near it can count, and the document's child index
        // names them (a walk of every child made each placement cost the whole document). The
        // clip goes back into document coordinates when the mapping is a plain shift; any
        // other mapping walks every child.
        FoExclusionManager* manager = document->GetExclusionManager();
        FoExclusionBuilder* builder = manager ? manager->GetBuilder() : nullptr;
        const VqRect probe(0, 0, 1024, 1024);
        const VqRect mapped = InTextWindow(text, *document, probe);
        const VqPoint shift = mapped.TopLeft();
        if (clip && builder && mapped == probe + shift) {
            std::vector<FoChildIndex::Hit> near;
            builder->ContainersNear(document, *clip - shift, near);
            for (const FoChildIndex::Hit& hit : near)
                takeChild(hit.child);
        } else {
            VqItem::ChildIterator it(document);
            for (VqItem* child = it.First(); child; child = it.Next())
                takeChild(child);
        }
    } else {
        VqWindow* window = text->GetPaintWindow(0);
        free.Unite(
            VqRegion(window ? text->RectToWindow(bounds, *window) : text->RectToDocument(bounds)));
        const auto self = reinterpret_cast<intptr_t>(leaveOut);
        const int32_t count = pgNumExclusions(object);
        for (int32_t n = 1; n <= count; ++n) {
            if (pgGetExclusionRefCon(object, n) == self)
                continue;
            KitRect rect{};
            if (pgGetExclusion(object, n, 1, 1, &rect))
                take(FromKitRect(rect));
        }
    }
    free = free - taken;
}

void ConstrainToWrapRule(VqKitText* text, VqRect* rect, VqItem* item) {
    if (!text || !rect || !item)
        return;
    auto* wrap = FindItemAttribute<VqTextWrapAttribute>(*item);
    const int32_t rule = wrap ? wrap->value : 1;
    if (rule < 2 || rule > 4)
        return; // nothing would change
    VqRegion free;
    VqRegion taken;
    ComputeWrapRegions(text, item, free, taken, rect);
    if ((free & VqRegion(*rect)).IsEmpty())
        return;
    const VqRect page = KitPageBounds(text);
    int32_t leftLimit = page.left;
    int32_t rightLimit = page.right;
    if (IsMainText(text)) {
        leftLimit = 0;
        VqRect documentBounds;
        FoDocumentOf(text)->GetBounds(documentBounds);
        rightLimit = std::max(page.right, documentBounds.right);
    }
    if (text->GetColumns() > 1) {
        const std::vector<VqRect> columns = PageColumns(text);
        if (!columns.empty()) {
            leftLimit =
                ColumnAt(columns, VqRect(rect->left, rect->top, rect->left + 1, rect->top + 1))
                    .left;
            rightLimit = ColumnAt(columns, VqRect(rect->right - 1, rect->bottom - 1, rect->right,
                                                  rect->bottom))
                             .right;
        }
    }
    if (rule == 2 || rule == 4)
        rect->left = leftLimit;
    if (rule == 2 || rule == 3)
        rect->right = rightLimit;
}
