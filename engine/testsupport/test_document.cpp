#include "test_document.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_map_ptr_to_ptr.h"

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
    if (wasRead_)
        TakeContainerObjects();
    // References must not reach the container once their objects go.
    container_.DeleteAll();
    members_.DeleteAll();
    owned_.DeleteAll();
}

VqObject* TestDocument::Clone() const {
    return new (std::nothrow) TestDocument();
}

const ClassInfo& TestDocument::GetClassInfo() const {
    return gTestDocumentClass;
}

void TestDocument::TakeContainerObjects() {
    VqMapPtrToPtr known(64);
    VqTListIterator<VqObject> it(owned_);
    for (VqObject* object = it.First(); object; object = it.Next())
        known.SetAt(object, object);
    for (size_t i = 0; i < container_.GetCount(); ++i) {
        VqObject* object = container_.Lookup(static_cast<ArchiveId>(i));
        if (!object || object == this || known.Find(object, nullptr))
            continue;
        known.SetAt(object, object);
        owned_.Append(object);
    }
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
