// Edge cases of the B-tree nodes: split points and root growth, merges and collapses, search
// positions, navigation, forEachMatch, iterators through tree changes, the ID and key index
// leaves, and corrupt node records.
#include "odb_free_list.h"
#include "odb_id_index.h"
#include "odb_inode.h"
#include "odb_iterator.h"
#include "odb_key_index.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_win32_stream.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Used both as the root node's fID and as the current index class, and given to loadNode for both
// when a tree is read back.
constexpr int32_t kIDList = 11;

// Holds one tree through a TreeOwner. Inserting and deleting can replace the root, and the result
// of each goes to owner->take(), so a test must read owner->root again after every change and not
// keep an old pointer to it.
class OdbNodeTest : public OdbTreeTest {
protected:
    void SetUp() override {
        OdbTreeTest::SetUp();
        owner = new TreeOwner();
    }
    void TearDown() override {
        // Iterators point into nodes, so they go first, while the tree is still whole. The root
        // follows, then the database, and the owner goes last.
        for (COdbIterator* it : iterators)
            delete it;
        if (owner->root != nullptr)
            owner->root->release();
        owner->root = nullptr;
        // The laundry may still hold the tree's nodes, which point at their owner.
        closeDatabase();
        owner->release();
        OdbTreeTest::TearDown();
    }
    // An ID list tree held by the owner; stored when asked.
    void makeList(const std::vector<uint32_t>& ids, bool stored = false) {
        // A former root is not released here. A test that builds several trees releases the old
        // one and clears owner->root first.
        auto* root = new COdbIDList();
        root->fID = kIDList;
        root->fParent = owner;
        if (stored)
            root->allocateRecord();
        owner->root = root;
        // Read after allocateRecord(), so a stored tree's owner knows the real mark. Without a
        // record the mark is 0.
        owner->rootMark = root->fMark;
        for (uint32_t id : ids)
            add(id);
    }
    void add(uint32_t id) {
        // The item lives only for this call. That is enough for an ID list, which keeps the number
        // and not the object.
        KeyItem item;
        item.fID = id;
        owner->take(COdbNode::addObjectToIndex(owner->root, &item));
    }
    void remove(uint32_t id) {
        COdbIDSelect key(id);
        int32_t i = 0;
        // findExact gives back the leaf and sets i to the entry's place in it; deleteEntry then
        // works on that leaf, not on the root.
        COdbNode* leaf = owner->root->findExact(&key, i);
        // A failed assertion leaves only this helper. The calling test runs on.
        ASSERT_NE(leaf, nullptr) << id;
        owner->take(leaf->deleteEntry(i));
    }
    // The leaves' counts in order.
    std::vector<int32_t> shape() {
        std::vector<int32_t> counts;
        if (owner->root == nullptr)
            return counts;
        // Walks the chain of leaves from left to right, so {17, 16} means two leaves with the
        // smaller IDs in the first. An emptied tree has no root and gives an empty list.
        for (COdbNode* l = owner->root->firstLeaf(); l != nullptr; l = l->nextLeaf())
            counts.push_back(l->entryCount());
        return counts;
    }
    static std::vector<uint32_t> Tens(int n) {
        std::vector<uint32_t> ids;
        for (int i = 1; i <= n; ++i)
            ids.push_back(uint32_t(10 * i));
        return ids;
    }

    // Set when the fixture is built, so it holds through SetUp and the whole test. Tests of other
    // index classes put their own guard over it.
    OdbValueGuard<int32_t> indexClass{gOdbCurrentIndexClass, kIDList};
    TreeOwner* owner = nullptr;
    // Iterators put here are deleted by TearDown. Those that live on a test's stack must not be
    // added, or they would be destroyed twice.
    std::vector<COdbIterator*> iterators;
};

