// Tree-part locations: a part whose members live in another database this process opened keeps
// that database's location (stored in its owner's database) and finds its members there across
// commits and reopening; while that database is not open (closed, or its file gone) the location
// counts as none, no file call reaches its path, and nothing stored is lost. Also the part and
// query edge cases around locations and copies.
#include "odb_class_index.h"
#include "odb_error.h"
#include "odb_format.h"
#include "odb_location.h"
#include "odb_meta_class.h"
#include "odb_part.h"
#include "odb_query.h"
#include "test_support.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

constexpr int32_t kMember = 91, kHomed = 92;

void RegisterLocationClasses() {
    RegisterTreeClasses();
    COdbMetaClass::registerClass(kMember, 1, "Member", &MakeKeyItemOf<kMember>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kHomed, 1, "Homed", &MakeKeyItemOf<kHomed>, nullptr, kOdbTagNull);
}

// The IDs the part's entries hold, in order, read from the entries alone (no member is
// loaded).
std::vector<uint32_t> EntryIDs(COdbPart& part) {
    std::vector<uint32_t> ids;
    std::unique_ptr<COdbMemberIterator> it(part.newIterator(nullptr, true, true));
    for (void* e = it->currentEntry(); e != nullptr; e = it->nextEntry()) {
        uint32_t id = 0;
        EXPECT_TRUE(
            it->fNode->getEntryField(it->fEntryIndex, OdbFourCC("ID  "), kOdbTypeLong, &id));
        ids.push_back(id);
    }
    return ids;
}

// The keys of the members of class kMember that the part's iterator loads, by ID; a member it
// cannot find is left out (a lookup that raises "notf" counts as not found). The part's member
// class is any class, so an ID looked up in the wrong database may name some other object.
std::map<uint32_t, uint32_t> MemberKeys(COdbPart& part) {
    std::map<uint32_t, uint32_t> keys;
    std::unique_ptr<COdbMemberIterator> it(part.newIterator(nullptr, true, true));
    for (void* e = it->currentEntry(); e != nullptr; e = it->nextEntry()) {
        try {
            COdbPersist* o = it->currentObject();
            if (o != nullptr && o->classID() == kMember)
                keys[o->fID] = static_cast<KeyItem*>(o)->key;
        } catch (const OdbError& error) {
            EXPECT_EQ(error.code(), kOdbErrNotFound);
        }
    }
    return keys;
}

bool StartsWith(const std::string& path, const std::string& prefix) {
    return path.rfind(prefix, 0) == 0;
}

class PartLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterLocationClasses();
        firstPath = dir.path("first.db");
        secondPath = dir.path("second.db");
        first = OpenAt(firstPath, true);
        second = OpenAt(secondPath, true);
        gOdbCurrentDatabase = first;
    }
    void TearDown() override {
        CloseAndDelete(first);
        CloseAndDelete(second);
    }
    uint32_t addTo(COdbDatabase* db, int32_t cls, uint32_t key) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(cls)->fFactory());
        item->key = key;
        db->addObject(item, 1, nullptr);
        uint32_t id = item->fID;
        item->release();
        return id;
    }
    KeyItem* findIn(COdbDatabase* db, int32_t cls, uint32_t id) {
        return static_cast<KeyItem*>(OdbFindObjectByID(db, cls, id, false));
    }
    COdbPartMgr* findManager(uint32_t id) {
        return static_cast<COdbPartMgr*>(OdbFindObjectByID(first, kOdbPartMgrClass, id, false));
    }
    void commitBoth() {
        if (second)
            second->commit(false, 1, nullptr);
        first->commit(false, 1, nullptr);
    }
    void reopenBoth() {
        commitBoth();
        CloseAndDelete(first);
        CloseAndDelete(second);
        second = OpenAt(secondPath, false);
        first = OpenAt(firstPath, false);
        gOdbCurrentDatabase = first;
    }
    // Every path that a file call named lies in the first database's file or its journal.
    void expectOnlyFirstPaths(const CallCounts& counts) {
        for (const auto* list :
             {&counts.createdPaths, &counts.deletedPaths, &counts.attributePaths})
            for (const std::string& path : *list)
                EXPECT_TRUE(StartsWith(path, firstPath)) << path;
    }

    ScratchDir dir;
    std::string firstPath, secondPath;
    COdbDatabase* first = nullptr;
    COdbDatabase* second = nullptr;
};

