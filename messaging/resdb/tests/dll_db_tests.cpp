// The database branch as callers see it: the hand-built fixture opened and read through the
// DLL (LoadLibraryA, GetProcAddress, one thread), its states, and a fresh process for the
// lookup target that only a first database sets.
#include "velores.h"

#include "child_process.h"
#include "rdb_test_files.h"
#include "velores_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

INT_PTR CALLBACK EndWithMinus2(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, -2);
        return TRUE;
    }
    return FALSE;
}

std::string LoadString(UINT id, int size = 64) {
    EXPORT(RDBLoadString);
    std::string buffer(size_t(size), 'x');
    int n = RDBLoadString_(nullptr, id, buffer.data(), size);
    buffer.resize(std::strlen(buffer.c_str()));
    EXPECT_EQ(size_t(n), buffer.size());
    return buffer;
}

// Every database-branch loader with module 0 answers its failure value for (any kind, id).
void ExpectEveryLoaderFails(UINT id) {
    EXPORT(RDBLoadIcon);
    EXPORT(RDBLoadBitmap);
    EXPORT(RDBCreateDialog);
    EXPORT(RDBCreateDialogParam);
    EXPORT(RDBCreateDialogParamEx);
    EXPORT(RDBDialogBox);
    EXPORT(RDBDialogBoxParam);
    EXPORT(RDBDialogBoxParamEx);
    EXPORT(RDBLoadMenu);
    EXPORT(RDBLoadValue);
    EXPORT(RDBLoadAccelerators);
    EXPORT(RDBLock);
    EXPECT_EQ(LoadString(id), "") << id;
    EXPECT_EQ(RDBLoadIcon_(nullptr, id), nullptr);
    EXPECT_EQ(RDBLoadBitmap_(nullptr, id), nullptr);
    EXPECT_EQ(RDBCreateDialog_(nullptr, id, nullptr, EndWithMinus2), nullptr);
    EXPECT_EQ(RDBCreateDialogParam_(nullptr, id, nullptr, EndWithMinus2, 1), nullptr);
    EXPECT_EQ(RDBCreateDialogParamEx_(nullptr, nullptr, id, nullptr, EndWithMinus2, 1), nullptr);
    EXPECT_EQ(RDBDialogBox_(nullptr, id, nullptr, EndWithMinus2), -1);
    EXPECT_EQ(RDBDialogBoxParam_(nullptr, id, nullptr, EndWithMinus2, 1), -1);
    EXPECT_EQ(RDBDialogBoxParamEx_(nullptr, nullptr, id, nullptr, EndWithMinus2, 1), -1);
    EXPECT_EQ(RDBLoadMenu_(nullptr, id), nullptr);
    EXPECT_EQ(RDBLoadValue_(nullptr, id, 77), 77u);
    EXPECT_EQ(RDBLoadAccelerators_(nullptr, id), nullptr);
    RDBHANDLE handle = nullptr;
    for (UINT cls : {31u, 35u, 42u}) {
        EXPECT_EQ(RDBLock_(cls, id, nullptr, &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
    }
}

// Runs the fresh-process helper; answers its exit code.
DWORD RunFreshLookup(const std::string& database, UINT id, const std::string& expected) {
    std::string command = "\"" + windowsPath(FRESH_HELPER) + "\" \"" + windowsPath(VELORES_DLL) +
                          "\" \"" + database + "\" " + std::to_string(id) + " \"" + expected + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!testsupport::StartProcess(nullptr, command, FALSE, nullptr, &startup, &process))
        return 1000;
    const DWORD code = testsupport::EndProcess(process, 60000);
    return code == 0xFFFF ? 1001 : code;
}

TEST(VeloresDatabase, TheFixtureMeetsTheFileChecker) {
    RdbBytes fixture = RdbFixture();
    ASSERT_EQ(fixture.size(), kFixtureLength);
    FileCheck check = CheckWholeDatabase(fixture, RdbCheckedLayouts());
    EXPECT_EQ(check.error, "");
    EXPECT_EQ(check.blobBlocks, 3u);
    EXPECT_EQ(check.freeBytes, 0u);
    // Without the class 29 entry its index and record are no longer reached.
    EXPECT_NE(CheckWholeDatabase(RdbFixture(false), RdbCheckedLayouts()).error, "");
}

TEST(VeloresDatabase, TheFixtureGivesItsStringsAndStaysByteIdentical) {
    EXPORT(RDBOpen);
    EXPORT(RDBClose);
    EXPORT(RDBLock);
    EXPORT(RDBUnlock);
    RdbScratch scratch;
    std::string path = scratch.path("fixture.rdb");
    RdbBytes fixture = RdbFixture();
    RdbWriteFile(path, fixture);
    // Without a class 29 entry, the first database of a process chooses with target (0, 0, 0).
    std::string bare = scratch.path("bare.rdb");
    RdbWriteFile(bare, RdbFixture(false));
    EXPECT_EQ(RunFreshLookup(bare, 101, "Default"), 0u);
    EXPECT_EQ(RunFreshLookup(bare, 100, "Hello"), 0u);

    ASSERT_EQ(RDBOpen_(path.c_str()), 1);
    EXPECT_EQ(LoadString(100), "Hello");
    EXPECT_EQ(LoadString(101), "Special");
    // Truncation: size - 1 characters and a terminator.
    EXPECT_EQ(LoadString(101, 4), "Spe");
    EXPECT_EQ(LoadString(101, 1), "");
    // A missing id, id 0 and the ids of non-string records fail in every loader.
    for (UINT id : {0u, 102u, 1u, 10u, 20u})
        ExpectEveryLoaderFails(id);
    // A null size pointer still locks; a null handle pointer locks nothing.
    RDBHANDLE handle = nullptr;
    auto* bytes = static_cast<const char*>(RDBLock_(31, 101, nullptr, &handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_STREQ(bytes, "Special");
    DWORD size = 0;
    RDBHANDLE second = nullptr;
    EXPECT_STREQ(static_cast<const char*>(RDBLock_(31, 100, &size, &second)), "Hello");
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RDBLock_(31, 100, &size, nullptr), nullptr);
    // Records that are not resource items are never handed out.
    RDBHANDLE none = nullptr;
    EXPECT_EQ(RDBLock_(26, 10, &size, &none), nullptr);
    EXPECT_EQ(RDBLock_(27, 20, &size, &none), nullptr);
    EXPECT_EQ(RDBLock_(29, 1, &size, &none), nullptr);
    EXPECT_EQ(none, nullptr);
    RDBUnlock_(handle);
    RDBUnlock_(second);
    // A second open answers 0 and keeps the first database.
    EXPECT_EQ(RDBOpen_(path.c_str()), 0);
    EXPECT_EQ(LoadString(100), "Hello");
    RDBClose_();
    EXPECT_EQ(RdbReadFile(path), fixture);
    EXPECT_EQ(scratch.files(), (std::vector<std::string>{"bare.rdb", "fixture.rdb"}));

    // The target outlives close: a database without a target record still chooses by it.
    ASSERT_EQ(RDBOpen_(bare.c_str()), 1);
    EXPECT_EQ(LoadString(101), "Special");
    RDBClose_();
    EXPECT_EQ(RdbReadFile(bare), RdbFixture(false));
    ExpectEveryLoaderFails(100);
}

TEST(VeloresDatabase, FilesThatCannotBeOpenedAnswerZero) {
    EXPORT(RDBOpen);
    EXPORT(RDBClose);
    RdbScratch scratch;
    std::string path = scratch.path("held.rdb");
    RdbWriteFile(path, RdbFixture());
    {
        HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(RDBOpen_(path.c_str()), 0);
        CloseHandle(held);
    }
    ExpectEveryLoaderFails(100);
    EXPECT_EQ(RDBOpen_((scratch.dir() + "\\" + std::string(250, 'n')).c_str()), 0);
    std::string small = scratch.path("small.rdb");
    RdbBytes hundred = RdbFixture();
    hundred.resize(100);
    RdbWriteFile(small, hundred);
    EXPECT_EQ(RDBOpen_(small.c_str()), 0);
    RDBClose_();
    EXPECT_EQ(RdbReadFile(small), hundred);
    // The library is still usable afterwards.
    ASSERT_EQ(RDBOpen_(path.c_str()), 1);
    EXPECT_EQ(LoadString(100), "Hello");
    RDBClose_();
    EXPECT_EQ(RdbReadFile(path), RdbFixture());
}

// When the icon class cannot be registered (here: a class of that name already belongs to the
// library's module), RDBOpen answers 0 but the database stays open and serves its resources;
// closing leaves the other owner's class alone.
TEST(VeloresDatabase, AnIconClassThatCannotBeRegisteredStillLeavesTheDatabaseOpen) {
    EXPORT(RDBOpen);
    EXPORT(RDBClose);
    RdbScratch scratch;
    std::string path = scratch.path("taken.rdb");
    RdbWriteFile(path, RdbFixture());
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = lib().velores;
    taken.lpszClassName = "_KezRDB_Icon";
    ASSERT_NE(RegisterClassA(&taken), 0);
    EXPECT_EQ(RDBOpen_(path.c_str()), 0);
    EXPECT_EQ(LoadString(100), "Hello");
    EXPECT_EQ(RDBOpen_(path.c_str()), 0); // still open: a second open is refused
    RDBClose_();
    WNDCLASSA still{};
    EXPECT_TRUE(GetClassInfoA(lib().velores, "_KezRDB_Icon", &still));
    EXPECT_EQ(still.lpfnWndProc, taken.lpfnWndProc);
    EXPECT_TRUE(UnregisterClassA("_KezRDB_Icon", lib().velores));
    ExpectEveryLoaderFails(100);
    EXPECT_EQ(RdbReadFile(path), RdbFixture());
}

} // namespace
