// Byte formats and entry points of the media coder libraries (sound decoder VQSD400, decoder
// vqdw400, encoder vqew400). Every producer and consumer of a media stream codes against this
// header, so they agree on every byte. Plain C++: no Windows headers.
//
// Block headers (shared with the stream container): first byte a
//   a >= 0xC0            short form, type a & 0x3F, no payload
//   0x80 <= a < 0xC0     medium form, second byte b: type b & 0x1F,
//                        length (a & 0x3F) | ((b >> 5) << 6)
//   a < 0x80, b != 0     long form: count = a + 128 * b, third byte type, length count - 1
//   00 00                end marker (two bytes, no type)
//
// SOUND (type-55 payloads hold sub-blocks: one length byte n, then n bytes, n <= 251, so a
// length byte and a sub-block fit 252 bytes). All numbers little-endian. First byte:
//   1 stream header, 9 bytes: u8 1, u8 rate code (0 = 8000, 1 = 22050, 2 = 11025 Hz),
//     u8 sample width of the source (8 or 16), u8 quality 0-9, u8 second quality 0-9 or 0xFF
//     (none), u16 mode flags, u16 samples per full frame.
//   2 frame, 7 + codes bytes: u8 2, u8 rate code | 0x80 when only every second sample is coded,
//     u16 sample count (1 .. samples per full frame), i16 first coded sample (the ADPCM
//     predictor), u8 step index 0-88, then 4-bit IMA ADPCM codes of the other coded samples,
//     two per byte, low nibble first; coded = count, or (count + 1) / 2 when halved; code
//     bytes = coded / 2. A full frame is 400 samples at 8000 Hz and 441 at 11025 and 22050 Hz
//     (50, 40 and 20 ms); the last frame of a stream may be shorter. When halved, the decoder
//     rebuilds the samples between coded ones by four-point interpolation.
//   3 end, 1 byte.
// Qualities 0-3 code every second sample (16 kbit/s at 8000 Hz), 4-9 every sample.
// Duration query: a frame answers count * 1000 / rate ms with flags 0; the header 0 ms with
// flags 0x8000; the end 0 ms with flags 0; anything else (other kinds, lengths that disagree
// with the content, bad rate codes or step indexes) fails.
//
// LOSSLESS: a zlib stream (deflate with its Adler-32 check). The decompressor refuses a cut or
// damaged stream, bytes after its end, and output beyond the caller's capacity.
// Partitioned form (media items): each non-empty partition becomes a 5-byte head {u8 method,
// 0 stored or 1 deflate; u32 output length} and its body (the raw bytes, or one zlib stream),
// packed back to back; empty partitions leave nothing.
//
// PICTURES (block payloads, numbers u16 little-endian):
//   start (22 written; 2, 22, 33, 64 read), 12 bytes: pixel format (0 8-bit indexed, 24 BGR),
//     width, height, three values carried unchanged.
//   23 palette: count 1-256, count RGB triplets, then padding.
//   24 frame header: empty = the whole picture, opaque, no delay; else x, y, width, height,
//     delay in 1/100 s, transparent index (0xFFFF none), then padding. The frame lies inside
//     the picture.
//   25 piece of one zlib stream holding the frame's rows top down (width * 1 or 3 bytes each).
//   15 frame end; 7 first frame complete; 11 end of stream; other types are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mediacodec {

// Results of the coder entry points.
enum CodecResult : int32_t {
    kCodecOk = 0,
    kCodecBadData = 1,     // input damaged, cut or of an unknown kind
    kCodecNoRoom = 2,      // output would exceed the caller's capacity
    kCodecNoMemory = 3,    // an allocation failed
    kCodecBadArgument = 4, // null pointer, wrong record size or other caller error
};

// Sound sub-block kinds and limits.
constexpr uint8_t kSoundHeader = 1;
constexpr uint8_t kSoundFrame = 2;
constexpr uint8_t kSoundEnd = 3;
constexpr size_t kSoundHeaderBytes = 9;
constexpr size_t kSoundFrameHead = 7;
constexpr size_t kMaxSoundSubBlock = 251;
constexpr uint8_t kSoundHalvedFlag = 0x80;
constexpr uint32_t kSoundHeaderFlags = 0x8000;

// Partition heads of the partitioned lossless form.
constexpr size_t kPartitionHead = 5;
constexpr uint8_t kPartitionStored = 0;
constexpr uint8_t kPartitionDeflate = 1;

// Picture block types.
constexpr int kPictureStartWritten = 22;
constexpr int kPicturePalette = 23;
constexpr int kPictureFrameHeader = 24;
constexpr int kPictureFrameData = 25;
constexpr int kPictureFrameEnd = 15;
constexpr int kPictureFirstFrameDone = 7;
constexpr int kStreamEndBlock = 11;
constexpr size_t kPictureStartBytes = 12;
constexpr uint16_t kPixelIndexed8 = 0;
constexpr uint16_t kPixelBgr24 = 24;

inline bool IsPictureStart(int type) {
    return type == 2 || type == 22 || type == 33 || type == 64;
}

} // namespace mediacodec

// Parameter record of VqLosslessCompress (28 bytes, in-process).
struct VqLosslessParams {
    uint16_t size;         // in: 28
    uint16_t largestInput; // in: the largest input the caller will pass
    uint32_t outLength;    // out: bytes written
    uint32_t outCapacity;  // in: room at the destination; 0 means VqLosslessBound(largestInput)
    uint32_t reserved[4];
};
static_assert(sizeof(VqLosslessParams) == 28);

