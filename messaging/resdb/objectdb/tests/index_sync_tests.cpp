// Index synchronisation: a class's descriptors brought in line with the registry (dropped,
// built and filled), shared indexes and their share counts, the failed fill undone, the index
// rebuild moving a shared index to another owner, and the class index's add, remove, count and
// transient cases.
#include "odb_class_index.h"
#include "odb_index_sync.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_share_counts.h"
#include "test_support.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr int32_t kBase = 90, kSub1 = 91, kSub2 = 92, kSubSub = 93;
// Index classes are negative class numbers held unsigned; indexIDs casts them back to int32_t for
// the global.
constexpr uint32_t kULong = uint32_t(-8), kLong = uint32_t(-7);
constexpr OdbTag kIDKey = OdbFourCC("ID  ");

// An index whose owner is the class itself, with a share count of 1.
OdbIndexSpec Own(uint32_t indexClass, int32_t cls) {
    return {indexClass, uint32_t(cls), kKeyTag, 1};
}
// An index whose tree lives with owner. The owner may be given the same specification, which then
// names itself and only raises the count above 1.
OdbIndexSpec Shared(int32_t owner, uint16_t shareCount) {
    return {kULong, uint32_t(owner), kKeyTag, shareCount};
}

// The registry's view of the test tree: Base over Sub1 (over SubSub) and Sub2, each with the
// extra specifications given.
struct Registry {
    std::vector<OdbIndexSpec> base = {}, sub1 = {}, sub2 = {}, subSub = {};
};

// Tests call it again for the same classes to change the registry under an existing file. The
// extra specifications go behind those registerClass leaves, so the first extra one becomes
// descriptor 1, after the object-ID index.
void Register(int32_t cls, int32_t parent, const std::vector<OdbIndexSpec>& extra,
              OdbFactory factory) {
    COdbMetaClass* meta =
        COdbMetaClass::registerClass(cls, parent, "synced", factory, nullptr, kOdbTagNull);
    for (const OdbIndexSpec& spec : extra)
        meta->fIndexes[meta->fIndexCount++] = spec;
}

// Parents come before their subclasses, and every class is registered anew, so a list left empty
// takes away the extras of an earlier call.
void Register(const Registry& r) {
    Register(kBase, 1, r.base, &MakeKeyItemOf<kBase>);
    Register(kSub1, kBase, r.sub1, &MakeKeyItemOf<kSub1>);
    Register(kSub2, kBase, r.sub2, &MakeKeyItemOf<kSub2>);
    Register(kSubSub, kSub1, r.subSub, &MakeKeyItemOf<kSubSub>);
}

// The whole-database check fails on objects of a class it has no layout for, so all four classes
// are listed, none with a blob or tree part.
const std::map<uint32_t, CheckedClass> kLayouts = {{uint32_t(kBase), {10, -1}},
                                                   {uint32_t(kSub1), {10, -1}},
                                                   {uint32_t(kSub2), {10, -1}},
                                                   {uint32_t(kSubSub), {10, -1}}};

int32_t gFailAt = -1; // the fill step that fails, counted down
void FailingStep(COdbPersist*) {
    // The test and the decrement are one step: with 60, sixty calls pass and the 61st raises,
    // leaving -1, so the steps after it pass again. A negative start does not fail.
    if (gFailAt-- == 0)
        RaiseOdbError(kOdbErrNoMemory, "fill step refused");
}

