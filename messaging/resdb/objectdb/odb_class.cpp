/*
 * Keeps nodes whose entries each describe one class: an object count, a subclass list and up to
 * six index roots. Children are stored as marks and cached as nodes once subclassList or indexRoot
 * has loaded them. A child's record can move, so commit, resizeRecord and replaceChild carry its
 * new mark back into the entry before this node's own record is dealt with. Most work on a child
 * runs under guards that set globals naming its class and index. Cached children point back
 * through fParent, so code that moves or drops entries has to mend those links.
 */
#include "odb_class.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_typed_stream.h"

uint32_t OdbReadMark(COdbTypedStream& stream, OdbTag tag);
void OdbWriteMark(COdbTypedStream& stream, uint32_t value, OdbTag tag);
void OdbCheckStoredMark(uint32_t mark);

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");
constexpr int32_t kSubclassListClass = 4;

uint32_t Version(const COdbFormat* format) {
    return format != nullptr ? format->fFormatVersion : kOdbNewDatabaseVersion;
}
uint32_t TagSize(const COdbFormat* format) {
    return format != nullptr ? format->fTagSize : 4;
}
// The result lies between 1 and kOdbMaxClassesPerNode even when the format holds 0 or a larger
// number, so readers can use it as a bound on the entries.
int32_t ClassesPerNode(const COdbFormat* format) {
    int32_t n = format != nullptr ? format->fClassesPerNode : kOdbMaxClassesPerNode;
    return n < 1 || n > kOdbMaxClassesPerNode ? kOdbMaxClassesPerNode : n;
}
// A missing format gives 4, but a value out of range gives kOdbMaxDescriptors, so the result can
// bound loops over fDescriptors.
int32_t IndexesPerClass(const COdbFormat* format) {
    int32_t n = format != nullptr ? format->fIndexesPerClass : 4;
    return n < 1 || n > kOdbMaxDescriptors ? kOdbMaxDescriptors : n;
}

// Sets the globals that the node code of one child reads, for the guard's lifetime.
struct ChildContext {
    OdbValueGuard<int32_t> cls, indexClass;
    OdbValueGuard<OdbTag> key;
    ChildContext(uint32_t entryClass, int32_t nodeClass, OdbTag keyTag)
        : cls(gOdbCurrentClass, int32_t(entryClass)), indexClass(gOdbCurrentIndexClass, nodeClass),
          key(gOdbCurrentKeyTag, keyTag) {}
};

} // namespace

COdbPersist* OdbMakeClassNode() {
    return new COdbClass(0);
}

COdbClass::COdbClass(int32_t count)
    : COdbIndex(count, true, nullptr), fOwnerDatabase(gOdbCurrentDatabase) {
    fID = uint32_t(kOdbClassNodeClass);
    // References in unused slots get their owner too; checkClassNode demands it for the slots in
    // use.
    for (ClassEntry& e : fEntry) {
        e.fHomeLocation.fOwner = this;
        e.fClassLocation.fOwner = this;
    }
}

COdbClass::~COdbClass() {
    for (int32_t i = 0; i < fCount; ++i)
        releaseChildren(fEntry[i]);
}

// Lets go of the cached children, location objects and spare object but leaves marks and object
// IDs alone, so children can be loaded again later. Each pointer is cleared before its release, so
// nothing that runs during the release can reach the object through this entry.
void COdbClass::releaseChildren(ClassEntry& e) {
    if (COdbNode* list = e.fSubclassList) {
        e.fSubclassList = nullptr;
        list->fParent = nullptr;
        list->release();
    }
    // Walks all descriptor slots, not just the first fDescriptorCount, so a root cached in a
    // higher slot is let go as well.
    for (IndexDescriptor& d : e.fDescriptors) {
        if (COdbNode* root = d.fRootNode) {
            d.fRootNode = nullptr;
            d.fShareCount = kOdbShareNotCounted;
            root->fParent = nullptr;
            root->release();
        }
    }
    for (ObjectRef* ref : {&e.fHomeLocation, &e.fClassLocation}) {
        COdbPersist* held = ref->fPointer;
        ref->fPointer = nullptr;
        if (held != nullptr)
            held->release();
    }
    if (COdbPersist* spare = e.fSpareObject) {
        e.fSpareObject = nullptr;
        spare->release();
    }
}

