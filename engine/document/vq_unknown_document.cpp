/*
 * Lets a record of an unregistered document class be read. A static class record supplies the
 * factory, SerializeMembers runs the base reading and then skips the extra numbers, and EndArchive
 * or ReadFailed closes the read. Both closing paths take their list from LooseOthers before the
 * base call and delete its objects after it, so these still exist while the base works.
 */
#include "vq_unknown_document.h"

#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_stream.h"

#include <new>
#include <unordered_set>

namespace {
VqObject* CreateUnknownDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqUnknownDocument();
}
const ClassInfo gUnknownDocumentClass(ClassKey(VqUnknownDocument::kClassId), CreateUnknownDocument);
} // namespace

VqUnknownDocument::VqUnknownDocument() : VqDocument(0, 0) {}

VqUnknownDocument::VqUnknownDocument(const VqUnknownDocument& other)
    : VqDocument(other), VqUnknownPlaceholder(), storedKey_(other.storedKey_) {}

VqObject* VqUnknownDocument::Clone() const {
    return new VqUnknownDocument(*this);
}

const ClassInfo& VqUnknownDocument::GetClassInfo() const {
    return gUnknownDocumentClass;
}

void VqUnknownDocument::SerializeBody(VqArchive&, uint32_t) {}

void VqUnknownDocument::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqDocument::SerializeMembers(archive, version);
    if (!archive.IsLoading())
        return;
    VqStream& stream = *archive.GetStream();
    // A truncated record ends the stream before a 0: the read raises and the record fails.
    for (;;) {
        // A number must be read to learn whether it is the 0, so its position is kept to step back
        // to. With 5, 3, 0 ahead, 5 and 3 are consumed and the stream is left before the 0.
        const uint32_t before = stream.Tell();
        if (archive.ReadVarInt(0) == 0) {
            stream.Seek(before);
            return;
        }
    }
}

std::vector<VqObject*> VqUnknownDocument::LooseOthers() {
    std::vector<VqObject*> others;
    std::unordered_set<VqObject*> seen;
    VqObjectContainer& container = GetObjectContainer();
    for (size_t id = 0; id < container.GetCount(); ++id) {
        VqObject* object = container.Lookup(static_cast<ArchiveId>(id));
        // One object may stand under two ids; seen keeps it from being listed, and so deleted,
        // twice.
        if (!object || object == this || dynamic_cast<VqItem*>(object) ||
            dynamic_cast<VqStream*>(object) || !seen.insert(object).second)
            continue;
        others.push_back(object);
    }
    return others;
}

void VqUnknownDocument::EndArchive(VqArchive& archive) {
    if (!archive.IsLoading()) {
        VqDocument::EndArchive(archive);
        return;
    }
    const std::vector<VqObject*> others = LooseOthers();
    // A destructor does the deleting so that it also happens when the base call raises.
    struct Free {
        const std::vector<VqObject*>& objects;
        ~Free() {
            for (VqObject* object : objects)
                delete object;
        }
    } free{others};
    VqDocument::EndArchive(archive);
}

void VqUnknownDocument::ReadFailed(VqArchive& archive) {
    const std::vector<VqObject*> others = LooseOthers();
    VqDocument::ReadFailed(archive);
    for (VqObject* object : others)
        delete object;
}