TEST_F(PartLocationTest, MembersInTheSecondDatabaseAreFoundThroughTheStoredLocation) {
    std::map<uint32_t, uint32_t> model; // id in second -> key
    for (uint32_t k = 1; k <= 70; ++k)
        model[addTo(second, kMember, k * 3)] = k * 3;
    uint32_t mgrID = 0;
    {
        auto* mgr = static_cast<COdbPartMgr*>(OdbMakePartMgr());
        first->addObject(mgr, 1, nullptr);
        mgrID = mgr->fID;
        for (auto& [id, key] : model) {
            KeyItem* item = findIn(second, kMember, id);
            ASSERT_NE(item, nullptr);
            mgr->fPart.addMember(item);
            item->release();
        }
        EXPECT_EQ(mgr->fPart.fCount, model.size());
        EXPECT_NE(mgr->fPart.fLocation.fObjectID, 0u);
        EXPECT_EQ(mgr->fPart.objectDatabase(), second);
        // The members stay where they were: nothing of them was added to the first database.
        EXPECT_LE(first->countObjects(kMember, false), 0);
        mgr->release();
    }
    // The stored location is the first database's own copy of the second's location.
    reopenBoth();
    {
        COdbPartMgr* mgr = findManager(mgrID);
        ASSERT_NE(mgr, nullptr);
        uint32_t locationID = mgr->fPart.fLocation.fObjectID;
        ASSERT_NE(locationID, 0u);
        COdbPersist* location =
            OdbFindObjectByID(first, kOdbContainerLocationClass, locationID, true);
        ASSERT_NE(location, nullptr);
        EXPECT_TRUE(static_cast<COdbLocation*>(location)->isSameLocation(second->getLocation()));
        location->release();
        EXPECT_EQ(mgr->fPart.objectDatabase(), second);
        EXPECT_EQ(MemberKeys(mgr->fPart), model);
        mgr->release();
    }

    // With the second database not open, the location counts as none whether its file is
    // there or not: the first answers for the members, no call reaches the second's path, and
    // the stored entries and location stay as they were.
    commitBoth();
    CloseAndDelete(second);
    Bytes secondBytes = ReadWholeFile(secondPath);
    for (bool keepFile : {true, false}) {
        SCOPED_TRACE(keepFile ? "closed database" : "missing file");
        if (!keepFile) {
            ASSERT_TRUE(DeleteFileA(secondPath.c_str()));
        }
        CloseAndDelete(first);
        CountingSeam seam;
        first = OpenAt(firstPath, false);
        gOdbCurrentDatabase = first;
        COdbPartMgr* mgr = findManager(mgrID);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->fPart.objectDatabase(), first);
        EXPECT_EQ(EntryIDs(mgr->fPart).size(), model.size());
        EXPECT_TRUE(MemberKeys(mgr->fPart).empty());
        uint32_t locationID = mgr->fPart.fLocation.fObjectID;
        EXPECT_NE(locationID, 0u);
        mgr->release();
        first->commit(true, 1, nullptr);
        mgr = findManager(mgrID);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->fPart.fLocation.fObjectID, locationID);
        mgr->release();
        expectOnlyFirstPaths(seam.counts());
        EXPECT_EQ(FileThere(secondPath), keepFile);
    }
    // Once the second database is there and open again, everything is found as before.
    WriteWholeFile(secondPath, secondBytes);
    CloseAndDelete(first);
    second = OpenAt(secondPath, false);
    first = OpenAt(firstPath, false);
    gOdbCurrentDatabase = first;
    {
        COdbPartMgr* mgr = findManager(mgrID);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->fPart.objectDatabase(), second);
        EXPECT_EQ(MemberKeys(mgr->fPart), model);
        // Removing the last member clears the location reference.
        for (auto& [id, key] : model) {
            KeyItem* item = findIn(second, kMember, id);
            ASSERT_NE(item, nullptr);
            mgr->fPart.removeMember(item);
            item->release();
        }
        EXPECT_EQ(mgr->fPart.fCount, 0u);
        EXPECT_FALSE(mgr->fPart.fLocation.isSet());
        EXPECT_EQ(mgr->fPart.objectDatabase(), first);
        mgr->release();
    }
    reopenBoth();
    COdbPartMgr* mgr = findManager(mgrID);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->fPart.fCount, 0u);
    EXPECT_EQ(mgr->fPart.fLocation.fObjectID, 0u);
    mgr->release();
    // The members themselves were never touched.
    for (auto& [id, key] : model) {
        KeyItem* item = findIn(second, kMember, id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->key, key);
        item->release();
    }
}

