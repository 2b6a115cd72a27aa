// Purges and commits of a database: the class node's purge cursor, a purge that works toward
// 64 KB whatever it is asked for, purges that commit while indexes are rebuilt, and the commit
// cases of the header alone, compaction without free space and a move to a second file.
#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_id_index.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "test_support.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int32_t kFirst = 94; // classes 94..97, one entry each in the class root
constexpr int32_t kClasses = 4;

const std::map<uint32_t, CheckedClass> kLayouts = {
    {94u, {10, -1}}, {95u, {10, -1}}, {96u, {10, -1}}, {97u, {10, -1}}};

class PurgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTreeClasses();
        COdbMetaClass::registerClass(94, 1, "P0", &MakeKeyItemOf<94>, nullptr, kOdbTagNull);
        COdbMetaClass::registerClass(95, 1, "P1", &MakeKeyItemOf<95>, nullptr, kOdbTagNull);
        COdbMetaClass::registerClass(96, 1, "P2", &MakeKeyItemOf<96>, nullptr, kOdbTagNull);
        COdbMetaClass::registerClass(97, 1, "P3", &MakeKeyItemOf<97>, nullptr, kOdbTagNull);
        path = dir.path("purge.db");
        openDatabase(path, true);
    }
    void TearDown() override { closeDatabase(); }
    void openDatabase(const std::string& file, bool create) {
        db = new COdbDatabase();
        db->setFileName(file.c_str());
        if (create)
            db->create();
        ASSERT_EQ(db->open(kOdbAccessReadWrite, create), 0);
        gOdbCurrentDatabase = db;
    }
    void closeDatabase() {
        if (db == nullptr)
            return;
        db->close(true);
        delete db;
        db = nullptr;
        gOdbCurrentDatabase = nullptr;
    }
    void commit(bool compact = false) { db->commit(compact, 1, nullptr); }
    // n objects of each class, committed; answers their IDs by class.
    void fill(uint32_t n) {
        for (uint32_t k = 0; k < n; ++k) {
            for (int32_t c = 0; c < kClasses; ++c) {
                auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(kFirst + c)->fFactory());
                item->key = k * 10 + uint32_t(c);
                db->addObject(item, 1, nullptr);
                ids[kFirst + c].push_back(item->fID);
                item->release();
            }
        }
        commit();
    }
    // Loads every object (it stays cached in its ID index, clean).
    void loadAll() {
        for (auto& [cls, list] : ids)
            for (uint32_t id : list) {
                COdbPersist* o = db->findObjectByID(cls, id, false);
                ASSERT_NE(o, nullptr);
                o->release();
            }
    }
    void checkAll() {
        for (auto& [cls, list] : ids)
            for (size_t k = 0; k < list.size(); ++k) {
                COdbPersist* o = db->findObjectByID(cls, list[k], false);
                ASSERT_NE(o, nullptr);
                EXPECT_EQ(static_cast<KeyItem*>(o)->key, uint32_t(k) * 10 + uint32_t(cls - kFirst));
                o->release();
            }
    }
    COdbClass* classRoot() { return static_cast<COdbClass*>(db->getClassRoot(false)); }
    int32_t entryOf(int32_t cls) {
        COdbClass* root = classRoot();
        for (int32_t i = 0; i < root->fCount; ++i)
            if (root->fEntry[i].fEntryClass == uint32_t(cls))
                return i;
        return -1;
    }
    // Objects of cls cached in its ID index root (a leaf while the class holds at most 32).
    int32_t cached(int32_t cls) {
        COdbNode* root = classRoot()->fEntry[entryOf(cls)].fDescriptors[0].fRootNode;
        if (root == nullptr)
            return 0;
        int32_t n = 0;
        for (int32_t j = 0; j < root->entryCount(); ++j)
            if (static_cast<OdbIDEntry*>(root->entryAt(j))->fObject != nullptr)
                ++n;
        return n;
    }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
    std::map<int32_t, std::vector<uint32_t>> ids;
};

