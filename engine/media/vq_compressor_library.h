// The media compressor library as the engine calls it: one table of its functions, bound by
// name to vqmkkez.dll on first use, which tests may replace with their own.
//
// Threads: the user-interface thread. The table is process-wide and unguarded.
#pragma once

#include "vqmkkez.h"

#include <cstdint>

// A function the library lacks answers this (the "nothing done" status).
enum : int32_t { kVqmUnavailable = VQM_ERR_NOTHING_DONE };

struct VqCompressorLibrary {
    int32_t (*OpenImage)(VqmHandle* handle, const void* data, int32_t length, uint8_t kind,
                         const VqmImageParams* params);
    int32_t (*OpenAudio)(VqmHandle* handle, const void* data, int32_t length, int32_t reserved,
                         const VqmAudioParams* params);
    int32_t (*OpenMIDI)(VqmHandle* handle, const void* data, int32_t length,
                        const VqmMidiParams* params);
    int32_t (*Compress)(VqmHandle handle, int32_t* outSize);
    int32_t (*GetXrt)(VqmHandle handle, void* buffer, int32_t size, int32_t* ignored);
    int32_t (*OpenMix)(VqmHandle* handle, const VqmMixParams* params);
    int32_t (*Mix)(VqmHandle handle, int32_t* outSize);
    int32_t (*OpenExport)(VqmHandle* handle, const void* data, int32_t length, int32_t target,
                          const void* params);
    int32_t (*Export)(VqmHandle handle, void** global, int32_t* size);
    int32_t (*Close)(VqmHandle handle);
    int32_t (*GetType)(const void* data, int32_t length, int32_t* type);
    int32_t (*LosslessCompressPartitioned)(int32_t reserved, uint32_t* lengths, int32_t count,
                                           void* data, VqmPartitionParams* params);
};

// The table in force: the installed one, else vqmkkez.dll's (bound on first use; a function
// the library lacks answers kVqmUnavailable). The type probe is linked in directly.
const VqCompressorLibrary& GetCompressorLibrary();
// A table bound by name to a loaded compressor library module (an HMODULE); the type probe
// stays the one linked in.
VqCompressorLibrary BindCompressorLibrary(void* module);
// Installs a table (not owned), or the library's own again with null; answers the previous.
const VqCompressorLibrary* SetCompressorLibrary(const VqCompressorLibrary* library);