// A home location of a class whose database is missing counts as none: the object is looked
// for in the current database, which does not have it, and no file call names the other path.
TEST_F(PartLocationTest, AHomeLocationOfAMissingDatabaseCountsAsNone) {
    first->setClassDatabase(second, kHomed, 0);
    uint32_t id = addTo(first, kHomed, 44);
    {
        KeyItem* there = findIn(second, kHomed, id);
        ASSERT_NE(there, nullptr);
        there->release();
    }
    commitBoth();
    CloseAndDelete(second);
    ASSERT_TRUE(DeleteFileA(secondPath.c_str()));
    CloseAndDelete(first);
    CountingSeam seam;
    first = OpenAt(firstPath, false);
    gOdbCurrentDatabase = first;
    EXPECT_EQ(first->getClassDatabase(kHomed), nullptr);
    KeyItem* found = nullptr;
    try {
        found = findIn(first, kHomed, id);
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrNotFound);
    }
    EXPECT_EQ(found, nullptr);
    // A new object of the class stays in the first database.
    uint32_t local = addTo(first, kHomed, 45);
    first->commit(false, 1, nullptr);
    KeyItem* back = findIn(first, kHomed, local);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->key, 45u);
    back->release();
    expectOnlyFirstPaths(seam.counts());
    EXPECT_FALSE(FileThere(secondPath));
}

// Members in the owner's own database need no location: the part stores location ID 0, and
// naming the owner's own database as the location changes nothing.
TEST_F(PartLocationTest, MembersInTheOwnersOwnDatabaseStoreLocationZero) {
    auto* mgr = static_cast<COdbPartMgr*>(OdbMakePartMgr());
    first->addObject(mgr, 1, nullptr);
    for (uint32_t k = 0; k < 5; ++k) {
        auto* item = static_cast<KeyItem*>(MakeKeyItemOf<kMember>());
        item->key = k;
        mgr->fPart.addMember(item);
        item->release();
    }
    mgr->fPart.setLocation(first->getLocation());
    EXPECT_FALSE(mgr->fPart.fLocation.isSet());
    EXPECT_EQ(mgr->fPart.objectDatabase(), first);
    COdbFormat format(0x501, 0);
    MemoryStream s;
    s.setWriteFormat(&format);
    mgr->fPart.writeTree(s);
    s.settle();
    ASSERT_EQ(s.bytes.size(), mgr->fPart.treeLength(&format));
    EXPECT_EQ(Bytes(s.bytes.end() - 4, s.bytes.end()), (Bytes{0, 0, 0, 0}));
    // Another database's location is stored; naming the own database again drops it.
    mgr->fPart.setLocation(second->getLocation());
    EXPECT_NE(mgr->fPart.fLocation.fObjectID, 0u);
    mgr->fPart.setLocation(first->getLocation());
    EXPECT_EQ(mgr->fPart.fLocation.fObjectID, 0u);
    mgr->release();
}

