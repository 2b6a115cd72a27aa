/*
 * Both functions first point the janitor at its own null slot, then delete or return the object.
 */
#include "vq_object_janitor.h"

VqObjectJanitor::~VqObjectJanitor() {
    VqObject* object = *guarded_;
    own_ = nullptr;
    guarded_ = &own_;
    delete object;
}

VqObject* VqObjectJanitor::Release() {
    VqObject* object = *guarded_;
    own_ = nullptr;
    guarded_ = &own_;
    return object;
}
