// VqDocDragDrop: a document's drop target while its window has a handle. The engine services
// make it (VqEngineServices::NewDropTarget); the document owns it.
#pragma once

#include "vq_exception_aware.h"

class VqDocDragDrop : public VqExceptionAware {
public:
    VqDocDragDrop() = default;
    VqDocDragDrop(const VqDocDragDrop&) = delete;
    VqDocDragDrop& operator=(const VqDocDragDrop&) = delete;
    ~VqDocDragDrop() override = default;
    // Whether drops are accepted.
    virtual void EnableDrop(bool enable) = 0;
};
