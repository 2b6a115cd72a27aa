// Choreography objects: one per media stream of a choreographed document.
//
// Object record: the reference to the media stream (the archive's reference record), then the
// number 1 when the object is partitioned, else 0.
//
// A partitioned object's ranges travel compressed (VqmLosslessCompressPartitioned) and are
// decoded while they arrive (the player library's partition decoder). The writer compresses a
// private copy of the media stream, so writing never changes the document's media; a stream
// shorter than 64 bytes is written unpartitioned.
//
// Reading: the object resolves its media stream when its record is read (an unresolved
// reference, or one that names no stream, is damage). Specifications append the bytes they
// read to GetStream(): the media stream itself, or for a partitioned object the buffer of
// compressed bytes, which FeedAndNotify decodes into the media stream. FeedAndNotify tells the
// media stream's users that data arrived (VqStream::NotifyChanged with a VqStreamNotice), with
// the complete flag once the object's data are whole.
//
// A decoded partition may announce at most 1032 x the bytes of the object's specifications so
// far + 1 KB and at most 256 MB of output; the media stream grows only by what the decoder
// really produced.
//
// Ownership: an object lists its specifications without owning them (their groups do). A
// loading object holds a share (AttachShared) of a media stream that items share, so the
// stream outlives an item deleted during the load. Threads: the archive's.
#pragma once

#include "vq_exception_aware.h"
#include "vq_reference.h"
#include "vq_t_list.h"
#include "vqplkez.h"

#include <cstdint>

class VqChoreoArchive;
class VqChoreoSpec;
class VqMemoryStream;
class VqStream;

class VqChoreoObject : public VqExceptionAware {
public:
    enum ReadAnswer : int32_t { kWait = 0, kDone = 4 };

    VqChoreoObject() = default;
    VqChoreoObject(const VqChoreoObject&) = delete;
    VqChoreoObject& operator=(const VqChoreoObject&) = delete;
    // Detaches every specification (their object link is cleared).
    ~VqChoreoObject() override;

    // 1 for stream objects.
    virtual int IsStream() const;
    // Writer: the object's index in data order (prepares the object for writing).
    virtual void SetIndex(int32_t index);
    virtual void WriteRecord(VqChoreoArchive& archive);
    // Reader: clears the read-done flag.
    virtual void BeginRead();
    // Reader: kDone when the record is read, kWait when more bytes are needed.
    virtual int ReadStep(VqChoreoArchive& archive);
    // Moves what arrived into the media stream and tells its users; endOfData is set once all
    // choreography data were read. Nothing here.
    virtual void FeedAndNotify(int endOfData);
    // A specification of this object has read all its bytes; nothing here.
    virtual void SpecificationComplete(VqChoreoSpec* spec);
    // Clears the object link of every specification and empties the list.
    virtual void DetachAllSpecs();
    // The stream that specifications read from (writing) or append to (reading).
    virtual VqStream& GetStream();

    // Lists spec (not owned); RemoveSpec takes it out again (absent: nothing).
    void AddSpec(VqChoreoSpec* spec);
    void RemoveSpec(VqChoreoSpec* spec);
    const VqTList<VqChoreoSpec>& GetSpecs() const { return specs_; }
    int32_t GetIndex() const { return index_; }
    // The media stream, or null when the reference holds none.
    VqStream* GetMedia() const;
    // Points the reference at a media stream (the writer's registration).
    void SetMedia(VqStream* stream);
    // Whether the object waits in the archive's list of objects to notify.
    bool queued = false;

protected:
    VqTList<VqChoreoSpec> specs_{10}; // not owned
    VqStreamRef media_;
    int32_t readDone_ = 0;
    int32_t index_ = -1;
};

class VqStreamChoreoObject : public VqChoreoObject {
public:
    // Reading phases.
    enum Phase : int32_t {
        kReadReference = 0,
        kReadPartitioned = 1,
        kReceiving = 2,
        kLastNotice = 3, // every specification is complete: the next notice is the final one
        kFinished = 4,
    };
    // Below this length a stream is written unpartitioned.
    static constexpr uint32_t kMinPartitionedLength = 64;
    // Bounds of one decoded partition's announced output.
    static constexpr uint64_t kDecodeRatio = 1032;
    static constexpr uint64_t kDecodeSlack = 1024;
    static constexpr uint64_t kMaxPartitionOutput = 256u << 20;
    // Compressed bytes that must have arrived before a decode that is not the final one.
    static constexpr uint32_t kDecodeThreshold = 16;

    // An empty object (the reader's).
    VqStreamChoreoObject() = default;
    // The writer's: the media stream (not owned), the two parameters copied into its stream
    // specifications, and the partitioned flag.
    VqStreamChoreoObject(VqStream* media, int32_t first, int32_t second, int32_t partitioned);
    // Closes the decoder, frees the compressed bytes and gives back a held share of the
    // media stream.
    ~VqStreamChoreoObject() override;

    int IsStream() const override;
    // Copies the parameters into the stream specifications; unset end offsets become the
    // media stream's length; a stream below 64 bytes is not partitioned; a partitioned object
    // is compressed (on a private copy). Compressor results 11001, 19201 and 27377 (and any
    // other failure) raise VqException; 11001 as VqAllocationException.
    void SetIndex(int32_t index) override;
    void WriteRecord(VqChoreoArchive& archive) override;
    void BeginRead() override;
    int ReadStep(VqChoreoArchive& archive) override;
    // Decodes what arrived (partitioned: at least 16 new bytes, or everything on the final
    // call), then sends a change notice when the media stream grew or the data became whole.
    // The final notice (complete flag set) goes out once every listed specification is
    // complete, or at the end of the data; a specification that joins later reopens the
    // object. The decoder lasts until the end of the data. A decoder failure, or a partition
    // left unfinished when the object's data are whole, closes the decoder and raises
    // VqCorruptArchive.
    void FeedAndNotify(int endOfData) override;
    // The next notice is the final one once every listed specification is complete.
    void SpecificationComplete(VqChoreoSpec* spec) override;
    // The compressed bytes when there are any, else the media stream (VqException when the
    // reference holds none).
    VqStream& GetStream() override;

    int32_t GetFirst() const { return first_; }
    int32_t GetSecond() const { return second_; }
    int32_t IsPartitioned() const { return partitioned_; }
    int32_t GetPhase() const { return phase_; }
    // A specification joined the object after its data were whole (damaged or split data):
    // notices resume.
    void Reopen();

private:
    // Writer: compresses the specifications' ranges of a copy of the media stream.
    void CompressPartitioned(VqStream& media);
    // Reader: opens the partition decoder and the buffer of compressed bytes.
    void OpenDecoder();
    // Reader: decodes the compressed bytes that arrived since the last call; the final call
    // also checks that no partition is left unfinished.
    void DecodeArrived(bool final);
    // Closes the decoder and frees the compressed bytes and the decoding buffer.
    void StopDecoding() noexcept;
    void Notify(bool final);

    VqpDecoderHandle decoder_ = nullptr;
    VqpDecoderState state_{};
    uint32_t consumed_ = 0; // compressed bytes the decoder took
    int32_t first_ = 0;
    int32_t second_ = 0;
    int32_t partitioned_ = 0;
    VqMemoryStream* compressed_ = nullptr; // owned; the compressed bytes (either direction)
    uint32_t notified_ = 0;                // media length last notified
    int32_t phase_ = kReadReference;
    VqStream* held_ = nullptr;   // the media stream whose share this object holds
    uint8_t* scratch_ = nullptr; // decoded output on its way to the media stream (VqAlloc)
};
