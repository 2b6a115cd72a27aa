/* The media stream player library: decodes and plays media streams and BMP, JPEG and GIF
 * pictures. Every entry point is exported by ordinal only (numbers below); the test controls at
 * the end are exported by name. Records begin with their size in bytes (a 16-bit word in the
 * decoder state record, else a 32-bit word), which must equal sizeof the record. 0 means
 * success, any other result is one of the codes below. One thread at a time per handle; the
 * sound and MIDI devices are shared by every handle of the process. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinals of the entry points. */
enum {
    VQP_ORD_CLOSE = 2,
    VQP_ORD_CAPABILITIES = 3,
    VQP_ORD_GET_IMAGE = 6,
    VQP_ORD_GET_MASK = 7,
    VQP_ORD_GET_REPORT = 10,
    VQP_ORD_HEARTBEAT = 15,
    VQP_ORD_INPUT_STREAM = 16,
    VQP_ORD_DECODE = 17,
    VQP_ORD_OPEN_DECODER = 18,
    VQP_ORD_CLOSE_DECODER = 19,
    VQP_ORD_NEXT_BLOCK = 20,
    VQP_ORD_OPEN = 23,
    VQP_ORD_ATTACH = 24,
    VQP_ORD_QUERY_STREAM = 25,
    VQP_ORD_RELEASE_SOUND = 27,
    VQP_ORD_DETACH = 28,
    VQP_ORD_SET_EOF_MARK = 30,
    VQP_ORD_SET_POSITION = 31,
    VQP_ORD_START_PLAY = 37,
    VQP_ORD_STOP_PLAY = 39
};

/* Result codes. */
enum {
    VQP_OK = 0,
    VQP_ERR_QUERY_UNKNOWN = 1,   /* VqpQueryStream: not a stream it knows */
    VQP_ERR_QUERY_ARGUMENT = 2,  /* VqpQueryStream: null data, length 0, bad record */
    VQP_ERR_NO_MEMORY = 11001,   /* an allocation failed */
    VQP_ERR_DECODER = 11193,     /* the partition decoder could not be made or ran out */
    VQP_ERR_UNSUPPORTED = 19388, /* size not supported; bad argument or record */
    VQP_ERR_CORRUPT = 27579,     /* damaged input */
    VQP_ERR_NOT_READY = 31679,   /* next block asked while a partition is unfinished */
    VQP_ERR_RESOURCE = 31680,    /* a sound or MIDI device is held by another handle */
    VQP_ERR_BAD_HANDLE = 31681,  /* null or closed handle */
    VQP_ERR_NO_IMAGE = 31682,    /* no frame decoded yet, or no mask wanted */
    VQP_ERR_DEVICE = 31683,      /* the output device refused to open */
    VQP_ERR_FULL = 31688         /* input queue full: nothing taken, offer again later */
};

/* Largest picture side the player decodes or scales to, and the smallest scaled side. */
enum { VQP_MAX_SIDE = 8188, VQP_MIN_SCALED_SIDE = 16 };
/* Queued input not yet parsed above which VqpInputStream answers VQP_ERR_FULL. */
enum { VQP_MAX_QUEUED = 1 << 20 };

/* Stream query flags (+20 of the query record). */
enum {
    VQP_FLAG_IMAGE = 0x1,
    VQP_FLAG_SOUND = 0x2,
    VQP_FLAG_MIDI = 0x4,
    VQP_FLAG_EXTRA = 0x10 /* a further component; only the test control reports it */
};

typedef struct VqpPlayerTag* VqpHandle;
typedef struct VqpDecoderTag* VqpDecoderHandle;

/* Capability record of ordinal 3 (16 bytes). */
typedef struct VqpCapabilities {
    uint32_t size;     /* 16 */
    uint32_t hasWave;  /* nonzero: a wave output device exists */
    uint32_t hasMidi;  /* nonzero: a MIDI output device exists */
    uint32_t reserved; /* 0 */
} VqpCapabilities;

/* Information record of VqpQueryStream (64 bytes). */
typedef struct VqpStreamQuery {
    uint32_t size; /* 64 */
    uint32_t reserved4[2];
    uint32_t ready; /* 1 once filled */
    uint32_t type;  /* four-character code, first character most significant */
    uint32_t flags; /* VQP_FLAG_* */
    uint32_t reserved24[3];
    int32_t width; /* picture size in pixels, 0 when unknown */
    int32_t height;
    uint32_t reserved44[5];
} VqpStreamQuery;

