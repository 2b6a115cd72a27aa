// The persistent base: records, dirty states, commit, space, references, purges and the memory
// budget.
#include "odb_database.h"
#include "odb_format.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_win32_stream.h"
#include "test_database.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

// A record whose length is the format's entries-per-node value, to move records between
// granule counts.
class SizedRecord : public COdbPersist {
public:
    // Shares the class number of TestRecord's tests, because these tests care about the length
    // alone and not about which class the record belongs to.
    int32_t classID() const override { return kTestRecordClass; }
    uint32_t recordLength(const COdbFormat* format) const override {
        // The length follows the format passed in, so one object can be measured under an old and
        // a new format without changing itself. With no format it falls back to 6.
        return format ? format->fEntriesPerNode : 6;
    }
};

// Each test gets a new database file in its own scratch directory, opened for reading and writing
// before the body runs.
class OdbPersistTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        path = dir.path("p.db");
        db = new TestDatabase();
        db->setFileName(path.c_str());
        db->create();
        ASSERT_EQ(db->open(kOdbAccessReadWrite, true), 0);
    }
    void TearDown() override {
        db->close(false);
        delete db;
        // The database was deleted just above, so the global must not keep its address into the
        // next test.
        gOdbCurrentDatabase = nullptr;
    }
    // Members are destroyed after TearDown has run, so the database is already closed when the
    // directory object goes.
    ScratchDir dir;
    std::string path;
    // The test subclass notes what objects report to it in marks, added, removed and purges, and
    // the tests compare those lists and counts.
    TestDatabase* db = nullptr;
};

TEST_F(OdbPersistTest, ANewObjectAndItsStoredHead) {
    TestRecord* r = new TestRecord();
    EXPECT_EQ(r->fVersion, 1u);
    EXPECT_EQ(r->fRefCnt, 1);
    EXPECT_TRUE(r->leaf());
    EXPECT_TRUE(r->root());
    EXPECT_EQ(r->fDirty, 0);
    r->allocateRecord();
    // The first record of a fresh file starts at offset 256, so the file length checked below is
    // 256 plus the record's length in whole granules.
    EXPECT_EQ(r->fMark, 256u);
    EXPECT_EQ(r->fID, 1u);
    EXPECT_EQ(r->fDirty, 1);
    EXPECT_EQ(db->getLength(), 256u + OdbGranuleBytes(r->recordLength(db->format())));
    r->value = 0x01020304;
    std::strcpy(r->name, "first");
    // The false result does not mean that nothing was written: fDirty drops to 0, and the bytes
    // read back below are the new record.
    EXPECT_FALSE(r->commit(*db->stream(), false, false, false));
    EXPECT_EQ(r->fDirty, 0);
    db->commit(false, 1, nullptr);
    // The buffer is sized so that its indexes equal file offsets. Just the last 16 bytes are
    // filled, from offset 256 on.
    Bytes file(256 + 16);
    db->stream()->setMark(256);
    db->stream()->readBytes(file.data() + 256, 16);
    EXPECT_EQ(Bytes(file.begin() + 256, file.begin() + 262), (Bytes{0xC0, 0, 0, 0, 0, 1}));
    // The value follows the six-byte head at 256 + 6 = 262, high byte first whatever the machine's
    // own byte order.
    EXPECT_EQ(Bytes(file.begin() + 262, file.begin() + 266), (Bytes{1, 2, 3, 4}));
    // The name comes next, at 262 + 4 = 266, and starts with its length: "first" has 5 characters.
    EXPECT_EQ(file[266], 5);

    TestRecord* back = new TestRecord();
    back->fMark = 256;
    // A deliberately wrong count, to show that readRecord sets it back to 1 and does not leave
    // what was there.
    back->fRefCnt = 3;
    back->readRecord(*db->stream(), OdbFourCC("obj "));
    EXPECT_EQ(back->fRefCnt, 1);
    EXPECT_EQ(back->value, 0x01020304u);
    EXPECT_STREQ(back->name, "first");
    EXPECT_TRUE(COdbPersist::isLeafRecordAt(256));
    r->setFlag(kOdbLeafFlag, false);
    r->setFlag(kOdbTemporaryFlag, true);
    r->fBool1 = true; // not stored
    r->commit(*db->stream(), true, false, false);
    // isLeafRecordAt looks at the stored record and not at r, so the changed flags must be written
    // out before it is asked again.
    db->flush(false);
    EXPECT_FALSE(COdbPersist::isLeafRecordAt(256));
    back->readRecord(*db->stream(), OdbFourCC("obj "));
    EXPECT_FALSE(back->leaf());
    EXPECT_TRUE(back->temporary());
    EXPECT_FALSE(back->fBool1);
    back->release();
    r->release();
}

