/* The media compressor library: turns pictures, sound and MIDI into media streams, mixes and
 * exports streams and tells a buffer's media type. Exported by name. Parameter records begin
 * with their 32-bit size (a 16-bit size in the partitioned compressor's record), which must
 * equal sizeof the record. 0 means success, any other result is one of the codes below. A
 * handle is used by one thread at a time; VqmClose frees every handle an open set, also after a
 * failed step. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
enum {
    VQM_OK = 0,
    VQM_ERR_TYPE_UNKNOWN = 1,  /* VqmGetType: not a type it knows */
    VQM_ERR_TYPE_ARGUMENT = 2, /* VqmGetType: null data or type, length 0 */
    VQM_ERR_NO_MEMORY = 11001,
    VQM_ERR_PARTITIONS = 19201,   /* partitioned: bad record or sizes beyond the buffer */
    VQM_ERR_NOTHING_DONE = 27377, /* no call made yet; partitioned: the coder failed */
    VQM_ERR_KIND = 27378,         /* unknown source kind byte */
    VQM_ERR_TOO_LARGE = 27381,    /* a picture side above 8188 */
    VQM_ERR_ARGUMENT = 27382,     /* null pointer, bad record or handle, call out of order */
    VQM_ERR_STREAM = 27403,       /* a media stream to mix or export is damaged */
    VQM_ERR_EXPORT = 31482,       /* an export target the stream cannot give */
    VQM_ERR_SOUND = 31494,        /* sound in a coding other than 8- or 16-bit PCM, or damaged */
    VQM_ERR_PICTURE = 31495,      /* a picture that cannot be decoded */
    VQM_ERR_MIDI = 31496          /* a MIDI file the compressor refuses */
};

/* Types of VqmGetType and export targets. */
enum {
    VQM_TYPE_XRT = 32,
    VQM_TYPE_BMP = 33,
    VQM_TYPE_GIF = 35,
    VQM_TYPE_JPEG = 36,
    VQM_TYPE_MIDI = 37,
    VQM_TYPE_WAV = 38,
    VQM_TYPE_SOUND_KIND = 39,
    VQM_TYPE_PICTURE_KIND = 42
};

/* Picture options (+8 of the image record). */
enum {
    VQM_IMAGE_SOURCE_KIND = 0, /* the source's kind: indexed stays 8-bit, true colour 24-bit */
    VQM_IMAGE_332 = 1,         /* 8-bit on the 3-3-2 palette, nearest colour */
    VQM_IMAGE_SOURCE_KIND2 = 2,
    VQM_IMAGE_TRUE_COLOUR = 3
};

/* The kind byte of VqmOpenImage: 0 the data tells (BMP, JPEG, GIF); 43 a picture kind that the
 * stand-in does not decode (VQM_ERR_PICTURE). */
enum { VQM_KIND_DETECT = 0, VQM_KIND_PICTURE43 = 43 };

typedef struct VqmCompressorTag* VqmHandle;

/* VqmOpenImage parameters (36 bytes). */
typedef struct VqmImageParams {
    uint32_t size;    /* 36 */
    uint32_t level;   /* zlib level 1 to 9; 0 means 6 */
    uint32_t option;  /* VQM_IMAGE_* */
    int32_t minusOne; /* -1 */
    uint32_t
        gifIndex; /* a GIF palette index transparent in every frame, 0xFFFF: each frame's own */
    uint32_t reserved20[4];
} VqmImageParams;

/* VqmOpenAudio parameters (28 bytes). */
typedef struct VqmAudioParams {
    uint32_t size;   /* 28 */
    uint32_t valueA; /* the PCM session's quality 0-9 */
    uint32_t option; /* the session's mode 0-3 */
    uint32_t valueB; /* the session's second quality 0-9, or 0xFF */
    uint32_t reserved16[3];
} VqmAudioParams;

/* VqmOpenMIDI parameters (16 bytes). */
typedef struct VqmMidiParams {
    uint32_t size; /* 16 */
    uint32_t reserved4[3];
} VqmMidiParams;

/* VqmOpenMix parameters (44 bytes on 32-bit; the data pointer is pointer-sized). */
typedef struct VqmMixParams {
    uint32_t size; /* sizeof(VqmMixParams) */
    uint32_t reserved4[2];
    const void* data; /* the media stream to mix again (read while the handle is open) */
    uint32_t length;
    uint32_t reserved[6];
} VqmMixParams;

/* Export target 38 parameters (32 bytes). */
typedef struct VqmWaveExportParams {
    uint32_t size; /* 32 */
    uint32_t reserved4[4];
    uint32_t bitsPerSample;    /* 8 or 16 */
    uint32_t samplesPerSecond; /* 4000 to 48000 */
    uint32_t reserved28;
} VqmWaveExportParams;

