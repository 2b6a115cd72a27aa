// vqew400: lossless compression and the sound encoder over the shared codec. Every export
// catches everything and answers its failure value: no exception leaves the module.
#include "codec_formats.h"
#include "encoder_test_hook.h"
#include "lossless_codec.h"
#include "sound_codec.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

using namespace mediacodec;

extern "C" uint32_t VqLosslessBound(uint32_t n) {
    try {
        return uint32_t(LosslessBound(n));
    } catch (...) {
        return 0;
    }
}

namespace {

// The checks and the result record of VqLosslessCompress around one compression.
template <class Compress>
int32_t CompressWithParams(const uint8_t* in, uint32_t inLength, uint8_t* out,
                           VqLosslessParams* params, Compress compress) {
    // The size field is compared before any other field is touched. A record of another size is
    // refused unchanged, so its outLength is not cleared.
    if (params == nullptr || params->size != sizeof(VqLosslessParams))
        return kCodecBadArgument;
    params->outLength = 0;
    if (out == nullptr || (in == nullptr && inLength != 0) || inLength > params->largestInput)
        return kCodecBadArgument;
    size_t written = 0;
    try {
        // A capacity of 0 means the caller promises room for the bound of largestInput, not of
        // this input: 10 bytes given with a largestInput of 1000 still count on the bound for
        // 1000.
        size_t cap =
            params->outCapacity != 0 ? params->outCapacity : LosslessBound(params->largestInput);
        CodecResult rc = compress(in, inLength, out, cap, &written);
        if (rc != kCodecOk)
            return rc;
    } catch (...) {
        return kCodecNoMemory;
    }
    params->outLength = uint32_t(written);
    return kCodecOk;
}

} // namespace

extern "C" int32_t VqLosslessCompress(const uint8_t* in, uint32_t inLength, uint8_t* out,
                                      VqLosslessParams* params) {
    return CompressWithParams(in, inLength, out, params, LosslessCompress);
}

extern "C" int32_t VqLosslessCompressCreate(void** handle) {
    if (handle == nullptr)
        return kCodecBadArgument;
    *handle = nullptr;
    try {
        // Until release the unique_ptr owns the compressor, so one that fails Ready is freed and
        // the caller's handle stays null.
        std::unique_ptr<LosslessCompressor> c(new (std::nothrow) LosslessCompressor);
        if (c == nullptr || !c->Ready())
            return kCodecNoMemory;
        *handle = c.release();
        return kCodecOk;
    } catch (...) {
        return kCodecNoMemory;
    }
}

extern "C" int32_t VqLosslessCompressBlock(void* handle, const uint8_t* in, uint32_t inLength,
                                           uint8_t* out, VqLosslessParams* params) {
    if (handle == nullptr) {
        // CompressWithParams is not reached without a handle, so the length is cleared here, under
        // the same size check that it applies.
        if (params != nullptr && params->size == sizeof(VqLosslessParams))
            params->outLength = 0;
        return kCodecBadArgument;
    }
    auto* compressor = static_cast<LosslessCompressor*>(handle);
    return CompressWithParams(
        in, inLength, out, params,
        [compressor](const uint8_t* from, size_t n, uint8_t* to, size_t cap, size_t* length) {
            return compressor->Compress(from, n, to, cap, length);
        });
}

extern "C" void VqLosslessCompressDestroy(void* handle) {
    delete static_cast<LosslessCompressor*>(handle);
}

