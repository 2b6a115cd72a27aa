// The stored records of a resource database besides the items: the target record (class 29),
// the bytes of one variant (class 27, a blob) and a rule naming a variant (class 26). Plain
// persistent classes of the object database kit; no windows.h.
//
// Stored records (after the persistent base's flags and version; numbers big-endian):
//   CVeloTargetInfo: five longs.
//   CVeloResData:    the blob part (mark, length), then the extra value as a long.
//   CVeloResRule:    target values 1-3 and the rule value as longs, then the data ID.
//
// A rule's data ID follows its loaded data object: before the rule is written, copied or
// purged, a loaded object whose ID differs from the stored one gives the stored ID its value
// and marks the rule changed (ObjectRef::refresh).
//
// Lock counts: a data object's bytes are pinned in memory (the blob part's keep flag) while
// its lock count is above 0, so the memory budget never frees bytes that a caller holds.
//
// Ownership: objects are counted (reference/release) and live in the kit's object memory.
// One thread.
#ifndef RDB_RECORDS_H
#define RDB_RECORDS_H

#include "odb_blob.h"
#include "odb_object_ref.h"
#include "odb_persist.h"

#include <cstdint>

constexpr int32_t kVeloRuleClass = 26;
constexpr int32_t kVeloDataClass = 27;
constexpr int32_t kVeloTargetClass = 29;
constexpr int32_t kVeloItemClass = 30;
constexpr int32_t kVeloFirstKindClass = 31;
constexpr int32_t kVeloLastKindClass = 42;

// Counts the locks on one blob part and keeps its bytes pinned while any is held.
class RdbBlobPin {
public:
    RdbBlobPin() = default;
    RdbBlobPin(const RdbBlobPin&) = delete;
    RdbBlobPin& operator=(const RdbBlobPin&) = delete;

    // Sets the keep flag before the first lock takes the bytes.
    void lock(COdbBlobPart& part);
    // Clears the keep flag when the last lock goes; an unlock without a lock does nothing.
    void unlock(COdbBlobPart& part);
    uint32_t count() const { return fLocks; }

private:
    uint32_t fLocks = 0;
};

class CVeloTargetInfo : public COdbPersist {
public:
    CVeloTargetInfo() = default;
    ~CVeloTargetInfo() override = default;

    int32_t classID() const override { return kVeloTargetClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void copyFrom(COdbPersist& other) override;

    uint32_t fValues[5] = {}; // the first two steer the lookup target; the rest are kept only
};

class CVeloResData : public COdbBlob {
public:
    CVeloResData() = default;
    ~CVeloResData() override = default;

    int32_t classID() const override { return kVeloDataClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void copyFrom(COdbPersist& other) override;

    // The variant's bytes (read on demand; null when there are none) and their count.
    const uint8_t* data() { return fPart.getData(); }
    uint32_t size() const { return fPart.length(); }

    uint32_t fExtra = 0; // stored and copied only
    RdbBlobPin fPin;
};

class CVeloResRule : public COdbPersist {
public:
    CVeloResRule();
    // Lets go of the loaded data object.
    ~CVeloResRule() override;

    int32_t classID() const override { return kVeloRuleClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    // Clears the loaded data object, then reads the record.
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void allocateRecord() override;
    void freeRecord() override;
    // Drops the data object, sets the data ID to 0, then reads the stored record again.
    bool revert() override;
    void copyFrom(COdbPersist& other) override;
    // Refuses while other holders (a lookup record) rely on the loaded data object.
    bool purge(uint32_t& needed) override;

    // The data object: the loaded one, else (class 27, data ID) found in the rule's database
    // (or the current one) and kept. Null when the ID is 0, nothing is found, or what is found
    // is not a data object. The rule keeps the reference; kit errors pass.
    CVeloResData* loadData();
    uint32_t dataID() const { return fData.fObjectID; }
    // Takes data (counted) as the rule's variant and its ID; a stored rule whose data ID
    // changes is marked changed.
    void setData(CVeloResData* data);

    uint32_t fTarget[3] = {}; // 0 matches any lookup value
    uint32_t fRuleValue = 0;  // stored and copied only
    ObjectRef fData;          // data ID and loaded data object; owner is the rule

private:
    void dropData(); // releases the loaded object without touching the ID
};

#endif
