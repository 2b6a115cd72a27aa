#include "vq_clipboard_routines.h"

#include "fo_container.h"
#include "vq_exception.h"
#include "vq_geometry.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_object_serializer.h"
#include "vq_stream.h"

#include <memory>
#include <unordered_set>
#include <vector>

VqItemList* CloneItems(const VqItemList& list) {
    auto clones = std::make_unique<VqItemList>();
    try {
        VqTListIterator<VqObject> it(list.Elements());
        for (VqObject* object = it.First(); object; object = it.Next()) {
            std::unique_ptr<VqObject> copy(object->Clone());
            auto* clone = dynamic_cast<VqItem*>(copy.get());
            if (!clone)
                throw VqAllocationException();
            clones->AddTail(clone);
            copy.release();
        }
    } catch (...) {
        clones->DeleteAllItems();
        throw;
    }
    return clones.release();
}

void SetContainerGeometryFromBounds(const VqItemList& list) {
    VqTListIterator<VqObject> it(list.Elements());
    for (VqObject* object = it.First(); object; object = it.Next()) {
        auto* container = dynamic_cast<foContainer*>(object);
        if (!container)
            continue;
        // The rule alone: laid out against nothing, a container without a parent would move
        // by its own inset.
        VqRect bounds;
        container->GetBounds(bounds);
        container->AdoptGeometry(new VqGeometry(bounds));
    }
}

VqMemoryStream* SerializeSelectedItems(const VqItemList& list) {
    VqTList<VqObject> objects(10);
    VqTListIterator<VqObject> it(list.Elements());
    for (VqObject* object = it.First(); object; object = it.Next())
        objects.Append(object);
    return SerializeObjects(objects);
}

namespace {
// Deletes every object read that nobody took: the taken items stay, and so do objects that
// another object owns (a child goes with its parent, a stream in use with its users). A damaged
// archive may name one object several times: each is freed once.
void FreeUntaken(VqTList<VqObject>& objects, const std::unordered_set<VqObject*>& taken) noexcept {
    std::unordered_set<VqObject*> seen;
    std::vector<VqObject*> streams;
    std::vector<VqObject*> others;
    try {
        seen.reserve(objects.GetCount());
        VqTListIterator<VqObject> it(objects);
        for (VqObject* object = it.First(); object; object = it.Next()) {
            if (!seen.insert(object).second)
                continue;
            if (auto* item = dynamic_cast<VqItem*>(object)) {
                if (item->GetParent(0) || taken.count(object) != 0)
                    continue;
                others.push_back(object);
            } else if (auto* stream = dynamic_cast<VqStream*>(object)) {
                if (stream->GetAttachCount() == 0)
                    streams.push_back(object);
            } else {
                others.push_back(object);
            }
        }
    } catch (...) {
        return; // no memory to decide with: what was read stays rather than being freed twice
    }
    // Unused streams first: no item frees them, and freeing an item may free streams in use.
    for (VqObject* stream : streams)
        delete stream;
    for (VqObject* object : others)
        delete object;
}
} // namespace

VqItemList* DeserializeItemList(VqMemoryStream& stream) noexcept {
    std::unique_ptr<VqTList<VqObject>> objects(DeserializeObjects(stream));
    if (!objects)
        return nullptr;
    VqItemList* result = nullptr;
    std::unordered_set<VqObject*> taken;
    try {
        auto list = std::make_unique<VqItemList>();
        try {
            VqTListIterator<VqObject> it(*objects);
            for (VqObject* object = it.First(); object; object = it.Next()) {
                auto* item = dynamic_cast<VqItem*>(object);
                if (!item || item->GetParent(0) || taken.count(object) != 0)
                    continue;
                list->AddTail(item);
                taken.insert(object);
            }
        } catch (...) {
            list->RemoveAll();
            throw;
        }
        if (!list->IsEmpty())
            result = list.release();
    } catch (...) {
        taken.clear();
    }
    if (!result)
        taken.clear();
    FreeUntaken(*objects, taken);
    objects->RemoveAll();
    return result;
}
