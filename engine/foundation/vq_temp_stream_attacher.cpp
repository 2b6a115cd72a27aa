/*
 * Pairs AttachShared(nullptr) with DetachShared(nullptr) across a scope, even when an exception
 * leaves it.
 */
#include "vq_temp_stream_attacher.h"

#include "vq_stream.h"

VqTempStreamAttacher::VqTempStreamAttacher(VqStream* stream) : stream_(stream) {
    if (stream_)
        stream_->AttachShared(nullptr);
}

VqTempStreamAttacher::~VqTempStreamAttacher() {
    if (stream_)
        stream_->DetachShared(nullptr);
}
