// VqMapPtrToPtr: a hash map from one pointer-sized key to one pointer-sized value.
//
// Buckets: hash(key) modulo the bucket count, where hash is the key shifted right by 4 (heap
// objects lie at least 16 bytes apart) folded to 32 bits. The table of 17 buckets is made at
// the first insertion; when an insertion makes the count pass twice the bucket count, the
// table grows to the smallest prime not below the count, so chains stay short (on average 1 to
// 2 entries) at any size. Entries come from blocks (VqNodeBlockChain, first block of the block
// size given to the constructor) and go back to a free list (VqNodePool) when removed; entries
// never move, so a slot address from GetOrAddSlot stays valid until its key is removed.
//
// Invariants (CheckInvariants): count == entries in the buckets; each entry sits in the bucket
// of its stored hash and that hash is its key's; no key appears twice; count + free entries ==
// entries in the blocks; no table means count 0.
//
// Blocks come from VqAlloc; a refused one raises VqAllocationException and leaves the map as
// it was. Not thread-safe.
#pragma once

#include "vq_exception_aware.h"
#include "vq_node_pool.h"

#include <cstddef>
#include <cstdint>

class VqMapPtrToPtr : public VqExceptionAware {
public:
    // blockSize: entries in the first entry block.
    explicit VqMapPtrToPtr(size_t blockSize = 10);
    VqMapPtrToPtr(const VqMapPtrToPtr&) = delete;
    VqMapPtrToPtr& operator=(const VqMapPtrToPtr&) = delete;
    ~VqMapPtrToPtr() override; // RemoveAll

    // 1 and the key's value in *value (when value is not null), or 0 when the key is absent.
    int Find(const void* key, void** value) const;
    // The address of the key's value slot, adding the key with value null when absent.
    void** GetOrAddSlot(const void* key);
    // Set the key's value, adding the key when absent.
    void SetAt(const void* key, void* value) { *GetOrAddSlot(key) = value; }
    // Remove the key; answers 1 when it was there, else 0.
    int RemoveKey(const void* key);
    // Free the table and every entry block; count 0.
    void RemoveAll();

    size_t GetCount() const { return count_; }
    // 0 before the first insertion and after RemoveAll.
    size_t GetBucketCount() const { return table_ ? bucketCount_ : 0; }

    const char* CheckInvariants() const;

private:
    struct Entry {
        Entry* next; // next in the bucket, or in the free list
        const void* key;
        void* value;
        uint32_t hash;
    };

    static uint32_t Hash(const void* key);
    Entry* FindEntry(const void* key, uint32_t hash) const;
    void Rehash(size_t buckets); // keeps the old table when the new one is refused

    Entry** table_ = nullptr;
    size_t count_ = 0;
    VqNodePool<Entry> entries_;
    size_t bucketCount_ = 17;
};
