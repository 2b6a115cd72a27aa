// Crash safety of the commit journal: a helper process is ended at every file call of a fixed
// commit, and of an open that applies a journal; every reopen must show the old bytes or the
// new ones, never a mixture.
#include "journal_scenario.h"
#include "odb_journal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <windows.h>

namespace {

DWORD RunHelper(const std::string& mode, const std::string& db, int endAt, bool half,
                const std::string& result) {
    return RunSiblingProgram("odb_journal_helper.exe",
                             mode + " \"" + db + "\" " + std::to_string(endAt) + " " +
                                 (half ? "1" : "0") + " \"" + result + "\"");
}

std::string ReadText(const std::string& path) {
    Bytes b = ReadWholeFile(path);
    return std::string(b.begin(), b.end());
}

// Opens the database as the kit would (applying or deleting a journal) and answers its bytes.
Bytes Reopen(const std::string& db) {
    COdbWin32Stream stream(nullptr);
    stream.setPath(db.c_str());
    stream.open(GENERIC_READ | GENERIC_WRITE);
    stream.close();
    return ReadWholeFile(db);
}

// A complete journal makes a read-only open refuse the file.
bool CompleteJournalThere(const std::string& db) {
    COdbWin32Stream stream(nullptr);
    stream.setPath(db.c_str());
    try {
        stream.open(GENERIC_READ);
        stream.close();
        return false;
    } catch (const OdbError& e) {
        return e.code() == kOdbErrCorrupt;
    }
}

void CopyFileBytes(const std::string& from, const std::string& to) {
    if (FileThere(from))
        WriteWholeFile(to, ReadWholeFile(from));
    else
        DeleteFileA(to.c_str());
}

TEST(OdbJournal, EveryCutShowsOldOrNewBytes) {
    ScratchDir dir;
    std::string db = dir.path("j.db");
    std::string jnl = OdbJournal::pathFor(db);
    std::string result = dir.path("calls.txt");
    const Bytes oldBytes = scenario::OldBytes();
    const Bytes newBytes = scenario::NewBytes();

    WriteWholeFile(db, oldBytes);
    ASSERT_EQ(RunHelper("write", db, 0, false, result), 0u);
    EXPECT_EQ(ReadWholeFile(db), newBytes);
    EXPECT_FALSE(FileThere(jnl));
    std::string kinds = ReadText(result);
    ASSERT_GT(kinds.size(), 20u);

    int withCompleteJournal = 0;
    int oldSeen = 0, newSeen = 0;
    for (size_t n = 1; n <= kinds.size(); ++n) {
        for (bool half : {false, true}) {
            if (half && kinds[n - 1] != 'w')
                continue;
            SCOPED_TRACE("call " + std::to_string(n) + (half ? " half" : ""));
            WriteWholeFile(db, oldBytes);
            DeleteFileA(jnl.c_str());
            ASSERT_EQ(RunHelper("write", db, int(n), half, result), 3u);
            if (withCompleteJournal == 0 && CompleteJournalThere(db)) {
                withCompleteJournal = int(n);
                CopyFileBytes(db, db + ".saved");
                CopyFileBytes(jnl, jnl + ".saved");
            }
            Bytes seen = Reopen(db);
            ASSERT_TRUE(seen == oldBytes || seen == newBytes);
            (seen == oldBytes ? oldSeen : newSeen)++;
            ASSERT_FALSE(FileThere(jnl));
        }
    }
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    ASSERT_GT(withCompleteJournal, 0);

    // Now end an open at each of its calls while it applies that complete journal.
    CopyFileBytes(db + ".saved", db);
    CopyFileBytes(jnl + ".saved", jnl);
    ASSERT_EQ(RunHelper("recover", db, 0, false, result), 0u);
    EXPECT_EQ(ReadWholeFile(db), newBytes);
    std::string recoverKinds = ReadText(result);
    ASSERT_GT(recoverKinds.size(), 5u);
    for (size_t m = 1; m <= recoverKinds.size(); ++m) {
        for (bool half : {false, true}) {
            if (half && recoverKinds[m - 1] != 'w')
                continue;
            SCOPED_TRACE("recovery call " + std::to_string(m) + (half ? " half" : ""));
            CopyFileBytes(db + ".saved", db);
            CopyFileBytes(jnl + ".saved", jnl);
            ASSERT_EQ(RunHelper("recover", db, int(m), half, result), 3u);
            ASSERT_EQ(Reopen(db), newBytes);
            ASSERT_FALSE(FileThere(jnl));
        }
    }
    DeleteFileA((db + ".saved").c_str());
    DeleteFileA((jnl + ".saved").c_str());
}

TEST(OdbJournal, AFailedCommitKeepsItsJournalAndCloseDropsIt) {
    ScratchDir dir;
    std::string db = dir.path("f.db");
    WriteWholeFile(db, scenario::OldBytes());
    {
        COdbWin32Stream stream(nullptr);
        stream.setPath(db.c_str());
        stream.open(GENERIC_READ | GENERIC_WRITE);
        stream.beginJournal();
        uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        stream.setMark(10);
        stream.writeBytes(bytes, 8);
        stream.flush(false);
        stream.beginJournal(); // continues
        EXPECT_TRUE(stream.journalOpen());
        uint8_t back[8];
        stream.setMark(10);
        stream.readBytes(back, 8);
        EXPECT_EQ(Bytes(back, back + 8), Bytes(bytes, bytes + 8));
        EXPECT_TRUE(FileThere(OdbJournal::pathFor(db)));
        stream.close();
    }
    EXPECT_FALSE(FileThere(OdbJournal::pathFor(db)));
    EXPECT_EQ(ReadWholeFile(db), scenario::OldBytes());
}

TEST(OdbJournal, AnIncompleteJournalIsDeletedAndAReadOnlyOpenLeavesItAlone) {
    ScratchDir dir;
    std::string db = dir.path("g.db");
    std::string jnl = OdbJournal::pathFor(db);
    WriteWholeFile(db, scenario::OldBytes());
    WriteWholeFile(jnl, Bytes{'O', 'D', 'B', 'J', 0, 0, 0, 1, 9, 9});
    {
        COdbWin32Stream ro(nullptr);
        ro.setPath(db.c_str());
        ro.open(GENERIC_READ);
        EXPECT_TRUE(ro.isReadOnly());
    }
    EXPECT_TRUE(FileThere(jnl));
    EXPECT_EQ(Reopen(db), scenario::OldBytes());
    EXPECT_FALSE(FileThere(jnl));
}

} // namespace

