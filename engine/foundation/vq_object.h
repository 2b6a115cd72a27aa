// The base of every persistent class of the engine.
//
// A VqObject carries its persist mode, which holds for one archive pass: 0 undetermined (the
// archive decides), 1 and 2 the object record carries the body, 3 it carries none. Every other
// value makes the object record fail. The mode returns to 0 in ResolveAfterLoad and EndArchive.
//
// The virtual operations are declared in their documented slot order; subclasses (items,
// streams) add theirs behind them, so the order must not change.
//
// Threads: objects belong to the thread that uses them; nothing here locks.
#pragma once

#include "vq_class_key.h"
#include "vq_exception_aware.h"

#include <cstdint>

// The Windows headers define GetClassInfo as a macro; a unit that includes them after this
// header gets a compile error on every use of the slot rather than a silently renamed one.
#ifdef GetClassInfo
#undef GetClassInfo
#endif

class ClassInfo;
class VqArchive;

// The identity of a live object in archive tables and object directories: its own address.
struct ObjectKey {
    uintptr_t address = 0;

    friend bool operator==(const ObjectKey&, const ObjectKey&) = default;
};
static_assert(sizeof(ObjectKey) == sizeof(void*), "an object key is one pointer-sized word");

class VqObject : public VqExceptionAware {
public:
    enum PersistMode : int32_t {
        kPersistUndetermined = 0,
        kPersistBody = 1,
        kPersistBodyAlt = 2,
        kPersistNoBody = 3,
    };

    VqObject() = default;
    // A copy takes the persist mode of its source; assignment copies nothing.
    VqObject(const VqObject& other) : persistMode_(other.persistMode_) {}
    VqObject& operator=(const VqObject&) { return *this; }

    // Slot 0.
    ~VqObject() override = default;
    // Slot 1: a new object of the same class made by its copy constructor; the caller owns it.
    // Null when out of memory.
    virtual VqObject* Clone() const = 0;
    // Slot 2: the class's static registry record.
    virtual const ClassInfo& GetClassInfo() const = 0;
    // Slot 3: the key this object was read under; id 0 except in placeholders of unknown classes.
    virtual ClassKey GetStoredClassKey() const;
    // Slot 4.
    virtual int32_t GetPersistMode() const;
    // Slot 5: the object's own mode when it is not 0 or the archive is loading; otherwise the
    // archive kind's default (kind 0 gives 1, kind 1 gives 2, any other 0).
    virtual int32_t ResolvePersistMode(VqArchive& archive);
    // Slot 6: nothing here.
    virtual void BeginArchive(VqArchive& archive);
    // Slot 7: sets the persist mode to 0.
    virtual void ResolveAfterLoad(VqArchive& archive);
    // Slot 8: the body of the object record (persist modes 1 and 2). VqObject's own version does
    // nothing; subclasses call it first.
    virtual void SerializeBody(VqArchive& archive, uint32_t version) = 0;
    // Slot 9: sets the persist mode to 0.
    virtual void EndArchive(VqArchive& archive);
    // Slot 10: the base record: persist mode, members, a 0 terminator (a bad terminator raises
    // VqException).
    virtual void Serialize(VqArchive& archive, uint32_t version);
    // Slot 11: nothing here.
    virtual void SerializeMembers(VqArchive& archive, uint32_t version);
    // Slot 12: nothing here.
    virtual void WriteReferencedObjects(VqArchive& archive);
    // Slot 13: a stream this object uses has changed; change is the caller's record, passed on
    // unchanged (usually the stream itself). Nothing here.
    virtual void OnStreamChanged(void* change);

    // The identity of this object while it lives.
    ObjectKey GetKey() const { return ObjectKey{reinterpret_cast<uintptr_t>(this)}; }

    // The archive pass stores the mode it read or resolved here.
    void SetPersistMode(int32_t mode) { persistMode_ = mode; }

private:
    int32_t persistMode_ = kPersistUndetermined;
};
