#include "fo_exclusion_geometry.h"

#include "fo_container.h"
#include "fo_document.h"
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
    VqDocument* document = text->GetDocument(1);
    rect = document->MapRect(rect);
    VqWindow* window = document->GetPaintWindow(0);
    if (window)
        rect = document->RectToWindow(rect, *window);
    if (window && IsMainText(text)) {
        VqRect bounds;
        window->GetBounds(bounds);
        rect = rect + window->GetOrigin() - bounds.TopLeft();
        rect = window->RectToWindow(rect);
    }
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
        VqItem::ChildIterator it(document);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            if (child == leaveOut || !dynamic_cast<foContainer*>(child))
                continue;
            VqWindow* window = child->GetPaintWindow(0);
            if (!window)
                continue;
            VqRect childBounds;
            child->GetBounds(childBounds);
            take(child->RectToWindow(childBounds, *window));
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
