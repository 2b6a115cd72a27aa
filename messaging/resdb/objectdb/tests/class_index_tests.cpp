// Class index tests: class node records in every version's layout and their stored counts,
// and a database whose objects of a small class tree and a key-indexed class are added,
// found, counted and removed against a model across commits and reopening.
#include "odb_blob.h"
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_format.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_part.h"
#include "odb_query.h"
#include "odb_select.h"
#include "odb_subclass.h"
#include "test_database.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>

namespace {

// A is the parent of B and C, and B of D, so a deep search from A covers four classes. K stands
// apart directly under class 1 and has a key index of its own.
constexpr int32_t kClassA = 60, kClassB = 61, kClassC = 62, kClassD = 63, kClassK = 64;
// S owns a key index on "keyv" that its subclass T and T's subclass U share.
constexpr int32_t kClassS = 97, kClassT = 98, kClassU = 99;

// Parents are registered before their subclasses. Every fixture and free test calls this again in
// the same process, so registering the same class twice with the same arguments has to stay
// harmless.
void RegisterClassTree() {
    RegisterTreeClasses();
    COdbMetaClass::registerClass(kClassA, 1, "A", &MakeKeyItemOf<kClassA>, nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kClassB, kClassA, "B", &MakeKeyItemOf<kClassB>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kClassC, kClassA, "C", &MakeKeyItemOf<kClassC>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kClassD, kClassB, "D", &MakeKeyItemOf<kClassD>, nullptr,
                                 kOdbTagNull);
    // The descriptor names K itself as the index's owner, so no other class enters objects in K's
    // key tree.
    COdbMetaClass::registerClass(kClassK, 1, "K", &MakeKeyItemOf<kClassK>, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kClassK), kKeyTag, 1}});
    COdbMetaClass::registerClass(kClassS, 1, "S", &MakeKeyItemOf<kClassS>, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kClassS), kKeyTag, 3}});
    // T and U repeat the descriptor of S with S as the owner. That owner is what puts objects of
    // three classes into one key tree, so a search of T alone has to leave out the S and U objects
    // it meets there.
    COdbMetaClass::registerClass(kClassT, kClassS, "T", &MakeKeyItemOf<kClassT>, nullptr,
                                 kOdbTagNull, {{uint32_t(-8), uint32_t(kClassS), kKeyTag, 3}});
    COdbMetaClass::registerClass(kClassU, kClassT, "U", &MakeKeyItemOf<kClassU>, nullptr,
                                 kOdbTagNull, {{uint32_t(-8), uint32_t(kClassS), kKeyTag, 3}});
}

// The caller gets the reference and must release it, also after the object was added to a
// database. The cast holds only for classes whose factory makes a KeyItem, as those of
// RegisterClassTree do.
KeyItem* NewItem(int32_t cls, uint32_t key) {
    COdbPersist* object = COdbMetaClass::lookup(cls)->fFactory();
    auto* item = static_cast<KeyItem*>(object);
    item->key = key;
    return item;
}

// --- class node records ------------------------------------------------------------------

ClassEntry SampleEntry(uint32_t cls, int32_t descriptors) {
    // The two locations get different IDs and the marks different values, so fields that change
    // places in a record show up in the comparison. The second descriptor is owned by class 1 and
    // not by cls: a format that does not store the owner then visibly reads back its default
    // instead.
    ClassEntry e;
    e.fEntryClass = cls;
    e.fObjectCount = 7;
    e.fTransient = 1;
    e.fHomeLocation.fObjectID = 41;
    e.fClassLocation.fObjectID = 42;
    e.fSubclassCount = 2;
    e.fSubclassMark = 0x300;
    e.fSpareMark = 0x500;
    e.fDescriptorCount = uint8_t(descriptors);
    for (int32_t k = 0; k < descriptors; ++k) {
        e.fDescriptors[k].fIndexClass = k == 0 ? 7 : uint32_t(-8);
        e.fDescriptors[k].fOwnerClass = k == 0 ? cls : 1;
        e.fDescriptors[k].fRootMark = 0x400 + 8 * uint32_t(k);
        e.fDescriptors[k].fKeyType = k == 0 ? OdbFourCC("ID  ") : kKeyTag;
    }
    return e;
}

// A flag that is false means the version's record lacks that field, and the reader has to supply a
// default: 0 for the locations and the spare mark, the entry's own class for the owner, the null
// tag for the key type.
struct VersionCase {
    uint32_t version;
    bool locations, owner, keyType, spare;
    uint32_t entryBytes; // one entry with two descriptors as the kit writes it
};

class ClassNodeRecordTest : public ::testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override {
        RegisterClassTree();
        // No database takes part here, as the nodes go to and from a memory stream, so the global
        // must not name one that an earlier test used.
        gOdbCurrentDatabase = nullptr;
    }
};

// Writes a node of two entries in the version's layout, reads it into a second node and compares
// field by field, expecting the written value where the version stores the field and the default
// where it does not.
TEST_P(ClassNodeRecordTest, EntriesReadBackWithTheDefaultsOfTheirVersion) {
    const VersionCase& c = GetParam();
    COdbFormat format(c.version, 0);
    MemoryStream s;
    // A stream holds its read format and its write format separately. Both get the same version,
    // so the record is read by the layout it was written in.
    s.setReadFormat(&format);
    s.setWriteFormat(&format);
    auto* node = new COdbClass(0);
    node->fEntry[0] = SampleEntry(kClassA, 2);
    node->fEntry[1] = SampleEntry(kClassB, 2);
    node->fCount = 2;
    node->writeRecord(s, OdbFourCC("obj "));
    // Small writes can still wait in a write block, so the stream is settled before its bytes are
    // counted.
    s.settle();
    // Flags 2, version 4 and entry count 2 make 8 bytes. For 0x501 an entry takes 27 + 2 * 16 = 59
    // bytes, so the whole record is 8 + 2 * 59 = 126.
    uint32_t head = 2 + 4 + 2;
    EXPECT_EQ(s.bytes.size(), head + 2 * c.entryBytes);
    // The record length is the room set aside for the record, an upper bound and not the exact
    // number of bytes written.
    EXPECT_LE(s.bytes.size(), node->recordLength(&format));

    auto* back = new COdbClass(0);
    s.setMark(0);
    back->readRecord(s, OdbFourCC("obj "));
    ASSERT_EQ(back->fCount, 2);
    for (int32_t i = 0; i < 2; ++i) {
        const ClassEntry& e = back->fEntry[i];
        const ClassEntry& w = node->fEntry[i];
        EXPECT_EQ(e.fEntryClass, w.fEntryClass);
        EXPECT_EQ(e.fObjectCount, 7);
        EXPECT_EQ(e.fTransient, 1u);
        EXPECT_EQ(e.fSubclassCount, 2);
        EXPECT_EQ(e.fSubclassMark, 0x300u);
        EXPECT_EQ(e.fSpareMark, c.spare ? 0x500u : 0u);
        EXPECT_EQ(e.fHomeLocation.fObjectID, c.locations ? 41u : 0u);
        EXPECT_EQ(e.fClassLocation.fObjectID, c.locations ? 42u : 0u);
        EXPECT_EQ(e.fDescriptorCount, 2);
        for (int32_t k = 0; k < 2; ++k) {
            const IndexDescriptor& d = e.fDescriptors[k];
            EXPECT_EQ(d.fIndexClass, w.fDescriptors[k].fIndexClass);
            EXPECT_EQ(d.fRootMark, w.fDescriptors[k].fRootMark);
            // Without a stored owner the reader takes the entry's class: the second descriptor was
            // written with owner 1 and comes back from a 0x200 record as 60 in the first entry and
            // 61 in the second.
            EXPECT_EQ(d.fOwnerClass, c.owner ? w.fDescriptors[k].fOwnerClass : w.fEntryClass);
            EXPECT_EQ(d.fKeyType, c.keyType ? w.fDescriptors[k].fKeyType : kOdbTagNull);
            // The root node is a pointer in memory and the share count is worked out later, so
            // neither comes from the record; a freshly read descriptor has to hold null and the
            // "not counted" value.
            EXPECT_EQ(d.fRootNode, nullptr);
            EXPECT_EQ(d.fShareCount, kOdbShareNotCounted);
        }
        // The locations lie inside the node's entries, and reading has to point them at the node
        // that was read, not at the one that was written.
        EXPECT_EQ(back->entry(i).fHomeLocation.fOwner, back);
    }
    // The check answers a text that describes the first problem, so an empty one means that the
    // node is in order.
    EXPECT_EQ(back->checkClassNode(), "");
    node->fCount = 0;
    node->release();
    back->release();
}