TEST_F(OdbPersistTest, DirtyLevelsReachTheDatabaseOnlyWhenTheyShould) {
    TestRecord* r = new TestRecord();
    // Level 2 means a stored record has changed. This object has no mark yet, so the call is
    // dropped and the database hears nothing.
    r->setDirty(2);
    EXPECT_TRUE(db->marks.empty());
    r->setDirty(1);
    // The database is told of level 3, yet fDirty stays at 1 because there is no stored record to
    // delete.
    r->setDirty(3);
    EXPECT_EQ(db->marks, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(r->fDirty, 1); // a deletion needs a mark
    r->fMark = 512;
    r->setDirty(2);
    EXPECT_EQ(db->marks, (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(r->fDirty, 1); // a new object stays new until it is written
    // Clearing the level ends the "new" state, so the next 2 takes hold. The one after it changes
    // nothing and adds no entry to marks.
    r->setDirty(0);
    r->setDirty(2);
    r->setDirty(2); // already at 2
    EXPECT_EQ(db->marks, (std::vector<int32_t>{1, 3, 2, 0, 2}));
    EXPECT_EQ(r->fDirty, 2);
    // Mark 512 was made up and no space was allocated for it, so it is dropped before the object
    // is released.
    r->fMark = 0;
    r->release();
}

TEST_F(OdbPersistTest, CommitOfBusyOrCleanObjectsWritesNothing) {
    TestRecord* r = new TestRecord();
    r->allocateRecord();
    db->commit(false, 1, nullptr);
    uint32_t length = db->getLength();
    // Created after the commit above, so that the writes of the setup are not counted.
    CountingSeam seam;
    r->setBusy();
    EXPECT_FALSE(r->commit(*db->stream(), true, false, false));
    r->clearBusy();
    // With the busy state cleared, a zero dirty level is the one remaining reason for commit to do
    // nothing.
    r->fDirty = 0;
    EXPECT_FALSE(r->commit(*db->stream(), false, false, false));
    // Pushes out anything still buffered. Without it a wrongly written record could sit in memory
    // and the write count would stay 0 regardless.
    db->flush(false);
    EXPECT_EQ(seam.counts().write, 0);
    EXPECT_EQ(db->getLength(), length);
    r->release();
}

TEST_F(OdbPersistTest, ResizeMovesOnlyWhenTheGranuleCountChanges) {
    COdbFormat six(0x501, 0), seven(0x501, 0), eight(0x501, 0), nine(0x501, 0);
    six.fEntriesPerNode = 6;
    seven.fEntriesPerNode = 7;
    eight.fEntriesPerNode = 8;
    nine.fEntriesPerNode = 9;
    SizedRecord* r = new SizedRecord();
    r->fMark = db->allocateSpace(8);
    db->allocateSpace(8); // something after it
    uint32_t mark = r->fMark;
    // Lengths 6 and 7 need the same number of granules, so the record stays in place, and 0
    // reports that it did not move.
    EXPECT_EQ(r->resizeRecord(&six, &seven), 0u);
    EXPECT_EQ(r->fMark, mark);
    // Going from 8 to 9 needs another granule count. The record gets new space, the result is its
    // new mark, and level 2 makes the next commit write it there.
    uint32_t moved = r->resizeRecord(&eight, &nine);
    EXPECT_NE(moved, 0u);
    EXPECT_EQ(r->fMark, moved);
    EXPECT_EQ(r->fDirty, 2);
    r->fMark = 0;
    r->release();
}

TEST_F(OdbPersistTest, PurgeKeepsHeldOrDirtyObjects) {
    TestRecord* r = new TestRecord();
    uint32_t needed = 10;
    EXPECT_TRUE(r->isPurgeable(0));
    // A second reference is enough to keep the object: one count belongs to the cache or creator,
    // and any more means someone is using it.
    r->reference();
    EXPECT_FALSE(r->isPurgeable(0));
    EXPECT_FALSE(r->purge(needed));
    r->release();
    r->fDirty = 2;
    EXPECT_FALSE(r->purge(needed));
    r->fDirty = 0;
    r->setBusy();
    EXPECT_FALSE(r->isPurgeable(0));
    EXPECT_FALSE(r->purge(needed));
    r->clearBusy();
    int32_t before = gOdbMemoryUsed;
    // purge measures what a round has freed as this value less gOdbMemoryUsed, so setting them
    // equal starts a round with nothing freed.
    gOdbMemoryUsedAtPurge = before;
    // A true result means the object is gone, so r must not be touched or released afterwards. The
    // freed bytes are reckoned before the deletion, which is why needed is still 10.
    EXPECT_TRUE(r->purge(needed)); // deleted; the round has not yet freed 10 bytes
    EXPECT_EQ(needed, 10u);
    EXPECT_EQ(gOdbMemoryUsed, before - int32_t(sizeof(TestRecord)));
    TestRecord* s = new TestRecord();
    // The 100 bytes already freed cover the 10 wanted, so purging s brings needed to 0.
    gOdbMemoryUsedAtPurge = gOdbMemoryUsed + 100; // this round freed 100 bytes already
    EXPECT_TRUE(s->purge(needed));
    EXPECT_EQ(needed, 0u);
}

TEST_F(OdbPersistTest, RevertCopyCloneAndSetID) {
    TestRecord* r = new TestRecord();
    r->value = 7;
    r->fVersion = 4;
    r->fBool2 = true;
    r->setFlag(kOdbTemporaryFlag, true);
    r->fID = 33;
    // A clone takes over the ID, flags and values but not the identity in the file: its mark is 0
    // and its version starts again at 1.
    TestRecord* copy = static_cast<TestRecord*>(r->clone());
    EXPECT_EQ(copy->fID, 33u);
    EXPECT_EQ(copy->fMark, 0u);
    EXPECT_EQ(copy->fVersion, 1u);
    EXPECT_TRUE(copy->temporary());
    EXPECT_TRUE(copy->fBool2);
    EXPECT_EQ(copy->value, 7u);
    copy->release();

    db->idIndexed = true;
    r->allocateRecord(); // keeps ID 33
    EXPECT_EQ(r->fID, 33u);
    // With an ID index in use, a changed ID must be taken out under the old number and entered
    // under the new one, or lookups would go wrong.
    r->setID(40);
    EXPECT_EQ(db->removed, (std::vector<uint32_t>{33}));
    EXPECT_EQ(db->added, (std::vector<uint32_t>{40}));
    uint32_t id = 77;
    // Setting the ID as a field has to update the index just as setID does, hence 40 is the last
    // ID removed.
    EXPECT_TRUE(r->setField(OdbFourCC("ID  "), kOdbTypeULong, &id));
    EXPECT_EQ(r->fID, 77u);
    EXPECT_EQ(db->removed.back(), 40u);

    // A changed object that others hold is read again.
    r->value = 99;
    db->commit(false, 1, nullptr); // the laundry writes it and lets go of it
    r->reference();
    r->value = 1000;
    r->setDirty(2);
    EXPECT_TRUE(r->revert());
    EXPECT_EQ(r->value, 99u);
    // readRecord alone sets the count to 1. After revert it must still be 2, or the first holder's
    // release would delete the object under the other.
    EXPECT_EQ(r->fRefCnt, 2);
    EXPECT_EQ(r->fDirty, 0);
    r->release();
    r->freeRecord();
    EXPECT_EQ(r->fMark, 0u);
    EXPECT_EQ(r->fDirty, 3);
    r->release();

    // A new object that others hold forgets its mark.
    TestRecord* fresh = new TestRecord();
    fresh->allocateRecord();
    fresh->reference();
    // There is no stored state to return to, so revert gives false and drops the mark. The object
    // itself lives on until both holders release it.
    EXPECT_FALSE(fresh->revert());
    EXPECT_EQ(fresh->fMark, 0u);
    fresh->release();
    fresh->release();
}

TEST_F(OdbPersistTest, TheReserveOpensAfterFiveFruitlessRoundsAndTheSixthFails) {
    // Below the reserve this leaves room for the 100 bytes asked for later but not for 1000, while
    // 30000 goes beyond the whole limit.
    OdbValueGuard<int32_t> limit(gOdbMemoryLimit, gOdbMemoryUsed + 26000);
    db->onPurge = [](uint32_t&) { return false; };
    int32_t before = gOdbMemoryUsed;
    void* small = allocateObjectMemory(1000); // past the working limit, inside the reserve
    EXPECT_EQ(db->purges, 5);
    EXPECT_EQ(gOdbMemoryUsed, before + 1000);
    freeObjectMemory(small, 1000);
    db->purges = 0;
    try {
        // Five rounds free nothing and the reserve opens, but 30000 is still more than 26000. A
        // sixth round also fails and error 12 is thrown.
        allocateObjectMemory(30000);
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), 12);
    }
    EXPECT_EQ(db->purges, 6);
    EXPECT_EQ(gOdbMemoryUsed, before);
    db->purges = 0;
    void* fits = allocateObjectMemory(100);
    EXPECT_EQ(db->purges, 0);
    freeObjectMemory(fits, 100);
    try {
        // Charging memory without allocating it gives up after five rounds, one fewer than an
        // allocation, and leaves the used count as it was.
        chargeObjectMemory(30000);
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), 12);
    }
    EXPECT_EQ(db->purges, 5);
    EXPECT_EQ(gOdbMemoryUsed, before);
}

