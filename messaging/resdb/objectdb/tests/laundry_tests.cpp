// The laundry and transaction frames: the transition table, random request codes against a
// model, splits of the laundry, and the frame's write and revert of its laundry.
#include "odb_transaction.h"
#include "odb_win32_stream.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

// Collects the objects in the frame's laundry, or an empty set if it has no root. A set shows an
// object once even if it was entered twice, so tests also check fLaundryCount.
std::set<COdbPersist*> Members(COdbTransaction& frame) {
    std::set<COdbPersist*> out;
    COdbNode* root = frame.laundryRoot(false);
    if (root == nullptr)
        return out;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbLaundryClass);
    for (COdbNode* leaf = root->firstLeaf(); leaf != nullptr; leaf = leaf->nextLeaf())
        for (int32_t i = 0; i < leaf->entryCount(); ++i)
            out.insert(leaf->entryObject(i));
    return out;
}

// Works on a frame of its own. The items list keeps every KeyItem a test makes, so that TearDown
// can release them.
class OdbLaundryTest : public OdbTreeTest {
protected:
    void SetUp() override {
        OdbTreeTest::SetUp();
        frame = new COdbTransaction(db, nullptr);
    }
    // Space is allocated for the record, so the object counts as stored, but nothing is written to
    // it here.
    KeyItem* stored() {
        auto* item = new KeyItem();
        item->fMark = db->allocateSpace(item->recordLength(db->getWriteFormat()));
        item->fID = ++nextID;
        items.push_back(item);
        return item;
    }
    // The frame goes first, since its laundry may still point to the items.
    void TearDown() override {
        delete frame;
        frame = nullptr;
        for (KeyItem* item : items) {
            item->fMark = 0;
            item->release();
        }
        OdbTreeTest::TearDown();
    }
    COdbTransaction* frame = nullptr;
    std::vector<KeyItem*> items;
    uint32_t nextID = 0;
};

// Levels 1 to 3 have no row for a request equal to the level itself; for level 0 that row is
// present. An object can be at level 0 and still be a member, as after level 1 with request 7.
TEST_F(OdbLaundryTest, TheTransitionTable) {
    // (level, request) -> (new level, member afterwards)
    struct Row {
        int level, request, next;
        bool member;
    } rows[] = {
        {0, 0, 0, false}, {0, 1, 1, true}, {0, 2, 2, true},  {0, 3, 3, true},  {0, 4, 0, false},
        {0, 5, 1, true},  {0, 6, 2, true}, {0, 7, 3, true},  {1, 0, 0, false}, {1, 2, 1, true},
        {1, 3, 0, false}, {1, 4, 0, true}, {1, 5, 1, true},  {1, 6, 2, true},  {1, 7, 0, true},
        {2, 0, 0, false}, {2, 1, 2, true}, {2, 3, 3, true},  {2, 4, 0, true},  {2, 5, 1, true},
        {2, 6, 2, true},  {2, 7, 3, true}, {3, 0, 0, false}, {3, 1, 2, true},  {3, 2, 3, true},
        {3, 4, 0, true},  {3, 5, 1, true}, {3, 6, 2, true},  {3, 7, 3, true},
    };
    for (const Row& row : rows) {
        delete frame;
        frame = new COdbTransaction(db, nullptr);
        // The count belongs to the database, not to the frame, so a new frame alone would not
        // bring it back to 0.
        db->fLaundryCount = 0;
        KeyItem* item = stored();
        // Reaches the starting level by asking for it from level 0, which the rows for level 0
        // show to give that same level.
        if (row.level != 0)
            frame->markChanged(item, row.level);
        ASSERT_EQ(item->fDirty, row.level);
        frame->markChanged(item, row.request);
        EXPECT_EQ(item->fDirty, row.next) << row.level << "," << row.request;
        EXPECT_EQ(Members(*frame).count(item) == 1, row.member) << row.level << "," << row.request;
        // At most 1 even after two requests: a second request for a member must not enter it
        // again.
        EXPECT_EQ(db->fLaundryCount, row.member ? 1u : 0u) << row.level << "," << row.request;
    }
}

