// The free-space list: first-fit allocation with the exact-fit pass, merging releases, the end
// of the file, queued releases, refused overlapping releases, and a random sequence against an
// interval model with reopening and the file checker.
#include "odb_free_list.h"
#include "odb_inode.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

Entries FreeEntries(COdbDatabase* db) {
    Entries out;
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    COdbNode* root = db->getFreeList();
    if (root == nullptr)
        return out;
    for (COdbNode* n = root->firstLeaf(); n != nullptr; n = n->nextLeaf()) {
        auto* leaf = static_cast<COdbFreeList*>(n);
        for (int32_t i = 0; i < leaf->fCount; ++i)
            out.emplace_back(leaf->fEntries[i].fPosition, leaf->fEntries[i].fLength);
    }
    return out;
}

// The records of the free list's own nodes.
void NodeBlocks(COdbDatabase* db, COdbNode* node, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    out.emplace_back(node->fMark, OdbGranuleBytes(node->recordLength(db->getWriteFormat())));
    if (!node->leaf())
        for (int32_t i = 0; i < node->entryCount(); ++i)
            NodeBlocks(db, static_cast<COdbInode*>(node)->child(i), out);
}

class OdbFreeListTest : public OdbTreeTest {
protected:
    // Free blocks at the given places in a file of length end.
    void lay(uint32_t end, const Entries& blocks) {
        db->setLength(end);
        for (auto [p, n] : blocks)
            db->freeSpace(p, n);
        db->drainFreeWork();
        ASSERT_EQ(FreeEntries(db), blocks);
    }
    uint32_t rootEnd() {
        COdbNode* root = db->getFreeList();
        return root->fMark + OdbGranuleBytes(root->recordLength(db->getWriteFormat()));
    }
};

TEST_F(OdbFreeListTest, AllocationTakesExactFitsFirstThenTheFirstThatFits) {
    EXPECT_EQ(db->allocateSpace(0), 0u);
    EXPECT_EQ(db->getLength(), 256u);
    EXPECT_EQ(db->allocateSpace(1), 256u);
    EXPECT_EQ(db->getLength(), 264u);

    lay(4000, {{1000, 64}, {2000, 32}});
    EXPECT_EQ(db->allocateSpace(24), 1000u);
    EXPECT_EQ(FreeEntries(db), (Entries{{1024, 40}, {2000, 32}}));

    EXPECT_EQ(db->allocateSpace(32), 2000u); // exact fit removes the entry
    EXPECT_EQ(FreeEntries(db), (Entries{{1024, 40}}));
    uint32_t end = db->getLength();
    EXPECT_EQ(db->allocateSpace(48), end); // nothing fits: the file grows
    EXPECT_EQ(db->getLength(), end + 48);
}

TEST_F(OdbFreeListTest, ExactFitBeatsAnEarlierLargerBlock) {
    lay(4000, {{1000, 64}, {2000, 24}});
    EXPECT_EQ(db->allocateSpace(24), 2000u);
    EXPECT_EQ(FreeEntries(db), (Entries{{1000, 64}}));
}

TEST_F(OdbFreeListTest, ThePositionLimitStopsTheWalk) {
    lay(4000, {{1000, 16}, {2000, 32}});
    EXPECT_EQ(db->findSpaceBefore(32, 1500), 0u);
    EXPECT_EQ(FreeEntries(db), (Entries{{1000, 16}, {2000, 32}}));
    EXPECT_EQ(db->findSpaceBefore(32, 2000), 2000u);
    EXPECT_EQ(FreeEntries(db), (Entries{{1000, 16}}));
}

TEST_F(OdbFreeListTest, ReleasesMergeWithTheBlocksTheyTouch) {
    struct Row {
        Entries before;
        uint32_t p, n;
        Entries after;
    } rows[] = {
        {{{1000, 64}, {2000, 32}}, 1064, 936, {{1000, 1032}}},
        {{{1000, 64}, {2000, 32}}, 1064, 8, {{1000, 72}, {2000, 32}}},
        {{{1000, 64}, {2000, 32}}, 1992, 8, {{1000, 64}, {1992, 40}}},
        {{{1000, 64}, {2000, 32}}, 1500, 8, {{1000, 64}, {1500, 8}, {2000, 32}}},
        {{{1000, 64}, {2000, 32}}, 256, 8, {{256, 8}, {1000, 64}, {2000, 32}}},
        {{{1000, 64}, {2000, 32}}, 3000, 5, {{1000, 64}, {2000, 32}, {3000, 8}}},
    };
    for (const Row& row : rows) {
        closeDatabase();
        openDatabase(true);
        lay(4000, row.before);
        db->freeSpace(row.p, row.n);
        db->drainFreeWork();
        EXPECT_EQ(FreeEntries(db), row.after) << "release at " << row.p;
        EXPECT_EQ(OdbCheckFreeList(db), "");
    }
}