/* Setup record of VqpOpen (84 bytes on 32-bit; the palette handle is pointer-sized). */
typedef struct VqpPlayerSetup {
    uint32_t size;       /* sizeof(VqpPlayerSetup) */
    uint32_t colorClass; /* 4 VGA colours, 8 the palette below, 24 BGR; or a bit count 1, 4,
                            8, 24, 32 when resizing a bitmap */
    uint32_t reserved8;
    uint32_t noSound; /* 1: never use the sound device */
    uint32_t noMidi;  /* 1: never use the MIDI device */
    uint32_t reserved20[3];
    uint32_t maskWanted;  /* 1: VqpGetMask hands out a transparency mask */
    uint32_t scaleToSize; /* 1: frames are scaled to width x height */
    int32_t width;        /* 16 .. 8188 when scaling */
    int32_t height;
    uint32_t reserved48;
    uint8_t grab[3]; /* each 255 for a one-shot grab: the first frame only */
    uint8_t reserved55;
    void* palette; /* HGLOBAL of PALETTEENTRY records for colour class 8, or null */
    uint32_t paletteCount;
    uint32_t reserved64;
    uint32_t one;     /* 1 */
    uint32_t noIndex; /* 0xFFFF */
    uint32_t reserved76[2];
} VqpPlayerSetup;

/* Report record of VqpGetReport (76 bytes). */
typedef struct VqpPlayerReport {
    uint32_t size;             /* 76 */
    uint32_t pictureAvailable; /* nonzero: a frame can be taken */
    uint32_t reserved8[2];
    uint32_t soundActive; /* sound not yet played out */
    uint32_t midiActive;  /* MIDI not yet played out */
    uint32_t waiting;     /* nonzero until the information block or first sound or MIDI
                             block came: starting would play nothing yet */
    uint32_t reserved28[2];
    uint32_t newFrame;   /* a new frame is ready; cleared once reported */
    uint32_t index;      /* a GIF's transparent index, else 0xFFFF */
    int32_t changedLeft; /* rectangle of the frame that changed */
    int32_t changedTop;
    int32_t changedRight;
    int32_t changedBottom;
    uint32_t mayYield; /* set only by the test control */
    uint32_t reserved64;
    uint32_t owned; /* 1 between ordinals 24 and 28 */
    uint32_t playing;
} VqpPlayerReport;

/* State record of the partition decoder (28 bytes). */
typedef struct VqpDecoderState {
    uint16_t size; /* 28 */
    uint16_t reserved2;
    uint32_t consumed;     /* input bytes the last step took */
    uint32_t outputSize;   /* output size of the current partition (0 until its head is in) */
    uint32_t produced;     /* output of the current partition produced so far */
    uint32_t lastProduced; /* output the last step produced */
    uint32_t reserved20[2];
} VqpDecoderState;

/* 3: fills a capability record whose size is 16 from waveOutGetNumDevs and midiOutGetNumDevs
 * (or the test control). */
int32_t VqpQueryCapabilities(VqpCapabilities* record);

/* 25: fills a query record of at least 64 bytes whose first 32-bit word is its size: +12 = 1,
 * +16 the type ('XRTf', 'BMP ', 'GIFf', 'JPEG'), +20 the flags, +36 and +40 the picture size
 * (0 when unknown). Answers 0 for a media stream, BMP, GIF or JPEG; for a media stream once the
 * walk met the information block, the end block or 64 KB of blocks, VQP_ERR_QUERY_UNKNOWN
 * before (still arriving); flags are the picture starts seen plus the information block's
 * sound and MIDI flags. A nonzero status for anything else, null data, length 0, a null record
 * or a record size below 64 (the record is then left unchanged). Reads at most length bytes. */
int32_t VqpQueryStream(const void* data, int32_t length, void* record);

/* 23: opens a player. The setup's size must be sizeof(VqpPlayerSetup). 19388 when scaling asks
 * for a side below 16 or above 8188; *handle is null after any failure. */
int32_t VqpOpen(VqpHandle* handle, const VqpPlayerSetup* setup);
/* 2: stops, gives the devices back and frees the handle. Blocks handed out by VqpGetImage and
 * VqpGetMask stay the caller's. Null is ignored. */
