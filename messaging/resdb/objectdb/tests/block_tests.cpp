// Block buffering and the Windows file stream, with file calls counted through the seam.
#include "odb_memory.h"
#include "odb_win32_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <windows.h>

namespace {

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 3);
    return b;
}

class OdbBlocks : public ::testing::Test {
protected:
    std::unique_ptr<COdbWin32Stream> openStream(const std::string& name, const Bytes& content) {
        std::string path = dir.path(name);
        WriteWholeFile(path, content);
        auto stream = std::make_unique<COdbWin32Stream>(nullptr);
        stream->setPath(path.c_str());
        stream->open(GENERIC_READ | GENERIC_WRITE);
        return stream;
    }
    ScratchDir dir;
    CountingSeam seam;
};

TEST_F(OdbBlocks, PreparedReadFillsToTheNextKilobyteBoundary) {
    auto s = openStream("a.db", Pattern(10000));
    seam.reset();
    s->fillReadBlock(1000, 0);
    EXPECT_EQ(seam.counts().read, 1);
    ASSERT_NE(s->heldReadBlock(), nullptr);
    EXPECT_EQ(s->heldReadBlock()->count, 3096);
    seam.reset();
    uint8_t twenty[20];
    s->readBytes(twenty, 20);
    EXPECT_EQ(seam.counts().total(), 0);
    const Bytes pattern = Pattern(10000);
    EXPECT_EQ(Bytes(twenty, twenty + 20), Bytes(pattern.begin() + 1000, pattern.begin() + 1020));
    EXPECT_EQ(s->getMark(), 1020u);
    // Back inside the window: still no file call.
    s->setMark(1004);
    s->readBytes(twenty, 4);
    EXPECT_EQ(seam.counts().total(), 0);
    EXPECT_EQ(twenty[0], Pattern(10000)[1004]);
}

TEST_F(OdbBlocks, RecordsReadInFileOrderShareOneWindow) {
    const Bytes pattern = Pattern(20000);
    auto s = openStream("w.db", pattern);
    seam.reset();
    // 48-byte records from 1000 to 13000, each prepared and read as an object's read does; the
    // last ones run past a window's end into the next.
    for (uint32_t at = 1000; at + 48 <= 13000; at += 48) {
        s->fillReadBlock(at, 0);
        uint8_t record[48];
        s->readBytes(record, 20);
        s->readBytes(record + 20, 28);
        ASSERT_EQ(Bytes(record, record + 48),
                  Bytes(pattern.begin() + at, pattern.begin() + at + 48))
            << "record at " << at;
    }
    // 12,000 bytes in windows of at least 3 KB: four or five file reads, not 250.
    EXPECT_LE(seam.counts().read, 5);
    // Stepping back to an earlier record outside the window reads again and gives its bytes.
    s->fillReadBlock(1000, 0);
    uint8_t four[4];
    s->readBytes(four, 4);
    EXPECT_EQ(Bytes(four, four + 4), Bytes(pattern.begin() + 1000, pattern.begin() + 1004));
}

TEST_F(OdbBlocks, AWriteInsideAKeptWindowIsSeenByTheNextPreparedRead) {
    auto s = openStream("v.db", Pattern(8000));
    s->fillReadBlock(2000, 0);
    uint8_t four[4];
    s->readBytes(four, 4);
    const uint8_t changed[4] = {1, 2, 3, 4};
    s->setMark(2100);
    s->writeBytes(changed, 4);
    s->fillReadBlock(2100, 0); // the write block goes out first; the old window is gone
    s->readBytes(four, 4);
    EXPECT_EQ(Bytes(four, four + 4), Bytes(changed, changed + 4));
    // A committed shorter length drops a window that reaches past it.
    s->fillReadBlock(3000, 0);
    s->setLength(3500, true);
    EXPECT_EQ(s->heldReadBlock(), nullptr);
}

TEST_F(OdbBlocks, FillStopsAtThePhysicalEnd) {
    auto s = openStream("b.db", Pattern(6000));
    s->fillReadBlock(5000, 0);
    ASSERT_NE(s->heldReadBlock(), nullptr);
    EXPECT_EQ(s->heldReadBlock()->count, 1000);
    // At the end nothing is filled and the read then fails.
    s->fillReadBlock(6000, 0);
    EXPECT_EQ(s->heldReadBlock()->count, 0);
    uint8_t byte;
    try {
        s->readBytes(&byte, 1);
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_STREQ(e.detail(), "File read failed!");
        EXPECT_NE(e.code(), 0);
    }
}

