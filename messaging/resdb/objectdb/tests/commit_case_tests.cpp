// Commit and revert cases beside the class index tests: a revert after uncommitted blob
// changes gives back the last committed bytes, and dropping the last user with options 5 and 3
// commits, closes and keeps or deletes the database object as asked.
#include "odb_blob.h"
#include "odb_class_index.h"
#include "odb_error.h"
#include "odb_meta_class.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int32_t kCased = 96;

class CommitCaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTreeClasses();
        COdbMetaClass::registerClass(kCased, 1, "Cased", &MakeKeyItemOf<kCased>, nullptr,
                                     kOdbTagNull);
        path = dir.path("cases.db");
        open(true);
    }
    void TearDown() override { close(); }
    void open(bool create) {
        db = OpenAt(path, create);
        gOdbCurrentDatabase = db;
    }
    void close() { CloseAndDelete(db); }
    COdbBlob* findBlob(uint32_t id) {
        return static_cast<COdbBlob*>(OdbFindObjectByID(db, kOdbBlobClass, id, false));
    }
    uint32_t addBlob(const Bytes& bytes) {
        auto* blob = new COdbBlob();
        blob->fPart.setData(bytes.data(), uint32_t(bytes.size()));
        db->addObject(blob, 1, nullptr);
        uint32_t id = blob->fID;
        blob->release();
        return id;
    }
    static Bytes Pattern(uint32_t n, uint8_t seed) {
        Bytes b(n);
        for (uint32_t i = 0; i < n; ++i)
            b[i] = uint8_t(seed + i * 13);
        return b;
    }
    Bytes blobBytes(uint32_t id) {
        COdbBlob* blob = findBlob(id);
        EXPECT_NE(blob, nullptr) << id;
        if (blob == nullptr)
            return {};
        uint32_t n = blob->fPart.length();
        Bytes b = n ? Bytes(blob->fPart.getData(), blob->fPart.getData() + n) : Bytes{};
        blob->release();
        return b;
    }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
};

TEST_F(CommitCaseTest, RevertAfterBlobChangesGivesBackTheCommittedBytes) {
    std::map<uint32_t, Bytes> committed;
    for (uint32_t k = 0; k < 12; ++k) {
        Bytes bytes = Pattern(k * 37 % 200, uint8_t(k));
        committed[addBlob(bytes)] = bytes;
    }
    db->commit(false, 1, nullptr);
    close();
    Bytes before = ReadWholeFile(path);
    open(false);
    // Grow, shrink, empty and rewrite some blobs, remove others and add new ones, then revert.
    int n = 0;
    std::vector<uint32_t> added;
    for (auto& [id, bytes] : committed) {
        COdbBlob* blob = findBlob(id);
        ASSERT_NE(blob, nullptr);
        switch (n++ % 4) {
        case 0: {
            Bytes longer = Pattern(uint32_t(bytes.size()) + 300, 0x5A);
            blob->fPart.setData(longer.data(), uint32_t(longer.size()));
            break;
        }
        case 1:
            blob->fPart.setData(nullptr, 0);
            break;
        case 2: {
            Bytes same = Pattern(uint32_t(bytes.size()), 0xEE);
            blob->fPart.setData(same.data(), uint32_t(same.size()));
            break;
        }
        default:
            db->removeObject(blob, 1);
            break;
        }
        blob->release();
    }
    for (uint32_t k = 0; k < 4; ++k)
        added.push_back(addBlob(Pattern(100 + k, 0x33)));
    db->revert(1, nullptr);
    for (auto& [id, bytes] : committed)
        EXPECT_EQ(blobBytes(id), bytes) << id;
    for (uint32_t id : added) {
        COdbBlob* blob = nullptr;
        try {
            blob = findBlob(id);
        } catch (const OdbError& e) {
            EXPECT_EQ(e.code(), kOdbErrNotFound);
        }
        EXPECT_EQ(blob, nullptr) << id;
        if (blob)
            blob->release();
    }
    EXPECT_EQ(db->countObjects(kOdbBlobClass, false), int32_t(committed.size()));
    // Nothing is left to write: the file stays as it was committed.
    db->commit(false, 1, nullptr);
    close();
    EXPECT_EQ(ReadWholeFile(path), before);
    open(false);
    for (auto& [id, bytes] : committed)
        EXPECT_EQ(blobBytes(id), bytes) << id;
}

// Option 5 (commit and close) keeps the database object, closed, and the added object is in the
// file; option 3 (close and delete) deletes the object without committing.
TEST_F(CommitCaseTest, DroppingTheLastUserByOptions) {
    struct Case {
        uint16_t options;
        bool committed;
    } cases[] = {{5, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        auto* item = static_cast<KeyItem*>(MakeKeyItemOf<kCased>());
        item->key = 100 + c.options;
        db->addObject(item, 1, nullptr);
        uint32_t id = item->fID;
        item->release();
        COdbDatabase* dropped = db;
        db = nullptr;
        if (c.options == 3) {
            // Seen through a second use: the first drop only counts down.
            dropped->addUser();
            dropped->dropUser(c.options);
            EXPECT_TRUE(dropped->isOpen());
        }
        dropped->dropUser(c.options);
        if ((c.options & 3) != 3) {
            EXPECT_FALSE(dropped->isOpen());
            EXPECT_EQ(dropped->fDirty, 0u);
            delete dropped;
        }
        gOdbCurrentDatabase = nullptr;
        open(false);
        KeyItem* back = nullptr;
        try {
            back = static_cast<KeyItem*>(OdbFindObjectByID(db, kCased, id, false));
        } catch (const OdbError& e) {
            EXPECT_EQ(e.code(), kOdbErrNotFound);
        }
        EXPECT_EQ(back != nullptr, c.committed);
        if (back) {
            EXPECT_EQ(back->key, 100u + c.options);
            back->release();
        }
    }
}

} // namespace
