#include "test_document.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"

#include <memory>
#include <new>

namespace {
VqObject* CreateTestDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) TestDocument();
}

const ClassInfo gTestDocumentClass(ClassKey(TestDocument::kClassId), CreateTestDocument);
} // namespace

TestDocument::TestDocument() {
    ++liveCount;
}

TestDocument::~TestDocument() {
    --liveCount;
    // A read that failed before EndArchive leaves its objects in the container only. They go
    // without a list of their own: a destructor must not ask for memory.
    if (wasRead_ && !taken_) {
        // Objects another one owns leave the container first: their owners free them below.
        if (ownedByAnother)
            for (size_t i = 0; i < container_.GetCount(); ++i)
                if (VqObject* object = HeldOnce(i); object && ownedByAnother(object))
                    container_.GetEntry(static_cast<ArchiveId>(i))->SetObject(nullptr);
        for (size_t i = 0; i < container_.GetCount(); ++i)
            if (VqObject* object = HeldOnce(i))
                delete object;
    }
    // References must not reach the container once their objects go.
    container_.DeleteAll();
    members_.DeleteAll();
    owned_.DeleteAll();
}

VqObject* TestDocument::HeldOnce(size_t id) const {
    VqObject* object = container_.Lookup(static_cast<ArchiveId>(id));
    if (!object || object == this)
        return nullptr;
    // The container indexes each object under the lowest id that holds it; the key is made
    // from the address alone, as earlier entries' objects may be gone already.
    const ObjectKey key{reinterpret_cast<uintptr_t>(object)};
    return container_.FindObject(key) == static_cast<ArchiveId>(id) ? object : nullptr;
}

VqObject* TestDocument::Clone() const {
    return new (std::nothrow) TestDocument();
}

const ClassInfo& TestDocument::GetClassInfo() const {
    return gTestDocumentClass;
}

void TestDocument::TakeContainerObjects() {
    if (taken_)
        return;
    try {
        for (size_t i = 0; i < container_.GetCount(); ++i)
            if (VqObject* object = HeldOnce(i);
                object && !(ownedByAnother && ownedByAnother(object)))
                owned_.Append(object);
    } catch (...) {
        owned_.RemoveAll(); // still the container's, which the destructor then frees
        throw;
    }
    taken_ = true;
}

void TestDocument::BeginArchive(VqArchive& archive) {
    VqObject::BeginArchive(archive);
    archive.SetObjectContainer(&container_);
    if (!archive.IsLoading())
        container_.DeleteAll();
}

void TestDocument::Serialize(VqArchive& archive, uint32_t version) {
    if (archive.IsLoading())
        wasRead_ = true;
    archive.SetObjectContainer(&container_);
    container_.DeleteAll();
    VqObject::Serialize(archive, version);
}

void TestDocument::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqObject::SerializeMembers(archive, version);
    if (!archive.IsLoading()) {
        VqTListIterator<VqObjRef> it(members_);
        for (VqObjRef* member = it.First(); member; member = it.Next())
            ArchiveWriteReference(archive, *member);
        ArchiveWriteId(archive, kEndOfReferences);
        return;
    }
    for (;;) {
        auto member = std::make_unique<VqObjRef>();
        ArchiveReadReference(archive, *member);
        if (member->GetId() == kEndOfReferences)
            break;
        members_.Append(member.get());
        member.release();
    }
}

void TestDocument::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
}

void TestDocument::WriteReferencedObjects(VqArchive& archive) {
    VqTListIterator<VqObjRef> it(members_);
    for (VqObjRef* member = it.First(); member; member = it.Next())
        archive.WriteObject(member->GetObject());
}

void TestDocument::EndArchive(VqArchive& archive) {
    if (archive.IsLoading()) {
        container_.ResolveAll(1);
        TakeContainerObjects();
    }
    VqObject::EndArchive(archive);
}

void TestDocument::AddMember(VqObject* object) {
    auto member = std::make_unique<VqObjRef>(object);
    members_.Append(member.get());
    member.release();
}

VqObject* TestDocument::GetMember(size_t i) const {
    VqPtrListNode* node = members_.NodeAtIndex(i);
    return node ? VqTList<VqObjRef>::DataOf(node)->GetObject() : nullptr;
}
