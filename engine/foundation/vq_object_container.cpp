/*
 * Keeps a table of entries by id and a hash index from object address back to id. Writing goes
 * through the index and appends at the table's end. Reading goes through EntryFor, which makes the
 * entry for whichever comes first, the object or a reference waiting on it, and ResolveAll later
 * walks the table to settle the references. Steps that can raise come before the changes that
 * depend on them, or are undone, so table, index and waiting count keep agreeing.
 */
#include "vq_object_container.h"

#include "vq_exception.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace {
// The smallest growth of the entry table.
constexpr size_t kEntryStep = 10;

// Shifted by one because a new index slot holds null: id 0 is stored as 1 and id 4 as 5, so no
// valid id looks like an empty slot.
void* IdValue(ArchiveId id) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id) + 1);
}

ArchiveId ValueId(void* value) {
    return static_cast<ArchiveId>(reinterpret_cast<uintptr_t>(value) - 1);
}

} // namespace

// The reference must not be in a list already, since its links are overwritten. Only the list's
// own count changes here; the caller adjusts the container's waitingCount_.
void VqWaitingReferences::Append(VqReference* reference, VqObjectRef* entry) {
    reference->waitEntry_ = entry;
    reference->waitPrevious_ = tail_;
    reference->waitNext_ = nullptr;
    if (tail_)
        tail_->waitNext_ = reference;
    else
        head_ = reference;
    tail_ = reference;
    ++count_;
}

// A missing neighbour means the reference was head or tail, so that end moves instead. The
// resolver is left as it was.
void VqWaitingReferences::Unlink(VqReference* reference) {
    if (reference->waitPrevious_)
        reference->waitPrevious_->waitNext_ = reference->waitNext_;
    else
        head_ = reference->waitNext_;
    if (reference->waitNext_)
        reference->waitNext_->waitPrevious_ = reference->waitPrevious_;
    else
        tail_ = reference->waitPrevious_;
    reference->waitEntry_ = nullptr;
    reference->waitPrevious_ = reference->waitNext_ = nullptr;
    --count_;
}

VqObjectContainer::VqObjectContainer() = default;

VqObjectContainer::~VqObjectContainer() {
    DeleteAll();
}

ArchiveId VqObjectContainer::FindObject(ObjectKey key) const {
    void* value = nullptr;
    if (!objectIndex_.Find(reinterpret_cast<const void*>(key.address), &value))
        return kNoArchiveId;
    return ValueId(value);
}

bool VqObjectContainer::Holds(const VqObject* object) const {
    if (!object)
        return false;
    ArchiveId id = FindObject(object->GetKey());
    return id >= 0 && Lookup(id) == object;
}

// Builds the entry in place in a pool slot. The back pointer lets the static StopWaiting find the
// right container's count from the reference alone.
VqObjectRef* VqObjectContainer::NewEntry(VqObject* object, ArchiveId id) {
    EntrySlot* slot = slots_.Take();
    auto* entry = new (static_cast<void*>(slot->storage)) VqObjectRef(object, id);
    entry->waiting.container_ = this;
    return entry;
}

// The destructor runs before Give, which writes the free link into the slot.
void VqObjectContainer::FreeEntry(VqObjectRef* entry) {
    entry->~VqObjectRef();
    // The storage is the slot's second member; the slot starts one link before it.
    auto* slot = reinterpret_cast<EntrySlot*>(reinterpret_cast<unsigned char*>(entry) -
                                              offsetof(EntrySlot, storage));
    slots_.Give(slot);
}