TEST_F(OdbBlocks, SmallWritesWaitInABlockLargeOnesGoStraightThrough) {
    auto s = openStream("c.db", {});
    Bytes hundred = Pattern(100), fourThousand = Pattern(4000);
    seam.reset();
    s->writeBytes(hundred.data(), 100);
    EXPECT_EQ(seam.counts().write, 0);
    s->writeBytes(fourThousand.data(), 4000);
    EXPECT_EQ(seam.counts().writeSizes, (std::vector<uint32_t>{100}));
    ASSERT_NE(s->heldWriteBlock(), nullptr);
    EXPECT_EQ(s->heldWriteBlock()->cursor, 4000);
    EXPECT_EQ(s->heldWriteBlock()->filePosition, 100u);
    s->close();
    Bytes all = hundred;
    all.insert(all.end(), fourThousand.begin(), fourThousand.end());
    EXPECT_EQ(ReadWholeFile(dir.path("c.db")), all);

    auto t = openStream("d.db", {});
    Bytes five = Pattern(5000);
    seam.reset();
    t->writeBytes(five.data(), 5000);
    EXPECT_EQ(seam.counts().writeSizes, (std::vector<uint32_t>{5000}));
    EXPECT_EQ(t->heldWriteBlock(), nullptr);
    t->close();
    EXPECT_EQ(ReadWholeFile(dir.path("d.db")), five);
}

TEST_F(OdbBlocks, MovingBackInsideTheBlockKeepsEveryByte) {
    auto s = openStream("e.db", {});
    Bytes ten = Pattern(10);
    s->writeBytes(ten.data(), 10);
    s->setMark(6);
    uint8_t two[2] = {0xAA, 0xBB};
    s->writeBytes(two, 2);
    s->flush(false);
    EXPECT_EQ(s->getMark(), 10u);
    s->close();
    Bytes expected = ten;
    expected[6] = 0xAA;
    expected[7] = 0xBB;
    EXPECT_EQ(ReadWholeFile(dir.path("e.db")), expected);
}

TEST_F(OdbBlocks, AThirdWritingStreamTakesTheOlderBlockWithoutWaiting) {
    auto a = openStream("f1.db", {});
    auto b = openStream("f2.db", {});
    auto c = openStream("f3.db", {});
    Bytes pa = Pattern(10), pb = Pattern(20), pc = Pattern(30);
    a->writeBytes(pa.data(), 10);
    b->writeBytes(pb.data(), 20);
    c->writeBytes(pc.data(), 30);
    EXPECT_EQ(a->heldWriteBlock(), nullptr); // written out through its own flush
    ASSERT_NE(b->heldWriteBlock(), nullptr);
    ASSERT_NE(c->heldWriteBlock(), nullptr);
    a->close();
    EXPECT_EQ(ReadWholeFile(dir.path("f1.db")), pa);
    for (auto* s : {b.get(), c.get()})
        s->close();
    EXPECT_EQ(ReadWholeFile(dir.path("f2.db")), pb);
    EXPECT_EQ(ReadWholeFile(dir.path("f3.db")), pc);
}

TEST_F(OdbBlocks, ReadBlocksAreTakenFromOtherStreams) {
    auto a = openStream("g1.db", Pattern(8000));
    auto b = openStream("g2.db", Pattern(8000));
    auto c = openStream("g3.db", Pattern(8000));
    a->fillReadBlock(300, 0);
    b->fillReadBlock(300, 0);
    c->fillReadBlock(300, 0);
    EXPECT_EQ(a->heldReadBlock(), nullptr);
    uint8_t x;
    a->readBytes(&x, 1); // goes to the file
    EXPECT_EQ(x, Pattern(8000)[300]);
}

TEST_F(OdbBlocks, OpenOfAMissingFileReportsTheWindowsError) {
    COdbWin32Stream s(nullptr);
    s.setPath(dir.path("missing.db").c_str());
    try {
        s.open(GENERIC_READ | GENERIC_WRITE);
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.detail(), "File open failed!");
    }
    EXPECT_FALSE(s.isOpen());
}

TEST_F(OdbBlocks, ReadBlockAtChecksTheRangeBeforeCharging) {
    auto s = openStream("h.db", Pattern(1000));
    uint32_t size = 100;
    int32_t used = gOdbMemoryUsed;
    uint8_t* bytes = s->readBlockAt(500, size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], Pattern(1000)[500]);
    EXPECT_EQ(gOdbMemoryUsed, used + 100);
    std::free(bytes);
    gOdbMemoryUsed -= 100;
    size = 600;
    try {
        s->readBlockAt(500, size);
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrCorrupt);
    }
    EXPECT_EQ(gOdbMemoryUsed, used);
    size = 10;
    EXPECT_EQ(s->readBlockAt(0, size), nullptr);
    EXPECT_EQ(size, 0u);
}

