// The library as callers see it: loaded with LoadLibraryA, called through GetProcAddress.
#include "velores_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The function-local static is built on the first call and then shared, so the tests work against
// one loaded copy of each DLL. State that one test leaves inside the library is seen by the tests
// that run after it.
VeloresLibrary& lib() {
    static VeloresLibrary instance(VELORES_DLL, TESTRES_DLL);
    return instance;
}

namespace {

TEST(VeloresDll, ExportsEveryFunction) {
    ASSERT_NE(lib().velores, nullptr);
    ASSERT_NE(lib().resources, nullptr);
    // Names are looked up undecorated, so an export that carried C++ mangling or a
    // calling-convention suffix would not be found. EXPECT lets the loop go on, and one run lists
    // each missing name.
    for (const char* name :
         {"RDBOpen", "RDBClose", "RDBLoadString", "RDBLoadIcon", "RDBLoadBitmap", "RDBCreateDialog",
          "RDBCreateDialogParam", "RDBCreateDialogParamEx", "RDBDialogBox", "RDBDialogBoxParam",
          "RDBDialogBoxParamEx", "RDBLoadMenu", "RDBLoadValue", "RDBLoadAccelerators", "RDBLock",
          "RDBUnlock", "RDBCheckRadioButton", "RDBGetCheckedRadioButtonIndex"}) {
        EXPECT_NE(GetProcAddress(lib().velores, name), nullptr) << name;
    }
}

// A module handle as first argument selects the Windows resource path. LoadStringA on the same
// handle supplies the expected result, so no string text is repeated here.
TEST(VeloresDll, WindowsBranchStringsMatchLoadString) {
    EXPORT(RDBLoadString);
    HMODULE res = lib().resources;
    struct Case {
        UINT id;
        // String 101 is read with ample room, with room for 5 characters and the NUL, and with
        // room for the NUL alone, which covers truncation.
        int size;
    } cases[] = {{100, 64}, {101, 64}, {101, 6}, {101, 1}, {999, 64}};
    for (const auto& c : cases) {
        // Both buffers start as "x", so a mismatch shows when one function clears its buffer on
        // failure and the other leaves it alone.
        char mine[64] = "x", theirs[64] = "x";
        int a = RDBLoadString_(res, c.id, mine, c.size);
        int b = LoadStringA(res, c.id, theirs, c.size);
        EXPECT_EQ(a, b) << c.id << "/" << c.size;
        EXPECT_STREQ(mine, theirs) << c.id << "/" << c.size;
    }
}

TEST(VeloresDll, WindowsBranchValues) {
    EXPORT(RDBLoadValue);
    HMODULE res = lib().resources;
    // The third argument is the caller's default. 258 differs from the default 5, so it must come
    // from the resource; the next two calls use different defaults, 5 and 77, to show that the
    // caller's own number comes back.
    EXPECT_EQ(RDBLoadValue_(res, 1, 5), 258u);
    EXPECT_EQ(RDBLoadValue_(res, 2, 5), 5u) << "a 2-byte value is missing";
    EXPECT_EQ(RDBLoadValue_(res, 3, 77), 77u);
}

TEST(VeloresDll, WindowsBranchAcceleratorsAndMenus) {
    EXPORT(RDBLoadAccelerators);
    EXPORT(RDBLoadMenu);
    HMODULE res = lib().resources;
    HACCEL mine = RDBLoadAccelerators_(res, 10),
           theirs = LoadAcceleratorsA(res, MAKEINTRESOURCEA(10));
    ASSERT_NE(mine, nullptr);
    ACCEL a[4]{}, b[4]{};
    // CopyAcceleratorTableA returns the number of entries copied. With room for 4, a table with
    // one entry too many or too few fails here, before the two entries are compared field by
    // field.
    ASSERT_EQ(CopyAcceleratorTableA(mine, a, 4), CopyAcceleratorTableA(theirs, b, 4));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(a[i].fVirt, b[i].fVirt);
        EXPECT_EQ(a[i].key, b[i].key);
        EXPECT_EQ(a[i].cmd, b[i].cmd);
    }
    DestroyAcceleratorTable(mine);
    DestroyAcceleratorTable(theirs);

    HMENU menu = RDBLoadMenu_(res, 20);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 3);
    // Positions count from zero, so 2 is the last of the 3 entries in the popup.
    EXPECT_EQ(GetMenuItemID(file, 2), 101u);
    // DestroyMenu also destroys submenus, so the popup handle in file needs no call of its own and
    // must not be used afterwards.
    DestroyMenu(menu);
    EXPECT_EQ(RDBLoadMenu_(res, 21), nullptr);
}

