// The file header and the format descriptors, through database objects.
#include "header_tests.h"

#include "odb_app.h"
#include "odb_database.h"
#include "odb_win32_stream.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Gives each created header the creation time that HeaderSpec has by default, 0x12345678, so a
// file written by the database can be compared byte for byte.
uint32_t FixedClock() {
    return 0x12345678;
}

class OdbHeader : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestClasses();
        COdbDatabase::sClock = &FixedClock;
    }
    // The databases are locals of the test bodies, so they are destroyed before TearDown runs; one
    // still linked in the ring here would outlive its test.
    void TearDown() override { ASSERT_EQ(gOdbDatabaseRing, nullptr); }

    // Opens a database over a file holding bytes; answers open's answer.
    int32_t OpenWith(COdbDatabase& db, const std::string& name, const Bytes& bytes,
                     bool mayCreate = false) {
        std::string path = dir.path(name);
        WriteWholeFile(path, bytes);
        db.setFileName(path.c_str());
        // A refused header comes back as the return value, not as an exception, so the callers
        // compare the answer with an error code.
        return db.open(kOdbAccessReadWrite, mayCreate);
    }
    ScratchDir dir;
};

// The fields add up to 24 bytes of common header and 26 of extended header with the 4-byte mark;
// the other 206 of the 256 bytes must be zero, the spec's default fill.
TEST_F(OdbHeader, AFreshHeaderIsExactlyTheDocumentedFiftyBytes) {
    COdbDatabase db;
    std::string path = dir.path("fresh.db");
    db.setFileName(path.c_str());
    db.create();
    ASSERT_EQ(db.open(kOdbAccessReadWrite, true), 0);
    EXPECT_TRUE(db.isDirty());
    db.commit(false, 1, nullptr);
    db.close(false);
    HeaderSpec expected;
    EXPECT_EQ(ReadWholeFile(path), HeaderBytes(expected));
}

TEST_F(OdbHeader, WritingTheHeaderLeavesTheReservedBytesAlone) {
    HeaderSpec h;
    // With 300 bytes, 0xEE fills both the rest of the header after byte 50 and 44 bytes past it,
    // so a write that strays beyond the fields shows up in the comparison.
    h.fileSize = 300;
    h.fill = 0xEE;
    h.nextID = 40;
    COdbDatabase db;
    ASSERT_EQ(OpenWith(db, "keep.db", HeaderBytes(h)), 0);
    EXPECT_EQ(db.allocateIDs(2), 40u);
    db.commit(false, 1, nullptr);
    db.close(false);
    Bytes after = ReadWholeFile(dir.path("keep.db"));
    // allocateIDs(2) answers the first ID of the run, 40, and leaves 42 as the next; no other byte
    // of the file may differ.
    h.nextID = 42;
    EXPECT_EQ(after, HeaderBytes(h));
}

TEST_F(OdbHeader, ShortFilesNeedMayCreate) {
    // One byte less than a header.
    Bytes short255(255, 0x11);
    {
        COdbDatabase db;
        EXPECT_EQ(OpenWith(db, "s1.db", short255, false), kOdbErrCorrupt);
        db.close(false);
    }
    {
        COdbDatabase db;
        ASSERT_EQ(OpenWith(db, "s2.db", short255, true), 0);
        // Reading the 0x11 bytes as a header would give 0x11111111 here; 1 shows that the short
        // content was ignored and a new header begun.
        EXPECT_EQ(db.fNextID, 1u);
        EXPECT_EQ(db.getLength(), 256u);
        EXPECT_FALSE(db.isDirty());
        db.close(false);
    }
    {
        COdbDatabase db;
        HeaderSpec h;
        ASSERT_EQ(OpenWith(db, "s3.db", HeaderBytes(h), false), 0);
        EXPECT_EQ(db.fCreationTime, 0x12345678u);
        db.close(false);
    }
}

