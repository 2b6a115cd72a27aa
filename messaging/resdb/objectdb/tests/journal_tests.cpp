// Crash safety of the commit journal: a helper process is ended at every file call of a fixed
// commit, and of an open that applies a journal; every reopen must show the old bytes or the
// new ones, never a mixture.
#include "journal_scenario.h"
#include "odb_byte_order.h"
#include "odb_crc32.h"
#include "odb_journal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <windows.h>

namespace {

// Runs one helper to its end and answers its exit code: 0 for a finished run, 1 when a read inside
// the journal disagreed with the model, 2 for a wrong argument count, 4 for an OdbError, 5 when
// the kinds could not be written. The paths are quoted because the helper insists on exactly five
// arguments, and a blank in the scratch path would split one.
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
    // Has to run before Reopen on the same file, because an open for writing applies or deletes
    // the journal and leaves nothing to detect. An error with another code counts as no complete
    // journal.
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

// A missing source deletes the target, so copying a database and its journal as a pair also
// carries over the absence of a journal; a stale one left at the target would otherwise be
// replayed.
void CopyFileBytes(const std::string& from, const std::string& to) {
    if (FileThere(from))
        WriteWholeFile(to, ReadWholeFile(from));
    else
        DeleteFileA(to.c_str());
}

// Builds the same five arguments as RunHelper, in the order the helper's main reads them, but as a
// line for the batch runner. Calls count from 1, since 0 tells the helper not to end early.
std::string HelperArgs(const std::string& mode, const std::string& db, const CrashCut& cut,
                       const std::string& result) {
    return mode + " \"" + db + "\" " + std::to_string(cut.call) + " " + (cut.half ? "1" : "0") +
           " \"" + result + "\"";
}

// Works in two rounds: an uncut run lists the calls of the commit, then each cut of that list is
// run and reopened. One cut that left a complete journal is set aside and feeds the same procedure
// for the recovering open.
TEST(OdbJournal, EveryCutShowsOldOrNewBytes) {
    ScratchDir dir;
    std::string db = dir.path("j.db");
    std::string jnl = OdbJournal::pathFor(db);
    std::string result = dir.path("calls.txt");
    const Bytes oldBytes = scenario::OldBytes();
    const Bytes newBytes = scenario::NewBytes();

    WriteWholeFile(db, oldBytes);
    // The commit is fixed, so the uncut run's letters also describe the cut runs: call n there is
    // kinds[n - 1] here.
    ASSERT_EQ(RunHelper("write", db, 0, false, result), 0u);
    EXPECT_EQ(ReadWholeFile(db), newBytes);
    EXPECT_FALSE(FileThere(jnl));
    std::string kinds = ReadText(result);
    // Guards the loops below against passing over a nearly empty list of calls.
    ASSERT_GT(kinds.size(), 20u);

    // Every cut runs on its own copy of the old file, eight helpers at a time.
    std::vector<CrashCut> cuts = ChangingCuts(kinds);
    std::vector<std::string> argLines;
    for (size_t i = 0; i < cuts.size(); ++i) {
        std::string cutDb = dir.path("cut" + std::to_string(i) + ".db");
        WriteWholeFile(cutDb, oldBytes);
        // The helpers can share this result path: the kinds are written just when the call to end
        // at is 0, which no cut run passes.
        argLines.push_back(HelperArgs("write", cutDb, cuts[i], dir.path("unused.txt")));
    }
    std::vector<uint32_t> codes = RunSiblingPrograms("odb_journal_helper.exe", argLines, 8);
    std::string saved;
    int oldSeen = 0, newSeen = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(cuts[i].call) + " " + kinds[cuts[i].call - 1] +
                     (cuts[i].half ? " half" : ""));
        std::string cutDb = dir.path("cut" + std::to_string(i) + ".db");
        // The helper's main has no return of 3, so this code tells a process ended at its call
        // from one that ran through or reported an error.
        ASSERT_EQ(codes[i], 3u);
        // Keeps the first complete journal together with the database as the cut left it. This
        // must precede the Reopen below, which uses the journal up.
        if (saved.empty() && CompleteJournalThere(cutDb)) {
            saved = cutDb + ".saved";
            CopyFileBytes(cutDb, saved);
            // The journal's path derives from the database's path, so the copy needs the name that
            // belongs to the saved database.
            CopyFileBytes(OdbJournal::pathFor(cutDb), OdbJournal::pathFor(saved));
        }
        Bytes seen = Reopen(cutDb);
        ASSERT_TRUE(seen == oldBytes || seen == newBytes);
        (seen == oldBytes ? oldSeen : newSeen)++;
        ASSERT_FALSE(FileThere(OdbJournal::pathFor(cutDb)));
        DeleteFileA(cutDb.c_str());
    }
    // Both outcomes must turn up: a commit that never took effect, or one that changed the file
    // before its first cut, would pass the mixture check above on its own.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    ASSERT_FALSE(saved.empty());

    // Now end an open at each of its calls while it applies that complete journal.
    CopyFileBytes(saved, db);
    // Replaces what the first uncut run left at db, so the recovering run starts with the pending
    // journal. In this mode the helper just opens and closes, so the calls it lists are those of
    // the recovery.
    CopyFileBytes(OdbJournal::pathFor(saved), jnl);
    ASSERT_EQ(RunHelper("recover", db, 0, false, result), 0u);
    EXPECT_EQ(ReadWholeFile(db), newBytes);
    std::string recoverKinds = ReadText(result);
    ASSERT_GT(recoverKinds.size(), 5u);
    std::vector<CrashCut> recoveryCuts = ChangingCuts(recoverKinds);
    argLines.clear();
    for (size_t i = 0; i < recoveryCuts.size(); ++i) {
        std::string cutDb = dir.path("rec" + std::to_string(i) + ".db");
        CopyFileBytes(saved, cutDb);
        CopyFileBytes(OdbJournal::pathFor(saved), OdbJournal::pathFor(cutDb));
        argLines.push_back(HelperArgs("recover", cutDb, recoveryCuts[i], dir.path("unused.txt")));
    }
    codes = RunSiblingPrograms("odb_journal_helper.exe", argLines, 8);
    for (size_t i = 0; i < recoveryCuts.size(); ++i) {
        SCOPED_TRACE("recovery call " + std::to_string(recoveryCuts[i].call) + " " +
                     recoverKinds[recoveryCuts[i].call - 1] +
                     (recoveryCuts[i].half ? " half" : ""));
        std::string cutDb = dir.path("rec" + std::to_string(i) + ".db");
        ASSERT_EQ(codes[i], 3u);
        // Old bytes are no longer an accepted result: the journal was complete before the cut open
        // began, so the next open has to finish the apply however far the first one came.
        ASSERT_EQ(Reopen(cutDb), newBytes);
        ASSERT_FALSE(FileThere(OdbJournal::pathFor(cutDb)));
        DeleteFileA(cutDb.c_str());
    }
    DeleteFileA(saved.c_str());
    DeleteFileA(OdbJournal::pathFor(saved).c_str());
}

