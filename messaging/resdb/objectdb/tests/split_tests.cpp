// Abandoned splits: when taking file space for a split changes the full node (a free-list node
// can lose an entry to the allocation), the split is dropped and the entry goes in at the
// position that keeps the node in order.
#include "odb_free_list.h"
#include "odb_inode.h"
#include "odb_meta_class.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int32_t kHookedLeafClass = 70;

// A free-list leaf whose file space is "taken" by a test hook instead of the database.
std::function<void()> gOnAllocate;

class HookedLeaf : public COdbFreeList {
public:
    int32_t classID() const override { return kHookedLeafClass; }
    void allocateRecord() override {
        if (gOnAllocate)
            gOnAllocate();
    }
};

COdbPersist* MakeHookedLeaf() {
    return new HookedLeaf();
}

struct AbandonCase {
    int32_t removed;     // entry the allocation takes out of the full leaf
    uint32_t position;   // position of the inserted entry
    int32_t searchIndex; // where the entry belonged before the allocation
};

class OdbAbandonedSplitTest : public ::testing::TestWithParam<AbandonCase> {};

TEST_P(OdbAbandonedSplitTest, TheEntryGoesInAtItsOrderedPosition) {
    const AbandonCase& c = GetParam();
    COdbMetaClass::registerClass(kHookedLeafClass, 1, "HookedLeaf", MakeHookedLeaf, nullptr,
                                 kOdbTagNull);
    auto* leaf = new HookedLeaf();
    for (int32_t k = 0; k < kOdbNodeCapacity; ++k)
        leaf->fEntries[k] = OdbFreeEntry{uint32_t(1000 + 100 * k), 8};
    leaf->fCount = uint8_t(kOdbNodeCapacity);
    leaf->fMark = 256; // stored: the split takes file space
    COdbInode* parent = COdbNode::newInode(0, false);
    parent->setFlag(kOdbRootFlag, true);
    parent->insertObject(0, leaf);

    int allocations = 0;
    gOnAllocate = [&] {
        ++allocations;
        leaf->removeEntry(c.removed);
    };
    OdbFreeEntry entry{c.position, 8};
    COdbNode* newRoot = leaf->insertEntry(c.searchIndex, &entry, 0);
    gOnAllocate = nullptr;

    EXPECT_EQ(newRoot, nullptr);
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(parent->fCount, 1) << "the split must be dropped";
    ASSERT_EQ(leaf->fCount, kOdbNodeCapacity);
    bool present = false;
    for (int32_t k = 0; k < leaf->fCount; ++k) {
        present |= leaf->fEntries[k].fPosition == c.position;
        if (k > 0) {
            EXPECT_LT(leaf->fEntries[k - 1].fPosition, leaf->fEntries[k].fPosition)
                << "out of order at " << k;
        }
    }
    EXPECT_TRUE(present);
    parent->release();
}

// Entries lie at 1000, 1100, ..., 4100.
INSTANTIATE_TEST_SUITE_P(Cases, OdbAbandonedSplitTest,
                         ::testing::Values(AbandonCase{5, 3050, 21},  // taken before: one back
                                           AbandonCase{0, 1050, 1},   // the first taken
                                           AbandonCase{20, 3050, 21}, // the one before taken
                                           AbandonCase{21, 3050, 21}, // the one after taken
                                           AbandonCase{31, 3050, 21}, // taken after: stays
                                           AbandonCase{3, 4150, 32},  // at the end
                                           AbandonCase{30, 950, 0})); // at the start

} // namespace