// Copying a part manager whose tree was never stored moves that tree: the copy has every
// member, the source is left empty.
TEST_F(PartLocationTest, CopyingAnUnstoredTreeMovesIt) {
    auto* source = static_cast<COdbPartMgr*>(OdbMakePartMgr());
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < 40; ++k) {
        auto* item = static_cast<KeyItem*>(MakeKeyItemOf<kMember>());
        item->key = k;
        source->fPart.addMember(item);
        ids.push_back(item->fID);
        item->release();
    }
    ASSERT_NE(source->fPart.fRoot, nullptr);
    EXPECT_EQ(source->fPart.fRoot->fMark, 0u);
    auto* copy = static_cast<COdbPartMgr*>(OdbMakePartMgr());
    copy->copyFrom(*source);
    EXPECT_EQ(source->fPart.fCount, 0u);
    EXPECT_EQ(source->fPart.fRoot, nullptr);
    EXPECT_EQ(EntryIDs(source->fPart), std::vector<uint32_t>{});
    EXPECT_EQ(copy->fPart.fCount, 40u);
    EXPECT_EQ(EntryIDs(copy->fPart), ids);
    // Stored, the moved tree gets its file space and reads back whole.
    first->addObject(copy, 1, nullptr);
    uint32_t copyID = copy->fID;
    EXPECT_NE(copy->fPart.fRootMark, 0u);
    copy->release();
    source->release();
    reopenBoth();
    COdbPartMgr* back = findManager(copyID);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(EntryIDs(back->fPart), ids);
    EXPECT_EQ(MemberKeys(back->fPart).size(), ids.size());
    back->release();
}

// A query's source location is stored from 0x501 on: a record of an older format carries none
// and reads back without one; a query whose source is its own database stores ID 0.
TEST_F(PartLocationTest, QuerySourcesByFormat) {
    struct Case {
        uint32_t version;
        uint32_t storedID;
    } cases[] = {{0x400, 0}, {0x500, 0}, {0x501, 9}};
    uint32_t lengths[3] = {};
    int n = 0;
    for (const Case& c : cases) {
        COdbFormat format(c.version, 0);
        MemoryStream s;
        s.setReadFormat(&format);
        s.setWriteFormat(&format);
        auto* q = new COdbQuery(1, true, nullptr, true);
        q->fSource.fObjectID = 9;
        q->writeRecord(s, OdbFourCC("obj "));
        s.settle();
        lengths[n++] = uint32_t(s.bytes.size());
        EXPECT_LE(s.bytes.size(), q->recordLength(&format));
        q->release();
        s.setMark(0);
        auto* back = new COdbQuery();
        back->readRecord(s, OdbFourCC("obj "));
        EXPECT_EQ(back->fSource.fObjectID, c.storedID) << std::hex << c.version;
        EXPECT_EQ(back->fSelect, nullptr);
        back->release();
    }
    EXPECT_EQ(lengths[2], lengths[1] + 4);

    auto* query = new COdbQuery(kMember, true, nullptr, true);
    first->addObject(query, 1, nullptr);
    query->setSourceDatabase(second);
    EXPECT_NE(query->fSource.fObjectID, 0u);
    query->setSourceDatabase(first);
    COdbFormat format(0x501, 0);
    MemoryStream s;
    s.setWriteFormat(&format);
    query->writeRecord(s, OdbFourCC("obj "));
    s.settle();
    // After the 6-byte head: the tree count (2) and deep (1), then the source ID.
    ASSERT_GE(s.bytes.size(), 13u);
    EXPECT_EQ(Bytes(s.bytes.begin() + 9, s.bytes.begin() + 13), (Bytes{0, 0, 0, 0}));
    query->release();
}

} // namespace

namespace {

// A query given a source whose database is not open here keeps that source's stored ID when it
// gets its record; the source comes back once the database is open again.
TEST_F(PartLocationTest, AQuerySourceOfAClosedDatabaseSurvivesAllocation) {
    auto* query = new COdbQuery(kMember, true, nullptr, true);
    first->addObject(query, 1, nullptr);
    query->setSourceDatabase(second);
    uint32_t sourceID = query->fSource.fObjectID;
    ASSERT_NE(sourceID, 0u);
    query->release();
    commitBoth();
    CloseAndDelete(second);

    auto* copy = new COdbQuery(kMember, true, nullptr, true);
    copy->fSource.fObjectID = sourceID;
    first->addObject(copy, 1, nullptr);
    EXPECT_EQ(copy->fSource.fObjectID, sourceID);
    EXPECT_EQ(copy->sourceDatabase(), first);
    uint32_t copyID = copy->fID;
    copy->release();

    reopenBoth();
    auto* back = static_cast<COdbQuery*>(OdbFindObjectByID(first, kOdbQueryClass, copyID, false));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->fSource.fObjectID, sourceID);
    EXPECT_EQ(back->sourceDatabase(), second);
    back->release();
}

} // namespace
