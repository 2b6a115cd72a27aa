// Errors, value guards, the pointer array, byte reversal, the class registry and the
// application object with its deferred tasks.
#include "odb_app.h"
#include "odb_byte_order.h"
#include "odb_database.h"
#include "odb_error.h"
#include "odb_meta_class.h"
#include "odb_ptr_array.h"
#include "odb_task.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(OdbErrors, RaiseSetsTheGlobalsAndThrowsTheCode) {
    // Cleared first, so the -84 found below must come from this raise and not from an earlier
    // test.
    gOdbLastError = 0;
    EXPECT_EQ(CodeOf([] { RaiseOdbError(-84, nullptr); }), -84);
    EXPECT_EQ(gOdbLastError, -84);
    EXPECT_EQ(gOdbErrorCode, -84);
    EXPECT_EQ(CodeOf([] { RaiseOdbError(2, "File open failed!"); }), 2);
    EXPECT_STREQ(gOdbErrorDetail, "File open failed!");
    EXPECT_EQ(kOdbErrCorrupt, 0x7E637073);
}

TEST(OdbErrors, FailHelpersPassOnSuccessAndRaiseOtherwise) {
    int x = 0;
    EXPECT_NO_THROW(FailIfNull(&x));
    EXPECT_NO_THROW(FailIfError(0));
    // A null pointer raises the fixed code 12, whereas FailIfError raises the very code it was
    // given.
    EXPECT_EQ(CodeOf([] { FailIfNull(static_cast<int*>(nullptr)); }), 12);
    EXPECT_EQ(CodeOf([] { FailIfError(kOdbErrUnknownType); }), kOdbErrUnknownType);
}

TEST(OdbErrors, ValueGuardsRestoreOnEveryWayOut) {
    uint32_t flag = 1;
    uint16_t state = 7;
    {
        OdbValueGuard<uint32_t> guard(flag, 5);
        EXPECT_EQ(flag, 5u);
    }
    EXPECT_EQ(flag, 1u);
    try {
        OdbValueGuard<uint16_t> guard(state, 2);
        // Without a second argument the guard only remembers the value. The plain assignment of 9
        // that follows is undone when the guard goes out of scope.
        OdbValueGuard<uint32_t> keep(flag);
        flag = 9;
        // The throw unwinds the block, so both destructors run before the handler; the checks
        // after it see the values from before the try.
        RaiseOdbError(12);
    } catch (const OdbError&) {
    }
    EXPECT_EQ(state, 7u);
    EXPECT_EQ(flag, 1u);
}

TEST(OdbPtrArray, GrowsAndShrinksByFour) {
    COdbPtrArray array;
    int items[6];
    EXPECT_EQ(array.capacity(), 4);
    // append answers the new count, not the index of the added item, hence i + 1.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.append(&items[i]), i + 1);
    // The fifth item no longer fits in 4 slots, so the capacity has gone up by one step to 8.
    EXPECT_EQ(array.capacity(), 8);
    EXPECT_EQ(array.get(5), nullptr);
    EXPECT_EQ(array.get(-1), nullptr);
    // Removing index 0 twice moves the later items down, so items 2, 3 and 4 end up at indexes 0,
    // 1 and 2. Three items fit in 4 slots again and the capacity drops back.
    array.removeAt(0);
    array.removeAt(0);
    EXPECT_EQ(array.count(), 3);
    EXPECT_EQ(array.capacity(), 4);
    EXPECT_EQ(array.get(0), &items[2]);
    EXPECT_EQ(array.get(2), &items[4]);
    EXPECT_EQ(array.get(array.count()), nullptr);
    EXPECT_TRUE(array.check());
}