TEST_F(OdbFreeListTest, TheEndOfTheFileIsGivenBackInsteadOfListed) {
    db->setLength(4000);
    db->freeSpace(3992, 8); // the last block: the file shrinks
    EXPECT_EQ(db->getLength(), 3992u);
    EXPECT_EQ(db->getFreeList(), nullptr);
    lay(3992, {{1000, 8}});
    uint32_t end = rootEnd();
    ASSERT_EQ(end, db->getLength());
    uint32_t p = db->allocateSpace(16); // nothing fits: at the end, after the list's node
    EXPECT_EQ(p, end);
    db->freeSpace(p, 16);
    EXPECT_EQ(db->getLength(), end);
    // A block that touches a free entry at the end of the file takes the entry with it.
    // Free space right before the end block merges and the file is cut to its start.
    uint32_t a = db->allocateSpace(64);
    uint32_t b = db->allocateSpace(64);
    db->freeSpace(a, 64);
    EXPECT_EQ(FreeEntries(db), (Entries{{1000, 8}, {a, 64}}));
    db->freeSpace(b, 64);
    EXPECT_EQ(db->getLength(), a);
    EXPECT_EQ(FreeEntries(db), (Entries{{1000, 8}}));
}

// The list's last entry goes while its root record lies inside the file: the record's bytes
// become free space, listed by a new root, whether the root is dropped by the entry's removal or
// handed to the database empty; the file checker finds every byte accounted for.
TEST_F(OdbFreeListTest, AnEmptiedRootGivesItsRecordBack) {
    for (bool handedEmpty : {false, true}) {
        SCOPED_TRACE(handedEmpty ? "handed to the database empty" : "dropped by the removal");
        closeDatabase();
        openDatabase(true);
        lay(4000, {{1000, 64}});
        COdbNode* root = db->getFreeList();
        const uint32_t rootMark = root->fMark;
        const uint32_t rootBytes = OdbGranuleBytes(root->recordLength(db->getWriteFormat()));
        const uint32_t after = db->allocateSpace(128); // nothing fits: past the root
        ASSERT_EQ(after, rootMark + rootBytes);
        if (handedEmpty) {
            // As a collapse or a move may hand it over: the root without entries.
            OdbHold hold(root);
            static_cast<COdbFreeList*>(root)->fCount = 0;
            db->setFreeList(root);
        } else {
            EXPECT_EQ(db->allocateSpace(64), 1000u); // the last entry goes
        }
        db->drainFreeWork();
        EXPECT_EQ(FreeEntries(db), (Entries{{rootMark, rootBytes}}));
        EXPECT_EQ(OdbCheckFreeList(db), "");
        CommitTrees(db, {});
        closeDatabase();
        // Bytes the test holds: all but the free entry and the list's new root (the block at
        // 1000 was allocated, or its entry went with the root emptied by hand).
        std::vector<std::pair<uint32_t, uint32_t>> held = {
            {256, 744}, {1000, 64}, {1064, 2936}, {after, 128}};
        EXPECT_EQ(CheckDatabaseFile(ReadWholeFile(path), {}, held).error, "");
        openDatabase(false);
        EXPECT_EQ(FreeEntries(db), (Entries{{rootMark, rootBytes}}));
    }
}