TEST_F(OdbNodeTest, SplitPointsAndRootGrowth) {
    // A leaf holds 32 entries. Into 10 to 320 the ID 55 goes at index 5, so the left leaf keeps 16
    // old entries and the new one, and 16 move right. 330 goes at index 32, past the end, and
    // starts a leaf of its own. With 31 entries there is still room and the root stays a leaf.
    struct Row {
        const char* what;
        int full;       // entries of a full root leaf: 10, 20, ...
        uint32_t extra; // the inserted ID
        std::vector<int32_t> leaves;
    } rows[] = {
        {"inserting at 5 keeps 16 + the new one", 32, 55, {17, 16}},
        {"appending at 32 leaves the new one alone", 32, 330, {32, 1}},
        {"inserting at 0", 32, 5, {17, 16}},
        {"not full: no split", 31, 55, {32}},
    };
    for (const Row& row : rows) {
        if (owner->root)
            owner->root->release();
        owner->root = nullptr;
        makeList(Tens(row.full));
        // Stays valid after the split, because the old root lives on as a child of the new one.
        COdbNode* oldRoot = owner->root;
        add(row.extra);
        EXPECT_EQ(shape(), row.leaves) << row.what;
        if (row.leaves.size() == 2) {
            COdbNode* root = owner->root;
            // The new inner node takes over the tree's ID and the link to the owner. The old root
            // must give up both, or two nodes would pass for the root of the same tree.
            EXPECT_EQ(root->classID(), kOdbInodeClass) << row.what;
            EXPECT_EQ(root->fID, uint32_t(kIDList));
            EXPECT_EQ(root->fParent, owner);
            EXPECT_TRUE(root->COdbPersist::root());
            EXPECT_FALSE(oldRoot->COdbPersist::root());
            EXPECT_EQ(oldRoot->fID, 0u);
            EXPECT_EQ(oldRoot->fParent, root);
        }
        EXPECT_EQ(OdbCheckTree(owner->root, nullptr), "") << row.what;
    }
}

TEST_F(OdbNodeTest, AscendingInsertionFillsEveryLeafButTheLast) {
    makeList(Tens(1000));
    std::vector<int32_t> counts = shape();
    // Appending to a full last leaf moves nothing, so full leaves stay full: 1000 = 31 * 32 + 8
    // gives 31 full leaves and one of 8.
    ASSERT_GT(counts.size(), 31u);
    for (size_t k = 0; k + 1 < counts.size(); ++k)
        EXPECT_EQ(counts[k], 32) << "leaf " << k;
    EXPECT_EQ(counts.back(), 1000 % 32);
}

TEST_F(OdbNodeTest, MergesHappenOnlyWhenBothFit) {
    // After the split the left leaf has 10 to 160 and 55, which is 17, and the right has 170 to
    // 320, which is 16. Removing 170 leaves 15: 17 + 15 = 32 just fits in one leaf, 18 + 15 = 33
    // does not. In the last row 16 + 16 would fit as well, but a leaf still half full is not
    // merged.
    struct Row {
        const char* what;
        std::vector<uint32_t> extra, gone; // changes to the 17 / 16 split of 10..320 + 55
        uint32_t removed;                  // from the right leaf
        std::vector<int32_t> leaves;
        bool collapsed;
    } rows[] = {
        {"16 beside 15 merge into 31", {}, {55}, 170, {31}, true},
        {"17 beside 15 merge into 32", {}, {}, 170, {32}, true},
        {"18 beside 15 stay apart", {65}, {}, 170, {18, 15}, false},
        {"the left leaf loses one: 16 stays", {}, {}, 10, {16, 16}, false},
    };
    for (const Row& row : rows) {
        if (owner->root)
            owner->root->release();
        owner->root = nullptr;
        // Cleared before the tree grows, so the 1 checked below also shows that growth by a split
        // is not counted as a replacement.
        owner->replacements = 0;
        makeList(Tens(32));
        add(55);
        for (uint32_t id : row.extra)
            add(id);
        for (uint32_t id : row.gone)
            remove(id);
        remove(row.removed);
        EXPECT_EQ(shape(), row.leaves) << row.what;
        EXPECT_EQ(owner->root->leaf(), row.collapsed) << row.what;
        if (row.collapsed) {
            EXPECT_EQ(owner->replacements, 1) << row.what; // the collapsing root told its owner
            // The leaf that is left takes the tree's ID and the owner back from the inner node
            // that went away.
            EXPECT_EQ(owner->root->fID, uint32_t(kIDList));
            EXPECT_EQ(owner->root->fParent, owner);
        }
        EXPECT_EQ(OdbCheckTree(owner->root, nullptr), "") << row.what;
    }
}

