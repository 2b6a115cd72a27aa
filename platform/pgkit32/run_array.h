// Runs of one record index over a text: {start, record} entries kept in blocks of at most
// kBlock entries, with a gap at the last text edit. Blocks before the gap store their starts;
// blocks after it store each start's distance from the text end, so an insertion or deletion
// shifts only the entries of its own block and every lookup stays a binary search. A format
// change rewrites the few blocks around its range and never moves the gap far.
// Costs (R runs, k touched, d gap travel in entries, t blocks after the touched ones): Find
// O(log R); Inserted O(d + kBlock); Removed and Splice O(d + log R + k + kBlock + t); index
// access O(log R), O(1) when sequential. Edits at the end of a text are constant per edit.
//
// Invariants (CheckInvariants):
// - There is at least one entry and the first starts at 0; no block is empty.
// - Starts increase strictly and are below the text size (when the text is empty, the one
//   entry starts at 0).
// - Neighbouring entries carry different records.
// - 0 <= gap <= block count.
#pragma once

#include "kit_alloc.h"

namespace pgkit {

struct RunEntry {
    int32_t start;
    uint32_t record;
};

// A piece list for one range [a, b), in the coordinates after an edit.
struct RunSplice {
    int32_t a;
    int32_t b;
    const RunEntry* pieces; // absolute starts, the first at a, increasing, all below b
    size_t n;
};

class RunArray;

// A block of at most RunArray's block size entries.
struct RunBlock {
    explicit RunBlock(KitMemGlobals* m) : e(KitAlloc<RunEntry>(m)) {}
    KVec<RunEntry> e;
};

// A prepared change of a run array: made by RunArray::Plan (which may fail and changes
// nothing visible), applied by RunArray::Apply (which cannot fail). Dropping an unapplied
// plan frees what it prepared.
class RunEdit {
public:
    explicit RunEdit(KitMemGlobals* mem) : fresh_(KitAlloc<RunBlock*>(mem)), mem_(mem) {}
    RunEdit(RunEdit&& other) noexcept;
    RunEdit& operator=(RunEdit&&) = delete;
    RunEdit(const RunEdit&) = delete;
    ~RunEdit();

private:
    friend class RunArray;
    enum class Kind { Nothing, Shift, Rewrite };
    Kind kind_ = Kind::Nothing;
    KVec<RunBlock*> fresh_; // new blocks
    KitMemGlobals* mem_;
    size_t lo_ = 0, hi_ = 0;
    int32_t at_ = 0, n_ = 0; // Shift: bytes inserted at at_
    int32_t newSize_ = 0;
    bool toEnd_ = false; // Rewrite: the whole array (an assignment)
};

class RunArray {
public:
    RunArray(KitMemGlobals* mem, uint32_t record);
    ~RunArray();
    RunArray(const RunArray&) = delete;
    RunArray& operator=(const RunArray&) = delete;

    int32_t TextSize() const { return size_; }
    size_t Count() const { return count_; }
    int32_t StartAt(size_t i) const;
    uint32_t RecordAt(size_t i) const;
    // End of entry i (start of the next, or the text size).
    int32_t EndAt(size_t i) const { return i + 1 < Count() ? StartAt(i + 1) : size_; }
    // Index of the run holding offset (the last run for offsets at or past the end).
    size_t Find(int32_t offset) const;
    uint32_t RecordFor(int32_t offset) const { return RecordAt(Find(offset)); }

    // Prepares: text [p, p + r) replaced by m bytes that join the run holding p, then each
    // splice in order. Nothing visible changes; may fail (KitFailure, memory).
    RunEdit Plan(int32_t p, int32_t r, int32_t m, const RunSplice* splices, size_t count);
    // Prepares replacing every entry (entries valid for size).
    RunEdit PlanAssign(const RunEntry* entries, size_t n, int32_t size);
    void Apply(RunEdit& edit) noexcept;
    // Gives the one run of an empty text another record.
    void SetLoneRecord(uint32_t record) noexcept;

    // Text [at, at + n) was inserted; the new bytes join the run that holds at. Cannot fail.
    void Inserted(int32_t at, int32_t n) noexcept;
    // Text [at, at + n) was removed. Strong guarantee.
    void Removed(int32_t at, int32_t n);
    // Gives [a, b) the record. Strong guarantee.
    void Set(int32_t a, int32_t b, uint32_t record) {
        RunEntry piece{a, record};
        Splice(a, b, &piece, 1);
    }
    // Gives [a, b) the pieces. Strong guarantee.
    void Splice(int32_t a, int32_t b, const RunEntry* pieces, size_t n);
    // Replaces every entry; entries must satisfy the invariants for size. Strong guarantee.
    void Assign(const RunEntry* entries, size_t n, int32_t size);
    // Bytes held.
    size_t Bytes() const;

    bool CheckInvariants() const;

private:
    static constexpr size_t kBlock = 128;
    using Block = RunBlock;

    int32_t StartIn(size_t b, size_t k) const {
        int32_t v = blocks_[b]->e[k].start;
        return b < gap_ ? v : size_ - v;
    }
    void Locate(size_t i, size_t& b, size_t& k) const;
    void Reindex() const;
    size_t BlockHolding(int32_t offset) const;
    size_t EntryHolding(size_t b, int32_t offset) const;
    void MoveGap(size_t g) noexcept;
    void Collect(size_t lo, size_t hi, KVec<RunEntry>& out) const;
    // Fills edit with blocks holding out and reserves room to swap them in.
    void Prepare(RunEdit& edit, const KVec<RunEntry>& out);
    void FreeAll() noexcept;

    KitMemGlobals* mem_;
    KVec<Block*> blocks_;
    static constexpr size_t kClean = SIZE_MAX;
    mutable KVec<size_t> prefix_; // prefix_[b]: index of block b's first entry
    mutable size_t stale_ = 0;    // prefix_[0, stale_] are right; kClean: all of it
    mutable size_t hint_ = 0;     // block of the last index access
    size_t gap_ = 0;              // blocks [0, gap_) store starts
    size_t count_ = 0;
    int32_t size_ = 0;
};

} // namespace pgkit
