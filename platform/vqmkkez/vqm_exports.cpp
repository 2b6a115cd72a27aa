// The compressor library's entry points: handles, the order of calls, the test hooks, and every
// failure turned into a result code here, so nothing is thrown across the boundary.
#include "compressor.h"
#include "lossless_codec.h"
#include "test_hooks.h"
#include "vqmkkez.h"

#include <windows.h>

#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace {

using vqkez::Bytes;
using vqkez::CompressorError;

enum class Kind { Image, Audio, Midi, Mix, Export };

// State of one open handle. The parameters are copied in, but data stays the caller's memory and
// is read only when the work is done, so it must remain valid and unchanged until then.
struct Handle {
    explicit Handle(Kind k) : kind(k) {}
    Kind kind;
    const uint8_t* data = nullptr; // the caller's, read while the handle is open
    size_t length = 0;
    uint8_t sourceKind = 0;
    VqmImageParams image{};
    VqmAudioParams audio{};
    int32_t target = 0;
    uint32_t rate = 0, bits = 0;
    // Set by Produce after a success and required by VqmGetXrt, so no result can be fetched before
    // it exists.
    bool done = false;
    Bytes result;
};

// Guards the set of live handles, not what the handles hold; each handle must therefore stay with
// one thread at a time.
std::mutex registryLock;
// Addresses of the open handles. Callers hold registryLock while they use the set.
std::set<const void*>& Live() {
    static std::set<const void*> live;
    return live;
}

// Looks the address up without reading through it, so a closed or foreign pointer gives null
// instead of a bad access.
Handle* Find(VqmHandle handle) {
    std::lock_guard<std::mutex> guard(registryLock);
    return handle && Live().count(handle) ? reinterpret_cast<Handle*>(handle) : nullptr;
}

// Runs an entry point's body and turns what it throws into a result code. A forced status is taken
// first and used up, and the body is then not run at all. Exceptions of an unknown type become
// VQM_ERR_ARGUMENT.
template <class F> int32_t Guard(F&& body) {
    if (int32_t forced = vqkez::TakeForcedStatus())
        return forced;
    try {
        return body();
    } catch (const CompressorError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return VQM_ERR_NO_MEMORY;
    } catch (...) {
        return VQM_ERR_ARGUMENT;
    }
}

// Registers the handle before the caller gets it, because Find refuses addresses that are not in
// the set. From here on VqmClose is what frees it.
int32_t Open(VqmHandle* out, Handle* h) {
    std::lock_guard<std::mutex> guard(registryLock);
    Live().insert(h);
    *out = reinterpret_cast<VqmHandle>(h);
    return VQM_OK;
}

// The length is signed, so negative values are stopped here before they are converted to size_t.
bool Source(const void* data, int32_t length) {
    return data && length > 0;
}

// Shared by VqmCompress and VqmMix; mix says which one is calling. A mix handle given to
// VqmCompress, or another kind given to VqmMix, is refused, and export handles are refused by
// both. Each call does the work again from the source data and replaces the result.
int32_t Produce(VqmHandle handle, int32_t* outSize, bool mix) {
    Handle* h = Find(handle);
    if (!h || !outSize || (h->kind == Kind::Mix) != mix || h->kind == Kind::Export)
        return VQM_ERR_ARGUMENT;
    switch (h->kind) {
    case Kind::Image:
        h->result = vqkez::CompressImage(h->data, h->length, h->sourceKind, h->image);
        break;
    case Kind::Audio:
        h->result = vqkez::CompressAudio(h->data, h->length, h->audio);
        break;
    case Kind::Midi:
        h->result = vqkez::CompressMidi(h->data, h->length);
        break;
    case Kind::Mix:
        h->result = vqkez::RemixStream(h->data, h->length);
        break;
    case Kind::Export:
        break;
    }
    // The size is reported as int32_t, so a longer result counts as lack of memory.
    if (h->result.size() > INT32_MAX)
        return VQM_ERR_NO_MEMORY;
    h->done = true;
    *outSize = int32_t(h->result.size());
    return VQM_OK;
}

} // namespace

