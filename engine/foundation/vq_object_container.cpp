#include "vq_object_container.h"

#include "vq_exception.h"

#include <cstdint>

namespace {
// The smallest growth of the entry table.
constexpr size_t kEntryStep = 10;

void* IdValue(ArchiveId id) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id) + 1);
}

ArchiveId ValueId(void* value) {
    return static_cast<ArchiveId>(reinterpret_cast<uintptr_t>(value) - 1);
}
} // namespace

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

ArchiveId VqObjectContainer::FindOrAddObject(ObjectKey key) {
    auto* object = reinterpret_cast<VqObject*>(key.address);
    // One index lookup finds the object or makes its slot (null until the id is stored).
    void** slot = objectIndex_.GetOrAddSlot(object);
    if (*slot)
        return ValueId(*slot);
    auto id = static_cast<ArchiveId>(entries_.GetSize());
    VqObjectRef* entry = nullptr;
    try {
        if (id > kMaxId)
            throw VqCorruptArchive();
        entry = new VqObjectRef(object, id);
        entries_.PrepareGeometricGrowth(static_cast<size_t>(id), kEntryStep);
        entries_.PutAt(static_cast<size_t>(id), entry);
    } catch (...) {
        objectIndex_.RemoveKey(object);
        delete entry;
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

VqObjectRef* VqObjectContainer::EntryFor(ArchiveId id) {
    if (id > kMaxId)
        throw VqCorruptArchive();
    VqObjectRef* entry = GetEntry(id);
    if (entry)
        return entry;
    entry = new VqObjectRef(nullptr, id);
    try {
        entries_.PrepareGeometricGrowth(static_cast<size_t>(id), kEntryStep);
        entries_.PutAt(static_cast<size_t>(id), entry);
    } catch (...) {
        delete entry;
        throw;
    }
    return entry;
}

void VqObjectContainer::EnterObject(ArchiveId id, VqObject* object) {
    if (id < 0)
        return;
    VqObjectRef* entry = EntryFor(id);
    if (entry->GetObject() || !object)
        return;
    entry->SetObject(object);
    entry->SetId(id);
    // One lookup: a new slot holds null; an object met under several ids keeps the lowest.
    void** slot =
        objectIndex_.GetOrAddSlot(reinterpret_cast<const void*>(object->GetKey().address));
    if (!*slot || ValueId(*slot) > id)
        *slot = IdValue(id);
}

VqObject* VqObjectContainer::Lookup(ArchiveId id) const {
    VqObjectRef* entry = GetEntry(id);
    return entry ? entry->GetObject() : nullptr;
}

void VqObjectContainer::AddWaiting(ArchiveId id, VqReference* reference) {
    if (id < 0 || !reference)
        return;
    VqObjectRef* entry = EntryFor(id);
    // One lookup finds where the reference waits or makes its slot (null when new).
    void** slot = waitingIndex_.GetOrAddSlot(reference);
    if (*slot == entry)
        return;
    if (*slot)
        static_cast<VqObjectRef*>(*slot)->waiting.Remove(reference);
    try {
        entry->waiting.Append(reference);
    } catch (...) {
        waitingIndex_.RemoveKey(reference);
        throw;
    }
    *slot = entry;
    reference->SetResolver(this);
}

void VqObjectContainer::RemoveWaiting(ArchiveId id, VqReference* reference) {
    if (id < 0 || !reference)
        return;
    void* current = nullptr;
    if (!waitingIndex_.Find(reference, &current))
        return;
    static_cast<VqObjectRef*>(current)->waiting.Remove(reference);
    waitingIndex_.RemoveKey(reference);
}

void VqObjectContainer::ResolveAll(int forget) {
    size_t count = entries_.GetSize();
    for (size_t i = 0; i < count; ++i) {
        VqObjectRef* entry = entries_.GetAt(i);
        if (!entry)
            continue;
        VqTListIterator<VqReference> it(entry->waiting);
        for (VqReference* reference = it.First(); reference; reference = it.Next()) {
            reference->Resolve(0);
            if (forget) {
                reference->SetResolver(nullptr);
                waitingIndex_.RemoveKey(reference);
            }
        }
        if (forget)
            entry->waiting.RemoveAll();
    }
}

void VqObjectContainer::DeleteAll() {
    size_t count = entries_.GetSize();
    for (size_t i = 0; i < count; ++i) {
        VqObjectRef* entry = entries_.GetAt(i);
        if (!entry)
            continue;
        VqTListIterator<VqReference> it(entry->waiting);
        for (VqReference* reference = it.First(); reference; reference = it.Next())
            reference->SetResolver(nullptr);
        entry->waiting.RemoveAll();
        delete entry;
    }
    entries_.Resize(0);
    objectIndex_.RemoveAll();
    waitingIndex_.RemoveAll();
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
            ArchiveId indexed = FindObject(object->GetKey());
            if (indexed < 0 || indexed > static_cast<ArchiveId>(i))
                return "an entry's object is not indexed at its lowest id";
        }
        VqTListIterator<VqReference> it(entry->waiting);
        for (VqReference* reference = it.First(); reference; reference = it.Next()) {
            void* indexed = nullptr;
            if (reference->GetResolver() != this)
                return "a waiting reference has another resolver";
            if (!waitingIndex_.Find(reference, &indexed) || indexed != entry)
                return "a waiting reference is not indexed to its entry";
            ++waiting;
        }
    }
    if (waiting != waitingIndex_.GetCount())
        return "the waiting index holds references that wait nowhere";
    return nullptr;
}
