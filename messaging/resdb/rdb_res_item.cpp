/*
 * Keeps one resource item: a tree of rules, the ID of a reference object, a data part of its own
 * and a flag word. Storing, freeing, reverting and purging pass through these parts and then the
 * persistent base, while reading, writing and allocating start with the base. The item also
 * remembers the last rule chosen for a target, as a counted reference that is good only while
 * gOdbChangeStamp stands still. The end of the code creates items by class number and registers
 * the classes with the object database.
 */
#include "rdb_res_item.h"

#include "odb_app.h"
#include "odb_database.h"
#include "odb_format.h"
#include "odb_meta_class.h"
#include "odb_typed_stream.h"

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");

} // namespace

CVeloResItem::CVeloResItem()
    : fRules(this, kOdbIDListClass, kIDTag, kVeloRuleClass, false, false), fDataPart(this) {
    fReference.fOwner = this;
}

CVeloResItem::~CVeloResItem() {
    forgetChoice();
    dropReference();
    fReference.fOwner = nullptr;
}

// Releases the loaded object but keeps its ID. Callers that must not lose a changed ID refresh
// first.
void CVeloResItem::dropReference() {
    COdbPersist* held = fReference.fPointer;
    fReference.fPointer = nullptr;
    if (held != nullptr)
        held->release();
}

uint32_t CVeloResItem::recordLength(const COdbFormat* format) const {
    // The 4 bytes are fResFlags; the other terms match the parts that writeRecord puts out.
    return COdbPersist::recordLength(format) + OdbIDSize(format) + fRules.treeLength(format) +
           fDataPart.storedLength(format) + 4;
}

bool CVeloResItem::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    fReference.refresh();
    // Each result gets its own variable, because chaining the calls with || would skip the later
    // ones after the first true. The rules and the data part go before the item's own record,
    // which writeRecord fills from them.
    bool rules = fRules.commitTree(stream, force, relocate, deep);
    bool data = fDataPart.commitPart(stream, force, relocate);
    bool base = COdbPersist::commit(stream, force, relocate, deep);
    return rules || data || base;
}

void CVeloResItem::readRecord(COdbTypedStream& stream, OdbTag tag) {
    // The remembered rule and the loaded reference belong to the old contents and must not outlive
    // them.
    forgetChoice();
    dropReference();
    COdbPersist::readRecord(stream, tag);
    // The order of rules, reference ID, data part and flags must stay the same as in writeRecord.
    fRules.readTree(stream);
    fReference.fObjectID = stream.readID(kIDTag);
    fDataPart.readPart(stream);
    fResFlags = stream.readLong(kOdbTagNull);
}

void CVeloResItem::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    fReference.refresh();
    COdbPersist::writeRecord(stream, tag);
    fRules.writeTree(stream);
    stream.writeID(fReference.fObjectID, kIDTag);
    fDataPart.writePart(stream);
    stream.writeLong(fResFlags, kOdbTagNull);
}

void CVeloResItem::dropChild(COdbPersist* child) {
    // A purged rule-list root is forgotten, to be loaded again from its mark.
    if (child != nullptr && child == fRules.fRoot)
        fRules.fRoot = nullptr;
    COdbPersist::dropChild(child);
}

bool CVeloResItem::replaceChild(COdbPersist* oldChild, COdbPersist* newChild) {
    // The base is asked only when the rule tree did not hold the old child.
    return fRules.replaceChild(oldChild, newChild) || COdbPersist::replaceChild(oldChild, newChild);
}

void CVeloResItem::allocateRecord() {
    COdbPersist::allocateRecord();
    fRules.allocateTree();
    fDataPart.allocatePart();
}

void CVeloResItem::freeRecord() {
    forgetChoice();
    fRules.freeTree();
    // Brings the bytes into memory while their stored space still exists, since freePart gives
    // that space up.
    fDataPart.getData();
    fDataPart.freePart();
    COdbPersist::freeRecord();
}

bool CVeloResItem::revert() {
    forgetChoice();
    // As in commit, every step runs whatever the others answer, but here success needs all three.
    bool rules = fRules.revertTree();
    dropReference();
    fReference.fObjectID = 0;
    bool data = fDataPart.forgetPart();
    bool base = COdbPersist::revert();
    return rules && data && base;
}

void CVeloResItem::setID(uint32_t id) {
    // A stored item is taken out of the indexes and put back: its parts keep their space.
    bool stored = fMark != 0;
    // Both calls return the earlier setting, which is put back on either way out, so a hold that
    // was already set stays set.
    bool oldHold = stored ? fRules.setHold(true) : false;
    bool oldKeep = stored ? fDataPart.setKeep(true) : false;
    try {
        COdbPersist::setID(id);
    } catch (...) {
        if (stored) {
            fRules.setHold(oldHold);
            fDataPart.setKeep(oldKeep);
        }
        throw;
    }
    if (stored) {
        fRules.setHold(oldHold);
        fDataPart.setKeep(oldKeep);
    }
}

void CVeloResItem::copyFrom(COdbPersist& other) {
    // The remembered rule was picked from the list that copyTree is about to replace.
    forgetChoice();
    COdbPersist::copyFrom(other);
    auto* source = dynamic_cast<CVeloResItem*>(&other);
    if (source == nullptr)
        return;
    bool differ = fResFlags != source->fResFlags;
    fResFlags = source->fResFlags;
    fRules.copyTree(source->fRules);
    fDataPart.copyPart(source->fDataPart);
    fReference.refresh();
    source->fReference.refresh();
    // A loaded reference object survives only when both IDs are equal and not 0. Two zero IDs drop
    // it without counting as a difference.
    if (source->fReference.fObjectID != fReference.fObjectID || fReference.fObjectID == 0) {
        dropReference();
        differ = differ || fReference.fObjectID != source->fReference.fObjectID;
        fReference.fObjectID = source->fReference.fObjectID;
    }
    if (differ)
        setDirty(2);
}