TEST_F(OdbPersistTest, APurgeThatFreesEnoughLetsTheAllocationThrough) {
    TestRecord* cached = new TestRecord();
    // Taken after cached was created, so its bytes count as used. Half a record is free under the
    // working limit: a whole one does not fit until cached is purged, and then it does.
    OdbValueGuard<int32_t> limit(gOdbMemoryLimit, gOdbMemoryUsed + gOdbMemoryReserve +
                                                      int32_t(sizeof(TestRecord) / 2));
    db->onPurge = [&](uint32_t& amount) {
        if (cached == nullptr)
            return false;
        cached->purge(amount);
        // purge has deleted the object, so the pointer is cleared and a second round would report
        // that nothing is left to free.
        cached = nullptr;
        return true;
    };
    void* block = allocateObjectMemory(sizeof(TestRecord));
    EXPECT_EQ(db->purges, 1);
    EXPECT_EQ(cached, nullptr);
    freeObjectMemory(block, sizeof(TestRecord));
}

// Counts heap calls since the last reset. FailingOnce fails the call that brings it to 1, so a
// test must set it to 0 first.
int gHeapCalls = 0;
void* FailingOnce(size_t size) {
    return ++gHeapCalls == 1 ? nullptr : std::malloc(size);
}

TEST_F(OdbPersistTest, AHeapFailurePurgesAndRetries) {
    gHeapCalls = 0;
    db->onPurge = [](uint32_t&) { return false; };
    OdbSetHeapAllocator(&FailingOnce);
    TestRecord* r = new TestRecord();
    // Passing null puts the normal heap back at once, so that gHeapCalls covers just the one
    // allocation: the failed call and its retry.
    OdbSetHeapAllocator(nullptr);
    EXPECT_EQ(db->purges, 1);
    EXPECT_EQ(gHeapCalls, 2);
    r->release();
}