// Holds one database file and a model of the objects put in it. Tests change the registry, run the
// synchronisation and compare the index trees with the model, and reopening sends the committed
// file through the independent checker.
class IndexSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTreeClasses();
        Register(Registry{});
        path = dir.path("sync.db");
        openDatabase(true);
    }
    void TearDown() override {
        // The hook and the registry are globals that outlive the fixture, so both are put back
        // even when a test stops early.
        gOdbFillStepHook = nullptr;
        closeDatabase();
        Register(Registry{});
    }
    void openDatabase(bool create, uint32_t version = 0x501) {
        db = OpenAt(path, create, version);
        gOdbCurrentDatabase = db;
    }
    void closeDatabase() { CloseAndDelete(db); }
    void commit() { db->commit(false, 1, nullptr); }
    // Free bytes of the committed file, by the file checker; the database is closed and opened
    // again.
    uint32_t freeBytes() {
        commit();
        closeDatabase();
        FileCheck check = CheckWholeDatabase(ReadWholeFile(path), kLayouts);
        EXPECT_EQ(check.error, "");
        openDatabase(false);
        return check.freeBytes;
    }
    // Like freeBytes, it makes earlier entry pointers stale.
    void reopen() {
        commit();
        closeDatabase();
        EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(path), kLayouts).error, "");
        openDatabase(false);
    }
    uint32_t add(int32_t cls, uint32_t key) {
        auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(cls)->fFactory());
        item->key = key;
        db->addObject(item, 1, nullptr);
        // The ID is read after addObject, which assigns it; the release then gives up the test's
        // own reference.
        uint32_t id = item->fID;
        item->release();
        model[id] = {cls, key};
        return id;
    }
    int32_t sync(int32_t cls, bool deep) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        return syncClassIndexes(cls, deep);
    }
    // The class's entry; the node stays cached while the database holds its class index.
    ClassEntry* entry(int32_t cls) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        int16_t i = 0;
        COdbClass* node = findClassEntry(cls, &i, false);
        return node ? &node->fEntry[i] : nullptr;
    }
    // The IDs held by cls's index (indexClass, "keyv"), in key order, read from its tree.
    std::vector<uint32_t> indexIDs(int32_t cls, uint32_t indexClass) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        int16_t i = 0;
        COdbClass* node = findClassEntry(cls, &i, false);
        std::vector<uint32_t> ids;
        if (node == nullptr)
            return ids;
        uint16_t k = findIndexDescriptor(node, i, indexClass, kKeyTag);
        if (k == 0xFFFF)
            return ids;
        // The walk depends on the current index class and key, which are globals; the guards put
        // the old values back on every way out.
        OdbValueGuard<int32_t> indexGlobal(gOdbCurrentIndexClass, int32_t(indexClass));
        OdbValueGuard<OdbTag> keyGlobal(gOdbCurrentKeyTag, kKeyTag);
        COdbNode* root = indexRoot(node, i, k, false);
        if (root == nullptr)
            return ids;
        // The callback captures nothing, so the vector travels through the context argument as an
        // integer. Returning 0 lets the walk go on to the next entry.
        COdbNode::forEachEntry(
            root, nullptr,
            [](COdbNode* leaf, int32_t n, intptr_t, intptr_t context) -> intptr_t {
                uint32_t id = 0;
                leaf->getEntryField(n, kIDKey, kOdbTypeLong, &id);
                reinterpret_cast<std::vector<uint32_t>*>(context)->push_back(id);
                return 0;
            },
            reinterpret_cast<intptr_t>(&ids));
        return ids;
    }
    // The IDs of the model's objects of the given classes, sorted by key then ID.
    std::vector<uint32_t> expected(std::set<int32_t> classes) {
        std::vector<std::pair<uint32_t, uint32_t>> keyed;
        for (auto& [id, object] : model)
            if (classes.count(object.first))
                keyed.push_back({object.second, id});
        std::sort(keyed.begin(), keyed.end());
        std::vector<uint32_t> ids;
        for (auto& [key, id] : keyed)
            ids.push_back(id);
        return ids;
    }
    // Objects of cls (not deep) whose key is key, found through the database's search.
    std::set<uint32_t> findByKey(int32_t cls, uint32_t key) {
        COdbULongSelect select(kKeyTag, key);
        std::vector<COdbPersist*> list;
        db->findObject(cls, &select, false, &list);
        std::set<uint32_t> ids;
        // The search hands over a reference to each object found, which has to be released here.
        for (COdbPersist* o : list) {
            ids.insert(o->fID);
            o->release();
        }
        return ids;
    }
    // 37 and 50 have no common factor, so fifty objects in a row take every key from 0 to 49 once,
    // out of order: seed 3 starts 3, 40, 27, 14. More than fifty objects bring duplicate keys.
    void addMany(int32_t cls, uint32_t n, uint32_t seed) {
        for (uint32_t k = 0; k < n; ++k)
            add(cls, (k * 37 + seed) % 50);
    }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
    std::map<uint32_t, std::pair<int32_t, uint32_t>> model; // id -> (class, key)
};

