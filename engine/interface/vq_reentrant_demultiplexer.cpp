#include "vq_reentrant_demultiplexer.h"

#include "vq_archive.h"
#include "vq_archived_document.h"
#include "vq_exception.h"
#include "vq_object.h"

#include <algorithm>
#include <new>

namespace {
VqDocInstance& RequireInstance() {
    VqDocInstance* instance = VqDocInstance::Current();
    if (!instance)
        throw VqException();
    return *instance;
}

// The receive stream may hold a block of up to this many times the bytes received, never more
// than the header announced.
constexpr uint64_t kGrowthFactor = 8;
constexpr uint32_t kMinGrowStep = 1024;

bool IsFinal(int32_t state) {
    return state == VqReentrantDemultiplexer::kDone || state == VqReentrantDemultiplexer::kFailed;
}
} // namespace

DemuxErrorJanitor::~DemuxErrorJanitor() {
    if (!released_)
        state_ = VqReentrantDemultiplexer::kFailed;
}

VqReentrantDemultiplexer::VqReentrantDemultiplexer(VqWindowLink window) : window_(window) {}

VqReentrantDemultiplexer::~VqReentrantDemultiplexer() {
    if (document_ && archive_ && state_ != kFailed) {
        try {
            document_->EndArchive(*archive_);
        } catch (...) {
        }
    }
    delete archive_;
    if (!taken_)
        delete document_;
}

int VqReentrantDemultiplexer::HeaderReady(int& need) {
    need = received_ < headerSize_;
    if (need)
        return 1;
    VqDocInstance& instance = RequireInstance();
    receive_.Seek(0);
    int accepted = instance.ReadDocumentHeader(receive_, version_, kind_, totalLength_);
    // Only kinds 1 and 2 have a body of object records that this machine can read.
    return accepted && totalLength_ > headerSize_ &&
           (kind_ == VqDocInstance::kPlain || kind_ == VqDocInstance::kChoreographed);
}

int VqReentrantDemultiplexer::BodyReady(int& need) {
    need = received_ < totalLength_;
    if (need)
        return 1;
    VqDocInstance& instance = RequireInstance();
    receive_.Seek(headerSize_);
    archive_ = MakeArchive();
    if (!archive_)
        throw VqAllocationException(0, sizeof(VqArchive));
    instance.ReadDocument(*archive_, document_, window_);
    if (document_ && !AsArchivedDocument(document_)) {
        delete document_;
        document_ = nullptr;
    }
    if (document_)
        instance.AttachLoadedDocument(document_, window_);
    return document_ ? 1 : 0;
}

int VqReentrantDemultiplexer::ChoreographyStep(int& need) {
    need = archive_->LoadStep() == 0;
    return 1;
}

VqArchive* VqReentrantDemultiplexer::MakeArchive() {
    if (kind_ != VqDocInstance::kChoreographed)
        return new (std::nothrow) VqArchive(&receive_, 1, VqArchive::kDocument);
    VqArchive* archive = RequireInstance().NewStrataArchive(receive_, 1);
    if (!archive)
        throw VqUnknownVersion(version_); // this program has no choreography archive
    return archive;
}

int VqReentrantDemultiplexer::AddBytes(const void* data, uint32_t length) {
    if (!data || length == 0)
        return IsFinal(state_) ? 1 : 0;
    if (IsFinal(state_)) {
        // Stored as before, but a finished load stays as it ended.
        if (length > UINT32_MAX - received_)
            throw VqStreamException(&receive_, 0);
        receive_.Seek(received_);
        receive_.Write(data, length);
        received_ += length;
        return 1;
    }
    DemuxErrorJanitor guard(state_);
    if (length > UINT32_MAX - received_)
        throw VqStreamException(&receive_, 0);
    PrepareRoom(length);
    receive_.Seek(received_);
    receive_.Write(data, length);
    received_ += length;
    while (!IsFinal(state_)) {
        int need = 0;
        switch (state_) {
        case kHeader:
            if (!HeaderReady(need))
                throw VqUnknownVersion(version_);
            if (need) {
                guard.Release();
                return 0;
            }
            state_ = kBody;
            break;
        case kBody:
            if (!BodyReady(need))
                throw VqException();
            if (need) {
                guard.Release();
                return 0;
            }
            if (kind_ == VqDocInstance::kChoreographed) {
                state_ = kChoreography;
                document_->ResolveAfterLoad(*archive_);
                // The choreography data start where the structure ends, whatever the
                // structure's last record left the stream at.
                receive_.Seek(totalLength_);
            } else {
                state_ = kDone;
            }
            break;
        default: // kChoreography
            if (!ChoreographyStep(need))
                throw VqException();
            if (need) {
                guard.Release();
                return 0;
            }
            state_ = kDone;
            break;
        }
    }
    guard.Release();
    return 1;
}

void VqReentrantDemultiplexer::PrepareRoom(uint32_t length) {
    uint64_t needed = uint64_t(received_) + length;
    uint64_t step = kMinGrowStep;
    if (state_ == kBody && totalLength_ > needed) {
        // Blocks of the announced length divided by a power of the growth factor: each step
        // multiplies the block by the factor and the last one lands on the length, so the
        // bytes copied while growing stay a small, fixed share of the document at any size.
        uint64_t target = totalLength_;
        while (target > kGrowthFactor * needed)
            target = (target + kGrowthFactor - 1) / kGrowthFactor;
        step = std::max<uint64_t>(target - needed, kMinGrowStep);
    }
    receive_.SetGrowStep(static_cast<uint32_t>(step));
}

VqObject* VqReentrantDemultiplexer::TakeDocument() {
    if (!IsFinal(state_) || taken_)
        return nullptr;
    taken_ = true;
    return document_;
}
