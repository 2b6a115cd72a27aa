#include "vq_document.h"

#include "vq_archive.h"
#include "vq_exception.h"
#include "vq_stream.h"
#include "vq_item_iterators.h"
#include "vq_waiting_children.h"

#include <unordered_set>
#include <vector>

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
    if (!archive.IsLoading()) {
        VqItem::EndArchive(archive);
        return;
    }
    try {
        VqItem::EndArchive(archive);
        // A child whose parent never came belongs to no tree: the document is damaged.
        if (VqWaitingChildren* waiting = VqWaitingChildren::Find(archive)) {
            if (waiting->GetCount() != 0)
                throw VqCorruptArchive();
        }
        container_.ResolveAll(1);
    } catch (...) {
        SweepUnowned(archive);
        throw;
    }
    SweepUnowned(archive);
}

void VqDocument::ReadFailed(VqArchive& archive) {
    SweepUnowned(archive);
}

void VqDocument::SweepUnowned(VqArchive& archive) noexcept {
    try {
        const VqWaitingChildren* waiting = VqWaitingChildren::Find(archive);
        std::unordered_set<VqObject*> items;
        std::vector<VqItem*> roots;
        std::vector<VqStream*> streams;
        // First find them all: deleting a root frees entries met later.
        for (size_t id = 0; id < container_.GetCount(); ++id) {
            VqObject* object = container_.Lookup(static_cast<ArchiveId>(id));
            if (!object || object == this)
                continue;
            if (auto* item = dynamic_cast<VqItem*>(object)) {
                // Up the child links; a damaged chain never takes more steps than there are
                // objects.
                VqItem* top = item;
                // A child still waiting for its parent heads a tree of its own.
                for (size_t steps = 0; top->GetIsChildFlag() && steps <= container_.GetCount();
                     ++steps) {
                    if (waiting && waiting->Holds(top))
                        break;
                    VqItem* parent = top->GetParent(0);
                    if (!parent)
                        break;
                    top = parent;
                }
                if (top == this || !items.insert(top).second)
                    continue;
                roots.push_back(top);
            } else if (auto* stream = dynamic_cast<VqStream*>(object)) {
                if (stream->GetAttachCount() == 0 && items.insert(stream).second)
                    streams.push_back(stream);
            }
        }
        container_.DeleteAll();
        for (VqItem* root : roots)
            delete root;
        for (VqStream* stream : streams)
            delete stream;
    } catch (...) {
        // Freeing what nothing owns is best effort; the read's own outcome stands.
    }
}