TEST(OdbPtrArray, RandomSequenceMatchesAVector) {
    COdbPtrArray array;
    std::vector<void*> model;
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed start, so each run repeats the same sequence.
    // The comma operator updates the seed first and then yields bits 16 to 30, as the low bits of
    // such a generator repeat after short periods.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 2000; ++step) {
        // About two steps in three append, so the array grows over the run. An empty model forces
        // an append, which also keeps the modulo in the other branch from dividing by zero.
        if (next() % 3 != 0 || model.empty()) {
            // The step number serves as a pointer value that is never dereferenced. Adding 1 keeps
            // it from being null, which get answers for an index out of range.
            void* p = reinterpret_cast<void*>(uintptr_t(step + 1));
            array.append(p);
            model.push_back(p);
        } else {
            int i = int(next() % model.size());
            array.removeAt(i);
            model.erase(model.begin() + i);
        }
        ASSERT_TRUE(array.check());
        ASSERT_EQ(array.count(), int32_t(model.size()));
    }
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(array.get(int32_t(i)), model[i]);
}

TEST(OdbByteOrder, ReversesFourEightAndTenBytes) {
    uint8_t four[4] = {1, 2, 3, 4}, out4[4];
    OdbReverse4(four, out4);
    EXPECT_EQ(Bytes(out4, out4 + 4), (Bytes{4, 3, 2, 1}));
    uint8_t ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, out10[10];
    OdbReverse10(ten, out10);
    EXPECT_EQ(Bytes(out10, out10 + 10), (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out8[8];
    OdbReverse8(eight, out8);
    EXPECT_EQ(out8[0], 8);
    EXPECT_EQ(out8[7], 1);
}

// The registry is shared by the whole process, so the fixture adds its classes before each test
// and releases them afterwards. Classes 31, 30 and 1 form a parent chain, while class 5 has no
// parent and stands for the classes without an ID index.
class OdbRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        COdbMetaClass::registerClass(30, 1, "CVeloResItem", nullptr, nullptr, kOdbTagNull);
        COdbMetaClass::registerClass(31, 30, "CVeloStringItem", nullptr, nullptr, kOdbTagNull);
        COdbMetaClass::registerClass(5, 0, "COdbFreeList", nullptr, nullptr, kOdbTagNull);
    }
    void TearDown() override {
        // 44 and 25 are entered by some of the tests only; the null check passes over those that
        // are absent.
        for (int32_t id : {30, 31, 5, 44, 25})
            if (COdbMetaClass* e = COdbMetaClass::lookup(id))
                e->releaseUse();
    }
};

TEST_F(OdbRegistry, LooksUpAndWalksParents) {
    COdbMetaClass* item = COdbMetaClass::lookup(31);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->fName, "CVeloStringItem");
    // isKindOf follows the chain upwards, 31 to 30 to 1, so a grandparent counts as well.
    EXPECT_TRUE(item->isKindOf(30));
    EXPECT_TRUE(item->isKindOf(1));
    EXPECT_FALSE(item->isKindOf(2));
    EXPECT_EQ(item->parentID(0), 30);
    // A parent position past the last one answers 0, the same value class 5 is registered with for
    // having no parent.
    EXPECT_EQ(item->parentID(1), 0);
    EXPECT_EQ(COdbMetaClass::lookup(-46), nullptr);
    EXPECT_EQ(COdbMetaClass::lookup(101), nullptr);
    EXPECT_EQ(item->getParent(0), COdbMetaClass::lookup(30));
}

TEST_F(OdbRegistry, MissingParentBecomesUnknown) {
    COdbMetaClass* orphan =
        COdbMetaClass::registerClass(44, 25, "Orphan", nullptr, nullptr, kOdbTagNull);
    ASSERT_EQ(COdbMetaClass::lookup(25), nullptr);
    // Asking for a parent that isn't registered creates an entry under its ID, named "Unknown" and
    // without parents. It stays in the registry, as the last lookup shows, and so TearDown lists
    // 25.
    COdbMetaClass* parent = orphan->getParent(0);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->fClassID, 25);
    EXPECT_STREQ(parent->fName, "Unknown");
    EXPECT_EQ(parent->fParentCount, 0);
    EXPECT_EQ(COdbMetaClass::lookup(25), parent);
}

