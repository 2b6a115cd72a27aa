// The partitioned coding of choreography objects: compression through the compressor library
// when writing, decoding through the player library's partition decoder while reading.
#include "vq_choreo_group.h"
#include "vq_choreo_object.h"
#include "vq_choreo_spec.h"
#include "vq_compressor_library.h"
#include "vq_exception.h"
#include "vq_memory_janitor.h"
#include "vq_memory_stream.h"
#include "vq_player_library.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Every partition may grow by its 5-byte head.
constexpr uint64_t kPartitionHead = 5;
// The compressor's parameter record: its size, then the largest input it is told about.
constexpr uint16_t kLargestInput = 0x7FFF;
// Decoded output goes to the media stream in pieces of at most this size.
constexpr uint32_t kScratchSize = 32 * 1024;

void CheckDecoder(int32_t result) {
    if (result != VQP_OK)
        throw VqCorruptArchive();
}
} // namespace

// ---- Writing ----

void VqStreamChoreoObject::CompressPartitioned(VqStream& media) {
    std::vector<VqStreamChoreoSpec*> ranges;
    VqTListIterator<VqChoreoSpec> it(specs_);
    uint64_t sum = 0;
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
        if (auto* stream = dynamic_cast<VqStreamChoreoSpec*>(spec)) {
            ranges.push_back(stream);
            sum += stream->GetEnd() - stream->GetStart();
        }
    }
    if (ranges.empty())
        return;
    const uint64_t room = sum + kPartitionHead * ranges.size();
    if (room > UINT32_MAX || ranges.size() > INT32_MAX)
        throw VqStreamFull(&media, static_cast<int64_t>(room));

    // The ranges back to back in a copy that only this writer uses: the document's own media
    // stay as they are, and the next save compresses the originals again.
    auto copy = std::make_unique<VqMemoryStream>(static_cast<uint32_t>(room), 0);
    VqMemoryJanitor sizes(VqAllocChecked(ranges.size() * sizeof(uint32_t)));
    auto* lengths = static_cast<uint32_t*>(sizes.Get());
    for (size_t i = 0; i < ranges.size(); ++i) {
        lengths[i] = ranges[i]->GetEnd() - ranges[i]->GetStart();
        if (lengths[i])
            media.CopyRange(*copy, ranges[i]->GetStart(), copy->Length(), lengths[i]);
    }
    copy->SetLength(static_cast<uint32_t>(room));

    VqmPartitionParams params;
    std::memset(&params, 0, sizeof params);
    params.size = sizeof params;
    params.largestInput = kLargestInput;
    void* data = copy->LockBuffer(static_cast<uint32_t>(room), 0);
    if (!data)
        throw VqException();
    const int32_t result = GetCompressorLibrary().LosslessCompressPartitioned(
        0, lengths, static_cast<int32_t>(ranges.size()), data, &params);
    copy->UnlockBuffer(data);
    if (result == VQM_ERR_NO_MEMORY)
        throw VqAllocationException(result);
    if (result != VQM_OK)
        throw VqException();

    // Each range now covers its compressed bytes; an empty one has nothing left to send.
    uint64_t start = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (lengths[i] == 0) {
            VqStreamChoreoSpec* spec = ranges[i];
            if (VqChoreoGroup* group = spec->GetGroup())
                group->RemoveSpec(spec);
            delete spec; // leaves this object's list
            continue;
        }
        if (start + lengths[i] > room)
            throw VqException(); // the compressor claims more than the buffer holds
        ranges[i]->SetRange(static_cast<uint32_t>(start),
                            static_cast<uint32_t>(start + lengths[i]));
        start += lengths[i];
    }
    copy->SetLength(static_cast<uint32_t>(start));
    compressed_ = copy.release();
}

// ---- Reading ----

void VqStreamChoreoObject::OpenDecoder() {
    auto buffer = std::make_unique<VqMemoryStream>();
    VqpDecoderHandle handle = nullptr;
    if (GetPlayerLibrary().OpenDecoder(&handle) != VQP_OK || !handle)
        throw VqException();
    decoder_ = handle;
    compressed_ = buffer.release();
    std::memset(&state_, 0, sizeof state_);
    state_.size = sizeof state_;
    consumed_ = 0;
}

void VqStreamChoreoObject::StopDecoding() noexcept {
    if (decoder_)
        GetPlayerLibrary().CloseDecoder(decoder_);
    decoder_ = nullptr;
    delete compressed_;
    compressed_ = nullptr;
    VqFree(scratch_);
    scratch_ = nullptr;
}

void VqStreamChoreoObject::DecodeArrived(bool final) {
    const VqPlayerLibrary& library = GetPlayerLibrary();
    const uint32_t received = compressed_->Length();
    if (!final && received - consumed_ < kDecodeThreshold)
        return;
    VqStream& media = *GetMedia();
    // The announced output of a partition is checked against the compressed bytes the
    // object's specifications announced, before anything grows.
    uint64_t announced = 0;
    VqTListIterator<VqChoreoSpec> it(specs_);
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next())
        announced += spec->GetSize();
    const uint64_t limit = std::min(kMaxPartitionOutput, announced * kDecodeRatio + kDecodeSlack);

    const uint8_t* in = compressed_->Data();
    for (;;) {
        const uint32_t available = received - consumed_;
        uint32_t took = 0;
        if (state_.outputSize == 0 || state_.produced >= state_.outputSize) {
            // Between partitions (or the head of the next one is still arriving).
            if (available == 0)
                break;
            CheckDecoder(library.NextOutputBlock(decoder_));
            CheckDecoder(library.Decode(decoder_, in + consumed_, static_cast<int32_t>(available),
                                        nullptr, 0, &state_));
            took = std::min(state_.consumed, available);
            consumed_ += took;
            if (state_.outputSize == 0) {
                if (took == 0)
                    break;
                continue;
            }
            if (state_.outputSize > limit)
                throw VqCorruptArchive();
        }
        const uint32_t missing = state_.outputSize - std::min(state_.produced, state_.outputSize);
        const uint32_t room = std::min(missing, kScratchSize);
        if (!scratch_)
            scratch_ = static_cast<uint8_t*>(VqAllocChecked(kScratchSize));
        CheckDecoder(library.Decode(decoder_, in + consumed_,
                                    static_cast<int32_t>(received - consumed_), scratch_,
                                    static_cast<int32_t>(room), &state_));
        const uint32_t taken = std::min(state_.consumed, received - consumed_);
        const uint32_t made = std::min(state_.lastProduced, room);
        consumed_ += taken;
        if (made) {
            media.Seek(media.Length());
            media.Write(scratch_, made);
        }
        // A step that takes and gives nothing waits for more input.
        if (took == 0 && taken == 0 && made == 0)
            break;
    }
    if (final) {
        // No more input follows: a partition left unfinished is damage.
        CheckDecoder(library.Decode(decoder_, nullptr, 0, nullptr, 0, &state_));
    }
}