TEST_F(OdbHeader, VersionsAndTheExtendedHeader) {
    struct Row {
        uint32_t stored;
        int32_t answer;
        uint32_t version;
        bool extended;
    };
    // The first row keeps its version in the upper half of the word and must be read as 0x301. The
    // last two lie right beside known versions, so accepting a range instead of exact versions
    // would fail.
    const Row rows[] = {
        {0x03010000, 0, 0x301, false},
        {0x200, 0, 0x200, false},
        {0x400, 0, 0x400, false},
        {0x500, 0, 0x500, true},
        {0x501, 0, 0x501, true},
        {0x4FF, kOdbErrNoFormat, 0, false},
        {0x502, kOdbErrNoFormat, 0, false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        HeaderSpec h;
        h.version = row.stored;
        Bytes bytes = HeaderBytes(h);
        // HeaderBytes writes extended fields for any number from 0x500 up, which takes in
        // 0x03010000 and 0x502; the loop overwrites them too.
        if (!row.extended) // bytes where an extended header would be say 0x9999 creation time
            for (size_t i = 24; i < 50; ++i)
                bytes[i] = 0x99;
        COdbDatabase db;
        EXPECT_EQ(OpenWith(db, "v" + std::to_string(n++) + ".db", bytes), row.answer);
        if (row.answer == 0) {
            EXPECT_EQ(db.fVersion, row.version);
            // Zero for the older versions proves that bytes 24 to 49 were not read as an extended
            // header.
            EXPECT_EQ(db.fCreationTime, row.extended ? 0x12345678u : 0u);
            ASSERT_NE(db.format(), nullptr);
            EXPECT_EQ(db.format()->fFormatVersion, row.version);
        }
        db.close(false);
    }
}

TEST_F(OdbHeader, DamagedLayoutRecordsAreRefused) {
    // Each spec departs from a valid header in one respect, so an accepted one names the missing
    // check. The counts 0 and 17, and 0 and 7, fall just outside what 16 classes per node and 6
    // indexes per class allow.
    std::vector<HeaderSpec> bad(8);
    bad[0].headerSize = 40; // the record would end past the header
    bad[1].idSize = 8;
    bad[2].tagSize = 2;
    bad[3].classesPerNode = 0;
    bad[4].classesPerNode = 17;
    bad[5].indexesPerClass = 0;
    bad[6].indexesPerClass = 7;
    bad[7].markSize = 8;
    bad[7].headerSize = 50; // with the wide mark the record ends at 58
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        COdbDatabase db;
        EXPECT_EQ(OpenWith(db, "bad" + std::to_string(i) + ".db", HeaderBytes(bad[i])),
                  kOdbErrCorrupt);
        db.close(false);
    }
    // The same wide mark as in the last bad header, but with the default header size of 256 its
    // 58-byte record fits.
    HeaderSpec wide;
    wide.markSize = 8;
    COdbDatabase db;
    EXPECT_EQ(OpenWith(db, "wide.db", HeaderBytes(wide)), 0);
    EXPECT_EQ(db.format()->fMarkSize, 4u); // the descriptor's own mark size stays
    db.close(false);
}

TEST_F(OdbHeader, ALayoutRecordChangesOnlyItsOwnDatabase) {
    HeaderSpec eight;
    eight.classesPerNode = 8;
    HeaderSpec standard;
    // Both databases stay open together, so a layout record applied to a shared descriptor would
    // show in the other one or in the application's own format.
    COdbDatabase a, b;
    ASSERT_EQ(OpenWith(a, "eight.db", HeaderBytes(eight)), 0);
    ASSERT_EQ(OpenWith(b, "standard.db", HeaderBytes(standard)), 0);
    EXPECT_EQ(a.format()->fClassesPerNode, 8);
    EXPECT_EQ(b.format()->fClassesPerNode, 16);
    EXPECT_EQ(OdbApplication()->getFormat(nullptr, false, 0x501, 0)->fClassesPerNode, 16);
    EXPECT_EQ(a.stream()->readFormat(), a.format());
    EXPECT_EQ(a.stream()->writeFormat(), a.format());
    // The database writes back what it read.
    a.allocateIDs(1);
    a.commit(false, 1, nullptr);
    a.close(false);
    // The default next ID of 1 plus the one allocated; the 8 classes per node must survive the
    // rewrite.
    eight.nextID = 2;
    EXPECT_EQ(ReadWholeFile(dir.path("eight.db")), HeaderBytes(eight));
    b.close(false);
}

} // namespace
