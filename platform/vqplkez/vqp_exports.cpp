// The player library's entry points: handle checks, forced results of the test control, and
// every failure turned into a result code here, so nothing is thrown across the boundary.
#include "counted_memory.h"
#include "partition_stepper.h"
#include "player.h"
#include "playback_env.h"
#include "vqplkez.h"

#include <mutex>
#include <new>
#include <set>

namespace {

using vqkez::PartitionStepper;
using vqkez::Player;
using vqkez::PlayerError;

// Guards the set returned by Live(); IsLive, Register and Unregister each hold it while they touch
// the set.
std::mutex registryLock;
// The addresses of objects that were opened and not yet closed. Being a local static, the set is
// built on first use and does not depend on the initialization order of other globals.
std::set<const void*>& Live() {
    static std::set<const void*> live;
    return live;
}

// Compares the pointer value only and never follows it, so a closed or made-up handle can be
// checked without touching its memory. Null is never live.
bool IsLive(const void* handle) {
    std::lock_guard<std::mutex> guard(registryLock);
    return handle && Live().count(handle) != 0;
}

void Register(const void* handle) {
    std::lock_guard<std::mutex> guard(registryLock);
    Live().insert(handle);
}

void Unregister(const void* handle) {
    std::lock_guard<std::mutex> guard(registryLock);
    Live().erase(handle);
}

// Runs an entry point's body and turns whatever it throws into a result code. A nonzero forced
// result returns before the body runs, so a forced close leaves the object open and registered.
// Zero means nothing is forced, so success cannot be forced. PlayerError keeps its own code, and
// exceptions other than it and bad_alloc become VQP_ERR_CORRUPT.
template <class F> int32_t Guard(int ordinal, F&& body) {
    if (int32_t forced = vqkez::TakeForcedResult(ordinal))
        return forced;
    try {
        return body();
    } catch (const PlayerError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return VQP_ERR_NO_MEMORY;
    } catch (...) {
        return VQP_ERR_CORRUPT;
    }
}

// The handle is checked inside Guard, so a forced result wins over a bad handle. The body gets a
// reference and need not test for null.
template <class F> int32_t WithPlayer(int ordinal, VqpHandle handle, F&& body) {
    return Guard(ordinal, [&]() -> int32_t {
        if (!IsLive(handle))
            return VQP_ERR_BAD_HANDLE;
        return body(*reinterpret_cast<Player*>(handle));
    });
}

// Gives null for a handle that is not registered, which lets the decoder calls answer
// VQP_ERR_UNSUPPORTED where the player calls answer VQP_ERR_BAD_HANDLE.
PartitionStepper* Stepper(VqpDecoderHandle handle) {
    return IsLive(handle) ? reinterpret_cast<PartitionStepper*>(handle) : nullptr;
}

} // namespace