// Answers one selector with the object's address plus 1, a value the test can recognise but which
// is no real key object.
intptr_t KeyProcedure(OdbTag selector, intptr_t object, intptr_t, intptr_t) {
    return selector == OdbFourCC("ngky") ? object + 1 : 0;
}

// Freed object memory is kept for the next objects of its size class; the budget counts only
// what is in use, the kept bytes stay under their limit, and a heap failure lets them go.
TEST_F(OdbPersistTest, FreedBlocksAreKeptForReuseWithinTheirLimit) {
    // Empties the store of kept blocks left by earlier work, so the exact byte counts below start
    // from zero.
    OdbReleaseCachedBlocks();
    const int32_t used = gOdbMemoryUsed;
    std::set<void*> first;
    for (int k = 0; k < 100; ++k)
        first.insert(allocateObjectMemory(44)); // the class of 33 to 48 bytes
    EXPECT_EQ(gOdbMemoryUsed, used + 100 * 44);
    for (void* block : first)
        freeObjectMemory(block, 44);
    EXPECT_EQ(gOdbMemoryUsed, used);
    // The budget counts the bytes asked for, 100 × 44 = 4400, while the store counts whole blocks
    // of the class, 100 × 48 = 4800.
    EXPECT_EQ(OdbCachedBytes(), 100u * 48);
    std::set<void*> second;
    for (int k = 0; k < 100; ++k)
        second.insert(allocateObjectMemory(33)); // the same class
    // Sets are compared because the order of reuse does not matter, just that the same 100
    // addresses come back.
    EXPECT_EQ(second, first);
    EXPECT_EQ(OdbCachedBytes(), 0u);
    for (void* block : second)
        freeObjectMemory(block, 33);

    // Large blocks are kept by size, never past the limit.
    std::vector<void*> large;
    for (int k = 0; k < 12; ++k)
        large.push_back(OdbCachedAllocate(size_t(5) << 20));
    for (void* block : large)
        OdbCachedFree(block, size_t(5) << 20);
    EXPECT_LE(OdbCachedBytes(), kOdbRetainedLimit);
    // Twelve blocks of 5 MB offer 60 MB. However many the limit turns away, at least five must be
    // kept.
    EXPECT_GE(OdbCachedBytes(), size_t(25) << 20);
    void* again = OdbCachedAllocate(size_t(5) << 20);
    EXPECT_NE(std::find(large.begin(), large.end(), again), large.end());
    OdbCachedFree(again, size_t(5) << 20);

    // A failing heap: the kept blocks go back before the purge rounds begin.
    gHeapCalls = 0;
    db->onPurge = [](uint32_t&) { return false; };
    OdbSetHeapAllocator(&FailingOnce);
    void* block = allocateObjectMemory(3000);
    OdbSetHeapAllocator(nullptr);
    EXPECT_EQ(gHeapCalls, 2);
    EXPECT_EQ(OdbCachedBytes(), 0u);
    freeObjectMemory(block, 3000);
    OdbReleaseCachedBlocks();
}

