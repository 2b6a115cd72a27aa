#include "count_selected_components.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "property_kinds.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_separator.h"

namespace {
// A class 99 get over the selection: how many items answered. With data the survey ORs the
// kind bits of every answering item into it.
int32_t CountRequest(foDocument& document, int32_t mask, int32_t* data) {
    PropertyRequest request;
    request.fieldMask = mask;
    request.requestClass = kRequestCount;
    request.data = data;
    request.get = 1;
    request.undoName = 0xFFFF;
    document.DispatchPropertyRequest(request);
    return request.answered;
}

bool WantsKind(int32_t mask, int32_t kind) {
    return mask == 0 || (mask & kind) != 0;
}

// What the chain above the selection answered to a count request of mask: the dispatcher
// offers every request to the first selected item's parent and its ancestors too, but they
// are not part of the selection. count is how many of them answered, kinds the kind bits only
// they brought.
struct AboveSelection {
    int32_t count = 0;
    int32_t kinds = 0;
};
AboveSelection CountAboveSelection(foDocument& document, int32_t mask) {
    AboveSelection above;
    const VqItemList items = document.GetSelection().GetItems();
    VqItem* first = items.GetHead();
    for (VqItem* item = first ? first->GetParent(0) : nullptr; item; item = item->GetParent(0)) {
        const int32_t kinds = item->GetRequestMask(0);
        if (mask == 0 || (kinds & mask)) {
            ++above.count;
            above.kinds |= kinds;
        }
    }
    // Bits that a selected item has itself stay.
    VqItemListIterator it(&items);
    for (VqItem* item = it.First(); item; item = it.Next())
        above.kinds &= ~item->GetRequestMask(0);
    return above;
}
} // namespace

int32_t CountSelectedComponents(foDocumentDefaults* handle, int32_t mask, int32_t* kinds,
                                uint16_t fromList) {
    foDocument& document = RequireDocument(handle);
    int32_t found = 0;
    int32_t count = 0;
    if (fromList) {
        const VqItemList items = document.GetSelection().GetItems();
        VqItemListIterator it(&items);
        for (VqItem* item = it.First(); item; item = it.Next()) {
            const int32_t itemKinds = item->GetRequestMask(0);
            if (itemKinds & mask) {
                ++count;
                found |= itemKinds;
            }
        }
    } else {
        if (mask == kKindAll)
            mask = kKindSurvey;
        count = CountRequest(document, mask, &found);
        const AboveSelection above = CountAboveSelection(document, mask);
        count -= above.count;
        if (mask == kKindSurvey)
            found &= ~above.kinds;
        if (count != 0 && WantsKind(mask, kKindSeparator)) {
            // The walk also reaches the separators inside selected texts; only the selected
            // ones count.
            const int32_t reached = CountRequest(document, kKindSeparator, nullptr) -
                                    CountAboveSelection(document, kKindSeparator).count;
            int32_t selected = 0;
            const VqItemList items = document.GetSelection().GetItems();
            VqItemListIterator it(&items);
            for (VqItem* item = it.First(); item; item = it.Next())
                if (dynamic_cast<VqSeparator*>(item))
                    ++selected;
            count = count - reached + selected;
            if (selected == 0)
                found &= ~kKindSeparator;
        }
        if (count != 0 && WantsKind(mask, kKindFrame)) {
            // A container's text asks its container too; the container itself is not selected.
            const VqSelection& selection = document.GetSelection();
            auto* text = selection.GetCount() == 1 ? dynamic_cast<VqKitText*>(selection.GetFirst())
                                                   : nullptr;
            if (text && text->IsContainerText() && text->GetOwnerContainer(0)) {
                found &= ~kKindFrame;
                --count;
            }
        }
    }
    if (kinds)
        *kinds = found;
    return count;
}