// The capacity comes from the format of the owning database, or of the current one when the node
// was made without an owner.
int32_t COdbClass::maxCount() const {
    COdbDatabase* db = fOwnerDatabase ? fOwnerDatabase : gOdbCurrentDatabase;
    return ClassesPerNode(db != nullptr ? db->format() : nullptr);
}

// Sized for a full node, so adding entries does not change the length. The 7 covers three single
// bytes and the 4-byte object count. With version 0x501, 4-byte IDs, marks and tags and 4 indexes
// per class, an entry takes 7+4+4+4+8 = 27 bytes and a descriptor 4+4+4+4 = 16, so each class adds
// 27 + 4*16 = 91 bytes.
uint32_t COdbClass::recordLength(const COdbFormat* format) const {
    uint32_t v = Version(format), m = OdbMarkSize(format), id = OdbIDSize(format),
             t = TagSize(format);
    uint32_t entry =
        7 + id + m + (v > 0x200 ? m : 4) + (v >= 0x501 ? 2 * id : 0) + (v <= 0x200 ? 1 : 0);
    uint32_t descriptor =
        id + m + (v <= 0x200 ? 4 : 0) + (v >= 0x301 ? id : 0) + (v >= 0x400 ? t : 0);
    return COdbIndex::recordLength(format) +
           uint32_t(ClassesPerNode(format)) *
               (entry + uint32_t(IndexesPerClass(format)) * descriptor);
}

// The order of fields and the version tests must stay in step with writeEntryRecord and with the
// sizes in recordLength; otherwise all later fields are read from the wrong place.
void COdbClass::readEntryRecord(ClassEntry& e, COdbTypedStream& stream) {
    const COdbFormat* format = stream.readFormat();
    uint32_t v = Version(format);
    uint8_t byte = 0;
    stream.readRawChars(&byte, 1, OdbFourCC("NPtr"));
    e.fTransient = byte != 0 ? 1 : 0;
    e.fHomeLocation.fObjectID = v >= 0x501 ? stream.readID(kIDTag) : 0;
    e.fClassLocation.fObjectID = v >= 0x501 ? stream.readID(kIDTag) : 0;
    stream.readRawChars(&e.fSubclassCount, 1, OdbFourCC("NPsc"));
    stream.readRawChars(&e.fDescriptorCount, 1, OdbFourCC("NPdc"));
    if (v <= 0x200)
        stream.readRawChars(&byte, 1, kOdbTagNull);
    e.fEntryClass = stream.readID(kIDTag);
    e.fObjectCount = int32_t(stream.readLong(OdbFourCC("NPoc")));
    e.fSubclassMark = OdbReadMark(stream, kOdbTagNull);
    if (v > 0x200) {
        e.fSpareMark = OdbReadMark(stream, kOdbTagNull);
    } else {
        stream.readLong(kOdbTagNull);
        e.fSpareMark = 0;
    }
    int32_t perClass = IndexesPerClass(format);
    // The count is a stored byte and could be as high as 255. It is checked before the loop
    // because it bounds the writes into fDescriptors.
    if (e.fDescriptorCount > perClass)
        RaiseOdbError(kOdbErrCorrupt, "descriptor count above the format's indexes per class");
    // Formats up to 0x200 store a full set of descriptors whatever the count. With 4 per class and
    // a count of 2, four are read, so the next entry starts at the right byte.
    int32_t stored = v > 0x200 ? e.fDescriptorCount : perClass;
    for (int32_t k = 0; k < stored; ++k) {
        IndexDescriptor d;
        d.fIndexClass = stream.readID(kIDTag);
        d.fRootMark = OdbReadMark(stream, kOdbTagNull);
        if (v <= 0x200)
            stream.readLong(kOdbTagNull);
        // Older formats do not store an owner class, so the class of the entry itself stands in;
        // before 0x400 the key type stays kOdbTagNull.
        d.fOwnerClass = v >= 0x301 ? stream.readID(kIDTag) : e.fEntryClass;
        d.fKeyType = v >= 0x400 ? stream.readLong(OdbFourCC("NPkt")) : kOdbTagNull;
        e.fDescriptors[k] = d;
    }
    for (int32_t k = stored; k < kOdbMaxDescriptors; ++k)
        e.fDescriptors[k] = IndexDescriptor{};
    // A mark of 0 means that there is no child, so only other marks are checked.
    if (e.fSubclassMark != 0)
        OdbCheckStoredMark(e.fSubclassMark);
    for (int32_t k = 0; k < e.fDescriptorCount; ++k)
        if (e.fDescriptors[k].fRootMark != 0)
            OdbCheckStoredMark(e.fDescriptors[k].fRootMark);
}

