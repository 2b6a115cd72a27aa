// Crash safety of database commits with the class index: a helper process commits a change set
// (adds, removes, blob resizes, compaction) and is ended at every file call of that commit,
// cleanly and after half a write; every reopen must hold exactly the state before or after, and
// the whole-database checker must pass. A commit that fails is completed by the next.
#include "commit_scenario.h"
#include "file_checker.h"
#include "odb_file_calls.h"
#include "odb_journal.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <windows.h>

namespace {

DWORD RunHelper(const std::string& args) {
    return RunSiblingProgram("odb_commit_helper.exe", args);
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

const std::map<uint32_t, CheckedClass> kLayouts = {{uint32_t(crash::kItemClass), {10, -1}},
                                                   {uint32_t(kOdbBlobClass), {14, 6}}};

// Opens the database (recovering a journal), reads what it holds and closes it.
crash::Model ReadDatabase(const std::string& path, std::string* error) {
    crash::Model m;
    COdbDatabase db;
    db.setFileName(path.c_str());
    try {
        if (db.open(kOdbAccessReadWrite, false) != 0) {
            *error = "open failed";
            return m;
        }
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, &db);
        m = crash::Read(&db);
        db.close(true);
    } catch (const OdbError& e) {
        *error = "error " + std::to_string(e.code());
    }
    return m;
}

class OdbCommitCrash : public ::testing::Test {
protected:
    void SetUp() override {
        crash::RegisterClasses();
        path = dir.path("c.db");
        // The models, from the same steps on a scratch file.
        COdbDatabase db;
        std::string scratch = dir.path("model.db");
        db.setFileName(scratch.c_str());
        db.create();
        ASSERT_EQ(db.open(kOdbAccessReadWrite, true), 0);
        {
            OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, &db);
            crash::BuildS0(&db, s0);
            s1 = s0;
            crash::ChangeToS1(&db, s1);
            db.close(true);
        }
        ASSERT_NE(s0, s1);
        ASSERT_EQ(RunHelper("s0 " + Quoted(path)), 0u);
        s0Bytes = ReadWholeFile(path);
        ASSERT_FALSE(s0Bytes.empty());
        std::string error;
        ASSERT_TRUE(ReadDatabase(path, &error) == s0) << error;
        EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(path), kLayouts).error, "");
    }
    void restoreS0() {
        DeleteFileA(OdbJournal::pathFor(path).c_str());
        WriteWholeFile(path, s0Bytes);
    }
    // The writes that the commit of S1 makes on S0.
    int commitWrites() {
        restoreS0();
        COdbDatabase db;
        db.setFileName(path.c_str());
        EXPECT_EQ(db.open(kOdbAccessReadWrite, false), 0);
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, &db);
        crash::Model m = s0;
        crash::ChangeToS1(&db, m);
        CountingSeam seam;
        db.commit(true, 1, nullptr);
        int writes = seam.counts().write;
        db.close(true);
        return writes;
    }

    ScratchDir dir;
    std::string path;
    crash::Model s0, s1;
    Bytes s0Bytes;
};

TEST_F(OdbCommitCrash, EveryCutLeavesTheStateBeforeOrAfter) {
    std::string kindsPath = dir.path("kinds.txt");
    restoreS0();
    ASSERT_EQ(RunHelper("s1 " + Quoted(path) + " 0 0 " + Quoted(kindsPath)), 0u);
    Bytes kindBytes = ReadWholeFile(kindsPath);
    std::string kinds(kindBytes.begin(), kindBytes.end());
    ASSERT_GT(kinds.size(), 3u);
    std::string error;
    ASSERT_TRUE(ReadDatabase(path, &error) == s1) << error;
    EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(path), kLayouts).error, "");
    // Every cut runs on its own copy of S0, several helpers at a time.
    std::vector<CrashCut> cuts = ChangingCuts(kinds);
    auto cutPath = [&](size_t i) { return dir.path("cut" + std::to_string(i) + ".db"); };
    std::vector<std::string> argLines;
    for (size_t i = 0; i < cuts.size(); ++i) {
        WriteWholeFile(cutPath(i), s0Bytes);
        argLines.push_back("s1 " + Quoted(cutPath(i)) + " " + std::to_string(cuts[i].call) + " " +
                           (cuts[i].half ? "1" : "0") + " " + Quoted(dir.path("unused.txt")));
    }
    std::vector<uint32_t> codes = RunSiblingPrograms("odb_commit_helper.exe", argLines, 8);
    int before = 0, after = 0;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const CrashCut& cut = cuts[i];
        SCOPED_TRACE("call " + std::to_string(cut.call) + " " + kinds[cut.call - 1] +
                     (cut.half ? " half" : ""));
        ASSERT_EQ(codes[i], 3u);
        error.clear();
        crash::Model seen = ReadDatabase(cutPath(i), &error);
        ASSERT_EQ(error, "");
        bool isS0 = seen == s0, isS1 = seen == s1;
        EXPECT_TRUE(isS0 || isS1) << seen.items.size() << " items, " << seen.blobs.size()
                                  << " blobs";
        before += isS0;
        after += isS1;
        EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(cutPath(i)), kLayouts).error, "");
        if (HasFailure())
            return;
    }
    // Cuts early in the commit give S0 and cuts after the journal is sealed give S1.
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

