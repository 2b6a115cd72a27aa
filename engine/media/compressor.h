// Compressors: one run of the media compressor library over a whole source stream, turning a
// picture, a sound or a MIDI file into a media stream; and RemixXrtStream, which rebuilds a
// stream in place.
//
// A compressor never raises for a library failure: GetStatus tells the caller (27377 before
// any call, then the code of the last library call) and GetXrtStream answers null. The source
// stream is not owned and must outlive the compressor. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_stream.h"
#include "vqmkkez.h"

#include <cstdint>
#include <memory>

class VqMemoryStream;

// Told 0 when a run starts and 100 when it ends.
using VqProgressSink = void (*)(int32_t percent, void* context);

class compressor : public VqExceptionAware {
public:
    explicit compressor(VqStream* source);
    compressor(const compressor&) = delete;
    compressor& operator=(const compressor&) = delete;
    // Closes the library handle, then lets go of the source's bytes.
    ~compressor() override;

    // Opens the library run and, when that succeeded, compresses; the outcome is the status.
    virtual void Compress(VqProgressSink progress = nullptr, void* context = nullptr);
    virtual int32_t GetStatus();
    // A new memory stream (the caller owns it) holding the compressed media; null when the
    // compression failed or the result cannot be fetched.
    virtual VqMemoryStream* GetXrtStream();

protected:
    // Builds the subclass's record and opens the library run; answers the library's status.
    virtual int32_t Open(VqmHandle* handle, const void* data, int32_t length) = 0;

    VqStream* source_;

private:
    std::unique_ptr<VqStream::Buffer> buffer_; // the whole source in one block
    VqmHandle handle_ = nullptr;
    int32_t status_ = VQM_ERR_NOTHING_DONE;
    int32_t outputSize_ = 0;
};

class imageCompressor : public compressor {
public:
    // format: the source's format code (13 GIF, 24 a further picture kind...); option 0 to 3;
    // level the zlib level.
    imageCompressor(VqStream* source, uint16_t format, int32_t option, uint16_t level);
    // The record the library gets (also for tests).
    VqmImageParams MakeParams();
    // The kind byte: 43 for format 24 of exactly 4 bytes, else 0.
    uint8_t KindByte();
    // The transparent index a silent player reports for the source; false and 0xFFFF when it
    // reports none or fails.
    bool GetGifIndex(uint32_t& index);

protected:
    int32_t Open(VqmHandle* handle, const void* data, int32_t length) override;

private:
    uint16_t format_;
    int32_t option_;
    uint16_t level_;
};

class audioCompressor : public compressor {
public:
    audioCompressor(VqStream* source, int32_t option, uint16_t valueA, uint16_t valueB);
    VqmAudioParams MakeParams() const;

protected:
    int32_t Open(VqmHandle* handle, const void* data, int32_t length) override;

private:
    int32_t option_;
    uint16_t valueA_;
    uint16_t valueB_;
};

class midiCompressor : public compressor {
public:
    explicit midiCompressor(VqStream* source);
    static VqmMidiParams MakeParams();

protected:
    int32_t Open(VqmHandle* handle, const void* data, int32_t length) override;
};

// Rebuilds the stream by mixing it again; true when done. A refused mix leaves the stream
// unchanged.
bool RemixXrtStream(VqStream& stream);
// The mix record over data.
VqmMixParams MakeMixParams(const void* data, uint32_t length);