TEST_F(IndexSyncTest, ANewlySpecifiedIndexIsBuiltAndFilledWithTheClassObjects) {
    addMany(kBase, 100, 3);
    reopen();
    // The objects are already in the file when the registry gains the index, so the entries can
    // only come from the fill.
    Register(Registry{{Own(kULong, kBase)}});
    EXPECT_EQ(sync(kBase, false), 1);
    EXPECT_EQ(db->fFillRoot, nullptr);
    ASSERT_NE(entry(kBase), nullptr);
    // The object-ID index and the new one.
    EXPECT_EQ(entry(kBase)->fDescriptorCount, 2);
    EXPECT_NE(entry(kBase)->fDescriptors[1].fRootMark, 0u);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase}));
    EXPECT_EQ(sync(kBase, false), 0) << "a second run finds nothing to do";
    reopen();
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase}));
    // The index serves the searches and follows later adds.
    uint32_t late = add(kBase, 7);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase}));
    std::set<uint32_t> sevens = findByKey(kBase, 7);
    EXPECT_TRUE(sevens.count(late));
    // Among the 100 objects two have key 7 (k is 42 and 92), so with the late one three are
    // expected.
    EXPECT_EQ(sevens.size(), size_t(std::count_if(model.begin(), model.end(),
                                                  [](auto& m) { return m.second.second == 7; })));
    reopen();
}

TEST_F(IndexSyncTest, DescriptorsTheRegistryNoLongerSpecifiesAreDropped) {
    // The answer is not simply whether a descriptor went: dropping the last one without a tree
    // answers 0, although the entry's count falls. Dropping a middle one answers 1 even without
    // trees, and kLong moves from descriptor 2 down to 1.
    struct Case {
        const char* what;
        std::vector<OdbIndexSpec> before, after;
        bool objects;
        int32_t answer;
        std::vector<uint32_t> left; // index classes of descriptors 1.. afterwards
    } cases[] = {
        {"middle, with trees",
         {Own(kULong, kBase), Own(kLong, kBase)},
         {Own(kLong, kBase)},
         true,
         1,
         {kLong}},
        {"middle, without trees",
         {Own(kULong, kBase), Own(kLong, kBase)},
         {Own(kLong, kBase)},
         false,
         1,
         {kLong}},
        {"last, with a tree",
         {Own(kULong, kBase), Own(kLong, kBase)},
         {Own(kULong, kBase)},
         true,
         1,
         {kULong}},
        {"last, without a tree",
         {Own(kULong, kBase), Own(kLong, kBase)},
         {Own(kULong, kBase)},
         false,
         0,
         {kULong}},
        {"all", {Own(kULong, kBase), Own(kLong, kBase)}, {}, true, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new file, so the database is closed before the file is removed, and
        // the model is emptied with it.
        closeDatabase();
        model.clear();
        std::remove(path.c_str());
        Register(Registry{c.before});
        openDatabase(true);
        if (c.objects)
            addMany(kBase, 60, 1);
        else
            db->addClass(kBase);
        reopen();
        // Taken while the old trees are still in place, as the base for the comparison after the
        // drop.
        uint32_t freeBefore = freeBytes();
        Register(Registry{c.after});
        EXPECT_EQ(sync(kBase, false), c.answer);
        ClassEntry* e = entry(kBase);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->fDescriptorCount, 1 + c.left.size());
        for (size_t k = 0; k < c.left.size(); ++k) {
            EXPECT_EQ(e->fDescriptors[k + 1].fIndexClass, c.left[k]);
            EXPECT_EQ(indexIDs(kBase, c.left[k]),
                      c.objects ? expected({kBase}) : std::vector<uint32_t>{});
        }
        EXPECT_EQ(sync(kBase, false), 0) << "a second run finds nothing to do";
        // The dropped trees' records are free space: the file checker accounts for every byte,
        // and the objects are all still found.
        reopen();
        // Without objects the indexes had no trees, so there are no records to give back.
        if (c.objects && c.answer) {
            EXPECT_GT(freeBytes(), freeBefore);
        }
        // Dropping indexes must not touch the objects: each is still reached by its ID with its
        // key intact.
        for (auto& [id, object] : model) {
            COdbPersist* found = db->findObjectByID(kBase, id, false);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(static_cast<KeyItem*>(found)->key, object.second);
            found->release();
        }
        EXPECT_EQ(db->countObjects(kBase, false), int32_t(model.size()));
    }
}

