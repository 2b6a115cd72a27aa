#include "vq_reference.h"

#include "vq_exception.h"
#include "vq_object_container.h"

VqReference::~VqReference() {
    LeaveResolver();
}

void VqReference::LeaveResolver() {
    // Whatever its id now says, a waiting reference leaves the list it is linked into.
    if (waitEntry_)
        VqObjectContainer::StopWaiting(*this);
    resolver_ = nullptr;
}

void VqReference::SetObject(VqObject* object) {
    LeaveResolver();
    object_ = object;
    if (!object)
        id_ = kNoArchiveId;
}

void VqReference::Resolve(int must) {
    if (!object_ && resolver_) {
        if (VqObject* found = resolver_->Lookup(id_))
            object_ = found;
    }
    if (!object_ && must)
        throw VqReferenceException(reinterpret_cast<uintptr_t>(this));
}
