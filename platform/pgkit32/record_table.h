// Interned records: an append-only array with a hash index, so equal records share one index
// and a record index never changes meaning. Records are compared and hashed bytewise; callers
// zero every padding byte (records are built from zeroed storage).
//
// Invariants: index_ holds exactly one slot for each record, at the probe position of its hash.
#pragma once

#include "kit_alloc.h"

#include <cstring>

namespace pgkit {

template <class T> class RecordTable {
public:
    explicit RecordTable(KitMemGlobals* mem)
        : records_(KitAlloc<T>(mem)), index_(KitAlloc<uint32_t>(mem)) {}
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    size_t Count() const { return records_.size(); }
    const T& At(uint32_t i) const { return records_[i]; }

    // The index of a record equal to r, adding it when new.
    uint32_t Intern(const T& r) {
        if ((records_.size() + 1) * 2 > index_.size())
            Rehash(index_.empty() ? 8 : index_.size() * 2);
        size_t mask = index_.size() - 1;
        for (size_t h = Hash(r) & mask;; h = (h + 1) & mask) {
            uint32_t slot = index_[h];
            if (slot == 0) {
                records_.push_back(r); // may fail; the index is untouched then
                index_[h] = static_cast<uint32_t>(records_.size());
                return static_cast<uint32_t>(records_.size() - 1);
            }
            if (std::memcmp(&records_[slot - 1], &r, sizeof(T)) == 0)
                return slot - 1;
        }
    }

    size_t Bytes() const { return records_.capacity() * sizeof(T) + index_.capacity() * 4; }

private:
    static size_t Hash(const T& r) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof(T); ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
    void Rehash(size_t n) {
        KVec<uint32_t> next(n, 0, index_.get_allocator());
        for (uint32_t i = 0; i < records_.size(); ++i) {
            for (size_t h = Hash(records_[i]) & (n - 1);; h = (h + 1) & (n - 1)) {
                if (next[h] == 0) {
                    next[h] = i + 1;
                    break;
                }
            }
        }
        index_.swap(next);
    }
    KVec<T> records_;
    KVec<uint32_t> index_; // record index + 1; 0 empty
};

} // namespace pgkit
