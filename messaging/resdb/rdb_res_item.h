// CVeloResItem (class 30) and its twelve kinds (classes 31-42): a resource found by (class id,
// resource id). An item either holds its own bytes (flags bit 0) or a list of rules (class 26)
// naming the variants. Plain persistent classes of the object database kit; no windows.h.
//
// Stored record (after the persistent base's flags and version; big-endian):
//   rule list part (count, root mark, node class 11, key tag "ID  ", member class 26, the
//   insertion-order and duplicates flags, location ID) | reference ID | data part (mark,
//   length) | flags (long).
//
// The reference ID follows its loaded object as a rule's data ID does (ObjectRef::refresh),
// before writing, in copyFrom and before purging; the library never loads that object.
// CVeloResItem answers class id 1 (the persistent base's); each kind answers its own id.
//
// Ownership: counted objects in the kit's object memory. An item holds one reference to the
// rule it remembers as its last choice; purging, reverting, re-reading, copying or freeing the
// item lets go of it, so remembered rules never outlive their item in memory. One thread.
#ifndef RDB_RES_ITEM_H
#define RDB_RES_ITEM_H

#include "odb_blob.h"
#include "odb_object_ref.h"
#include "odb_part.h"
#include "rdb_records.h"

#include <cstdint>

constexpr uint32_t kVeloItemHoldsData = 1u << 0;

class CVeloResItem : public COdbPersist {
public:
    CVeloResItem();
    // Lets go of the referenced object; the parts free their own memory.
    ~CVeloResItem() override;

    uint32_t recordLength(const COdbFormat* format) const override;
    // Rule list, data part and base; answers whether any of them moved.
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    void dropChild(COdbPersist* child) override;
    bool replaceChild(COdbPersist* oldChild, COdbPersist* newChild) override;
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    void setID(uint32_t id) override;
    void copyFrom(COdbPersist& other) override;
    uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) override;
    bool isPurgeable(uint32_t needed) override;
    bool purge(uint32_t& needed) override;

    bool holdsData() const { return fResFlags & kVeloItemHoldsData; }
    // The item's own bytes (read on demand; null when none) and their count.
    const uint8_t* itemData() { return fDataPart.getData(); }
    uint32_t itemSize() const { return fDataPart.length(); }
    // Installs a copy of the bytes and sets flags bit 0.
    void setItemData(const void* bytes, uint32_t length);
    // Enters the rule in the rule list (the rule gets an ID in the item's database when it
    // has none).
    void addRule(CVeloResRule* rule) { fRules.addMember(rule); }

    // The rule that RdbChoose last chose for target (one reference for the caller), or null
    // when none is remembered or something changed since (gOdbChangeStamp).
    CVeloResRule* rememberedChoice(const uint32_t target[3]);
    // Remembers rule (counted) as the choice for target at the current change stamp.
    void rememberChoice(CVeloResRule* rule, const uint32_t target[3]);
    // Lets go of the remembered choice.
    void forgetChoice();

    ObjectRef fReference;   // reference ID and object; owner is the item
    COdbPart fRules;        // tree of node class 11, key "ID  ", member class 26
    COdbBlobPart fDataPart; // the own bytes when flags bit 0 is set
    uint32_t fResFlags = 0; // bit 0: the item holds its data itself
    RdbBlobPin fPin;        // locks on the data part

private:
    void dropReference();

    CVeloResRule* fChoice = nullptr; // counted; see rememberedChoice
    uint32_t fChoiceTarget[3] = {};
    uint64_t fChoiceStamp = 0;
};

// The item kinds: nothing but their class id.
template <int32_t ClassID> class CVeloKindItem : public CVeloResItem {
public:
    CVeloKindItem() = default;
    ~CVeloKindItem() override = default;
    int32_t classID() const override { return ClassID; }
};

using CVeloStringItem = CVeloKindItem<31>;
using CVeloBitmapItem = CVeloKindItem<32>;
using CVeloGizmoItem = CVeloKindItem<33>;
using CVeloArtworkItem = CVeloKindItem<34>;
using CVeloIconItem = CVeloKindItem<35>;
using CVeloFontDescItem = CVeloKindItem<36>;
using CVeloButtonSchemeItem = CVeloKindItem<37>;
using CVeloMenuItem = CVeloKindItem<38>;
using CVeloGifItem = CVeloKindItem<39>;
using CVeloDialogItem = CVeloKindItem<40>;
using CVeloValueItem = CVeloKindItem<41>;
using CVeloAccelItem = CVeloKindItem<42>;

// A new empty item of kind classID (31-42), with one reference for the caller; null for any
// other id.
CVeloResItem* RdbNewItem(int32_t classID);

// Registers classes 26, 27, 29, 30 and 31-42 with the kit's class registry (the kit's
// application object first). Safe to call again.
void RdbRegisterRecordClasses();

#endif
