/*
 * Does the slower work of a bucketed hash table: changing, growing and checking it, and finding
 * ids that lie past their home bucket. Put and Erase first ask Locate for the slot, given as one
 * number for bucket and slot; Put then reuses it or takes a new one from Place, after Grow when
 * the table would be too full. Place raises overflow counts on the way from home, Erase lowers
 * them on the same way, and searches stop at a zero count. buckets_, shift_ and storage_ describe
 * one array and must change together, as in Grow and Clear.
 */
#include "record_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace kezcore {
namespace {

constexpr size_t kFirstBuckets = 16;
constexpr uint8_t kSaturated = 255;

} // namespace

// All zero bytes would read as three used slots of length 0, so the lengths are set to kEmpty. The
// zero overflow count ends a search here.
RecordTable::Bucket RecordTable::EmptyBucket() {
    Bucket bucket;
    std::memset(&bucket, 0, sizeof bucket);
    std::memset(bucket.lengths, kEmpty, sizeof bucket.lengths);
    return bucket;
}

const RecordTable::Bucket* RecordTable::NoBuckets() {
    // Two, so that the home of any id under shift 63 lies among them. Never written: Put grows
    // into storage_ first.
    static const Bucket none[2] = {EmptyBucket(), EmptyBucket()};
    return none;
}

RecordTable::RecordTable() : buckets_(NoBuckets()), shift_(63) {}

RecordTable::~RecordTable() {
    Clear();
}

const uint8_t* RecordTable::FindPast(size_t home, uint32_t id, uint16_t* length) const {
    const size_t mask = (size_t(1) << (64 - shift_)) - 1;
    size_t index = home;
    // The count tested is that of the bucket just searched; Find has already searched the home
    // bucket. With 16 buckets the mask is 15, so at most the 15 others are read and the walk ends
    // even when no count is 0.
    for (size_t passed = 0; passed < mask && buckets_[index].overflow != 0; ++passed) {
        index = (index + 1) & mask;
        const Bucket& bucket = buckets_[index];
        if (const unsigned hits = Match(bucket, id)) {
            const unsigned slot = static_cast<unsigned>(__builtin_ctz(hits));
            if (bucket.lengths[slot] != kSpilled) {
                *length = bucket.lengths[slot];
                return bucket.payloads[slot].bytes;
            }
            *length = static_cast<uint16_t>(bucket.payloads[slot].spilled.length);
            return bucket.payloads[slot].spilled.block;
        }
    }
    return nullptr;
}

size_t RecordTable::Locate(uint32_t id) const {
    // With no buckets the mask below would wrap to SIZE_MAX and the first read would fall outside
    // the vector.
    if (storage_.empty())
        return SIZE_MAX;
    const size_t mask = storage_.size() - 1;
    size_t index = Home(id, shift_);
    for (size_t passed = 0; passed <= mask; ++passed) {
        const Bucket& bucket = storage_[index];
        if (const unsigned hits = Match(bucket, id))
            return index * kSlots + static_cast<size_t>(__builtin_ctz(hits));
        if (bucket.overflow == 0)
            return SIZE_MAX;
        index = (index + 1) & mask;
    }
    return SIZE_MAX;
}

size_t RecordTable::Place(std::vector<Bucket>& buckets, unsigned shift, uint32_t id) {
    const size_t mask = buckets.size() - 1;
    // The loop has no bound of its own and ends only because a slot is free: Put and Grow keep a
    // third of them so.
    for (size_t index = Home(id, shift);; index = (index + 1) & mask) {
        Bucket& bucket = buckets[index];
        for (unsigned slot = 0; slot < kSlots; ++slot) {
            if (bucket.lengths[slot] == kEmpty) {
                // Only the id is written. The slot still counts as free until the caller sets its
                // length, which must happen before the next Place.
                bucket.ids[slot] = id;
                return index * kSlots + slot;
            }
        }
        if (bucket.overflow != kSaturated)
            ++bucket.overflow;
    }
}

void RecordTable::Grow() {
    const size_t size = storage_.empty() ? kFirstBuckets : storage_.size() * 2;
    // The allocation comes first, so if it throws the old buckets are untouched.
    std::vector<Bucket> grown(size, EmptyBucket());
    unsigned shift = 64;
    for (size_t n = size; n > 1; n >>= 1)
        --shift;
    // Slots move whole: a spilled record's block moves with its slot.
    for (const Bucket& bucket : storage_) {
        for (unsigned slot = 0; slot < kSlots; ++slot) {
            if (bucket.lengths[slot] == kEmpty)
                continue;
            // The home depends on the shift, so each id is placed anew, which also rebuilds the
            // overflow counts from zero.
            const size_t at = Place(grown, shift, bucket.ids[slot]);
            Bucket& to = grown[at / kSlots];
            to.lengths[at % kSlots] = bucket.lengths[slot];
            to.payloads[at % kSlots] = bucket.payloads[slot];
        }
    }
    // The old buckets are destroyed with grown and must not go through Release: their block
    // pointers live on in the new slots.
    storage_.swap(grown);
    buckets_ = storage_.data();
    shift_ = shift;
}

// Leaves count_ and the overflow counts to the caller. The old id stays in the slot, but Match
// passes over it because the length says empty.
void RecordTable::Release(Bucket& bucket, unsigned slot) {
    if (bucket.lengths[slot] == kSpilled)
        delete[] bucket.payloads[slot].spilled.block;
    bucket.lengths[slot] = kEmpty;
}