TEST_F(IndexSyncTest, AnIndexSharedWithSubclassesIsFilledFromEveryClassThatFeedsIt) {
    addMany(kBase, 30, 1);
    addMany(kSub1, 30, 2);
    addMany(kSub2, 30, 3);
    addMany(kSubSub, 10, 4);
    reopen();
    // The 3 stands for Base, Sub1 and Sub2. SubSub gets no such index, so its ten objects must
    // stay out of the tree although it lies below Sub1.
    Register(Registry{{Own(kULong, kBase)}, {Shared(kBase, 3)}, {Shared(kBase, 3)}, {}});
    {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        // One deep call from Base brings the subclasses in line too.
        EXPECT_EQ(syncClassIndexes(kBase, true), 1);
    }
    EXPECT_EQ(db->fFillRoot, nullptr);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase, kSub1, kSub2}));
    ClassEntry* sub1 = entry(kSub1);
    ASSERT_NE(sub1, nullptr);
    ASSERT_EQ(sub1->fDescriptorCount, 2);
    EXPECT_EQ(sub1->fDescriptors[1].fOwnerClass, uint32_t(kBase));
    EXPECT_EQ(sub1->fDescriptors[1].fRootMark, 0u) << "the tree lives with its owner";
    EXPECT_EQ(entry(kSubSub)->fDescriptorCount, 1);
    EXPECT_EQ(sync(kBase, true), 0);
    reopen();
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase, kSub1, kSub2}));
    // Adds go into the owner's tree; searches of one class see only that class's objects.
    add(kSub2, 44);
    add(kSub1, 44);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase, kSub1, kSub2}));
    // The tree mixes objects of three classes under one key, so a search for one class has to
    // filter what it finds there.
    for (int32_t cls : {kBase, kSub1, kSub2}) {
        std::set<uint32_t> want;
        for (auto& [id, object] : model)
            if (object.first == cls && object.second == 44)
                want.insert(id);
        EXPECT_EQ(findByKey(cls, 44), want) << cls;
    }
    reopen();
}

TEST_F(IndexSyncTest, ShareCountsAndTheSharedIndexAncestor) {
    // Registered before the first object, so the entries are made with these descriptors and no
    // synchronisation is needed.
    Register(Registry{{Own(kULong, kBase)}, {Shared(kBase, 3)}, {Shared(kBase, 3)}, {}});
    add(kBase, 1);
    add(kSub1, 1);
    add(kSub2, 1);
    add(kSubSub, 1);
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    // The owner answers 3, the number of classes using the index, although its own specification
    // says 1. A class using another's tree answers 0, and -1 means there is nothing to count.
    EXPECT_EQ(classIndexShareCount(kBase, kULong, kKeyTag), 3);
    EXPECT_EQ(classIndexShareCount(kSub1, kULong, kKeyTag), 0) << "Sub1 uses Base's index";
    EXPECT_EQ(classIndexShareCount(kSubSub, kULong, kKeyTag), -1) << "no such descriptor";
    EXPECT_EQ(classIndexShareCount(kBase, kOdbIDIndexClass, kIDKey), -1)
        << "the object-ID index is never shared";
    EXPECT_EQ(classIndexShareCount(77, kULong, kKeyTag), -1) << "no entry";
    int16_t i = 0;
    COdbClass* node = findClassEntry(kBase, &i, false);
    ASSERT_NE(node, nullptr);
    // Index class and key must both match; either one alone finds nothing.
    EXPECT_EQ(findIndexDescriptor(node, i, kLong, kKeyTag), 0xFFFF);
    EXPECT_EQ(findIndexDescriptor(node, i, kULong, kKeyTag), 1);
    EXPECT_EQ(findIndexDescriptor(node, i, kULong, kIDKey), 0xFFFF);

    // The answer is the class whose subtree objects must belong to, or 0 for no filter. From Base
    // the walk finds three users, Base, Sub1 and Sub2: a count of 2 is reached and gives 0, a
    // count of 5 is not and gives Base.
    struct Case {
        int32_t start;
        int32_t shareCount;
        int32_t answer;
    } cases[] = {
        {kBase, -1, 0},     // the walk reaches every class that feeds the index
        {kSub1, -1, kSub1}, // only Sub1 below it: objects must be of Sub1's subtree
        {kSub2, -1, kSub2}, //
        {kSubSub, -1, 0},   // SubSub does not use it: nothing to filter with
        {kBase, 2, 0},      // the walk stops once the count is reached
        {kBase, 5, kBase},  // more users than the walk finds: Base is the common top
        {kBase, 0, 0},      // nothing feeds the index
    };
    for (const Case& c : cases)
        EXPECT_EQ(sharedIndexAncestor(c.start, kBase, kULong, kKeyTag, c.shareCount), c.answer)
            << c.start << " " << c.shareCount;
}