TEST_F(OdbNodeTest, EmptiedNodesLeaveTheTreeAndGiveTheirRecordsBack) {
    uint32_t start = db->getLength();
    // Stored from the start, so each node, also those made by the split, has a record in the file
    // that must be given back when the node goes.
    makeList(Tens(32), true);
    add(330); // [32][1]
    ASSERT_EQ(shape(), (std::vector<int32_t>{32, 1}));
    remove(330); // the one-entry leaf goes, the root collapses to the other leaf
    EXPECT_EQ(shape(), (std::vector<int32_t>{32}));
    EXPECT_TRUE(owner->root->leaf());
    // The root now sits in another record. An owner that kept the old mark would load the tree
    // from space already given back.
    EXPECT_EQ(owner->rootMark, owner->root->fMark);
    // Freed space is queued first. It must be worked off before the free list and the file length
    // mean anything.
    db->drainFreeWork();
    // Two node records went back: the file ends after the remaining leaf, or they are free.
    uint32_t leafEnd =
        owner->root->fMark + OdbGranuleBytes(owner->root->recordLength(db->getWriteFormat()));
    EXPECT_EQ(OdbCheckFreeList(db), "");
    EXPECT_TRUE(db->getLength() == leafEnd || db->getFreeList() != nullptr);
    // The last removal takes the root itself away, and the owner ends with neither a node nor a
    // mark.
    for (uint32_t id : Tens(32))
        remove(id);
    EXPECT_EQ(owner->root, nullptr);
    EXPECT_EQ(owner->rootMark, 0u);
    // Nothing is left but free space and the free list's own nodes.
    CommitTrees(db, {});
    closeDatabase();
    FileCheck check = checkFile({});
    EXPECT_EQ(check.error, "");
    // Every byte must be accounted for: free, live, or one of the 256 that belong to neither
    // count. A lost record would make the sum too small.
    EXPECT_EQ(check.freeBytes + check.liveBytes + 256, ReadWholeFile(path).size());
    EXPECT_LE(check.liveBytes, 2u * 264);
    // Opened again because TearDown expects a database to close.
    openDatabase(false);
    (void)start;
}

TEST_F(OdbNodeTest, PurgeFromFollowsItsEntry) {
    makeList(Tens(10));
    auto* leaf = static_cast<COdbIndex*>(owner->root);
    // fPurgeFrom is an index, so it must shift when an entry before it goes. Removing entry 2
    // turns 5 into 4 and it still means the same entry; removing entry 7, behind it, leaves 5
    // alone.
    leaf->fPurgeFrom = 5;
    remove(30); // entry 2
    EXPECT_EQ(leaf->fPurgeFrom, 4);
    leaf->fPurgeFrom = 5;
    remove(90); // entry 7 of the ten, now 7 of nine
    EXPECT_EQ(leaf->fPurgeFrom, 5);
}

TEST_F(OdbNodeTest, SearchPositionsAndNavigation) {
    makeList({});
    int32_t i = -1, status = 0, code = 0;
    // An empty tree has no leaf to return. The index is still set to 0, although it came in as -1,
    // and the status is the one for a place past the end.
    EXPECT_EQ(owner->root->search(nullptr, i, status, code), nullptr);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(status, 1);
    for (uint32_t id : Tens(64))
        add(id);
    // The leaves hold 10 to 320 and 330 to 640. Status 2 is an exact hit, 0 a place between two
    // entries, 4 a key before the first entry and 1 a key after the last. For 500 the index is
    // (500 - 330) / 10 = 17 in the second leaf; 505 would go in after it, at 18. For 700 the index
    // is 32, one past the last entry.
    struct Row {
        uint32_t id;
        int32_t status, index; // index in the leaf found
        int leaf;              // 0 first leaf, 1 second
    } rows[] = {{5, 4, 0, 0},    {700, 1, 32, 1}, {150, 2, 14, 0},
                {155, 0, 15, 0}, {500, 2, 17, 1}, {505, 0, 18, 1}};
    for (const Row& row : rows) {
        COdbIDSelect key(row.id);
        COdbNode* leaf = owner->root->search(&key, i, status, code);
        EXPECT_EQ(status, row.status) << row.id;
        EXPECT_EQ(i, row.index) << row.id;
        EXPECT_EQ(leaf, row.leaf == 0 ? owner->root->firstLeaf() : owner->root->lastLeaf())
            << row.id;
    }
    auto* root = static_cast<COdbInode*>(owner->root);
    // The argument is a child's index and the result is the leaf behind that child, so -1 asks for
    // the first leaf and the last index gives null.
    EXPECT_EQ(root->leafAfter(-1), root->child(0));
    EXPECT_EQ(root->leafAfter(root->entryCount() - 1), nullptr);
    EXPECT_EQ(root->child(0)->nextLeaf(), root->child(1));
    EXPECT_EQ(root->child(1)->previousLeaf(), root->child(0));
    EXPECT_EQ(root->child(1)->nextLeaf(), nullptr);
}

