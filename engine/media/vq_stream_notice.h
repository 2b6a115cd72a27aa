// The record a stream's change notice carries (VqStream::NotifyChanged): the stream, then
// whether it now holds all its bytes. Users that take the notice read it through
// VqStreamNotice::From, which accepts the null change of callers that pass nothing.
#pragma once

#include <cstdint>

class VqStream;

struct VqStreamNotice {
    VqStream* stream = nullptr;
    int32_t complete = 0;

    // The notice behind a change pointer, or null.
    static const VqStreamNotice* From(const void* change) {
        return static_cast<const VqStreamNotice*>(change);
    }
};
