/*
 * Runs the media compressor library over whole source streams. The base class keeps the source
 * bytes, the library handle and the status, and its Compress calls the subclass's Open, which
 * builds the parameter record for a picture, a sound or a MIDI file. GetXrtStream then fetches the
 * result, so it gives null until a Compress has succeeded. RemixXrtStream stands apart: it opens,
 * mixes and closes in one call and replaces the stream's contents only on success.
 */
#include "compressor.h"

#include "vq_alloc.h"
#include "vq_compressor_library.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_xrt_player_entry.h"

#include <limits>

namespace {
// The whole stream in one block; an empty stream gives no data.
const void* DataOf(VqStream::Buffer& buffer) {
    return buffer.GetLength() ? buffer.GetData(0) : nullptr;
}

// The library takes a signed length, so a stream over 2147483647 bytes answers -1, which Compress
// turns into an argument error.
int32_t LengthOf(VqStream::Buffer& buffer) {
    return buffer.GetLength() > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
               ? -1
               : static_cast<int32_t>(buffer.GetLength());
}
} // namespace

// ---- compressor ----

compressor::compressor(VqStream* source) : source_(source) {
    if (source_)
        buffer_ = std::make_unique<VqStream::Buffer>(source_, 0xFFFFFFFFu, 0);
}

compressor::~compressor() {
    // Closed in the destructor's body, before the members go, so the handle does not outlive the
    // source bytes it was opened on.
    if (handle_)
        GetCompressorLibrary().Close(handle_);
    handle_ = nullptr;
}

void compressor::Compress(VqProgressSink progress, void* context) {
    if (progress)
        progress(0, context);
    // A repeated run closes the handle of the previous one first, since Open overwrites it.
    if (handle_) {
        GetCompressorLibrary().Close(handle_);
        handle_ = nullptr;
    }
    const void* data = buffer_ ? DataOf(*buffer_) : nullptr;
    const int32_t length = buffer_ ? LengthOf(*buffer_) : 0;
    // A length of -1 never reaches the library. A null source does, as null data with length 0,
    // and the library's answer becomes the status.
    status_ = length < 0 ? VQM_ERR_ARGUMENT : Open(&handle_, data, length);
    if (status_ == 0)
        status_ = GetCompressorLibrary().Compress(handle_, &outputSize_);
    // Sent after a failure as well, so 100 means the run is over, not that it succeeded; GetStatus
    // tells which.
    if (progress)
        progress(100, context);
}

int32_t compressor::GetStatus() {
    return status_;
}

VqMemoryStream* compressor::GetXrtStream() {
    if (status_ != 0 || outputSize_ < 0)
        return nullptr;
    // The extra byte keeps the request above zero when the output size is 0.
    void* block = VqAlloc(static_cast<size_t>(outputSize_) + 1);
    if (!block) {
        // Recorded so that a caller who gets null can tell lack of memory from a failed
        // compression.
        status_ = VQM_ERR_NO_MEMORY;
        return nullptr;
    }
    int32_t ignored = 0;
    // The fetch replaces the compression's status, so after a failed fetch further calls give null
    // until Compress runs again.
    status_ = GetCompressorLibrary().GetXrt(handle_, block, outputSize_, &ignored);
    if (status_ != 0) {
        VqFree(block);
        return nullptr;
    }
    try {
        return new VqMemoryStream(block, static_cast<uint32_t>(outputSize_), 1,
                                  VqStream::kReadWrite);
    } catch (...) {
        // The block is freed here only when the stream could not be built; otherwise it belongs to
        // the stream.
        VqFree(block);
        throw;
    }
}

// ---- imageCompressor ----

imageCompressor::imageCompressor(VqStream* source, uint16_t format, int32_t option, uint16_t level)
    : compressor(source), format_(format), option_(option), level_(level) {}

uint8_t imageCompressor::KindByte() {
    return format_ == 24 && source_ && source_->Length() == 4 ? 43 : 0;
}

VqmImageParams imageCompressor::MakeParams() {
    VqmImageParams params{};
    params.size = sizeof params;
    params.level = level_;
    // Options 0, 1, 2 and 3 become 2, 1, 0 and 3; any other value becomes 0.
    params.option = option_ == 0 ? 2 : option_ == 1 ? 1 : option_ == 3 ? 3 : 0;
    params.minusOne = -1;
    params.gifIndex = 0xFFFF;
    // Only format 13 pays for a player run. The result of GetGifIndex can be ignored, because it
    // leaves 0xFFFF, the same as the default, when it finds nothing.
    if (format_ == 13) {
        uint32_t index = 0xFFFF;
        GetGifIndex(index);
        params.gifIndex = index;
    }
    return params;
}