void RecordTable::Put(uint32_t id, const uint8_t* data, uint16_t length) {
    size_t at = Locate(id);
    // The new bytes are copied before anything changes, so that a refusal leaves the table as
    // it was and data may even be the record's own bytes from Find.
    std::unique_ptr<uint8_t[]> block;
    Bucket::Payload bytes = {};
    if (length > kInlineSize) {
        const bool sameSize = at != SIZE_MAX &&
                              storage_[at / kSlots].lengths[at % kSlots] == kSpilled &&
                              storage_[at / kSlots].payloads[at % kSlots].spilled.length == length;
        if (sameSize) {
            // A long record of unchanged length is overwritten in its own block without
            // allocating; memmove, because data may be that very block.
            std::memmove(storage_[at / kSlots].payloads[at % kSlots].spilled.block, data, length);
            return;
        }
        block.reset(new uint8_t[length]);
        std::memcpy(block.get(), data, length);
    } else if (length != 0) {
        // A length of 0 copies nothing and does not touch data; the record is still stored, and
        // Find answers a non-null pointer for it.
        std::memcpy(bytes.bytes, data, length);
    }
    if (at == SIZE_MAX) {
        // Keeps used slots at two thirds or less after the insert. With 16 buckets the 32nd record
        // gives 96 > 96 and fits; the 33rd gives 99 > 96 and doubles them. With no buckets 3 > 0
        // holds, so Place always has an array.
        if ((count_ + 1) * 3 > storage_.size() * kSlots * 2)
            Grow();
        at = Place(storage_, shift_, id);
        ++count_;
    } else {
        // The new bytes go into the same slot, so no overflow count changes. Nothing from here on
        // can throw.
        Release(storage_[at / kSlots], at % kSlots);
    }
    Bucket& bucket = storage_[at / kSlots];
    if (block != nullptr) {
        bucket.lengths[at % kSlots] = kSpilled;
        bucket.payloads[at % kSlots].spilled = {block.release(), length};
    } else {
        bucket.lengths[at % kSlots] = static_cast<uint8_t>(length);
        bucket.payloads[at % kSlots] = bytes;
    }
}

bool RecordTable::Erase(uint32_t id) {
    const size_t at = Locate(id);
    if (at == SIZE_MAX)
        return false;
    const size_t where = at / kSlots;
    Release(storage_[where], at % kSlots);
    --count_;
    // The buckets it passed on its way no longer count it.
    const size_t mask = storage_.size() - 1;
    // Undoes what Place counted: an id with home 15 of 16 buckets that lies in bucket 1 takes one
    // off buckets 15 and 0, but not off 1. One step too many could bring a count to 0 and hide ids
    // that lie beyond.
    for (size_t index = Home(id, shift_); index != where; index = (index + 1) & mask)
        if (storage_[index].overflow != kSaturated)
            --storage_[index].overflow;
    return true;
}

void RecordTable::Clear() {
    for (Bucket& bucket : storage_)
        for (unsigned slot = 0; slot < kSlots; ++slot)
            Release(bucket, slot);
    std::vector<Bucket>().swap(storage_);
    // buckets_ still points into the freed array here, so it goes back to the shared empty pair,
    // with the shift that fits two buckets.
    buckets_ = NoBuckets();
    shift_ = 63;
    count_ = 0;
}

std::vector<uint32_t> RecordTable::Ids() const {
    std::vector<uint32_t> ids;
    ids.reserve(count_);
    for (const Bucket& bucket : storage_)
        for (unsigned slot = 0; slot < kSlots; ++slot)
            if (bucket.lengths[slot] != kEmpty)
                ids.push_back(bucket.ids[slot]);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool RecordTable::CheckInvariants() const {
    if (buckets_ != (storage_.empty() ? NoBuckets() : storage_.data()))
        return false;
    const size_t mask = storage_.empty() ? 0 : storage_.size() - 1;
    std::vector<size_t> passing(storage_.size(), 0);
    size_t used = 0;
    for (size_t index = 0; index < storage_.size(); ++index) {
        const Bucket& bucket = storage_[index];
        for (unsigned slot = 0; slot < kSlots; ++slot) {
            const uint8_t kind = bucket.lengths[slot];
            if (kind == kEmpty)
                continue;
            ++used;
            if (kind != kSpilled && kind > kInlineSize)
                return false;
            if (kind == kSpilled && (bucket.payloads[slot].spilled.block == nullptr ||
                                     bucket.payloads[slot].spilled.length <= kInlineSize ||
                                     bucket.payloads[slot].spilled.length > 0xFFFF))
                return false;
            if (Locate(bucket.ids[slot]) != index * kSlots + slot)
                return false; // a duplicate, or out of reach of its home
            uint16_t length = 0;
            if (Find(bucket.ids[slot], &length) == nullptr)
                return false; // the fast path disagrees with the slow one
            for (size_t at = Home(bucket.ids[slot], shift_); at != index; at = (at + 1) & mask)
                ++passing[at];
        }
    }
    for (size_t index = 0; index < storage_.size(); ++index) {
        const uint8_t overflow = storage_[index].overflow;
        // A saturated count is not compared, since it no longer follows the true number in either
        // direction.
        if (overflow != kSaturated && overflow != passing[index])
            return false;
    }
    return used == count_ && used * 3 <= storage_.size() * kSlots * 2;
}

} // namespace kezcore
