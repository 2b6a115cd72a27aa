// Bodies of vqae400's exports: each catches everything and answers its result code.
#include "MediaResult.h"
#include "MidiCompressor.h"
#include "StreamTools.h"
#include "VqAEExports.h"

#include <cstring>

using namespace mediatools;

extern "C" int32_t VqAEValidateXrtStream(const uint8_t* data, uint32_t length) {
    try {
        return ValidateXrtStream(data, length);
    } catch (...) {
        // A C++ exception must not cross the C interface. It becomes bad data here, while the
        // exports below answer the memory error.
        return kMediaBadData;
    }
}

extern "C" int32_t VqAEScanXrtStream(const uint8_t* data, uint32_t length, void* summary,
                                     uint32_t size) {
    try {
        // A null summary is accepted with size 0, which leaves a plain scan for the result code.
        if (summary == nullptr && size != 0)
            return kMediaBadArgument;
        if (size != 0)
            std::memset(summary, 0, size);
        // Scanning into a local leaves the caller's bytes zero when the scan fails. A size of 8
        // receives just the first 8 bytes, and bytes beyond the structure keep the zeros set
        // above.
        XrtStreamSummary s;
        int rc = ScanXrtStream(data, length, &s);
        if (rc == kMediaOk && size != 0)
            std::memcpy(summary, &s, size < sizeof s ? size : sizeof s);
        return rc;
    } catch (...) {
        return kMediaNoMemory;
    }
}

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
        // An exception may come before any length is stored, so it is cleared here to keep the
        // caller from taking an old value for output.
        if (outLength != nullptr)
            *outLength = 0;
        return kMediaNoMemory;
    }
}