TEST_F(IndexSyncTest, AFailedFillIsUndoneAndTheErrorRaisedAgain) {
    addMany(kBase, 80, 5);
    reopen();
    uint32_t freeBefore = freeBytes();
    Register(Registry{{Own(kULong, kBase)}});
    gOdbFillStepHook = &FailingStep;
    // Sixty of the 80 steps pass and the next one raises.
    gFailAt = 60; // after the new tree has grown past one node
    EXPECT_EQ(CodeOf([&] { sync(kBase, false); }), kOdbErrNoMemory);
    gOdbFillStepHook = nullptr;
    EXPECT_EQ(db->fFillRoot, nullptr);
    EXPECT_EQ(entry(kBase)->fDescriptorCount, 1) << "the descriptor was not built";
    EXPECT_EQ(indexIDs(kBase, kULong), std::vector<uint32_t>{});
    reopen();
    // The undone tree had taken space in the file, which must now be listed as free and not lost;
    // the checker in freeBytes would report a gap.
    EXPECT_GT(freeBytes(), freeBefore) << "the new tree's records were given back";
    // With the hook gone the same call succeeds, so the failure left nothing behind that blocks
    // another try.
    EXPECT_EQ(sync(kBase, false), 1);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase}));
    reopen();
}

TEST_F(IndexSyncTest, AFailedFillLeavesAnEarlierSharedIndexAsItWas) {
    // Base owns the index and is its only user so far, though the count already allows for two.
    Register(Registry{{Shared(kBase, 2)}, {}, {}, {}});
    addMany(kBase, 40, 1);
    addMany(kSub1, 40, 2);
    reopen();
    std::vector<uint32_t> before = indexIDs(kBase, kULong);
    ASSERT_EQ(before, expected({kBase}));
    // Sub1 now feeds Base's index too; its fill fails part-way.
    Register(Registry{{Shared(kBase, 2)}, {Shared(kBase, 2)}, {}, {}});
    gOdbFillStepHook = &FailingStep;
    // The failure comes after 30 of Sub1's 40 steps. Unlike a new tree, Base's cannot just be
    // dropped: only what Sub1 put in may be taken out again.
    gFailAt = 30;
    EXPECT_EQ(CodeOf([&] { sync(kSub1, false); }), kOdbErrNoMemory);
    gOdbFillStepHook = nullptr;
    EXPECT_EQ(indexIDs(kBase, kULong), before);
    // Sub1 is left with its object-ID index alone, so the later call still sees the shared index
    // as missing and builds it.
    EXPECT_EQ(entry(kSub1)->fDescriptorCount, 1);
    reopen();
    EXPECT_EQ(indexIDs(kBase, kULong), before);
    EXPECT_EQ(sync(kSub1, false), 1);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase, kSub1}));
    reopen();
}

// Descriptors record an owner class only from 0x301 on, so a 0x200 file has no place to say that
// the tree belongs to Base.
TEST_F(IndexSyncTest, ASharedIndexInAnOldFormatIsRefused) {
    closeDatabase();
    std::remove(path.c_str());
    openDatabase(true, 0x200);
    // Added before the registry changes, so Sub1's entry lacks the index and the synchronisation
    // has to try to build it.
    add(kSub1, 3);
    Register(Registry{{Own(kULong, kBase)}, {Shared(kBase, 2)}, {}, {}});
    EXPECT_EQ(CodeOf([&] { sync(kSub1, false); }), kOdbErrNoFormat);
    // An index of the class's own is fine in that format.
    Register(Registry{{}, {Own(kULong, kSub1)}, {}, {}});
    // The inner check runs within CodeOf, which answers 0 when no error is raised.
    EXPECT_EQ(CodeOf([&] { EXPECT_EQ(sync(kSub1, false), 1); }), 0);
}

