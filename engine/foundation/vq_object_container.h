// VqObjectContainer: numbers the objects of one archive pass and resolves the references read
// in it.
//
// Writing: FindOrAddObject hands out ids 0, 1, 2, ... in the order objects are first met (by
// their own record or by a reference to them), through a hash index, not a scan. Reading:
// objects enter under the ids they read, references wait on theirs in any order, and ResolveAll
// gives each waiting reference the object of its id once the pass is complete.
//
// Invariants (CheckInvariants):
//  - entry i, when present, carries id i; the object index maps each indexed object to the
//    lowest id whose entry holds it, and every entry's object is indexed;
//  - every waiting reference has this container as resolver, waits in exactly one entry, and the
//    waiting index maps it to that entry.
//
// Ownership: the container owns its entries, never the objects nor the references. DeleteAll
// and the destructor clear the resolver of every waiting reference, so a reference that
// outlives the container never touches it. Not thread-safe.
#pragma once

#include "vq_exception_aware.h"
#include "vq_map_ptr_to_ptr.h"
#include "vq_object.h"
#include "vq_reference.h"
#include "vq_t_array.h"
#include "vq_t_list.h"

// One entry of the container: the object (none yet while references wait for it), its id and
// the references waiting on that id.
class VqObjectRef : public VqReference {
public:
    VqObjectRef(VqObject* object, ArchiveId id) : VqReference(object) { SetId(id); }

    VqTList<VqReference> waiting{10};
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
    size_t GetWaitingCount() const { return waitingIndex_.GetCount(); }

    const char* CheckInvariants() const;

private:
    VqObjectRef* EntryFor(ArchiveId id); // makes an empty entry when none

    VqTArray<VqObjectRef> entries_{10, 10}; // owned entries by id; slots may be empty
    VqMapPtrToPtr objectIndex_{16};         // object -> lowest id + 1
    VqMapPtrToPtr waitingIndex_{16};        // waiting reference -> its entry
};
