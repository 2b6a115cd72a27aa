#include "record_table.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kezcore {
namespace {

constexpr size_t kFirstBuckets = 16;
constexpr uint8_t kSaturated = 255;

} // namespace

RecordTable::Bucket RecordTable::EmptyBucket() {
    Bucket bucket;
    std::memset(&bucket, 0, sizeof bucket);
    std::memset(bucket.lengths, kEmpty, sizeof bucket.lengths);
    return bucket;
}

size_t RecordTable::Home(uint32_t id, unsigned shift) {
    // Fibonacci hashing: the top bits of the product depend on every bit of the id, so runs
    // of ids (a counter, ids some power of two apart) spread over the whole table.
    return shift >= 64 ? 0 : static_cast<size_t>((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> shift);
}

size_t RecordTable::Locate(uint32_t id) const {
    if (buckets_.empty())
        return SIZE_MAX;
    const size_t mask = buckets_.size() - 1;
    size_t index = Home(id, shift_);
    for (size_t passed = 0; passed <= mask; ++passed) {
        const Bucket& bucket = buckets_[index];
        // All three compared at once with no branch: which slot matches is data, so look-ups
        // of ids in different slots do not stall on a mispredicted jump while the line loads.
        const unsigned hits =
            (unsigned(bucket.ids[0] == id) & unsigned(bucket.lengths[0] != kEmpty)) |
            (unsigned(bucket.ids[1] == id) & unsigned(bucket.lengths[1] != kEmpty)) << 1 |
            (unsigned(bucket.ids[2] == id) & unsigned(bucket.lengths[2] != kEmpty)) << 2;
        if (hits != 0)
            return index * kSlots + static_cast<size_t>(__builtin_ctz(hits));
        if (bucket.overflow == 0)
            return SIZE_MAX;
        index = (index + 1) & mask;
    }
    return SIZE_MAX;
}

const uint8_t* RecordTable::Find(uint32_t id, uint16_t* length) const {
    const size_t at = Locate(id);
    if (at == SIZE_MAX)
        return nullptr;
    const Bucket& bucket = buckets_[at / kSlots];
    const size_t slot = at % kSlots;
    if (bucket.lengths[slot] == kInArena) {
        *length = static_cast<uint16_t>(bucket.payloads[slot].arena.length);
        return arena_.data() + bucket.payloads[slot].arena.offset;
    }
    *length = bucket.lengths[slot];
    return bucket.payloads[slot].bytes;
}

size_t RecordTable::Place(std::vector<Bucket>& buckets, unsigned shift, uint32_t id) {
    const size_t mask = buckets.size() - 1;
    for (size_t index = Home(id, shift);; index = (index + 1) & mask) {
        Bucket& bucket = buckets[index];
        for (size_t slot = 0; slot < kSlots; ++slot) {
            if (bucket.lengths[slot] == kEmpty) {
                bucket.ids[slot] = id;
                return index * kSlots + slot;
            }
        }
        if (bucket.overflow != kSaturated)
            ++bucket.overflow;
    }
}

void RecordTable::Grow() {
    const size_t size = buckets_.empty() ? kFirstBuckets : buckets_.size() * 2;
    std::vector<Bucket> grown(size, EmptyBucket());
    unsigned shift = 64;
    for (size_t n = size; n > 1; n >>= 1)
        --shift;
    for (const Bucket& bucket : buckets_) {
        for (size_t slot = 0; slot < kSlots; ++slot) {
            if (bucket.lengths[slot] == kEmpty)
                continue;
            const size_t at = Place(grown, shift, bucket.ids[slot]);
            Bucket& to = grown[at / kSlots];
            to.lengths[at % kSlots] = bucket.lengths[slot];
            to.payloads[at % kSlots] = bucket.payloads[slot];
        }
    }
    buckets_.swap(grown);
    shift_ = shift;
}

void RecordTable::Put(uint32_t id, const uint8_t* data, uint16_t length) {
    size_t at = Locate(id);
    if (at == SIZE_MAX) {
        // At most two of every three slots in use.
        if ((count_ + 1) * 3 > buckets_.size() * kSlots * 2)
            Grow();
        // Room in the arena first, so a refusal leaves the table as it was.
        if (length > kInlineSize)
            arena_.insert(arena_.end(), data, data + length);
        at = Place(buckets_, shift_, id);
        ++count_;
        Bucket& bucket = buckets_[at / kSlots];
        Bucket::Payload& payload = bucket.payloads[at % kSlots];
        if (length > kInlineSize) {
            bucket.lengths[at % kSlots] = kInArena;
            payload.arena = {arena_.size() - length, length};
        } else {
            bucket.lengths[at % kSlots] = static_cast<uint8_t>(length);
            if (length != 0)
                std::memcpy(payload.bytes, data, length);
        }
        return;
    }
    Bucket& bucket = buckets_[at / kSlots];
    uint8_t& kind = bucket.lengths[at % kSlots];
    Bucket::Payload& payload = bucket.payloads[at % kSlots];
    if (length <= kInlineSize) {
        if (length != 0)
            std::memcpy(payload.bytes, data, length);
        kind = static_cast<uint8_t>(length);
    } else if (kind == kInArena && payload.arena.length >= length) {
        // Rewritten in place: the old bytes are long enough.
        std::memcpy(arena_.data() + payload.arena.offset, data, length);
        payload.arena.length = length;
    } else {
        arena_.insert(arena_.end(), data, data + length);
        kind = kInArena;
        payload.arena = {arena_.size() - length, length};
    }
}

bool RecordTable::Erase(uint32_t id) {
    const size_t at = Locate(id);
    if (at == SIZE_MAX)
        return false;
    const size_t where = at / kSlots;
    buckets_[where].lengths[at % kSlots] = kEmpty;
    --count_;
    // The buckets it passed on its way no longer count it.
    const size_t mask = buckets_.size() - 1;
    for (size_t index = Home(id, shift_); index != where; index = (index + 1) & mask)
        if (buckets_[index].overflow != kSaturated)
            --buckets_[index].overflow;
    return true;
}

void RecordTable::Clear() {
    std::vector<Bucket>().swap(buckets_);
    std::vector<uint8_t>().swap(arena_);
    shift_ = 64;
    count_ = 0;
}

std::vector<uint32_t> RecordTable::Ids() const {
    std::vector<uint32_t> ids;
    ids.reserve(count_);
    for (const Bucket& bucket : buckets_)
        for (size_t slot = 0; slot < kSlots; ++slot)
            if (bucket.lengths[slot] != kEmpty)
                ids.push_back(bucket.ids[slot]);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool RecordTable::CheckInvariants() const {
    const size_t mask = buckets_.empty() ? 0 : buckets_.size() - 1;
    std::vector<size_t> passing(buckets_.size(), 0);
    size_t used = 0;
    for (size_t index = 0; index < buckets_.size(); ++index) {
        const Bucket& bucket = buckets_[index];
        for (size_t slot = 0; slot < kSlots; ++slot) {
            const uint8_t kind = bucket.lengths[slot];
            if (kind == kEmpty)
                continue;
            ++used;
            if (kind != kInArena && kind > kInlineSize)
                return false;
            if (kind == kInArena && (bucket.payloads[slot].arena.length <= kInlineSize ||
                                     bucket.payloads[slot].arena.offset > arena_.size() ||
                                     bucket.payloads[slot].arena.length >
                                         arena_.size() - bucket.payloads[slot].arena.offset))
                return false;
            if (Locate(bucket.ids[slot]) != index * kSlots + slot)
                return false; // a duplicate, or out of reach of its home
            for (size_t at = Home(bucket.ids[slot], shift_); at != index; at = (at + 1) & mask)
                ++passing[at];
        }
    }
    for (size_t index = 0; index < buckets_.size(); ++index) {
        const uint8_t overflow = buckets_[index].overflow;
        if (overflow != kSaturated && overflow != passing[index])
            return false;
    }
    return used == count_ && used * 3 <= buckets_.size() * kSlots * 2;
}

} // namespace kezcore
