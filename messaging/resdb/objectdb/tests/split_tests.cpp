// Abandoned splits: when taking file space for a split changes the full node (a free-list node
// can lose an entry to the allocation), the split is dropped and the entry goes in at the
// position that keeps the node in order.
#include "odb_database.h"
#include "odb_free_list.h"
#include "odb_id_index.h"
#include "odb_inode.h"
#include "odb_meta_class.h"
#include "test_support.h"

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

// An inner node whose file space is "taken" by the same hook.
class HookedInode : public COdbInode {
public:
    void allocateRecord() override {
        if (gOnAllocate)
            gOnAllocate();
    }
};

COdbPersist* MakeHookedInode() {
    return new HookedInode();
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

// An inner node: the entry is a new child that belongs right after the child it was split
// from, wherever that child stands once the allocation took another child out.
class OdbAbandonedInnerSplitTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(OdbAbandonedInnerSplitTest, TheNewChildFollowsTheChildItWasSplitFrom) {
    const int32_t removed = GetParam();
    RegisterTestClasses();
    COdbMetaClass* meta = COdbMetaClass::lookup(kOdbInodeClass);
    ASSERT_NE(meta, nullptr);
    OdbValueGuard<OdbFactory> factory(meta->fFactory, MakeHookedInode);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, 11);

    COdbInode* root = COdbNode::newInode(0, false);
    root->setFlag(kOdbRootFlag, true);
    COdbInode* inner = COdbNode::newInode(0, false);
    root->insertObject(0, inner); // the entry takes over the reference
    std::vector<COdbNode*> children;
    for (int32_t k = 0; k < kOdbNodeCapacity; ++k) {
        auto* leaf = new COdbIDList();
        leaf->fIDs[0] = uint32_t(10 * (k + 1));
        leaf->fCount = 1;
        inner->insertObject(k, leaf);
        children.push_back(leaf);
    }
    inner->fMark = 256; // stored: the split takes file space
    const int32_t splitFrom = 20;
    COdbNode* origin = children[splitFrom];

    gOnAllocate = [&] { inner->removeEntry(removed); };
    auto* fresh = new COdbIDList();
    fresh->fIDs[0] = 215;
    fresh->fCount = 1;
    COdbNode* newRoot = inner->insertObject(splitFrom + 1, fresh);
    gOnAllocate = nullptr;
    inner->fMark = 0;

    EXPECT_EQ(newRoot, nullptr);
    EXPECT_EQ(root->fCount, 1) << "the split must be dropped";
    ASSERT_EQ(inner->fCount, kOdbNodeCapacity);
    int32_t at = inner->indexOf(fresh);
    int32_t before = inner->indexOf(origin);
    ASSERT_GE(before, 0);
    EXPECT_EQ(at, before + 1);
    for (int32_t k = 1; k < inner->fCount; ++k) {
        auto* a = static_cast<COdbIDList*>(inner->child(k - 1));
        auto* b = static_cast<COdbIDList*>(inner->child(k));
        EXPECT_LT(a->fIDs[0], b->fIDs[0]) << "children out of order at " << k;
        EXPECT_EQ(int32_t(b->fID), k);
    }
    root->release();
}

INSTANTIATE_TEST_SUITE_P(Removed, OdbAbandonedInnerSplitTest, ::testing::Values(0, 5, 19, 21, 31));

} // namespace
