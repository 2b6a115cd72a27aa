// Finding a resource and choosing its variant: Lookup fills an RdbLookupRecord with the bytes
// of (class id, resource id), either the item's own bytes (flags bit 0) or those of the rule
// that fits the lookup target best (Choose, by Score). No windows.h.
//
// Score(rule, t) sums, for each of the three values, 3 when the rule's value equals the
// target's (both 0 included), 1 when they differ and one of them is 0; any other difference
// rejects the rule (0). Choose keeps the first rule with the highest positive score, in the
// rule list's order.
//
// Ownership: a record holds one reference to its item and to its chosen rule, and, while it
// pins the bytes (RDBLock), a lock on the blob part that holds them (and, for a rule's
// variant, a reference to its data object). Kit errors pass.
// One thread.
#ifndef RDB_LOOKUP_H
#define RDB_LOOKUP_H

#include <cstdint>

class COdbDatabase;
class CVeloResData;
class CVeloResItem;
class CVeloResRule;

struct RdbTarget {
    uint32_t t1 = 0, t2 = 0, t3 = 0;
};

class RdbLookupRecord {
public:
    // Copies the target; holds nothing.
    explicit RdbLookupRecord(RdbTarget target) : fTarget(target) {}
    // Releases what it holds (unpin, rule, item).
    ~RdbLookupRecord() { release(); }
    RdbLookupRecord(const RdbLookupRecord&) = delete;
    RdbLookupRecord& operator=(const RdbLookupRecord&) = delete;

    // Lets go of the pin, the rule, then the item; size and data become 0.
    void release();
    // Locks the blob part that holds data so the memory budget keeps the bytes until release.
    // Requires a successful lookup.
    void pin();

    CVeloResItem* item() const { return fItem; }
    CVeloResRule* rule() const { return fRule; }
    const uint8_t* data() const { return fData; }
    uint32_t size() const { return fSize; }
    RdbTarget target() const { return fTarget; }
    bool pinned() const { return fPinned; }

private:
    friend bool RdbLookup(RdbLookupRecord&, COdbDatabase*, int32_t, uint32_t);

    CVeloResItem* fItem = nullptr; // counted
    CVeloResRule* fRule = nullptr; // counted; null when the item holds its own bytes
    uint32_t fSize = 0;
    const uint8_t* fData = nullptr;
    RdbTarget fTarget;
    bool fPinned = false;
    CVeloResData* fPinnedData = nullptr; // counted while a rule's data object is pinned
};

// 0 (rejected) or 3 to 9.
uint32_t RdbScore(const CVeloResRule& rule, RdbTarget target);
// The best rule of the item's list with one reference for the caller, or null. The item
// remembers the choice for the target until anything announces a change (gOdbChangeStamp),
// so a warm lookup does not walk the list again. Kit errors pass.
CVeloResRule* RdbChoose(CVeloResItem& item, RdbTarget target);
// Fills the record for (classID, id) in db (null: the current database). False, with the
// record empty, for id 0, no database, no item of that class and id, no acceptable rule or a
// rule without data. An object of that class that is not a resource item counts as none.
bool RdbLookup(RdbLookupRecord& record, COdbDatabase* db, int32_t classID, uint32_t id);

#endif