// Entry bytes: 7 + ID + mark + spare (mark, or 4) + locations + pad, then D descriptors of
// ID + mark + pad + owner + key type;
// a 0x200 node carries its format's 4 descriptors per entry whatever the count.
INSTANTIATE_TEST_SUITE_P(
    Versions, ClassNodeRecordTest,
    ::testing::Values(VersionCase{0x200, false, false, false, false, 20 + 4 * 12},
                      VersionCase{0x301, false, true, false, true, 19 + 2 * 12},
                      VersionCase{0x400, false, true, true, true, 19 + 2 * 16},
                      VersionCase{0x501, true, true, true, true, 27 + 2 * 16}));

// A 0x501 record of one entry; count at byte 7, descriptor count at byte 18.
Bytes OneEntryRecord() {
    // Gives 8 + 27 + 16 = 51 bytes: the head, one entry and its single descriptor. The tests below
    // change single bytes of it by offset, so a change of the layout has to move those offsets
    // too.
    COdbFormat format(0x501, 0);
    MemoryStream s;
    s.setWriteFormat(&format);
    auto* node = new COdbClass(0);
    node->fEntry[0] = SampleEntry(kClassA, 1);
    node->fCount = 1;
    node->writeRecord(s, OdbFourCC("obj "));
    s.settle();
    node->fCount = 0;
    node->release();
    return s.bytes;
}

// Plants one wrong count at a time in a good record. A reader that believed the count would run
// past the arrays of the node or past the end of the data.
TEST(ClassNodeCorrupt, StoredCountsAboveTheFormatAreRefused) {
    RegisterClassTree();
    gOdbCurrentDatabase = nullptr;
    // Six descriptors are the most that a 0x501 entry holds, so 6 is read and 7 refused. For the
    // entry count, even 16 entries without descriptors would need 8 + 16 * 27 = 440 bytes, far
    // more than the data has.
    struct Case {
        size_t offset;
        uint8_t value;
        bool refused;
    } cases[] = {{18, 6, false},
                 {18, 7, true},
                 {7, 16, true /* entries past the data */},
                 {7, 17, true},
                 {18, 255, true}};
    for (const Case& c : cases) {
        Bytes bytes = OneEntryRecord();
        // Makes sure that the offsets still hit the two counts; after a layout change the test
        // would otherwise alter some other byte and prove nothing.
        ASSERT_EQ(bytes[7], 1);
        ASSERT_EQ(bytes[18], 1);
        bytes[c.offset] = c.value;
        // Adds 96 zero bytes, room for six more descriptors beside the one written. A count of 7
        // then still fits the data, so its refusal comes from the limit and not from reaching the
        // end.
        bytes.resize(bytes.size() + 6 * 16, 0);
        COdbFormat format(0x501, 0);
        MemoryStream s;
        s.setReadFormat(&format);
        s.setWriteFormat(&format);
        s.writeBytes(bytes.data(), uint32_t(bytes.size()));
        s.settle();
        s.setMark(0);
        auto* node = new COdbClass(0);
        // Stays 0 when the read raises nothing, which is the expected result for a count within
        // the limit.
        int32_t code = 0;
        try {
            node->readRecord(s, OdbFourCC("obj "));
        } catch (const OdbError& e) {
            code = e.code();
        }
        // The release also runs after a read that raised halfway, so a node that was only partly
        // filled has to be releasable.
        node->release();
        // Either code counts as a refusal. What matters is that the read stops with an error, not
        // which of the two it reports.
        if (c.refused)
            EXPECT_TRUE(code == kOdbErrCorrupt || code == kOdbErrNotFound)
                << c.offset << " " << int(c.value);
        else
            EXPECT_EQ(code, 0);
    }
}

// --- the class index in a database ------------------------------------------------------------

class ClassIndexTest : public ::testing::Test {
protected:
    // Each test starts with a new, empty database file in a scratch directory of its own.
    void SetUp() override {
        RegisterClassTree();
        path = dir.path("c.db");
        openDatabase(true);
    }
    void TearDown() override { closeDatabase(); }
    // Each opening makes another database object, so the global is set again together with db.
    // Left as it was, it would still name the object that closeDatabase deleted.
    void openDatabase(bool create) {
        db = OpenAt(path, create);
        gOdbCurrentDatabase = db;
    }
    void closeDatabase() { CloseAndDelete(db); }
    void commit() { db->commit(false, 1, nullptr); }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
    // After this, whatever a test finds was read from the file and not left over in memory.
    // Objects from before belong to the deleted database, so tests release them first and find
    // them again by ID.
    void reopen() {
        commit();
        closeDatabase();
        openDatabase(false);
    }
    // Adds an object of cls with key; answers its ID.
    uint32_t add(int32_t cls, uint32_t key) {
        // The ID is given out by addObject, so it is read after that call, and before the release,
        // since this function's reference is the one that surely keeps the pointer valid.
        KeyItem* item = NewItem(cls, key);
        db->addObject(item, 1, nullptr);
        uint32_t id = item->fID;
        item->release();
        return id;
    }
    // Answers null when the class, or with deep one of its subclasses, has no object of that ID. A
    // found object carries a reference that the caller must release.
    KeyItem* find(int32_t cls, uint32_t id, bool deep) {
        return static_cast<KeyItem*>(OdbFindObjectByID(db, cls, id, deep));
    }
    // Answers -1 for a class that has no entry in the index, which differs from 0 for a class
    // whose entry exists but has no objects.
    int32_t count(int32_t cls, bool deep) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        return countObjects(cls, deep);
    }
    // Collects the class IDs in the order in which the walk meets them. A start of 0 walks the
    // whole index instead of one class.
    std::vector<int32_t> walk(int32_t start, bool forward, bool deep) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        std::vector<int32_t> seen;
        forEachClass(
            start, 0, forward, deep,
            [](COdbClass* n, int32_t i, intptr_t, void* c) -> intptr_t {
                // The context pointer is the vector passed as the last argument. Returning 0 lets
                // the walk go on to the next class.
                static_cast<std::vector<int32_t>*>(c)->push_back(int32_t(n->fEntry[i].fEntryClass));
                return 0;
            },
            &seen);
        return seen;
    }
};