TEST_F(OdbRegistry, IndexSpecificationsOfStoredAndNodeClasses) {
    const int32_t stored[] = {1, 30, 31, kTestRecordClass, -38, -39, -40};
    for (int32_t id : stored) {
        SCOPED_TRACE(id);
        ASSERT_NE(COdbMetaClass::lookup(id), nullptr);
        // findIndex answers the position of a specification, and the object-ID index sits at
        // position 0 in each of these classes. -1, as for class 5 below, means there is none.
        EXPECT_EQ(COdbMetaClass::lookup(id)->findIndex(7, OdbFourCC("ID  ")), 0);
    }
    EXPECT_EQ(COdbMetaClass::lookup(5)->findIndex(7, OdbFourCC("ID  ")), -1);
    EXPECT_EQ(COdbMetaClass::lookup(5)->getKeyType(), kOdbTagNull);
}

TEST_F(OdbRegistry, ExtraIndexSpecificationsFollowTheIDIndex) {
    COdbMetaClass* keyed = COdbMetaClass::registerClass(
        44, 1, "Keyed", nullptr, nullptr, kOdbTagNull,
        {{uint32_t(-7), 44, OdbFourCC("long"), 1}, {uint32_t(-8), 1, OdbFourCC("ul~g"), 2}});
    // The two specifications passed in come after the ID index that the class has anyway, so they
    // take positions 1 and 2.
    EXPECT_EQ(keyed->fIndexCount, 3);
    EXPECT_EQ(keyed->findIndex(uint32_t(-7), OdbFourCC("long")), 1);
    EXPECT_EQ(keyed->findIndex(uint32_t(-8), OdbFourCC("ul~g")), 2);
    EXPECT_EQ(keyed->fIndexes[2].fShareCount, 2);
    uint32_t classes[6] = {};
    keyed->copyIndexClasses(classes);
    EXPECT_EQ(classes[0], 7u);
    EXPECT_EQ(classes[1], uint32_t(-7));
}

TEST_F(OdbRegistry, ReRegistrationReplacesAndReleaseAllEmptiesEverySlot) {
    COdbMetaClass* first = COdbMetaClass::lookup(30);
    // The extra use keeps the first entry alive once the registry has dropped it. Without it,
    // reading fUseCount after the replacement would touch a released object.
    first->addUse();
    COdbMetaClass* second =
        COdbMetaClass::registerClass(30, 1, "CVeloResItem", nullptr, nullptr, kOdbTagNull);
    EXPECT_EQ(COdbMetaClass::lookup(30), second);
    EXPECT_EQ(first->fUseCount, 1);
    first->releaseUse();
    COdbMetaClass::releaseAll();
    for (int32_t id = -45; id <= 100; ++id)
        ASSERT_EQ(COdbMetaClass::lookup(id), nullptr) << id;
    // releaseAll has also removed the classes that the other tests expect, so they are registered
    // again before this test ends.
    RegisterTestClasses();
    SetUp();
}

TEST(OdbApp, NameCreatorAndDescriptorsPerVersion) {
    COdbApp* app = OdbApplication();
    char name[16];
    // The answer counts the terminator: six letters and a zero make 7.
    EXPECT_EQ(app->getName(name), 7u);
    EXPECT_STREQ(name, "OdbApp");
    EXPECT_EQ(app->getCreator(nullptr), 0u);
    COdbFormat* a = app->getFormat(nullptr, false, 0x300, 7);
    COdbFormat* b = app->getFormat(nullptr, true, 0x300, 9);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // Both requests for 0x300 got the same descriptor, and it still carries the creator of the
    // first request, 7, not 9.
    EXPECT_EQ(a->fCreator, 7u);
    EXPECT_EQ(app->getFormat(nullptr, false, 0x502, 0), nullptr);
    struct Row {
        uint32_t version, b, c, indexes;
    };
    // Each row gives a version, flags B and C and the indexes per class. Flag C is set from 0x301
    // on; flag B and the step from 4 to 6 indexes come with 0x400.
    for (Row row : {Row{0x200, 0, 0, 4}, Row{0x300, 0, 0, 4}, Row{0x301, 0, 1, 4},
                    Row{0x400, 1, 1, 6}, Row{0x500, 1, 1, 6}, Row{0x501, 1, 1, 6}}) {
        COdbFormat* f = app->getFormat(nullptr, false, row.version, 0);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->fLayoutFlagA, 1u);
        EXPECT_EQ(f->fLayoutFlagB, row.b);
        EXPECT_EQ(f->fLayoutFlagC, row.c);
        EXPECT_EQ(f->fIndexesPerClass, row.indexes);
        EXPECT_EQ(f->fClassesPerNode, 16);
        EXPECT_EQ(f->fEntriesPerNode, 32u);
        EXPECT_EQ(f->fHeaderSize, 256u);
    }
}

