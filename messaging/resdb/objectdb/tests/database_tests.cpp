// The database object: the ring, IDs, open, create, close, users and deferred adds.
#include "odb_app.h"
#include "odb_database.h"
#include "odb_location.h"
#include "odb_win32_stream.h"
#include "test_database.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Each test must leave the ring empty and no task queued. Databases local to a test body are
// destroyed before TearDown runs, so only a leaked one fails the check.
class OdbDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestClasses(); }
    void TearDown() override {
        EXPECT_EQ(gOdbDatabaseRing, nullptr);
        EXPECT_EQ(OdbApplication()->taskCount(), 0);
    }
    ScratchDir dir;
};

// The ring is circular through fNext, and a new database goes in after the old head and then
// becomes the head itself. With b as head and b, a linked, adding c gives b, c, a and back to b.
// Deleting c makes its successor a the head, and a ring of one points to itself.
TEST_F(OdbDatabaseTest, TheRingKeepsTheNewestAtItsHead) {
    auto* a = new COdbDatabase();
    EXPECT_EQ(gOdbDatabaseRing, a);
    EXPECT_EQ(a->fNext, a);
    auto* b = new COdbDatabase();
    EXPECT_EQ(gOdbDatabaseRing, b);
    EXPECT_EQ(b->fNext, a);
    EXPECT_EQ(a->fNext, b);
    auto* c = new COdbDatabase();
    EXPECT_TRUE(COdbDatabase::checkRing());
    EXPECT_EQ(c->fNext, a); // linked in after the old head
    delete c;               // the head: the next one becomes the head
    EXPECT_EQ(gOdbDatabaseRing, a);
    EXPECT_TRUE(COdbDatabase::checkRing());
    delete a;
    EXPECT_EQ(gOdbDatabaseRing, b);
    EXPECT_EQ(b->fNext, b);
    delete b;
    EXPECT_EQ(gOdbDatabaseRing, nullptr);
}

TEST_F(OdbDatabaseTest, FreshDatabaseDefaultsAndIDs) {
    COdbDatabase db;
    // allocateIDs answers the first ID of the block and moves fNextID past it: 1 to 3 are taken
    // and 4 is next. This alone makes the database dirty.
    EXPECT_EQ(db.allocateIDs(3), 1u);
    EXPECT_EQ(db.fNextID, 4u);
    EXPECT_TRUE(db.isDirty());
    EXPECT_EQ(db.getLength(), 256u);
    EXPECT_EQ(db.getFileLength(), 256u);
    EXPECT_FALSE(db.isOpen());
    // A database that is not open reports itself read-only.
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_FALSE(db.exists());
    EXPECT_EQ(db.getLocation(), nullptr);
    char name[256];
    EXPECT_EQ(db.getFileName(name), 0u);
    db.setLength(512);
    EXPECT_EQ(db.fLength, 512u);
    EXPECT_EQ(db.fVersion, 0x501u);
    EXPECT_EQ(db.fUseCount, 1);
}

// Ten bytes are fewer than the 256 that an empty database takes up. With creation allowed, open
// starts afresh instead of reading them: the next ID is 1 and not something made from the 0x55
// bytes. Opening also makes this the current database.
TEST_F(OdbDatabaseTest, ATenByteFileWithMayCreateStartsEmpty) {
    std::string path = dir.path("ten.db");
    WriteWholeFile(path, Bytes(10, 0x55));
    COdbDatabase db;
    db.setFileName(path.c_str());
    EXPECT_TRUE(db.exists());
    EXPECT_EQ(db.open(kOdbAccessReadWrite, true), 0);
    EXPECT_TRUE(db.isOpen());
    EXPECT_FALSE(db.isReadOnly());
    EXPECT_EQ(db.fNextID, 1u);
    EXPECT_EQ(db.fClassCount, 0u);
    EXPECT_EQ(db.getLength(), 256u);
    EXPECT_EQ(gOdbCurrentDatabase, &db);
    db.close(false);
}

