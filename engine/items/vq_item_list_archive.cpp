// The item list's archive body: the number of items, then each item's object record.
#include "vq_archive.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_list.h"
#include "vq_object_container.h"
#include "vq_stream.h"

void VqItemList::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
    if (!archive.IsLoading()) {
        archive.WriteVarInt(static_cast<int32_t>(elements_.GetCount()), 0);
        for (VqPtrList::Node* node = elements_.GetHead(); node; node = node->next)
            archive.WriteObject(static_cast<VqObject*>(node->data));
        return;
    }
    if ((version & 0xFFFF) != 0)
        return;
    const int32_t count = archive.ReadVarInt(0);
    VqStream* stream = archive.GetStream();
    const uint32_t length = stream->Length();
    const uint32_t position = stream->Tell();
    // Every object record takes at least one byte.
    if (count < 0 || static_cast<uint32_t>(count) > (position < length ? length - position : 0))
        throw VqCorruptArchive();
    // An object that cannot join the list is dropped as a failed read drops its object: the
    // archive's container may hold it already, and then the container's owner frees it.
    auto drop = [&archive](VqObject* object) {
        VqObjectContainer* container = archive.GetObjectContainer();
        if (!container || !container->Holds(object))
            delete object;
    };
    int32_t added = 0;
    try {
        for (int32_t i = 0; i < count; ++i) {
            VqObject* object = archive.ReadObject(1);
            if (!object)
                continue;
            // Only items belong in an item list.
            auto* item = dynamic_cast<VqItem*>(object);
            if (!item) {
                drop(object);
                throw VqCorruptArchive();
            }
            try {
                AddTail(item);
            } catch (...) {
                drop(object);
                throw;
            }
            ++added;
        }
    } catch (...) {
        // The items this body read are lost with it: they leave the list and go as the failing
        // one did, or nothing would ever free them.
        for (; added > 0; --added)
            drop(Remove(GetTail()));
        throw;
    }
}