bool imageCompressor::GetGifIndex(uint32_t& index) {
    index = 0xFFFF;
    if (!source_)
        return false;
    try {
        // The player works on a copy, so preparing it does not disturb the source that the
        // compressor holds.
        auto* copy = new VqMemoryStream(*source_);
        auto* entry = new VqXrtPlayerEntry(copy, 0);
        entry->AddRef();
        // Pairs with the AddRef above and releases the entry on each way out, including an
        // exception from Prepare.
        struct Drop {
            VqPlayerEntry* entry;
            ~Drop() { entry->Release(); }
        } drop{entry};
        entry->Prepare(1);
        // Read into a local, so the caller's index changes only when a value was really reported.
        uint32_t found = 0xFFFF;
        if (!entry->GetReportIndex(found))
            return false;
        index = found;
        return true;
    } catch (...) {
        index = 0xFFFF;
        return false;
    }
}

int32_t imageCompressor::Open(VqmHandle* handle, const void* data, int32_t length) {
    const VqmImageParams params = MakeParams();
    return GetCompressorLibrary().OpenImage(handle, data, length, KindByte(), &params);
}

// ---- audioCompressor ----

audioCompressor::audioCompressor(VqStream* source, int32_t option, uint16_t valueA, uint16_t valueB)
    : compressor(source), option_(option), valueA_(valueA), valueB_(valueB) {}

VqmAudioParams audioCompressor::MakeParams() const {
    VqmAudioParams params{};
    params.size = sizeof params;
    params.valueA = valueA_;
    // Options 0 and 1 change places, 2 stays 2, and any other value becomes 0.
    params.option = option_ == 0 ? 1 : option_ == 1 ? 0 : option_ == 2 ? 2 : 0;
    params.valueB = valueB_;
    return params;
}

int32_t audioCompressor::Open(VqmHandle* handle, const void* data, int32_t length) {
    const VqmAudioParams params = MakeParams();
    return GetCompressorLibrary().OpenAudio(handle, data, length, 0, &params);
}

// ---- midiCompressor ----

midiCompressor::midiCompressor(VqStream* source) : compressor(source) {}

// Nothing but the size is set; the remaining fields stay zero.
VqmMidiParams midiCompressor::MakeParams() {
    VqmMidiParams params{};
    params.size = sizeof params;
    return params;
}

int32_t midiCompressor::Open(VqmHandle* handle, const void* data, int32_t length) {
    const VqmMidiParams params = MakeParams();
    return GetCompressorLibrary().OpenMIDI(handle, data, length, &params);
}

// ---- Remix ----

VqmMixParams MakeMixParams(const void* data, uint32_t length) {
    // The record stores the pointer, not the bytes, so data must stay valid as long as the record
    // is in use.
    VqmMixParams params{};
    params.size = sizeof params;
    params.data = data;
    params.length = length;
    return params;
}

bool RemixXrtStream(VqStream& stream) {
    const VqCompressorLibrary& library = GetCompressorLibrary();
    void* block = nullptr;
    int32_t size = 0;
    bool done = false;
    VqmHandle handle = nullptr;
    {
        // This inner scope ends before the stream is rewritten, so the buffer over its old
        // contents is gone by then.
        VqStream::Buffer whole(&stream, 0xFFFFFFFFu, 0);
        const VqmMixParams params = MakeMixParams(DataOf(whole), whole.GetLength());
        int32_t status = library.OpenMix(&handle, &params);
        if (status == 0)
            status = library.Mix(handle, &size);
        if (status == 0 && size >= 0) {
            block = VqAlloc(static_cast<size_t>(size) + 1);
            int32_t ignored = 0;
            // Done needs both a block and a successful fetch; any earlier failure leaves it false.
            done = block && library.GetXrt(handle, block, size, &ignored) == 0;
        }
        if (handle)
            library.Close(handle);
    }
    // The stream has not been written to yet, so dropping the block is all that a failure needs.
    if (!done) {
        if (block)
            VqFree(block);
        return false;
    }
    VqMemoryStream rebuilt(block, static_cast<uint32_t>(size), 1, VqStream::kReadWrite);
    // Emptied first, because appending alone would put the new bytes after the old ones.
    stream.SetLength(0);
    stream.Append(rebuilt);
    return true;
}
