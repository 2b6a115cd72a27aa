#include "vq_document.h"

#include "vq_archive.h"
#include "vq_exception.h"
#include "vq_item_iterators.h"
#include "vq_waiting_children.h"

namespace {
constexpr int16_t kReadOnlyAttributeId = 15;
}

VqDocument::VqDocument(int32_t resolutionX, int32_t resolutionY)
    : resolutionX_(resolutionX), resolutionY_(resolutionY) {}

VqDocument::VqDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqItem(window), resolutionX_(resolutionX), resolutionY_(resolutionY) {}

VqDocument::VqDocument(const VqDocument& other)
    : VqItem(other), VqArchivedDocument(other), resolutionX_(other.resolutionX_),
      resolutionY_(other.resolutionY_), storedVersion_(other.storedVersion_) {}

VqDocument* VqDocument::GetDocument(int) const {
    return const_cast<VqDocument*>(this);
}

int VqDocument::IsReadOnly() {
    return FindAttribute(kReadOnlyAttributeId) ? 1 : 0;
}

VqItemIterator* VqDocument::NewVisOrderIterator(VqItem* item) {
    return new VqItem::ChildIterator(item);
}

void VqDocument::BeginArchive(VqArchive& archive) {
    VqItem::BeginArchive(archive);
    archive.SetObjectContainer(&container_);
    if (!archive.IsLoading())
        container_.DeleteAll();
}

void VqDocument::Serialize(VqArchive& archive, uint32_t version) {
    archive.SetObjectContainer(&container_);
    container_.DeleteAll();
    VqItem::Serialize(archive, version);
}

void VqDocument::EndArchive(VqArchive& archive) {
    VqItem::EndArchive(archive);
    if (!archive.IsLoading())
        return;
    // A child whose parent never came belongs to no tree: the document is damaged.
    if (VqWaitingChildren* waiting = VqWaitingChildren::Find(archive)) {
        if (waiting->GetCount() != 0)
            throw VqCorruptArchive();
    }
    container_.ResolveAll(1);
}