TEST_F(ClassIndexTest, TheFirstObjectOfASubclassEntersItsAncestorsAndSubclassLists) {
    // D has no entry yet. Adding its first object also makes the entries of B and A, which then
    // count 0 objects of their own; only the deep count of A sees the object in D.
    EXPECT_EQ(count(kClassD, false), -1);
    uint32_t id = add(kClassD, 5);
    EXPECT_EQ(count(kClassD, false), 1);
    EXPECT_EQ(count(kClassB, false), 0);
    EXPECT_EQ(count(kClassA, false), 0);
    EXPECT_EQ(count(kClassA, true), 1);
    add(kClassC, 6);
    // A deep walk gives a class before its subclasses: A, then B with D below it, then C.
    // Backward, the siblings change places but a parent still comes first, which gives A, C, B, D.
    EXPECT_EQ(walk(kClassA, true, true),
              (std::vector<int32_t>{kClassA, kClassB, kClassD, kClassC}));
    EXPECT_EQ(walk(kClassA, false, true),
              (std::vector<int32_t>{kClassA, kClassC, kClassB, kClassD}));
    // A walk from 0 that is not deep goes by class ID and ignores the nesting. Class 1 appears
    // too, as it is the parent of A.
    EXPECT_EQ(walk(0, true, false), (std::vector<int32_t>{1, kClassA, kClassB, kClassC, kClassD}));
    {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        int16_t i = 0;
        // Answers the node that holds the entry and sets i to the entry's place in it.
        COdbClass* node = findClassEntry(kClassA, &i, false);
        ASSERT_NE(node, nullptr);
        // Only direct subclasses are counted: B and C. D belongs to the list of B.
        EXPECT_EQ(node->fEntry[i].fSubclassCount, 2);
        EXPECT_EQ(node->checkClassNode(), "");
    }
    reopen();
    EXPECT_EQ(count(kClassA, true), 2);
    EXPECT_EQ(walk(kClassA, true, true),
              (std::vector<int32_t>{kClassA, kClassB, kClassD, kClassC}));
    KeyItem* found = find(kClassA, id, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->classID(), kClassD);
    EXPECT_EQ(found->key, 5u);
    found->release();
    // The object belongs to D, so a search of A that is not deep misses it, and so does a deep
    // search of C, because D lies under B.
    EXPECT_EQ(find(kClassA, id, false), nullptr);
    EXPECT_EQ(find(kClassC, id, true), nullptr);
}

TEST_F(ClassIndexTest, WalksStopAtBadNesting) {
    // A subclass list that names an ancestor would send a deep walk round for ever.
    add(kClassD, 1);
    // Now A leads to B, B to D and D back to A.
    PlantSubclassList(db, kClassD, kClassA);
    EXPECT_EQ(CodeOf([&] { walk(kClassA, true, true); }), kOdbErrCorrupt);
    EXPECT_EQ(CodeOf([&] { count(kClassA, true); }), kOdbErrCorrupt);
    // No object has the ID 999, so the search cannot end early with a hit and has to follow the
    // lists into the loop.
    EXPECT_EQ(CodeOf([&] { OdbFindObjectByID(db, kClassA, 999, true); }), kOdbErrCorrupt);
    // The walks that do not descend still work.
    EXPECT_EQ(count(kClassD, false), 1);
    EXPECT_EQ(walk(kClassA, true, false), (std::vector<int32_t>{kClassA}));
}

TEST_F(ClassIndexTest, AClassTreeNineLevelsDeepIsRefused) {
    // Classes 70..78, each the parent of the next, under class 1: nine levels below it.
    for (int32_t c = 70; c <= 78; ++c)
        COdbMetaClass::registerClass(c, c == 70 ? 1 : c - 1, "deep", &MakeKeyItemOf<kClassA>,
                                     nullptr, kOdbTagNull);
    KeyItem* item = NewItem(kClassA, 0);
    // The factory registered for classes 70 to 78 makes items of class A, so an object of the
    // deepest class needs a type that answers 78 itself.
    struct Deep : public KeyItem {
        int32_t classID() const override { return 78; }
    };
    item->release();
    auto* deep = new Deep();
    // Class 78 is the ninth level, as 78 - 70 + 1 = 9, and adding its first object would have to
    // enter all of its ancestors.
    EXPECT_EQ(CodeOf([&] { db->addObject(deep, 1, nullptr); }), kOdbErrCorrupt);
    deep->release();
    // Seven levels below class 1 are fine.
    struct Shallow : public KeyItem {
        int32_t classID() const override { return 76; }
    };
    auto* shallow = new Shallow();
    EXPECT_EQ(CodeOf([&] { db->addObject(shallow, 1, nullptr); }), 0);
    shallow->release();
    // Only the second object is counted: the refused add has left no count behind in the tree
    // under class 70.
    EXPECT_EQ(count(70, true), 1);
}

// Runs once with the objects still in memory from the adds and once with objects loaded from the
// file, since removal has to free the committed record in both cases.
TEST_F(ClassIndexTest, RemovingCommittedObjectsFreesTheirRecords) {
    for (bool reopenFirst : {false, true}) {
        std::vector<uint32_t> ids;
        for (uint32_t k = 0; k < 5; ++k)
            ids.push_back(add(kClassK, k));
        if (reopenFirst)
            reopen();
        else
            commit();
        // Two of the five go first and the database is reopened, so the other three are removed
        // from a tree that was written after a removal.
        for (int n = 0; n < 2; ++n) {
            KeyItem* item = find(kClassK, ids[n], false);
            ASSERT_NE(item, nullptr);
            db->removeObject(item, 1);
            // Removing an object from the database does not use up the reference that find gave,
            // so it is released as usual.
            item->release();
        }
        reopen();
        EXPECT_EQ(find(kClassK, ids[0], false), nullptr);
        KeyItem* kept = find(kClassK, ids[4], false);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->key, 4u);
        kept->release();
        for (size_t n = 2; n < ids.size(); ++n) {
            KeyItem* item = find(kClassK, ids[n], false);
            ASSERT_NE(item, nullptr);
            db->removeObject(item, 1);
            item->release();
        }
        // The count is 0 and not -1: the class keeps its entry when its last object goes, and the
        // second round adds to that entry.
        EXPECT_EQ(count(kClassK, false), 0);
    }
}

std::vector<uint32_t> MemberIDs(COdbPart& part, bool forward) {
    std::vector<uint32_t> ids;
    // The iterator belongs to the caller and already stands on its first member when it is made,
    // so the loop starts with currentObject. The objects are only looked at, not released: unlike
    // find, the iterator hands out no reference.
    std::unique_ptr<COdbMemberIterator> it(part.newIterator(nullptr, forward, true));
    for (COdbPersist* o = it->currentObject(); o != nullptr; o = it->next())
        ids.push_back(o->fID);
    return ids;
}

