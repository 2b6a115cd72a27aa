/*
 * Deletes or hands over one guarded object, pointing guarded_ back at an empty own_ before any
 * delete runs.
 */
#include "vq_exception_aware_janitor.h"

VqExceptionAwareJanitor::~VqExceptionAwareJanitor() {
    VqExceptionAware* object = *guarded_;
    own_ = nullptr;
    guarded_ = &own_;
    delete object;
}

VqExceptionAware* VqExceptionAwareJanitor::Release() {
    VqExceptionAware* object = *guarded_;
    own_ = nullptr;
    guarded_ = &own_;
    return object;
}