TEST_F(IndexSyncTest, TheRebuildMovesASharedIndexToItsNewOwner) {
    // Sub1 first keeps an index of its own; then the registry has it share Base's.
    Register(Registry{{Own(kULong, kBase)}, {Own(kULong, kSub1)}, {}, {}});
    addMany(kBase, 40, 1);
    addMany(kSub1, 40, 2);
    addMany(kSub2, 10, 3);
    reopen();
    EXPECT_EQ(indexIDs(kSub1, kULong), expected({kSub1}));
    uint32_t freeBefore = freeBytes();
    Register(Registry{{Shared(kBase, 2)}, {Shared(kBase, 2)}, {}, {}});
    // Cleared so that the flag afterwards tells whether the rebuild itself changed anything; the
    // second rebuild below uses the same trick for the opposite result.
    db->fDirty = 0;
    db->rebuildIndexes();
    EXPECT_EQ(db->fDirty, 1u);
    EXPECT_EQ(db->fIndexState, 0);
    // Sub1's 40 objects have moved into Base's tree; Sub2's ten share the key but not the index
    // and must not appear.
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase, kSub1}));
    ClassEntry* sub1 = entry(kSub1);
    EXPECT_EQ(sub1->fDescriptors[1].fOwnerClass, uint32_t(kBase));
    EXPECT_EQ(sub1->fDescriptors[1].fRootMark, 0u) << "Sub1's own tree was taken down";
    // No descriptor may stay suspended after the rebuild, including those of Sub2, whose indexes
    // did not change.
    for (int32_t cls : {kBase, kSub1, kSub2})
        for (int32_t k = 0; k < entry(cls)->fDescriptorCount; ++k)
            EXPECT_EQ(entry(cls)->fDescriptors[k].fSuspended, 0u);
    reopen();
    EXPECT_GT(freeBytes(), freeBefore) << "Sub1's own tree was given back";
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase, kSub1}));
    EXPECT_EQ(findByKey(kSub1, 10).size(),
              size_t(std::count_if(model.begin(), model.end(), [](auto& m) {
                  return m.second.first == kSub1 && m.second.second == 10;
              })));
    // Nothing left to do: a second rebuild changes nothing.
    db->fDirty = 0;
    db->rebuildIndexes();
    EXPECT_EQ(db->fDirty, 0u);
    // The conversion between a descriptor and itself changes nothing either.
    db->convertFormat();
    EXPECT_EQ(db->fDirty, 0u);
}

// --- class node records -----------------------------------------------------------------------

TEST(ClassNodeRecordBytes, LengthTransientByteAndLocationsByID) {
    RegisterTreeClasses();
    // The record is read and written through the stream's format alone, with no database open.
    gOdbCurrentDatabase = nullptr;
    COdbFormat format(0x501, 0);
    auto* node = new COdbClass(0);
    ASSERT_EQ(format.fIndexesPerClass, 6);
    // No entry has been set yet, so the length counts the node's full capacity: 16 entries of 27 +
    // 6 * 16 = 123 bytes, 1968 in all after the index part.
    EXPECT_EQ(node->recordLength(&format),
              node->COdbIndex::recordLength(&format) + 16 * (27 + 6 * 16));
    // The writer produces only 0x00 and 0xFF; the 0x01 is put into the bytes by hand to show that
    // the reader takes any nonzero value.
    for (uint8_t stored : {0x00, 0xFF, 0x01}) {
        MemoryStream s;
        s.setReadFormat(&format);
        s.setWriteFormat(&format);
        node->fEntry[0] = ClassEntry{};
        node->fEntry[0].fEntryClass = kBase;
        node->fEntry[0].fTransient = stored != 0;
        // Two different IDs, so that locations read in the wrong order would be noticed.
        node->fEntry[0].fHomeLocation.fObjectID = 17;
        node->fEntry[0].fClassLocation.fObjectID = 18;
        node->fCount = 1;
        node->writeRecord(s, OdbFourCC("obj "));
        s.settle();
        // The transient flag is the first byte of an entry, here at offset 8.
        constexpr size_t kEntryAt = 2 + 4 + 2; // persistent base, then the entry count
        EXPECT_EQ(s.bytes[kEntryAt], stored ? 0xFF : 0x00);
        s.bytes[kEntryAt] = stored; // any nonzero byte reads as true
        // Back to the start, so that the second node reads what the first one wrote, with the byte
        // patched.
        s.setMark(0);
        auto* back = new COdbClass(0);
        back->readRecord(s, OdbFourCC("obj "));
        ASSERT_EQ(back->fCount, 1);
        EXPECT_EQ(back->fEntry[0].fTransient, stored ? 1u : 0u);
        // The locations come back as IDs only: they are loaded by ID on first use.
        EXPECT_EQ(back->fEntry[0].fHomeLocation.fPointer, nullptr);
        EXPECT_EQ(back->fEntry[0].fHomeLocation.fObjectID, 17u);
        EXPECT_EQ(back->fEntry[0].fClassLocation.fObjectID, 18u);
        back->release();
    }
    node->fCount = 0;
    node->release();
}

