/*
 * Hands back a copy of its source in place of encoded data; Compress has to run before
 * GetXrtStream, because only there does the scripted status reach status_.
 */
#include "fake_compressor.h"

#include "vq_memory_stream.h"

#include <utility>

FakeCompressor::FakeCompressor(VqStream* source, const char* className,
                               std::vector<int32_t> arguments, int32_t status,
                               std::vector<FakeCompressorCall>* log)
    : compressor(source), scripted_(status) {
    if (log)
        log->push_back({className, std::move(arguments), source ? source->Length() : 0});
    ++liveCount;
}

FakeCompressor::~FakeCompressor() {
    --liveCount;
}

void FakeCompressor::Compress(VqProgressSink progress, void* context) {
    if (progress)
        progress(0, context);
    status_ = scripted_;
    if (progress)
        progress(100, context);
}

VqMemoryStream* FakeCompressor::GetXrtStream() {
    if (status_ != 0 || !source_)
        return nullptr;
    // No pointer to the new stream is kept here, so releasing it falls to the caller.
    return new VqMemoryStream(*source_);
}

int32_t FakeCompressor::Open(VqmHandle*, const void*, int32_t) {
    return scripted_;
}
