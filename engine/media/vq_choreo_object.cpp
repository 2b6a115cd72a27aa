#include "vq_choreo_object.h"

#include "vq_archive_forms.h"
#include "vq_choreo_archive.h"
#include "vq_choreo_spec.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_stream_notice.h"

#include <algorithm>

// ---- VqChoreoObject ----

VqChoreoObject::~VqChoreoObject() {
    DetachAllSpecs();
}

int VqChoreoObject::IsStream() const {
    return 0;
}

void VqChoreoObject::SetIndex(int32_t index) {
    index_ = index;
}

void VqChoreoObject::WriteRecord(VqChoreoArchive&) {}

void VqChoreoObject::BeginRead() {
    readDone_ = 0;
}

int VqChoreoObject::ReadStep(VqChoreoArchive&) {
    return kDone;
}

void VqChoreoObject::FeedAndNotify(int) {}

void VqChoreoObject::SpecificationComplete(VqChoreoSpec*) {}

void VqChoreoObject::DetachAllSpecs() {
    while (VqChoreoSpec* spec = specs_.RemoveFirst())
        spec->ForgetObject();
}

VqStream& VqChoreoObject::GetStream() {
    VqStream* media = GetMedia();
    if (!media)
        throw VqException();
    return *media;
}

void VqChoreoObject::AddSpec(VqChoreoSpec* spec) {
    specs_.Append(spec);
}

void VqChoreoObject::RemoveSpec(VqChoreoSpec* spec) {
    specs_.Remove(spec);
}

VqStream* VqChoreoObject::GetMedia() const {
    return media_.Get();
}

void VqChoreoObject::SetMedia(VqStream* stream) {
    media_.Set(stream);
}

// ---- VqStreamChoreoObject: records, reading and notices ----

VqStreamChoreoObject::VqStreamChoreoObject(VqStream* media, int32_t first, int32_t second,
                                           int32_t partitioned)
    : first_(first), second_(second), partitioned_(partitioned ? 1 : 0) {
    SetMedia(media);
}

VqStreamChoreoObject::~VqStreamChoreoObject() {
    StopDecoding();
    if (held_)
        held_->DetachShared(nullptr);
}

int VqStreamChoreoObject::IsStream() const {
    return 1;
}

void VqStreamChoreoObject::SetIndex(int32_t index) {
    VqChoreoObject::SetIndex(index);
    if (compressed_)
        return; // prepared already: the ranges now lie in the compressed copy
    VqStream& media = GetStream();
    const uint32_t length = media.Length();
    VqTListIterator<VqChoreoSpec> it(specs_);
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
        spec->SetParameters(first_, second_);
        if (auto* stream = dynamic_cast<VqStreamChoreoSpec*>(spec)) {
            // Ranges past the stream's end shrink to it, so a range never reads past it.
            const uint32_t start = std::min(stream->GetStart(), length);
            const uint32_t end = stream->GetEnd() == VqStreamChoreoSpec::kUnset
                                     ? length
                                     : std::clamp(stream->GetEnd(), start, length);
            stream->SetRange(start, end);
        }
    }
    if (length < kMinPartitionedLength)
        partitioned_ = 0;
    if (partitioned_)
        CompressPartitioned(media);
}

void VqStreamChoreoObject::WriteRecord(VqChoreoArchive& archive) {
    ArchiveWriteReference(archive, media_);
    archive.WriteVarInt(partitioned_, 0);
}

void VqStreamChoreoObject::BeginRead() {
    VqChoreoObject::BeginRead();
    phase_ = kReadReference;
    notified_ = 0;
}

int VqStreamChoreoObject::ReadStep(VqChoreoArchive& archive) {
    for (;;) {
        switch (phase_) {
        case kReadReference: {
            if (!readDone_) {
                if (!archive.ReadGuardedReference(media_))
                    return kWait;
                media_.Resolve(1);
                VqStream* stream = archive.StructureStream(media_.GetObject());
                media_.LeaveResolver();
                if (!stream)
                    throw VqCorruptArchive(); // the reference names no stream
                // A stream that items share is held, so it outlives an item deleted while
                // the data still arrive; a stream nobody shares belongs to the read.
                if (stream->GetAttachCount() > 0 && !held_) {
                    stream->AttachShared(nullptr);
                    held_ = stream;
                }
                readDone_ = 1;
            }
            phase_ = kReadPartitioned;
            break;
        }
        case kReadPartitioned: {
            int32_t partitioned = 0;
            if (!archive.ReadGuardedNumber(partitioned))
                return kWait;
            partitioned_ = partitioned & 1;
            if (partitioned_)
                OpenDecoder();
            notified_ = GetMedia()->Length();
            phase_ = kReceiving;
            return kDone;
        }
        default:
            return kDone;
        }
    }
}

void VqStreamChoreoObject::SpecificationComplete(VqChoreoSpec*) {
    VqTListIterator<VqChoreoSpec> it(specs_);
    for (VqChoreoSpec* spec = it.First(); spec; spec = it.Next()) {
        auto* stream = dynamic_cast<VqStreamChoreoSpec*>(spec);
        if (stream && stream->GetEnd() == VqStreamChoreoSpec::kUnset)
            return; // another of its ranges is still arriving
    }
    if (phase_ == kReceiving)
        phase_ = kLastNotice;
}

void VqStreamChoreoObject::Reopen() {
    if (phase_ == kLastNotice || phase_ == kFinished)
        phase_ = kReceiving;
}

VqStream& VqStreamChoreoObject::GetStream() {
    if (compressed_)
        return *compressed_;
    return VqChoreoObject::GetStream();
}

void VqStreamChoreoObject::FeedAndNotify(int endOfData) {
    if (phase_ < kReceiving)
        return;
    if (phase_ == kFinished) {
        // Told already that the stream is whole; at the end of the data the decoder goes.
        if (endOfData)
            StopDecoding();
        return;
    }
    // At the end of the data every stream is whole, even one no range completed.
    const bool final = phase_ == kLastNotice || endOfData;
    if (final)
        phase_ = kFinished;
    if (decoder_) {
        try {
            DecodeArrived(final);
        } catch (...) {
            StopDecoding();
            throw;
        }
        // The decoder stays until the end of the data: a range that joins later (a stream
        // split across strata) goes on from here. The bytes it took are not needed again.
        if (final && consumed_ == compressed_->Length()) {
            compressed_->SetLength(0);
            consumed_ = 0;
        }
        if (endOfData)
            StopDecoding();
    }
    Notify(final);
}

void VqStreamChoreoObject::Notify(bool final) {
    VqStream* media = GetMedia();
    if (!media)
        return;
    const uint32_t length = media->Length();
    // The final notice goes out even when the last bytes were told already: it is the one
    // that says the stream is whole.
    if (length <= notified_ && !final)
        return;
    notified_ = length;
    VqStreamNotice notice;
    notice.stream = media;
    notice.complete = final ? 1 : 0;
    media->NotifyChanged(&notice);
}
