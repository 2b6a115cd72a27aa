#include "vq_strata_choreo_archive.h"

#include "vq_choreo_group.h"
#include "vq_choreo_object.h"
#include "vq_choreo_spec.h"
#include "vq_stream.h"
#include "vq_stream_surrogate.h"

#include <memory>

namespace {
// Shared streams wrapped in shared streams are followed this far.
constexpr int kMaxWrapping = 8;
} // namespace

VqStrataChoreoArchive::VqStrataChoreoArchive(VqStream* stream, int loading, int32_t strata)
    : VqChoreoArchive(stream, loading), strata_(strata) {}

void VqStrataChoreoArchive::AddSpecToStratum(VqChoreoSpec* spec, int32_t stratum,
                                             int32_t separate) {
    std::unique_ptr<VqChoreoSpec> owned(spec);
    const int32_t key = stratum * 2 + (separate ? 1 : 0);
    VqTList<VqChoreoGroup>& groups = Groups();
    // The first group whose key is not below the new key; a separate specification goes
    // after every group of its own key, so separate specifications keep their order.
    VqPtrList::Node* node = groups.GetHead();
    while (node) {
        const int32_t found = static_cast<VqStrataChoreoGroup*>(node->data)->GetKey();
        if (found > key || (found == key && !separate))
            break;
        node = node->next;
    }
    VqChoreoGroup* group = nullptr;
    if (node && !separate && static_cast<VqStrataChoreoGroup*>(node->data)->GetKey() == key) {
        group = static_cast<VqChoreoGroup*>(node->data);
    } else {
        auto made = std::make_unique<VqStrataChoreoGroup>(key);
        if (node)
            groups.InsertBeforeNode(node, made.get());
        else
            groups.Append(made.get());
        group = made.release();
    }
    group->AddSpec(owned.release());
}

VqStreamChoreoObject* VqStrataChoreoArchive::NewObject(VqStream* stream, int32_t first,
                                                       int32_t second, int32_t partitioned) {
    // The structure names the stream that shared streams wrap: that is the object, and two
    // wrappers of one stream are one object.
    for (int depth = 0; depth < kMaxWrapping; ++depth) {
        auto* shared = dynamic_cast<VqSharedStream*>(stream);
        if (!shared || !shared->GetTarget())
            break;
        stream = shared->GetTarget();
    }
    if (!stream || registered_.Find(stream, nullptr))
        return nullptr;
    auto* object = new VqStreamChoreoObject(stream, first, second, partitioned);
    AddObject(object);
    registered_.SetAt(stream, object);
    return object;
}

void VqStrataChoreoArchive::AddStreamObject(VqStream* stream, int32_t stratum, int32_t first,
                                            int32_t second, int32_t separate, int32_t partitioned) {
    VqStreamChoreoObject* object = NewObject(stream, first, second, partitioned);
    if (!object)
        return;
    auto spec = std::make_unique<VqStreamChoreoSpec>(0, VqStreamChoreoSpec::kUnset);
    spec->SetObject(object);
    AddSpecToStratum(spec.release(), stratum, separate);
}

void VqStrataChoreoArchive::AddSplitStreamObject(VqStream* stream, int32_t firstStratum,
                                                 int32_t secondStratum, uint32_t split,
                                                 int32_t first, int32_t second, int32_t separate,
                                                 int32_t partitioned) {
    // A reader appends an object's ranges in the order they arrive: the tail may only follow
    // the head in a later group, else the stream goes whole under the first stratum.
    if (secondStratum <= firstStratum) {
        AddStreamObject(stream, firstStratum, first, second, separate, partitioned);
        return;
    }
    VqStreamChoreoObject* object = NewObject(stream, first, second, partitioned);
    if (!object)
        return;
    auto head = std::make_unique<VqStreamChoreoSpec>(0, split);
    head->SetObject(object);
    AddSpecToStratum(head.release(), firstStratum, separate);
    auto tail = std::make_unique<VqStreamChoreoSpec>(split, VqStreamChoreoSpec::kUnset);
    tail->SetObject(object);
    AddSpecToStratum(tail.release(), secondStratum, separate);
}