// --- the class index's object cases ---------------------------------------------------------

TEST_F(IndexSyncTest, AnObjectOfAClassWithTwoIndexesIsCountedOnceAndEntersBoth) {
    Register(Registry{{Own(kULong, kBase), Own(kLong, kBase)}});
    add(kBase, 4);
    // The object enters three trees, counting the object-ID index, but may raise the class's count
    // only once.
    EXPECT_EQ(entry(kBase)->fObjectCount, 1);
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase}));
    EXPECT_EQ(indexIDs(kBase, kLong), expected({kBase}));
    addMany(kBase, 70, 9); // both trees split
    commit();
    for (int32_t k = 1; k <= 2; ++k) {
        // Descriptor 0 is the object-ID index; 1 and 2 are the two key indexes.
        IndexDescriptor& d = entry(kBase)->fDescriptors[k];
        ASSERT_NE(d.fRootNode, nullptr);
        EXPECT_FALSE(d.fRootNode->leaf());
        // A split gives the tree a new root, so after the commit the stored mark must be that of
        // the present root and not of the first leaf.
        EXPECT_EQ(d.fRootMark, d.fRootNode->fMark);
    }
    EXPECT_EQ(entry(kBase)->fObjectCount, 71);
    reopen();
    EXPECT_EQ(indexIDs(kBase, kULong), expected({kBase}));
    EXPECT_EQ(indexIDs(kBase, kLong), expected({kBase}));
}

TEST_F(IndexSyncTest, RemovingTheLastObjectKeepsTheEntryAndDropsEmptiedRoots) {
    Register(Registry{{Own(kULong, kBase)}});
    uint32_t id = add(kBase, 4);
    // Reopened so that the removal works on trees loaded from the file.
    reopen();
    COdbPersist* item = db->findObjectByID(kBase, id, false);
    ASSERT_NE(item, nullptr);
    db->removeObject(item, 1);
    item->release();
    ClassEntry* e = entry(kBase);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->fObjectCount, 0);
    // The descriptors outlive their trees: mark and node are cleared together, so a later add can
    // start a new tree under the same descriptor.
    EXPECT_EQ(e->fDescriptorCount, 2);
    EXPECT_EQ(e->fDescriptors[1].fRootMark, 0u);
    EXPECT_EQ(e->fDescriptors[1].fRootNode, nullptr);
    EXPECT_FALSE(e->fHomeLocation.isSet());
    EXPECT_EQ(db->countObjects(kBase, false), 0);
    // The model does not follow removeObject and has to be emptied by hand.
    model.clear();
    reopen();
    EXPECT_NE(entry(kBase), nullptr);
}

TEST_F(IndexSyncTest, ClassesWithoutAnEntryAndTransientFlags) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    // The free function tells a class without an entry (-1) from an empty one; the database's
    // method answers 0 for it.
    EXPECT_EQ(countObjects(kSub2, false), -1);
    EXPECT_EQ(db->countObjects(kSub2, false), 0);
    EXPECT_EQ(sync(kSub2, true), 0);
    // Removing an object of a class without an entry changes nothing.
    auto* stray = static_cast<KeyItem*>(COdbMetaClass::lookup(kSub2)->fFactory());
    // The ID is set by hand because the object never goes through addObject, so no index knows it.
    stray->fID = 99;
    // Cleared so that the check below shows the removal left the database unmarked.
    db->fDirty = 0;
    removeObjectFromIndexes(stray);
    stray->release();
    EXPECT_EQ(entry(kSub2), nullptr);
    EXPECT_EQ(db->fDirty, 0u);
    // A transient flag once set keeps its first nonzero value.
    setClassTransient(kSub2, 5); // no entry: left alone
    EXPECT_EQ(entry(kSub2), nullptr);
    add(kSub2, 1);
    // Traced: 0 leaves the flag at 0, 5 sets it, and 7 and the last 0 change nothing.
    for (uint32_t value : {0u, 5u, 7u, 0u})
        setClassTransient(kSub2, value);
    EXPECT_EQ(entry(kSub2)->fTransient, 5u);
}

} // namespace