// Cached children are released before the entries that hold them are overwritten. fCount drops to
// 0 and grows by one after each entry has passed its checks, so an error halfway leaves only
// complete entries counted.
void COdbClass::readRecord(COdbTypedStream& stream, OdbTag tag) {
    for (int32_t i = 0; i < fCount; ++i)
        releaseChildren(fEntry[i]);
    fCount = 0;
    COdbPersist::readRecord(stream, tag);
    uint16_t stored = stream.readShort(OdbFourCC("NNcn"));
    // Only the low byte is the count: a stored 0x0103 means 3 entries.
    int32_t count = stored & 0xFF;
    if (count > ClassesPerNode(stream.readFormat()))
        RaiseOdbError(kOdbErrCorrupt, "class node count above the format's classes per node");
    for (int32_t i = 0; i < count; ++i) {
        ClassEntry& e = fEntry[i];
        // The reset also wipes the owner pointers, which is why both are set again before the
        // fields are read.
        e = ClassEntry{};
        e.fHomeLocation.fOwner = this;
        e.fClassLocation.fOwner = this;
        readEntryRecord(e, stream);
        // IDs must rise strictly, so duplicates are refused too. The comparison is signed:
        // 0xFFFFFFFF counts as -1 and comes before 1.
        if (i > 0 && int32_t(fEntry[i - 1].fEntryClass) >= int32_t(e.fEntryClass))
            RaiseOdbError(kOdbErrCorrupt, "class entries out of order");
        fCount = uint8_t(i + 1);
    }
}

void COdbClass::writeEntryRecord(ClassEntry& e, COdbTypedStream& stream) {
    const COdbFormat* format = stream.writeFormat();
    uint32_t v = Version(format);
    // A transient entry is stored as 0xFF; reading takes any nonzero byte as transient and turns
    // it into 1.
    uint8_t byte = e.fTransient ? 0xFF : 0x00;
    stream.writeRawChars(&byte, 1, OdbFourCC("NPtr"));
    if (v >= 0x501) {
        e.fHomeLocation.refresh();
        e.fClassLocation.refresh();
        stream.writeID(e.fHomeLocation.fObjectID, kIDTag);
        stream.writeID(e.fClassLocation.fObjectID, kIDTag);
    }
    int32_t perClass = IndexesPerClass(format);
    // readEntryRecord refuses a count above the format's limit, so the stored count is capped:
    // with 4 indexes per class, 6 descriptors are written as 4.
    uint8_t count = e.fDescriptorCount > perClass ? uint8_t(perClass) : e.fDescriptorCount;
    stream.writeRawChars(&e.fSubclassCount, 1, OdbFourCC("NPsc"));
    stream.writeRawChars(&count, 1, OdbFourCC("NPdc"));
    if (v <= 0x200) {
        byte = 0;
        stream.writeRawChars(&byte, 1, kOdbTagNull);
    }
    stream.writeID(e.fEntryClass, kIDTag);
    stream.writeLong(uint32_t(e.fObjectCount), OdbFourCC("NPoc"));
    OdbWriteMark(stream, e.fSubclassMark, kOdbTagNull);
    OdbWriteMark(stream, e.fSpareMark, kOdbTagNull);
    // Up to 0x200 the unused descriptor places are filled with blank ones, matching the full set
    // that readEntryRecord expects.
    int32_t written = v > 0x200 ? count : perClass;
    for (int32_t k = 0; k < written; ++k) {
        IndexDescriptor blank;
        const IndexDescriptor& d = k < count ? e.fDescriptors[k] : blank;
        stream.writeID(d.fIndexClass, kIDTag);
        OdbWriteMark(stream, d.fRootMark, kOdbTagNull);
        if (v <= 0x200)
            stream.writeLong(0, kOdbTagNull);
        if (v >= 0x301)
            stream.writeID(d.fOwnerClass, kIDTag);
        if (v >= 0x400)
            stream.writeLong(d.fKeyType, OdbFourCC("NPkt"));
    }
}