ArchiveId VqObjectContainer::FindOrAddObject(ObjectKey key) {
    auto* object = reinterpret_cast<VqObject*>(key.address);
    // One index lookup finds the object or makes its slot (null until the id is stored).
    void** slot = objectIndex_.GetOrAddSlot(object);
    if (*slot)
        return ValueId(*slot);
    // The new id is the table's size: with entries 0 to 6 present, the next object gets 7.
    auto id = static_cast<ArchiveId>(entries_.GetSize());
    VqObjectRef* entry = nullptr;
    try {
        if (id > kMaxId)
            throw VqCorruptArchive();
        entries_.PrepareGeometricGrowth(static_cast<size_t>(id), kEntryStep);
        entry = NewEntry(object, id);
        entries_.PutAt(static_cast<size_t>(id), entry);
    } catch (...) {
        // The index slot was made before the entry. Left behind, it would list an object that no
        // entry holds.
        objectIndex_.RemoveKey(object);
        if (entry)
            FreeEntry(entry);
        throw;
    }
    *slot = IdValue(id);
    return id;
}

VqObjectRef* VqObjectContainer::GetEntry(ArchiveId id) const {
    if (id < 0)
        return nullptr;
    return entries_.GetAt(static_cast<size_t>(id));
}

// Callers have turned negative ids away already. The limit is checked before the table grows, so
// an oversized id from an archive cannot ask for a huge table.
VqObjectRef* VqObjectContainer::EntryFor(ArchiveId id) {
    if (id > kMaxId)
        throw VqCorruptArchive();
    VqObjectRef* entry = GetEntry(id);
    if (entry)
        return entry;
    // The table grows first: a refused table then leaves no entry to give back.
    entries_.PrepareGeometricGrowth(static_cast<size_t>(id), kEntryStep);
    entry = NewEntry(nullptr, id);
    try {
        entries_.PutAt(static_cast<size_t>(id), entry);
    } catch (...) {
        FreeEntry(entry);
        throw;
    }
    return entry;
}

// A null object still leaves an empty entry at id, so the table may grow even though nothing is
// entered.
void VqObjectContainer::EnterObject(ArchiveId id, VqObject* object) {
    if (id < 0)
        return;
    VqObjectRef* entry = EntryFor(id);
    if (entry->GetObject() || !object)
        return;
    // Indexed first: a refused index entry leaves the entry empty, never holding an object
    // that the index does not know. One lookup: a new slot holds null; an object met under
    // several ids keeps the lowest.
    void** slot =
        objectIndex_.GetOrAddSlot(reinterpret_cast<const void*>(object->GetKey().address));
    // An object entered at 5 and then at 3 has its slot go from 6 to 4; entering it again at 8
    // changes nothing.
    if (!*slot || ValueId(*slot) > id)
        *slot = IdValue(id);
    entry->SetObject(object);
    entry->SetId(id);
}

VqObject* VqObjectContainer::Lookup(ArchiveId id) const {
    VqObjectRef* entry = GetEntry(id);
    return entry ? entry->GetObject() : nullptr;
}

// The reference must be waiting. The list is fetched first because Unlink clears waitEntry_, and
// the count lowered is that of the container owning the list, which may differ from the one now
// taking the reference.
void VqObjectContainer::StopWaiting(VqReference& reference) {
    VqWaitingReferences& list = reference.waitEntry_->waiting;
    list.Unlink(&reference);
    --list.container_->waitingCount_;
}

void VqObjectContainer::AddWaiting(ArchiveId id, VqReference* reference) {
    if (id < 0 || !reference)
        return;
    // Done before the old wait is touched: if this raises, the reference keeps waiting where it
    // was. Waiting again on the same entry returns below and keeps its place in the order.
    VqObjectRef* entry = EntryFor(id);
    if (reference->waitEntry_ == entry)
        return;
    // A reference waits in one list at a time: in this container's or another's, it moves.
    if (reference->waitEntry_)
        StopWaiting(*reference);
    entry->waiting.Append(reference, entry);
    ++waitingCount_;
    reference->SetResolver(this);
}