TEST_F(OdbFreeListTest, OverlappingOrOutsideReleasesAreRefusedAndChangeNothing) {
    lay(4000, {{1000, 64}, {2000, 32}});
    Entries before = FreeEntries(db);
    uint32_t length = db->getLength();
    struct Row {
        uint32_t p, n;
    } rows[] = {{1000, 64},  {1008, 8}, {992, 16},         {2024, 16},
                {1990, 100}, {128, 8},  {0x7FFFFFF0u, 64}, {length - 8, 16}};
    for (const Row& row : rows) {
        try {
            db->freeSpace(row.p, row.n);
            ADD_FAILURE() << "release at " << row.p << " taken";
        } catch (const OdbError& e) {
            EXPECT_EQ(e.code(), kOdbErrCorrupt) << row.p;
        }
        EXPECT_EQ(FreeEntries(db), before) << row.p;
        EXPECT_EQ(db->getLength(), length);
    }
    try {
        db->allocateSpace(0x80000001u);
        ADD_FAILURE() << "huge allocation taken";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrNoMemory);
    }
    db->setLength(0xFFFFFF00u);
    try {
        db->allocateSpace(0x1000);
        ADD_FAILURE() << "growth past the limit taken";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrNoMemory);
    }
    db->setLength(length);
}

TEST_F(OdbFreeListTest, AReleaseWhileTheListIsBusyIsQueuedAndLandsTheSame) {
    lay(4000, {{1000, 64}, {2000, 32}});
    {
        OdbValueGuard<bool> busy(gOdbFreeListBusy, true);
        db->freeSpace(1064, 936);
        EXPECT_EQ(db->fPendingFreeWork, 1);
        EXPECT_EQ(FreeEntries(db), (Entries{{1000, 64}, {2000, 32}}));
    }
    db->drainFreeWork();
    EXPECT_EQ(db->fPendingFreeWork, 0);
    EXPECT_EQ(FreeEntries(db), (Entries{{1000, 1032}}));
}

// Every byte after the header is either a block the test holds, a free block, or a node of
// the free list; nothing overlaps.
std::string CheckCoverage(COdbDatabase* db, const std::map<uint32_t, uint32_t>& held) {
    std::vector<std::pair<uint32_t, uint32_t>> all(held.begin(), held.end());
    for (auto e : FreeEntries(db))
        all.push_back(e);
    if (COdbNode* root = db->getFreeList()) {
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
        NodeBlocks(db, root, all);
    }
    std::sort(all.begin(), all.end());
    uint64_t end = 256;
    for (auto [p, n] : all) {
        if (p != end)
            return "block at " + std::to_string(p) + (p < end ? " overlaps" : " leaves a gap");
        end = uint64_t(p) + n;
    }
    if (end != db->getLength())
        return "blocks end at " + std::to_string(end) + ", file at " +
               std::to_string(db->getLength());
    return "";
}

TEST_F(OdbFreeListTest, RandomAllocationsAndReleasesMatchAnIntervalModel) {
    uint32_t seed = TestSeed(2002);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::map<uint32_t, uint32_t> held; // position -> rounded length
    int reopenings = 0;
    for (int step = 0; step < 4000; ++step) {
        if (held.empty() || rng() % 100 < 55) {
            uint32_t size = 1 + rng() % 600;
            uint32_t p = db->allocateSpace(size);
            uint32_t n = OdbGranuleBytes(size);
            ASSERT_GE(p, 256u);
            ASSERT_LE(uint64_t(p) + n, db->getLength());
            held[p] = n;
        } else {
            auto it = held.begin();
            std::advance(it, rng() % held.size());
            uint32_t p = it->first, n = it->second;
            held.erase(it);
            db->freeSpace(p, n - (rng() % 8)); // any length inside the last granule
            if (rng() % 10 == 0 && !FreeEntries(db).empty()) {
                // A second release of a free block is refused and changes nothing.
                Entries before = FreeEntries(db);
                auto [fp, fn] = before[rng() % before.size()];
                EXPECT_THROW(db->freeSpace(fp, fn), OdbError);
                ASSERT_EQ(FreeEntries(db), before);
            }
        }
        db->drainFreeWork();
        ASSERT_EQ(OdbCheckFreeList(db), "") << "step " << step;
        ASSERT_EQ(CheckCoverage(db, held), "") << "step " << step;
        if (step % 500 == 499) {
            Entries before = FreeEntries(db);
            uint32_t length = db->getLength();
            CommitTrees(db, {});
            closeDatabase();
            std::vector<std::pair<uint32_t, uint32_t>> extra(held.begin(), held.end());
            FileCheck check = CheckDatabaseFile(ReadWholeFile(path), {}, extra);
            ASSERT_EQ(check.error, "") << "step " << step;
            openDatabase(false);
            ASSERT_EQ(db->getLength(), length);
            ASSERT_EQ(FreeEntries(db), before);
            ++reopenings;
        }
    }
    EXPECT_EQ(reopenings, 8);
}

} // namespace
