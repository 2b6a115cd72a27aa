// Bodies of vqae400's exports: each catches everything and answers its result code.
#include "media_result.h"
#include "media_memory.h"
#include "midi_compressor.h"
#include "pcm_encoder_session.h"
#include "sound_headers.h"
#include "stream_mixer.h"
#include "stream_tools.h"
#include "vqae400_exports.h"

#include <cstring>

using namespace mediatools;

// An exception must not cross the C interface. Here it is reported as bad data, while most other
// exports answer kMediaNoMemory.
extern "C" int32_t VqAEValidateXrtStream(const uint8_t* data, uint32_t length) {
    try {
        return ValidateXrtStream(data, length);
    } catch (...) {
        return kMediaBadData;
    }
}

extern "C" int32_t VqAEScanXrtStream(const uint8_t* data, uint32_t length, void* summary,
                                     uint32_t size) {
    try {
        // A null summary is allowed with size 0, so a caller can ask for the result code alone.
        if (summary == nullptr && size != 0)
            return kMediaBadArgument;
        // Cleared before the scan, so a failure leaves zeros and a buffer longer than the summary
        // has a zero tail.
        if (size != 0)
            std::memset(summary, 0, size);
        XrtStreamSummary s;
        int rc = ScanXrtStream(data, length, &s);
        // Copies as much as the caller has room for: 16 bytes receive the first four 32-bit words.
        if (rc == kMediaOk && size != 0)
            std::memcpy(summary, &s, size < sizeof s ? size : sizeof s);
        return rc;
    } catch (...) {
        return kMediaNoMemory;
    }
}

// Edits data in place. When there is nothing to remove, newLength is not written even though the
// call succeeds, so callers should set it beforehand.
extern "C" int32_t VqAERemoveSound(uint8_t* data, uint32_t length, uint32_t* newLength) {
    try {
        return RemoveSound(data, length, newLength);
    } catch (...) {
        return kMediaNoMemory;
    }
}

extern "C" int32_t VqAERemoveMIDI(uint8_t* data, uint32_t length, uint32_t* newLength) {
    try {
        return RemoveMidi(data, length, newLength);
    } catch (...) {
        return kMediaNoMemory;
    }
}

extern "C" int32_t VqAEMix(const uint8_t* picture, uint32_t pictureLength, const uint8_t* sound,
                           uint32_t soundLength, const uint8_t* midi, uint32_t midiLength,
                           const void* options, uint32_t optionsLength, uint8_t* out,
                           uint32_t outSize, uint32_t* outLength) {
    try {
        return MixStreams(picture, pictureLength, sound, soundLength, midi, midiLength, options,
                          optionsLength, out, outSize, outLength);
    } catch (...) {
        return kMediaNoMemory;
    }
}

extern "C" int32_t VqAEGetSoundSize(const uint8_t* data, uint32_t length, uint32_t* size) {
    try {
        return GetSoundSize(data, length, size);
    } catch (...) {
        return kMediaNoMemory;
    }
}

extern "C" int32_t VqAEMIDICompress(const uint8_t* data, uint32_t length, uint8_t* out,
                                    uint32_t outSize, uint32_t* outLength) {
    try {
        return MidiCompress(data, length, out, outSize, outLength);
    } catch (...) {
        // If an exception cuts the compressor short, the length is reset so the caller does not
        // take partial output for a result.
        if (outLength != nullptr)
            *outLength = 0;
        return kMediaNoMemory;
    }
}

namespace {

using Reader = int (*)(const uint8_t*, size_t, uint32_t*, SoundFormatInfo*);

// Shared body of the two header exports. The reader fills local variables that are copied out only
// on success, so a refused file leaves the data offset unchanged and the record zeroed.
int32_t ReadHeader(Reader reader, const uint8_t* data, uint32_t length, uint32_t* dataOffset,
                   void* info, uint32_t size) {
    if (size != 0 && info == nullptr)
        return kMediaBadArgument;
    // This comes before the offset check, so the record is cleared even when dataOffset is null.
    if (size != 0)
        std::memset(info, 0, size);
    if (dataOffset == nullptr)
        return kMediaBadArgument;
    SoundFormatInfo record;
    uint32_t offset = 0;
    int rc = reader(data, length, &offset, &record);
    if (rc != kMediaOk)
        return rc;
    *dataOffset = offset;
    // A shorter buffer receives the leading part of the record; in a longer one the rest stays
    // zero.
    std::memcpy(info, &record, size < sizeof record ? size : sizeof record);
    return kMediaOk;
}

// Saturates instead of wrapping: 0x100000005 becomes 0xFFFFFFFF, where a plain cast would report
// 5.
uint32_t Clamp32(size_t n) {
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n);
}

} // namespace

// Accepts an info buffer shorter than the record and fills what fits, unlike the AIFF export.
extern "C" int32_t VqAEReadWAVHeader(const uint8_t* data, uint32_t length, uint32_t* dataOffset,
                                     void* info, uint32_t size) {
    try {
        return ReadHeader(ReadWavHeader, data, length, dataOffset, info, size);
    } catch (...) {
        return kMediaBadData;
    }
}