// Stands for a commit that breaks off before endJournal: the journal is on disk but has no seal,
// so it must not reach the database.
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
        // The read has to come through the journal: the final check shows that the database file
        // itself never received these eight bytes.
        uint8_t back[8];
        stream.setMark(10);
        stream.readBytes(back, 8);
        EXPECT_EQ(Bytes(back, back + 8), Bytes(bytes, bytes + 8));
        EXPECT_TRUE(FileThere(OdbJournal::pathFor(db)));
        // Closing without endJournal gives the commit up. Contrast the sealed journal in the later
        // tests, which close has to leave in place.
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
    // Begins like a journal of version 2 but stops after ten bytes, inside the 20-byte start of
    // the head, so it has neither records nor a trailer.
    WriteWholeFile(jnl, Bytes{'O', 'D', 'B', 'J', 0, 0, 0, 2, 9, 9});
    {
        // An incomplete journal does not make a read-only open fail, unlike a complete one.
        // Deleting it is left to the open for writing in Reopen.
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

// Links the two hooks below, which are plain function pointers and can carry no state of their
// own. Once set, it stays set until the next FailingApply clears it.
bool gArmed = false;
// The first flush marks the moment the journal is complete. The real flush still runs, so the
// journal is whole on disk when the writes begin to fail.
BOOL ArmingFlush(HANDLE file) {
    gArmed = true;
    return OdbWindowsFileCalls().FlushFileBuffers(file);
}
BOOL FailingWriteWhenArmed(HANDLE file, const void* b, DWORD n, DWORD* done) {
    if (gArmed) {
        // The stream raises the system's last error as its code, and a test below checks for this
        // very value.
        SetLastError(ERROR_DISK_FULL);
        *done = 0;
        return FALSE;
    }
    return OdbWindowsFileCalls().WriteFile(file, b, n, done);
}

// Makes the apply of a sealed journal fail: every write after the journal's sync fails.
struct FailingApply {
    // Create it after the stream is open, so the open's own calls run unhooked. Writes succeed up
    // to the first flush, which lets the journal be written and synced, and fail from there on.
    FailingApply() {
        gArmed = false;
        gOdbFileCalls.FlushFileBuffers = &ArmingFlush;
        gOdbFileCalls.WriteFile = &FailingWriteWhenArmed;
    }
    // Puts the whole table back, not just the two hooks, so it also removes hooks that others had
    // set. A reopen meant to replay the journal has to come after this.
    ~FailingApply() { gOdbFileCalls = OdbWindowsFileCalls(); }
};

// Can raise at either end: from endJournal when its own apply fails, or from beginJournal while an
// earlier sealed journal is still to be applied. Callers that expect success wrap it in CodeOf or
// let the error fail the test.
void CommitOneWrite(COdbWin32Stream& stream, uint32_t at, uint8_t value) {
    stream.beginJournal();
    uint8_t bytes[4] = {value, value, value, value};
    stream.setMark(at);
    stream.writeBytes(bytes, 4);
    stream.endJournal();
}

// Records written one after another past the old end, with padding between them, go into one
// journal record (the padding as zeros); replayed at the next open they give the same bytes.
TEST(OdbJournal, RecordsLaidOutInOrderShareOneJournalRecord) {
    ScratchDir dir;
    std::string db = dir.path("o.db");
    Bytes expected = scenario::OldBytes();
    WriteWholeFile(db, expected);
    const uint32_t base = uint32_t(expected.size());
    {
        COdbWin32Stream stream(nullptr);
        stream.setPath(db.c_str());
        stream.open(GENERIC_READ | GENERIC_WRITE);
        FailingApply failing;
        // The apply is made to fail on purpose: a commit that succeeded would delete its journal,
        // and there would be no record count to look at.
        EXPECT_NE(CodeOf([&] {
                      stream.beginJournal();
                      for (uint32_t k = 0; k < 100; ++k) {
                          uint8_t record[36];
                          // The values run from 1 to 135, never zero, so a record byte cannot pass
                          // for the zero padding.
                          for (uint32_t b = 0; b < 36; ++b)
                              record[b] = uint8_t(k + b + 1);
                          stream.setMark(base + 40 * k);
                          stream.writeBytes(record, 36);
                          // Fills the gap before each record with zeros. Record 0 covers 1000 to
                          // 1035 and record 1 starts at 1040, so 1036 to 1039 become zero; for
                          // record 0 the resize changes nothing.
                          expected.resize(base + 40 * k, 0);
                          expected.insert(expected.end(), record, record + 36);
                      }
                      stream.endJournal();
                  }),
                  0);
        stream.close();
    }
    Bytes journal = ReadWholeFile(OdbJournal::pathFor(db));
    ASSERT_GE(journal.size(), 16u);
    // The trailer is four big-endian words: tag, new length, record count and CRC. The count is
    // therefore at offset 8.
    const uint8_t* trailer = journal.data() + journal.size() - 16;
    EXPECT_EQ(OdbLoadBE32(trailer + 8), 1u); // one record for the hundred
    EXPECT_TRUE(Reopen(db) == expected);
}

TEST(OdbJournal, ASealedJournalWhoseApplyFailedIsKeptAndAppliedLater) {
    ScratchDir dir;
    std::string db = dir.path("s.db");
    Bytes expected = scenario::OldBytes();
    for (int i = 0; i < 4; ++i)
        expected[10 + i] = 0x77;
    // Takes both ways out of a failed apply: a later open replays the journal, or the same stream
    // finishes it at its next commit.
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
                // The code is the one the write hook left as last error, so the system's reason
                // reaches the caller unchanged.
                EXPECT_EQ(e.code(), int32_t(ERROR_DISK_FULL));
                EXPECT_STREQ(e.detail(), "File write failed!");
            }
        }
        // The hooks are gone by now, but the database still lacks these bytes, so the stream has
        // to answer them from the journal it kept.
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
            // Both commits must be in the file: 0x77 at 10 from the journal that had failed and
            // 0x55 at 500 from the new one.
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
    // A fixed seed makes a failing step come back at the same number in the next run.
    uint32_t seed = 5;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low bits, which repeat after short periods in a generator of this kind. The
        // argument n must not be zero; the callers add 500 or 200 to the model's size, which may
        // itself be 0.
        return (seed >> 8) % n;
    };
    {
        OdbJournal journal(db, file, uint32_t(model.size()));
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            // About one step in five changes the length, to anything from 0 to 499 beyond the
            // present end, so cuts and growth both occur.
            if (next(5) == 0) {
                uint32_t length = next(uint32_t(model.size()) + 500);
                journal.setLength(length);
                model.resize(length, 0);
            } else {
                // A write may start up to 199 bytes past the end. With 1000 bytes, a write of 100
                // at 1150 gives 1250, and 1000 to 1149 must read as zeros.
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
            // Reads the whole length after each step, not just the range touched, so damage to an
            // earlier range shows at the step that caused it.
            journal.read(file, 0, seen.data(), uint32_t(seen.size()));
            ASSERT_TRUE(seen == model);
        }
        journal.finish(file);
    }
    // The handle was opened without sharing, so it must be closed before the file can be read by
    // name. The journal object, which worked on this handle, is already gone.
    CloseHandle(file);
    EXPECT_TRUE(ReadWholeFile(db) == model);
    EXPECT_FALSE(FileThere(OdbJournal::pathFor(db)));
}

} // namespace

