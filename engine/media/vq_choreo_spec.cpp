/*
 * Moves choreographed data through an archive in resumable steps: either chunks of an object's
 * stream, or a reference to an item that is then given its group's progress. PrepareWrite or
 * BeginRead comes before the steps; WriteStep and ReadStep then continue from the stored phase, so
 * a read that runs out of data picks up where it stopped. Both kinds share a header step that,
 * when reading, settles chunk size and count before a chunk is touched. The stream reader appends
 * to its object's stream and reports its completion to that object.
 */
#include "vq_choreo_spec.h"

#include "vq_archive_forms.h"
#include "vq_choreo_archive.h"
#include "vq_choreo_group.h"
#include "vq_choreo_object.h"
#include "vq_exception.h"
#include "vq_stream.h"

#include <algorithm>

namespace {
// Progress is given in thousandths.
constexpr uint64_t kWhole = 1000;
} // namespace

// ---- VqChoreoSpec ----

VqChoreoSpec::~VqChoreoSpec() {
    // ForgetObject clears object_ when the object dies first, so a list that is already going away
    // is not touched here.
    if (object_)
        object_->RemoveSpec(this);
}

void VqChoreoSpec::SetObject(VqChoreoObject* object) {
    if (object_ == object)
        return;
    if (object_)
        object_->RemoveSpec(this);
    // Cleared before joining the new list: should AddSpec throw, the specification does not point
    // to an object that fails to list it.
    object_ = nullptr;
    if (object) {
        object->AddSpec(this);
        object_ = object;
    }
}

void VqChoreoSpec::PrepareWrite() {
    if (!group_)
        throw VqException();
    headerDone_ = 0;
}

void VqChoreoSpec::BeginRead() {
    headerDone_ = 0;
}

void VqChoreoSpec::Apply(VqChoreoArchive&) {}

bool VqChoreoSpec::ChunkSizeInData() const {
    // Writer and reader must get the same answer here, or the reader would take the next number
    // for a chunk size. The group's specification count must therefore be final before the first
    // header step.
    return size_ != 0 && group_ && group_->GetSpecCount() > 1;
}

void VqChoreoSpec::WriteHeader(VqChoreoArchive& archive) {
    if (headerDone_)
        return;
    if (ChunkSizeInData())
        archive.WriteVarInt(static_cast<int32_t>(chunkSize_), 0);
    headerDone_ = 1;
}

bool VqChoreoSpec::ReadHeader(VqChoreoArchive& archive) {
    // ReadStep comes back here when the chunk size was read but the object index had not arrived.
    // The flag keeps the chunk size from being read a second time.
    if (headerDone_)
        return true;
    if (ChunkSizeInData()) {
        int32_t chunkSize = 0;
        if (!archive.ReadGuardedNumber(chunkSize))
            return false;
        // A chunk size outside 1 .. s would divide by 0 or never end a chunk.
        if (chunkSize < 1 || static_cast<uint32_t>(chunkSize) > size_)
            throw VqCorruptArchive();
        chunkSize_ = static_cast<uint32_t>(chunkSize);
        chunkCount_ = ChoreoChunkCount(size_, chunkSize_);
    } else {
        VqChoreoChunking c = ComputeChoreoChunking(size_, size_, 1, 0);
        chunkSize_ = c.size;
        chunkCount_ = c.count;
    }
    headerDone_ = 1;
    return true;
}

// ---- VqStreamChoreoSpec ----

VqStreamChoreoSpec::VqStreamChoreoSpec(uint32_t size) {
    size_ = size;
}

VqStreamChoreoSpec::VqStreamChoreoSpec(uint32_t start, uint32_t end) : start_(start), end_(end) {}

int32_t VqStreamChoreoSpec::GetHeaderNumber() const {
    // The size is doubled, so 5 bytes are announced as 10. On the writer's side size_ is set by
    // PrepareWrite, which must run first.
    return static_cast<int32_t>(size_ * 2);
}

void VqStreamChoreoSpec::PrepareWrite() {
    if (!object_)
        throw VqException();
    VqChoreoSpec::PrepareWrite();
    if (end_ == kUnset || end_ < start_)
        throw VqException(); // the object gives every range its end when it gets its index
    // The check above must come before this unsigned subtraction: start 8 and end 5 would wrap to
    // 4294967293.
    if (end_ - start_ > VqChoreoGroup::kMaxSpecSize)
        throw VqStreamException();
    size_ = end_ - start_;
    counter_ = 0;
    phase_ = kHeader;
}

int VqStreamChoreoSpec::WriteStep(VqChoreoArchive& archive) {
    switch (phase_) {
    case kHeader:
    case kIndex:
        // Chunk size and count are not worked out on the writing side here; they must be set, as
        // by SetChunking, before the first step.
        WriteHeader(archive);
        archive.WriteVarInt(object_->GetIndex(), 0);
        counter_ = 0;
        phase_ = kChunk;
        return kMore;
    case kChunk: {
        // The product is 64-bit and the offset is capped at size_, so the remainder cannot wrap.
        // With size 10 and chunk size 4 the offsets 0, 4 and 8 give 4, 4 and 2 bytes; an offset of
        // 12 would give 0.
        const uint64_t offset = uint64_t(chunkSize_) * counter_;
        const uint32_t n = static_cast<uint32_t>(
            std::min<uint64_t>(chunkSize_, size_ - std::min<uint64_t>(offset, size_)));
        if (n) {
            VqStream& out = *archive.GetStream();
            const uint32_t at = out.Tell();
            object_->GetStream().CopyRange(out, start_ + static_cast<uint32_t>(offset), at, n);
            // CopyRange is told where to write, so the position is set explicitly for whatever is
            // written next.
            out.Seek(at + n);
        }
        // Counted before the comparison, so a single chunk, even an empty one, ends in this same
        // step.
        ++counter_;
        if (counter_ < chunkCount_)
            return kMore;
        phase_ = kEnd;
        return kDone;
    }
    default:
        return kDone;
    }
}