namespace {

std::atomic<int> g_hooks{0};
// Indexed by the numeric value of EncoderEntry, so a new entry there needs another element here.
int32_t g_failNext[4] = {0, 0, 0, 0};

// Empties the slot as it reads it, so an armed code fails exactly one call. 0 means nothing is
// armed, which is why callers test the result directly.
int32_t TakeFailure(vqew400::EncoderEntry entry) {
    int32_t& slot = g_failNext[int(entry)];
    int32_t code = slot;
    slot = 0;
    return code;
}

// The encoder as it lives in the caller's workspace.
struct EncoderState {
    static constexpr uint32_t kMagic = 0x56514557; // "VQEW"
    // State compares this before it accepts a handle, so memory that never held an encoder is very
    // likely to be turned away.
    uint32_t magic = kMagic;
    uint32_t inputBytesPerBlock = 0;
    SoundEncoder encoder;
    explicit EncoderState(const SoundEncoderSettings& s) : encoder(s) {}
};

// Turns the caller's record into encoder settings. Ranges are checked before the narrowing casts,
// because a rateCode of 258 would otherwise become 2 and pass. A secondQuality of 0xFF is let
// through as the one value above 9, and an unknown flag bit refuses the whole request.
bool Settings(const VqaEncodeParams* params, uint32_t flags, SoundEncoderSettings* s) {
    if (params->size != sizeof(VqaEncodeParams) || params->rateCode > 2 || params->quality > 9 ||
        (params->secondQuality > 9 && params->secondQuality != 0xFF) ||
        (flags & ~(3u | kEncodeSecondQualityFlag | kEncodeEightBitFlag)) != 0)
        return false;
    s->rateCode = uint8_t(params->rateCode);
    s->sampleWidth = (flags & kEncodeEightBitFlag) ? 8 : 16;
    s->quality = uint8_t(params->quality);
    s->secondQuality = uint8_t(params->secondQuality);
    s->modeFlags = uint16_t(flags);
    return SoundEncoder::Valid(*s);
}

// Answers null for a null handle and for a wrong magic alike, so callers report both as
// kEncodeNullArgument. The memory behind a handle must still be readable.
EncoderState* State(void* handle) {
    auto* state = static_cast<EncoderState*>(handle);
    return state != nullptr && state->magic == EncoderState::kMagic ? state : nullptr;
}

} // namespace

namespace vqew400 {
void FailNextCall(EncoderEntry entry, int32_t code) {
    g_failNext[int(entry)] = code;
}
int HookCount() {
    return g_hooks.load();
}
} // namespace vqew400

extern "C" int32_t VqaEncodeHook(void) {
    // An armed failure returns before the count goes up, so a failed hook must not be paired with
    // VqaEncodeUnhook.
    if (int32_t code = TakeFailure(vqew400::EncoderEntry::kHook))
        return code;
    ++g_hooks;
    return kEncodeOk;
}

extern "C" void VqaEncodeUnhook(void) {
    int hooks = g_hooks.load();
    // The count never drops below 0: an extra unhook finds 0 and leaves it. A failed exchange
    // reloads hooks, so the test runs again on the current value. A plain decrement could slip
    // below 0 between test and change.
    while (hooks > 0 && !g_hooks.compare_exchange_weak(hooks, hooks - 1)) {
    }
}

// Needs no hook in force. The size is the same for all accepted settings; 0 means VqaEncodeCreate
// would refuse these as well.
extern "C" uint32_t VqaEncodeWorkSpaceNeeded(const VqaEncodeParams* params, uint32_t flags) {
    try {
        SoundEncoderSettings s;
        if (params == nullptr || !Settings(params, flags, &s))
            return 0;
        return uint32_t(sizeof(EncoderState));
    } catch (...) {
        return 0;
    }
}