// An object without a record ignores request 2 and stays at level 0, but request 1 enters it in
// the laundry.
TEST_F(OdbLaundryTest, UnstoredObjectsTakeOnlyNewRequests) {
    auto* loose = new KeyItem();
    items.push_back(loose);
    frame->markChanged(loose, 2);
    EXPECT_EQ(loose->fDirty, 0);
    EXPECT_TRUE(Members(*frame).empty());
    frame->markChanged(loose, 1);
    EXPECT_EQ(loose->fDirty, 1);
    EXPECT_EQ(Members(*frame).size(), 1u);
}

// The model takes its cells from OdbLaundryTransition itself, so this checks how markChanged
// applies the table over long sequences, not the values in the table.
TEST_F(OdbLaundryTest, RandomRequestCodesAgainstAModel) {
    uint32_t seed = TestSeed(4004);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::vector<KeyItem*> pool;
    for (int k = 0; k < 60; ++k)
        pool.push_back(stored());
    // Five objects without a record join the sixty stored ones; the model lets them take only
    // requests 1 and 5.
    for (int k = 0; k < 5; ++k) {
        pool.push_back(new KeyItem());
        items.push_back(pool.back());
    }
    std::map<COdbPersist*, int> level, entries;
    db->fLaundryCount = 0;
    size_t totalEntries = 0;
    for (int step = 0; step < 4000; ++step) {
        KeyItem* item = pool[rng() % pool.size()];
        int request = int(rng() % 8);
        int current = level[item];
        if (request == current && request < 4)
            continue; // setDirty never asks for the level an object has
        if (item->fMark != 0 || request == 1 || request == 5) {
            // The low two bits of a cell are the new level, bit 4 enters the object and bit 8
            // takes an entry out. A cell of 6, for example, means level 2 and one entry more.
            int cell = OdbLaundryTransition(current, request);
            level[item] = cell & 3;
            if (cell & 4) {
                ++entries[item];
                ++totalEntries;
            } else if ((cell & 8) && entries[item] > 0) {
                // Removal counts only if the object has an entry, so the model never falls below
                // zero.
                --entries[item];
                --totalEntries;
            }
        }
        // Called even when the model has ignored the request, so that a change made by mistake
        // shows up in the checks below.
        frame->markChanged(item, request);
        ASSERT_EQ(item->fDirty, level[item]) << "step " << step;
        ASSERT_EQ(Members(*frame).count(item) == 1, entries[item] > 0) << "step " << step;
        ASSERT_EQ(db->fLaundryCount, totalEntries) << "step " << step;
        if (COdbNode* root = frame->laundryRoot(false)) {
            OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbLaundryClass);
            // A laundry that has been emptied by requests may keep its root, but then with no
            // entries.
            ASSERT_EQ(root->entryCount() == 0, totalEntries == 0);
            ASSERT_EQ(OdbCheckTree(root, nullptr), "") << "step " << step;
        }
        // Writes after steps 699, 1399, 2099, 2799 and 3499. Each write must succeed, drop the
        // root and bring every object back to level 0, after which the model and the database's
        // count start again from zero.
        if (step % 700 == 699) {
            ASSERT_EQ(frame->writeLaundry(*db->stream(), 0, false, false, false), 1);
            EXPECT_EQ(frame->laundryRoot(false), nullptr);
            for (auto& [object, l] : level) {
                EXPECT_EQ(object->fDirty, 0);
                l = 0;
                entries[object] = 0;
            }
            totalEntries = 0;
            db->fLaundryCount = 0;
        }
    }
}

