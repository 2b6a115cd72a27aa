// Choreography specifications: a byte range of an object (stream specification) or an item
// whose progress follows its group (animation specification). A group writes and reads its
// specifications in passes, one step of each per pass (vq_choreo_group.h).
//
// Stream specification steps (size s, chunk size c, chunk count k):
//   1. the chunk size c, only when s is not 0 and the group has more than one specification;
//      then the object's index;
//   2. per chunk j = 0 .. k-1: min(c, s - c x j) raw bytes of the object's stream from the
//      start offset on. A specification of size 0 has one empty chunk.
// Animation specification steps: the item reference; then nothing (done).
//
// Step answers: 0 wait (reading only), 3 more to come, 4 done (and every later step answers 4).
// A chunk size read from data must lie in 1 .. s (s not 0), an object index must name an
// object: else VqCorruptArchive.
//
// Ownership: a specification belongs to its group (the group's destructor deletes it); it is
// listed by its object, and leaves that list when destroyed. Threads: the archive's.
#pragma once

#include "vq_exception_aware.h"
#include "vq_item.h"

#include <cstdint>

class VqChoreoArchive;
class VqChoreoGroup;
class VqChoreoObject;

class VqChoreoSpec : public VqExceptionAware {
public:
    enum Answer : int32_t { kWait = 0, kMore = 3, kDone = 4 };

    VqChoreoSpec() = default;
    VqChoreoSpec(const VqChoreoSpec&) = delete;
    VqChoreoSpec& operator=(const VqChoreoSpec&) = delete;
    // Leaves its object's list.
    ~VqChoreoSpec() override;

    // Writer: resets the steps (and works out the size); no group raises VqException.
    virtual void PrepareWrite();
    virtual int WriteStep(VqChoreoArchive& archive) = 0;
    virtual void BeginRead();
    virtual int ReadStep(VqChoreoArchive& archive) = 0;
    // What a choreography spec does with its group's progress; nothing here.
    virtual void Apply(VqChoreoArchive& archive);
    // The number that announces a choreography spec in its group's record.
    virtual int32_t GetHeaderNumber() const = 0;

    // Joins object's list (null: leaves the current one).
    void SetObject(VqChoreoObject* object);
    // Called by the object that is being destroyed: forget it without touching its list.
    void ForgetObject() { object_ = nullptr; }
    VqChoreoObject* GetObject() const { return object_; }
    void SetGroup(VqChoreoGroup* group) { group_ = group; }
    VqChoreoGroup* GetGroup() const { return group_; }
    void SetParameters(int32_t first, int32_t second) {
        first_ = first;
        second_ = second;
    }
    int32_t GetFirst() const { return first_; }
    int32_t GetSecond() const { return second_; }
    uint32_t GetSize() const { return size_; }
    uint32_t GetChunkSize() const { return chunkSize_; }
    uint32_t GetChunkCount() const { return chunkCount_; }
    void SetChunking(uint32_t chunkSize, uint32_t chunkCount) {
        chunkSize_ = chunkSize;
        chunkCount_ = chunkCount;
    }

protected:
    // The header step shared by the subclasses: the chunk size when s is not 0 and the group
    // has more than one specification. Reading answers false while it waits.
    void WriteHeader(VqChoreoArchive& archive);
    bool ReadHeader(VqChoreoArchive& archive);
    // Whether the chunk size travels in the data.
    bool ChunkSizeInData() const;

    int32_t first_ = 0;
    int32_t second_ = 0;
    uint32_t size_ = 0;
    uint32_t chunkCount_ = 0;
    uint32_t chunkSize_ = 0;
    VqChoreoObject* object_ = nullptr; // not owned
    VqChoreoGroup* group_ = nullptr;   // not owned
    int32_t headerDone_ = 0;
};

class VqStreamChoreoSpec : public VqChoreoSpec {
public:
    // An end offset not yet known: the stream's length is taken when writing.
    static constexpr uint32_t kUnset = 0xFFFFFFFF;
    enum Phase : int32_t {
        kHeader = 0,
        kIndex = 1,
        kNextChunk = 2,
        kChunk = 3,
        kChunkDone = 4,
        kEnd = 5
    };

    // A specification of size bytes (the reader's, from its header).
    explicit VqStreamChoreoSpec(uint32_t size = 0);
    // The writer's: bytes [start, end) of its object's stream (end kUnset: to the end).
    VqStreamChoreoSpec(uint32_t start, uint32_t end);

    // Size = end - start; no object or no group raises VqException.
    void PrepareWrite() override;
    int WriteStep(VqChoreoArchive& archive) override;
    void BeginRead() override;
    int ReadStep(VqChoreoArchive& archive) override;
    int32_t GetHeaderNumber() const override;

    uint32_t GetStart() const { return start_; }
    uint32_t GetEnd() const { return end_; }
    void SetRange(uint32_t start, uint32_t end) {
        start_ = start;
        end_ = end;
    }

private:
    uint32_t counter_ = 0; // chunks done
    uint32_t left_ = 0;    // bytes still to come in the current chunk
    uint32_t start_ = 0;
    uint32_t end_ = kUnset;
    int32_t phase_ = kHeader;
};

class VqAnimChoreoSpec : public VqChoreoSpec {
public:
    enum Phase : int32_t { kHeader = 0, kApply = 2 };

    // The item whose choreography progress follows the group (null: the reader's, filled
    // from the data).
    explicit VqAnimChoreoSpec(VqItem* item = nullptr);

    int WriteStep(VqChoreoArchive& archive) override;
    void BeginRead() override;
    int ReadStep(VqChoreoArchive& archive) override;
    // Gives the item the group's progress in thousandths (64-bit arithmetic; 1000 when the
    // group's sizes add up to 0). An item that is gone is skipped; a reference that does not
    // resolve raises VqReferenceException.
    void Apply(VqChoreoArchive& archive) override;
    int32_t GetHeaderNumber() const override { return 0; }

    VqItem* GetItem() const { return item_.Get(); }

private:
    VqItem::VqItemRef item_;
    int32_t phase_ = kHeader;
};