uint32_t CVeloResItem::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    fRules.resizeTree(oldFormat, newFormat);
    return COdbPersist::resizeRecord(oldFormat, newFormat);
}

// This does more than ask: the rule list or the data part may already have been purged when the
// answer is false.
bool CVeloResItem::isPurgeable(uint32_t needed) {
    // A loaded rule list goes first when it can; refusing every item whose list was ever
    // walked would keep those items, and the rules they remember, in memory for good.
    if (fRules.fRoot != nullptr && !fRules.purgeTree(needed))
        return false;
    if (!fDataPart.purgePart(needed))
        return false;
    return COdbPersist::isPurgeable(needed);
}

bool CVeloResItem::purge(uint32_t& needed) {
    // The remembered rule would otherwise stay held and keep its memory.
    forgetChoice();
    // Saves the reference object's current ID before the pointer goes. If a later step refuses,
    // the item stays with its choice and reference unloaded, and the ID remains.
    fReference.refresh();
    dropReference();
    if (!fRules.purgeTree(needed))
        return false;
    if (!fDataPart.purgePart(needed))
        return false;
    return COdbPersist::purge(needed);
}

// A hit carries a reference of its own, which the caller must release. Null means the caller has
// to search again: no remembered rule, a changed stamp, or any of the three target values being
// different.
CVeloResRule* CVeloResItem::rememberedChoice(const uint32_t target[3]) {
    if (fChoice == nullptr || fChoiceStamp != gOdbChangeStamp || fChoiceTarget[0] != target[0] ||
        fChoiceTarget[1] != target[1] || fChoiceTarget[2] != target[2])
        return nullptr;
    fChoice->reference();
    return fChoice;
}

void CVeloResItem::rememberChoice(CVeloResRule* rule, const uint32_t target[3]) {
    // The new reference is taken before the old one is dropped, because rule may be the very
    // object fChoice holds, perhaps with its last reference. A null rule just clears the memory,
    // so a search that found nothing is not remembered.
    if (rule != nullptr)
        rule->reference();
    forgetChoice();
    fChoice = rule;
    for (int i = 0; i < 3; ++i)
        fChoiceTarget[i] = target[i];
    fChoiceStamp = gOdbChangeStamp;
}

void CVeloResItem::forgetChoice() {
    CVeloResRule* held = fChoice;
    fChoice = nullptr;
    if (held != nullptr)
        held->release();
}

void CVeloResItem::setItemData(const void* bytes, uint32_t length) {
    fDataPart.setData(bytes, length);
    // Adds the one bit and leaves the other flags alone; the item is marked changed even if the
    // bytes are the same.
    fResFlags |= kVeloItemHoldsData;
    setDirty(2);
}

namespace {

template <class T> COdbPersist* Make() {
    return new T();
}

template <int32_t ClassID> void RegisterKind(const char* name) {
    // Kinds are registered with kVeloItemClass as the second argument, where the other record
    // classes pass 1.
    COdbMetaClass::registerClass(ClassID, kVeloItemClass, name, &Make<CVeloKindItem<ClassID>>,
                                 nullptr, kOdbTagNull);
}

} // namespace

// Returns a new object that the caller takes over, or null for a number outside 31 to 42. That
// includes 30, the plain item class, although it is registered below.
CVeloResItem* RdbNewItem(int32_t classID) {
    switch (classID) {
    case 31:
        return new CVeloStringItem();
    case 32:
        return new CVeloBitmapItem();
    case 33:
        return new CVeloGizmoItem();
    case 34:
        return new CVeloArtworkItem();
    case 35:
        return new CVeloIconItem();
    case 36:
        return new CVeloFontDescItem();
    case 37:
        return new CVeloButtonSchemeItem();
    case 38:
        return new CVeloMenuItem();
    case 39:
        return new CVeloGifItem();
    case 40:
        return new CVeloDialogItem();
    case 41:
        return new CVeloValueItem();
    case 42:
        return new CVeloAccelItem();
    default:
        return nullptr;
    }
}

void RdbRegisterRecordClasses() {
    // Called for its effect alone, ahead of the first registration.
    OdbApplication();
    COdbMetaClass::registerClass(kVeloRuleClass, 1, "CVeloResRule", &Make<CVeloResRule>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kVeloDataClass, 1, "CVeloResData", &Make<CVeloResData>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kVeloTargetClass, 1, "CVeloTargetInfo", &Make<CVeloTargetInfo>,
                                 nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kVeloItemClass, 1, "CVeloResItem", &Make<CVeloResItem>, nullptr,
                                 kOdbTagNull);
    // These numbers must agree with the cases in RdbNewItem; a new kind needs an entry in both
    // places.
    RegisterKind<31>("CVeloStringItem");
    RegisterKind<32>("CVeloBitmapItem");
    RegisterKind<33>("CVeloGizmoItem");
    RegisterKind<34>("CVeloArtworkItem");
    RegisterKind<35>("CVeloIconItem");
    RegisterKind<36>("CVeloFontDescItem");
    RegisterKind<37>("CVeloButtonSchemeItem");
    RegisterKind<38>("CVeloMenuItem");
    RegisterKind<39>("CVeloGifItem");
    RegisterKind<40>("CVeloDialogItem");
    RegisterKind<41>("CVeloValueItem");
    RegisterKind<42>("CVeloAccelItem");
}
