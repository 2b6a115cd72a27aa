#include "vq_object_serializer.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_memory_stream.h"
#include "vq_stream.h"

#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

namespace {
VqObject* CreateObjectSerializer(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqObjectSerializer();
}
const ClassInfo gObjectSerializerClass(ClassKey(VqObjectSerializer::kClassId),
                                       CreateObjectSerializer);

VqObject* Resolved(VqObjRef& ref, int must) {
    ref.Resolve(must);
    return ref.GetObject();
}
} // namespace

VqObjectSerializer::VqObjectSerializer() : VqDocument(0, 0) {}

VqObjectSerializer::VqObjectSerializer(const VqObjectSerializer& other) : VqDocument(other) {}

VqObjectSerializer::~VqObjectSerializer() {
    if (references_) {
        references_->DeleteAll();
        delete references_;
    }
}

VqObject* VqObjectSerializer::Clone() const {
    return new VqObjectSerializer(*this);
}

const ClassInfo& VqObjectSerializer::GetClassInfo() const {
    return gObjectSerializerClass;
}

void VqObjectSerializer::AddObject(VqObject* object) {
    if (!references_)
        references_ = new VqTList<VqObjRef>(10);
    auto ref = std::make_unique<VqObjRef>(object);
    references_->Append(ref.get());
    ref.release();
}

void VqObjectSerializer::BeginArchive(VqArchive& archive) {
    VqDocument::BeginArchive(archive);
    if (!references_)
        return;
    VqTListIterator<VqObjRef> it(*references_);
    for (VqObjRef* ref = it.First(); ref; ref = it.Next())
        Resolved(*ref, 1)->BeginArchive(archive);
}

void VqObjectSerializer::EndArchive(VqArchive& archive) {
    if (!archive.IsLoading()) {
        VqDocument::EndArchive(archive);
        if (!references_)
            return;
        VqTListIterator<VqObjRef> it(*references_);
        for (VqObjRef* ref = it.First(); ref; ref = it.Next())
            Resolved(*ref, 1)->EndArchive(archive);
        return;
    }
    // Reading: the objects finish first (items take their streams), so the document's sweep of
    // what nothing owns finds their streams in use.
    GetObjectContainer().ResolveAll(0);
    if (references_) {
        VqTListIterator<VqObjRef> it(*references_);
        // A damaged id can name the serializer itself: passing the hook on to it would recurse
        // without end, and handing it out would give the caller an object the read owns.
        for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
            if (Resolved(*ref, 1) == this)
                throw VqCorruptArchive();
        }
        for (VqObjRef* ref = it.First(); ref; ref = it.Next())
            ref->GetObject()->EndArchive(archive);
        DropOwnedReferences();
    }
    VqDocument::EndArchive(archive);
}

void VqObjectSerializer::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqDocument::SerializeMembers(archive, version);
    if (!archive.IsLoading()) {
        if (references_) {
            VqTListIterator<VqObjRef> it(*references_);
            for (VqObjRef* ref = it.First(); ref; ref = it.Next())
                ArchiveWriteReference(archive, *ref);
        }
        ArchiveWriteId(archive, kEndOfReferences);
        return;
    }
    for (;;) {
        auto ref = std::make_unique<VqObjRef>();
        ArchiveReadReference(archive, *ref);
        if (ref->GetId() == kEndOfReferences)
            break;
        if (!references_)
            references_ = new VqTList<VqObjRef>(10);
        references_->Append(ref.get());
        ref.release();
    }
}

void VqObjectSerializer::WriteReferencedObjects(VqArchive& archive) {
    VqDocument::WriteReferencedObjects(archive);
    if (archive.IsLoading() || !references_)
        return;
    VqTListIterator<VqObjRef> it(*references_);
    for (VqObjRef* ref = it.First(); ref; ref = it.Next())
        archive.WriteObject(Resolved(*ref, 0));
}

void VqObjectSerializer::DropOwnedReferences() {
    const size_t objects = GetObjectContainer().GetCount();
    // One look-up per owned item, however many a damaged list names.
    std::unordered_set<const VqObject*> named;
    VqTListIterator<VqObjRef> it(*references_);
    for (VqObjRef* ref = it.First(); ref; ref = it.Next())
        named.insert(ref->GetObject());
    for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
        VqObject* object = ref->GetObject();
        if (auto* stream = dynamic_cast<VqStream*>(object)) {
            // Its users free it: handed out as well, it would be freed twice.
            if (stream->GetAttachCount() != 0)
                ref->SetObject(nullptr);
            continue;
        }
        auto* item = dynamic_cast<VqItem*>(object);
        if (!item)
            continue;
        // The head of the item's tree, through child links and holders (a frame's caption); a
        // damaged chain takes no more steps than there are objects.
        VqItem* top = item;
        for (size_t steps = 0; steps <= objects; ++steps) {
            VqItem* up = top->GetIsChildFlag() ? top->GetParent(0) : top->GetHolder();
            if (!up)
                break;
            top = up;
        }
        if (top == item) {
            // A parent that does not hold it in its list owns nothing: handed out so, the item
            // would name an item freed apart from it.
            if (item->GetParent(0))
                throw VqCorruptArchive();
            continue;
        }
        // An item in a tree that is handed out goes with it. One in the serializer's own tree,
        // or in one that nothing names, would be freed by the read under its reference.
        if (top == this || named.count(top) == 0)
            throw VqCorruptArchive();
        ref->SetObject(nullptr);
    }
}

