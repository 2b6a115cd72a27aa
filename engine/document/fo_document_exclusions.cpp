// foDocument's forwarders to its exclusion manager.
#include "fo_document.h"

#include "fo_exclusion_manager.h"

void foDocument::NotifyExclusionItemChanged(VqItem* item, int32_t kind, int32_t argument,
                                            const VqRect*) {
    if (exclusionManager_)
        exclusionManager_->ItemChanged(item, kind, argument);
}

void foDocument::ExclusionTextChanged(VqKitText* text, int32_t offset, int32_t delta) {
    if (exclusionManager_ && !HasFlag(kArchivePass))
        exclusionManager_->TextChanged(text, offset, delta);
}

void foDocument::PlaceAttachedExclusionItem(VqKitText* text, KitExclusion* exclusion, VqRect* line,
                                            int16_t n, int32_t* adjust, const KitLine* kitLine) {
    if (!exclusionManager_ || HasFlag(kHitTesting))
        return;
    exclusionManager_->PlaceAttachedItem(text, exclusion, line, n, adjust, kitLine);
    if (deferredAreas_.empty() || HasFlag(kLayoutSuspended))
        return;
    // Placing the item may have resized texts (the document follows its content, the main
    // text the document). Setting a kit's areas only marks its layout for the next query, so
    // the running layout pass is not disturbed.
    std::vector<std::unique_ptr<VqKitTextRef>> deferred;
    deferred.swap(deferredAreas_);
    for (const auto& ref : deferred)
        if (VqKitText* each = ref->Get())
            each->ApplyVisibleArea();
}

void foDocument::DeferTextAreas(VqKitText* text) {
    for (const auto& ref : deferredAreas_)
        if (ref->Get() == text)
            return;
    deferredAreas_.push_back(std::make_unique<VqKitTextRef>(text));
}

int32_t foDocument::CanWrapAroundExclusion(VqKitText* text, int16_t n) {
    return exclusionManager_ ? exclusionManager_->CanWrapAround(text, n) : 1;
}

void foDocument::CollectAnchoredItems(VqKitText* text, VqItemList* list) {
    if (exclusionManager_)
        exclusionManager_->CollectAnchoredItems(text, list);
}