TEST_F(OdbNodeTest, ForEachMatchVisitsEveryEqualKeyAcrossLeaves) {
    // Both guards replace the fixture's ID list setting for this test, which builds a tree of
    // keyed entries under class -7.
    OdbValueGuard<int32_t> keyIndex(gOdbCurrentIndexClass, -7);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kKeyTag);
    auto* root = new COdbLongIndex();
    root->fID = uint32_t(-7);
    root->fParent = owner;
    owner->root = root;
    for (uint32_t id = 1; id <= 120; ++id) {
        KeyItem item;
        item.fID = id;
        // IDs 1 to 20 have key 1, 21 to 100 have key 7 and 101 to 120 have key 9. The 80 equal
        // keys cannot fit in two leaves of 32, so the visit has to cross at least two leaf
        // borders.
        item.key = id <= 20 ? 1 : (id <= 100 ? 7 : 9);
        owner->take(COdbNode::addObjectToIndex(owner->root, &item));
    }
    ASSERT_GE(shape().size(), 4u);
    COdbLongSelect seven(kKeyTag, 7);
    int32_t i = 0, status = 0, code = 0;
    COdbNode* leaf = owner->root->search(&seven, i, status, code);
    ASSERT_NE(leaf, nullptr);
    std::vector<uint32_t> seen;
    // Wherever the search landed in the run of equal keys, the whole run must be visited. The
    // callback captures nothing and gets its list as the last argument; the cast to another vector
    // type only fits the parameter, and the callback casts it back before use. Returning 0 lets
    // the visit go on.
    leaf->forEachMatch(
        i, &seven,
        [](COdbNode* l, int32_t k, intptr_t, intptr_t list) -> intptr_t {
            reinterpret_cast<std::vector<uint32_t>*>(list)->push_back(
                static_cast<COdbKeyIndex*>(l)->fEntries[k].fID);
            return 0;
        },
        reinterpret_cast<std::vector<COdbPersist*>*>(&seen), 0);
    // The order of the visits is not part of the check. After sorting, the count with the first
    // and last ID gives the range 21 to 100.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 80u);
    EXPECT_EQ(seen.front(), 21u);
    EXPECT_EQ(seen.back(), 100u);
}

TEST_F(OdbNodeTest, IteratorsFollowTheirEntries) {
    makeList({10, 20, 30});
    COdbLongSelect twenty(OdbFourCC("ID  "), 20);
    auto* exact = new COdbIterator(db, owner->root, &twenty, true, 0, true);
    iterators.push_back(exact);
    ASSERT_NE(exact->currentEntry(), nullptr);
    EXPECT_EQ(*static_cast<uint32_t*>(exact->currentEntry()), 20u);
    // With fScanAll at 0 the select also ends the walk. restart() applies the change by placing
    // the iterator anew, and the step after 20 gives null although 30 is still in the tree. State
    // 1 means that the walk ended going forward.
    exact->fScanAll = 0;
    exact->restart();
    EXPECT_EQ(*static_cast<uint32_t*>(exact->currentEntry()), 20u);
    EXPECT_EQ(exact->nextEntry(), nullptr);
    EXPECT_EQ(exact->fStepState, 1);

    COdbLongSelect above(OdbFourCC("ID  "), 15);
    // With this mask the select takes entries above its key: 15 itself is not in the tree, 10 is
    // passed over, and 20 and 30 match.
    above.fMask = 4;
    COdbIterator ordered(db, owner->root, &above, true, 0, false);
    ordered.fScanAll = 0;
    ordered.restart();
    std::vector<uint32_t> walked;
    for (void* e = ordered.currentEntry(); e != nullptr; e = ordered.nextEntry())
        walked.push_back(*static_cast<uint32_t*>(e));
    EXPECT_EQ(walked, (std::vector<uint32_t>{20, 30}));

    // An insertion before the current entry shifts the iterator with it.
    auto* plain = new COdbIterator(db, owner->root, nullptr, true, 0, true);
    iterators.push_back(plain);
    plain->move(1); // on 20
    add(5);
    // The leaf was 10, 20, 30 and is now 5, 10, 20, 30, so 20 has gone from index 1 to 2.
    EXPECT_EQ(plain->fEntryIndex, 2);
    EXPECT_EQ(*static_cast<uint32_t*>(plain->currentEntry()), 20u);
    // Removing the current entry moves it on; at the end of the tree it moves back.
    remove(20);
    // The entries are now 5, 10, 30, and 30 has moved into the place of 20. It is also the last
    // one, so removing it leaves nothing to move on to and the iterator goes back to 10.
    EXPECT_EQ(*static_cast<uint32_t*>(plain->currentEntry()), 30u);
    remove(30);
    EXPECT_EQ(*static_cast<uint32_t*>(plain->currentEntry()), 10u);
    // Splits carry it into the sibling.
    for (uint32_t id = 11; id < 60; ++id)
        add(id);
    plain->restart();
    // The tree holds 5, 10 and 11 to 59, which is 51 entries in more than one leaf. Forty steps
    // from 5 lead to 49. All the IDs added next are larger, so the current entry has to stay 49
    // however the leaves change.
    plain->move(40);
    uint32_t before = *static_cast<uint32_t*>(plain->currentEntry());
    for (uint32_t id = 100; id < 200; ++id)
        add(id);
    EXPECT_EQ(*static_cast<uint32_t*>(plain->currentEntry()), before);
    // Removing the only entry of the tree leaves the iterator without a node.
    if (owner->root)
        owner->root->release();
    owner->root = nullptr;
    for (COdbIterator* it : iterators)
        delete it;
    // The iterators are already deleted; without this TearDown would delete them again.
    iterators.clear();
    makeList({42});
    auto* lonely = new COdbIterator(db, owner->root, nullptr, true, 0, true);
    iterators.push_back(lonely);
    // Removing the last entry makes the tree let go of this node. The extra use keeps its memory
    // valid until held is released.
    owner->root->reference();
    COdbNode* held = owner->root;
    remove(42);
    EXPECT_EQ(lonely->fNode, nullptr);
    // State 3 marks an iterator that has lost its node, as against 1 and 2 for a walk that ran off
    // the end or the start.
    EXPECT_EQ(lonely->fStepState, 3);
    held->release();
}