void COdbClass::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    stream.writeShort(uint16_t(fCount), OdbFourCC("NNcn"));
    for (int32_t i = 0; i < fCount; ++i)
        writeEntryRecord(fEntry[i], stream);
}

// Answers the cached list, or loads it from its mark; null means that the class has no stored
// list. The entry keeps the loaded node, so later calls answer the same one.
COdbNode* COdbClass::subclassList(int32_t i) {
    ClassEntry& e = fEntry[i];
    if (e.fSubclassList != nullptr || e.fSubclassMark == 0)
        return e.fSubclassList;
    // The node is held during the load because the result is stored in its entry afterwards.
    OdbHold hold(this);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kSubclassListClass);
    COdbNode* list =
        COdbNode::loadNode(kSubclassListClass, e.fSubclassMark, this, int32_t(e.fEntryClass));
    list->setFlag(kOdbRootFlag, true);
    e.fSubclassList = list;
    return list;
}

// Works from the bottom up: children are committed first, since a commit may move their records
// and this record has to store the new marks. Answers whether anything changed. Without deep only
// this node is committed, and a busy node is left alone.
bool COdbClass::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    if (fBusy)
        return false;
    bool changed = false;
    if (deep) {
        OdbHold hold(this);
        for (int32_t i = 0; i < fCount; ++i) {
            ClassEntry& e = fEntry[i];
            // Without force only cached children are visited; with force the others are loaded
            // from their marks so that they are committed too.
            if (COdbNode* list = force ? subclassList(i) : e.fSubclassList) {
                OdbHold holdList(list);
                ChildContext context(e.fEntryClass, kSubclassListClass, gOdbCurrentKeyTag);
                uint32_t before = list->fMark;
                if (list->commit(stream, force, relocate, deep))
                    changed = true;
                // If the list moved from mark 0x1000 to 0x1400, say, the entry must take 0x1400,
                // and the node becomes dirty so that its own record is written with it.
                if (list->fMark != before) {
                    e.fSubclassMark = list->fMark;
                    setDirty(2);
                    changed = true;
                }
            }
            for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
                IndexDescriptor& d = e.fDescriptors[k];
                COdbNode* root = force ? indexRoot(this, i, k, false) : d.fRootNode;
                if (root == nullptr)
                    continue;
                OdbHold holdRoot(root);
                ChildContext context(e.fEntryClass, int32_t(d.fIndexClass), d.fKeyType);
                uint32_t before = root->fMark;
                if (root->commit(stream, force, relocate, deep))
                    changed = true;
                if (root->fMark != before) {
                    d.fRootMark = root->fMark;
                    setDirty(2);
                    changed = true;
                }
            }
        }
    }
    // This comes last because the marks in the entries are final only after the loops above.
    if (COdbPersist::commit(stream, force, relocate, deep))
        changed = true;
    return changed;
}