extern "C" int32_t VqAEReadAIFFHeader(const uint8_t* data, uint32_t length, uint32_t* dataOffset,
                                      void* info, uint32_t size) {
    try {
        // Requires room for the whole record. This refusal comes before ReadHeader, so the
        // caller's buffer is not cleared.
        if (info == nullptr || size < sizeof(SoundFormatInfo))
            return kMediaBadArgument;
        return ReadHeader(ReadAiffHeader, data, length, dataOffset, info, size);
    } catch (...) {
        return kMediaBadData;
    }
}

// There is no size argument, so info must point to a full SoundFormatInfo. Copying it into a local
// also removes any demand on the pointer's alignment.
extern "C" int32_t VqAEIsSoundSupported(const void* info) {
    if (info == nullptr)
        return kMediaBadArgument;
    SoundFormatInfo record;
    std::memcpy(&record, info, sizeof record);
    return CheckPcmFormat(record, nullptr);
}

// Creates the session that the other PCM calls take as their handle. The handle is nulled first
// and set only on success, so after a failure it can still go to VqAEPCMFree, which ignores null.
extern "C" int32_t VqAEPCMInitCompress(void** session, const void* format, uint32_t formatSize,
                                       void* options, uint32_t optionsSize) {
    if (session == nullptr)
        return kMediaBadArgument;
    *session = nullptr;
    try {
        if ((format == nullptr && formatSize != 0) || (options == nullptr && optionsSize != 0))
            return kMediaBadArgument;
        SoundFormatInfo f;
        std::memcpy(&f, format, formatSize < sizeof f ? formatSize : sizeof f);
        PcmEncoderOptions o;
        // Takes at most the known options; a shorter array overwrites only the leading ones and
        // the rest keep what o was built with.
        size_t optionBytes = optionsSize < sizeof o ? optionsSize : sizeof o;
        if (optionBytes != 0)
            std::memcpy(&o, options, optionBytes);
        PcmEncoderSession* s = nullptr;
        int rc = PcmEncoderSession::Create(f, &o, &s);
        // The options go back to the caller whatever Create answered, so the array must be
        // writable and may differ after the call.
        if (optionBytes != 0)
            std::memcpy(options, &o, optionBytes);
        if (rc == kMediaOk)
            *session = s;
        return rc;
    } catch (...) {
        return kMediaNoMemory;
    }
}

// The handle is cast without a check, so it must come from VqAEPCMInitCompress and not yet be
// freed. Fewer bytes than offered may be taken; the caller offers the rest again from consumed
// onwards.
extern "C" int32_t VqAEPCMInput(void* session, const uint8_t* samples, uint32_t count,
                                uint32_t* consumed, uint32_t* ready) {
    if (consumed != nullptr)
        *consumed = 0;
    // Null samples are accepted with a count of 0. On this refusal consumed is already 0, but
    // ready is not touched.
    if (session == nullptr || consumed == nullptr || ready == nullptr ||
        (samples == nullptr && count != 0))
        return kMediaBadArgument;
    size_t taken = 0, waiting = 0;
    int rc = static_cast<PcmEncoderSession*>(session)->Input(samples, count, &taken, &waiting);
    *consumed = Clamp32(taken);
    *ready = Clamp32(waiting);
    return rc;
}

// The return value is the session's slot and not a result code, and bad arguments also give 0.
// Callers should therefore go by copied and repeat the call until it is 0.
extern "C" uint32_t VqAEPCMGetXrt(void* session, uint8_t* buffer, uint32_t size, uint32_t* copied) {
    if (copied != nullptr)
        *copied = 0;
    if (session == nullptr || copied == nullptr)
        return 0;
    size_t n = 0;
    uint32_t slot = static_cast<PcmEncoderSession*>(session)->GetXrt(buffer, size, &n);
    *copied = Clamp32(n);
    return slot;
}

extern "C" uint32_t VqAEPCMGetXrtSegment(void* session, uint8_t* buffer, uint32_t size,
                                         uint32_t* copied, uint32_t maxSegments,
                                         uint32_t* segments) {
    // Each count is cleared on its own before the joint check, so a null in one pointer still
    // leaves the other count at 0.
    if (copied != nullptr)
        *copied = 0;
    if (segments != nullptr)
        *segments = 0;
    if (session == nullptr || copied == nullptr || segments == nullptr)
        return 0;
    size_t n = 0, whole = 0;
    uint32_t slot = static_cast<PcmEncoderSession*>(session)->GetXrtSegment(buffer, size, &n,
                                                                            maxSegments, &whole);
    *copied = Clamp32(n);
    *segments = Clamp32(whole);
    return slot;
}

// Call it after the last input, then drain with VqAEPCMGetXrt before freeing the session; ready
// tells how much is waiting.
extern "C" int32_t VqAEPCMFlush(void* session, uint32_t* ready) {
    if (session == nullptr || ready == nullptr)
        return kMediaBadArgument;
    size_t waiting = 0;
    int rc = static_cast<PcmEncoderSession*>(session)->Flush(&waiting);
    *ready = Clamp32(waiting);
    return rc;
}

extern "C" void VqAEPCMFree(void* session) {
    if (session == nullptr)
        return;
    auto* s = static_cast<PcmEncoderSession*>(session);
    // The session's memory is returned through MediaFree, not delete, so the destructor has to be
    // called by hand, and before the memory goes. The handle is invalid afterwards and must not be
    // used or freed again.
    s->~PcmEncoderSession();
    MediaFree(s);
}