extern "C" {

int32_t VqmOpenImage(VqmHandle* handle, const void* data, int32_t length, uint8_t kind,
                     const VqmImageParams* params) {
    // Cleared outside Guard, so the caller finds null after any failure, a forced status included.
    if (handle)
        *handle = nullptr;
    return Guard([&]() -> int32_t {
        if (!handle || !Source(data, length) || !params || params->size != sizeof *params)
            return VQM_ERR_ARGUMENT;
        // Kind 43 passes here; how it is dealt with is decided when VqmCompress hands sourceKind
        // to CompressImage.
        if (kind != VQM_KIND_DETECT && kind != VQM_KIND_PICTURE43)
            return VQM_ERR_KIND;
        Handle* h = new Handle(Kind::Image);
        h->data = static_cast<const uint8_t*>(data);
        h->length = size_t(length);
        h->sourceKind = kind;
        // Copied whole, so the caller's record may go away after this call, unlike data.
        h->image = *params;
        return Open(handle, h);
    });
}

int32_t VqmOpenAudio(VqmHandle* handle, const void* data, int32_t length, int32_t reserved,
                     const VqmAudioParams* params) {
    if (handle)
        *handle = nullptr;
    return Guard([&]() -> int32_t {
        // The null test on params must come before the read of its size; the same order holds in
        // the other open calls.
        if (!handle || !Source(data, length) || reserved != 0 || !params ||
            params->size != sizeof *params)
            return VQM_ERR_ARGUMENT;
        Handle* h = new Handle(Kind::Audio);
        h->data = static_cast<const uint8_t*>(data);
        h->length = size_t(length);
        h->audio = *params;
        return Open(handle, h);
    });
}

int32_t VqmOpenMIDI(VqmHandle* handle, const void* data, int32_t length,
                    const VqmMidiParams* params) {
    if (handle)
        *handle = nullptr;
    // The MIDI record is only checked for its size; nothing from it is kept.
    return Guard([&]() -> int32_t {
        if (!handle || !Source(data, length) || !params || params->size != sizeof *params)
            return VQM_ERR_ARGUMENT;
        Handle* h = new Handle(Kind::Midi);
        h->data = static_cast<const uint8_t*>(data);
        h->length = size_t(length);
        return Open(handle, h);
    });
}

int32_t VqmCompress(VqmHandle handle, int32_t* outSize) {
    return Guard([&] { return Produce(handle, outSize, false); });
}

int32_t VqmGetXrt(VqmHandle handle, void* buffer, int32_t size, int32_t* ignored) {
    return Guard([&]() -> int32_t {
        Handle* h = Find(handle);
        // The negative test comes before the cast, which would turn -1 into a huge size that
        // passes. A larger buffer is accepted, and since the result stays in the handle it can be
        // fetched again.
        if (!h || !h->done || !buffer || size < 0 || size_t(size) < h->result.size())
            return VQM_ERR_ARGUMENT;
        std::memcpy(buffer, h->result.data(), h->result.size());
        if (ignored)
            *ignored = 0;
        return VQM_OK;
    });
}

int32_t VqmOpenMix(VqmHandle* handle, const VqmMixParams* params) {
    if (handle)
        *handle = nullptr;
    return Guard([&]() -> int32_t {
        // length is unsigned in this record, so it is also held against INT32_MAX, the limit that
        // the signed lengths of the other open calls have by their type.
        if (!handle || !params || params->size != sizeof *params ||
            !Source(params->data, int32_t(params->length)) || params->length > INT32_MAX)
            return VQM_ERR_ARGUMENT;
        Handle* h = new Handle(Kind::Mix);
        h->data = static_cast<const uint8_t*>(params->data);
        h->length = params->length;
        return Open(handle, h);
    });
}

int32_t VqmMix(VqmHandle handle, int32_t* outSize) {
    return Guard([&] { return Produce(handle, outSize, true); });
}

int32_t VqmOpenExport(VqmHandle* handle, const void* data, int32_t length, int32_t target,
                      const void* params) {
    if (handle)
        *handle = nullptr;
    return Guard([&]() -> int32_t {
        if (!handle || !Source(data, length))
            return VQM_ERR_ARGUMENT;
        // Created before the target is checked, so the refusals below must delete it themselves:
        // it is not registered yet and VqmClose could not find it.
        Handle* h = new Handle(Kind::Export);
        h->data = static_cast<const uint8_t*>(data);
        h->length = size_t(length);
        h->target = target;
        if (target == VQM_TYPE_WAV) {
            const VqmWaveExportParams* p = static_cast<const VqmWaveExportParams*>(params);
            // ExportWaveFile relies on these limits: the width becomes 1 or 2 bytes and the rate
            // it divides by is not zero.
            if (!p || p->size != sizeof *p || (p->bitsPerSample != 8 && p->bitsPerSample != 16) ||
                p->samplesPerSecond < 4000 || p->samplesPerSecond > 48000) {
                delete h;
                return VQM_ERR_ARGUMENT;
            }
            h->rate = p->samplesPerSecond;
            h->bits = p->bitsPerSample;
        } else if (target != VQM_TYPE_MIDI) {
            delete h;
            return VQM_ERR_EXPORT;
        }
        return Open(handle, h);
    });
}

// Builds the file anew on each call and hands it over directly; result and done are not used, so
// VqmGetXrt does not work on an export handle.
int32_t VqmExport(VqmHandle handle, void** global, int32_t* size) {
    return Guard([&]() -> int32_t {
        Handle* h = Find(handle);
        if (!h || h->kind != Kind::Export || !global || !size)
            return VQM_ERR_ARGUMENT;
        Bytes file = h->target == VQM_TYPE_MIDI
                         ? vqkez::ExportMidiFile(h->data, h->length)
                         : vqkez::ExportWaveFile(h->data, h->length, h->rate, h->bits);
        if (file.size() > INT32_MAX)
            return VQM_ERR_NO_MEMORY;
        // At least one byte is asked for, because a movable block of size 0 would be a discarded
        // one without memory to lock.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, file.empty() ? 1 : file.size());
        if (!block)
            return VQM_ERR_NO_MEMORY;
        // A movable block has an address only while locked; it is unlocked again before the caller
        // receives it.
        void* p = GlobalLock(block);
        std::memcpy(p, file.data(), file.size());
        GlobalUnlock(block);
        *global = block;
        *size = int32_t(file.size());
        return VQM_OK;
    });
}

// Works without Guard, so a forced status neither blocks the close nor is used up by it.
int32_t VqmClose(VqmHandle handle) {
    if (!handle)
        return VQM_OK;
    Handle* h = nullptr;
    {
        std::lock_guard<std::mutex> guard(registryLock);
        // Taking the address out under the lock means that one call alone gets to delete the
        // handle; closing it a second time finds nothing and is refused.
        if (!Live().erase(handle))
            return VQM_ERR_ARGUMENT;
        h = reinterpret_cast<Handle*>(handle);
    }
    delete h;
    return VQM_OK;
}

int32_t VqmLosslessCompressPartitioned(int32_t reserved, uint32_t* lengths, int32_t count,
                                       void* data, VqmPartitionParams* params) {
    return Guard([&]() -> int32_t {
        if (reserved != 0 || !params || params->size != sizeof *params || count < 0 ||
            (count > 0 && !lengths))
            return VQM_ERR_PARTITIONS;
        // Summed in 64 bits, as the 32-bit lengths together can exceed 32 bits.
        uint64_t sum = 0;
        for (int32_t i = 0; i < count; ++i)
            sum += lengths[i];
        // Lengths of 100 and 50 need 150 + 2 * 5 = 160 bytes. A capacity of 0 is taken as exactly
        // that; a given one of 155 is refused.
        uint64_t need = sum + 5ull * uint64_t(count);
        uint64_t capacity = params->capacity ? params->capacity : need;
        if (need > UINT32_MAX || capacity < need || (!data && sum > 0))
            return VQM_ERR_PARTITIONS;
        size_t total = 0;
        mediacodec::CodecResult r = mediacodec::CompressPartitions(
            static_cast<uint8_t*>(data), size_t(capacity), lengths, size_t(count), &total);
        if (r == mediacodec::kCodecNoMemory)
            return VQM_ERR_NO_MEMORY;
        if (r != mediacodec::kCodecOk)
            return VQM_ERR_NOTHING_DONE;
        // Written only on success; after a failure outLength keeps its old value.
        params->outLength = uint32_t(total);
        return VQM_OK;
    });
}

} // extern "C"