// The list is found through the reference itself; id only filters out negative values. References
// waiting in another container are left alone.
void VqObjectContainer::RemoveWaiting(ArchiveId id, VqReference* reference) {
    if (id < 0 || !reference || !reference->waitEntry_ ||
        reference->waitEntry_->waiting.container_ != this)
        return;
    StopWaiting(*reference);
}

// Without forget the references stay linked and counted, so a later call resolves them again.
void VqObjectContainer::ResolveAll(int forget) {
    size_t count = entries_.GetSize();
    for (size_t i = 0; i < count; ++i) {
        VqObjectRef* entry = entries_.GetAt(i);
        if (!entry)
            continue;
        for (VqReference* reference = entry->waiting.head_; reference;) {
            // Read before the links are cleared below, or the walk would stop after the first
            // reference.
            VqReference* next = reference->waitNext_;
            reference->Resolve(0);
            if (forget) {
                reference->SetResolver(nullptr);
                reference->waitEntry_ = nullptr;
                reference->waitPrevious_ = reference->waitNext_ = nullptr;
            }
            reference = next;
        }
        if (forget) {
            // The references were detached one by one without Unlink, so the whole list is taken
            // off the total at once, before Clear sets its count to 0.
            waitingCount_ -= entry->waiting.count_;
            entry->waiting.Clear();
        }
    }
}

// References are detached before their entry is destroyed, and entries are destroyed before the
// pool frees its blocks, because FreeEntry still writes into them. Afterwards the container is
// empty and numbering starts at 0 again.
void VqObjectContainer::DeleteAll() {
    size_t count = entries_.GetSize();
    for (size_t i = 0; i < count; ++i) {
        VqObjectRef* entry = entries_.GetAt(i);
        if (!entry)
            continue;
        for (VqReference* reference = entry->waiting.head_; reference;) {
            VqReference* next = reference->waitNext_;
            reference->SetResolver(nullptr);
            reference->waitEntry_ = nullptr;
            reference->waitPrevious_ = reference->waitNext_ = nullptr;
            reference = next;
        }
        entry->waiting.Clear();
        FreeEntry(entry);
    }
    waitingCount_ = 0;
    entries_.Resize(0);
    objectIndex_.RemoveAll();
    slots_.FreeAll();
}

const char* VqObjectContainer::CheckInvariants() const {
    size_t count = entries_.GetSize();
    size_t waiting = 0;
    for (size_t i = 0; i < count; ++i) {
        VqObjectRef* entry = entries_.GetAt(i);
        if (!entry)
            continue;
        if (entry->GetId() != static_cast<ArchiveId>(i))
            return "an entry carries another id";
        if (VqObject* object = entry->GetObject()) {
            // An index id above i means a lower holder was missed: an object held by entries 3 and
            // 7 but indexed at 7 fails at i = 3.
            ArchiveId indexed = FindObject(object->GetKey());
            if (indexed < 0 || indexed > static_cast<ArchiveId>(i))
                return "an entry's object is not indexed at its lowest id";
        }
        const VqWaitingReferences& list = entry->waiting;
        if (list.container_ != this)
            return "an entry's list names another container";
        size_t inList = 0;
        const VqReference* previous = nullptr;
        for (const VqReference* reference = list.head_; reference;
             reference = reference->waitNext_) {
            // Also ends the walk when damaged links form a loop.
            if (++inList > waitingCount_)
                return "a waiting list is longer than the waiting count";
            if (reference->GetResolver() != this)
                return "a waiting reference has another resolver";
            if (reference->waitEntry_ != entry)
                return "a waiting reference names another entry";
            if (reference->waitPrevious_ != previous)
                return "a waiting list's links disagree";
            previous = reference;
        }
        // After the walk previous is the last reference met, or null for an empty list, which must
        // match the tail.
        if (previous != list.tail_ || inList != list.count_)
            return "a waiting list's tail or count is wrong";
        waiting += inList;
    }
    if (waiting != waitingCount_)
        return "the waiting count differs from the references in the lists";
    return nullptr;
}
