// Database locations: path forms, names, sameness, clones, and finding open databases without
// ever opening or creating a file.
#include "odb_database.h"
#include "odb_location.h"
#include "odb_win32_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Every location made here is counted: a test holds the use that make() returns and gives it back
// with release().
class OdbLocations : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestClasses(); }
    // The path goes through setNativePath, so a path over the limit throws from here and not from
    // a later call. The two zero constructor arguments leave the database ID for the test to set
    // where it matters.
    COdbFileLocation* make(const char* path) {
        auto* location = new COdbFileLocation(0, 0);
        location->setNativePath(path);
        return location;
    }
};

TEST_F(OdbLocations, PathForms) {
    COdbFileLocation* a = make("C:\\db\\res.dat");
    EXPECT_EQ(a->storedPath(), "file://C:\\db\\res.dat");
    COdbFileLocation* b = make("ignored");
    // The length is passed beside the pointer, so a stored path needs no terminator. The second
    // call below drops it with sizeof slashes - 1.
    b->setStoredPath(a->storedPath().data(), a->storedPath().size());
    EXPECT_STREQ(b->nativePath(), "C:\\db\\res.dat");
    const char slashes[] = "file://C:/db/res.dat";
    b->setStoredPath(slashes, sizeof slashes - 1);
    char buffer[256];
    // The forward slashes of the stored form come back as backslashes. The result is the length
    // without the terminator: C:\db\res.dat has 2 + 1 + 2 + 1 + 7 = 13 characters.
    EXPECT_EQ(b->getNativePath(buffer), 13u);
    EXPECT_STREQ(buffer, "C:\\db\\res.dat");
    EXPECT_EQ(a->getFileName(buffer), 7u);
    EXPECT_STREQ(buffer, "res.dat");
    // With no separator in the path, the whole of it is the file name.
    COdbFileLocation* bare = make("res.dat");
    EXPECT_EQ(bare->getFileName(buffer), 7u);
    EXPECT_STREQ(buffer, "res.dat");
    for (COdbPersist* p : {(COdbPersist*)a, (COdbPersist*)b, (COdbPersist*)bare})
        p->release();
}

