// Object indexes: the ID index (objects cached, stored, purged and reloaded), the long and
// unsigned-long key indexes and the ID list, each driven by a seeded random sequence against a
// std::map / std::set model, with live iterators, reopening and the file checker.
#include "odb_id_index.h"
#include "odb_inode.h"
#include "odb_iterator.h"
#include "odb_key_index.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>

namespace {

// Serves both as the current index class and as the ID under which the tree's root is committed
// and loaded.
constexpr int32_t kIDIndex = 7;

// Reads the ID through getEntryField rather than a concrete entry type, so one helper serves the
// ID index and the ID list. The result stays 0 if the field is not filled in, and 0 is an ID the
// sequences never insert.
uint32_t EntryID(COdbNode* leaf, int32_t i) {
    uint32_t id = 0;
    leaf->getEntryField(i, OdbFourCC("ID  "), kOdbTypeULong, &id);
    return id;
}

// IDs compare as signed numbers, so 0xFFFFFFFF would sort before 1. The tests that use this order
// insert only IDs up to 100000, where signed order and the model's own order agree.
bool LessByID(COdbNode* a, int32_t i, COdbNode* b, int32_t j) {
    return int32_t(EntryID(a, i)) < int32_t(EntryID(b, j));
}

// A null root stands for an empty tree and gives an empty list. Otherwise the iterator is already
// on its first entry after construction, so currentEntry is read before the first nextEntry. With
// forward false the walk must give the same IDs in descending order.
std::vector<uint32_t> WalkIDs(COdbNode* root, bool forward) {
    std::vector<uint32_t> ids;
    if (root == nullptr)
        return ids;
    COdbIterator it(gOdbCurrentDatabase, root, nullptr, forward, 0, true);
    for (void* e = it.currentEntry(); e != nullptr; e = it.nextEntry())
        ids.push_back(EntryID(it.fNode, it.fEntryIndex));
    return ids;
}

// Pairs a heap iterator, which the fixture must delete, with the ID it is expected to stand on.
// The ID is updated by the test whenever that entry is removed.
struct LiveIterator {
    COdbIterator* it;
    uint32_t id;
};

class OdbIndexTest : public OdbTreeTest {
public:
    void SetUp() override {
        OdbTreeTest::SetUp();
        owner = new TreeOwner();
    }
    void TearDown() override {
        // Iterators go first because each may still point at a node of the tree that is released
        // next.
        dropIterators();
        if (owner->root != nullptr)
            owner->root->release();
        owner->root = nullptr;
        // The laundry may still hold the tree's nodes, which point at their owner.
        closeDatabase();
        owner->release();
        OdbTreeTest::TearDown();
    }
    void dropIterators() {
        for (LiveIterator& l : live)
            delete l.it;
        live.clear();
    }
    // Installs an empty root. The owner keeps the reference the node was created with, so callers
    // pass a fresh node and do not release it. The mark is copied only after allocateRecord, since
    // root() uses a nonzero mark to tell a stored tree from no tree.
    COdbNode* newRoot(COdbNode* node, int32_t rootID) {
        node->fID = uint32_t(rootID);
        node->fParent = owner;
        node->allocateRecord();
        owner->root = node;
        owner->rootMark = node->fMark;
        return node;
    }
    // Gives the root, loading it by its mark when a purge or reopening has dropped it from memory.
    // With no root and a zero mark the tree is empty and the result is null, which the insert
    // steps take as the cue to call newRoot.
    COdbNode* root(int32_t rootID) {
        if (owner->root == nullptr && owner->rootMark != 0)
            owner->take(COdbNode::loadNode(rootID, owner->rootMark, owner, rootID));
        return owner->root;
    }
    // Commits, closes, checks the file, reopens and reloads the root.
    FileCheck reopen(int32_t rootID, CheckedTree::Kind kind, uint32_t objectLength) {
        // The root must be in memory on entry if the tree has entries: a null root sets the mark
        // to 0, which means an empty tree. The tests meet this by calling root() in their tree
        // check just before.
        dropIterators();
        CommitTrees(db, {{owner->root, rootID}});
        owner->rootMark = owner->root ? owner->root->fMark : 0;
        if (owner->root)
            owner->root->release();
        owner->root = nullptr;
        // The file is checked between closing and opening again, so the checker sees only what was
        // committed to disk and nothing that lives in memory.
        closeDatabase();
        FileCheck check = checkFile({{owner->rootMark, kind, objectLength}});
        openDatabase(false);
        return check;
    }