TEST_F(OdbNodeTest, MoveSkipsWholeLeaves) {
    // 128 ascending IDs make four full leaves. 30 + 40 = 70 = 2 * 32 + 6, so the iterator stands
    // at index 6 of the third leaf, and going back 70 returns it to the very first entry.
    makeList(Tens(32 * 4));
    COdbIterator it(db, owner->root, nullptr, true, 0, true);
    EXPECT_EQ(it.move(30), 0);
    EXPECT_EQ(it.move(40), 0);
    EXPECT_EQ(it.fNode, owner->root->firstLeaf()->nextLeaf()->nextLeaf());
    EXPECT_EQ(it.fEntryIndex, 6);
    EXPECT_EQ(it.move(-70), 0);
    EXPECT_EQ(it.fEntryIndex, 0);
    // The step off the first entry is not taken: it remains, and the walk ended there.
    EXPECT_EQ(it.move(-1), -1);
    EXPECT_EQ(it.fStepState, 2);
    EXPECT_EQ(it.fEntryIndex, 0);
}

TEST_F(OdbNodeTest, IDIndexLeaves) {
    OdbValueGuard<int32_t> idIndex(gOdbCurrentIndexClass, 7);
    OdbValueGuard<int32_t> currentClass(gOdbCurrentClass, kKeyItemClass);
    auto* node = new COdbIDIndex();
    EXPECT_EQ(node->entryCount(), 0);
    // The record has room for all 32 entries of 8 bytes from the start, 264 bytes in all, so a
    // leaf never has to move in the file as it fills.
    EXPECT_EQ(node->recordLength(db->getWriteFormat()), 6u + 2 + 32 * 8);
    // An unstored node neither gives its objects file space nor owns them.
    auto* loose = new KeyItem();
    loose->fID = 3;
    node->insertObject(0, loose);
    EXPECT_EQ(loose->fMark, 0u);
    EXPECT_EQ(loose->fParent, nullptr);
    node->release();
    loose->release();

    auto* stored = new COdbIDIndex();
    stored->fID = 7;
    stored->fParent = owner;
    stored->allocateRecord();
    owner->root = stored;
    auto* item = new KeyItem();
    item->fID = 0x1234;
    item->key = 99;
    // This leaf has a record of its own, so the object it takes in gets a mark in the file and the
    // leaf as its parent.
    stored->insertObject(0, item);
    EXPECT_NE(item->fMark, 0u);
    EXPECT_EQ(item->fParent, stored);
    // Gives up the test's use. The leaf has its own, which is why the object can still be reached
    // through fEntries below.
    item->release();
    uint32_t raw = 0;
    EXPECT_TRUE(stored->getEntryField(0, OdbFourCC("ID  "), kOdbTypeULong, &raw));
    EXPECT_EQ(raw, 0x1234u);
    // The value is converted to the type asked for; 0x1234 fits in 16 bits and comes back
    // unchanged.
    int16_t small = 0;
    EXPECT_TRUE(stored->getEntryField(0, OdbFourCC("ID  "), kOdbTypeShort, &small));
    EXPECT_EQ(small, 0x1234);
    // Writes the object out and leaves it unchanged in memory. Until then it is dirty and could
    // not be purged, and its mark would lead to no data.
    CommitTrees(db, {{stored, 7}});
    // Purged objects come back from their mark, once.
    uint32_t needed = 0;
    EXPECT_TRUE(stored->fEntries[0].fObject->isPurgeable(needed));
    OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, gOdbMemoryUsed);
    stored->reference(); // the purge must not take the node itself here
    // False says that the node itself is still there. Only the object it had cached has gone, and
    // its entry keeps the mark.
    EXPECT_FALSE(stored->purge(needed));
    stored->release();
    EXPECT_EQ(stored->fEntries[0].fObject, nullptr);
    COdbPersist* loaded = stored->entryObject(0);
    EXPECT_EQ(static_cast<KeyItem*>(loaded)->key, 99u);
    // The second call returns the cached object and does not read it again. Two copies of one
    // stored object could drift apart.
    EXPECT_EQ(stored->entryObject(0), loaded);
    EXPECT_EQ(loaded->fParent, stored);
    // A dirty object is never purged.
    loaded->setDirty(2);
    stored->reference();
    stored->purge(needed);
    stored->release();
    EXPECT_EQ(stored->fEntries[0].fObject, loaded);
    // An entry without a mark is found through the class index: not yet.
    stored->fEntries[0].fMark = 0;
    stored->fEntries[0].fObject = nullptr;
    loaded->fParent = nullptr;
    loaded->release();
    EXPECT_THROW(stored->entryObject(0), OdbError);
}