// A path over 255 characters is refused, never cut: the cut path would name another file,
// which create() would delete and make anew.
TEST_F(OdbLocations, PathsOverTheLimitAreRefusedAndChangeNothing) {
    ScratchDir dir;
    std::string longest = dir.path("");
    // Pads the scratch directory's path up to exactly 255 characters, the longest one accepted, so
    // that the single "b" added below is what crosses the limit.
    longest += std::string(255 - longest.size(), 'a');
    ASSERT_EQ(longest.size(), 255u);
    std::string over = longest + "b";
    std::string cutTo = over.substr(0, 255);
    auto* location = make(longest.c_str());
    EXPECT_EQ(std::string(location->nativePath()), longest);
    EXPECT_EQ(CodeOf([&] { location->setNativePath(over.c_str()); }),
              int32_t(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_STREQ(gOdbErrorDetail, "Path too long!");
    // The refusal comes before anything is stored, so the location still names its former path.
    EXPECT_EQ(std::string(location->nativePath()), longest);
    location->release();

    // Both ways of giving a stream its path keep the same limit. After two refusals the stream
    // still has no path at all, so getPath() is null and not an empty string.
    COdbWin32Stream stream(nullptr);
    EXPECT_EQ(CodeOf([&] { stream.setPath(over.c_str()); }), int32_t(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(CodeOf([&] { stream.setPathShared(over.c_str()); }),
              int32_t(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(stream.getPath(), nullptr);

    // The file that a cut path would name stays as it is.
    std::string victim = dir.path("victim.db");
    std::string longVictim = victim + std::string(300, 'z');
    WriteWholeFile(victim, Bytes(300, 7));
    COdbDatabase db;
    EXPECT_EQ(CodeOf([&] { db.setFileName(longVictim.c_str()); }),
              int32_t(ERROR_FILENAME_EXCED_RANGE));
    char full[256] = "x";
    // A length of 0 says that the database has no path. Had the refused name been kept in part, a
    // length would come back here and exists() would look at some file.
    EXPECT_EQ(db.getFullPath(full), 0u);
    EXPECT_FALSE(db.exists());
    EXPECT_EQ(ReadWholeFile(victim), Bytes(300, 7));
}

TEST_F(OdbLocations, SamenessIsExactAndBrokenStoredPathsMatchNothing) {
    COdbFileLocation* a = make("C:\\db\\res.dat");
    COdbFileLocation* b = make("C:\\db\\res.dat");
    COdbFileLocation* upper = make("C:\\DB\\res.dat");
    EXPECT_TRUE(a->isSameLocation(b));
    EXPECT_FALSE(a->isSameLocation(upper));
    // The paths are equal but the IDs are now 0 and 5. The flag of the object that is asked
    // decides whether this matters: clearing fRequireID on a alone turns the answer round.
    b->fDatabaseID = 5;
    EXPECT_FALSE(a->isSameLocation(b)); // a requires the ID
    a->fRequireID = false;
    EXPECT_TRUE(a->isSameLocation(b));
    const char* broken[] = {"C:\\db\\res.dat", "http://C:\\db\\res.dat", "file:/x"};
    for (const char* stored : broken) {
        COdbFileLocation* c = make("x");
        c->setStoredPath(stored, std::strlen(stored));
        c->fRequireID = false;
        EXPECT_TRUE(c->isBroken()) << stored;
        // The ID is not required and both sides are the same object, so being broken is the only
        // ground left for saying no.
        EXPECT_FALSE(c->isSameLocation(c));
        EXPECT_STREQ(c->nativePath(), "");
        c->release();
    }
    // 256 characters follow the prefix, one over the limit. A stored path that is too long marks
    // the location broken, while setNativePath throws for the same length.
    std::string longStored = "file://" + std::string(256, 'y');
    COdbFileLocation* d = make("x");
    d->setStoredPath(longStored.data(), longStored.size());
    EXPECT_TRUE(d->isBroken());
    d->release();
    a->release();
    b->release();
    upper->release();
}

TEST_F(OdbLocations, AStoredLocationsCloneHasItsFieldsButNotItsID) {
    COdbFileLocation* a = make("C:\\db\\res.dat");
    // Each field gets a value of its own, so a clone that mixed two of them up would show. fID and
    // fMark say where this one object is stored; a clone sharing them would claim the same record,
    // so it starts with 0 in both.
    a->fID = 17;
    a->fMark = 400;
    a->fTypeCode = 9;
    a->fDatabaseID = 1234;
    a->fFlagByte = 3;
    a->fCloseMode = 5;
    a->fPrompt = true;
    auto* copy = static_cast<COdbFileLocation*>(a->clone());
    EXPECT_EQ(copy->classID(), -40);
    EXPECT_EQ(copy->fID, 0u);
    EXPECT_EQ(copy->fMark, 0u);
    EXPECT_EQ(copy->fVersion, 1u);
    EXPECT_EQ(copy->fTypeCode, 9u);
    EXPECT_EQ(copy->fDatabaseID, 1234u);
    EXPECT_EQ(copy->fFlagByte, 3);
    EXPECT_EQ(copy->fCloseMode, 5);
    EXPECT_TRUE(copy->fPrompt);
    // The paths agree and 1234 was copied too, so the match holds with the ID taken into account.
    EXPECT_TRUE(copy->isSameLocation(a));
    copy->release();
    a->release();
}

TEST_F(OdbLocations, LocationsFindOnlyDatabasesOpenAlready) {
    ScratchDir dir;
    std::string openPath = dir.path("open.db");
    std::string otherPath = dir.path("other.db");
    std::string missingPath = dir.path("missing.db");
    WriteWholeFile(otherPath, Bytes(10, 0));
    COdbDatabase db;
    db.setFileName(openPath.c_str());
    db.create();
    ASSERT_EQ(db.open(kOdbAccessReadWrite, true), 0);

    // Put in place after create() and open(), so the counts start at zero and the database's own
    // file work is not among them.
    CountingSeam seam;
    COdbFileLocation* here = make(openPath.c_str());
    // The creation time serves as the database's ID. A location that requires the ID finds the
    // database only when both the path and this number agree.
    here->fDatabaseID = db.fCreationTime;
    EXPECT_EQ(here->openDatabase(), &db);
    // One use comes from open() and the second from the location that found the database.
    EXPECT_EQ(db.fUseCount, 2);
    COdbFileLocation* wrongID = make(openPath.c_str());
    // The path is right and the ID is off by one, so nothing is found and no use is taken.
    wrongID->fDatabaseID = db.fCreationTime + 1;
    EXPECT_EQ(wrongID->openDatabase(), nullptr);
    EXPECT_EQ(db.fUseCount, 2);
    // One path has a file of 10 bytes that no database has open, the other has no file. With
    // fRequireID off, a mismatched ID cannot be what makes the search fail.
    for (const std::string& path : {otherPath, missingPath}) {
        COdbFileLocation* elsewhere = make(path.c_str());
        elsewhere->fRequireID = false;
        EXPECT_EQ(elsewhere->getDatabase(true), nullptr);
        EXPECT_EQ(elsewhere->openDatabase(), nullptr);
        elsewhere->release();
    }
    for (const std::string& path : {otherPath, missingPath}) {
        auto& created = seam.counts().createdPaths;
        auto& deleted = seam.counts().deletedPaths;
        EXPECT_EQ(std::count(created.begin(), created.end(), path), 0) << path;
        EXPECT_EQ(std::count(deleted.begin(), deleted.end(), path), 0) << path;
    }
    // The totals cover paths that the loop above did not think of.
    EXPECT_EQ(seam.counts().create, 0);
    EXPECT_EQ(seam.counts().remove, 0);
    EXPECT_FALSE(FileThere(missingPath));
    here->release(); // lets go of its use
    EXPECT_EQ(db.fUseCount, 1);
    wrongID->release();
    db.close(false);
    // A closed database is not found either.
    COdbFileLocation* late = make(openPath.c_str());
    // The path alone would be enough for a match, so the null result comes from the database being
    // closed.
    late->fRequireID = false;
    EXPECT_EQ(late->openDatabase(), nullptr);
    late->release();
}

TEST_F(OdbLocations, CreateAndDeleteFileForExplicitCallers) {
    ScratchDir dir;
    std::string path = dir.path("made.db");
    WriteWholeFile(path, Bytes(40, 1));
    COdbFileLocation* location = make(path.c_str());
    EXPECT_TRUE(location->fileExists());
    // Creating over an existing file empties it: the 40 bytes are gone, and the file is still
    // there with length 0.
    location->createFile(0);
    EXPECT_EQ(ReadWholeFile(path).size(), 0u);
    location->deleteFile();
    EXPECT_FALSE(location->fileExists());
    EXPECT_EQ(gOdbLastError, 0);
    try {
        // The second delete finds no file. It throws with the system's own code, 2, which is
        // ERROR_FILE_NOT_FOUND on Windows.
        location->deleteFile();
        FAIL();
    } catch (const OdbError& e) {
        EXPECT_STREQ(e.detail(), "File delete failed!");
        EXPECT_EQ(e.code(), 2);
    }
    COdbBlockStream* stream = location->newStream(nullptr);
    EXPECT_EQ(stream->getStreamKind(), OdbFourCC("file"));
    // The caller owns the new stream and ends it with delete; unlike the location, it is not
    // released.
    delete stream;
    location->release();
}

} // namespace

namespace {

TEST_F(OdbLocations, ACopiedLocationTakesAUseOfItsDatabase) {
    ScratchDir dir;
    std::string path = dir.path("copy.db");
    COdbDatabase db;
    db.setFileName(path.c_str());
    db.create();
    ASSERT_EQ(db.open(kOdbAccessReadWrite, true), 0);
    COdbFileLocation* holder = make(path.c_str());
    holder->fDatabaseID = db.fCreationTime;
    ASSERT_EQ(holder->openDatabase(), &db);
    COdbFileLocation* copy = make("elsewhere");
    // The copy takes over the path and also the tie to the open database, with a use of its own.
    // The uses are then open() 1, holder 2, copy 3, and the two releases below bring them back to
    // 1.
    copy->copyFrom(*holder);
    EXPECT_EQ(copy->currentDatabase(), &db);
    EXPECT_EQ(db.fUseCount, 3);
    copy->release();
    holder->release();
    EXPECT_EQ(db.fUseCount, 1);
    db.close(false);
}

TEST_F(OdbLocations, ADatabaseNamedByALocationKeepsItsOwnUses) {
    ScratchDir dir;
    std::string path = dir.path("byloc.db");
    COdbFileLocation* location = make(path.c_str());
    {
        // The inner scope ends both database objects before the file is measured, while the
        // location made outside it lives on.
        COdbDatabase db;
        db.setLocation(location);
        ASSERT_NE(db.getLocation(), nullptr);
        EXPECT_NE(db.getLocation(), location); // the stream keeps its own clone
        db.create();
        ASSERT_EQ(db.open(kOdbAccessReadWrite, true), 0);
        char full[256];
        db.getFullPath(full);
        EXPECT_EQ(std::string(full), path);
        db.commit(false, 1, nullptr);
        // Another database object named by the same location takes no use of the first; its
        // stream's location then names the database that owns it.
        COdbDatabase second;
        // The location now matches by path alone, and db is open at that very path. This is the
        // case in which second could be tied to db by mistake, adding a use that would bring the
        // count to 2.
        location->fRequireID = false;
        second.setLocation(location);
        EXPECT_EQ(db.fUseCount, 1);
        EXPECT_EQ(second.getLocation()->currentDatabase(), &second);
        EXPECT_EQ(db.getLocation()->currentDatabase(), &db);
        db.close(false);
    }
    // Only db was created and committed; second was named but never opened, so it adds nothing to
    // the file.
    EXPECT_EQ(ReadWholeFile(path).size(), 256u);
    location->release();
}

} // namespace
