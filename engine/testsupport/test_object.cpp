/*
 * Gives archive tests an object with several kinds of field. Copying, writing and reading each
 * list the fields by hand, so a new field must be added to all three, at the same place in both
 * halves of SerializeBody.
 */
#include "test_object.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_stream.h"

#include <new>

namespace {
VqObject* CreateTestObject(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) TestObject();
}

const ClassInfo gTestObjectClass(ClassKey(TestObject::kClassId), CreateTestObject);
} // namespace

TestObject::TestObject() {
    ++liveCount;
}

TestObject::~TestObject() {
    --liveCount;
}

VqObject* TestObject::Clone() const {
    try {
        auto* copy = new TestObject();
        copy->SetPersistMode(GetPersistMode());
        copy->text = text;
        copy->number = number;
        copy->date = date;
        copy->file = file;
        // Both copies then refer to the same object; only the reference is duplicated.
        copy->other.SetObject(other.GetObject());
        copy->stream.SetObject(stream.GetObject());
        return copy;
    } catch (...) {
        return nullptr;
    }
}

const ClassInfo& TestObject::GetClassInfo() const {
    return gTestObjectClass;
}

void TestObject::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
    if (!archive.IsLoading()) {
        ArchiveWriteString(archive, text);
        // Narrows the double: 0.5 comes back exactly, 0.1 as about 0.1000000015.
        archive.WriteFloat(number);
        ArchiveWriteDate(archive, date);
        ArchiveWriteFileSpec(archive, file);
        ArchiveWriteReference(archive, other);
        ArchiveWriteReference(archive, stream);
        return;
    }
    // Must mirror the write order above, as each read starts where the last one stopped.
    ArchiveReadString(archive, text);
    number = archive.ReadFloat();
    ArchiveReadDate(archive, date);
    ArchiveReadFileSpec(archive, file);
    ArchiveReadReference(archive, other);
    ArchiveReadReference(archive, stream);
}

void TestObject::WriteReferencedObjects(VqArchive& archive) {
    archive.WriteObject(other.GetObject());
    archive.WriteObject(stream.GetObject());
}