bool VqObjectSerializer::KeepsLooseObject(VqObject* object) {
    if (!references_)
        return false;
    VqTListIterator<VqObjRef> it(*references_);
    for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
        if (ref->GetObject() == object)
            return true;
    }
    return false;
}

void VqObjectSerializer::ReadFailed(VqArchive& archive) {
    // Objects that are neither items nor streams are not the document's sweep's business, but
    // a failed read leaves them to nobody: they go too.
    std::vector<VqObject*> others;
    std::unordered_set<VqObject*> seen;
    VqObjectContainer& container = GetObjectContainer();
    for (size_t id = 0; id < container.GetCount(); ++id) {
        VqObject* object = container.Lookup(static_cast<ArchiveId>(id));
        if (!object || object == this || dynamic_cast<VqItem*>(object) ||
            dynamic_cast<VqStream*>(object) || !seen.insert(object).second)
            continue;
        others.push_back(object);
    }
    VqDocument::ReadFailed(archive);
    for (VqObject* object : others)
        delete object;
}

VqMemoryStream* SerializeObjects(VqTList<VqObject>& objects) {
    VqDocInstance* instance = VqDocInstance::Current();
    if (!instance)
        throw VqException();
    auto serializer = std::make_unique<VqObjectSerializer>();
    VqTListIterator<VqObject> it(objects);
    for (VqObject* object = it.First(); object; object = it.Next())
        serializer->AddObject(object);
    auto stream = std::make_unique<VqMemoryStream>();
    instance->WriteDocument(*serializer, *stream, 0);
    return stream.release();
}

namespace {
// Whether a reference before ref in the list names object.
bool NamedBefore(VqTList<VqObjRef>& references, VqObjRef* ref, VqObject* object) {
    VqTListIterator<VqObjRef> it(references);
    for (VqObjRef* earlier = it.First(); earlier && earlier != ref; earlier = it.Next()) {
        if (earlier->GetObject() == object)
            return true;
    }
    return false;
}

// Frees the objects that a read serializer's references name, each once, when nobody will take
// them: a child goes with its parent and a stream in use with its users. Asks for no memory.
void FreeReferencedObjects(VqObjectSerializer& serializer) noexcept {
    VqTList<VqObjRef>* references = serializer.GetReferences();
    if (!references)
        return;
    try {
        VqTListIterator<VqObjRef> it(*references);
        // First decide for every object while all of them live: repeats, children and streams
        // in use are someone else's to free and leave the list.
        for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
            VqObject* object = ref->GetObject();
            if (!object)
                continue;
            auto* item = dynamic_cast<VqItem*>(object);
            auto* held = dynamic_cast<VqStream*>(object);
            if (NamedBefore(*references, ref, object) || (item && item->GetParent(0)) ||
                (held && held->GetAttachCount() != 0))
                ref->SetObject(nullptr);
        }
        // Unused streams first: freeing an item never frees them.
        for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
            if (auto* unused = dynamic_cast<VqStream*>(ref->GetObject())) {
                ref->SetObject(nullptr);
                delete unused;
            }
        }
        for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
            VqObject* object = ref->GetObject();
            ref->SetObject(nullptr);
            delete object;
        }
    } catch (...) {
        // Best effort: what could not be freed stays.
    }
}
} // namespace

VqTList<VqObject>* DeserializeObjects(VqMemoryStream& stream) {
    std::unique_ptr<VqObject> document;
    try {
        VqDocInstance* instance = VqDocInstance::Current();
        if (!instance)
            return nullptr;
        stream.Seek(0);
        document.reset(instance->ReadFromStream(stream, nullptr));
        auto* serializer = dynamic_cast<VqObjectSerializer*>(document.get());
        if (!serializer)
            return new VqTList<VqObject>(10); // another document (deleted) gives an empty list
        try {
            auto result = std::make_unique<VqTList<VqObject>>(10);
            serializer->ResolveObjectReferences(1);
            if (VqTList<VqObjRef>* references = serializer->GetReferences()) {
                VqTListIterator<VqObjRef> it(*references);
                for (VqObjRef* ref = it.First(); ref; ref = it.Next()) {
                    if (VqObject* object = Resolved(*ref, 0))
                        result->Append(object);
                }
            }
            return result.release();
        } catch (...) {
            // The objects were read, but no list hands them over: nothing read is kept.
            FreeReferencedObjects(*serializer);
            throw;
        }
    } catch (...) {
        return nullptr;
    }
}
