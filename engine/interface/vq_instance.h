// VqInstance: the process-wide object instance that writes and reads object records by class
// identifier.
//
// An object record is the class identifier (variable-length integer, bias -16; 8 key bytes
// follow only for identifiers 0 to 3), the object's base record and, for persist modes 1 and 2,
// its body. Storing passes the object the version word ((id >> 18) << 16) | ((id >> 2) & 0xF);
// loading passes the 16-bit class version its factory reports.
//
// Making an instance makes it current; destroying the current one leaves none. Virtual
// operations in slot order: destructor, WriteObjectRecord, CreateObject, CreateUnknown,
// ReadObjectRecord, ReadObjectBody. Threads: records are written and read on one thread.
#pragma once

#include "vq_archive.h"
#include "vq_class_key.h"

#include <cstdint>

class VqObject;

class VqInstance : public VqObjectRecords {
public:
    VqInstance();
    ~VqInstance() override;

    // The current object instance when it is a VqInstance, else null.
    static VqInstance* Current();

    // The version word an object receives when it is stored.
    static uint32_t StoredVersionWord(int32_t classId);

    // Slot 1: null writes nothing. Persist modes other than 1, 2 and 3 raise
    // VqArchiveException (after the base record was written).
    void WriteObjectRecord(VqArchive& archive, VqObject* object) override;
    // Slot 2: object already set: nothing. Else a new object of the key's class through the
    // registry (its version into version), or CreateUnknown when the class is not registered.
    // A registered class that memory cannot hold raises VqAllocationException.
    virtual void CreateObject(VqObject*& object, const ClassKey& key, uint16_t& version);
    // Slot 3: the placeholder for an unregistered class; none here.
    virtual VqObject* CreateUnknown(const ClassKey& key);
    // Slot 4: object starts null; reads the class key, creates the object and reads its body.
    // A failure leaves the partial object in object (the caller owns it).
    void ReadObjectRecord(VqArchive& archive, VqObject*& object) override;
    // Slot 5: null reads nothing. The base record, then the body for persist modes 1 and 2;
    // other modes than 1, 2 and 3 raise VqCorruptArchive.
    virtual void ReadObjectBody(VqArchive& archive, VqObject* object, uint16_t version);
};
