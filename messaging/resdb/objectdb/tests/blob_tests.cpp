// Blobs: bytes in a block of their own, read on demand, written when dirty, purged when clean,
// blocks kept or moved on resizing, many blobs under a small memory budget, blob text
// conversions, and a block length that passes the end of the file.
#include "odb_blob.h"
#include "odb_free_list.h"
#include "odb_id_index.h"
#include "odb_location.h"
#include "odb_win32_stream.h"
#include "odb_memory.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

namespace {

class OdbBlobTest : public OdbTreeTest {
protected:
    void SetUp() override {
        OdbTreeTest::SetUp();
        owner = new TreeOwner();
        auto* root = new COdbIDIndex();
        root->fID = 7;
        root->fParent = owner;
        root->allocateRecord();
        owner->root = root;
        owner->rootMark = root->fMark;
        onPurge = [this](uint32_t& amount) {
            ++purges;
            if (owner->root == nullptr)
                return false;
            OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, 7);
            if (owner->root->purge(amount))
                owner->root = nullptr;
            return amount == 0;
        };
    }
    void TearDown() override {
        onPurge = nullptr;
        if (owner->root != nullptr)
            owner->root->release();
        owner->root = nullptr;
        // The laundry may still hold the tree's nodes, which point at their owner.
        closeDatabase();
        owner->release();
        OdbTreeTest::TearDown();
    }
    COdbNode* root() {
        if (owner->root == nullptr)
            owner->take(COdbNode::loadNode(7, owner->rootMark, owner, 7));
        return owner->root;
    }
    COdbBlob* add(uint32_t id, const std::vector<uint8_t>& bytes) {
        auto* blob = new COdbBlob();
        blob->fID = id;
        owner->take(COdbNode::addObjectToIndex(root(), blob));
        blob->fPart.setData(bytes.data(), uint32_t(bytes.size()));
        blob->release(); // the index holds it
        return blob;
    }
    COdbBlob* find(uint32_t id) {
        COdbIDSelect key(id);
        int32_t i = 0;
        COdbNode* leaf = root()->findExact(&key, i);
        return leaf ? static_cast<COdbBlob*>(leaf->entryObject(i)) : nullptr;
    }
    void commit() { CommitTrees(db, {{owner->root, 7}}); }

    OdbValueGuard<int32_t> indexClass{gOdbCurrentIndexClass, 7};
    OdbValueGuard<int32_t> currentClass{gOdbCurrentClass, kOdbBlobClass};
    TreeOwner* owner = nullptr;
    int purges = 0;
};

std::vector<uint8_t> Bytes(std::mt19937& rng, size_t n) {
    std::vector<uint8_t> b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    return b;
}

TEST_F(OdbBlobTest, ManyBlobsUnderASmallBudgetReadBackInAnyOrder) {
    uint32_t seed = TestSeed(1001);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OdbValueGuard<int32_t> limit(gOdbMemoryLimit, gOdbMemoryUsed + 400000);
    std::map<uint32_t, std::vector<uint8_t>> model;
    size_t total = 0;
    for (uint32_t id = 1; id <= 200; ++id) {
        model[id] = Bytes(rng, 4000 + rng() % 8000);
        total += model[id].size();
        add(id, model[id]);
        if (id % 8 == 0)
            commit();
    }
    commit();
    EXPECT_GT(total, 3u * 400000);
    EXPECT_GT(purges, 0);
    std::vector<uint32_t> order;
    for (auto& [id, bytes] : model)
        order.push_back(id);
    std::shuffle(order.begin(), order.end(), rng);
    for (uint32_t id : order) {
        COdbBlob* blob = find(id);
        ASSERT_NE(blob, nullptr) << id;
        const uint8_t* data = blob->fPart.getData();
        ASSERT_NE(data, nullptr) << id;
        ASSERT_EQ(blob->fPart.length(), model[id].size());
        ASSERT_TRUE(std::equal(model[id].begin(), model[id].end(), data)) << id;
    }
    EXPECT_LE(gOdbMemoryUsed, gOdbMemoryLimit);
    // Everything reached the file, and the file holds exactly the records and blocks.
    commit();
    uint32_t mark = owner->root->fMark;
    owner->rootMark = mark;
    owner->root->release();
    owner->root = nullptr;
    closeDatabase();
    // Blob records: flags 2, version 4, then the part's mark and length.
    FileCheck check =
        CheckDatabaseFile(ReadWholeFile(path), {{mark, CheckedTree::kIDIndex, 14, 6}});
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.blobBlocks, model.size());
    openDatabase(false);
    COdbBlob* again = find(order[0]);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(std::equal(model[order[0]].begin(), model[order[0]].end(), again->fPart.getData()));
}

TEST_F(OdbBlobTest, DirtyBlobsStayAndCleanOnesArePurged) {
    std::mt19937 rng(7);
    COdbBlob* blob = add(1, Bytes(rng, 100));
    EXPECT_TRUE(blob->fPart.dirty());
    uint32_t needed = 0;
    EXPECT_FALSE(blob->isPurgeable(needed));
    EXPECT_TRUE(blob->fPart.loaded());
    commit();
    EXPECT_FALSE(blob->fPart.dirty());
    EXPECT_TRUE(blob->isPurgeable(needed));
    EXPECT_FALSE(blob->fPart.loaded()); // a clean blob's bytes go first
    EXPECT_NE(blob->fPart.getData(), nullptr);
    // A clean record writes only its mark and length; the block is not written again.
    uint32_t mark = blob->fPart.mark();
    blob->setDirty(2);
    commit();
    EXPECT_EQ(blob->fPart.mark(), mark);
}

