/*
 * Ties the placeholder's class id to its factory through one ClassInfo, and leaves the body's
 * serialization to VqObject.
 */
#include "vq_unknown_object.h"

#include "vq_class_info.h"

#include <new>

namespace {
VqObject* CreateUnknownObject(uint16_t* version) {
    *version = 0;
    // The version is already 0 even when this allocation fails and gives null.
    return new (std::nothrow) VqUnknownObject();
}

const ClassInfo gUnknownObjectClass(ClassKey(VqUnknownObject::kClassId), CreateUnknownObject);
} // namespace

VqObject* VqUnknownObject::Clone() const {
    return new (std::nothrow) VqUnknownObject(*this);
}

const ClassInfo& VqUnknownObject::GetClassInfo() const {
    return gUnknownObjectClass;
}

void VqUnknownObject::SerializeBody(VqArchive& archive, uint32_t version) {
    VqObject::SerializeBody(archive, version);
}