void VqStreamChoreoSpec::BeginRead() {
    VqChoreoSpec::BeginRead();
    phase_ = kHeader;
    counter_ = 0;
    left_ = 0;
}

int VqStreamChoreoSpec::ReadStep(VqChoreoArchive& archive) {
    // Phases that need no answer to the group break out of the switch and go round again; the loop
    // is left only with wait, more or done.
    for (;;) {
        switch (phase_) {
        case kHeader: {
            if (!ReadHeader(archive))
                return kWait;
            int32_t index = 0;
            if (!archive.ReadGuardedNumber(index))
                return kWait;
            VqChoreoObject* object = archive.FindObject(index, 1);
            SetObject(object);
            if (object->IsStream())
                static_cast<VqStreamChoreoObject*>(object)->Reopen();
            // Data is appended, so the present length is where this specification begins: with 100
            // bytes already there, start_ is 100.
            start_ = object->GetStream().Length();
            counter_ = 0;
            phase_ = kNextChunk;
            return kMore;
        }
        case kNextChunk: {
            const uint64_t offset = uint64_t(chunkSize_) * counter_;
            left_ = static_cast<uint32_t>(
                std::min<uint64_t>(chunkSize_, size_ - std::min<uint64_t>(offset, size_)));
            phase_ = kChunk;
            break;
        }
        case kChunk: {
            if (left_ != 0) {
                // Takes only what has arrived. With 100 bytes left and 30 available, 30 are
                // copied, left_ becomes 70 and the step waits; the phase stays kChunk, so the next
                // call goes on from there.
                const uint32_t n = std::min(left_, archive.GetBytesAvailable());
                if (n == 0)
                    return kWait;
                VqStream& target = object_->GetStream();
                const uint32_t at = target.Length();
                archive.GetStream()->CopyRange(target, archive.GetLoadPosition(), at, n);
                target.Seek(at + n);
                // Advance follows the copy because GetLoadPosition names the source of the bytes.
                archive.Advance(n);
                archive.NoteObjectChanged(object_);
                left_ -= n;
                if (left_ != 0)
                    return kWait;
            }
            phase_ = kChunkDone;
            break;
        }
        case kChunkDone:
            ++counter_;
            if (counter_ < chunkCount_) {
                phase_ = kNextChunk;
                return kMore;
            }
            // Range and phase are final before the object is told, so it sees the finished range,
            // and a further step would answer kDone.
            end_ = object_->GetStream().Length();
            phase_ = kEnd;
            object_->SpecificationComplete(this);
            archive.NoteObjectChanged(object_);
            return kDone;
        default:
            return kDone;
        }
    }
}

// ---- VqAnimChoreoSpec ----

VqAnimChoreoSpec::VqAnimChoreoSpec(VqItem* item) : item_(item) {}

int VqAnimChoreoSpec::WriteStep(VqChoreoArchive& archive) {
    if (phase_ != kHeader)
        return kDone;
    WriteHeader(archive);
    ArchiveWriteReference(archive, item_);
    phase_ = kApply;
    // The second step writes nothing, but it matches the reader, which needs one more step to
    // apply the progress.
    return kMore;
}

void VqAnimChoreoSpec::BeginRead() {
    VqChoreoSpec::BeginRead();
    phase_ = kHeader;
}

int VqAnimChoreoSpec::ReadStep(VqChoreoArchive& archive) {
    if (phase_ == kHeader) {
        if (!ReadHeader(archive) || !archive.ReadGuardedReference(item_))
            return kWait;
        phase_ = kApply;
        return kMore;
    }
    // The phase stays kApply, so each later step applies the progress again at the archive's
    // current position.
    Apply(archive);
    return kDone;
}

void VqAnimChoreoSpec::Apply(VqChoreoArchive& archive) {
    if (!item_.GetObject())
        item_.Resolve(1);
    // The reference is checked against the structure's items before it is used: the document
    // may have deleted the item it names since the structure was read.
    if (!archive.StructureItem(item_.GetObject()))
        return;
    VqItem* item = item_.Get();
    if (!item || !group_)
        return;
    // Progress is the distance past the end of the first pass, relative to the total. With total
    // 2000, end 500 and position 1000 it is 500 x 1000 / 2000 = 250. A position before the end
    // gives 0, and one beyond the total is held at 1000.
    const uint64_t total = group_->GetTotal();
    const uint32_t end = group_->GetFirstPassEnd();
    const uint32_t position = archive.GetLoadPosition();
    uint64_t progress = kWhole;
    if (total != 0)
        progress = std::min<uint64_t>(kWhole, uint64_t(position > end ? position - end : 0) *
                                                  kWhole / total);
    item->SetChoreographyProgress(static_cast<int32_t>(progress));
}