    TreeOwner* owner = nullptr;
    std::vector<LiveIterator> live;
};

TEST_F(OdbIndexTest, IDIndexRandomSequenceAgainstAMap) {
    uint32_t seed = TestSeed(3003);
    // Every failure below prints the seed, which is enough to replay the same sequence.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kIDIndex);
    OdbValueGuard<int32_t> currentClass(gOdbCurrentClass, kKeyItemClass);
    std::map<uint32_t, uint32_t> model; // ID -> key
    newRoot(new COdbIDIndex(), kIDIndex);
    KeyItem probe;
    uint32_t objectLength = probe.recordLength(db->getWriteFormat());
    int reopenings = 0, purgedRoots = 0;
    int32_t maxDepth = 0;
    // About half the steps insert, 35 in 100 remove and 8 in 100 look up. Values 93 to 96 open an
    // iterator while fewer than eight are live; the remaining steps commit and may purge.
    for (int step = 0; step < 3000; ++step) {
        int op = int(rng() % 100);
        // Zero means that nothing was removed in this step. It cannot clash with a real ID, since
        // those start at 1.
        uint32_t removed = 0;
        if (model.empty() || op < 50) {
            uint32_t id = 1 + rng() % 100000;
            // A duplicate leaves tree and model unchanged, so the step ends without repeating the
            // checks.
            if (model.count(id))
                continue;
            auto* item = new KeyItem();
            item->fID = id;
            item->key = rng();
            // Removing the last entry takes the root away, so the next insert has to start a new
            // tree.
            if (root(kIDIndex) == nullptr)
                newRoot(new COdbIDIndex(), kIDIndex);
            // An insert can change which node is the root, so the owner takes the node that the
            // call returns. Removals below follow the same rule, and there the result may be an
            // empty tree.
            owner->take(COdbNode::addObjectToIndex(root(kIDIndex), item));
            item->release();
            model[id] = item->key;
        } else if (op < 85) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            uint32_t id = it->first;
            COdbIDSelect key(id);
            int32_t i = 0;
            COdbNode* leaf = root(kIDIndex)->findExact(&key, i);
            ASSERT_NE(leaf, nullptr) << "step " << step << " id " << id;
            // After a purge or reopening the object has to come back from the file, so comparing
            // its key also tests that its contents survived storage.
            COdbPersist* object = leaf->entryObject(i);
            ASSERT_EQ(static_cast<KeyItem*>(object)->key, it->second);
            owner->take(leaf->removeObjectEntry(i, object));
            model.erase(it);
            removed = id;
        } else if (op < 93) {
            // Find a present and an absent ID.
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            COdbIDSelect key(it->first);
            int32_t i = 0;
            COdbNode* leaf = root(kIDIndex)->findExact(&key, i);
            ASSERT_NE(leaf, nullptr);
            EXPECT_EQ(static_cast<KeyItem*>(leaf->entryObject(i))->key, it->second);
            // Inserted IDs end at 100000, so 200000 to 200999 are never present.
            COdbIDSelect absent(200000 + rng() % 1000);
            EXPECT_EQ(root(kIDIndex)->findExact(&absent, i), nullptr);
        } else if (op < 97 && live.size() < 8) {
            // The iterator starts on the first entry and moves k places, which must land on the
            // model's entry of the same rank. With IDs 5, 9 and 14 and k = 2, both stand on 14.
            int32_t k = int32_t(rng() % model.size());
            auto* it = new COdbIterator(db, root(kIDIndex), nullptr, true, 0, true);
            ASSERT_EQ(it->move(k), 0);
            auto m = model.begin();
            std::advance(m, k);
            live.push_back({it, m->first});
        } else {
            // Commit and purge: clean objects and nodes leave memory and come back on demand.
            CommitTrees(db, {{owner->root, kIDIndex}});
            // Live iterators hold pointers to nodes, so purging waits until there are none.
            if (live.empty() && owner->root != nullptr) {
                uint32_t needed = uint32_t(gOdbMemoryLimit);
                OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, gOdbMemoryUsed);
                if (owner->root->purge(needed)) {
                    // Purge reports that the root itself has left memory, so the pointer must not
                    // be used again. The root mark stays as it is, and the next root() call loads
                    // the tree from it.
                    owner->root = nullptr;
                    ++purgedRoots;
                }
            }
        }
        // The live iterators stay on their entries, or settle off a removed one.
        for (size_t k = 0; k < live.size(); ++k) {
            LiveIterator& l = live[k];
            // An iterator on a removed entry settles on the next higher ID, or on the new last one
            // if there is none higher. From 5, 9 and 14, removing 9 leaves it on 14, while
            // removing 14 leaves it on 9. The model has already lost the entry here.
            if (l.id == removed) {
                auto next = model.upper_bound(removed);
                if (next != model.end())
                    l.id = next->first;
                else if (!model.empty())
                    l.id = model.rbegin()->first;
                else
                    l.id = 0;
            }
            // The tree became empty, so the iterator must have let go of its node and be finished.
            if (l.id == 0) {
                EXPECT_EQ(l.it->fNode, nullptr);
                EXPECT_EQ(l.it->fStepState, 3);
                delete l.it;
                live.erase(live.begin() + long(k));
                // Steps back because erase moved the next iterator into this slot. At k = 0 the
                // unsigned value wraps around and the loop's increment brings it back to 0.
                --k;
                continue;
            }
            ASSERT_NE(l.it->currentEntry(), nullptr) << "step " << step;
            ASSERT_EQ(EntryID(l.it->fNode, l.it->fEntryIndex), l.id) << "step " << step;
        }
        // An empty tree must leave neither a node nor a mark, or root() would load a tree that is
        // gone.
        if (model.empty()) {
            EXPECT_EQ(owner->root, nullptr);
            EXPECT_EQ(owner->rootMark, 0u);
            continue;
        }
        ASSERT_EQ(OdbCheckTree(root(kIDIndex), &LessByID), "") << "step " << step;
        // Depth is 0 when the root is itself a leaf, so the final check for at least 1 proves that
        // the tree has split.
        maxDepth = std::max(maxDepth, root(kIDIndex)->lastLeaf()->depth());
        if (step % 50 == 0) {
            std::vector<uint32_t> ids;
            for (auto& [id, key] : model)
                ids.push_back(id);
            ASSERT_EQ(WalkIDs(root(kIDIndex), true), ids) << "step " << step;
            std::reverse(ids.begin(), ids.end());
            ASSERT_EQ(WalkIDs(root(kIDIndex), false), ids) << "step " << step;
        }
        // Fires at steps 599, 1199, 1799, 2399 and 2999, hence the five reopenings expected at the
        // end. Reopening also drops the live iterators, so later steps start with none.
        if (step % 600 == 599) {
            FileCheck check = reopen(kIDIndex, CheckedTree::kIDIndex, objectLength);
            ASSERT_EQ(check.error, "") << "step " << step;
            // The file must hold one stored object for each ID, so neither a lost object nor a
            // leftover of a removed one passes.
            ASSERT_EQ(check.objectMarks.size(), model.size());
            std::vector<uint32_t> ids;
            for (auto& [id, key] : model)
                ids.push_back(id);
            ASSERT_EQ(WalkIDs(root(kIDIndex), true), ids);
            ++reopenings;
        }
    }
    EXPECT_EQ(reopenings, 5);
    EXPECT_GE(maxDepth, 1);
    EXPECT_GT(purgedRoots, 0);
}

