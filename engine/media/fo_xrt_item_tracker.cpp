// The media items' tracker factories.
#include "fo_xrt_item.h"

#include "fo_document.h"
#include "vq_engine_services.h"
#include "vq_item_iterators.h"
#include "vq_item_list.h"
#include "vq_selection.h"

VqTracker* VqXrtItem::NewResizeTracker(VqWindow*, const VqPoint&) {
    return GetEngineServices().NewItemAspectResizeTracker(this);
}

VqTracker* FoXrtItem::NewResizeTracker(VqWindow* window, const VqPoint& point) {
    // A caller without a window gets the item's own one, because the hit test below needs it to
    // convert the point.
    if (!window)
        window = GetWindow(1);
    auto* document = dynamic_cast<foDocument*>(GetDocument(0));
    if (!document)
        return nullptr;
    VqItem* front = nullptr;
    VisOrderIterator it(this);
    // The walk stops at the first child under the point, so a child it covers is not considered
    // even if that one is selected.
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (child->ContainsPoint(child->PointFromWindow(point, *window))) {
            front = child;
            break;
        }
    }
    if (!front || !document->GetSelection().Contains(front) || document->IsReadOnly())
        return nullptr;
    // The tracker receives the whole selection, so pressing one of several selected hotspots moves
    // them together.
    const VqItemList items(document->GetSelection().GetItemList());
    return GetEngineServices().NewHotspotMoveTracker(items);
}