// Sound encoder parameters of vqew400 (in-process). Flags: bit 0 and bit 1 the caller's mode,
// kEncodeSecondQualityFlag when a second quality is given, kEncodeEightBitFlag for 8-bit signed
// samples (else 16-bit big-endian). The stream header sub-block records rate code, sample width,
// quality, second quality and the flags' low 16 bits as its mode flags.
struct VqaEncodeParams {
    uint32_t size;          // 16
    uint32_t rateCode;      // 0 = 8000, 1 = 22050, 2 = 11025 Hz
    uint32_t quality;       // 0-9
    uint32_t secondQuality; // 0-9, or 0xFF for none
};
static_assert(sizeof(VqaEncodeParams) == 16);
constexpr uint32_t kEncodeSecondQualityFlag = 0x100;
constexpr uint32_t kEncodeEightBitFlag = 0x2000;

// Results of the sound encoder's entry points.
enum VqaEncodeResult : int32_t {
    kEncodeOk = 0,
    kEncodeInternal = 9366,      // the encoder could not code the input
    kEncodeNotHooked = 17559,    // called without VqaEncodeHook in force
    kEncodeBadParameter = 17562, // parameters, flags or input it does not take
    kEncodeNullArgument = 17563, // a required pointer is null
    kEncodeWorkspaceTooSmall = 33940,
    kEncodeOutputTooSmall = 33941,
};

// Image information record of VqGetImageInfo (56 bytes, fourteen u32 words).
// Word 0 size (56, set by the caller), 1 pixel format,
// 4 width, 5 height, 6-8 the three carried values; others 0. Words 4 and 5 are 0 when the data
// holds no picture start.
struct VqImageInfo {
    uint32_t words[14];
};
static_assert(sizeof(VqImageInfo) == 56);

extern "C" {

// VQSD400: duration in ms and flags word of one sound sub-block (its n bytes, without the
// length byte). Answers 0, or kCodecBadData when the sub-block is not one the decoder plays,
// kCodecBadArgument for null pointers; outputs are 0 after a failure.
int32_t VqaDBlockQuery(const uint8_t* subBlock, uint32_t length, uint32_t* durationMs,
                       uint32_t* flags);

// vqdw400: one-shot zlib decompressor with reusable state. Create answers a handle owned by
// the caller until Destroy; Reset must precede each Block; Block inflates one whole stream of
// inLen bytes into out (capacity outCapacity) and sets *outLength (0 after a failure).
int32_t VqLosslessDecompressCreate(void** handle);
int32_t VqLosslessDecompressReset(void* handle);
int32_t VqLosslessDecompressBlock(void* handle, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                  uint32_t outCapacity, uint32_t* outLength);
void VqLosslessDecompressDestroy(void* handle);

// vqdw400: size of the first picture of a stream (data with or without its 8-byte header).
// info->words[0] must be 56. Answers 0 with the record filled, also when no picture start is
// found (words 4 and 5 then 0); kCodecBadArgument otherwise.
int32_t VqGetImageInfo(const uint8_t* data, uint32_t length, VqImageInfo* info);

// vqew400: compresses in[0 .. inLength) into one zlib stream at out. params->size must be 28
// and inLength at most params->largestInput. in and out must not overlap.
int32_t VqLosslessCompress(const uint8_t* in, uint32_t inLength, uint8_t* out,
                           VqLosslessParams* params);

// Worst-case output of VqLosslessCompress for n input bytes.
uint32_t VqLosslessBound(uint32_t n);

// vqew400: the same compression for many buffers in a row on one deflate state. Create answers
// a handle owned by the caller until Destroy; each Block takes the arguments of
// VqLosslessCompress and writes the very bytes it would, without setting up deflate's state
// (about 256 KB) again. Destroy ignores null.
int32_t VqLosslessCompressCreate(void** handle);
int32_t VqLosslessCompressBlock(void* handle, const uint8_t* in, uint32_t inLength, uint8_t* out,
                                VqLosslessParams* params);
void VqLosslessCompressDestroy(void* handle);

// vqew400: the sound encoder. Hook before use and unhook after (counted per process; calls
// while no hook is in force answer kEncodeNotHooked). The encoder lives in the caller's
// workspace of at least VqaEncodeWorkSpaceNeeded bytes, aligned for any object; the handle
// points into it and is valid until VqaEncodeDestroy. Sub-blocks are written without their
// length byte; *outLength is 0 after a failure. One thread per handle.
int32_t VqaEncodeHook(void);
void VqaEncodeUnhook(void);
// Workspace bytes for the parameters; 0 for parameters or flags the encoder does not take.
uint32_t VqaEncodeWorkSpaceNeeded(const VqaEncodeParams* params, uint32_t flags);
// Makes the encoder, writes the stream header sub-block to out and reports the input bytes of
// one block (one full frame of samples).
int32_t VqaEncodeCreate(void** handle, const VqaEncodeParams* params, uint32_t flags,
                        void* workspace, uint32_t workspaceSize, uint8_t* out, uint32_t outCapacity,
                        uint32_t* outLength, uint32_t* inputBytesPerBlock);
// Codes 1 .. input-bytes-per-block bytes of whole samples as one frame sub-block.
int32_t VqaEncodeBlock(void* handle, const uint8_t* input, uint32_t inputBytes, uint8_t* out,
                       uint32_t outCapacity, uint32_t* outLength);
// Writes the end sub-block.
int32_t VqaEncodeBlockDone(void* handle, uint8_t* out, uint32_t outCapacity, uint32_t* outLength);
// Ends the encoder; the workspace may then be freed. Null is ignored.
void VqaEncodeDestroy(void* handle);
}