TEST_F(OdbPersistTest, MakeKeyAsksTheFirstIndexClassesKeyProcedure) {
    TestRecord* r = new TestRecord();
    r->fID = 77;
    // The ID index's own key procedure: an ID select for the object.
    COdbSelectBase* key = r->makeKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->fTag, OdbFourCC("ID  "));
    EXPECT_EQ(static_cast<COdbLongSelect*>(key)->fValue, 77);
    delete key;
    COdbMetaClass::registerClass(7, 0, "COdbIDIndex", nullptr, &KeyProcedure, kOdbTagNull);
    // The result is the object's address plus 1 and not an allocated key, so unlike the key above
    // it must not be deleted.
    EXPECT_EQ(reinterpret_cast<intptr_t>(r->makeKey()), reinterpret_cast<intptr_t>(r) + 1);
    COdbMetaClass::lookup(7)->releaseUse();
    // Class registrations are reached through static calls and outlast this test, so the real
    // index classes are entered again in place of the fake key procedure.
    OdbRegisterIndexClasses();
    r->release();
}

TEST_F(OdbPersistTest, ApplyAndChildren) {
    TestRecord* parent = new TestRecord();
    TestRecord* child = new TestRecord();
    child->fParent = parent;
    EXPECT_EQ(child->database(), db);
    // apply hands the function the object and the three arguments and returns its result: a count
    // of 1 plus 41 gives 42.
    EXPECT_EQ(child->apply([](COdbPersist* o, intptr_t a, intptr_t,
                              intptr_t) -> intptr_t { return intptr_t(o->fRefCnt) + a; },
                           41, 0, 0),
              42);
    child->release(); // tells the parent, which clears fParent before the delete
    parent->release();
}

} // namespace