TEST_F(OdbDatabaseTest, CreateOpenCommitCloseAndReopen) {
    std::string path = dir.path("life.db");
    uint32_t created;
    {
        COdbDatabase db;
        db.setFileName(path.c_str());
        EXPECT_FALSE(db.exists());
        db.create();
        EXPECT_TRUE(db.exists());
        // create marks the database as being created, and the open that follows clears the mark.
        EXPECT_EQ(db.fCreating, 1u);
        created = db.fCreationTime;
        EXPECT_NE(created, 0u);
        ASSERT_EQ(db.open(kOdbAccessReadWrite, true), 0);
        EXPECT_EQ(db.fCreating, 0u);
        // Taking five IDs gives the commit something to store: the next ID becomes 6, which the
        // reopens below look for.
        EXPECT_EQ(db.allocateIDs(5), 1u);
        db.commit(false, 1, nullptr);
        EXPECT_FALSE(db.isDirty());
        char full[256];
        db.getFullPath(full);
        EXPECT_EQ(std::string(full), path);
        EXPECT_EQ(db.close(false), 0);
        EXPECT_EQ(ReadWholeFile(path).size(), 256u);
        EXPECT_FALSE(db.isOpen());
        // Closing resets the next ID in memory but keeps the creation time, so the 6 seen after
        // reopening must have come from the file.
        EXPECT_EQ(db.fNextID, 1u); // reinitialised
        EXPECT_EQ(db.fCreationTime, created);
        // Reopen the same object.
        ASSERT_EQ(db.open(kOdbAccessReadWrite, false), 0);
        EXPECT_EQ(db.fNextID, 6u);
        db.close(false);
    }
    // A new object holds nothing from the earlier one, so its next ID and creation time can only
    // come from the file. The creation time also serves as the database ID in its location.
    COdbDatabase again;
    again.setFileName(path.c_str());
    ASSERT_EQ(again.open(kOdbAccessRead, false), 0);
    EXPECT_TRUE(again.isReadOnly());
    EXPECT_EQ(again.fNextID, 6u);
    EXPECT_EQ(again.fCreationTime, created);
    EXPECT_EQ(again.getLocation()->fDatabaseID, created);
    again.commit(false, 1, nullptr); // read-only: nothing happens
    again.close(false);
}

// Being allowed to create does not make open create a missing file; create must be called first.
// The code raised is the Windows error 2, file not found.
TEST_F(OdbDatabaseTest, OpenWithoutAFileRaises) {
    COdbDatabase db;
    db.setFileName(dir.path("none.db").c_str());
    try {
        db.open(kOdbAccessReadWrite, true);
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), 2);
    }
}

// The use count starts at 1 and open does not raise it, so after addUser it is 2 and the first
// drop leaves 1. Options take effect only on the drop that reaches 0.
TEST_F(OdbDatabaseTest, DropUserCommitsClosesAndDeletesByOptions) {
    std::string path = dir.path("users.db");
    auto* db = new COdbDatabase();
    db->setFileName(path.c_str());
    db->create();
    ASSERT_EQ(db->open(kOdbAccessReadWrite, true), 0);
    db->addUser();
    db->dropUser(5); // not the last use: nothing
    EXPECT_TRUE(db->isOpen());
    db->allocateIDs(2);
    db->dropUser(5); // last use: commit without compacting, close, keep the object
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(gOdbDatabaseRing, db);
    // IDs 1 and 2 were handed out, so a stored 3 shows that the last drop committed before it
    // closed.
    EXPECT_EQ(ReadWholeFile(path)[19], 3); // next ID 3 was committed
    // The last drop left the count at 0, so a user is added again for the next drop to be the last
    // use. After that drop db is deleted and must not be touched.
    db->addUser();
    ASSERT_EQ(db->open(kOdbAccessReadWrite, false), 0);
    db->dropUser(3); // closes and deletes
    EXPECT_EQ(gOdbDatabaseRing, nullptr);
}

