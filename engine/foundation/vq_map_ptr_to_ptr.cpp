/*
 * Maps pointers to pointers with chained buckets, each entry storing its full 32-bit hash so that
 * a rehash can place it without computing it again. Finding and adding share one chain walk, and
 * adding hands back the address of the value slot for the caller to fill. Growth comes after the
 * insertion and only relinks entries into a new table, so that slot stays where it is. Removal
 * returns the entry to the pool and leaves the bucket count alone.
 */
#include "vq_map_ptr_to_ptr.h"

#include "vq_alloc.h"
#include "vq_checked_alloc.h"
#include "vq_exception.h"
#include "vq_prime.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace {
constexpr size_t kFirstBucketCount = 17;
}

VqMapPtrToPtr::VqMapPtrToPtr(size_t blockSize) : entries_(blockSize) {}

VqMapPtrToPtr::~VqMapPtrToPtr() {
    RemoveAll();
}

uint32_t VqMapPtrToPtr::Hash(const void* key) {
    uint64_t k = reinterpret_cast<uintptr_t>(key);
    // Key 0x1000 gives hash 0x100, which is bucket 256 % 17 = 1. The second term folds in the bits
    // from 36 up, which the first cast cuts off.
    return static_cast<uint32_t>(k >> 4) ^ static_cast<uint32_t>(k >> 36);
}

// Needs a table: there is no null check here, so callers test table_ first.
VqMapPtrToPtr::Entry* VqMapPtrToPtr::FindEntry(const void* key, uint32_t hash) const {
    for (Entry* e = table_[hash % bucketCount_]; e; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

int VqMapPtrToPtr::Find(const void* key, void** value) const {
    if (!table_)
        return 0;
    Entry* e = FindEntry(key, Hash(key));
    if (!e)
        return 0;
    if (value)
        *value = e->value;
    return 1;
}

void** VqMapPtrToPtr::GetOrAddSlot(const void* key) {
    uint32_t hash = Hash(key);
    if (!table_) {
        size_t bytes = kFirstBucketCount * sizeof(Entry*);
        table_ = static_cast<Entry**>(VqAllocChecked(bytes));
        std::memset(table_, 0, bytes);
        bucketCount_ = kFirstBucketCount;
    } else if (Entry* e = FindEntry(key, hash)) {
        return &e->value;
    }
    Entry* e = entries_.Take();
    e->key = key;
    e->value = nullptr;
    e->hash = hash;
    Entry*& head = table_[hash % bucketCount_];
    e->next = head;
    head = e;
    ++count_;
    // With 17 buckets the 35th entry triggers this: 35 > 34, and the table goes to 37 buckets. A
    // refused table does not undo the insertion, since the entry is already linked into the old
    // one.
    if (count_ > 2 * bucketCount_)
        Rehash(VqSmallestPrimeAtLeast(count_));
    return &e->value;
}

int VqMapPtrToPtr::RemoveKey(const void* key) {
    if (!table_)
        return 0;
    uint32_t hash = Hash(key);
    for (Entry** link = &table_[hash % bucketCount_]; *link; link = &(*link)->next) {
        Entry* e = *link;
        if (e->key == key) {
            *link = e->next;
            entries_.Give(e);
            --count_;
            return 1;
        }
    }
    return 0;
}

void VqMapPtrToPtr::Rehash(size_t buckets) {
    // Beyond this limit the byte size would wrap and a far too small table would be allocated.
    if (buckets > SIZE_MAX / sizeof(Entry*))
        return;
    auto* table = static_cast<Entry**>(VqAlloc(buckets * sizeof(Entry*)));
    if (!table)
        return; // the old table still works, only with longer chains
    std::memset(table, 0, buckets * sizeof(Entry*));
    for (size_t b = bucketCount_; b-- > 0;) {
        Entry* e = table_[b];
        while (e) {
            Entry* next = e->next;
            Entry*& head = table[e->hash % buckets];
            e->next = head;
            head = e;
            e = next;
        }
    }
    VqFree(table_);
    table_ = table;
    bucketCount_ = buckets;
}

void VqMapPtrToPtr::RemoveAll() {
    VqFree(table_);
    table_ = nullptr;
    // Non-zero although no table exists; GetBucketCount tests the table and answers 0.
    bucketCount_ = kFirstBucketCount;
    count_ = 0;
    entries_.FreeAll();
}

const char* VqMapPtrToPtr::CheckInvariants() const {
    if (!table_)
        return count_ == 0 ? nullptr : "entries without a table";
    std::unordered_set<const void*> keys;
    std::unordered_set<const Entry*> used;
    size_t n = 0;
    for (size_t b = 0; b < bucketCount_; ++b) {
        for (const Entry* e = table_[b]; e; e = e->next) {
            if (++n > count_)
                return "more entries than count";
            if (e->hash != Hash(e->key))
                return "stored hash is not the key's";
            if (e->hash % bucketCount_ != b)
                return "entry in the wrong bucket";
            if (!keys.insert(e->key).second)
                return "a key appears twice";
            used.insert(e);
        }
    }
    if (n != count_)
        return "fewer entries than count";
    return entries_.CheckFreeList(count_, used);
}
