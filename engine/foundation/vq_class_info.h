// The class registry: one static ClassInfo per persistent class, found by its ClassKey.
//
// Invariants (checked by ClassInfo::CheckRegistry):
//  - 64 buckets; a record lies in bucket key.id & 0x3F, in registration order;
//  - every record in a chain is marked linked, and every linked record is in its chain once;
//  - no two records of the registry have equal keys (the first registration wins).
//
// The bucket heads are constant-initialised, so a ClassInfo may register from any unit's static
// initialiser whatever the order of units. Threads: the registry takes no lock; it fills during
// static initialisation and is read on the user-interface thread.
#pragma once

#include "vq_class_key.h"

#include <cstdint>

class VqObject;

// Writes the class version into *version and answers a new object made by the default
// constructor (the caller owns it), or null when out of memory.
using ClassFactory = VqObject* (*)(uint16_t* version);

class ClassInfo {
public:
    static constexpr unsigned kBucketCount = 64;

    // Copies the key and appends this record to its bucket, unless a record with an equal key is
    // registered already: then this one stays unlinked and the first stays in force.
    ClassInfo(const ClassKey& key, ClassFactory factory);
    // Unlinks this very record when it is linked; an unlinked duplicate leaves the registry alone.
    ~ClassInfo();
    ClassInfo(const ClassInfo&) = delete;
    ClassInfo& operator=(const ClassInfo&) = delete;

    const ClassKey& Key() const { return key_; }
    int32_t Id() const { return key_.id; }
    ClassFactory Factory() const { return factory_; }
    bool IsLinked() const { return linked_; }

    // A new object of the class registered under key, or null when none is (or it has no
    // factory, or memory ran out). Ids 0x840 to 0x87F create the engine's media item class
    // 0x1181, so media stored under the generic class come back as the engine's own. The class
    // version goes to *version (0 when nothing was made); version may be null.
    static VqObject* CreateObject(ClassKey key, uint16_t* version);
    // As CreateObject, but null only when no class with a factory is registered under key: a
    // registered class that cannot be made raises VqAllocationException, so a reader never
    // mistakes a refused block for a class it does not know and reads on without the object.
    static VqObject* MakeObject(ClassKey key, uint16_t* version);
    // The record registered under key (no remapping), or null.
    static const ClassInfo* Find(const ClassKey& key);
    // Whether the registry keeps the invariants above.
    static bool CheckRegistry();

private:
    ClassKey key_; // first, so the class identifier is the record's first word
    ClassFactory factory_;
    ClassInfo* next_ = nullptr; // next record of the bucket
    bool linked_ = false;
};