TEST(VeloresDll, WindowsBranchDialogsAndRadioButtons) {
    EXPORT(RDBCreateDialog);
    EXPORT(RDBCreateDialogParamEx);
    EXPORT(RDBDialogBox);
    EXPORT(RDBDialogBoxParam);
    EXPORT(RDBCheckRadioButton);
    EXPORT(RDBGetCheckedRadioButtonIndex);
    HMODULE res = lib().resources;
    HWND dialog = RDBCreateDialog_(res, 30, nullptr, quietProc);
    ASSERT_NE(dialog, nullptr);
    // Windows builds a second dialog from the same template and procedure; its control texts are
    // the expected values.
    HWND reference = CreateDialogParamA(res, MAKEINTRESOURCEA(30), nullptr, quietProc, 0);
    for (int id : {201, 202, 203, 204}) {
        char a[32] = "", b[32] = "";
        GetDlgItemTextA(dialog, id, a, 32);
        GetDlgItemTextA(reference, id, b, 32);
        EXPECT_STREQ(a, b) << id;
        // GetDlgItemTextA leaves both buffers empty when a control is missing, and two empty texts
        // compare equal. This check proves that the control exists.
        EXPECT_NE(GetDlgItem(dialog, id), nullptr);
    }
    // The radio functions work on this array, and the getter returns an index into it, not a
    // control ID: 202 gives 1 and 203 gives 2. The entry 999 is passed to the setter, with count
    // 4, but lies outside the 3 entries given to the getter.
    const int ids[] = {201, 202, 203, 999};
    EXPECT_EQ(RDBGetCheckedRadioButtonIndex_(dialog, 3, ids), -1);
    RDBCheckRadioButton_(dialog, 4, ids, 202);
    EXPECT_EQ(RDBGetCheckedRadioButtonIndex_(dialog, 3, ids), 1);
    RDBCheckRadioButton_(dialog, 4, ids, 203);
    EXPECT_EQ(RDBGetCheckedRadioButtonIndex_(dialog, 3, ids), 2);
    // Checking 203 has to clear 202, as the buttons in the list form one group.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 202), 0u);
    // With a count of 0 the answer is -1, although 203 is still checked.
    EXPECT_EQ(RDBGetCheckedRadioButtonIndex_(dialog, 0, ids), -1);
    DestroyWindow(dialog);
    DestroyWindow(reference);

    HWND ex = RDBCreateDialogParamEx_(res, nullptr, 30, nullptr, quietProc, 0);
    EXPECT_NE(ex, nullptr);
    DestroyWindow(ex);
    EXPECT_EQ(RDBDialogBox_(res, 30, nullptr, endWith42), 42);
    EXPECT_EQ(RDBDialogBoxParam_(res, 30, nullptr, endWith42, 9), 42);
    // -1 reports a dialog that could not be run, which callers can tell from the 42 the procedure
    // ends with.
    EXPECT_EQ(RDBDialogBox_(res, 31, nullptr, endWith42), -1);
}

// A null module sends the calls to the database, and none is open here. Strings give 0 and an
// empty buffer, handles give null, modal dialogs give -1 and values give the caller's default. The
// test relies on no earlier test leaving a database open in the shared DLL.
TEST(VeloresDll, ClosedStateAnswersEveryFailureValue) {
    EXPORT(RDBLoadString);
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
    EXPORT(RDBUnlock);
    EXPORT(RDBClose);
    for (UINT id : {0u, 1u, 100u}) {
        // The old content shows that the failure path itself writes the terminator.
        char buffer[8] = "junk";
        EXPECT_EQ(RDBLoadString_(nullptr, id, buffer, 8), 0);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(RDBLoadIcon_(nullptr, id), nullptr);
        EXPECT_EQ(RDBLoadBitmap_(nullptr, id), nullptr);
        EXPECT_EQ(RDBCreateDialog_(nullptr, id, nullptr, quietProc), nullptr);
        EXPECT_EQ(RDBCreateDialogParam_(nullptr, id, nullptr, quietProc, 1), nullptr);
        EXPECT_EQ(RDBCreateDialogParamEx_(nullptr, nullptr, id, nullptr, quietProc, 1), nullptr);
        EXPECT_EQ(RDBDialogBox_(nullptr, id, nullptr, endWith42), -1);
        EXPECT_EQ(RDBDialogBoxParam_(nullptr, id, nullptr, endWith42, 1), -1);
        EXPECT_EQ(RDBDialogBoxParamEx_(nullptr, nullptr, id, nullptr, endWith42, 1), -1);
        EXPECT_EQ(RDBLoadMenu_(nullptr, id), nullptr);
        EXPECT_EQ(RDBLoadValue_(nullptr, id, 1234), 1234u);
        EXPECT_EQ(RDBLoadAccelerators_(nullptr, id), nullptr);
        RDBHANDLE handle = nullptr;
        DWORD size = 99;
        EXPECT_EQ(RDBLock_(31, id, &size, &handle), nullptr);
        EXPECT_EQ(handle, nullptr);
        // Both output pointers may be null.
        EXPECT_EQ(RDBLock_(31, id, nullptr, nullptr), nullptr);
    }
    // Neither call has a result to compare; unlocking null and closing with nothing open just have
    // to return.
    RDBUnlock_(nullptr);
    RDBClose_();
}

TEST(VeloresDll, OpenRefusesBadPathsAndShortFiles) {
    EXPORT(RDBOpen);
    EXPORT(RDBClose);
    EXPECT_EQ(RDBOpen_(nullptr), 0);
    EXPECT_EQ(RDBOpen_(std::string(256, 'a').c_str()), 0);
    EXPECT_EQ(RDBOpen_("no-such-database.rdb"), 0);

    const char* shortFile = "velores-short.rdb";
    // For these 100 bytes, i * 7 modulo 256 gives no value twice (byte 40 holds 280 - 256 = 24),
    // so moved or overwritten bytes show up in the comparison.
    std::vector<char> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7);
    }
    FILE* f = std::fopen(shortFile, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_EQ(RDBOpen_(shortFile), 0);
    // Closing after a refused open is part of the check: it must not write to the file either.
    RDBClose_();
    // The buffer is twice the file's size, so bytes appended to the file would be read too and
    // make the vectors differ.
    std::vector<char> after(200);
    f = std::fopen(shortFile, "rb");
    ASSERT_NE(f, nullptr);
    size_t n = std::fread(after.data(), 1, after.size(), f);
    std::fclose(f);
    after.resize(n);
    EXPECT_EQ(after, bytes) << "a refused file stays untouched";
    std::remove(shortFile);
}

} // namespace
