// FakeCompressor: a compressor that runs no library. It answers a scripted status and, on
// success (status 0), hands out a new memory stream holding a copy of its whole source.
//
// Each one logs its class ("imageCompressor", "audioCompressor" or "midiCompressor") and its
// arguments when it is made, so a test can read what the factory asked for. The log (may be
// null) must outlive the compressor.
#pragma once

#include "compressor.h"

#include <cstdint>
#include <string>
#include <vector>

struct FakeCompressorCall {
    std::string className;
    std::vector<int32_t> arguments; // after the source, in order
    uint32_t sourceLength = 0;
};

class FakeCompressor : public compressor {
public:
    FakeCompressor(VqStream* source, const char* className, std::vector<int32_t> arguments,
                   int32_t status, std::vector<FakeCompressorCall>* log);
    ~FakeCompressor() override;

    // The status becomes the scripted one (27377 until then).
    void Compress(VqProgressSink progress = nullptr, void* context = nullptr) override;
    int32_t GetStatus() override { return status_; }
    // A copy of the source after a successful Compress, else null.
    VqMemoryStream* GetXrtStream() override;

    static inline int liveCount = 0;

protected:
    int32_t Open(VqmHandle* handle, const void* data, int32_t length) override;

private:
    int32_t scripted_;
    int32_t status_ = VQM_ERR_NOTHING_DONE;
};