namespace {

// Opening db for writing: the code raised (0 for none) and its text.
std::pair<int32_t, std::string> OpenOutcome(const std::string& db) {
    COdbWin32Stream stream(nullptr);
    stream.setPath(db.c_str());
    try {
        stream.open(GENERIC_READ | GENERIC_WRITE);
        // Close stands inside the try, so an error it raises is reported as the outcome too.
        stream.close();
        return {0, ""};
    } catch (const OdbError& e) {
        return {e.code(), e.detail() ? e.detail() : ""};
    }
}

// Leaves beside db the sealed journal of a one-write commit whose apply failed.
void LeaveSealedJournal(const std::string& db, uint32_t at, uint8_t value) {
    COdbWin32Stream stream(nullptr);
    stream.setPath(db.c_str());
    stream.open(GENERIC_READ | GENERIC_WRITE);
    {
        FailingApply failing;
        // The hooks end with this block, so the close below runs on the real file calls; it must
        // leave the sealed journal where it is.
        EXPECT_NE(CodeOf([&] { CommitOneWrite(stream, at, value); }), 0);
    }
    stream.close();
}

// Works on its own copy, so the caller's bytes stay as they were. The range from at to at + n must
// lie inside b; nothing here grows it.
Bytes WithBytes(Bytes b, uint32_t at, uint8_t value, uint32_t n = 4) {
    std::fill(b.begin() + at, b.begin() + at + n, value);
    return b;
}

// A database of the scenario's old bytes in dir, with the sealed journal of a commit that wrote
// 0x66 at 600.
struct SealedCase {
    explicit SealedCase(const ScratchDir& dir, const char* name)
        : db(dir.path(name)), jnl(OdbJournal::pathFor(db)) {
        WriteWholeFile(db, oldBytes);
        LeaveSealedJournal(db, 600, 0x66);
    }
    // Members are initialised in the order of declaration: the old bytes and both paths are ready
    // when the constructor's body writes the file, and db must stay ahead of jnl, which is derived
    // from it.
    const Bytes oldBytes = scenario::OldBytes();
    std::string db, jnl;
};

TEST(OdbJournal, AJournalIsReplayedOnlyOntoItsOwnDatabase) {
    ScratchDir dir;
    SealedCase sealedCase(dir, "own.db");
    const std::string& db = sealedCase.db;
    const std::string& jnl = sealedCase.jnl;
    const Bytes& oldBytes = sealedCase.oldBytes;
    ASSERT_TRUE(FileThere(jnl));
    const Bytes sealed = ReadWholeFile(jnl);

    // The file was replaced since: another header, or the same header at another length that
    // the journal's bytes do not explain. Both files stay as they are.
    Bytes otherHeader = oldBytes;
    // The commit wrote 600 to 603, so a change at byte 20 cannot come from a half-finished apply
    // of this journal.
    otherHeader[20] ^= 0x01;
    Bytes longer = oldBytes;
    // Here the start of the file is unchanged and just the length differs: 1500 bytes, while the
    // journal's commit left it at 1000.
    longer.resize(1500, 0x31);
    for (const Bytes& replaced : {otherHeader, longer}) {
        WriteWholeFile(db, replaced);
        auto [code, text] = OpenOutcome(db);
        EXPECT_EQ(code, kOdbErrCorrupt);
        EXPECT_EQ(text, "Journal of another file!");
        EXPECT_EQ(ReadWholeFile(db), replaced);
        EXPECT_EQ(ReadWholeFile(jnl), sealed);
    }
    // Put back, the database takes its journal.
    WriteWholeFile(db, oldBytes);
    // Shows that the two refusals spoilt nothing: the untouched journal still applies once the
    // right file is back.
    EXPECT_EQ(OpenOutcome(db).first, 0);
    EXPECT_EQ(ReadWholeFile(db), WithBytes(oldBytes, 600, 0x66));
    EXPECT_FALSE(FileThere(jnl));
}

// Appends a CRC-sealed trailer to journal bytes that end before it.
Bytes Sealed(Bytes journal, uint32_t newLength, uint32_t count) {
    // Highest byte first, as the journal stores its numbers: 1000 is 0x3E8 and goes out as 00 00
    // 03 E8.
    auto put = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            journal.push_back(uint8_t(v >> shift));
    };
    put(OdbFourCC("JEND"));
    put(newLength);
    put(count);
    // The CRC is taken before its own bytes are appended, so it covers the records and the
    // trailer's first three words.
    put(OdbCrc32(0, journal.data(), journal.size()));
    return journal;
}