extern "C" {

int32_t VqpQueryCapabilities(VqpCapabilities* record) {
    return Guard(VQP_ORD_CAPABILITIES, [&]() -> int32_t {
        // The caller must set size beforehand; on a mismatch the record stays untouched.
        if (!record || record->size != sizeof *record)
            return VQP_ERR_UNSUPPORTED;
        record->hasWave = vqkez::WavePresent();
        record->hasMidi = vqkez::MidiPresent();
        record->reserved = 0;
        return VQP_OK;
    });
}

int32_t VqpOpen(VqpHandle* handle, const VqpPlayerSetup* setup) {
    // Cleared before Guard, so the caller finds null after a forced result, a missing setup or a
    // constructor that throws.
    if (handle)
        *handle = nullptr;
    return Guard(VQP_ORD_OPEN, [&]() -> int32_t {
        if (!handle || !setup)
            return VQP_ERR_UNSUPPORTED;
        Player* player = new Player(*setup);
        Register(player);
        *handle = reinterpret_cast<VqpHandle>(player);
        return VQP_OK;
    });
}

// Closing null succeeds and does nothing. Closing the same handle twice gives VQP_ERR_BAD_HANDLE
// the second time, as long as no new object has taken the address.
int32_t VqpClose(VqpHandle handle) {
    return Guard(VQP_ORD_CLOSE, [&]() -> int32_t {
        if (!handle)
            return VQP_OK;
        if (!IsLive(handle))
            return VQP_ERR_BAD_HANDLE;
        // Taken out of the registry before the delete, so IsLive stops accepting the address
        // before the object is destroyed.
        Unregister(handle);
        delete reinterpret_cast<Player*>(handle);
        return VQP_OK;
    });
}

int32_t VqpInputStream(VqpHandle handle, const void* data, int32_t length) {
    return WithPlayer(VQP_ORD_INPUT_STREAM, handle, [&](Player& p) -> int32_t {
        // The sign is checked before the cast to size_t, where -1 would become a huge length. Null
        // data with length 0 is accepted and still reaches Input.
        if (length < 0 || (!data && length > 0))
            return VQP_ERR_UNSUPPORTED;
        return p.Input(static_cast<const uint8_t*>(data), size_t(length));
    });
}

int32_t VqpSetEOFMark(VqpHandle handle) {
    return WithPlayer(VQP_ORD_SET_EOF_MARK, handle, [&](Player& p) -> int32_t {
        p.SetEof();
        return VQP_OK;
    });
}

int32_t VqpSetPosition(VqpHandle handle, int32_t position) {
    return WithPlayer(VQP_ORD_SET_POSITION, handle, [&](Player& p) -> int32_t {
        // Only a return to the start is supported; any other position is refused before the player
        // is touched.
        if (position != 0)
            return VQP_ERR_UNSUPPORTED;
        p.Rewind();
        return VQP_OK;
    });
}

int32_t VqpStartPlay(VqpHandle handle) {
    return WithPlayer(VQP_ORD_START_PLAY, handle, [&](Player& p) { return p.Start(); });
}

int32_t VqpStopPlay(VqpHandle handle) {
    return WithPlayer(VQP_ORD_STOP_PLAY, handle, [&](Player& p) -> int32_t {
        p.Stop();
        return VQP_OK;
    });
}

int32_t VqpHeartBeat(VqpHandle handle) {
    return WithPlayer(VQP_ORD_HEARTBEAT, handle, [&](Player& p) { return p.HeartBeat(); });
}

int32_t VqpGetReport(VqpHandle handle, VqpPlayerReport* report) {
    return WithPlayer(VQP_ORD_GET_REPORT, handle, [&](Player& p) -> int32_t {
        if (!report || report->size != sizeof *report)
            return VQP_ERR_UNSUPPORTED;
        p.Report(report);
        return VQP_OK;
    });
}

int32_t VqpGetImage(VqpHandle handle, void** global) {
    return WithPlayer(VQP_ORD_GET_IMAGE, handle, [&](Player& p) -> int32_t {
        if (!global)
            return VQP_ERR_UNSUPPORTED;
        return p.TakeImage(global);
    });
}

int32_t VqpGetMask(VqpHandle handle, void** global) {
    return WithPlayer(VQP_ORD_GET_MASK, handle, [&](Player& p) -> int32_t {
        if (!global)
            return VQP_ERR_UNSUPPORTED;
        return p.TakeMask(global);
    });
}

int32_t VqpReleaseSound(VqpHandle handle) {
    return WithPlayer(VQP_ORD_RELEASE_SOUND, handle, [&](Player& p) -> int32_t {
        p.ReleaseSound();
        return VQP_OK;
    });
}

int32_t VqpAttachOwner(VqpHandle handle) {
    return WithPlayer(VQP_ORD_ATTACH, handle, [&](Player& p) -> int32_t {
        // Ownership is passed as a bool and not counted here: two attaches followed by one detach
        // end with SetOwned(false).
        p.SetOwned(true);
        return VQP_OK;
    });
}

int32_t VqpDetachOwner(VqpHandle handle) {
    return WithPlayer(VQP_ORD_DETACH, handle, [&](Player& p) -> int32_t {
        p.SetOwned(false);
        return VQP_OK;
    });
}

int32_t VqpOpenDecoder(VqpDecoderHandle* handle) {
    if (handle)
        *handle = nullptr;
    return Guard(VQP_ORD_OPEN_DECODER, [&]() -> int32_t {
        if (!handle)
            return VQP_ERR_DECODER;
        // With nothrow, failing to allocate the stepper itself gives VQP_ERR_DECODER. A bad_alloc
        // thrown by its constructor or by Register still reaches Guard and gives
        // VQP_ERR_NO_MEMORY.
        PartitionStepper* stepper = new (std::nothrow) PartitionStepper();
        if (!stepper)
            return VQP_ERR_DECODER;
        Register(stepper);
        *handle = reinterpret_cast<VqpDecoderHandle>(stepper);
        return VQP_OK;
    });
}

int32_t VqpNextBlock(VqpDecoderHandle handle) {
    return Guard(VQP_ORD_NEXT_BLOCK, [&]() -> int32_t {
        PartitionStepper* s = Stepper(handle);
        return s ? s->NextBlock() : VQP_ERR_UNSUPPORTED;
    });
}

// Serves two kinds of call: null input, zero length and null output together end the data through
// End(), and other valid combinations go to Decode(). Both report the running totals in state.
int32_t VqpDecode(VqpDecoderHandle handle, const void* input, int32_t inLength, void* output,
                  int32_t outSize, VqpDecoderState* state) {
    return Guard(VQP_ORD_DECODE, [&]() -> int32_t {
        PartitionStepper* s = Stepper(handle);
        if (!s || !state || state->size != sizeof *state || inLength < 0 || outSize < 0 ||
            (!input && inLength > 0))
            return VQP_ERR_UNSUPPORTED;
        // Zeroed up front because End() reports no step, and so that an exception from the stepper
        // does not leave the counts of an earlier call. outputSize and produced do keep their old
        // values in that case.
        state->consumed = 0;
        state->lastProduced = 0;
        if (!input && inLength == 0 && !output) {
            int32_t r = s->End();
            state->outputSize = s->OutputSize();
            state->produced = s->Produced();
            return r;
        }
        PartitionStepper::Step step;
        // A null output counts as zero room whatever outSize says. The fields below are filled in
        // even when r is an error code, so the caller can see how far the step got.
        int32_t r = s->Decode(static_cast<const uint8_t*>(input), size_t(inLength),
                              static_cast<uint8_t*>(output), output ? size_t(outSize) : 0, &step);
        state->consumed = uint32_t(step.consumed);
        state->lastProduced = uint32_t(step.produced);
        state->outputSize = s->OutputSize();
        state->produced = s->Produced();
        return r;
    });
}

// Follows the same order as VqpClose, but an unknown handle gives VQP_ERR_UNSUPPORTED here.
int32_t VqpCloseDecoder(VqpDecoderHandle handle) {
    return Guard(VQP_ORD_CLOSE_DECODER, [&]() -> int32_t {
        if (!handle)
            return VQP_OK;
        if (!IsLive(handle))
            return VQP_ERR_UNSUPPORTED;
        Unregister(handle);
        delete reinterpret_cast<PartitionStepper*>(handle);
        return VQP_OK;
    });
}

int32_t VqpTestSetReportWord(VqpHandle handle, uint32_t offset, uint32_t value) {
    return WithPlayer(-1, handle, [&](Player& p) { return p.SetReportWord(offset, value); });
}

// Either pointer may be null to skip that figure. The peak is read before it is reset, so one call
// can fetch the old peak and start a new measurement.
void VqpTestMemory(size_t* current, size_t* peak, int32_t resetPeak) {
    if (current)
        *current = vqkez::BytesNow();
    if (peak)
        *peak = vqkez::BytesPeak();
    if (resetPeak)
        vqkez::ResetBytesPeak();
}

} // extern "C"
