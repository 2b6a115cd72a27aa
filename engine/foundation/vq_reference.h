// References between persistent objects. In memory a reference holds its object; in an archive
// it is the object's ArchiveId, and a reference read from an archive waits in the archive's
// object container on that id until the container resolves it.
//
// A reference never owns its object. While it waits in a container (its resolver) the container
// must outlive it, or clear the resolver first (VqObjectContainer::DeleteAll and the container's
// destructor do). Not thread-safe.
#pragma once

#include "vq_engine_allocation.h"

#include <cstdint>

class VqObject;
class VqObjectContainer;
class VqObjectRef;
class VqStream;
class VqWaitingReferences;

// The number of an object within one archive pass; -1: none. -2 is also ignored by containers.
using ArchiveId = int32_t;
constexpr ArchiveId kNoArchiveId = -1;
constexpr ArchiveId kEndOfReferences = -2;

class VqReference {
public:
    VQ_ENGINE_ALLOCATION()

    // Holds object (may be null), id -1, no resolver.
    explicit VqReference(VqObject* object = nullptr) : object_(object) {}
    VqReference(const VqReference&) = delete;
    VqReference& operator=(const VqReference&) = delete;
    // Leaves the resolver's waiting list.
    virtual ~VqReference();

    // Leaves the resolver's waiting list, forgets the resolver and holds object; a null object
    // also resets the id to -1.
    void SetObject(VqObject* object);
    // Without an object and with a resolver: asks it for the object of the id and keeps a
    // non-null answer. Still without an object and must set: VqReferenceException.
    void Resolve(int must);
    void SetId(ArchiveId id) { id_ = id; }

    VqObject* GetObject() const { return object_; }
    ArchiveId GetId() const { return id_; }
    VqObjectContainer* GetResolver() const { return resolver_; }

    // Leaves the resolver's waiting list and forgets the resolver.
    void LeaveResolver();
    // Sets the resolver without touching any waiting list (the container calls it).
    void SetResolver(VqObjectContainer* resolver) { resolver_ = resolver; }

private:
    friend class VqObjectContainer;
    friend class VqWaitingReferences;

    VqObject* object_;
    ArchiveId id_ = kNoArchiveId;
    VqObjectContainer* resolver_ = nullptr;
    // While the reference waits in a container: the entry it waits in and its neighbours in
    // that entry's list, so that waiting, leaving and resolving take no look-up and no memory.
    VqObjectRef* waitEntry_ = nullptr;
    VqReference* waitPrevious_ = nullptr;
    VqReference* waitNext_ = nullptr;
};

// A reference typed to a class T (a VqObject subclass, complete where the reference is used).
template <class T> class VqTRef : public VqReference {
public:
    explicit VqTRef(T* object = nullptr) : VqReference(static_cast<VqObject*>(object)) {}
    T* Get() const { return static_cast<T*>(GetObject()); }
    void Set(T* object) { SetObject(object); }
};

using VqObjRef = VqTRef<VqObject>;

// A reference to a stream.
class VqStreamRef : public VqTRef<VqStream> {
public:
    using VqTRef<VqStream>::VqTRef;
};
