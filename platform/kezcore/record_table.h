// The in-memory table of a client database: records of up to 65535 bytes under 32-bit ids.
//
// Open addressing over buckets of one cache line each: a bucket holds three ids, their lengths
// and their records inline (up to 16 bytes, the common size of the service's small records), or
// for a longer record a heap block of its own and its length. A look-up hashes the id to its home
// bucket and compares the three ids there at once, so a look-up of a small record reads one
// cache line, follows no pointer and takes no branch that depends on where in the bucket the id
// lies. A full bucket passes new ids on to the next one and counts them in its overflow count; a
// look-up goes on past a bucket only while that count is not 0. The table is at most two thirds
// full, so few ids lie outside their home bucket.
//
// Invariants (CheckInvariants):
//  - no two used slots hold one id; Count() is the number of used slots;
//  - every id lies in its home bucket or after it, and each bucket from its home up to (not
//    including) its own counts it in its overflow count (a count that reached 255 stays there);
//  - a record of at most kInlineSize bytes lies inline; a longer one in its own block, which
//    only its slot points to;
//  - at most two of every three slots are used.
// Not thread-safe: the owner serialises use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kezcore {

class RecordTable {
public:
    static constexpr size_t kInlineSize = 16;

    RecordTable();
    ~RecordTable();
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // The record's bytes and length, or null when it is missing (length is then left alone).
    // The bytes stay valid until the next Put, Erase or Clear.
    const uint8_t* Find(uint32_t id, uint16_t* length) const;
    // Stores the record, replacing one of the same id. Raises std::bad_alloc when memory is
    // refused; the table then holds what it held before.
    void Put(uint32_t id, const uint8_t* data, uint16_t length);
    // Removes the record; false when it is missing.
    bool Erase(uint32_t id);
    // Removes every record and gives the memory back.
    void Clear();

    size_t Count() const { return count_; }
    // The ids of every record, ascending.
    std::vector<uint32_t> Ids() const;
    bool CheckInvariants() const;

private:
    static constexpr unsigned kSlots = 3;
    static constexpr uint8_t kSpilled = 0xFE; // the record lies in a block of its own
    static constexpr uint8_t kEmpty = 0xFF;   // the slot is free

    struct Spilled {
        uint8_t* block; // owned by the table; exactly length bytes
        uint32_t length;
    };
    struct alignas(64) Bucket {
        uint32_t ids[kSlots];
        uint8_t lengths[kSlots]; // 0 to kInlineSize, kSpilled or kEmpty
        uint8_t overflow; // ids whose home lies at or before this bucket but that lie past it
        union Payload {
            uint8_t bytes[kInlineSize];
            Spilled spilled;
        } payloads[kSlots];
    };
    static_assert(sizeof(Bucket) == 64, "one bucket per cache line");
    // Match reads the ids and lengths as the bucket's first 16 bytes.
    static_assert(offsetof(Bucket, lengths) == 12 && offsetof(Bucket, payloads) == 16);

    // Bit s set when slot s of the bucket holds id.
    static unsigned Match(const Bucket& bucket, uint32_t id);
    // The home bucket of id among 2^(64 - shift) buckets.
    static size_t Home(uint32_t id, unsigned shift);
    // Find past a home bucket that does not hold id.
    const uint8_t* FindPast(size_t home, uint32_t id, uint16_t* length) const;
    // The slot holding id: bucket index * kSlots + slot; SIZE_MAX when missing.
    size_t Locate(uint32_t id) const;
    // Places a new id, known to be absent, in the first free slot from its home and counts it
    // in the overflow of every full bucket it passes; the buckets have a free slot. Answers
    // bucket index * kSlots + slot.
    static size_t Place(std::vector<Bucket>& buckets, unsigned shift, uint32_t id);
    void Grow();
    static void Release(Bucket& bucket, unsigned slot);
    static Bucket EmptyBucket();
    static const Bucket* NoBuckets();

    // The buckets look-ups read: storage_'s, or two empty ones shared by every empty table, so
    // that a look-up needs no test for an empty table.
    const Bucket* buckets_;
    unsigned shift_;              // 64 - log2(number of buckets)
    std::vector<Bucket> storage_; // a power of two of them, or none
    size_t count_ = 0;
};

inline size_t RecordTable::Home(uint32_t id, unsigned shift) {
    // Fibonacci hashing: the top bits of the product depend on every bit of the id, so runs of
    // ids (a counter, ids some power of two apart) spread over the whole table.
    return static_cast<size_t>((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> shift);
}

inline unsigned RecordTable::Match(const Bucket& bucket, uint32_t id) {
    // All three compared at once with no branch: which slot matches is data, so a look-up does
    // not stall on a mispredicted jump while its cache line loads, and the caller's next
    // look-ups can start meanwhile.
#if defined(__SSE2__)
    const __m128i head = _mm_load_si128(reinterpret_cast<const __m128i*>(&bucket));
    const unsigned equal = static_cast<unsigned>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(head, _mm_set1_epi32(int(id))))));
    const unsigned empty =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_set1_epi8(char(kEmpty)))));
    return equal & ~(empty >> offsetof(Bucket, lengths)) & 7u;
#else
    return (unsigned(bucket.ids[0] == id) & unsigned(bucket.lengths[0] != kEmpty)) |
           (unsigned(bucket.ids[1] == id) & unsigned(bucket.lengths[1] != kEmpty)) << 1 |
           (unsigned(bucket.ids[2] == id) & unsigned(bucket.lengths[2] != kEmpty)) << 2;
#endif
}

inline const uint8_t* RecordTable::Find(uint32_t id, uint16_t* length) const {
    const size_t home = Home(id, shift_);
    const Bucket& bucket = buckets_[home];
    const unsigned hits = Match(bucket, id);
    if (__builtin_expect(hits == 0, 0))
        return FindPast(home, id, length);
    const unsigned slot = static_cast<unsigned>(__builtin_ctz(hits));
    const uint8_t kind = bucket.lengths[slot];
    if (__builtin_expect(kind <= kInlineSize, 1)) {
        *length = kind;
        return bucket.payloads[slot].bytes;
    }
    *length = static_cast<uint16_t>(bucket.payloads[slot].spilled.length);
    return bucket.payloads[slot].spilled.block;
}

} // namespace kezcore