namespace {

bool gArmed = false;
BOOL ArmingFlush(HANDLE file) {
    gArmed = true;
    return OdbWindowsFileCalls().FlushFileBuffers(file);
}
BOOL FailingWriteWhenArmed(HANDLE file, const void* b, DWORD n, DWORD* done) {
    if (gArmed) {
        SetLastError(ERROR_DISK_FULL);
        *done = 0;
        return FALSE;
    }
    return OdbWindowsFileCalls().WriteFile(file, b, n, done);
}

// Makes the apply of a sealed journal fail: every write after the journal's sync fails.
struct FailingApply {
    FailingApply() {
        gArmed = false;
        gOdbFileCalls.FlushFileBuffers = &ArmingFlush;
        gOdbFileCalls.WriteFile = &FailingWriteWhenArmed;
    }
    ~FailingApply() { gOdbFileCalls = OdbWindowsFileCalls(); }
};

void CommitOneWrite(COdbWin32Stream& stream, uint32_t at, uint8_t value) {
    stream.beginJournal();
    uint8_t bytes[4] = {value, value, value, value};
    stream.setMark(at);
    stream.writeBytes(bytes, 4);
    stream.endJournal();
}

TEST(OdbJournal, ASealedJournalWhoseApplyFailedIsKeptAndAppliedLater) {
    ScratchDir dir;
    std::string db = dir.path("s.db");
    Bytes expected = scenario::OldBytes();
    for (int i = 0; i < 4; ++i)
        expected[10 + i] = 0x77;
    for (bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "close, then open" : "next commit");
        WriteWholeFile(db, scenario::OldBytes());
        COdbWin32Stream stream(nullptr);
        stream.setPath(db.c_str());
        stream.open(GENERIC_READ | GENERIC_WRITE);
        {
            FailingApply failing;
            try {
                CommitOneWrite(stream, 10, 0x77);
                FAIL() << "the apply did not fail";
            } catch (const OdbError& e) {
                EXPECT_EQ(e.code(), int32_t(ERROR_DISK_FULL));
                EXPECT_STREQ(e.detail(), "File write failed!");
            }
        }
        uint8_t seen[4];
        stream.setMark(10);
        stream.readBytes(seen, 4);
        EXPECT_EQ(seen[0], 0x77); // the commit's bytes stay visible
        if (closeFirst) {
            stream.close();
            EXPECT_TRUE(FileThere(OdbJournal::pathFor(db)));
            EXPECT_EQ(Reopen(db), expected);
        } else {
            CommitOneWrite(stream, 500, 0x55); // applies the sealed journal first
            stream.close();
            Bytes both = expected;
            for (int i = 0; i < 4; ++i)
                both[500 + i] = 0x55;
            EXPECT_EQ(ReadWholeFile(db), both);
        }
        EXPECT_FALSE(FileThere(OdbJournal::pathFor(db)));
    }
}

} // namespace

namespace {

// Random writes and length changes through a journal, read back against a byte model after
// every step, then applied to the file.
TEST(OdbJournal, RandomRangesReadBackAndApplyLikeTheModel) {
    ScratchDir dir;
    std::string db = dir.path("r.db");
    Bytes model = scenario::OldBytes();
    WriteWholeFile(db, model);
    HANDLE file = CreateFileA(db.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    uint32_t seed = 5;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    {
        OdbJournal journal(db, uint32_t(model.size()));
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            if (next(5) == 0) {
                uint32_t length = next(uint32_t(model.size()) + 500);
                journal.setLength(length);
                model.resize(length, 0);
            } else {
                uint32_t at = next(uint32_t(model.size()) + 200);
                uint32_t n = 1 + next(400);
                Bytes data(n);
                for (uint8_t& b : data)
                    b = uint8_t(next(256));
                journal.write(at, data.data(), n);
                if (model.size() < at + n)
                    model.resize(at + n, 0);
                std::copy(data.begin(), data.end(), model.begin() + at);
            }
            ASSERT_TRUE(journal.check());
            ASSERT_EQ(journal.length(), uint32_t(model.size()));
            Bytes seen(model.size());
            journal.read(file, 0, seen.data(), uint32_t(seen.size()));
            ASSERT_TRUE(seen == model);
        }
        journal.finish(file);
    }
    CloseHandle(file);
    EXPECT_TRUE(ReadWholeFile(db) == model);
    EXPECT_FALSE(FileThere(OdbJournal::pathFor(db)));
}

} // namespace