TEST(OdbApp, DescriptorCompare) {
    COdbFormat three(0x501, 3), five(0x501, 5), older(0x400, 9);
    // With equal versions the second constructor argument decides: 1 when the other descriptor's
    // is higher, 6 when it is lower, 2 when they match. Against an older version the answer is 6
    // even though 9 is above 3.
    EXPECT_EQ(three.compare(five), 1);
    EXPECT_EQ(five.compare(three), 6);
    EXPECT_EQ(three.compare(three), 2);
    EXPECT_EQ(three.compare(older), 6);
    // compareLayout gives the answer for equal descriptors here, although compare tells 0x501 and
    // 0x400 apart.
    EXPECT_EQ(three.compareLayout(older), 2);
}

// A task of a given kind that counts its runs and is done after `needed` of them.
class CountingTask : public COdbTask {
public:
    CountingTask(int32_t kind, std::vector<int>& log, int id, int needed = 1)
        : fKind(kind), fLog(log), fId(id), fNeeded(needed) {}
    int32_t getKind() override { return fKind; }
    bool run() override {
        fLog.push_back(fId);
        // True means done. With needed = 3 the first two runs answer false and the third true.
        return --fNeeded <= 0;
    }
    int32_t fKind;
    // The log is held by reference, so it must outlive the task, including a task still queued in
    // the application.
    std::vector<int>& fLog;
    int fId;
    int fNeeded;
};

TEST(OdbApp, RunTasksByKindNewestFirst) {
    COdbApp* app = OdbApplication();
    std::vector<int> log;
    app->addTask(new CountingTask(-13, log, 1));
    app->addTask(new CountingTask(-21, log, 2));
    app->addTask(new CountingTask(-13, log, 3));
    // Only tasks of kind -13 run, the last added first, so 3 comes before 1 and task 2 stays
    // queued.
    app->runTasks(-13);
    EXPECT_EQ(log, (std::vector<int>{3, 1}));
    EXPECT_EQ(app->taskCount(), 1);
    // Kind 0 selects the remaining task although its own kind is -21.
    app->runTasks(0);
    EXPECT_EQ(log, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(app->taskCount(), 0);
}

TEST(OdbApp, UndoneTasksStayAndRunAllTasksStopsWithoutProgress) {
    COdbApp* app = OdbApplication();
    std::vector<int> log;
    app->addTask(new CountingTask(0, log, 1, 3));
    // With true the call returns while the task still needs more runs; with false it goes on until
    // the task is done, after three runs in total.
    app->runAllTasks(true);
    EXPECT_EQ(app->taskCount(), 1);
    app->runAllTasks(false);
    EXPECT_EQ(app->taskCount(), 0);
    EXPECT_EQ(log.size(), 3u);
    auto* stuck = new CountingTask(0, log, 9, 1 << 30);
    app->addTask(stuck);
    app->runAllTasks(false); // returns: a pass that changes nothing ends it
    EXPECT_EQ(app->taskCount(), 1);
    // The application is shared between tests and this task would never finish. Left in the queue,
    // it would also keep a reference to the local log after the test returns.
    app->removeTask(stuck);
    EXPECT_EQ(app->taskCount(), 0);
}

TEST(OdbApp, PurgeWithoutDatabasesAnswersFalse) {
    // The answers below hold only while no database is open, so a leftover from another test stops
    // this one here.
    ASSERT_EQ(gOdbDatabaseRing, nullptr);
    EXPECT_FALSE(OdbApplication()->purgeMemory(100));
    EXPECT_EQ(OdbApplication()->purgeCurrent(100), 0);
}

} // namespace