// The two index types differ only in how they order keys. 0x80000000 is the lowest value for the
// long index but comes just after 0x7FFFFFFF for the unsigned one.
template <class Index> struct KeyOrder {
    static bool less(uint32_t a, uint32_t b) {
        if constexpr (std::is_same_v<Index, COdbLongIndex>)
            return int32_t(a) < int32_t(b);
        else
            return a < b;
    }
};

template <class Index> void KeyIndexSequence(OdbIndexTest& t, int32_t indexClass) {
    uint32_t seed = TestSeed(3004);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OdbValueGuard<int32_t> indexGuard(gOdbCurrentIndexClass, indexClass);
    OdbValueGuard<OdbTag> keyGuard(gOdbCurrentKeyTag, kKeyTag);
    // Entries with equal keys are ordered by signed ID, so the model's order is total and can be
    // compared with the tree entry by entry.
    struct Less {
        bool operator()(const std::pair<uint32_t, uint32_t>& a,
                        const std::pair<uint32_t, uint32_t>& b) const {
            if (a.first != b.first)
                return KeyOrder<Index>::less(a.first, b.first);
            return int32_t(a.second) < int32_t(b.second);
        }
    };
    std::set<std::pair<uint32_t, uint32_t>, Less> model; // (key, ID)
    // Only eight keys, so long runs of duplicates span several nodes, and the values on both sides
    // of the sign bit make signed and unsigned order differ.
    const uint32_t keys[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 1000};
    static const auto less = [](COdbNode* a, int32_t i, COdbNode* b, int32_t j) {
        auto* x = static_cast<COdbKeyIndex*>(a);
        auto* y = static_cast<COdbKeyIndex*>(b);
        const OdbKeyEntry& e = x->fEntries[i];
        const OdbKeyEntry& f = y->fEntries[j];
        if (e.fKey != f.fKey)
            return KeyOrder<Index>::less(e.fKey, f.fKey);
        return int32_t(e.fID) < int32_t(f.fID);
    };
    t.newRoot(new Index(), indexClass);
    uint32_t nextID = 1;
    int reopenings = 0;
    int32_t maxDepth = 0;
    // Inserting 80 in 100 for 1800 steps leaves about 1080 entries; inserting 25 in 100 for the
    // other 1200 brings that down to about 480. The tree thus gets deep and then shrinks without
    // normally running empty.
    for (int step = 0; step < 3000; ++step) {
        KeyItem item;
        // Grow to three levels, then shrink: merges and collapses.
        if (model.empty() || rng() % 100 < (step < 1800 ? 80u : 25u)) {
            // Adds 0, 50000 or 100000 to a counter that stays at or below 3000. The three bands
            // cannot overlap, so no ID repeats although they arrive out of order.
            item.fID = nextID + rng() % 3 * 50000; // not ascending
            ++nextID;
            item.key = keys[rng() % 8];
            if (model.count({item.key, item.fID}))
                continue;
            if (t.root(indexClass) == nullptr)
                t.newRoot(new Index(), indexClass);
            t.owner->take(COdbNode::addObjectToIndex(t.root(indexClass), &item));
            model.insert({item.key, item.fID});
        } else {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            item.key = it->first;
            item.fID = it->second;
            // The index class's own key procedure builds the selection from the item, so the
            // lookup must match key and ID together; the key alone would fit many entries. The
            // caller owns the result and deletes it after the search.
            COdbSelectBase* key = reinterpret_cast<COdbSelectBase*>(
                COdbMetaClass::lookup(indexClass)
                    ->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(&item), 0, 0));
            ASSERT_NE(key, nullptr);
            int32_t i = 0;
            COdbNode* leaf = t.root(indexClass)->findExact(key, i);
            delete key;
            ASSERT_NE(leaf, nullptr) << "step " << step;
            t.owner->take(leaf->deleteEntry(i));
            model.erase(it);
        }
        if (model.empty()) {
            ASSERT_EQ(t.owner->root, nullptr);
            continue;
        }
        ASSERT_EQ(OdbCheckTree(t.root(indexClass), less), "") << "step " << step;
        maxDepth = std::max(maxDepth, t.root(indexClass)->lastLeaf()->depth());
        if (step % 100 == 0 || step % 500 == 499) {
            std::vector<std::pair<uint32_t, uint32_t>> seen;
            // The iterator lives only in this block, so it is gone before reopen releases the
            // tree.
            COdbIterator it(gOdbCurrentDatabase, t.root(indexClass), nullptr, true, 0, true);
            for (void* e = it.currentEntry(); e != nullptr; e = it.nextEntry()) {
                auto* entry = static_cast<OdbKeyEntry*>(e);
                seen.emplace_back(entry->fKey, entry->fID);
            }
            std::vector<std::pair<uint32_t, uint32_t>> expected(model.begin(), model.end());
            ASSERT_EQ(seen, expected);
        }
        // Six times in 3000 steps, from step 499 to step 2999, each right after a full comparison
        // with the model.
        if (step % 500 == 499) {
            FileCheck check = t.reopen(indexClass, CheckedTree::kKeyIndex, 0);
            ASSERT_EQ(check.error, "") << "step " << step;
            ++reopenings;
        }
    }
    EXPECT_EQ(reopenings, 6);
    EXPECT_GE(maxDepth, 2);
    // A range select (an and of two bounds) walks exactly the keys inside it.
    if (t.root(indexClass) != nullptr) {
        using Select = std::conditional_t<std::is_same_v<Index, COdbLongIndex>, COdbLongSelect,
                                          COdbULongSelect>;
        // The bounds are inclusive: 1 at the low end and 0x80000000 at the high end. Unsigned,
        // this admits 1, 2, 1000, 0x7FFFFFFF and 0x80000000. As signed numbers the upper bound is
        // the lowest value there is, so the range is empty and the expected count is 0.
        COdbAndSelect range(new Select(kKeyTag, 1));
        range.fMembers[0]->fMask = 6;
        range.insertMember(new Select(kKeyTag, 0x80000000u));
        range.fMembers[1]->fMask = 3;
        COdbIterator it(gOdbCurrentDatabase, t.root(indexClass), &range, true, 0, false);
        // The flag is cleared before restart so that the whole walk runs under the new setting.
        it.fScanAll = 0;
        it.restart();
        size_t count = 0;
        for (void* e = it.currentEntry(); e != nullptr; e = it.nextEntry()) {
            uint32_t k = static_cast<OdbKeyEntry*>(e)->fKey;
            EXPECT_FALSE(KeyOrder<Index>::less(k, 1));
            EXPECT_FALSE(KeyOrder<Index>::less(0x80000000u, k));
            ++count;
        }
        // Counted from the model without the select, so an entry the walk skips shows up as well
        // as one it wrongly admits.
        size_t expected = 0;
        for (auto& [k, id] : model)
            expected += !KeyOrder<Index>::less(k, 1) && !KeyOrder<Index>::less(0x80000000u, k);
        EXPECT_EQ(count, expected);
    }
}