TEST_F(ClassIndexTest, APartManagerKeepsItsMembersAcrossReopening) {
    auto* mgr = static_cast<COdbPartMgr*>(OdbMakePartMgr());
    db->addObject(mgr, 1, nullptr);
    uint32_t mgrID = mgr->fID;
    // The field answers a pointer to the part inside the manager, not a copy, so changes made
    // through it would reach the manager.
    COdbPart* viaField = nullptr;
    ASSERT_TRUE(mgr->getField(OdbFourCC("part"), kOdbTypePointer, &viaField));
    EXPECT_EQ(viaField, &mgr->fPart);
    std::vector<uint32_t> want;
    std::vector<KeyItem*> items;
    for (uint32_t k = 0; k < 40; ++k) {
        KeyItem* item = NewItem(kClassA, k);
        // The item was not added to the database before. addMember does that too, which is why the
        // item has an ID on the next line and class A counts 40 objects afterwards.
        mgr->fPart.addMember(item);
        want.push_back(item->fID);
        items.push_back(item);
    }
    // Without duplicates, a member already there is not entered again.
    mgr->fPart.addMember(items[3]);
    EXPECT_EQ(mgr->fPart.fCount, 40u);
    EXPECT_EQ(count(kClassA, false), 40);
    // The items and the manager are released before reopening, which ends the database they belong
    // to.
    for (KeyItem* item : items)
        item->release();
    mgr->release();
    reopen();
    auto* back = static_cast<COdbPartMgr*>(OdbFindObjectByID(db, kOdbPartMgrClass, mgrID, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fPart.fCount, 40u);
    EXPECT_EQ(back->fPart.fKeyTag, OdbFourCC("ID  "));
    EXPECT_EQ(back->fPart.fLocation.fObjectID, 0u);
    // The tree is ordered by ID, and the IDs rose with each add, so the walk gives the order of
    // adding.
    EXPECT_EQ(MemberIDs(back->fPart, true), want);
    std::vector<uint32_t> reversed(want.rbegin(), want.rend());
    EXPECT_EQ(MemberIDs(back->fPart, false), reversed);
    // Removing every member empties the tree and clears the location.
    for (uint32_t id : want) {
        KeyItem* item = find(kClassA, id, false);
        ASSERT_NE(item, nullptr);
        // Nothing here marks the manager dirty, so removeMember has to see to it that the
        // manager's record is written; otherwise the count after the last reopening would still be
        // 40.
        back->fPart.removeMember(item);
        item->release();
    }
    EXPECT_EQ(back->fPart.fCount, 0u);
    EXPECT_EQ(back->fPart.fRootMark, 0u);
    EXPECT_EQ(MemberIDs(back->fPart, true), std::vector<uint32_t>{});
    back->release();
    reopen();
    back = static_cast<COdbPartMgr*>(OdbFindObjectByID(db, kOdbPartMgrClass, mgrID, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fPart.fCount, 0u);
    back->release();
}

TEST_F(ClassIndexTest, AnInsertionOrderPartKeepsTheOrderOfArrival) {
    auto* mgr = static_cast<COdbPartMgr*>(OdbMakePartMgr());
    // The flag is set before the first member enters, as it decides where in the tree each member
    // goes.
    mgr->fPart.fFlags |= kOdbPartInsertionOrder;
    db->addObject(mgr, 1, nullptr);
    uint32_t mgrID = mgr->fID;
    std::vector<KeyItem*> items;
    for (uint32_t k = 0; k < 12; ++k) {
        KeyItem* item = NewItem(kClassB, k);
        // Added in rising k, so the IDs rise with k. The members then enter the part from 11 down
        // to 0, and a tree ordered by ID would give exactly the reverse of what is expected.
        db->addObject(item, 1, nullptr);
        items.push_back(item);
    }
    std::vector<uint32_t> want;
    for (int k = 11; k >= 0; --k) {
        mgr->fPart.addMember(items[size_t(k)]);
        want.push_back(items[size_t(k)]->fID);
    }
    EXPECT_EQ(MemberIDs(mgr->fPart, true), want);
    // Takes out a member from the middle; the others have to keep their order, also in the file.
    mgr->fPart.removeMember(items[5]);
    want.erase(std::find(want.begin(), want.end(), items[5]->fID));
    for (KeyItem* item : items)
        item->release();
    mgr->release();
    reopen();
    auto* back = static_cast<COdbPartMgr*>(OdbFindObjectByID(db, kOdbPartMgrClass, mgrID, false));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->fPart.fFlags & kOdbPartInsertionOrder);
    EXPECT_EQ(MemberIDs(back->fPart, true), want);
    back->release();
}

// What one version's record of a part holds. The sizes grow with the fields: 3 * 4 = 12 bytes,
// then 16 and 20 with a field of four bytes each, 22 with the two bytes of flags and 26 with the
// location ID.
struct PartCase {
    uint32_t version;
    bool flagsKept;
    OdbTag keyTag;
    uint32_t bytes;
};

TEST(PartRecords, OlderFormatsReadBackWithTheirDefaults) {
    RegisterClassTree();
    gOdbCurrentDatabase = nullptr;
    // count, mark, node class; key tag from 0x400; member class from 0x301; flags from 0x500;
    // location ID from 0x501.
    const PartCase cases[] = {{0x200, false, kOdbTagNull, 12},
                              {0x301, false, kOdbTagNull, 16},
                              {0x400, false, OdbFourCC("ID  "), 20},
                              {0x500, true, OdbFourCC("ID  "), 22},
                              {0x501, true, OdbFourCC("ID  "), 26}};
    for (const PartCase& c : cases) {
        COdbFormat format(c.version, 0);
        MemoryStream s;
        s.setReadFormat(&format);
        s.setWriteFormat(&format);
        // The tag passed in is null, yet records from 0x400 on read back as "ID  ", so the part
        // settles its tag before it is written. Older records have no room for it and read back as
        // null.
        COdbPart part(nullptr, kOdbIDListClass, kOdbTagNull, 60, true, true);
        // Unlike the length of a node's or a query's record, which is an upper bound, this length
        // has to match the written bytes exactly.
        EXPECT_EQ(part.treeLength(&format), c.bytes) << std::hex << c.version;
        part.writeTree(s);
        s.settle();
        EXPECT_EQ(s.bytes.size(), c.bytes) << std::hex << c.version;
        s.setMark(0);
        // Made with another member class and with both flags off, so that a match afterwards can
        // only come from the record. A 0x200 record has no member class, and the 1 given here
        // stays.
        COdbPart back(nullptr, kOdbIDListClass, kOdbTagNull, 1, false, false);
        back.readTree(s);
        EXPECT_EQ(back.fKeyTag, c.keyTag);
        EXPECT_EQ(back.fMemberClass, c.version >= 0x301 ? 60 : 1);
        EXPECT_EQ((back.fFlags & kOdbPartInsertionOrder) != 0, c.flagsKept);
        EXPECT_EQ((back.fFlags & kOdbPartDuplicates) != 0, c.flagsKept);
    }
}

TEST_F(ClassIndexTest, ClassIteratorsStepAcrossClassesOnlyWhenDeep) {
    uint32_t a = add(kClassA, 1);
    uint32_t d1 = add(kClassD, 2);
    uint32_t d2 = add(kClassD, 3);
    add(kClassC, 4);
    {
        // B has an entry but no objects of its own.
        COdbClassIterator it(db, kClassB, nullptr, false, true, 0, true);
        EXPECT_EQ(it.currentObject(), nullptr);
        EXPECT_EQ(it.next(), nullptr);
    }
    {
        COdbClassIterator it(db, kClassA, nullptr, false, true, 0, true);
        ASSERT_NE(it.currentObject(), nullptr);
        EXPECT_EQ(it.currentObject()->fID, a);
        EXPECT_EQ(it.next(), nullptr);
    }
    {
        COdbClassIterator it(db, kClassB, nullptr, true, true, 0, true);
        // Deep from the same class: the iterator skips B, which has no objects, and starts on the
        // first object of D.
        ASSERT_NE(it.currentObject(), nullptr);
        EXPECT_EQ(it.currentObject()->fID, d1);
        ASSERT_NE(it.next(), nullptr);
        EXPECT_EQ(it.currentObject()->fID, d2);
        EXPECT_EQ(it.next(), nullptr);
    }
    {
        // Back and forth across the class boundary from A into D.
        COdbClassIterator it(db, kClassA, nullptr, true, true, 0, true);
        EXPECT_EQ(it.currentObject()->fID, a);
        ASSERT_NE(it.next(), nullptr);
        EXPECT_EQ(it.currentObject()->fID, d1);
        ASSERT_NE(it.previous(), nullptr);
        EXPECT_EQ(it.currentObject()->fID, a);
        EXPECT_EQ(it.previous(), nullptr);
    }
    // 99 is class U, which is registered but has no entry here. An iterator over it is simply
    // empty and raises nothing.
    EXPECT_EQ(CodeOf([&] {
                  COdbClassIterator it(db, 99, nullptr, true, true, 0, true);
                  EXPECT_EQ(it.currentObject(), nullptr);
              }),
              0);
}

TEST_F(ClassIndexTest, LookupsStayCorrectUnderASmallMemoryBudget) {
    constexpr uint32_t kObjects = 20000;
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < kObjects; ++k) {
        // 7 and 1000 have no common factor, so the keys run through all of 0 to 999 and each key
        // belongs to 20 of the 20,000 objects.
        ids.push_back(add(kClassK, k * 7 % 1000));
        if (k % 5000 == 4999)
            commit();
    }
    reopen();
    std::mt19937 rng(TestSeed(4));
    // The limit is set after reopening, on top of what is in use then. 150,000 bytes for 20,000
    // objects is 7.5 bytes each, so they cannot all stay loaded. The guard restores the old limit
    // at the end of the test.
    OdbValueGuard<int32_t> limit(gOdbMemoryLimit, gOdbMemoryUsed + 150000);
    // The budget binds: the lookups would need far more memory than it allows, so some of
    // them must purge (the bytes in use fall across them).
    int purged = 0;
    for (int n = 0; n < 3000; ++n) {
        uint32_t k = rng() % kObjects;
        int32_t usedBefore = gOdbMemoryUsed;
        COdbPersist* o = db->findObjectByID(kClassK, ids[k], false);
        ASSERT_NE(o, nullptr) << k;
        EXPECT_EQ(o->fID, ids[k]);
        EXPECT_EQ(static_cast<KeyItem*>(o)->key, k * 7 % 1000);
        o->release();
        ASSERT_LE(gOdbMemoryUsed, gOdbMemoryLimit);
        // The use falls only when a lookup frees more than it loads, so this counts some of the
        // purges and not all of them.
        if (gOdbMemoryUsed < usedBefore)
            ++purged;
        // Every 500th lookup, six in all, also asks for every object of one key, which needs 20
        // objects in memory at the same time.
        if (n % 500 == 0) {
            uint32_t key = k * 7 % 1000;
            COdbULongSelect select(kKeyTag, key);
            std::vector<COdbPersist*> list;
            // With a list given, all hits go into it, and each carries a reference that the loop
            // below releases.
            db->findObject(kClassK, &select, false, &list);
            ASSERT_LE(gOdbMemoryUsed, gOdbMemoryLimit);
            std::set<uint32_t> found, wanted;
            for (COdbPersist* object : list) {
                EXPECT_EQ(static_cast<KeyItem*>(object)->key, key);
                found.insert(object->fID);
                object->release();
            }
            for (uint32_t j = 0; j < kObjects; ++j)
                if (j * 7 % 1000 == key)
                    wanted.insert(ids[j]);
            EXPECT_EQ(found, wanted);
        }
    }
    EXPECT_GT(purged, 100);
    EXPECT_EQ(db->countObjects(kClassK, false), int32_t(kObjects));
}