extern "C" int32_t VqaEncodeCreate(void** handle, const VqaEncodeParams* params, uint32_t flags,
                                   void* workspace, uint32_t workspaceSize, uint8_t* out,
                                   uint32_t outCapacity, uint32_t* outLength,
                                   uint32_t* inputBytesPerBlock) {
    if (outLength != nullptr)
        *outLength = 0;
    if (handle == nullptr || params == nullptr || workspace == nullptr || out == nullptr ||
        outLength == nullptr || inputBytesPerBlock == nullptr)
        return kEncodeNullArgument;
    *handle = nullptr;
    // Comes after the null checks, so a call with missing pointers does not use up an armed code.
    // It comes before the hook check, so a test gets its chosen code even with no hook.
    if (int32_t code = TakeFailure(vqew400::EncoderEntry::kCreate))
        return code;
    if (g_hooks.load() == 0)
        return kEncodeNotHooked;
    try {
        SoundEncoderSettings s;
        if (!Settings(params, flags, &s))
            return kEncodeBadParameter;
        // Placement new needs aligned memory, so a misaligned workspace is refused too, with the
        // same answer as a small one.
        if (workspaceSize < sizeof(EncoderState) ||
            reinterpret_cast<uintptr_t>(workspace) % alignof(EncoderState) != 0)
            return kEncodeWorkspaceTooSmall;
        // Checked before the encoder is built, because creating it also writes the sound header to
        // out.
        if (outCapacity < kSoundHeaderBytes)
            return kEncodeOutputTooSmall;
        // The encoder lives inside the caller's workspace and the handle is its address. The
        // workspace must stay in place and untouched until VqaEncodeDestroy.
        auto* state = new (workspace) EncoderState(s);
        state->inputBytesPerBlock = uint32_t(state->encoder.InputBytesPerFrame());
        *outLength = uint32_t(state->encoder.WriteHeader(out, outCapacity));
        *inputBytesPerBlock = state->inputBytesPerBlock;
        *handle = state;
        return kEncodeOk;
    } catch (...) {
        return kEncodeInternal;
    }
}

extern "C" int32_t VqaEncodeBlock(void* handle, const uint8_t* input, uint32_t inputBytes,
                                  uint8_t* out, uint32_t outCapacity, uint32_t* outLength) {
    if (outLength != nullptr)
        *outLength = 0;
    EncoderState* state = State(handle);
    if (state == nullptr || input == nullptr || out == nullptr || outLength == nullptr)
        return kEncodeNullArgument;
    if (int32_t code = TakeFailure(vqew400::EncoderEntry::kBlock))
        return code;
    if (g_hooks.load() == 0)
        return kEncodeNotHooked;
    // A block may be shorter than a full frame, as the last one of a sound usually is, but not
    // empty or longer than the inputBytesPerBlock reported at creation.
    if (inputBytes == 0 || inputBytes > state->inputBytesPerBlock)
        return kEncodeBadParameter;
    // Room for the largest sub-block is required whatever the input length, so a short last block
    // needs the same buffer as a full one.
    if (outCapacity < kMaxSoundSubBlock)
        return kEncodeOutputTooSmall;
    try {
        size_t n = state->encoder.EncodeFrame(input, inputBytes, out, outCapacity);
        if (n == 0)
            return kEncodeBadParameter; // not a whole number of samples
        *outLength = uint32_t(n);
        return kEncodeOk;
    } catch (...) {
        return kEncodeInternal;
    }
}

extern "C" int32_t VqaEncodeBlockDone(void* handle, uint8_t* out, uint32_t outCapacity,
                                      uint32_t* outLength) {
    if (outLength != nullptr)
        *outLength = 0;
    EncoderState* state = State(handle);
    if (state == nullptr || out == nullptr || outLength == nullptr)
        return kEncodeNullArgument;
    if (int32_t code = TakeFailure(vqew400::EncoderEntry::kBlockDone))
        return code;
    if (g_hooks.load() == 0)
        return kEncodeNotHooked;
    // The end mark is written into out by WriteEnd; an empty buffer is turned away before that.
    // The encoder stays alive afterwards and still needs VqaEncodeDestroy.
    if (outCapacity < 1)
        return kEncodeOutputTooSmall;
    try {
        *outLength = uint32_t(state->encoder.WriteEnd(out, outCapacity));
        return kEncodeOk;
    } catch (...) {
        return kEncodeInternal;
    }
}

extern "C" void VqaEncodeDestroy(void* handle) {
    if (EncoderState* state = State(handle)) {
        state->magic = 0;
        // Only the destructor runs: the memory is the caller's workspace, so delete would be wrong
        // here. The caller frees it afterwards.
        state->~EncoderState();
    }
}
