// foContainer's property requests: class 2 (answered for bit 0x40) and class 3 (size and
// location locks, arrange, clear content).
#include "fo_container.h"

#include "vq_document.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"

namespace {
constexpr int32_t kChoreoContainerBit = 0x40;
} // namespace

bool foContainer::HandleRequest(PropertyRequest& request) {
    // The base answers first, and the code below only ever raises its result to true. Without a
    // data block the base's answer stands.
    bool answered = VqItem::HandleRequest(request);
    if (!request.data)
        return answered;
    if (request.requestClass == kRequestChoreo) {
        auto& block = *static_cast<VqChoreoProp*>(request.data);
        // The bit is only acknowledged; nothing is written to the block.
        if (block.asked & kChoreoContainerBit)
            answered = true;
        return answered;
    }
    if (request.requestClass != kRequestMisc)
        return answered;
    auto& block = *static_cast<VqMiscProp*>(request.data);
    // The bits are tested one by one, so a single request can read or change several properties.
    // Setting a lock stores a new attribute and then redraws, because the handles show the size
    // lock.
    if (block.asked & VqMiscProp::kSizeLocked) {
        if (request.get) {
            block.Collect(VqMiscProp::kSizeLocked, block.sizeLocked, IsSizeLocked());
        } else {
            SetAttribute(new VqLockSizeAttribute(block.sizeLocked, 1));
            Invalidate(1, nullptr);
        }
        answered = true;
    }
    if (block.asked & VqMiscProp::kLocationLocked) {
        if (request.get) {
            block.Collect(VqMiscProp::kLocationLocked, block.locationLocked,
                          static_cast<int16_t>(IsLocationLocked()));
        } else {
            SetAttribute(
                new VqLockLocationAttribute(static_cast<int16_t>(block.locationLocked), 1));
            Invalidate(1, nullptr);
        }
        answered = true;
    }
    // This can only be read; a set request with the bit is not answered here. A line item or an
    // unselected container gives 0.
    if ((block.asked & VqMiscProp::kCanArrange) && request.get) {
        VqDocument* document = GetDocument(0);
        const int32_t can =
            !IsLineItem() && document && document->GetSelection().Contains(this) ? 1 : 0;
        block.Collect(VqMiscProp::kCanArrange, block.canArrange, can);
        answered = true;
    }
    // An action rather than a value, so only a set request runs it.
    if ((block.asked & VqMiscProp::kClearContent) && !request.get) {
        ClearContents();
        answered = true;
    }
    return answered;
}