int32_t VqpClose(VqpHandle handle);
/* 16: queues data[0, length) (copied). VQP_ERR_FULL when more than 1 MB of queued input awaits
 * a heartbeat: nothing is taken. Input after the end mark, or after the stream was found
 * damaged, is taken and dropped. */
int32_t VqpInputStream(VqpHandle handle, const void* data, int32_t length);
/* 30: no more input follows. */
int32_t VqpSetEOFMark(VqpHandle handle);
/* 31: rewinds playback to the start (position must be 0); the input stays. */
int32_t VqpSetPosition(VqpHandle handle, int32_t position);
/* 37: starts playing from the current position. VQP_ERR_RESOURCE when a device the stream
 * needs is held by another handle. */
int32_t VqpStartPlay(VqpHandle handle);
/* 39: stops playing, keeping the position, and gives the devices back. */
int32_t VqpStopPlay(VqpHandle handle);
/* 15: parses queued input and advances animation, and while playing sound and MIDI, by the
 * clock's delta since the last heartbeat. VQP_ERR_CORRUPT once the input was found damaged (what
 * came before still plays); VQP_ERR_NO_MEMORY when a buffer could not be had. */
int32_t VqpHeartBeat(VqpHandle handle);
/* 10: fills a report whose size is 76. */
int32_t VqpGetReport(VqpHandle handle, VqpPlayerReport* report);
/* 6: once a frame was decoded, hands out a movable global block holding one packed DIB
 * (bottom-up) that later frames overwrite. It is handed out once: the caller frees it after
 * VqpClose. VQP_ERR_NO_IMAGE before the first frame and after it was handed out. */
int32_t VqpGetImage(VqpHandle handle, void** global);
/* 7: as VqpGetImage, the 1-bit mask of the frame (set bits opaque; transparent image pixels
 * are 0); VQP_ERR_NO_IMAGE also when the setup wanted no mask. */
int32_t VqpGetMask(VqpHandle handle, void** global);
/* 27: gives the sound and MIDI devices back; decoding goes on silently. */
int32_t VqpReleaseSound(VqpHandle handle);
/* 24 and 28: the player gained or lost an owning item (report word +68). */
int32_t VqpAttachOwner(VqpHandle handle);
int32_t VqpDetachOwner(VqpHandle handle);

/* 18: a partition decoder of the packed lossless form; VQP_ERR_DECODER when none can be made. */
int32_t VqpOpenDecoder(VqpDecoderHandle* handle);
/* 20: begins the next partition. VQP_ERR_NOT_READY while the current one lacks output;
 * VQP_ERR_UNSUPPORTED after a failure or for a null handle. A partition whose head has not yet
 * fully arrived counts as not begun, so asking again is harmless. */
int32_t VqpNextBlock(VqpDecoderHandle handle);
/* 17: one step over input[0, inLength). With a null output it takes only the partition's
 * 5-byte head (or what of it arrived) and sets state->outputSize once the head is complete;
 * with an output it also decodes into output[0, min(outSize, outputSize - produced)). state
 * receives the bytes consumed, the partition's size, the partition's output so far and this
 * step's output. Never writes beyond what the partition announced. A null input with length 0
 * ends the input: VQP_ERR_CORRUPT when a partition is unfinished. VQP_ERR_CORRUPT for damaged
 * data, VQP_ERR_UNSUPPORTED for a bad argument or record, VQP_ERR_DECODER for memory. */
int32_t VqpDecode(VqpDecoderHandle handle, const void* input, int32_t inLength, void* output,
                  int32_t outSize, VqpDecoderState* state);
/* 19: frees the decoder; null is ignored. */
int32_t VqpCloseDecoder(VqpDecoderHandle handle);

/* Test controls, exported by name. They act process-wide until changed. */

/* Manual clock: manual != 0 switches to it at milliseconds; 0 returns to the performance
 * counter. */
void VqpTestSetClock(int32_t manual, uint32_t milliseconds);
/* Device presence: -1 asks Windows again (the default), 0 or 1 forces the answer. */
void VqpTestSetDevices(int32_t wave, int32_t midi);
/* Recording sink: on != 0 replaces every output with the recorder and clears it; 0 returns to
 * the real or silent sinks. */