TEST_F(OdbIndexTest, UnsignedKeyIndexRandomSequence) {
    KeyIndexSequence<COdbULongIndex>(*this, -8);
}

TEST_F(OdbIndexTest, LongKeyIndexRandomSequence) {
    KeyIndexSequence<COdbLongIndex>(*this, -7);
}

// The list is keyed by ID alone, so the model is a plain set and a stack item is enough to insert
// from. Entries are removed with deleteEntry, as there is no object to hand over.
TEST_F(OdbIndexTest, IDListRandomSequence) {
    uint32_t seed = TestSeed(3005);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, 11);
    std::set<int32_t> model;
    newRoot(new COdbIDList(), 11);
    for (int step = 0; step < 2000; ++step) {
        KeyItem item;
        if (model.empty() || rng() % 100 < 60) {
            item.fID = 1 + rng() % 5000;
            if (model.count(int32_t(item.fID)))
                continue;
            if (root(11) == nullptr)
                newRoot(new COdbIDList(), 11);
            owner->take(COdbNode::addObjectToIndex(root(11), &item));
            model.insert(int32_t(item.fID));
        } else {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            COdbIDSelect key{uint32_t(*it)};
            int32_t i = 0;
            COdbNode* leaf = root(11)->findExact(&key, i);
            ASSERT_NE(leaf, nullptr);
            owner->take(leaf->deleteEntry(i));
            model.erase(it);
        }
        if (model.empty())
            continue;
        ASSERT_EQ(OdbCheckTree(root(11), &LessByID), "") << "step " << step;
        // After each reopening root() has to load the list from its mark, so the walk compares
        // what was stored rather than what was in memory.
        if (step % 400 == 399) {
            FileCheck check = reopen(11, CheckedTree::kIDList, 0);
            ASSERT_EQ(check.error, "") << "step " << step;
            std::vector<uint32_t> ids(model.begin(), model.end());
            ASSERT_EQ(WalkIDs(root(11), true), ids);
        }
    }
}

} // namespace