TEST_F(OdbBlobTest, ResizingKeepsOrMovesTheBlock) {
    std::mt19937 rng(9);
    COdbBlob* blob = add(1, Bytes(rng, 100));
    add(2, Bytes(rng, 50)); // something after the first block
    commit();
    uint32_t mark = blob->fPart.mark();
    ASSERT_NE(mark, 0u);
    auto same = Bytes(rng, 100);
    blob->fPart.setData(same.data(), 100); // same length: same block, dirty
    EXPECT_EQ(blob->fPart.mark(), mark);
    EXPECT_TRUE(blob->fPart.dirty());
    commit();
    auto longer = Bytes(rng, 300);
    blob->fPart.setData(longer.data(), 300); // another length: the block moves
    EXPECT_NE(blob->fPart.mark(), mark);
    EXPECT_EQ(blob->fPart.length(), 300u);
    db->drainFreeWork();
    bool freed = false;
    {
        OdbValueGuard<int32_t> freeClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
        if (COdbNode* list = db->getFreeList())
            freed = static_cast<COdbFreeList*>(list->firstLeaf())->fEntries[0].fPosition == mark;
    }
    EXPECT_TRUE(freed);
    blob->fPart.setData(nullptr, 0); // empty: no block
    EXPECT_EQ(blob->fPart.mark(), 0u);
    EXPECT_EQ(blob->fPart.length(), 0u);
    EXPECT_EQ(blob->fPart.getData(), nullptr);
    // Copying onto a blob of equal length copies in place.
    COdbBlob* other = add(3, same);
    COdbBlob* target = add(4, Bytes(rng, 100));
    commit();
    uint32_t targetMark = target->fPart.mark();
    target->copyFrom(*other);
    EXPECT_EQ(target->fPart.mark(), targetMark);
    EXPECT_TRUE(target->fPart.dirty());
    EXPECT_TRUE(std::equal(same.begin(), same.end(), target->fPart.getData()));
}

TEST_F(OdbBlobTest, BlobTextConversions) {
    COdbBlobPart part(nullptr);
    const char* path = "C:\\data\\file.db";
    convertValue(&path, kOdbTypeStringPointer, &part, kOdbTypeBlob);
    EXPECT_EQ(part.length(), std::strlen(path) + 1);
    const char* back = nullptr;
    convertValue(&part, kOdbTypeBlob, &back, kOdbTypeStringPointer);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, path);
    char text[8];
    convertValue(&part, kOdbTypeBlob, text, kOdbTypeText, sizeof text);
    EXPECT_EQ(std::string(text), std::string(path).substr(0, 7));
    COdbBlobPart copy(nullptr);
    convertValue(&part, kOdbTypeBlob, &copy, kOdbTypeBlob);
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.getData()), path);
    // Bytes without an ending NUL are not text.
    part.setData("abc", 3);
    back = "x";
    convertValue(&part, kOdbTypeBlob, &back, kOdbTypeStringPointer);
    EXPECT_EQ(back, nullptr);
}

TEST_F(OdbBlobTest, ABlockPastTheEndOfTheFileIsRefused) {
    std::mt19937 rng(3);
    COdbBlob* blob = add(1, Bytes(rng, 64));
    commit();
    uint32_t recordMark = blob->fMark;
    uint32_t mark = owner->root->fMark;
    owner->rootMark = mark;
    owner->root->release();
    owner->root = nullptr;
    closeDatabase();
    // The length field follows the flags (2), the version (4) and the block mark (4).
    std::vector<uint8_t> file = ReadWholeFile(path);
    file[recordMark + 10] = 0x7F;
    WriteWholeFile(path, file);
    openDatabase(false);
    try {
        find(1);
        ADD_FAILURE() << "blob loaded";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrCorrupt);
    }
}

} // namespace

namespace {

TEST_F(OdbTreeTest, AFileLocationsRecordKeepsItsPathInABlobPart) {
    struct Row {
        const char* set;    // native path set
        const char* stored; // stored form set instead, when not null
        const char* native; // native path after the round trip
    } rows[] = {
        {"C:\\db\\res.dat", nullptr, "C:\\db\\res.dat"},
        {nullptr, "file://C:/db/res.dat", "C:\\db\\res.dat"},
        {"res.dat", nullptr, "res.dat"},
    };
    for (const Row& row : rows) {
        auto* location = static_cast<COdbFileLocation*>(OdbMakeFileLocation());
        if (row.set)
            location->setNativePath(row.set);
        else
            location->setStoredPath(row.stored, std::strlen(row.stored));
        location->fFlagByte = 0x5A;
        location->allocateRecord();
        // Base 6, type 4, container 8, flag byte 1, path mark and length 8.
        EXPECT_EQ(location->recordLength(db->getWriteFormat()), 6u + 4 + 8 + 1 + 8);
        std::string stored = location->storedPath();
        db->commit(false, 1, nullptr);
        auto* back = static_cast<COdbFileLocation*>(OdbMakeFileLocation());
        back->fMark = location->fMark;
        back->readRecord(*db->stream(), OdbFourCC("obj "));
        EXPECT_EQ(back->fFlagByte, 0x5A);
        EXPECT_EQ(back->storedPath(), stored);
        EXPECT_STREQ(back->nativePath(), row.native);
        back->fMark = 0;
        back->release();
        location->freeRecord();
        location->release();
        db->commit(false, 1, nullptr);
    }
}

} // namespace