// Inside a commit, a forward move over a record's padding keeps the write block when the
// padding reads as zeros (past the file's old end, no write there yet); over old bytes, over a
// range written earlier in the commit, past kOdbPaddingGap or outside a commit the block is
// written out first, and the bytes between stay what they were.
TEST_F(OdbBlocks, PaddingJoinsTheWriteBlockOnlyWhereItReadsAsZeros) {
    const Bytes old = Pattern(1000);
    auto s = openStream("p.db", old);
    Bytes expected = old;
    const Bytes ten = Pattern(10);
    auto put = [&](uint32_t at, const Bytes& bytes) {
        s->setMark(at);
        s->writeBytes(bytes.data(), uint32_t(bytes.size()));
        if (expected.size() < at + bytes.size())
            expected.resize(at + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    };
    auto blockStart = [&] { return s->heldWriteBlock()->filePosition; };

    // Outside a commit: never.
    put(2000, ten);
    put(2016, ten);
    EXPECT_EQ(blockStart(), 2016u);
    s->flush(false);

    s->beginJournal();
    put(100, ten);
    put(116, ten); // over old bytes
    EXPECT_EQ(blockStart(), 116u);
    put(3000, ten);
    put(3016, ten); // past the old end
    put(3032, ten);
    EXPECT_EQ(blockStart(), 3000u);
    EXPECT_EQ(s->heldWriteBlock()->cursor, 42);
    put(3042 + kOdbPaddingGap + 1, ten); // too far
    EXPECT_EQ(blockStart(), 3042u + kOdbPaddingGap + 1);
    put(4100, Bytes(4, 0x5A));
    s->flush(false);
    put(4090, ten);
    put(4104, ten); // the padding holds bytes written earlier in this commit
    EXPECT_EQ(blockStart(), 4104u);
    s->endJournal();
    s->close();
    EXPECT_TRUE(ReadWholeFile(dir.path("p.db")) == expected);
}

TEST_F(OdbBlocks, LengthAndCloseAndErrors) {
    auto s = openStream("i.db", Pattern(300));
    EXPECT_EQ(s->getLength(), 300u);
    EXPECT_EQ(s->getFileLength(), 300u);
    s->setLength(256, true);
    EXPECT_EQ(s->getFileLength(), 256u);
    char name[256];
    EXPECT_EQ(s->getFileName(name), 4u);
    EXPECT_STREQ(name, "i.db");
    s->close();
    EXPECT_FALSE(s->isOpen());
    EXPECT_EQ(s->getFileLength(), 256u); // a closed stream answers 256 whatever its file
    EXPECT_EQ(ReadWholeFile(dir.path("i.db")).size(), 256u);
}

} // namespace

namespace {

// Random writes, moves, reads, prepared reads and flushes against a plain byte model; the pool's
// invariants are checked after every step.
TEST(OdbBlockModel, RandomOperationsMatchAByteModel) {
    MemoryStream s;
    Bytes model;
    uint32_t mark = 0;
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        switch (next(6)) {
        case 0:
        case 1: { // write
            uint32_t n = next(8) == 0 ? 1 + next(6000) : 1 + next(300);
            Bytes data(n);
            for (uint8_t& b : data)
                b = uint8_t(next(256));
            s.writeBytes(data.data(), n);
            if (model.size() < mark + n)
                model.resize(mark + n, 0);
            std::copy(data.begin(), data.end(), model.begin() + mark);
            mark += n;
            break;
        }
        case 2: { // move
            uint32_t to = next(uint32_t(model.size()) + 1);
            s.setMark(to);
            mark = to;
            break;
        }
        case 3:
        case 4: { // read, sometimes prepared
            if (model.empty())
                break;
            uint32_t from = next(uint32_t(model.size()));
            if (next(2) == 0)
                s.fillReadBlock(from, 0);
            else
                s.setMark(from);
            uint32_t n = 1 + next(std::min<uint32_t>(uint32_t(model.size()) - from, 5000));
            Bytes seen(n);
            s.readBytes(seen.data(), n);
            ASSERT_TRUE(std::equal(seen.begin(), seen.end(), model.begin() + from));
            mark = from + n;
            break;
        }
        default: { // flush: the mark moves to the end of what a moved-back block held
            s.flush(false);
            ASSERT_GE(s.getMark(), mark);
            mark = s.getMark();
            break;
        }
        }
        ASSERT_EQ(s.getMark(), mark);
        ASSERT_TRUE(OdbBlockPool::check());
    }
    s.flush(false);
    ASSERT_EQ(s.bytes.size(), model.size());
    EXPECT_TRUE(s.bytes == model);
}

} // namespace
