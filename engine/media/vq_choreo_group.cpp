/*
 * Writes and reads a group of specifications as a count, one header number each, then passes that
 * give every specification one step in turn. Writing runs straight through: the headers are
 * summed, chunk sizes are derived from that sum, and the passes follow. Reading is a state machine
 * whose position lives in members, so it can stop wherever bytes run out and resume on the next
 * ReadStep call. BeginRead must come before a read.
 */
#include "vq_choreo_group.h"

#include "vq_choreo_archive.h"
#include "vq_choreo_spec.h"
#include "vq_exception.h"

#include <memory>

namespace {
// Sizes up to this go in one chunk.
constexpr uint32_t kOneChunk = 1024;
} // namespace

uint32_t ChoreoChunkCount(uint32_t size, uint32_t chunkSize) {
    if (size == 0 || chunkSize == 0)
        return 0;
    // Rounds up: 3000 bytes in chunks of 1024 give 4023 / 1024 = 3. The sum is 64-bit because it
    // could wrap for sizes near the 32-bit limit.
    return static_cast<uint32_t>((uint64_t(size) + chunkSize - 1) / chunkSize);
}

VqChoreoChunking ComputeChoreoChunking(uint32_t size, uint64_t total, size_t count, int chunking) {
    VqChoreoChunking result;
    if (count <= 1) {
        result.size = size;
        result.count = 1;
        return result;
    }
    uint64_t c = size;
    // Sizes 6000 and 2000 (total 8000) get chunks of 768 and 256 with the flag set, so both finish
    // in 8 passes. With it clear both get 512, hence 12 and 4 chunks.
    if (size > kOneChunk)
        c = chunking && total ? uint64_t(size) * kOneChunk / total : kOneChunk / count;
    // With 2000 specifications 1024 / 2000 is 0, which would give a non-empty range no chunks at
    // all.
    if (size != 0 && c == 0)
        c = 1;
    result.size = static_cast<uint32_t>(c);
    result.count = ChoreoChunkCount(size, result.size);
    return result;
}

VqChoreoGroup::~VqChoreoGroup() {
    DeleteAllSpecs();
}

void VqChoreoGroup::DeleteAllSpecs() {
    current_ = nullptr;
    specs_.DeleteAll();
}

void VqChoreoGroup::AddSpec(VqChoreoSpec* spec) {
    std::unique_ptr<VqChoreoSpec> owned(spec);
    specs_.Append(spec);
    spec->SetGroup(this);
    owned.release();
}

void VqChoreoGroup::RemoveSpec(VqChoreoSpec* spec) {
    // Without this test, a specification belonging to another group would lose its group link
    // below.
    if (!specs_.FindNode(spec))
        return;
    specs_.Remove(spec);
    spec->SetGroup(nullptr);
}

void VqChoreoGroup::PrepareWrite() {
    VqTListIterator<VqChoreoSpec> it(specs_);
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
        spec->PrepareWrite();
        // An empty range would be announced by the header 0, which readers take for an
        // animation specification: it is left out, as it has no bytes to send.
        if (spec->GetHeaderNumber() == 0 && dynamic_cast<VqStreamChoreoSpec*>(spec)) {
            RemoveSpec(spec);
            delete spec;
        }
    }
}

void VqChoreoGroup::ComputeChunkSizes(int chunking) {
    VqTListIterator<VqChoreoSpec> it(specs_);
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
        VqChoreoChunking c =
            ComputeChoreoChunking(spec->GetSize(), total_, specs_.GetCount(), chunking);
        spec->SetChunking(c.size, c.count);
    }
}

void VqChoreoGroup::WriteRecord(VqChoreoArchive& archive) {
    archive.WriteVarInt(static_cast<int32_t>(specs_.GetCount()), 0);
    // Summed afresh here because ComputeChunkSizes divides by it, so that call has to follow this
    // loop.
    total_ = 0;
    VqTListIterator<VqChoreoSpec> it(specs_);
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
        archive.WriteVarInt(spec->GetHeaderNumber(), 0);
        total_ += spec->GetSize();
    }
    ComputeChunkSizes(archive.GetChunkingFlag());
    // Passes until one in which every specification answered done.
    for (bool allDone = specs_.IsEmpty(); !allDone;) {
        // A specification that has finished is still stepped in later passes, so it must go on
        // answering kDone or the loop won't end.
        allDone = true;
        for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
            if (spec->WriteStep(archive) != VqChoreoSpec::kDone)
                allDone = false;
        }
    }
}

void VqChoreoGroup::BeginRead() {
    readState_ = kCount;
}

// Returning kWaiting leaves readState_ unchanged, so the next call retries the same step.
int VqChoreoGroup::ReadStep(VqChoreoArchive& archive) {
    for (;;) {
        switch (readState_) {
        case kCount: {
            total_ = 0;
            int32_t count = 0;
            if (!archive.ReadGuardedNumber(count))
                return kWaiting;
            if (count < 0)
                throw VqCorruptArchive();
            announced_ = static_cast<uint32_t>(count);
            readState_ = kCountRead;
            break;
        }
        case kCountRead:
            readState_ = announced_ == 0 ? kDone : kHeader;
            break;
        case kHeader:
            if (!archive.ReadGuardedNumber(header_))
                return kWaiting;
            readState_ = kMakeSpec;
            break;
        case kMakeSpec: {
            // An odd header is refused, and so is a negative one (no size is).
            if (header_ < 0 || (header_ & 1))
                throw VqCorruptArchive();
            std::unique_ptr<VqChoreoSpec> spec;
            if (header_ == 0)
                spec = std::make_unique<VqAnimChoreoSpec>();
            else
                spec = std::make_unique<VqStreamChoreoSpec>(static_cast<uint32_t>(header_) / 2);
            total_ += spec->GetSize();
            AddSpec(spec.release());
            // Compares the whole list with the announced count, so reading must start with an
            // empty list.
            readState_ = specs_.GetCount() < announced_ ? kHeader : kBeginPasses;
            break;
        }
        case kBeginPasses: {
            VqTListIterator<VqChoreoSpec> it(specs_);
            for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next())
                spec->BeginRead();
            allDone_ = 1;
            firstPass_ = 1;
            current_ = nullptr;
            readState_ = kNextSpec;
            break;
        }
        case kNextSpec:
            // A null current_ means a pass is starting, so the walk begins at the head.
            current_ = current_ ? current_->next : specs_.GetHead();
            readState_ = current_ ? kSpecStep : kPassEnd;
            break;
        case kSpecStep: {
            // On a wait, current_ and allDone_ keep their values, and the pass resumes at this
            // same specification.
            const int answer = VqTList<VqChoreoSpec>::DataOf(current_)->ReadStep(archive);
            if (answer == VqChoreoSpec::kWait)
                return kWaiting;
            if (answer != VqChoreoSpec::kDone)
                allDone_ = 0;
            readState_ = kNextSpec;
            break;
        }
        case kPassEnd:
            if (firstPass_) {
                firstPassEnd_ = archive.GetLoadPosition();
                firstPass_ = 0;
            }
            if (allDone_) {
                readState_ = kDone;
                break;
            }
            allDone_ = 1;
            current_ = nullptr;
            readState_ = kNextSpec;
            break;
        default: // kDone
            return announced_ == 0 ? kEndGroup : kComplete;
        }
    }
}