TEST_F(ClassIndexTest, ACommitWithNothingDirtyLeavesTheFileAsItWas) {
    for (uint32_t k = 0; k < 50; ++k)
        add(k % 2 ? kClassK : kClassD, k);
    commit();
    // The stream opens its file without sharing, so the test closes the database before it reads
    // the file's bytes.
    closeDatabase();
    Bytes before = ReadWholeFile(path);
    openDatabase(false);
    // Loads index nodes, and the object if this ID belongs to D, so the commit below meets clean
    // nodes in memory and not an empty database. Either answer will do, hence the test for null.
    KeyItem* item = find(kClassD, 2, false);
    if (item)
        item->release();
    // Half of the 50 objects went to D, under A, and the other half to K, which lies outside that
    // tree.
    EXPECT_EQ(count(kClassA, true), 25);
    commit();
    closeDatabase();
    EXPECT_EQ(ReadWholeFile(path), before);
    openDatabase(false);
}

TEST_F(ClassIndexTest, CompactionMovesRecordsTowardTheStartAndKeepsEveryObject) {
    std::map<uint32_t, uint32_t> kept;
    std::vector<uint32_t> dropped;
    for (uint32_t k = 0; k < 400; ++k) {
        uint32_t id = add(kClassK, k);
        // Drops every third object, 134 of 400, which leaves holes all through the file and not
        // just one at its end.
        if (k % 3 == 0)
            dropped.push_back(id);
        else
            kept[id] = k;
    }
    reopen();
    for (uint32_t id : dropped) {
        KeyItem* item = find(kClassK, id, false);
        ASSERT_NE(item, nullptr);
        db->removeObject(item, 1);
        item->release();
    }
    commit();
    // Measured after the commit that wrote the removals, so what is saved below comes from the
    // compaction alone.
    uint32_t lengthBefore = db->getLength();
    std::map<uint32_t, uint32_t> marksBefore;
    for (auto& [id, key] : kept) {
        KeyItem* item = find(kClassK, id, false);
        marksBefore[id] = item->fMark;
        item->release();
    }
    // The first argument asks for compaction; the other commits in these tests pass false.
    db->commit(true, 1, nullptr);
    EXPECT_LT(db->getLength(), lengthBefore);
    reopen();
    for (auto& [id, key] : kept) {
        KeyItem* item = find(kClassK, id, false);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->key, key);
        // A record may stay where it is or move to a lower position, but not to a higher one.
        // Reading it after reopening also proves that the index was changed to name the new
        // position.
        EXPECT_LE(item->fMark, marksBefore[id]);
        item->release();
    }
    EXPECT_EQ(count(kClassK, false), int32_t(kept.size()));
}

TEST_F(ClassIndexTest, AQueryKeepsItsSelectAndTreesAcrossReopening) {
    auto* select = new COdbULongSelect(kKeyTag, 40);
    // 2 stands for equal and 4 for above, so together the select asks for keys of 40 or more.
    select->fMask = 6;
    auto* query = new COdbQuery(kClassA, true, select, true);
    query->fTreeCount = 2;
    db->addObject(query, 1, nullptr);
    uint32_t queryID = query->fID;
    std::vector<uint32_t> members;
    for (uint32_t k = 0; k < 5; ++k) {
        KeyItem* item = NewItem(kClassA, k);
        // Only the second of the two trees gets members, so trees that change places on reading
        // show up as a count in the wrong one.
        query->fTrees[1].addMember(item);
        members.push_back(item->fID);
        item->release();
    }
    query->setDirty(2);
    query->release();
    reopen();
    auto* back = static_cast<COdbQuery*>(db->findObjectByID(kOdbQueryClass, queryID, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fTreeCount, 2);
    EXPECT_EQ(back->fDeep, 1u);
    EXPECT_EQ(back->fSource.fObjectID, 0u);
    // The record names the kind of select by a type tag, and reading has to make an object of that
    // very kind, not just of the base.
    auto* got = dynamic_cast<COdbULongSelect*>(back->fSelect);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->fValue, 40u);
    EXPECT_EQ(got->fMask, 6u);
    EXPECT_EQ(got->fTag, kKeyTag);
    EXPECT_EQ(MemberIDs(back->fTrees[1], true), members);
    EXPECT_EQ(back->fTrees[0].fCount, 0u);

    // A copy owns a clone of the select; the copy outlives its source's select.
    auto* copy = new COdbQuery();
    copy->copyFrom(*back);
    ASSERT_NE(copy->fSelect, nullptr);
    EXPECT_NE(copy->fSelect, back->fSelect);
    back->setSelect(nullptr, true); // deletes the source's select
    // Read after the source's select is deleted on purpose: a copy that shared the pointer would
    // use freed memory here.
    auto* cloned = dynamic_cast<COdbULongSelect*>(copy->fSelect);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->fValue, 40u);
    EXPECT_EQ(copy->fTreeCount, 2);
    // Replacing the select empties the trees in use.
    EXPECT_EQ(back->fTrees[1].fCount, 0u);
    copy->release();
    back->release();
}

