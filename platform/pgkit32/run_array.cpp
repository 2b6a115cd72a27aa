/*
 * Edits an ordered list of runs in two phases: Plan or PlanAssign builds replacement blocks inside
 * a RunEdit while every lookup still gives the old answers, then Apply swaps them in using room
 * reserved beforehand. Pure insertions skip the rewrite and only shift starts in one block through
 * Inserted. Searches by offset read block starts directly, while access by entry index goes
 * through prefix_, which Reindex brings up to date on demand. A rewrite names its blocks by
 * position, so it must be applied before the array changes in another way.
 */
#include "run_array.h"

#include <algorithm>

namespace pgkit {

RunArray::RunArray(KitMemGlobals* mem, uint32_t record)
    : mem_(mem), blocks_(KitAlloc<Block*>(mem)), prefix_(KitAlloc<size_t>(mem)) {
    Block* b = Make<Block>(mem, mem);
    try {
        b->e.push_back({0, record});
        blocks_.push_back(b);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the block is released
        // here.
        Destroy(mem, b);
        throw;
    }
    gap_ = 1;
    count_ = 1;
}

RunArray::~RunArray() {
    FreeAll();
}

void RunArray::FreeAll() noexcept {
    for (Block* b : blocks_)
        Destroy(mem_, b);
    blocks_.clear();
}

// Recounts first-entry indexes from block stale_ on. Blocks of 96, 96 and 40 entries give 0, 96,
// 192, 232; if only the third changed, counting resumes from the 192 already stored.
void RunArray::Reindex() const {
    if (stale_ == kClean)
        return;
    // Blocks before the first changed one keep their first indexes: an edit at the end of a
    // long text renumbers only its own blocks.
    size_t from = std::min(stale_, blocks_.size());
    prefix_.resize(blocks_.size() + 1);
    size_t n = from == 0 ? 0 : prefix_[from];
    for (size_t b = from; b < blocks_.size(); ++b) {
        prefix_[b] = n;
        n += blocks_[b]->e.size();
    }
    prefix_[blocks_.size()] = n;
    stale_ = kClean;
}

// Tries the block of the last access, then the one after it, so a sequential walk avoids the
// binary search. The caller keeps i below Count(): the search leaves out the closing total, so a
// larger i would land in the last block with k past its end.
void RunArray::Locate(size_t i, size_t& b, size_t& k) const {
    Reindex();
    size_t h = hint_ < blocks_.size() ? hint_ : 0;
    if (i >= prefix_[h] && i < prefix_[h + 1]) {
        b = h;
    } else if (h + 1 < blocks_.size() && i >= prefix_[h + 1] && i < prefix_[h + 2]) {
        b = h + 1;
    } else {
        // Last block whose first index is at or before i.
        b = static_cast<size_t>(std::upper_bound(prefix_.begin(), prefix_.end() - 1, i) -
                                prefix_.begin()) -
            1;
    }
    hint_ = b;
    k = i - prefix_[b];
}

int32_t RunArray::StartAt(size_t i) const {
    size_t b, k;
    Locate(i, b, k);
    return StartIn(b, k);
}

uint32_t RunArray::RecordAt(size_t i) const {
    size_t b, k;
    Locate(i, b, k);
    return blocks_[b]->e[k].record;
}

// Keeps the start of block lo at or before offset, which holds at first because the array starts
// at 0. Negative offsets give block 0. It does not use prefix_, so it works while that is stale.
size_t RunArray::BlockHolding(int32_t offset) const {
    size_t lo = 0, hi = blocks_.size();
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (StartIn(mid, 0) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

size_t RunArray::EntryHolding(size_t b, int32_t offset) const {
    size_t lo = 0, hi = blocks_[b]->e.size();
    while (hi - lo > 1) {
        size_t mid = lo + (hi - lo) / 2;
        if (StartIn(b, mid) <= offset)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

size_t RunArray::Find(int32_t offset) const {
    size_t b = BlockHolding(offset);
    Reindex();
    return prefix_[b] + EntryHolding(b, offset);
}

// The conversion is its own inverse: with size 100, start 70 becomes distance 30 and back. It must
// run while size_ is still the size the distances were measured from, hence before any change of
// size_.
void RunArray::MoveGap(size_t g) noexcept {
    while (gap_ < g) { // relative -> absolute
        for (RunEntry& e : blocks_[gap_]->e)
            e.start = size_ - e.start;
        ++gap_;
    }
    while (gap_ > g) { // absolute -> relative
        --gap_;
        for (RunEntry& e : blocks_[gap_]->e)
            e.start = size_ - e.start;
    }
}

void RunArray::Collect(size_t lo, size_t hi, KVec<RunEntry>& out) const {
    for (size_t b = lo; b <= hi; ++b)
        for (size_t k = 0; k < blocks_[b]->e.size(); ++k)
            out.push_back({StartIn(b, k), blocks_[b]->e[k].record});
}

// Takes over the new blocks; emptying the source keeps two destructors from freeing the same ones.
RunEdit::RunEdit(RunEdit&& other) noexcept
    : kind_(other.kind_), fresh_(std::move(other.fresh_)), mem_(other.mem_), lo_(other.lo_),
      hi_(other.hi_), at_(other.at_), n_(other.n_), newSize_(other.newSize_), toEnd_(other.toEnd_) {
    other.kind_ = Kind::Nothing;
    other.fresh_.clear();
}

RunEdit::~RunEdit() {
    for (RunBlock* b : fresh_)
        Destroy(mem_, b);
}

// Splits evenly into blocks of at most 96 entries, so none comes out nearly empty. For 200 entries
// need is 3, and the cuts at 66 and 133 give blocks of 66, 67 and 67.
void RunArray::Prepare(RunEdit& edit, const KVec<RunEntry>& out) {
    size_t fill = kBlock * 3 / 4;
    size_t need = (out.size() + fill - 1) / fill;
    edit.fresh_.reserve(need);
    for (size_t i = 0; i < need; ++i) {
        size_t from = i * out.size() / need, to = (i + 1) * out.size() / need;
        Block* b = Make<Block>(mem_, mem_);
        // The list has its room already, so the edit owns the block before the allocations below
        // can fail.
        edit.fresh_.push_back(b);
        b->e.reserve(kBlock);
        b->e.assign(out.begin() + static_cast<ptrdiff_t>(from),
                    out.begin() + static_cast<ptrdiff_t>(to));
    }
    // Room for Apply, which cannot fail; grown geometrically so that a run of edits does not
    // copy the block list each time.
    size_t blocks = blocks_.size() + need;
    if (blocks_.capacity() < blocks)
        blocks_.reserve(std::max(blocks, blocks_.capacity() * 2));
    if (prefix_.capacity() < blocks + 1)
        prefix_.reserve(std::max(blocks + 1, prefix_.capacity() * 2));
    edit.kind_ = RunEdit::Kind::Rewrite;
}

namespace {

// Drops entries that repeat the record before them.
void MergeEqual(KVec<RunEntry>& v) {
    // Compares with the last entry kept, so the earliest start of a group survives and its run
    // covers the whole group.
    size_t w = 0;
    for (size_t r = 0; r < v.size(); ++r)
        if (w == 0 || v[w - 1].record != v[r].record)
            v[w++] = v[r];
    v.resize(w);
}

// Entries of v after [a, b) took the pieces; v covers the run holding a and the one holding
// b - 1.
void SpliceVec(const KVec<RunEntry>& v, KVec<RunEntry>& out, const RunSplice& s, int32_t size) {
    // With entries 0:A, 10:B and size 20, putting C on [3, 6) gives 0:A, 3:C, 6:A, 10:B. The
    // record in force just before b is remembered so that the old run can resume at b.
    out.clear();
    uint32_t after = 0;
    bool atB = false;
    for (const RunEntry& e : v) {
        if (e.start < s.b)
            after = e.record;
        if (e.start == s.b)
            atB = true;
    }
    size_t r = 0;
    for (; r < v.size() && v[r].start < s.a; ++r)
        out.push_back(v[r]);
    // The first piece starts at s.a whatever its own start says, since Plan may have raised a to
    // 0.
    for (size_t k = 0; k < s.n; ++k)
        out.push_back({k == 0 ? s.a : s.pieces[k].start, s.pieces[k].record});
    // Nothing resumes when the splice reaches the text end or an old entry already starts at b.
    if (s.b < size && !atB)
        out.push_back({s.b, after});
    for (; r < v.size(); ++r)
        if (v[r].start >= s.b)
            out.push_back(v[r]);
}

} // namespace

RunEdit RunArray::Plan(int32_t p, int32_t r, int32_t m, const RunSplice* splices, size_t count) {
    RunEdit edit(mem_);
    // Comparing r with size_ - p avoids the sum p + r, which could overflow.
    if (r < 0 || m < 0 || p < 0 || p > size_ || r > size_ - p)
        Fail(KIT_ERR_ARGUMENT);
    int32_t newSize = size_ - r + m;
    // Splices that change nothing are dropped: typing in a run of its own style stays a shift.
    KVec<RunSplice> live{KitAlloc<RunSplice>(mem_)};
    uint32_t joins = RecordFor(p);
    for (size_t i = 0; i < count; ++i) {
        RunSplice s = splices[i];
        s.a = std::max(s.a, 0);
        s.b = std::min(s.b, newSize);
        if (s.a >= s.b || s.n == 0)
            continue;
        // True when a pure insertion's splice stays within the new bytes and repeats the record
        // they join anyway: with p 10 and m 3, [10, 13) in that record.
        bool same = r == 0 && s.a >= p && s.b <= p + m;
        for (size_t k = 0; same && k < s.n; ++k)
            same = s.pieces[k].record == joins;
        if (same && m > 0)
            continue;
        if (same && m == 0) {
            size_t i0 = Find(s.a);
            if (RecordAt(i0) == s.pieces[0].record && s.n == 1 && EndAt(i0) >= s.b)
                continue;
        }
        live.push_back(s);
    }
    if (live.empty() && r == 0) {
        edit.kind_ = m > 0 ? RunEdit::Kind::Shift : RunEdit::Kind::Nothing;
        edit.at_ = p;
        edit.n_ = m;
        return edit;
    }
    // The region: blocks around everything the edit and the splices touch (old offsets).
    bool sizeChanges = r != 0 || m != 0;
    // Without a size change the range starts out inside out, so the splices alone set it.
    int32_t from = sizeChanges ? p : INT32_MAX, to = sizeChanges ? p + r : 0;
    auto old = [&](int32_t x) { return x <= p ? x : x < p + m ? p : x - m + r; };
    for (const RunSplice& s : live) {
        from = std::min(from, old(s.a));
        to = std::max(to, old(s.b));
    }
    to = std::min(to, size_);
    size_t b1 = BlockHolding(from), b2 = BlockHolding(to);
    // One more block on each side lets equal records that meet at a block border merge.
    size_t lo = b1 > 0 ? b1 - 1 : 0, hi = std::min(b2 + 1, blocks_.size() - 1);
    // Harmless to a plan that is later dropped: the stored form changes, not the starts that
    // StartIn returns.
    if (sizeChanges)
        MoveGap(hi + 1); // entries after the region keep their distance from the end
    KVec<RunEntry> v{KitAlloc<RunEntry>(mem_)}, out{KitAlloc<RunEntry>(mem_)};
    v.reserve(kBlock * (hi - lo + 1) + 1);
    Collect(lo, hi, v);
    out.reserve(v.size() + 2);
    // Removal: the last run starting inside it moves to p.
    bool pending = false;
    uint32_t last = 0;
    auto flush = [&] {
        if (!pending)
            return;
        // Removing [10, 15) from 0:A, 10:B, 12:C, 15:D, 20:E leaves 0:A, 10:D, 15:E: the entry at
        // 10 takes the last record instead of gaining a twin.
        if (!out.empty() && out.back().start == p)
            out.back().record = last;
        else
            out.push_back({p, last});
        pending = false;
    };
    for (const RunEntry& e : v) {
        if (e.start < p || (e.start == p && !pending)) {
            out.push_back(e);
        } else if (e.start <= p + r) {
            // A start equal to p + r counts too, because that run closes up to p.
            pending = true;
            last = e.record;
        } else {
            flush();
            out.push_back({e.start - r + m, e.record}); // after the edit: moves on
        }
    }
    // Covers a removal with no later entry in the region to trigger the flush.
    flush();
    // A run that now starts at the end is empty (the first one stays).
    if (hi == blocks_.size() - 1)
        while (out.size() > (lo == 0 ? 1u : 0u) && out.back().start >= newSize)
            out.pop_back();
    size_t total = out.size();
    for (const RunSplice& s : live)
        total += s.n + 1;
    v.reserve(total + 2);
    out.reserve(total + 2);
    for (const RunSplice& s : live) {
        // Each splice works on the result of the one before, so later ones win where they overlap.
        v.swap(out);
        SpliceVec(v, out, s, newSize);
    }
    // Left until all splices are in, since only then are the final neighbours known.
    MergeEqual(out);
    edit.lo_ = lo;
    edit.hi_ = hi;
    edit.newSize_ = newSize;
    Prepare(edit, out);
    return edit;
}

// Copies the entries without checking or merging them, so the caller must supply at least one, the
// first at 0.
RunEdit RunArray::PlanAssign(const RunEntry* entries, size_t n, int32_t size) {
    RunEdit edit(mem_);
    KVec<RunEntry> out(entries, entries + n, KitAlloc<RunEntry>(mem_));
    edit.lo_ = 0;
    edit.hi_ = blocks_.size() - 1;
    edit.newSize_ = size;
    edit.toEnd_ = true;
    Prepare(edit, out);
    return edit;
}

void RunArray::Apply(RunEdit& edit) noexcept {
    if (edit.kind_ == RunEdit::Kind::Nothing)
        return;
    if (edit.kind_ == RunEdit::Kind::Shift) {
        Inserted(edit.at_, edit.n_);
        edit.kind_ = RunEdit::Kind::Nothing;
        return;
    }
    size_t lo = edit.lo_, hi = edit.hi_, old = hi - lo + 1, need = edit.fresh_.size();
    if (edit.toEnd_)
        MoveGap(blocks_.size());
    // Blocks after the gap keep their distance from the end, which a change of size at or
    // before them does not alter; rewritten blocks take the side they end up on.
    bool relative = lo >= gap_;
    // With the gap at 4, replacing blocks 1 and 2 by three moves it to 5. A region that straddles
    // the gap ends up wholly before it.
    size_t newGap = hi < gap_ ? gap_ - old + need : relative ? gap_ : lo + need;
    for (size_t b = lo; b <= hi; ++b)
        Destroy(mem_, blocks_[b]);
    blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(lo),
                  blocks_.begin() + static_cast<ptrdiff_t>(hi + 1));
    for (size_t i = 0; i < need; ++i) {
        Block* b = edit.fresh_[i];
        // Fresh blocks hold absolute starts; past the gap they become distances from the new size,
        // which size_ takes below.
        if (relative)
            for (RunEntry& e : b->e)
                e.start = edit.newSize_ - e.start;
        blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(lo + i), b);
    }
    // The array owns the blocks now; clearing the list keeps the edit's destructor off them.
    edit.fresh_.clear();
    edit.kind_ = RunEdit::Kind::Nothing;
    gap_ = newGap;
    size_ = edit.newSize_;
    stale_ = std::min(stale_, lo);
    // Done at once because count_ needs the total, and within the room Prepare reserved.
    Reindex();
    count_ = prefix_[blocks_.size()];
}

void RunArray::SetLoneRecord(uint32_t record) noexcept {
    if (size_ == 0 && count_ == 1)
        blocks_[0]->e[0].record = record;
}

// An entry starting exactly at the insertion point stays, so its run takes the new bytes: starts
// 0, 10, 20 with 3 bytes at 10 become 0, 10, 23. Later blocks need no change, as their distances
// from the end still hold. The entry count stays the same, so prefix_ remains right.
void RunArray::Inserted(int32_t at, int32_t n) noexcept {
    if (n <= 0)
        return;
    size_t b = BlockHolding(at);
    MoveGap(b + 1);
    for (RunEntry& e : blocks_[b]->e)
        if (e.start > at)
            e.start += n;
    size_ += n;
}

void RunArray::Removed(int32_t at, int32_t n) {
    if (n <= 0)
        return;
    RunEdit edit = Plan(at, n, 0, nullptr, 0);
    Apply(edit);
}

// Plans an edit of no bytes at 0, so offsets before and after are the same and the gap stays put.
void RunArray::Splice(int32_t a, int32_t b, const RunEntry* pieces, size_t n) {
    RunSplice s{a, b, pieces, n};
    RunEdit edit = Plan(0, 0, 0, &s, 1);
    Apply(edit);
}

void RunArray::Assign(const RunEntry* entries, size_t n, int32_t size) {
    RunEdit edit = PlanAssign(entries, n, size);
    Apply(edit);
}

size_t RunArray::Bytes() const {
    size_t n = blocks_.capacity() * sizeof(Block*) + prefix_.capacity() * sizeof(size_t);
    for (const Block* b : blocks_)
        n += sizeof(Block) + b->e.capacity() * sizeof(RunEntry);
    return n;
}

// Rules out an empty block list first, because StartAt needs a block to read. The single entry of
// an empty text passes, as the strict bound against size_ applies from the second entry on.
bool RunArray::CheckInvariants() const {
    if (gap_ > blocks_.size() || blocks_.empty())
        return false;
    size_t total = 0;
    for (const Block* b : blocks_) {
        if (b->e.empty() || b->e.size() > kBlock)
            return false;
        total += b->e.size();
    }
    size_t n = Count();
    if (total != n || StartAt(0) != 0)
        return false;
    for (size_t i = 1; i < n; ++i) {
        if (StartAt(i) <= StartAt(i - 1) || StartAt(i) >= size_)
            return false;
        if (RecordAt(i) == RecordAt(i - 1))
            return false;
    }
    return true;
}

} // namespace pgkit