int gWritesLeft = 0;
BOOL FailingWrite(HANDLE h, const void* b, DWORD n, DWORD* done) {
    if (gWritesLeft-- <= 0) {
        SetLastError(ERROR_DISK_FULL);
        *done = 0;
        return FALSE;
    }
    return OdbWindowsFileCalls().WriteFile(h, b, n, done);
}

// Opens db (the current database) on path, makes S1's change set over s0 and commits it with
// the write numbered failAt (from 0) failing; answers the code that the commit raised.
int32_t FailedCommitOfS1(COdbDatabase& db, const std::string& path, const crash::Model& s0,
                         int failAt) {
    db.setFileName(path.c_str());
    if (db.open(kOdbAccessReadWrite, false) != 0)
        return -1;
    crash::Model m = s0;
    crash::ChangeToS1(&db, m);
    gWritesLeft = failAt;
    gOdbFileCalls.WriteFile = &FailingWrite;
    int32_t code = CodeOf([&] { db.commit(true, 1, nullptr); });
    gOdbFileCalls = OdbWindowsFileCalls();
    return code;
}

TEST_F(OdbCommitCrash, AFailedCommitIsCompletedByTheNext) {
    int writes = commitWrites();
    ASSERT_GE(writes, 3);
    for (int failAt = 0; failAt < writes; ++failAt) {
        SCOPED_TRACE(failAt);
        restoreS0();
        COdbDatabase db;
        {
            OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, &db);
            ASSERT_EQ(FailedCommitOfS1(db, path, s0, failAt), int32_t(ERROR_DISK_FULL));
            try {
                db.commit(true, 1, nullptr);
            } catch (const OdbError& e) {
                ADD_FAILURE() << "second commit: " << e.code() << " " << e.detail();
            }
            db.close(true);
        }
        std::string error;
        EXPECT_TRUE(ReadDatabase(path, &error) == s1) << error;
        EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(path), kLayouts).error, "");
    }
}

// After a commit fails at any of its writes, revert gives back the last committed state: S0
// when the journal was not sealed, S1 when it was (the revert applies it). An unrelated change
// committed then, the file is sound and reopens with exactly that.
TEST_F(OdbCommitCrash, RevertAfterAFailedCommitGivesTheLastCommittedState) {
    int writes = commitWrites();
    ASSERT_GE(writes, 3);
    int before = 0, after = 0;
    for (int failAt = 0; failAt < writes; ++failAt) {
        SCOPED_TRACE("write " + std::to_string(failAt));
        restoreS0();
        crash::Model expected;
        {
            COdbDatabase db;
            OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, &db);
            ASSERT_EQ(FailedCommitOfS1(db, path, s0, failAt), int32_t(ERROR_DISK_FULL));
            ASSERT_EQ(CodeOf([&] { db.revert(1, nullptr); }), 0);
            ASSERT_EQ(CodeOf([&] { expected = crash::Read(&db); }), 0) << gOdbErrorDetail;
            ASSERT_TRUE(expected == s0 || expected == s1);
            (expected == s0 ? before : after)++;
            crash::AddItem(&db, expected, 777777);
            ASSERT_EQ(CodeOf([&] { db.commit(true, 1, nullptr); }), 0);
            db.close(true);
        }
        EXPECT_FALSE(FileThere(OdbJournal::pathFor(path)));
        EXPECT_EQ(CheckWholeDatabase(ReadWholeFile(path), kLayouts).error, "");
        std::string error;
        EXPECT_TRUE(ReadDatabase(path, &error) == expected) << error;
        if (HasFailure())
            return;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

} // namespace

namespace {

uint32_t BE32(const Bytes& b, uint32_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The whole-database checker finds what breaks the class index or the space invariant.
TEST_F(OdbCommitCrash, TheWholeDatabaseCheckerFindsDamage) {
    uint32_t root = BE32(s0Bytes, 8);
    ASSERT_GE(root, 256u);
    ASSERT_LT(root + 64, s0Bytes.size());
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"file one block longer", [](Bytes& b) { b.resize(b.size() + 8, 0); }},
        {"file one block shorter", [](Bytes& b) { b.resize(b.size() - 8); }},
        {"class node count 17", [&](Bytes& b) { b[root + 7] = 17; }},
        {"descriptor count 7", [&](Bytes& b) { b[root + 8 + 10] = 7; }},
        {"class root outside the file", [](Bytes& b) { b[8] = 0x7F; }},
        {"free list root on the class root",
         [&](Bytes& b) {
             for (int i = 0; i < 4; ++i)
                 b[4 + i] = b[8 + i];
         }},
    };
    EXPECT_EQ(CheckWholeDatabase(s0Bytes, kLayouts).error, "");
    for (const Case& c : cases) {
        Bytes damaged = s0Bytes;
        c.damage(damaged);
        EXPECT_NE(CheckWholeDatabase(damaged, kLayouts).error, "") << c.what;
    }
    // Without the layout of a class that has objects the check cannot account for the file.
    EXPECT_NE(CheckWholeDatabase(s0Bytes, {{uint32_t(kOdbBlobClass), {14, 6}}}).error, "");
}

} // namespace
