// The in-memory table of a client database: records of up to 65535 bytes under 32-bit ids.
//
// Open addressing over buckets of one cache line each: a bucket holds three ids, their lengths
// and their records inline (up to 16 bytes, the common size of the service's small records), or
// for a longer record its offset and length in one arena. A look-up hashes the id to its home
// bucket and compares the three ids there at once, so a look-up of a small record touches one
// cache line and takes no branch that depends on where in the bucket the id lies. A full bucket
// passes new ids on to the next one and counts them in its overflow count; a look-up goes on
// past a bucket only while that count is not 0. The table is at most two thirds full, so few
// ids lie outside their home bucket.
//
// Invariants (CheckInvariants):
//  - no two used slots hold one id; Count() is the number of used slots;
//  - every id lies in its home bucket or after it, and each bucket from its home up to (not
//    including) its own counts it in its overflow count (a count that reached 255 stays there);
//  - every record longer than kInlineSize lies inside the arena.
// Not thread-safe: the owner serialises use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kezcore {

class RecordTable {
public:
    static constexpr size_t kInlineSize = 16;

    RecordTable() = default;
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // The record's bytes and length, or null when it is missing. Valid until the next Put or
    // Clear.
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
    static constexpr size_t kSlots = 3;
    static constexpr uint8_t kInArena = 0xFE; // the record lies in the arena
    static constexpr uint8_t kEmpty = 0xFF;   // the slot is free

    struct ArenaRecord {
        uint64_t offset;
        uint32_t length;
    };
    struct alignas(64) Bucket {
        uint32_t ids[kSlots];
        uint8_t lengths[kSlots]; // 0 to kInlineSize, kInArena or kEmpty
        uint8_t overflow; // ids whose home lies at or before this bucket but that lie past it
        union Payload {
            uint8_t bytes[kInlineSize];
            ArenaRecord arena;
        } payloads[kSlots];
    };
    static_assert(sizeof(Bucket) == 64);

    // The slot holding id: bucket index * kSlots + slot; SIZE_MAX when missing.
    size_t Locate(uint32_t id) const;
    // The home bucket of id in a table of 2^(64 - shift) buckets.
    static size_t Home(uint32_t id, unsigned shift);
    // Places a new id, known to be absent, in the first free slot from its home and counts it
    // in the overflow of every full bucket it passes; the buckets have a free slot. Answers
    // bucket index * kSlots + slot.
    static size_t Place(std::vector<Bucket>& buckets, unsigned shift, uint32_t id);
    void Grow();
    static Bucket EmptyBucket();

    std::vector<Bucket> buckets_; // a power of two of them, or none
    unsigned shift_ = 64;         // 64 - log2(buckets)
    std::vector<uint8_t> arena_;
    size_t count_ = 0;
};

} // namespace kezcore
