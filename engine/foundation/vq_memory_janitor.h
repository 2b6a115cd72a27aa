// VqMemoryJanitor: a scope guard for one heap block from VqAlloc or VqRealloc. It frees the
// block (VqFree) when its scope ends, unless Release was called. Never throws.
#pragma once

#include "vq_exception_aware.h"

class VqMemoryJanitor : public VqExceptionAware {
public:
    // block: null or a block from VqAlloc/VqRealloc, now guarded.
    explicit VqMemoryJanitor(void* block) : block_(block) {}
    VqMemoryJanitor(const VqMemoryJanitor&) = delete;
    VqMemoryJanitor& operator=(const VqMemoryJanitor&) = delete;
    ~VqMemoryJanitor() override;

    // Stop guarding; answers the block, which the caller now owns.
    void* Release();
    void* Get() const { return block_; }

private:
    void* block_;
};