// Visits the index roots of an entry, then its subclass list, and this node after all entries. The
// first nonzero result ends the walk and is returned. A null fn still walks the children but adds
// nothing for this node.
intptr_t COdbClass::apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    OdbHold hold(this);
    // Only the low 16 bits of b ask for loading: 0x00001 loads children that are not cached, while
    // 0x10000 visits cached ones only.
    bool load = (b & 0xFFFF) != 0;
    for (int32_t i = 0; i < fCount; ++i) {
        ClassEntry& e = fEntry[i];
        OdbValueGuard<int32_t> cls(gOdbCurrentClass, int32_t(e.fEntryClass));
        for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
            IndexDescriptor& d = e.fDescriptors[k];
            COdbNode* root = load ? indexRoot(this, i, k, false) : d.fRootNode;
            if (root == nullptr)
                continue;
            OdbHold holdRoot(root);
            OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(d.fIndexClass));
            if (intptr_t r = root->apply(fn, a, b, c))
                return r;
        }
        COdbNode* list = load ? subclassList(i) : e.fSubclassList;
        if (list != nullptr) {
            OdbHold holdList(list);
            OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kSubclassListClass);
            if (intptr_t r = list->apply(fn, a, b, c))
                return r;
        }
    }
    return fn ? fn(this, a, b, c) : 0;
}

// Forgets a cached child without releasing it, so its reference stays the caller's concern. The
// marks remain, and the child can be loaded again.
void COdbClass::dropChild(COdbPersist* child) {
    for (int32_t i = 0; i < fCount; ++i) {
        ClassEntry& e = fEntry[i];
        if (e.fSubclassList == child) {
            child->fParent = nullptr;
            e.fSubclassList = nullptr;
            return;
        }
        // The search goes on after a match, so a root cached under several descriptors is cleared
        // from all of them.
        for (IndexDescriptor& d : e.fDescriptors) {
            if (d.fRootNode == child) {
                child->fParent = nullptr;
                d.fRootNode = nullptr;
                d.fShareCount = kOdbShareNotCounted;
            }
        }
    }
}

// Unlinks the children without releasing them, for an entry whose children live on elsewhere. As
// it clears fParent in the children themselves, adoptEntry on a copy of the entry has to come
// after this call, not before. The index is checked against the capacity, so a slot beyond fCount
// may be passed.
void COdbClass::releaseEntry(int32_t i) {
    if (i < 0 || i >= kOdbMaxClassesPerNode)
        return;
    ClassEntry& e = fEntry[i];
    if (e.fSubclassList != nullptr) {
        e.fSubclassList->fParent = nullptr;
        e.fSubclassList = nullptr;
    }
    for (IndexDescriptor& d : e.fDescriptors) {
        if (d.fRootNode != nullptr)
            d.fRootNode->fParent = nullptr;
        d.fRootNode = nullptr;
        d.fShareCount = kOdbShareNotCounted;
    }
}

// Puts newChild in the place of a cached oldChild and takes over its mark; a null newChild sets
// the mark to 0. Reference counts are not touched, so the caller settles both. Answers false when
// oldChild is null or not cached here. A newChild must be a COdbNode because of the unchecked
// cast.
bool COdbClass::replaceChild(COdbPersist* oldChild, COdbPersist* newChild) {
    auto* node = static_cast<COdbNode*>(newChild);
    for (int32_t i = 0; i < fCount; ++i) {
        ClassEntry& e = fEntry[i];
        if (oldChild != nullptr && e.fSubclassList == oldChild) {
            oldChild->fParent = nullptr;
            e.fSubclassList = node;
            e.fSubclassMark = node ? node->fMark : 0;
            if (node != nullptr) {
                node->fParent = this;
                // A subclass list carries the ID of the class it belongs to, whereas an index root
                // carries its index class.
                node->fID = e.fEntryClass;
            }
            setDirty(2);
            return true;
        }
        for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
            IndexDescriptor& d = e.fDescriptors[k];
            if (oldChild == nullptr || d.fRootNode != oldChild)
                continue;
            oldChild->fParent = nullptr;
            d.fRootNode = node;
            d.fRootMark = node ? node->fMark : 0;
            if (node != nullptr) {
                node->fParent = this;
                node->fID = d.fIndexClass;
            }
            setDirty(2);
            return true;
        }
    }
    return false;
}

