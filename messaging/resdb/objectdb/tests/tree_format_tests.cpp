// Node records across formats and copies: the inner-node record of format 0x200 and lower (four
// zero bytes after each child mark), moving ID-index and inner-node records to a format of
// another size (resizeRecord, which carries the new marks into the entries), and ID-index
// entries made from a copy of an object (putEntryCopy).
#include "odb_format.h"
#include "odb_id_index.h"
#include "odb_inode.h"
#include "odb_meta_class.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int32_t kIDIndex = 7;
constexpr int32_t kWideItemClass = 53;

// A stored object whose record grows with the format's mark size, so a format change moves it.
class WideItem : public KeyItem {
public:
    int32_t classID() const override { return kWideItemClass; }
    uint32_t recordLength(const COdbFormat* format) const override {
        return KeyItem::recordLength(format) + 8 * (format != nullptr ? format->fMarkSize : 4);
    }
};

COdbPersist* MakeWideItem() {
    return new WideItem();
}

// --- the 0x200 inner-node layout -------------------------------------------------------------

struct LayoutRow {
    uint32_t version;
    uint32_t bytesPerEntry; // child mark plus the old layout's zero word
};

class OdbInodeLayoutTest : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(OdbInodeLayoutTest, RecordLengthBytesAndRoundTrip) {
    const LayoutRow& row = GetParam();
    COdbFormat format(row.version, 0);
    COdbInode probe;
    uint32_t base = probe.COdbIndex::recordLength(&format);
    EXPECT_EQ(probe.recordLength(&format), base + kOdbNodeCapacity * row.bytesPerEntry);

    const std::vector<uint32_t> marks = {0x1000, 0x2008, 0x7FFFFFF8};
    auto* node = new COdbInode();
    node->fCount = uint8_t(marks.size());
    for (size_t k = 0; k < marks.size(); ++k)
        node->fEntries[k].fMark = marks[k];
    MemoryStream out;
    out.setWriteFormat(&format);
    node->writeRecord(out, OdbFourCC("obj "));
    out.settle();
    node->release();

    // The entries close the record: count * bytesPerEntry bytes, big-endian marks, each
    // followed by four zero bytes in the old layout.
    ASSERT_GE(out.bytes.size(), marks.size() * row.bytesPerEntry);
    size_t at = out.bytes.size() - marks.size() * row.bytesPerEntry;
    for (uint32_t mark : marks) {
        uint32_t stored = uint32_t(out.bytes[at]) << 24 | uint32_t(out.bytes[at + 1]) << 16 |
                          uint32_t(out.bytes[at + 2]) << 8 | uint32_t(out.bytes[at + 3]);
        EXPECT_EQ(stored, mark);
        for (uint32_t z = 4; z < row.bytesPerEntry; ++z)
            EXPECT_EQ(out.bytes[at + z], 0) << "byte " << z << " after mark " << mark;
        at += row.bytesPerEntry;
    }

    out.setReadFormat(&format);
    out.setMark(0);
    auto* back = new COdbInode();
    back->readRecord(out, OdbFourCC("obj "));
    ASSERT_EQ(back->fCount, marks.size());
    for (size_t k = 0; k < marks.size(); ++k) {
        EXPECT_EQ(back->fEntries[k].fMark, marks[k]);
        EXPECT_EQ(back->fEntries[k].fChild, nullptr);
    }
    back->release();
}

INSTANTIATE_TEST_SUITE_P(Versions, OdbInodeLayoutTest,
                         ::testing::Values(LayoutRow{0x200, 8}, LayoutRow{0x300, 4},
                                           LayoutRow{0x400, 4}, LayoutRow{0x501, 4}));

// --- resizing and copies in a stored ID index ------------------------------------------------

class OdbTreeRecordTest : public OdbTreeTest {
protected:
    void SetUp() override {
        OdbTreeTest::SetUp();
        COdbMetaClass::registerClass(kWideItemClass, kKeyItemClass, "WideItem", MakeWideItem,
                                     nullptr, kOdbTagNull);
        owner = new TreeOwner();
    }
    void TearDown() override {
        if (owner->root != nullptr)
            owner->root->release();
        owner->root = nullptr;
        closeDatabase();
        owner->release();
        OdbTreeTest::TearDown();
    }
    // A stored ID index of n wide items (IDs 1..n), held by the owner.
    void build(uint32_t n) {
        auto* root = new COdbIDIndex();
        root->fID = kIDIndex;
        root->fParent = owner;
        root->allocateRecord();
        owner->root = root;
        for (uint32_t id = 1; id <= n; ++id) {
            auto* item = new WideItem();
            item->fID = id;
            item->key = id * 7;
            owner->take(COdbNode::addObjectToIndex(owner->root, item));
            item->release();
        }
    }

    TreeOwner* owner = nullptr;
    OdbValueGuard<int32_t> indexClass{gOdbCurrentIndexClass, kIDIndex};
    OdbValueGuard<int32_t> currentClass{gOdbCurrentClass, kWideItemClass};
};

struct Record {
    uint32_t mark;
    uint32_t length; // rounded to the file's 8-byte granule
};