TEST(QueryRecords, BadTreeCountsAndUnknownSelectsAreRefused) {
    RegisterClassTree();
    gOdbCurrentDatabase = nullptr;
    COdbFormat format(0x501, 0);
    // Writes a query with the given select and tree count and answers its bytes. The count goes in
    // unchecked, and the query takes over the select.
    auto record = [&](COdbSelectBase* select, uint16_t trees) {
        MemoryStream s;
        s.setWriteFormat(&format);
        auto* q = new COdbQuery(1, false, select, true);
        q->fTreeCount = trees;
        q->writeRecord(s, OdbFourCC("obj "));
        s.settle();
        EXPECT_LE(s.bytes.size(), q->recordLength(&format));
        q->release();
        return s.bytes;
    };
    // Answers the error code, or 0, and hands out the query in both cases, so the caller releases
    // it after a failed read too.
    auto read = [&](const Bytes& bytes, COdbQuery*& out) {
        MemoryStream s;
        s.setReadFormat(&format);
        s.setWriteFormat(&format);
        s.writeBytes(bytes.data(), uint32_t(bytes.size()));
        s.settle();
        s.setMark(0);
        auto* q = new COdbQuery();
        int32_t code = 0;
        try {
            q->readRecord(s, OdbFourCC("obj "));
        } catch (const OdbError& e) {
            code = e.code();
        }
        out = q;
        return code;
    };
    // No select: the four bytes "null" close the record, which reads back without one.
    Bytes plain = record(nullptr, 1);
    // Checked first, as stepping back four bytes from the end is valid only if there are that
    // many.
    ASSERT_GE(plain.size(), 4u);
    EXPECT_EQ(Bytes(plain.end() - 4, plain.end()), (Bytes{'n', 'u', 'l', 'l'}));
    COdbQuery* q = nullptr;
    EXPECT_EQ(read(plain, q), 0);
    EXPECT_EQ(q->fSelect, nullptr);
    EXPECT_EQ(q->fTreeCount, 1);
    EXPECT_EQ(q->fDeep, 0u);
    q->release();
    // Room for four trees whatever the count.
    COdbQuery one;
    one.fTreeCount = 1;
    COdbQuery four;
    four.fTreeCount = 4;
    EXPECT_EQ(one.recordLength(&format), four.recordLength(&format));
    // A tree count of 5 (byte 7 of the record: after the 6-byte head, the count's low byte).
    Bytes five = plain;
    // A query has room for four trees, so 5 is the smallest count that must be refused.
    five[7] = 5;
    EXPECT_EQ(read(five, q), kOdbErrCorrupt);
    q->release();
    // A select with a type tag nobody registered.
    Bytes unknown = record(new COdbULongSelect(kKeyTag, 3), 0);
    Bytes tag = {'z', 'z', 'z', 'z'};
    // The head and the other fixed fields end at 6 + 2 + 1 + 4 = 13, where the select's tag
    // starts. The record is made with no trees, since a tree would push the tag further back.
    size_t at = 6 + 2 + 1 + 4;
    std::copy(tag.begin(), tag.end(), unknown.begin() + long(at));
    int32_t code = read(unknown, q);
    EXPECT_TRUE(code == kOdbErrNotFound || code == kOdbErrCorrupt) << code;
    q->release();
}

// Adds objects of a class that the file does not know and removes some of the committed ones, then
// reverts. Both kinds of change have to vanish from memory, and the file has to stay the same to
// the byte.
TEST_F(ClassIndexTest, RevertGivesBackTheLastCommittedState) {
    std::map<uint32_t, uint32_t> committed;
    for (uint32_t k = 0; k < 60; ++k)
        committed[add(kClassK, k)] = k;
    commit();
    closeDatabase();
    Bytes before = ReadWholeFile(path);
    openDatabase(false);
    std::vector<uint32_t> added;
    for (uint32_t k = 0; k < 30; ++k)
        added.push_back(add(kClassD, k));
    int n = 0;
    for (auto& [id, key] : committed) {
        // Every fourth object goes, 15 of the 60, and has to come back with its ID and key.
        if (n++ % 4 != 0)
            continue;
        KeyItem* item = find(kClassK, id, false);
        ASSERT_NE(item, nullptr);
        db->removeObject(item, 1);
        item->release();
    }
    db->revert(1, nullptr);
    EXPECT_EQ(count(kClassK, false), 60);
    // -1 and not 0: the revert takes back the class entry as well as its objects.
    EXPECT_EQ(count(kClassD, false), -1);
    for (auto& [id, key] : committed) {
        KeyItem* item = find(kClassK, id, false);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->key, key);
        item->release();
    }
    for (uint32_t id : added)
        EXPECT_EQ(find(kClassA, id, true), nullptr);
    // After the revert nothing may be left dirty. If something were, this commit would write it
    // and the bytes compared below would differ.
    commit();
    closeDatabase();
    EXPECT_EQ(ReadWholeFile(path), before);
    openDatabase(false);
}

// An object whose record, once made, adds another object to the same database.
class Spawner : public KeyItemOf<kClassA> {
public:
    // The object's own record is made first; then the child is added while the database is still
    // busy with this object. Clearing child keeps a later call from adding it a second time.
    void allocateRecord() override {
        KeyItemOf<kClassA>::allocateRecord();
        if (child != nullptr) {
            COdbDatabase* target = gOdbCurrentDatabase;
            pendingSeen = target->fPendingAdds;
            target->addObject(child, 1, nullptr);
            pendingAfter = target->fPendingAdds;
            child = nullptr;
        }
    }
    KeyItem* child = nullptr;
    // 99 is a value that neither reading should give, so a hook that never ran does not pass for
    // an empty queue.
    uint32_t pendingSeen = 99, pendingAfter = 99;
};

TEST_F(ClassIndexTest, AnAddFromInsideAnAddRunsAfterIt) {
    auto* spawner = new Spawner();
    KeyItem* child = NewItem(kClassC, 77);
    spawner->child = child;
    db->addObject(spawner, 1, nullptr);
    EXPECT_EQ(spawner->pendingSeen, 0u);
    EXPECT_EQ(spawner->pendingAfter, 1u); // queued while the first add was busy
    EXPECT_EQ(db->fPendingAdds, 0u);
    EXPECT_NE(child->fID, 0u);
    // The queued add got its ID after the outer one, which shows that it ran later and not nested
    // inside.
    EXPECT_GT(child->fID, spawner->fID);
    EXPECT_EQ(count(kClassC, false), 1);
    uint32_t childID = child->fID;
    child->release();
    spawner->release();
    reopen();
    KeyItem* back = find(kClassC, childID, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->key, 77u);
    back->release();
}

TEST_F(ClassIndexTest, DroppingTheLastUserCommitsOnlyWhenAsked) {
    struct Case {
        uint16_t options;
        bool kept;
    } cases[] = {{5, true}, {3, false}};
    for (const Case& c : cases) {
        uint32_t id = add(kClassK, c.options);
        COdbDatabase* dropped = db;
        // Both pointers are cleared before the last user goes, because the object may be gone when
        // dropUser returns.
        db = nullptr;
        gOdbCurrentDatabase = nullptr;
        dropped->dropUser(c.options);
        // 3 & 3 is 3, so with option 3 dropUser deletes the object itself. 5 & 3 is 1, so the test
        // has to delete it, and with 5 the object added above has been committed.
        if ((c.options & 3) != 3)
            delete dropped; // option 5 closes without deleting the object
        openDatabase(false);
        KeyItem* item = find(kClassK, id, false);
        EXPECT_EQ(item != nullptr, c.kept) << c.options;
        if (item)
            item->release();
    }
}