TEST_F(PurgeTest, TheClassNodeResumesWhereItsLastPurgeStopped) {
    fill(20);
    loadAll();
    COdbClass* root = classRoot();
    ASSERT_NE(root, nullptr);
    int32_t third = entryOf(kFirst + 2);
    ASSERT_GE(third, 1);
    for (int32_t c = 0; c < kClasses; ++c)
        ASSERT_EQ(cached(kFirst + c), 20);
    OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, gOdbMemoryUsed);
    int32_t left = 20;
    for (int round = 1; round <= 2; ++round) {
        // Enough is freed by the first object: the purge stops on the entry it worked on.
        root->fPurgeFrom = uint8_t(third);
        gOdbMemoryUsedAtPurge = gOdbMemoryUsed;
        uint32_t needed = 1;
        EXPECT_FALSE(root->purge(needed));
        EXPECT_EQ(needed, 0u);
        EXPECT_EQ(root->fPurgeFrom, third);
        EXPECT_LT(cached(kFirst + 2), left) << "the entry at the cursor gave objects first";
        EXPECT_GT(cached(kFirst + 2), 0);
        left = cached(kFirst + 2);
        for (int32_t c : {0, 1, 3})
            EXPECT_EQ(cached(kFirst + c), 20) << "entries before the cursor wait their turn";
    }
    // The next purge starts there again, and a purge that cannot be satisfied goes round them
    // all, from the cursor, and ends there.
    gOdbMemoryUsedAtPurge = 0;
    root->reference(); // the node itself stays for this check
    uint32_t needed = uint32_t(gOdbMemoryUsed) + 1;
    EXPECT_FALSE(root->purge(needed));
    EXPECT_EQ(root->fPurgeFrom, third);
    for (int32_t c = 0; c < kClasses; ++c)
        EXPECT_EQ(root->fEntry[entryOf(kFirst + c)].fDescriptors[0].fRootNode, nullptr);
    root->release();
    checkAll();
}

TEST_F(PurgeTest, AClassNodeWhoseChildrenAreInUseStays) {
    fill(5);
    loadAll();
    COdbClass* root = classRoot();
    std::vector<COdbNode*> held;
    for (int32_t c = 0; c < kClasses; ++c) {
        COdbNode* r = root->fEntry[entryOf(kFirst + c)].fDescriptors[0].fRootNode;
        ASSERT_NE(r, nullptr);
        r->reference();
        held.push_back(r);
    }
    OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, 0);
    uint32_t amount = uint32_t(gOdbMemoryUsed) + 1;
    EXPECT_FALSE(db->purge(amount));
    EXPECT_EQ(db->fClassRoot, root) << "the class root is kept";
    for (int32_t c = 0; c < kClasses; ++c)
        EXPECT_EQ(root->fEntry[entryOf(kFirst + c)].fDescriptors[0].fRootNode, held[c]);
    for (COdbNode* r : held)
        r->release();
    // Once they are free, the whole class index leaves memory and comes back on demand.
    amount = uint32_t(gOdbMemoryUsed) + 1;
    db->purge(amount);
    EXPECT_EQ(db->fClassRoot, nullptr);
    checkAll();
}

TEST_F(PurgeTest, APurgeAskedForLittleWorksTowardSixtyFourKilobytes) {
    fill(1200);
    loadAll();
    int32_t before = gOdbMemoryUsed;
    OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, gOdbMemoryUsed);
    uint32_t amount = 100;
    EXPECT_TRUE(db->purge(amount));
    EXPECT_GE(before - gOdbMemoryUsed, 65536);
    EXPECT_GT(gOdbMemoryUsed, before - 2 * 65536) << "and stops soon after";
    checkAll();
}

TEST_F(PurgeTest, APurgeCommitsFirstWhileIndexesAreRebuilt) {
    fill(3);
    struct Case {
        uint16_t indexState, round;
        bool commits;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 3, false}, {2, 4, true}, {0, 5, false}};
    for (const Case& c : cases) {
        auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(kFirst)->fFactory());
        db->addObject(item, 1, nullptr);
        item->release();
        ASSERT_TRUE(db->isDirty());
        OdbValueGuard<uint16_t> state(db->fIndexState, c.indexState);
        OdbValueGuard<uint16_t> round(gOdbPurgeRound, c.round);
        uint32_t amount = 1;
        db->purge(amount);
        EXPECT_EQ(db->isDirty(), !c.commits) << c.indexState << " " << c.round;
        EXPECT_FALSE(gOdbPurging);
        commit();
    }
    closeDatabase();
    EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(path), kLayouts).error, "");
    openDatabase(path, false);
    EXPECT_EQ(db->countObjects(kFirst, false), 3 + 5);
}