// Every record of the tree (nodes and objects) with its length under format, and whether each
// entry's mark is its record's.
void CollectRecords(COdbNode* node, const COdbFormat* format, std::vector<Record>& records,
                    bool& entriesAgree) {
    records.push_back({node->fMark, (node->recordLength(format) + 7) & ~7u});
    if (node->classID() == kOdbInodeClass) {
        auto* inner = static_cast<COdbInode*>(node);
        for (int32_t k = 0; k < inner->fCount; ++k) {
            COdbNode* c = inner->child(k);
            entriesAgree &= inner->fEntries[k].fMark == c->fMark;
            CollectRecords(c, format, records, entriesAgree);
        }
        return;
    }
    auto* leaf = static_cast<COdbIDIndex*>(node);
    for (int32_t k = 0; k < leaf->fCount; ++k) {
        COdbPersist* object = leaf->entryObject(k);
        entriesAgree &= leaf->fEntries[k].fMark == object->fMark && object->fMark != 0;
        records.push_back({object->fMark, (object->recordLength(format) + 7) & ~7u});
    }
}

// "" when the records lie after the header, inside the file and apart; else the first breach.
std::string Apart(std::vector<Record> records, uint32_t header, uint32_t fileLength) {
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.mark < b.mark; });
    for (size_t k = 0; k < records.size(); ++k) {
        const Record& r = records[k];
        if (r.mark < header || uint64_t(r.mark) + r.length > fileLength)
            return "record outside the file at " + std::to_string(r.mark);
        if (k > 0 && uint64_t(records[k - 1].mark) + records[k - 1].length > r.mark)
            return "records overlap at " + std::to_string(r.mark);
    }
    return "";
}

TEST_F(OdbTreeRecordTest, ResizingToWiderMarksMovesEveryRecordAndUpdatesTheEntries) {
    for (uint32_t n : {20u, 100u}) { // one leaf; an inner node over several leaves
        SCOPED_TRACE(n);
        build(n);
        COdbFormat narrow = *db->getWriteFormat();
        COdbFormat wide = narrow;
        wide.fMarkSize = 8;
        std::vector<Record> before;
        bool agree = true;
        CollectRecords(owner->root, &narrow, before, agree);
        ASSERT_TRUE(agree);
        // n objects, full leaves after ascending insertion, one inner node above several.
        ASSERT_EQ(before.size(), n + (n + 31) / 32 + (n > 32 ? 1 : 0));
        ASSERT_EQ(Apart(before, narrow.fHeaderSize, db->getLength()), "");

        uint32_t rootMark = owner->root->resizeRecord(&narrow, &wide);

        std::vector<Record> after;
        CollectRecords(owner->root, &wide, after, agree);
        EXPECT_TRUE(agree) << "an entry kept an old mark";
        EXPECT_NE(rootMark, 0u);
        EXPECT_EQ(rootMark, owner->root->fMark);
        ASSERT_EQ(after.size(), before.size());
        // Every record grew, so each got new space; none overlaps another at its new length.
        EXPECT_EQ(Apart(after, narrow.fHeaderSize, db->getLength()), "");
        EXPECT_NE(owner->root->fDirty, 0);

        // Resizing between equal sizes moves nothing.
        EXPECT_EQ(owner->root->resizeRecord(&wide, &wide), 0u);
        std::vector<Record> again;
        CollectRecords(owner->root, &wide, again, agree);
        ASSERT_EQ(again.size(), after.size());
        for (size_t k = 0; k < again.size(); ++k)
            EXPECT_EQ(again[k].mark, after[k].mark);

        owner->root->release();
        owner->root = nullptr;
    }
}

struct CopyRow {
    bool stored;
};

class OdbEntryCopyTest : public OdbTreeRecordTest, public ::testing::WithParamInterface<CopyRow> {};

TEST_P(OdbEntryCopyTest, AnEntryFromACopyHoldsANewObjectOfTheSameID) {
    auto* leaf = new COdbIDIndex();
    leaf->fID = kIDIndex;
    leaf->fParent = owner;
    if (GetParam().stored)
        leaf->allocateRecord();
    owner->root = leaf;
    auto* source = new WideItem();
    source->fID = 42;
    source->key = 9;
    source->allocateRecord();
    uint32_t sourceMark = source->fMark;

    OdbIDEntry unused;
    owner->take(leaf->insertEntry(0, &unused, reinterpret_cast<intptr_t>(source)));

    ASSERT_EQ(leaf->fCount, 1);
    const OdbIDEntry& e = leaf->fEntries[0];
    ASSERT_NE(e.fObject, nullptr);
    EXPECT_NE(e.fObject, source);
    EXPECT_EQ(e.fObject->classID(), kWideItemClass);
    EXPECT_EQ(e.fID, 42u);
    EXPECT_EQ(e.fObject->fID, 42u);
    EXPECT_EQ(source->fMark, sourceMark) << "the source is untouched";
    if (GetParam().stored) {
        EXPECT_EQ(e.fObject->fParent, leaf);
        EXPECT_NE(e.fMark, 0u);
        EXPECT_NE(e.fMark, sourceMark);
        EXPECT_EQ(e.fMark, e.fObject->fMark);
    } else {
        EXPECT_EQ(e.fMark, 0u);
        EXPECT_EQ(e.fObject->fMark, 0u);
    }
    source->freeRecord();
    source->release();
}

INSTANTIATE_TEST_SUITE_P(Nodes, OdbEntryCopyTest, ::testing::Values(CopyRow{false}, CopyRow{true}));

} // namespace