TEST(OdbJournal, OldDamagedAndOverlongJournalsAreRefusedAndKept) {
    ScratchDir dir;
    SealedCase sealedCase(dir, "refuse.db");
    const std::string& db = sealedCase.db;
    const std::string& jnl = sealedCase.jnl;
    const Bytes& oldBytes = sealedCase.oldBytes;
    const Bytes sealed = ReadWholeFile(jnl);
    // The strict comparison leaves room for the write record between the 276 bytes of head and the
    // 16 of trailer, which the slicing below relies on.
    ASSERT_GT(sealed.size(), 20u + 256u + 16u);
    // The journal's records without the trailer: head (20 + 256 bytes), one write of 4 bytes.
    Bytes body(sealed.begin(), sealed.end() - 16);
    uint32_t count = 1;

    // Resealed with a matching CRC, so the refusal has to come from comparing the length, nearly 4
    // GB, with what the records reach.
    Bytes overlong = Sealed(body, 0xFFFFFFF0u, count);
    Bytes growsByLength = body;
    // Three big-endian words: 2, then 0x10000000, which is 268435456, then 0. The trailer keeps
    // the plausible length 1000, so this record alone is out of bounds.
    for (uint8_t b : {0, 0, 0, 2, 0x10, 0, 0, 0, 0, 0, 0, 0})
        growsByLength.push_back(b); // a length record of 256 MB
    growsByLength = Sealed(growsByLength, 1000, count + 1);
    Bytes otherHead = body;
    otherHead[20 + 5] ^= 0x10; // a head byte no longer matches the head's CRC
    // The trailer's CRC is made right again for the altered byte, which leaves the head's own CRC
    // to find it.
    otherHead = Sealed(otherHead, 1000, count);
    Bytes version1 = sealed;
    // The trailer is not resealed, so its CRC is wrong as well; the expected text requires the
    // version to be judged before that.
    version1[7] = 1;
    struct Case {
        const char* what;
        Bytes journal;
        const char* text;
    };
    const Case cases[] = {
        {"trailer length beyond its records", overlong, "Journal damaged!"},
        {"length record beyond its records", growsByLength, "Journal damaged!"},
        {"head bytes that fail their CRC", otherHead, "Journal damaged!"},
        {"journal of version 1", version1, "Journal of another version!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(db, oldBytes);
        WriteWholeFile(jnl, c.journal);
        auto [code, text] = OpenOutcome(db);
        EXPECT_EQ(code, kOdbErrCorrupt);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(ReadWholeFile(db), oldBytes);
        EXPECT_EQ(ReadWholeFile(jnl), c.journal);
        // A read-only open has to refuse these journals too, and leave them on disk.
        COdbWin32Stream ro(nullptr);
        ro.setPath(db.c_str());
        EXPECT_EQ(CodeOf([&] { ro.open(GENERIC_READ); }), kOdbErrCorrupt);
        EXPECT_EQ(ReadWholeFile(jnl), c.journal);
    }
}

// How many journal deletes are still to fail; the hook counts it down and then lets deletes
// through.
int gDeleteFailures = 0;
BOOL FailingJournalDelete(const char* path) {
    std::string p = path;
    // Hits just paths that end in .jnl. The size test comes first because size() - 4 would wrap
    // round for a shorter path.
    if (gDeleteFailures > 0 && p.size() > 4 && p.compare(p.size() - 4, 4, ".jnl") == 0) {
        --gDeleteFailures;
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return OdbWindowsFileCalls().DeleteFileA(path);
}

TEST(OdbJournal, ASealedJournalWhoseDeleteFailedDoesNotBlockLaterCommits) {
    ScratchDir dir;
    std::string db = dir.path("del.db");
    std::string jnl = OdbJournal::pathFor(db);
    const Bytes oldBytes = scenario::OldBytes();
    // Restores the calls even if the test is left early by an exception; otherwise the delete hook
    // would stay in place for later tests.
    struct Restore {
        ~Restore() { gOdbFileCalls = OdbWindowsFileCalls(); }
    } restore;
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "close, then open" : "next commit");
        WriteWholeFile(db, oldBytes);
        Bytes expected = WithBytes(oldBytes, 10, 0x77);
        COdbWin32Stream stream(nullptr);
        stream.setPath(db.c_str());
        stream.open(GENERIC_READ | GENERIC_WRITE);
        // Set after the open, so the one failure is spent on the delete that ends the commit.
        gOdbFileCalls.DeleteFileA = &FailingJournalDelete;
        gDeleteFailures = 1;
        try {
            CommitOneWrite(stream, 10, 0x77);
            ADD_FAILURE() << "the delete did not fail";
        } catch (const OdbError& e) {
            EXPECT_STREQ(e.detail(), "File delete failed!");
        }
        gOdbFileCalls = OdbWindowsFileCalls();
        EXPECT_TRUE(FileThere(jnl));
        if (reopen) {
            stream.close();
            EXPECT_TRUE(FileThere(jnl));
            // Replaying the leftover journal writes the same bytes to the same places, so the
            // result is the same whether or not they were there before.
            EXPECT_EQ(Reopen(db), expected);
        } else {
            // Twice: the first finishes the old journal, the second is an ordinary commit.
            EXPECT_EQ(CodeOf([&] { CommitOneWrite(stream, 500, 0x55); }), 0);
            EXPECT_EQ(CodeOf([&] { CommitOneWrite(stream, 700, 0x44); }), 0);
            stream.close();
            EXPECT_EQ(ReadWholeFile(db), WithBytes(WithBytes(expected, 500, 0x55), 700, 0x44));
        }
        EXPECT_FALSE(FileThere(jnl));
    }
}

// A commit that changes nothing makes no journal and touches no file.
TEST(OdbJournal, ACommitWithoutChangesMakesNoJournal) {
    ScratchDir dir;
    std::string db = dir.path("none.db");
    WriteWholeFile(db, scenario::OldBytes());
    COdbWin32Stream stream(nullptr);
    stream.setPath(db.c_str());
    stream.open(GENERIC_READ | GENERIC_WRITE);
    // Starts counting after the open, so the zeros below speak for the commit alone.
    CountingSeam seam;
    stream.beginJournal();
    // Setting the length the file already has must count as no change, although it goes through
    // the same call as a real one.
    stream.setLength(stream.getFileLength(), true);
    uint8_t back[8];
    stream.setMark(10);
    stream.readBytes(back, 8);
    stream.endJournal();
    EXPECT_EQ(seam.counts().create, 0);
    EXPECT_EQ(seam.counts().write, 0);
    EXPECT_EQ(seam.counts().flush, 0);
    EXPECT_EQ(seam.counts().setEnd, 0);
    stream.close();
    EXPECT_EQ(ReadWholeFile(db), scenario::OldBytes());
}

} // namespace