// Children that are not cached are loaded, because their trees can be freed only through their
// nodes. Each mark is set to 0 once its tree is freed, so the entry no longer points at given-up
// space. The node's own record goes last.
void COdbClass::freeRecord() {
    OdbHold hold(this);
    for (int32_t i = 0; i < fCount; ++i) {
        ClassEntry& e = fEntry[i];
        if (COdbNode* list = subclassList(i)) {
            ChildContext context(e.fEntryClass, kSubclassListClass, gOdbCurrentKeyTag);
            list->freeRecord();
            e.fSubclassMark = 0;
        }
        for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
            IndexDescriptor& d = e.fDescriptors[k];
            if (COdbNode* root = indexRoot(this, i, k, false)) {
                ChildContext context(e.fEntryClass, int32_t(d.fIndexClass), d.fKeyType);
                root->freeRecord();
                d.fRootMark = 0;
            }
        }
    }
    COdbPersist::freeRecord();
}

// Cached children belong to the state being given up, so they are released before the base class
// reverts the node.
bool COdbClass::revert() {
    for (int32_t i = 0; i < fCount; ++i)
        releaseChildren(fEntry[i]);
    return COdbPersist::revert();
}

// Children are resized before this node so that its entries already hold their new marks. A result
// of 0 from a child leaves its old mark in place.
uint32_t COdbClass::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    OdbHold hold(this);
    for (int32_t i = 0; i < fCount; ++i) {
        ClassEntry& e = fEntry[i];
        if (COdbNode* list = subclassList(i)) {
            ChildContext context(e.fEntryClass, kSubclassListClass, gOdbCurrentKeyTag);
            if (uint32_t mark = list->resizeRecord(oldFormat, newFormat))
                e.fSubclassMark = mark;
        }
        for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
            IndexDescriptor& d = e.fDescriptors[k];
            if (COdbNode* root = indexRoot(this, i, k, false)) {
                ChildContext context(e.fEntryClass, int32_t(d.fIndexClass), d.fKeyType);
                if (uint32_t mark = root->resizeRecord(oldFormat, newFormat))
                    d.fRootMark = mark;
            }
        }
    }
    return COdbPersist::resizeRecord(oldFormat, newFormat);
}

bool COdbClass::purge(uint32_t& needed) {
    if (fBusy)
        return false;
    // Each entry has 7 slots (six descriptors and the subclass list); a slot is free when it
    // holds no cached child. The node itself goes only when every slot is free. The walk starts
    // where the last one stopped, so that successive purges work through all entries.
    int32_t n = fCount;
    // fCount may have shrunk since the last purge, hence the remainder; an empty node starts at 0
    // and avoids dividing by zero. With 4 entries and a start of 3 the walk goes 3, 0, 1, 2.
    int32_t start = n > 0 ? fPurgeFrom % n : 0;
    int32_t freeSlots = 0;
    for (int32_t step = 0; step < n; ++step) {
        int32_t i = (start + step) % n;
        // Noted before any child is purged, so a return from within the loop resumes at this entry
        // next time.
        fPurgeFrom = uint8_t(i);
        ClassEntry& e = fEntry[i];
        for (int32_t k = 0; k < kOdbMaxDescriptors; ++k) {
            IndexDescriptor& d = e.fDescriptors[k];
            // Slots at or above the descriptor count are taken as free without looking at their
            // pointers.
            COdbNode* root = k < e.fDescriptorCount ? d.fRootNode : nullptr;
            bool slotFree = true;
            if (root != nullptr) {
                ChildContext context(e.fEntryClass, int32_t(d.fIndexClass), d.fKeyType);
                if (root->purge(needed))
                    d.fRootNode = nullptr; // dropChild has forgotten it already
                else
                    slotFree = false;
            }
            if (slotFree)
                ++freeSlots;
            // Enough memory has been found, so the node itself stays even if all its slots happen
            // to be free.
            if (needed == 0)
                return false;
        }
        if (COdbNode* list = e.fSubclassList) {
            ChildContext context(e.fEntryClass, kSubclassListClass, gOdbCurrentKeyTag);
            if (list->purge(needed)) {
                e.fSubclassList = nullptr;
                ++freeSlots;
            }
        } else {
            ++freeSlots;
        }
        if (needed == 0)
            return false;
        // The location objects are given up only from round 5 on, after the earlier rounds have
        // tried the child nodes alone.
        if (gOdbPurgeRound >= 5) {
            e.fHomeLocation.release();
            e.fClassLocation.release();
        }
    }
    fPurgeFrom = uint8_t(start);
    // With 3 entries, all 3*7 = 21 slots must be free. An empty node passes at once, as 0 is not
    // below 0.
    if (freeSlots < n * (kOdbMaxDescriptors + 1))
        return false;
    return COdbPersist::purge(needed);
}

