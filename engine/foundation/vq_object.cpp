/*
 * Gives the base's virtual operations their default behaviour: empty hooks for subclasses to
 * override, and a persist mode that both ResolveAfterLoad and EndArchive clear, so that one pass's
 * mode does not leak into the next.
 */
#include "vq_object.h"

// The archive-side operations (ResolvePersistMode and Serialize) live with the archive.

ClassKey VqObject::GetStoredClassKey() const {
    return ClassKey();
}

int32_t VqObject::GetPersistMode() const {
    return persistMode_;
}

void VqObject::BeginArchive(VqArchive&) {}

void VqObject::ResolveAfterLoad(VqArchive&) {
    persistMode_ = kPersistUndetermined;
}

void VqObject::SerializeBody(VqArchive&, uint32_t) {}

void VqObject::EndArchive(VqArchive&) {
    persistMode_ = kPersistUndetermined;
}

void VqObject::SerializeMembers(VqArchive&, uint32_t) {}

void VqObject::WriteReferencedObjects(VqArchive&) {}

void VqObject::OnStreamChanged(void*) {}