void VqpTestRecordSink(int32_t on);
/* One recorded event: kind 1 a run of 16-bit mono samples at rate (count samples), kind 2 a
 * MIDI short message; time in clock milliseconds, position the sound sample or MIDI tick time
 * of the stream. */
typedef struct VqpSinkEvent {
    uint32_t kind;
    uint32_t time;     /* clock ms when handed out */
    uint32_t position; /* stream ms of the event */
    uint32_t value;    /* kind 1: samples; kind 2: the short message */
    uint32_t rate;     /* kind 1: samples per second */
} VqpSinkEvent;
/* Copies up to capacity recorded events from the start-th on; answers how many there are. */
uint32_t VqpTestSinkEvents(uint32_t start, VqpSinkEvent* out, uint32_t capacity);
/* The next call of ordinal answers code without doing anything (0 clears). */
void VqpTestForceResult(int32_t ordinal, int32_t code);
/* Sets the report word at byte offset (a multiple of 4 below 76) of a handle's reports. */
int32_t VqpTestSetReportWord(VqpHandle handle, uint32_t offset, uint32_t value);
/* Flags ORed into every successful stream query of a media stream. */
void VqpTestSetExtraQueryFlags(uint32_t flags);
/* Counting seam: bytes the player holds in its buffers now and at most since the last reset. */
void VqpTestMemory(size_t* current, size_t* peak, int32_t resetPeak);

#ifdef __cplusplus
}

static_assert(sizeof(VqpCapabilities) == 16, "capability record");
static_assert(sizeof(VqpStreamQuery) == 64, "query record");
static_assert(offsetof(VqpStreamQuery, ready) == 12 && offsetof(VqpStreamQuery, type) == 16 &&
                  offsetof(VqpStreamQuery, flags) == 20 && offsetof(VqpStreamQuery, width) == 36 &&
                  offsetof(VqpStreamQuery, height) == 40,
              "query record");
static_assert(offsetof(VqpPlayerSetup, colorClass) == 4 &&
                  offsetof(VqpPlayerSetup, noSound) == 12 &&
                  offsetof(VqpPlayerSetup, noMidi) == 16 &&
                  offsetof(VqpPlayerSetup, maskWanted) == 32 &&
                  offsetof(VqpPlayerSetup, scaleToSize) == 36 &&
                  offsetof(VqpPlayerSetup, width) == 40 && offsetof(VqpPlayerSetup, height) == 44 &&
                  offsetof(VqpPlayerSetup, grab) == 52 && offsetof(VqpPlayerSetup, palette) == 56,
              "setup record");
static_assert(sizeof(void*) == 8
                  ? offsetof(VqpPlayerSetup, paletteCount) == 64 &&
                        offsetof(VqpPlayerSetup, one) == 72 &&
                        offsetof(VqpPlayerSetup, noIndex) == 76 && sizeof(VqpPlayerSetup) == 88
                  : offsetof(VqpPlayerSetup, paletteCount) == 60 &&
                        offsetof(VqpPlayerSetup, one) == 68 &&
                        offsetof(VqpPlayerSetup, noIndex) == 72 && sizeof(VqpPlayerSetup) == 84,
              "setup record");
static_assert(sizeof(VqpPlayerReport) == 76, "report record");
static_assert(offsetof(VqpPlayerReport, pictureAvailable) == 4 &&
                  offsetof(VqpPlayerReport, soundActive) == 16 &&
                  offsetof(VqpPlayerReport, midiActive) == 20 &&
                  offsetof(VqpPlayerReport, waiting) == 24 &&
                  offsetof(VqpPlayerReport, newFrame) == 36 &&
                  offsetof(VqpPlayerReport, index) == 40 &&
                  offsetof(VqpPlayerReport, changedLeft) == 44 &&
                  offsetof(VqpPlayerReport, changedBottom) == 56 &&
                  offsetof(VqpPlayerReport, mayYield) == 60 &&
                  offsetof(VqpPlayerReport, owned) == 68 &&
                  offsetof(VqpPlayerReport, playing) == 72,
              "report record");
static_assert(sizeof(VqpDecoderState) == 28 && offsetof(VqpDecoderState, consumed) == 4 &&
                  offsetof(VqpDecoderState, outputSize) == 8 &&
                  offsetof(VqpDecoderState, produced) == 12,
              "decoder state record");
#endif