bool COdbClass::getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) {
    if (tag != kIDTag)
        return COdbIndex::getEntryField(i, tag, type, out);
    uint32_t cls = fEntry[i].fEntryClass;
    // Both types have the 32-bit size of the ID and take it as it is; other types go through
    // convertValue.
    if (type == kOdbTypeLong || type == kOdbTypeULong)
        *static_cast<uint32_t*>(out) = cls;
    else
        convertValue(&cls, kOdbTypeLong, out, type);
    return true;
}

// Empties the transient entries: their index trees are loaded and freed, the object count returns
// to 0 and the home location is cleared. The entries, their descriptors and subclass lists stay.
int32_t COdbClass::visitLeaves(intptr_t all) {
    OdbHold hold(this);
    for (int32_t i = 0; i < fCount; ++i) {
        ClassEntry& e = fEntry[i];
        if (!e.fTransient && !all)
            continue;
        if (!e.fTransient)
            continue; // temporary objects are kept by the ID index itself
        for (int32_t k = 0; k < e.fDescriptorCount; ++k) {
            IndexDescriptor& d = e.fDescriptors[k];
            if (COdbNode* root = indexRoot(this, i, k, false)) {
                ChildContext context(e.fEntryClass, int32_t(d.fIndexClass), d.fKeyType);
                OdbHold holdRoot(root);
                // The entry forgets the root and its mark before the tree is freed, so it never
                // refers to a freed record. holdRoot keeps the node alive through freeRecord and
                // the release of the entry's reference.
                d.fRootNode = nullptr;
                d.fRootMark = 0;
                root->fParent = nullptr;
                root->freeRecord();
                root->release();
            }
        }
        e.fObjectCount = 0;
        e.fHomeLocation.release();
        e.fHomeLocation.fObjectID = 0;
        setDirty(2);
    }
    return 0;
}

// Completes the move of an entry into this node: its references and cached children still name the
// old node until this has run.
void COdbClass::adoptEntry(int32_t i) {
    ClassEntry& e = fEntry[i];
    e.fHomeLocation.fOwner = this;
    e.fClassLocation.fOwner = this;
    if (e.fSubclassList != nullptr)
        e.fSubclassList->fParent = this;
    for (IndexDescriptor& d : e.fDescriptors)
        if (d.fRootNode != nullptr)
            d.fRootNode->fParent = this;
}

void COdbClass::putEntry(int32_t i, const void* entry, intptr_t) {
    fEntry[i] = *static_cast<const ClassEntry*>(entry);
    // The copy brings the source's owner pointers along, so both are set again. Parents of cached
    // children are left as they are; adoptEntry sets those.
    fEntry[i].fHomeLocation.fOwner = this;
    fEntry[i].fClassLocation.fOwner = this;
}

// Answers the first broken rule, or an empty string when the node is consistent. It only looks at
// cached children and loads nothing.
std::string COdbClass::checkClassNode() const {
    if (fCount > kOdbMaxClassesPerNode)
        return "count above capacity";
    for (int32_t i = 0; i < fCount; ++i) {
        const ClassEntry& e = fEntry[i];
        if (i > 0 && int32_t(fEntry[i - 1].fEntryClass) >= int32_t(e.fEntryClass))
            return "entries out of order";
        if (e.fDescriptorCount > kOdbMaxDescriptors)
            return "descriptor count above 6";
        if (e.fSubclassList != nullptr && e.fSubclassList->fParent != this)
            return "subclass list with another parent";
        for (const IndexDescriptor& d : e.fDescriptors)
            if (d.fRootNode != nullptr && d.fRootNode->fParent != this)
                return "index root with another parent";
        if (e.fHomeLocation.fOwner != this || e.fClassLocation.fOwner != this)
            return "location reference with another owner";
    }
    return "";
}