TEST_F(OdbNodeTest, KeyIndexLeaves) {
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kKeyTag);
    // The same steps run for both classes; -8 compares its keys unsigned and -7 signed.
    for (int32_t cls : {-8, -7}) {
        OdbValueGuard<int32_t> index(gOdbCurrentIndexClass, cls);
        if (owner->root)
            owner->root->release();
        owner->root = nullptr;
        auto* root = static_cast<COdbKeyIndex*>(COdbMetaClass::lookup(cls)->fFactory());
        root->fID = uint32_t(cls);
        root->fParent = owner;
        owner->root = root;
        // Measured while the leaf is empty and compared again with four entries in it: the length
        // does not depend on the count.
        uint32_t length = root->recordLength(db->getWriteFormat());
        // Added out of order on purpose. 4 and 9 share key 1 and must come out ordered by ID, and
        // 0x80000000 is the largest of the keys when unsigned but the smallest when signed.
        for (uint32_t id : {9u, 4u, 6u}) {
            KeyItem item;
            item.fID = id;
            item.key = id == 6 ? 0x80000000u : 1; // 4 and 9 share a key
            owner->take(COdbNode::addObjectToIndex(owner->root, &item));
        }
        KeyItem keyless;
        keyless.fID = 2;
        keyless.hasKey = false;
        // The key procedure answers 0 for an object without a key, so a missing key cannot be told
        // from a key of 0.
        EXPECT_EQ(COdbMetaClass::lookup(cls)->fKeyProc(OdbFourCC("ngky"),
                                                       reinterpret_cast<intptr_t>(&keyless), 0, 0),
                  0);
        int32_t at = 0, status = 0, code = 0;
        COdbULongSelect zero(kKeyTag, 0);
        COdbLongSelect signedZero(kKeyTag, 0);
        // The select must compare the way the index does, since it decides where key 0 belongs: at
        // index 0 in the unsigned order, but at 1 in the signed order, behind 0x80000000.
        COdbSelectBase* where = cls == -8 ? static_cast<COdbSelectBase*>(&zero) : &signedZero;
        root->search(where, at, status, code);
        // Goes straight into the leaf, which puts the entry where it is told to. The order
        // therefore depends on the position from the search just above.
        root->insertObject(at, &keyless); // key 0
        EXPECT_EQ(root->fEntries[at].fKey, 0u);
        EXPECT_EQ(root->fEntries[at].fID, 2u);
        EXPECT_EQ(root->recordLength(db->getWriteFormat()), length);
        std::vector<uint32_t> ids;
        for (int32_t i = 0; i < root->entryCount(); ++i)
            ids.push_back(root->fEntries[i].fID);
        if (cls == -8)
            EXPECT_EQ(ids, (std::vector<uint32_t>{2, 4, 9, 6})); // the top bit sorts after 1
        else
            EXPECT_EQ(ids, (std::vector<uint32_t>{6, 2, 4, 9})); // and before 0 when signed
        int16_t small = 0;
        // Reads an entry with key 1. ID 4 is at index 1 in the unsigned order 2, 4, 9, 6 and at
        // index 2 in the signed order 6, 2, 4, 9.
        EXPECT_TRUE(root->getEntryField(1 + (cls == -7), kKeyTag, kOdbTypeShort, &small));
        EXPECT_EQ(small, 1);
    }
}