/* VqmLosslessCompressPartitioned parameters (28 bytes). */
typedef struct VqmPartitionParams {
    uint16_t size;         /* 28 */
    uint16_t largestInput; /* carried; 0x7FFF */
    uint32_t outLength;    /* out: the packed bytes */
    uint32_t capacity;     /* room of the buffer; 0: the sum of the lengths + 5 per partition */
    uint32_t reserved[4];
} VqmPartitionParams;

/* Opens a picture compressor over data[0, length) (BMP, JPEG, GIF; read until VqmClose). */
int32_t VqmOpenImage(VqmHandle* handle, const void* data, int32_t length, uint8_t kind,
                     const VqmImageParams* params);
/* Opens a sound compressor over a WAV or AIFF file; reserved must be 0. */
int32_t VqmOpenAudio(VqmHandle* handle, const void* data, int32_t length, int32_t reserved,
                     const VqmAudioParams* params);
/* Opens a MIDI compressor over a Standard MIDI File. */
int32_t VqmOpenMIDI(VqmHandle* handle, const void* data, int32_t length,
                    const VqmMidiParams* params);
/* Compresses what an open handle holds; *outSize the media stream's length. */
int32_t VqmCompress(VqmHandle handle, int32_t* outSize);
/* Copies the result of VqmCompress or VqmMix into buffer[0, size); size must hold it all.
 * ignored may be null. */
int32_t VqmGetXrt(VqmHandle handle, void* buffer, int32_t size, int32_t* ignored);
/* Opens a mix of a media stream: split into picture, sound and MIDI streams and mixed again. */
int32_t VqmOpenMix(VqmHandle* handle, const VqmMixParams* params);
int32_t VqmMix(VqmHandle handle, int32_t* outSize);
/* Opens an export of a media stream: target 37 a format-0 Standard MIDI File (params null),
 * 38 a mono PCM WAV (params a VqmWaveExportParams). */
int32_t VqmOpenExport(VqmHandle* handle, const void* data, int32_t length, int32_t target,
                      const void* params);
/* Writes the exported file into a new movable global block (HGLOBAL) that the caller frees. */
int32_t VqmExport(VqmHandle handle, void** global, int32_t* size);
/* Frees a handle; null is ignored. */
int32_t VqmClose(VqmHandle handle);

/* Stores the compressor's type of data[0, length) in *type and answers 0: 32 media stream,
 * 33 BMP, 35 GIF, 36 JPEG, 37 MIDI, 38 WAV. Anything else, null data, length 0 or a null
 * type: a nonzero status and *type unchanged. Reads at most length bytes. */
int32_t VqmGetType(const void* data, int32_t length, int32_t* type);

/* Compresses count partitions of data in place: lengths[i] bytes each, back to back, with room
 * for 5 more bytes per partition after them. Each lengths[i] becomes its packed length (0 for
 * an empty partition) and params->outLength the packed total. reserved must be 0. */
int32_t VqmLosslessCompressPartitioned(int32_t reserved, uint32_t* lengths, int32_t count,
                                       void* data, VqmPartitionParams* params);

/* Test controls, exported by name; process-wide until changed. */
/* The next call of any entry point above (VqmClose excepted) answers status (0 clears). */
void VqmTestForceStatus(int32_t status);
/* VqmGetType answers 0 with this type for any data (0 clears). */
void VqmTestForceType(int32_t type);

#ifdef __cplusplus
}

static_assert(sizeof(VqmImageParams) == 36 && offsetof(VqmImageParams, level) == 4 &&
                  offsetof(VqmImageParams, option) == 8 &&
                  offsetof(VqmImageParams, minusOne) == 12 &&
                  offsetof(VqmImageParams, gifIndex) == 16,
              "picture record");
static_assert(sizeof(VqmAudioParams) == 28 && offsetof(VqmAudioParams, valueA) == 4 &&
                  offsetof(VqmAudioParams, option) == 8 && offsetof(VqmAudioParams, valueB) == 12,
              "sound record");
static_assert(sizeof(VqmMidiParams) == 16, "MIDI record");
static_assert(sizeof(void*) == 8
                  ? offsetof(VqmMixParams, data) == 16 && offsetof(VqmMixParams, length) == 24 &&
                        sizeof(VqmMixParams) == 56
                  : offsetof(VqmMixParams, data) == 12 && offsetof(VqmMixParams, length) == 16 &&
                        sizeof(VqmMixParams) == 44,
              "mix record");
static_assert(sizeof(VqmWaveExportParams) == 32 &&
                  offsetof(VqmWaveExportParams, bitsPerSample) == 20 &&
                  offsetof(VqmWaveExportParams, samplesPerSecond) == 24,
              "export record");
static_assert(sizeof(VqmPartitionParams) == 28 && offsetof(VqmPartitionParams, largestInput) == 2,
              "partition record");
#endif