TEST_F(PurgeTest, CommitCasesOfTheHeaderCompactionAndASecondFile) {
    fill(40);
    closeDatabase();
    Bytes before = ReadWholeFile(path);
    openDatabase(path, false);
    // Only the header changes when nothing but a header value does.
    db->allocateIDs(5);
    commit();
    closeDatabase();
    Bytes after = ReadWholeFile(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    EXPECT_TRUE(std::equal(after.begin() + 256, after.end(), before.begin() + 256));
    // Compaction with an empty free list moves nothing.
    openDatabase(path, false);
    ASSERT_EQ(db->fFreeListMark, 0u);
    commit(true);
    closeDatabase();
    EXPECT_EQ(ReadWholeFile(path), after);
    // A commit to a second file writes every root there and the database moves with it.
    openDatabase(path, false);
    std::string moved = dir.path("moved.db");
    db->setFileName(moved.c_str());
    ASSERT_NE(db->secondStream(), nullptr);
    db->create();
    ASSERT_EQ(db->open(kOdbAccessReadWrite, true), 0);
    commit();
    EXPECT_EQ(db->secondStream(), nullptr);
    closeDatabase();
    EXPECT_EQ(ReadWholeFile(path), after) << "the first file is left as it was";
    EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(moved), kLayouts).error, "");
    openDatabase(moved, false);
    checkAll();
}

} // namespace

namespace {

TEST_F(PurgeTest, OpeningDropsTheObjectsOfTransientClasses) {
    fill(40);
    db->setClassTransient(kFirst + 1, 1);
    commit();
    closeDatabase();
    openDatabase(path, false);
    EXPECT_EQ(db->countObjects(kFirst + 1, false), 0);
    for (uint32_t id : ids[kFirst + 1])
        EXPECT_EQ(db->findObjectByID(kFirst + 1, id, false), nullptr);
    ids.erase(kFirst + 1);
    commit();
    closeDatabase();
    FileCheck check = CheckWholeDatabase(ReadWholeFile(path), kLayouts);
    EXPECT_EQ(check.error, "");
    EXPECT_GT(check.freeBytes, 40u * 10) << "their records were given back";
    openDatabase(path, false);
    checkAll();
    // The class stays transient: objects added later go the same way.
    auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(kFirst + 1)->fFactory());
    db->addObject(item, 1, nullptr);
    item->release();
    EXPECT_EQ(db->countObjects(kFirst + 1, false), 1);
    commit();
    closeDatabase();
    openDatabase(path, false);
    EXPECT_EQ(db->countObjects(kFirst + 1, false), 0);
}

int gApplied = 0;
intptr_t CountNodes(COdbPersist*, intptr_t stopAt, intptr_t, intptr_t) {
    ++gApplied;
    return gApplied == stopAt ? 7 : 0;
}

TEST_F(PurgeTest, ApplyToRootsLoadsOnlyWhenAsked) {
    fill(40); // 40 objects a class: each ID index is an inner node over two leaves
    closeDatabase();
    openDatabase(path, false);
    gApplied = 0;
    EXPECT_EQ(db->applyToRoots(&CountNodes, -1, 0, 0), 0);
    int cachedOnly = gApplied;
    gApplied = 0;
    EXPECT_EQ(db->applyToRoots(&CountNodes, -1, 1, 0), 0);
    int loaded = gApplied;
    EXPECT_GE(cachedOnly, 1) << "the class root, read at open";
    EXPECT_GE(loaded, cachedOnly + kClasses * 3) << "every index node, loaded";
    gApplied = 0;
    EXPECT_EQ(db->applyToRoots(&CountNodes, 3, 1, 0), 7) << "the first nonzero answer";
    EXPECT_EQ(gApplied, 3);
}

} // namespace