// Writes raw bytes over the node record at mark.
void Poke(const std::string& path, uint32_t at, const Bytes& bytes) {
    Bytes file = ReadWholeFile(path);
    // The bytes must lie within the file, because the copy below overwrites in place and does not
    // grow the buffer. On failure only this function returns, with the file unchanged.
    ASSERT_LE(at + bytes.size(), file.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + at);
    WriteWholeFile(path, file);
}

TEST_F(OdbNodeTest, CorruptNodeRecordsAreRefused) {
    makeList(Tens(64), true);
    auto* root = static_cast<COdbInode*>(owner->root);
    // Marks are offsets in the file. They are taken now, as the nodes are gone by the time the
    // file is damaged.
    uint32_t rootMark = root->fMark;
    uint32_t childMark = root->fEntries[0].fMark;
    CommitTrees(db, {{owner->root, kIDList}});
    owner->root->release();
    owner->root = nullptr;
    closeDatabase();
    Bytes good = ReadWholeFile(path);
    uint32_t length = uint32_t(good.size());
    // In a node record the count is the two bytes at offset 6 and the first entry starts at offset
    // 8; for an inner node that entry begins with the child's mark, four bytes with the high one
    // first. So childMark + 6 damages a leaf's count and rootMark + 8 the root's first child mark.
    // A count of 33 is just one over what a leaf holds.
    struct Row {
        const char* what;
        uint32_t at;
        Bytes bytes;
        bool loadChild;
    } rows[] = {
        {"count 33", childMark + 6, {0, 33}, true},
        {"count 255", childMark + 6, {0, 255}, true},
        {"child mark 0", rootMark + 8, {0, 0, 0, 0}, true},
        {"child mark past the end",
         rootMark + 8,
         {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)},
         true},
        {"child mark of the parent itself",
         rootMark + 8,
         {uint8_t(rootMark >> 24), uint8_t(rootMark >> 16), uint8_t(rootMark >> 8),
          uint8_t(rootMark)},
         true},
        {"root count 40", rootMark + 6, {0, 40}, false},
    };
    for (const Row& row : rows) {
        // Starts each row from the good file, so the damage of one row cannot cause the refusal
        // seen in the next.
        WriteWholeFile(path, good);
        Poke(path, row.at, row.bytes);
        openDatabase(false);
        try {
            COdbNode* r = COdbNode::loadNode(kIDList, rootMark, owner, kIDList);
            // Handed to the owner before child(0) can throw, so the cleanup below releases the
            // root in that case. If loadNode itself throws, owner->root is still null and there is
            // nothing to release.
            owner->root = r;
            static_cast<COdbInode*>(r)->child(0);
            ADD_FAILURE() << row.what << ": loaded";
        } catch (const OdbError& e) {
            // The code matters as much as the throw: damage must be reported as corruption, not as
            // some other failure.
            EXPECT_EQ(e.code(), kOdbErrCorrupt) << row.what;
        }
        if (owner->root)
            owner->root->release();
        owner->root = nullptr;
        closeDatabase();
    }
    // A child leading back to an ancestor deeper down is stopped by the depth limit too.
    WriteWholeFile(path, good);
    // Leaves the good file open for TearDown to close.
    openDatabase(false);
}

TEST_F(OdbNodeTest, OverlappingFreeEntriesInTheFileAreRefused) {
    // The length is raised first so that both ranges lie inside the file. They are far apart, so
    // they stay two entries and are not joined into one.
    db->setLength(8000);
    db->freeSpace(1000, 64);
    db->freeSpace(2000, 64);
    db->drainFreeWork();
    // Must be read before the database is closed, since it is the offset at which the file is
    // changed.
    uint32_t mark = db->getFreeList()->fMark;
    CommitTrees(db, {});
    closeDatabase();
    // The second entry (at mark + 8 + 8) starts inside the first.
    Poke(path, mark + 16, {0, 0, 0x03, 0xF0});
    // The second entry now starts at 0x03F0 = 1008, inside the first one's 1000 to 1063. Opening
    // stands outside the try, as it has to succeed; the refusal comes when getFreeList() reads the
    // list.
    openDatabase(false);
    try {
        db->getFreeList();
        ADD_FAILURE() << "overlapping free list loaded";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrCorrupt);
    }
}

} // namespace