TEST_F(OdbLaundryTest, TheThirtyThirdObjectSplitsTheLaundry) {
    for (int k = 0; k < 33; ++k)
        frame->markChanged(stored(), 2);
    COdbNode* root = frame->laundryRoot(false);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->leaf());
    EXPECT_EQ(Members(*frame).size(), 33u);
    // The order of dirtiness is kept.
    std::vector<COdbPersist*> order;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbLaundryClass);
    for (COdbNode* leaf = root->firstLeaf(); leaf != nullptr; leaf = leaf->nextLeaf())
        for (int32_t i = 0; i < leaf->entryCount(); ++i)
            order.push_back(leaf->entryObject(i));
    EXPECT_TRUE(std::equal(order.begin(), order.end(), items.begin()));
}

TEST_F(OdbLaundryTest, WritingTheLaundry) {
    COdbWin32Stream& stream = *db->stream();
    // With nothing to write, the call still reports success.
    EXPECT_EQ(frame->writeLaundry(stream, 0, false, false, false), 1);
    EXPECT_EQ(frame->laundryRoot(false), nullptr);

    KeyItem* changed = stored();
    changed->key = 0xABCD;
    KeyItem* busy = stored();
    KeyItem* deleted = stored();
    frame->markChanged(changed, 2);
    frame->markChanged(busy, 2);
    frame->markChanged(deleted, 2);
    deleted->fMark = 0;
    frame->markChanged(deleted, 7); // deleted, no record left: no write
    busy->setBusy();
    {
        // While the frame is in use, the write does nothing: it returns 0 and all three objects
        // stay.
        OdbValueGuard<uint32_t> inUse(frame->fInUse, 1);
        EXPECT_EQ(frame->writeLaundry(stream, 0, false, false, false), 0);
        EXPECT_EQ(Members(*frame).size(), 3u);
    }
    // The busy object is passed over and keeps the result at 0, but the other two are still dealt
    // with. Once it is no longer busy, the next write returns 1 and the laundry is gone.
    EXPECT_EQ(frame->writeLaundry(stream, 0, false, false, false), 0);
    EXPECT_EQ(Members(*frame), (std::set<COdbPersist*>{busy}));
    EXPECT_EQ(changed->fDirty, 0);
    EXPECT_EQ(deleted->fDirty, 0);
    busy->clearBusy();
    EXPECT_EQ(frame->writeLaundry(stream, 0, false, false, false), 1);
    EXPECT_EQ(frame->laundryRoot(false), nullptr);
    // The changed record reached the file.
    stream.flush(false);
    // A second object with the same mark, so the key compared comes from the record and not from
    // the object in memory.
    KeyItem reread;
    reread.fMark = changed->fMark;
    reread.readRecord(stream, OdbFourCC("obj "));
    EXPECT_EQ(reread.key, 0xABCDu);

    // Reverting: every object is reverted and the laundry empties.
    changed->key = 1;
    frame->markChanged(changed, 2);
    changed->reference(); // someone else holds it: revert reads it again
    // The last argument asks for a revert: the 1 set in memory is lost and the key is again the
    // 0xABCD written before.
    EXPECT_EQ(frame->writeLaundry(stream, 0, false, false, true), 1);
    EXPECT_EQ(changed->key, 0xABCDu);
    EXPECT_EQ(frame->laundryRoot(false), nullptr);
    changed->release();
}

TEST_F(OdbLaundryTest, TheDatabaseMarksThroughItsFrame) {
    delete frame;
    // Set to null so that the delete in TearDown does nothing.
    frame = nullptr;
    KeyItem* item = stored();
    // Goes through the object rather than a frame, so the database has to provide the root frame
    // itself. Its members must be read before the commit, which leaves fRootFrame null.
    item->setDirty(2);
    ASSERT_NE(db->fRootFrame, nullptr);
    EXPECT_EQ(db->fCurrentFrame, db->fRootFrame);
    EXPECT_EQ(Members(*db->fRootFrame).count(item), 1u);
    EXPECT_TRUE(db->isDirty());
    db->commit(false, 1, nullptr);
    EXPECT_EQ(db->fRootFrame, nullptr);
    EXPECT_EQ(item->fDirty, 0);
}

} // namespace
