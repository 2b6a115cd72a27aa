#include "vq_document.h"

#include "vq_item_iterators.h"

namespace {
constexpr int16_t kReadOnlyAttributeId = 15;
}

VqDocument::VqDocument(int32_t resolutionX, int32_t resolutionY)
    : resolutionX_(resolutionX), resolutionY_(resolutionY) {}

VqDocument::VqDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqItem(window), resolutionX_(resolutionX), resolutionY_(resolutionY) {}

VqDocument::VqDocument(const VqDocument& other)
    : VqItem(other), resolutionX_(other.resolutionX_), resolutionY_(other.resolutionY_) {}

VqDocument* VqDocument::GetDocument(int) const {
    return const_cast<VqDocument*>(this);
}

int VqDocument::IsReadOnly() {
    return FindAttribute(kReadOnlyAttributeId) ? 1 : 0;
}

VqItemIterator* VqDocument::NewVisOrderIterator(VqItem* item) {
    return new VqItem::ChildIterator(item);
}
