// VqStreamComplex: the indexed set of streams an item holds (index 0 is, for example, a media
// item's stream). Every stream in the set is attached once per entry to the set's owner;
// leaving the set detaches it, which frees the stream when that was its last attachment.
//
// Indexes come from item records, so they are checked: 0 to kMaxIndex, else VqCorruptArchive.
//
// Invariants (CheckInvariants): count equals the number of non-null entries; size never
// exceeds kMaxIndex + 1.
//
// The set owns no stream directly (the attachments do). Not thread-safe.
#pragma once

#include "vq_exception_aware.h"
#include "vq_t_array.h"

#include <cstdint>

class VqObject;
class VqStream;

class VqStreamComplex : public VqExceptionAware {
public:
    static constexpr int32_t kMaxIndex = 4095;

    // No entries, no owner.
    VqStreamComplex();
    // An empty set without owner, then a clone of every stream of other at the same index.
    VqStreamComplex(const VqStreamComplex& other);
    VqStreamComplex& operator=(const VqStreamComplex&) = delete;
    // RemoveAll.
    ~VqStreamComplex() override;

    // Reattaches every stream to the new owner before detaching it from the old one, so no
    // stream reaches an attach count of 0 on the way.
    virtual void SetOwner(VqObject* owner);
    // Stores stream at index (null empties it): the old stream there is detached, the new one
    // attached. The same stream already there: nothing.
    virtual void Put(VqStream* stream, int32_t index);
    // The stream at index, null for an empty entry or an index beyond the entries; null with
    // required set raises VqStreamComplexException.
    virtual VqStream* Get(int32_t index, int required);
    // Makes room for index (new entries null).
    virtual void Reserve(int32_t index);
    // Detaches and clears the entry at index; beyond the entries: nothing.
    void Remove(int32_t index);
    // Detaches every stream and frees the entries. Asks for no memory and raises nothing (the
    // destructor runs it).
    void RemoveAll();

    VqObject* GetOwner() const { return owner_; }
    uint32_t GetCount() const { return count_; }
    size_t GetSize() const { return entries_.GetSize(); }
    const char* CheckInvariants() const;

    // Walks the non-null entries up to the size the set had when the iterator was made;
    // entries that become null before the walk reaches them are skipped.
    class Iterator {
    public:
        explicit Iterator(const VqStreamComplex& set);
        virtual ~Iterator() = default;
        // The first non-null entry (its index to *index when given); null when none.
        virtual VqStream* First(int32_t* index);
        // The next one after the last returned.
        virtual VqStream* Next(int32_t* index);

    private:
        const VqTArray<VqStream>& entries_;
        size_t current_ = 0;
        size_t size_;
    };

private:
    static void CheckIndex(int32_t index);

    VqTArray<VqStream> entries_{10, 10};
    VqObject* owner_ = nullptr; // every entry is attached to it (null: counted, not listed)
    uint32_t count_ = 0;
};
