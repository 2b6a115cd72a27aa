// VqObjectContainer: numbers the objects of one archive pass and resolves the references read
// in it.
//
// Writing: FindOrAddObject hands out ids 0, 1, 2, ... in the order objects are first met (by
// their own record or by a reference to them), through a hash index, not a scan. Reading:
// objects enter under the ids they read, references wait on theirs in any order, and ResolveAll
// gives each waiting reference the object of its id once the pass is complete.
//
// Costs: entries come from blocks that the container keeps (one heap request per block, not
// per entry), and a waiting reference is linked into its entry's list through links of its own,
// so waiting, moving, leaving and resolving take constant time and no memory.
//
// Invariants (CheckInvariants):
//  - entry i, when present, carries id i; the object index maps each indexed object to the
//    lowest id whose entry holds it, and every entry's object is indexed;
//  - every waiting reference has this container as resolver, is linked into exactly one
//    entry's list, names that entry, and the list's links and count agree.
//
// Ownership: the container owns its entries, never the objects nor the references. DeleteAll
// and the destructor clear the resolver of every waiting reference, so a reference that
// outlives the container never touches it. Not thread-safe.
#pragma once

#include "vq_exception_aware.h"
#include "vq_map_ptr_to_ptr.h"
#include "vq_node_pool.h"
#include "vq_object.h"
#include "vq_reference.h"
#include "vq_t_array.h"

#include <cstddef>

// The references waiting on one id, in the order they started waiting; linked through the
// references themselves. Changed only by the container.
class VqWaitingReferences {
public:
    VqWaitingReferences() = default;
    VqWaitingReferences(const VqWaitingReferences&) = delete;
    VqWaitingReferences& operator=(const VqWaitingReferences&) = delete;

    size_t GetCount() const { return count_; }
    VqReference* GetHead() const { return head_; }
    // The reference after one of this list; null after the last.
    static VqReference* Next(const VqReference* reference) { return reference->waitNext_; }

private:
    friend class VqObjectContainer;

    void Append(VqReference* reference, VqObjectRef* entry);
    void Unlink(VqReference* reference);
    // Forgets every reference (their links are cleared by the caller).
    void Clear() {
        head_ = tail_ = nullptr;
        count_ = 0;
    }

    VqReference* head_ = nullptr;
    VqReference* tail_ = nullptr;
    size_t count_ = 0;
    VqObjectContainer* container_ = nullptr; // the container whose entry holds this list
};

// One entry of the container: the object (none yet while references wait for it), its id and
// the references waiting on that id.
class VqObjectRef : public VqReference {
public:
    VqObjectRef(VqObject* object, ArchiveId id) : VqReference(object) { SetId(id); }

    VqWaitingReferences waiting;
};

class VqObjectContainer : public VqExceptionAware {
public:
    // Ids above this are refused with VqCorruptArchive whatever the caller checked.
    static constexpr ArchiveId kMaxId = 0x0FFFFFFF;

    VqObjectContainer();
    VqObjectContainer(const VqObjectContainer&) = delete;
    VqObjectContainer& operator=(const VqObjectContainer&) = delete;
    // DeleteAll.
    ~VqObjectContainer() override;

    // The id of the first entry holding the object; a new entry at the end when none does.
    ArchiveId FindOrAddObject(ObjectKey key);
    // The id of the first entry holding the object, or -1; nothing is added.
    ArchiveId FindObject(ObjectKey key) const;
    // Whether an entry holds object (null: false).
    bool Holds(const VqObject* object) const;
    // No entry at id: a new one with object; an entry without object takes it; an entry with
    // an object keeps it. Negative ids are ignored; ids above kMaxId raise VqCorruptArchive.
    void EnterObject(ArchiveId id, VqObject* object);
    // The object of id; null for an empty slot or an id outside the array.
    VqObject* Lookup(ArchiveId id) const;
    // reference waits on id (an empty slot first gets an entry without object), once. A
    // reference waits on one id at a time: waiting on another moves it. Negative ids are
    // ignored; ids above kMaxId raise VqCorruptArchive. Sets the reference's resolver.
    void AddWaiting(ArchiveId id, VqReference* reference);
    // reference stops waiting (negative ids are ignored).
    void RemoveWaiting(ArchiveId id, VqReference* reference);
    // Resolves every waiting reference without the must flag; with forget set each one also
    // drops its resolver and leaves the waiting lists.
    void ResolveAll(int forget);
    // Deletes every entry (the objects stay) and empties the array; waiting references lose
    // their resolver.
    void DeleteAll();

    // Size of the entry array (highest id + 1).
    size_t GetCount() const { return entries_.GetSize(); }
    VqObjectRef* GetEntry(ArchiveId id) const;
    size_t GetWaitingCount() const { return waitingCount_; }

    const char* CheckInvariants() const;

private:
    friend class VqReference;

    // The storage of one entry in the container's blocks; next links it while it is free.
    struct EntrySlot {
        EntrySlot* next;
        alignas(VqObjectRef) unsigned char storage[sizeof(VqObjectRef)];
    };

    VqObjectRef* EntryFor(ArchiveId id); // makes an empty entry when none
    // A new entry in the container's blocks; VqAllocationException when a block is refused.
    VqObjectRef* NewEntry(VqObject* object, ArchiveId id);
    // Destroys an entry from NewEntry and keeps its storage for the next one.
    void FreeEntry(VqObjectRef* entry);
    // Unlinks a waiting reference from its entry's list and its container's count.
    static void StopWaiting(VqReference& reference);

    VqTArray<VqObjectRef> entries_{10, 10}; // owned entries by id; slots may be empty
    VqMapPtrToPtr objectIndex_{16};         // object -> lowest id + 1
    VqNodePool<EntrySlot> slots_{64};       // storage of the entries
    size_t waitingCount_ = 0;               // references linked into the entries' lists
};