namespace {

TEST_F(OdbNodeTest, NodeFieldsAndFileSpace) {
    makeList(Tens(5));
    auto* leaf = static_cast<COdbIDList*>(owner->root);
    int32_t count = 0;
    // Fields are reached by tag and converted to the type asked for, here a 32-bit count.
    EXPECT_TRUE(leaf->getField(OdbFourCC("NNcn"), kOdbTypeLong, &count));
    EXPECT_EQ(count, 5);
    void* entries = nullptr;
    EXPECT_TRUE(leaf->getField(OdbFourCC("NNet"), kOdbTypePointer, &entries));
    // The entries come as a pointer into the node itself, not as a copy, so it is good only as
    // long as the node is.
    EXPECT_EQ(entries, leaf->entryAt(0));
    char name[16];
    EXPECT_TRUE(leaf->fieldName(OdbFourCC("NNcn"), name));
    EXPECT_STREQ(name, "fCount");
    // With five entries, 4 is the last valid index. Setting the count to 3 puts it out of range,
    // so setField also resets fPurgeFrom to 0.
    leaf->fPurgeFrom = 4;
    int16_t three = 3;
    EXPECT_TRUE(leaf->setField(OdbFourCC("NNcn"), kOdbTypeShort, &three));
    EXPECT_EQ(leaf->fCount, 3);
    EXPECT_EQ(leaf->fPurgeFrom, 0);
    EXPECT_EQ(leaf->fIDs[4], 50u); // out of use, not cleared
    // A node takes file space without drawing an object ID.
    uint32_t nextID = db->fNextID;
    auto* node = new COdbIDList();
    node->fID = 77;
    node->allocateRecord();
    EXPECT_NE(node->fMark, 0u);
    EXPECT_EQ(node->fID, 77u);
    EXPECT_EQ(db->fNextID, nextID);
    // This node is in no tree, so nobody else would give its record back. It must happen before
    // the release, while the mark is still known.
    node->freeRecord();
    node->release();
}

TEST_F(OdbNodeTest, TheStoredCountsHighByteIsIgnoredAndWrittenZero) {
    makeList(Tens(3), true);
    uint32_t mark = owner->root->fMark;
    CommitTrees(db, {{owner->root, kIDList}});
    owner->root->release();
    owner->root = nullptr;
    closeDatabase();
    Bytes file = ReadWholeFile(path);
    EXPECT_EQ(file[mark + 6], 0);
    EXPECT_EQ(file[mark + 7], 3);
    EXPECT_EQ(file[mark] & 0x80, 0x80); // a leaf record
    // Read as a 16-bit number the count would now be 0x7F03 = 32515. The load must take the low
    // byte alone and find 3.
    file[mark + 6] = 0x7F;
    WriteWholeFile(path, file);
    openDatabase(false);
    COdbNode* root = COdbNode::loadNode(kIDList, mark, owner, kIDList);
    owner->root = root;
    EXPECT_EQ(root->entryCount(), 3);
}

TEST_F(OdbNodeTest, AnInnerNodeWithNoCachedChildrenPurgesItself) {
    makeList(Tens(100), true);
    CommitTrees(db, {{owner->root, kIDList}});
    auto* root = static_cast<COdbInode*>(owner->root);
    ASSERT_FALSE(root->leaf());
    OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, gOdbMemoryUsed);
    // Far more than the tree holds, so the purge does not stop for having freed enough while
    // children are still cached.
    uint32_t needed = 0xFFFFFFF;
    EXPECT_TRUE(root->purge(needed)); // children first, then the node itself
    // A true result means that the node is gone. The pointer is cleared without a release, which
    // would touch freed memory.
    owner->root = nullptr;
    COdbNode* again = COdbNode::loadNode(kIDList, owner->rootMark, owner, kIDList);
    owner->root = again;
    std::vector<uint32_t> ids;
    // The new root has no cached children, so the walk brings every leaf back from the file.
    // Getting all 100 IDs in order shows that the purge lost nothing.
    for (COdbNode* l = again->firstLeaf(); l != nullptr; l = l->nextLeaf())
        for (int32_t i = 0; i < l->entryCount(); ++i)
            ids.push_back(static_cast<COdbIDList*>(l)->entryID(i));
    EXPECT_EQ(ids, Tens(100));
}

} // namespace
