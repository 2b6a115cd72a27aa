// Choreography groups: specifications that travel together, written side by side in passes so
// that all media of a group arrive in proportion to their sizes.
//
// Group record: the count of its choreography specs; one header number per spec (0 an animation
// specification, 2 x s a stream specification of s bytes, an odd or negative number is
// damage); then passes of specification steps, each pass one step of every specification in
// list order, until a pass in which every specification answered done. A count of 0 is the end
// group that closes the choreography data.
//
// Chunk sizes (writer; n specifications, total T of their sizes, 64-bit arithmetic):
// n = 1: c = s, k = 1. n > 1: c = s when s <= 1024, else s x 1024 / T with the archive's
// chunking flag set, else 1024 / n; c = 1 when s is not 0 and c came out 0. k = ceil(s / c)
// when s is not 0, else 0. A reader takes c from the data when n > 1 and c = s otherwise.
//
// Reading states: 0 count, 1 count read, 2 header, 3 specification made, 4 passes begin,
// 5 next specification, 6 its step, 7 pass ends, 8 complete. Read answers: 0 wait, 1 the group
// is complete, 2 end group.
//
// Ownership: a group owns its specifications. Threads: the archive's.
#pragma once

#include "vq_exception_aware.h"
#include "vq_t_list.h"

#include <cstdint>

class VqChoreoArchive;
class VqChoreoSpec;

// Chunk size and count of a specification of size bytes in a group of count specifications
// whose sizes add up to total.
struct VqChoreoChunking {
    uint32_t size = 0;
    uint32_t count = 0;
};
VqChoreoChunking ComputeChoreoChunking(uint32_t size, uint64_t total, size_t count, int chunking);
// The chunk count of a specification of size bytes in chunks of chunkSize (not 0 unless size
// is 0).
uint32_t ChoreoChunkCount(uint32_t size, uint32_t chunkSize);

class VqChoreoGroup : public VqExceptionAware {
public:
    enum ReadAnswer : int32_t { kWaiting = 0, kComplete = 1, kEndGroup = 2 };
    enum ReadState : int32_t {
        kCount = 0,
        kCountRead = 1,
        kHeader = 2,
        kMakeSpec = 3,
        kBeginPasses = 4,
        kNextSpec = 5,
        kSpecStep = 6,
        kPassEnd = 7,
        kDone = 8,
    };
    // A byte size above this cannot be announced (2 x s must fit the header number).
    static constexpr uint32_t kMaxSpecSize = 0x3FFFFFFF;

    VqChoreoGroup() = default;
    VqChoreoGroup(const VqChoreoGroup&) = delete;
    VqChoreoGroup& operator=(const VqChoreoGroup&) = delete;
    // Deletes its specifications.
    ~VqChoreoGroup() override;

    // Each specification's PrepareWrite; stream specifications of no bytes are deleted (their
    // header, 0, is an animation specification's). A group left without specifications is
    // not written (its count, 0, is the end group's).
    virtual void PrepareWrite();
    // The count, the headers, the chunk sizes, then the passes.
    virtual void WriteRecord(VqChoreoArchive& archive);
    // Read state 0.
    virtual void BeginRead();
    virtual int ReadStep(VqChoreoArchive& archive);
    virtual void DeleteAllSpecs();
    // Every specification's chunk size and count from the sizes (the writer's rule above).
    virtual void ComputeChunkSizes(int chunking);

    // Appends spec (owned from now on; it records the group). A refused node deletes spec
    // and raises.
    void AddSpec(VqChoreoSpec* spec);
    // Takes spec out (not deleted); absent: nothing.
    void RemoveSpec(VqChoreoSpec* spec);
    const VqTList<VqChoreoSpec>& GetSpecs() const { return specs_; }
    size_t GetSpecCount() const { return specs_.GetCount(); }
    uint64_t GetTotal() const { return total_; }
    uint32_t GetFirstPassEnd() const { return firstPassEnd_; }
    int32_t GetReadState() const { return readState_; }

private:
    int32_t readState_ = kCount;
    VqTList<VqChoreoSpec> specs_{10}; // owned
    uint32_t announced_ = 0;          // the count of choreography specs read
    int32_t header_ = 0;              // the header number being turned into a specification
    VqPtrList::Node* current_ = nullptr;
    int32_t allDone_ = 0;
    int32_t firstPass_ = 0;
    uint32_t firstPassEnd_ = 0; // load position at the end of the first pass
    uint64_t total_ = 0;        // the sizes added up
};

class VqStrataChoreoGroup : public VqChoreoGroup {
public:
    explicit VqStrataChoreoGroup(int32_t key) : key_(key) {}
    // stratum x 2 + separate flag.
    int32_t GetKey() const { return key_; }

private:
    int32_t key_;
};
