/*
 * Chains entries from a node pool off an array of buckets, with the key itself as the hash.
 * Lookups share one chain walk, while removal walks the links themselves so that it can unlink in
 * place. Insertion may grow the bucket count before it adds, and removal may shrink it after it
 * unlinks. Both go through one rehash that relinks the existing entries instead of copying them.
 */
#include "vq_id_map.h"

#include "vq_alloc.h"
#include "vq_checked_alloc.h"
#include "vq_prime.h"

#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace {
constexpr size_t kFirstBucketCount = 31;
} // namespace

VqIdMap::~VqIdMap() {
    VqIdMap::RemoveAll();
}

VqIdMap::Entry* VqIdMap::FindEntry(uint32_t key) const {
    if (!table_)
        return nullptr;
    for (Entry* e = table_[key % bucketCount_]; e; e = e->next)
        if (e->key == key)
            return e;
    return nullptr;
}

void VqIdMap::Put(uint32_t key, uintptr_t value) {
    if (!table_) {
        size_t bytes = kFirstBucketCount * sizeof(Entry*);
        table_ = static_cast<Entry**>(VqAllocChecked(bytes));
        std::memset(table_, 0, bytes);
        bucketCount_ = capacity_ = kFirstBucketCount;
    } else if (count_ > 2 * bucketCount_ && count_ >= 32) {
        // From 31 buckets the first growth comes at count 63: 63 > 62, so the table goes to 67
        // buckets. This runs before the lookup, so overwriting a present key can trigger it too.
        Rehash(VqSmallestPrimeAtLeast(count_));
    }
    if (Entry* e = FindEntry(key)) {
        e->value = value;
        return;
    }
    // Taken before the chain or the count changes, so a refused block leaves both as they were.
    Entry* e = entries_.Take();
    e->key = key;
    e->hash = key;
    e->value = value;
    Entry*& head = table_[key % bucketCount_];
    e->next = head;
    head = e;
    ++count_;
}

int VqIdMap::Contains(uint32_t key) const {
    return FindEntry(key) ? 1 : 0;
}

int VqIdMap::Get(uint32_t key, uintptr_t* value) const {
    Entry* e = FindEntry(key);
    if (!e)
        return 0;
    if (value)
        *value = e->value;
    return 1;
}

int VqIdMap::Remove(uint32_t key) {
    if (!table_)
        return 0;
    // link is the address of whichever pointer leads to the entry, the bucket head or the previous
    // entry's next, so unlinking the first entry needs no special case.
    for (Entry** link = &table_[key % bucketCount_]; *link; link = &(*link)->next) {
        Entry* e = *link;
        if (e->key != key)
            continue;
        *link = e->next;
        entries_.Give(e);
        --count_;
        // With 67 buckets, a removal that leaves 33 entries gives 66 < 67, so the table goes to 37
        // buckets.
        if (2 * count_ < bucketCount_ && count_ > 31)
            Rehash(VqSmallestPrimeAtLeast(count_));
        return 1;
    }
    return 0;
}

void VqIdMap::Rehash(size_t buckets) {
    // Take every entry out in the order the buckets are emptied (the last bucket first, each
    // chain from its head), then push each onto the head of its new bucket in that order.
    Entry* all = nullptr;
    // tail is the address of the null link that ends the collected list, so whole chains are
    // appended without touching their inner links.
    Entry** tail = &all;
    for (size_t b = bucketCount_; b-- > 0;) {
        if (table_[b]) {
            *tail = table_[b];
            while (*tail)
                tail = &(*tail)->next;
            table_[b] = nullptr;
        }
    }
    size_t target = buckets;
    if (buckets > capacity_) {
        Entry** table = buckets <= SIZE_MAX / sizeof(Entry*)
                            ? static_cast<Entry**>(VqAlloc(buckets * sizeof(Entry*)))
                            : nullptr;
        if (table) {
            VqFree(table_);
            table_ = table;
            capacity_ = buckets;
        } else {
            target = bucketCount_; // refused: the entries go back into the old table
        }
    }
    // A new block is not assumed to be zeroed, and a larger target within the old block reaches
    // slots unused since an earlier size, so the target slots are cleared before relinking.
    std::memset(table_, 0, target * sizeof(Entry*));
    while (all) {
        Entry* next = all->next;
        Entry*& head = table_[all->hash % target];
        all->next = head;
        head = all;
        all = next;
    }
    bucketCount_ = target;
}

void VqIdMap::RemoveAll() {
    VqFree(table_);
    table_ = nullptr;
    bucketCount_ = 0;
    capacity_ = 0;
    count_ = 0;
    entries_.FreeAll();
}

const char* VqIdMap::CheckInvariants() const {
    if (!table_)
        return count_ == 0 && bucketCount_ == 0 ? nullptr : "entries or buckets without a table";
    if (bucketCount_ > capacity_)
        return "more buckets than the table holds";
    std::unordered_set<uint32_t> keys;
    std::unordered_set<const Entry*> used;
    size_t n = 0;
    for (size_t b = 0; b < bucketCount_; ++b) {
        for (const Entry* e = table_[b]; e; e = e->next) {
            // Stopping once n passes the count also bounds the walk when a damaged chain loops.
            if (++n > count_)
                return "more entries than count";
            if (e->hash != e->key)
                return "hash is not the key";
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
