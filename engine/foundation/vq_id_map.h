// VqIdMap: a hash map from a 32-bit key to a pointer-sized value (the object directory of a
// document derives from it and stores objects as values).
//
// Buckets: key modulo the bucket count. The first Put makes 31 buckets. Before a Put, when
// count > 2 x buckets and count >= 32, the table grows to the smallest prime >= count; after a
// Remove, when 2 x count < buckets and count > 31, it shrinks to the smallest prime >= count.
// A table that cannot be allocated for a rehash leaves the old one in use. Entries come from
// blocks and go back to a free list on removal; RemoveAll and the destructor free everything.
// The bucket array keeps the largest size it had (as the entry blocks do) and a rehash to fewer
// buckets redistributes within it, so a map that shrinks and grows again, as the object
// directory of a document does on each load, takes no new table and touches no fresh memory.
//
// Invariants (CheckInvariants): count == entries in the buckets; each entry's hash is its key
// and it sits in bucket hash modulo the bucket count; no key twice; count + free entries ==
// entries in the blocks; no table means count 0 and bucket count 0.
//
// Blocks come from VqAlloc: a refused entry block or first table raises
// VqAllocationException, the map unchanged. Not thread-safe.
#pragma once

#include "vq_exception_aware.h"
#include "vq_node_pool.h"

#include <cstddef>
#include <cstdint>

class VqIdMap : public VqExceptionAware {
public:
    VqIdMap() = default;
    VqIdMap(const VqIdMap&) = delete;
    VqIdMap& operator=(const VqIdMap&) = delete;
    ~VqIdMap() override; // frees all

    // Set the key's value, adding the key when absent.
    virtual void Put(uint32_t key, uintptr_t value);
    // 1 when the key is present, else 0.
    virtual int Contains(uint32_t key) const;
    // 1 and the value in *value (when not null) when present, else 0.
    virtual int Get(uint32_t key, uintptr_t* value) const;
    // Remove the key; 1 when it was present, else 0.
    virtual int Remove(uint32_t key);
    // Free the table and every entry; count and bucket count 0.
    virtual void RemoveAll();

    size_t GetCount() const { return count_; }
    size_t GetBucketCount() const { return bucketCount_; }

    const char* CheckInvariants() const;

private:
    struct Entry {
        Entry* next; // in the bucket, or in the free list
        uintptr_t value;
        uint32_t key;
        uint32_t hash; // the key itself
    };

    Entry* FindEntry(uint32_t key) const;
    void Rehash(size_t buckets);

    size_t count_ = 0;
    Entry** table_ = nullptr;
    size_t bucketCount_ = 0;
    size_t capacity_ = 0;           // buckets the table block holds; >= bucketCount_
    VqNodePool<Entry> entries_{32}; // the first block holds 32 entries
};
