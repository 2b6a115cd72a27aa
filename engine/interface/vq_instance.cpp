/*
 * Stores objects as a class key, a base record and an optional body, and rebuilds them in that
 * same order. Reading runs key, CreateObject, then ReadObjectBody, because the key selects the
 * class and the version that the later steps need. On both paths the object's persist mode
 * decides, after the base record, whether a body follows.
 */
#include "vq_instance.h"

#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_object.h"

VqInstance::VqInstance() = default;

VqInstance::~VqInstance() = default;

VqInstance* VqInstance::Current() {
    return dynamic_cast<VqInstance*>(VqObjectRecords::Current());
}

uint32_t VqInstance::StoredVersionWord(int32_t classId) {
    uint32_t id = static_cast<uint32_t>(classId);
    // The unsigned copy makes the shifts fill with zeros for negative identifiers. Identifier
    // 0x40014 gives 1 << 16 from the high part and 5 from the low part, so 0x10005.
    return ((id >> 18) << 16) | ((id >> 2) & 0xF);
}

void VqInstance::WriteObjectRecord(VqArchive& archive, VqObject* object) {
    if (!object)
        return;
    const ClassKey& key = object->GetClassInfo().Key();
    ArchiveWriteClassKey(archive, key);
    uint32_t version = StoredVersionWord(key.id);
    object->Serialize(archive, version);
    switch (object->ResolvePersistMode(archive)) {
    case VqObject::kPersistBody:
    case VqObject::kPersistBodyAlt:
        object->SerializeBody(archive, version);
        break;
    case VqObject::kPersistNoBody:
        break;
    default:
        throw VqArchiveException();
    }
}

void VqInstance::CreateObject(VqObject*& object, const ClassKey& key, uint16_t& version) {
    if (object)
        return;
    object = ClassInfo::MakeObject(key, &version);
    // With the default CreateUnknown the object stays null, and ReadObjectBody then consumes
    // nothing: the archive is left just behind the key.
    if (!object)
        object = CreateUnknown(key);
}

VqObject* VqInstance::CreateUnknown(const ClassKey&) {
    return nullptr;
}

void VqInstance::ReadObjectRecord(VqArchive& archive, VqObject*& object) {
    object = nullptr;
    ClassKey key;
    ArchiveReadClassKey(archive, key);
    uint16_t version = 0;
    CreateObject(object, key, version);
    // A record stored under another identifier of the class (the generic media identifiers)
    // is read in the class version its identifier carries.
    if (object && !(object->GetClassInfo().Key() == key))
        version = static_cast<uint16_t>(StoredVersionWord(key.id));
    ReadObjectBody(archive, object, version);
}

void VqInstance::ReadObjectBody(VqArchive& archive, VqObject* object, uint16_t version) {
    if (!object)
        return;
    object->Serialize(archive, version);
    // Asked after Serialize, so a mode that the base record sets already counts here.
    switch (object->GetPersistMode()) {
    case VqObject::kPersistBody:
    case VqObject::kPersistBodyAlt:
        object->SerializeBody(archive, version);
        break;
    case VqObject::kPersistNoBody:
        break;
    default:
        throw VqCorruptArchive();
    }
}