// Each step makes one random change to the database and the same change to plain maps. About one
// step in twenty commits, with or without reopening, and then compares everything that can be
// asked of the database with the maps.
TEST_F(ClassIndexTest, RandomAddsAndRemovesAgreeWithAModelAcrossCommitsAndReopening) {
    std::mt19937 rng(TestSeed(9));
    const int32_t classes[] = {kClassA, kClassB, kClassC, kClassD,
                               kClassK, kClassS, kClassT, kClassU};
    const int32_t keyed[] = {kClassK, kClassS, kClassT, kClassU};
    std::map<uint32_t, std::pair<int32_t, uint32_t>> model; // id -> class, key
    std::map<uint32_t, std::vector<uint8_t>> blobs;         // id -> bytes
    uint32_t nextMovedID = 1000000;
    // One part manager whose members are objects of the model.
    std::set<uint32_t> members;
    uint32_t mgrID = 0;
    {
        auto* mgr = static_cast<COdbPartMgr*>(OdbMakePartMgr());
        db->addObject(mgr, 1, nullptr);
        mgrID = mgr->fID;
        mgr->release();
    }
    // The manager is looked up each time, since a pointer kept over a reopening would be dead. The
    // caller releases it.
    auto findMgr = [&]() {
        return static_cast<COdbPartMgr*>(OdbFindObjectByID(db, kOdbPartMgrClass, mgrID, false));
    };
    auto randomBytes = [&]() {
        // Lengths cross the block rounding and include empty blobs.
        std::vector<uint8_t> bytes(rng() % 5 == 0 ? 0 : rng() % 300);
        for (uint8_t& b : bytes)
            b = uint8_t(rng());
        return bytes;
    };
    // The whole-database checker over the closed file: every record the class index names,
    // and the space invariant.
    auto reopenChecked = [&]() {
        // The checker works on the bytes of the file, so everything has to be committed and the
        // file closed before it is read.
        commit();
        closeDatabase();
        FileCheck check =
            CheckWholeDatabase(ReadWholeFile(path), {{kClassA, {10, -1}},
                                                     {kClassB, {10, -1}},
                                                     {kClassC, {10, -1}},
                                                     {kClassD, {10, -1}},
                                                     {kClassK, {10, -1}},
                                                     {kClassS, {10, -1}},
                                                     {kClassT, {10, -1}},
                                                     {kClassU, {10, -1}},
                                                     {uint32_t(kOdbBlobClass), {14, 6}},
                                                     {uint32_t(kOdbPartMgrClass), {32, -1, 6}}});
        EXPECT_EQ(check.error, "");
        // Every object of the model, every blob and the one part manager must have exactly one
        // record.
        EXPECT_EQ(check.objectMarks.size(), model.size() + blobs.size() + 1);
        size_t stored = 0;
        // An empty blob has a record but no block, so only blobs with bytes count here.
        for (auto& [id, bytes] : blobs)
            stored += !bytes.empty();
        EXPECT_EQ(check.blobBlocks, stored);
        openDatabase(false);
    };
    auto findBlob = [&](uint32_t id) {
        return static_cast<COdbBlob*>(OdbFindObjectByID(db, kOdbBlobClass, id, false));
    };
    // Repeats the parents given in RegisterClassTree, so the two must change together. The tops A,
    // S and K answer 0, which ends the climb in isUnder.
    auto parentOf = [](int32_t cls) {
        switch (cls) {
        case kClassD:
            return kClassB;
        case kClassB:
        case kClassC:
            return kClassA;
        case kClassU:
            return kClassT;
        case kClassT:
            return kClassS;
        default:
            return 0;
        }
    };
    // A class counts as lying under itself. For U and S the climb goes U, T, S and answers true;
    // for D and C it goes D, B, A, 0 and answers false.
    auto isUnder = [&](int32_t cls, int32_t top) {
        for (int32_t c = cls; c != 0; c = parentOf(c))
            if (c == top)
                return true;
        return false;
    };
    // A failing ASSERT leaves only this function and not the test, so the step loop asks
    // HasFailure after each step.
    auto verify = [&]() {
        for (int32_t cls : classes) {
            int32_t own = 0, deep = 0;
            for (auto& [id, v] : model) {
                own += v.first == cls;
                deep += isUnder(v.first, cls);
            }
            int32_t stored = count(cls, false);
            // A class without an entry answers -1, which for the model is the same as no objects.
            EXPECT_EQ(stored < 0 ? 0 : stored, own) << cls;
            int32_t storedDeep = count(cls, true);
            EXPECT_EQ(storedDeep < 0 ? 0 : storedDeep, deep) << cls;
        }
        EXPECT_EQ(std::max(count(kOdbBlobClass, false), 0), int32_t(blobs.size()));
        {
            COdbPartMgr* mgr = findMgr();
            ASSERT_NE(mgr, nullptr);
            EXPECT_EQ(mgr->fPart.fCount, uint32_t(members.size()));
            std::vector<uint32_t> got = MemberIDs(mgr->fPart, true);
            EXPECT_EQ(std::set<uint32_t>(got.begin(), got.end()), members);
            // The set comparison would hide a member that is walked twice; the comparison of sizes
            // shows it.
            EXPECT_EQ(got.size(), members.size());
            mgr->release();
        }
        for (auto& [id, bytes] : blobs) {
            COdbBlob* blob = findBlob(id);
            ASSERT_NE(blob, nullptr) << "blob " << id;
            ASSERT_EQ(blob->fPart.length(), uint32_t(bytes.size())) << "blob " << id;
            const uint8_t* data = blob->fPart.getData();
            // An empty blob gives a null pointer for its data, so the bytes are compared only when
            // there are some.
            EXPECT_TRUE(bytes.empty() || std::equal(bytes.begin(), bytes.end(), data))
                << "blob " << id;
            blob->release();
        }
        for (auto& [id, v] : model) {
            KeyItem* item = find(v.first, id, false);
            ASSERT_NE(item, nullptr) << id;
            EXPECT_EQ(item->key, v.second);
            item->release();
            // Every object is looked for in all eight classes, so the check also covers the
            // searches that must find nothing.
            for (int32_t cls : classes) {
                for (bool deepFind : {false, true}) {
                    KeyItem* got = find(cls, id, deepFind);
                    bool want = deepFind ? isUnder(v.first, cls) : v.first == cls;
                    EXPECT_EQ(got != nullptr, want) << id << " in " << cls << " deep " << deepFind;
                    if (got != nullptr)
                        got->release();
                }
            }
        }
        // Class iterators: every object of the class (deep: of its tree) once, backward in the
        // exact reverse order.
        for (int32_t cls : classes) {
            for (bool deepWalk : {false, true}) {
                std::vector<uint32_t> ahead, back;
                for (bool forward : {true, false}) {
                    COdbClassIterator it(db, cls, nullptr, deepWalk, forward, 0, true);
                    std::vector<uint32_t>& got = forward ? ahead : back;
                    for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next())
                        got.push_back(o->fID);
                }
                // A multiset, so that an object given twice is noticed. The model does not know
                // the order across classes; it only demands that backward is the exact reverse of
                // forward.
                std::multiset<uint32_t> want;
                for (auto& [id, v] : model)
                    if (deepWalk ? isUnder(v.first, cls) : v.first == cls)
                        want.insert(id);
                EXPECT_EQ(std::multiset<uint32_t>(ahead.begin(), ahead.end()), want)
                    << cls << " deep " << deepWalk;
                std::reverse(back.begin(), back.end());
                EXPECT_EQ(back, ahead) << cls << " deep " << deepWalk;
            }
        }
        // Key selects on the key-indexed classes, deep and not (a shared index gives only the
        // classes searched): equal, below, above and ranges through findObject; the class
        // iterator walks the same objects in (key, ID) order, backward in reverse.
        struct KeyCase {
            uint32_t key, mask, high; // high != 0: the range key..high
        };
        // Mask 1 is below, 2 equal and 4 above, so {50, 3, 0} means keys up to 50. {20, 6, 40} is
        // the range 20 to 40, {60, 6, 60} a range of one key, and {90, 6, 10} a range that no key
        // can meet.
        const KeyCase keyCases[] = {{3, 2, 0},  {50, 2, 0}, {97, 2, 0},  {50, 3, 0},  {50, 4, 0},
                                    {50, 6, 0}, {0, 4, 0},  {20, 6, 40}, {60, 6, 60}, {90, 6, 10}};
        for (int32_t cls : keyed) {
            for (bool deepSearch : {false, true}) {
                for (const KeyCase& c : keyCases) {
                    // The same choice as the select makes, written out by hand so that the
                    // expected result does not depend on the code under test.
                    auto keep = [&](uint32_t key) {
                        if (c.high != 0)
                            return key >= c.key && key <= c.high;
                        return (c.mask & 2 && key == c.key) || (c.mask & 4 && key > c.key) ||
                               (c.mask & 1 && key < c.key);
                    };
                    std::vector<std::pair<uint32_t, uint32_t>> sorted;
                    for (auto& [id, v] : model)
                        if ((deepSearch ? isUnder(v.first, cls) : v.first == cls) && keep(v.second))
                            sorted.push_back({v.second, id});
                    // Pairs sort by key and then by ID, which is the order the key index must
                    // give, also where it is shared by several classes.
                    std::sort(sorted.begin(), sorted.end());
                    std::vector<uint32_t> want;
                    for (auto& [key, id] : sorted)
                        want.push_back(id);
                    std::unique_ptr<COdbSelectBase> select;
                    auto* low = new COdbULongSelect(kKeyTag, c.key);
                    low->fMask = c.mask;
                    if (c.high != 0) {
                        // The range takes over both bounds, so only the range goes to the
                        // unique_ptr. Mask 3 on the upper bound means equal or below, which
                        // includes the bound itself.
                        auto* range = new COdbAndSelect(low);
                        auto* high = new COdbULongSelect(kKeyTag, c.high);
                        high->fMask = 3;
                        range->insertMember(high);
                        select.reset(range);
                    } else {
                        select.reset(low);
                    }
                    std::vector<COdbPersist*> list;
                    // With a list the hits go into the list and the call itself answers null.
                    EXPECT_EQ(OdbFindObject(db, cls, select.get(), deepSearch, &list), nullptr);
                    std::multiset<uint32_t> got;
                    for (COdbPersist* o : list) {
                        got.insert(o->fID);
                        o->release();
                    }
                    EXPECT_EQ(got, std::multiset<uint32_t>(want.begin(), want.end()))
                        << cls << " key " << c.key << " mask " << c.mask << " high " << c.high
                        << " deep " << deepSearch;
                    for (bool forward : {true, false}) {
                        // The iterator only borrows the select, as the same one serves both
                        // directions.
                        COdbClassIterator it(db, cls, select.get(), deepSearch, forward, 0, true);
                        std::vector<uint32_t> walked;
                        for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next())
                            walked.push_back(o->fID);
                        if (!forward)
                            std::reverse(walked.begin(), walked.end());
                        EXPECT_EQ(walked, want)
                            << cls << " key " << c.key << " mask " << c.mask << " high " << c.high
                            << " deep " << deepSearch << " forward " << forward;
                    }
                }
            }
        }
    };
    for (int step = 0; step < 3000; ++step) {
        // Of 20 values, 0 to 5 add an object, 6 to 8 remove one and 9 commits; the rest go to the
        // blobs, IDs, part and keys below. A choice that has nothing to work on falls through to a
        // later branch: with an empty model, 16 moves a blob's ID if there is a blob, and adds an
        // object otherwise.
        int action = int(rng() % 20);
        if (action >= 10 && action < 12) {
            // A blob: added, or its length changed, or removed.
            int what = blobs.empty() ? 0 : int(rng() % 3);
            std::vector<uint8_t> bytes = randomBytes();
            if (what == 0) {
                auto* blob = new COdbBlob();
                // The bytes are set before the add; the ID is known only after it, so the map
                // entry comes last.
                blob->fPart.setData(bytes.data(), uint32_t(bytes.size()));
                db->addObject(blob, 1, nullptr);
                blobs[blob->fID] = bytes;
                blob->release();
            } else {
                auto it = blobs.begin();
                std::advance(it, rng() % blobs.size());
                COdbBlob* blob = findBlob(it->first);
                ASSERT_NE(blob, nullptr);
                if (what == 1) {
                    blob->fPart.setData(bytes.data(), uint32_t(bytes.size()));
                    it->second = bytes;
                } else {
                    db->removeObject(blob, 1);
                    blobs.erase(it);
                }
                blob->release();
            }
        } else if (action >= 16 && action < 18 && !model.empty()) {
            // A member enters the part manager, or leaves it.
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            KeyItem* item = find(it->second.first, it->first, false);
            ASSERT_NE(item, nullptr);
            COdbPartMgr* mgr = findMgr();
            ASSERT_NE(mgr, nullptr);
            // The same choice puts an object in or takes it out, depending on whether it is a
            // member now, so membership goes both ways over the run.
            if (members.count(it->first)) {
                mgr->fPart.removeMember(item);
                members.erase(it->first);
            } else {
                mgr->fPart.addMember(item);
                members.insert(it->first);
            }
            mgr->release();
            item->release();
        } else if (action >= 18 && !model.empty()) {
            // A key change: the object leaves its indexes under the old key and comes back
            // under the new one (a member leaves its part meanwhile).
            auto it = std::next(model.begin(), long(rng() % model.size()));
            KeyItem* item = find(it->second.first, it->first, false);
            ASSERT_NE(item, nullptr);
            COdbPartMgr* mgr = members.count(it->first) ? findMgr() : nullptr;
            if (mgr != nullptr)
                mgr->fPart.removeMember(item);
            // The index looks for the object under its present key, so the key may change only
            // after the removal. The object keeps its ID when it is added again, which is why the
            // model changes just the key.
            db->removeObject(item, 1);
            item->key = rng() % 100;
            db->addObject(item, 1, nullptr);
            if (mgr != nullptr) {
                mgr->fPart.addMember(item);
                mgr->release();
            }
            it->second.second = item->key;
            item->release();
        } else if (action >= 12 && action < 14 && !model.empty()) {
            // setID: the object leaves its old ID and is found, counted and walked by the new.
            // A member's part names it by ID: it leaves the part and comes back under the new.
            auto it = std::next(model.begin(), long(step % model.size()));
            KeyItem* item = find(it->second.first, it->first, false);
            ASSERT_NE(item, nullptr);
            // The erase answers how many entries went, so one call both drops the old ID and tells
            // whether the object was a member.
            bool member = members.erase(it->first) != 0;
            COdbPartMgr* mgr = member ? findMgr() : nullptr;
            if (mgr != nullptr)
                mgr->fPart.removeMember(item);
            uint32_t id = nextMovedID++;
            item->setID(id);
            EXPECT_EQ(item->fID, id);
            if (mgr != nullptr) {
                mgr->fPart.addMember(item);
                members.insert(id);
                mgr->release();
            }
            item->release();
            // The new entry is copied from the old one before that is erased; inserting into a map
            // leaves the iterator valid.
            model[id] = it->second;
            model.erase(it);
        } else if (action >= 14 && !blobs.empty()) {
            // setID of a blob keeps its bytes.
            auto it = blobs.begin();
            std::advance(it, rng() % blobs.size());
            COdbBlob* blob = findBlob(it->first);
            ASSERT_NE(blob, nullptr);
            uint32_t id = nextMovedID++;
            // Unlike an object of the model, a blob here is never a part's member, so nothing else
            // names its old ID.
            blob->setID(id);
            blob->release();
            blobs[id] = it->second;
            blobs.erase(it);
        } else if (action < 6 || model.empty()) {
            int32_t cls = classes[rng() % std::size(classes)];
            uint32_t key = rng() % 100;
            uint32_t id = add(cls, key);
            model[id] = {cls, key};
        } else if (action < 9) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            KeyItem* item = find(it->second.first, it->first, false);
            ASSERT_NE(item, nullptr);
            // A member leaves its part before it leaves the database, so that the part does not go
            // on naming an object that is gone.
            if (members.erase(it->first)) {
                COdbPartMgr* mgr = findMgr();
                ASSERT_NE(mgr, nullptr);
                mgr->fPart.removeMember(item);
                mgr->release();
            }
            db->removeObject(item, 1);
            item->release();
            model.erase(it);
        } else if (rng() % 2) {
            // Checks the state after a commit with the same database still open, so nodes in
            // memory are used further; the other branch reads everything back from the file.
            commit();
            verify();
        } else {
            reopenChecked();
            verify();
        }
        // Stops at the first step that went wrong, since the database and the maps no longer agree
        // and every later step would only repeat the failure.
        if (HasFailure())
            return;
    }
    // The last steps may not have been followed by a commit, so the end state is written, checked
    // in the file and compared once more.
    reopenChecked();
    verify();
}

} // namespace