// The caller gets a node that already has a record and owns the reference. If allocating the
// record fails, the node is released and the error passed on.
COdbClass* newClassRoot(int32_t count) {
    auto* node = new COdbClass(count);
    try {
        node->allocateRecord();
    } catch (...) {
        node->release();
        throw;
    }
    return node;
}

// Answers the cached root, else loads it from its mark, else makes a new one when create is set.
// Without a mark and without create the answer is null.
COdbNode* indexRoot(COdbClass* node, int32_t i, int32_t k, bool create) {
    IndexDescriptor& d = node->fEntry[i].fDescriptors[k];
    if (d.fRootNode != nullptr)
        return d.fRootNode;
    OdbHold hold(node);
    COdbNode* root = nullptr;
    if (d.fRootMark != 0) {
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, int32_t(d.fIndexClass));
        root =
            COdbNode::loadNode(int32_t(d.fIndexClass), d.fRootMark, node, int32_t(d.fIndexClass));
    } else if (create) {
        COdbMetaClass* meta = COdbMetaClass::lookup(int32_t(d.fIndexClass));
        if (meta == nullptr || meta->fFactory == nullptr)
            RaiseOdbError(kOdbErrNoMemory, "index class without a factory");
        // The cast is unchecked, so the factory of an index class must make a COdbNode.
        root = static_cast<COdbNode*>(meta->fFactory());
        FailIfNull(root);
        root->fParent = node;
        root->fID = d.fIndexClass;
        try {
            root->allocateRecord();
        } catch (...) {
            // No descriptor refers to the new node yet, so it has to be released here or it would
            // leak.
            root->fParent = nullptr;
            root->release();
            throw;
        }
    }
    if (root != nullptr) {
        root->setFlag(kOdbRootFlag, true);
        // With keep at 0 the descriptor takes over the reference gained by loading or making the
        // root. The call also stores a new root's mark, which differs from the 0 held so far.
        setIndexRoot(node, i, k, root, 0);
    }
    return d.fRootNode;
}

// With keep nonzero the descriptor gets a reference of its own; otherwise it takes the caller's.
// The previous root is neither released nor unlinked, so the caller must have dealt with it.
// Passing the root already held does nothing, not even with keep set.
void setIndexRoot(COdbClass* node, int32_t i, int32_t k, COdbNode* root, int32_t keep) {
    IndexDescriptor& d = node->fEntry[i].fDescriptors[k];
    if (root == d.fRootNode)
        return;
    if (root != nullptr) {
        if (keep)
            root->reference();
        root->fParent = node;
        root->fID = d.fIndexClass;
        root->setFlag(kOdbRootFlag, true);
    }
    d.fRootNode = root;
    uint32_t mark = root ? root->fMark : 0;
    // Only a changed mark makes the node dirty, so caching a root that was just loaded from this
    // mark causes no write.
    if (mark != d.fRootMark) {
        d.fRootMark = mark;
        node->setDirty(2);
    }
}

// Both the index class and the key type must match, so one index class can occur with several key
// types. Descriptors read from formats before 0x400 match only kOdbTagNull. 0xFFFF means not
// found.
uint16_t findIndexDescriptor(COdbClass* node, int32_t i, uint32_t indexClass, OdbTag keyType) {
    const ClassEntry& e = node->fEntry[i];
    for (int32_t k = 0; k < e.fDescriptorCount; ++k)
        if (e.fDescriptors[k].fIndexClass == indexClass && e.fDescriptors[k].fKeyType == keyType)
            return uint16_t(k);
    return 0xFFFF;
}