// While one add is running, a second one only queues a task and raises fPendingAdds. The queue is
// worked off before the outer addObject returns, so the order is outer, then inner. The hook runs
// for inner too, hence its test for outer.
TEST_F(OdbDatabaseTest, AnAddFromInsideAnAddIsQueuedAndRunsAfterwards) {
    TestDatabase db;
    TestRecord* outer = new TestRecord();
    TestRecord* inner = new TestRecord();
    std::vector<uint32_t> order;
    db.onAdd = [&](COdbPersist* object) {
        order.push_back(object->fID);
        if (object == outer) {
            db.addObject(inner, 0, nullptr);
            EXPECT_EQ(db.fPendingAdds, 1u);
            EXPECT_EQ(OdbApplication()->taskCount(), 1);
        }
    };
    db.addObject(outer, 0, nullptr);
    EXPECT_EQ(db.fPendingAdds, 0u);
    EXPECT_EQ(OdbApplication()->taskCount(), 0);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], outer->fID);
    EXPECT_EQ(order[1], inner->fID);
    EXPECT_NE(outer->fID, inner->fID);
    // A count of 1 is the test's own reference.
    EXPECT_EQ(inner->fRefCnt, 1); // the task let go of its reference
    EXPECT_TRUE(db.isDirty());
    EXPECT_EQ(db.fBusy, 0u);
    outer->release();
    inner->release();
}

// Unlike a nested add, a nested remove is still pending when addObject returns and runs only at
// runTasks. b is added before the hook is set, so the hook sees only a.
TEST_F(OdbDatabaseTest, ARemoveFromInsideAnAddWaitsForTheAdd) {
    TestDatabase db;
    TestRecord* a = new TestRecord();
    TestRecord* b = new TestRecord();
    db.addObject(b, 0, nullptr);
    db.onAdd = [&](COdbPersist* object) {
        if (object == a)
            db.removeObject(b, 1);
        EXPECT_TRUE(db.removed.empty());
    };
    db.addObject(a, 0, nullptr);
    EXPECT_EQ(db.fPendingRemoves, 1u);
    OdbApplication()->runTasks(0);
    EXPECT_EQ(db.fPendingRemoves, 0u);
    EXPECT_EQ(db.removed, (std::vector<uint32_t>{b->fID}));
    a->release();
    b->release();
}

// The hook raises in the middle of the add. The error must reach the caller with the busy count
// back at 0 and the previous current database restored.
TEST_F(OdbDatabaseTest, AFailedAddLeavesTheDatabaseNotBusy) {
    TestDatabase db;
    TestRecord* a = new TestRecord();
    COdbDatabase* before = gOdbCurrentDatabase;
    db.onAdd = [](COdbPersist*) { RaiseOdbError(kOdbErrCorrupt); };
    EXPECT_THROW(db.addObject(a, 0, nullptr), OdbError);
    EXPECT_EQ(db.fBusy, 0u);
    EXPECT_EQ(gOdbCurrentDatabase, before);
    a->release();
}

// Sizes are rounded up to blocks of 8: 6 bytes take 256 to 264, and 9 bytes take 16, up to 280.
// Freeing takes the size first asked for and rounds it the same way. The later block goes first,
// so each one is at the end when freed and the length shrinks without a free list being made.
TEST_F(OdbDatabaseTest, SpaceGrowsAtTheEndAndBlocksAtTheEndGiveItBack) {
    COdbDatabase db;
    EXPECT_EQ(db.allocateSpace(6), 256u);
    EXPECT_EQ(db.allocateSpace(9), 264u);
    EXPECT_EQ(db.getLength(), 280u);
    db.freeSpace(264, 9);
    EXPECT_EQ(db.getLength(), 264u);
    db.freeSpace(256, 6);
    EXPECT_EQ(db.getLength(), 256u);
    EXPECT_EQ(db.getFreeList(), nullptr);
}

} // namespace
