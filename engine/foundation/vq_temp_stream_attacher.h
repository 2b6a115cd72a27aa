// VqTempStreamAttacher: a scope guard over a temporary stream. It attaches the stream without a
// user when made and detaches it when destroyed, which deletes a stream that nothing else keeps
// attached. A null stream does nothing.
#pragma once

#include "vq_exception_aware.h"

class VqStream;

class VqTempStreamAttacher : public VqExceptionAware {
public:
    explicit VqTempStreamAttacher(VqStream* stream);
    VqTempStreamAttacher(const VqTempStreamAttacher&) = delete;
    VqTempStreamAttacher& operator=(const VqTempStreamAttacher&) = delete;
    ~VqTempStreamAttacher() override;

private:
    VqStream* stream_;
};
