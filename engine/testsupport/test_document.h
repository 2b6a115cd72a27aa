// A document for tests and benchmarks (class 0x1FC0: class number 0x7F, version 0, not an
// item). It owns its object container, as documents do: BeginArchive sets it on the archive and
// empties it when storing; Serialize sets and empties it before the base record, so ids start at
// 0 in every pass. Its members are object references (each written as a reference, then the id
// -2), whose objects WriteReferencedObjects hands to the archive. EndArchive after loading
// resolves every waiting reference and forgets the resolvers.
//
// A document that was read owns every object its container held, but those another object read
// with it owns (ownedByAnother: a child item belongs to its parent), and deletes them when
// destroyed, so failed reads leak nothing and free nothing twice. A document built by a test
// owns only its references, never their objects.
#pragma once

#include "vq_archived_document.h"
#include "vq_object.h"
#include "vq_object_container.h"
#include "vq_reference.h"
#include "vq_semaphore.h"
#include "vq_t_list.h"

#include <cstddef>
#include <cstdint>

class TestDocument : public VqObject, public VqArchivedDocument {
public:
    static constexpr int32_t kClassId = 0x1FC0;

    // Instances alive in the process, so tests can show that reads leak nothing.
    static inline int liveCount = 0;
    // Whether object, read with others, belongs to one of them (a child item to its parent), so
    // that the document must not free it itself; null: none does. Set by test programs that
    // read item models; asked only while every object of the read is alive.
    static inline bool (*ownedByAnother)(const VqObject* object) = nullptr;

    TestDocument();
    TestDocument(const TestDocument&) = delete;
    TestDocument& operator=(const TestDocument&) = delete;
    ~TestDocument() override;

    // A new empty document (members are not copied); null when out of memory.
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    void BeginArchive(VqArchive& archive) override;
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    void EndArchive(VqArchive& archive) override;
    void Serialize(VqArchive& archive, uint32_t version) override;
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    void WriteReferencedObjects(VqArchive& archive) override;

    VqObject& AsObject() override { return *this; }
    uint16_t GetStoredVersion() const override { return storedVersion_; }
    void SetStoredVersion(uint16_t version) override { storedVersion_ = version; }
    VqSemaphore& GetWriteLock() override { return writeLock_; }

    // Appends a reference to object (not owned).
    void AddMember(VqObject* object);
    size_t GetMemberCount() const { return members_.GetCount(); }
    // The object of member i (null when unresolved or out of range).
    VqObject* GetMember(size_t i) const;
    VqObjectContainer& GetContainer() { return container_; }
    // Whether this document was read (and so owns what its container held).
    bool WasRead() const { return wasRead_; }
    // Objects this document owns, itself excluded.
    size_t GetOwnedCount() const { return owned_.GetCount(); }

private:
    // Moves every object the container holds (but this document) into owned_, once; on a
    // refused list node owned_ stays empty.
    void TakeContainerObjects();
    // The object of entry id when that is the lowest entry holding it and it is not this
    // document; else null.
    VqObject* HeldOnce(size_t id) const;

    VqObjectContainer container_;
    VqTList<VqObjRef> members_{10}; // owned references
    VqTList<VqObject> owned_{16};   // objects owned after reading
    VqSemaphore writeLock_;
    uint16_t storedVersion_ = 0;
    bool wasRead_ = false;
    bool taken_ = false; // owned_ holds the container's objects
};
