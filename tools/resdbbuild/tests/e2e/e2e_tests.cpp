// The builder end to end: a database built at build time from a description that uses every
// kind and payload form, opened through the velores DLL, answers every export as the Windows
// branch answers on the same resources (or as the files themselves load); and every error of
// the builder, run as its own program, prints file:line, exits with 1 and leaves no output.
#include "file_checker.h"
#include "child_process.h"
#include "rdb_test_files.h"
#include "velores_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Constructed on the first call and shared by every test after that. It sits outside the unnamed
// namespace, so other translation units can link to it.
VeloresLibrary& lib() {
    static VeloresLibrary instance(VELORES_DLL, TESTRES_DLL);
    return instance;
}

namespace {

using Bytes = std::vector<uint8_t>;

std::string e2ePath(const char* name) {
    return windowsPath(std::string(E2E_DIR) + "/" + name);
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. Binary mode keeps "\n" as one byte, and the stream is closed on
// return, so a program started afterwards sees the whole text.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Also true for a folder.
bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fresh folder of this run (Wine reuses process ids inside one prefix, so a counter of the
// temp API names it).
std::string freshFolder(const char* prefix) {
    char base[MAX_PATH] = "", name[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, base);
    // With 0 as its number this call creates an empty file to reserve the name. That file has to
    // go before a folder can take the same name.
    GetTempFileNameA(base, prefix, 0, name);
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    return name;
}

// The built database, copied so that RDBClose's commit never touches the build's file, and
// opened once for the whole program.
class OpenedDatabase : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ = freshFolder("rdb");
        path_ = folder_ + "\\e2e.rdb";
        ASSERT_TRUE(CopyFileA(e2ePath("e2e.rdb").c_str(), path_.c_str(), FALSE));
        EXPORT(RDBOpen);
        // The tests pass a null module and rely on this open database, so a failure here is fatal
        // to the set-up.
        ASSERT_EQ(RDBOpen_(path_.c_str()), 1);
    }
    void TearDown() override {
        EXPORT(RDBClose);
        // Runs after the last test. The close has to come before the check, which reads the file
        // as the commit left it, and before the file and then its folder are removed.
        RDBClose_();
        // The close commits with compaction; what it leaves is still a sound database.
        FileCheck check = CheckWholeDatabase(RdbReadFile(path_), RdbCheckedLayouts());
        EXPECT_EQ(check.error, "") << "after RDBClose";
        // The same count as in the freshly built file, so compaction may not drop or add an
        // object.
        EXPECT_EQ(check.objectMarks.size(), 48u) << "after RDBClose";
        DeleteFileA(path_.c_str());
        RemoveDirectoryA(folder_.c_str());
    }

private:
    std::string folder_, path_;
};

// Initialised before main, so the environment is registered before the tests run. GoogleTest owns
// the object and deletes it.
const auto* const kDatabase = ::testing::AddGlobalTestEnvironment(new OpenedDatabase);

// A bitmap's pixels as a top-down 32-bpp DIB.
std::vector<uint32_t> pixels(HBITMAP bitmap, int& width, int& height) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof(info), &info)) {
        // Failure is reported as size 0 by 0 and no pixels; callers have to test for the empty
        // vector.
        width = height = 0;
        return {};
    }
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO out{};
    out.bmiHeader.biSize = sizeof(out.bmiHeader);
    out.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down. At 32 bits per pixel a row needs no
    // padding, so width * height elements are exactly enough.
    out.bmiHeader.biHeight = -height;
    out.bmiHeader.biPlanes = 1;
    out.bmiHeader.biBitCount = 32;
    out.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bits(size_t(width) * size_t(height));
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, bitmap, 0, UINT(height), bits.data(), &out, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // A partial read is turned into the empty result, so half-filled pixels are not compared.
    if (rows != height) {
        bits.clear();
    }
    return bits;
}

void expectSamePixels(HBITMAP mine, HBITMAP theirs, const std::string& what) {
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    auto a = pixels(mine, w1, h1), b = pixels(theirs, w2, h2);
    EXPECT_EQ(w1, w2) << what;
    EXPECT_EQ(h1, h2) << what;
    // Two failed reads would compare equal, both being empty, so an empty result has to fail by
    // itself.
    EXPECT_FALSE(a.empty()) << what;
    EXPECT_EQ(a, b) << what;
}

// The ASSERTs leave only this helper, not the test that called it, so a caller must still expect
// null icons afterwards.
void expectSameIcon(HICON mine, HICON theirs, const std::string& what) {
    ASSERT_NE(mine, nullptr) << what;
    ASSERT_NE(theirs, nullptr) << what;
    ICONINFO a{}, b{};
    ASSERT_TRUE(GetIconInfo(mine, &a)) << what;
    ASSERT_TRUE(GetIconInfo(theirs, &b)) << what;
    expectSamePixels(a.hbmColor, b.hbmColor, what + " colour");
    expectSamePixels(a.hbmMask, b.hbmMask, what + " mask");
    // GetIconInfo creates new bitmaps that belong to the caller; destroying the icon does not free
    // them.
    for (HBITMAP h : {a.hbmColor, a.hbmMask, b.hbmColor, b.hbmMask}) {
        if (h) {
            DeleteObject(h);
        }
    }
}

TEST(BuiltDatabase, PassesTheWholeFileCheck) {
    RdbBytes file = RdbReadFile(e2ePath("e2e.rdb"));
    ASSERT_GT(file.size(), 256u);
    FileCheck check = CheckWholeDatabase(file, RdbCheckedLayouts());
    EXPECT_EQ(check.error, "");
    // 31 items, 8 rules with their 8 data objects, and the target record.
    EXPECT_EQ(check.objectMarks.size(), 48u);
}

TEST(BuiltDatabase, StringsMatchLoadStringAndFollowTheTarget) {
    EXPORT(RDBLoadString);
    HMODULE res = lib().resources;
    for (UINT id : {100u, 101u}) {
        // 64 leaves room to spare, the smaller sizes exercise truncation, and 1 leaves room for
        // the terminator alone. Both the returned length and the cut text must agree with
        // LoadStringA.
        for (int size : {64, 6, 2, 1}) {
            // Starting from "x" shows up a call that returns 0 without writing the empty string.
            char mine[64] = "x", theirs[64] = "x";
            EXPECT_EQ(RDBLoadString_(nullptr, id, mine, size), LoadStringA(res, id, theirs, size))
                << id << "/" << size;
            EXPECT_STREQ(mine, theirs) << id << "/" << size;
        }
    }
    struct Case {
        UINT id;
        // An empty string and an id that is not found look the same to the caller: length 0 and an
        // empty buffer. The "junk" preset proves that the buffer was written in those cases too.
        const char* text;
    } cases[] = {{102, "Special"}, {103, ""}, {104, "Tab\there \"quoted\" A"}, {0, ""}, {999, ""}};
    for (const auto& c : cases) {
        char buffer[64] = "junk";
        EXPECT_EQ(RDBLoadString_(nullptr, c.id, buffer, 64), int(strlen(c.text))) << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
}

TEST(BuiltDatabase, BitmapsArePixelEqualToTheWindowsBranch) {
    EXPORT(RDBLoadBitmap);
    // The bitmaps' ids are their bit depths, so one number selects both the bitmap and the label
    // in the message.
    for (UINT bits : {1u, 4u, 8u, 24u}) {
        HBITMAP mine = RDBLoadBitmap_(nullptr, bits);
        HBITMAP theirs = LoadBitmapA(lib().resources, MAKEINTRESOURCEA(bits));
        expectSamePixels(mine, theirs, std::to_string(bits) + " bpp");
        DeleteObject(mine);
        DeleteObject(theirs);
    }
    // Bitmap 25 was taken from a .res file, so it is compared with resource 24 of the DLL rather
    // than with one of its own number.
    HBITMAP fromRes = RDBLoadBitmap_(nullptr, 25);
    HBITMAP theirs = LoadBitmapA(lib().resources, MAKEINTRESOURCEA(24));
    expectSamePixels(fromRes, theirs, "res payload");
    DeleteObject(fromRes);
    DeleteObject(theirs);
    EXPECT_EQ(RDBLoadBitmap_(nullptr, 2), nullptr);
}

TEST(BuiltDatabase, IconsArePixelEqualToTheirFilesAndFollowTheChoiceRule) {
    EXPORT(RDBLoadIcon);
    struct Case {
        UINT id;
        const char* file;
        int size;
    } cases[] = {{1, "icon1.ico", 16},   {4, "icon4.ico", 16},       {8, "icon8.ico", 16},
                 {24, "icon24.ico", 32}, {40, "choice_big.ico", 32}, {41, "choice_small.ico", 16}};
    for (const auto& c : cases) {
        HICON mine = RDBLoadIcon_(nullptr, c.id);
        // Zero sizes without LR_DEFAULTSIZE load the image at its own size; scaling to the
        // system's icon size would spoil the pixel comparison.
        HICON theirs =
            HICON(LoadImageA(nullptr, e2ePath(c.file).c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
        expectSameIcon(mine, theirs, c.file);
        ICONINFO info{};
        // The null test is needed because expectSameIcon returns here even when its ASSERT on the
        // icon failed.
        if (mine && GetIconInfo(mine, &info)) {
            BITMAP mask{};
            GetObjectA(info.hbmMask, sizeof(mask), &mask);
            // The width tells which image was chosen: 32 for icon 40 and 16 for icon 41.
            EXPECT_EQ(mask.bmWidth, c.size) << c.file;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        DestroyIcon(mine);
        DestroyIcon(theirs);
    }
    EXPECT_EQ(RDBLoadIcon_(nullptr, 2), nullptr);
}

// Every control of a dialog: class, id, text and style, in order.
struct Control {
    std::string className, text;
    int id;
    LONG style;
    // Compares all four members, which lets whole vectors of controls be compared with one
    // EXPECT_EQ.
    bool operator==(const Control&) const = default;
};

// Walks the direct children only, in window order, so two dialogs compare equal only if their
// controls also come in the same order. Class names and texts are cut at 63 characters.
std::vector<Control> controls(HWND dialog) {
    std::vector<Control> out;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = "", text[64] = "";
        GetClassNameA(child, className, 64);
        GetWindowTextA(child, text, 64);
        out.push_back({className, text, GetDlgCtrlID(child), GetWindowLongA(child, GWL_STYLE)});
    }
    return out;
}

TEST(BuiltDatabase, DialogsMatchCreateDialogParamFromEveryExport) {
    EXPORT(RDBCreateDialog);
    EXPORT(RDBCreateDialogParam);
    EXPORT(RDBCreateDialogParamEx);
    EXPORT(RDBDialogBox);
    EXPORT(RDBDialogBoxParam);
    EXPORT(RDBDialogBoxParamEx);
    // The reference is made by Windows itself from the DLL's own template, and the exports'
    // dialogs are held against it.
    HWND reference =
        CreateDialogParamA(lib().resources, MAKEINTRESOURCEA(30), nullptr, quietProc, 0);
    ASSERT_NE(reference, nullptr);
    auto expected = controls(reference);
    // Guards the comparisons below: two dialogs without controls would also be equal.
    ASSERT_EQ(expected.size(), 6u);
    HWND made[] = {RDBCreateDialog_(nullptr, 30, nullptr, quietProc),
                   RDBCreateDialogParam_(nullptr, 30, nullptr, quietProc, 7),
                   RDBCreateDialogParamEx_(nullptr, lib().resources, 30, nullptr, quietProc, 7)};
    for (HWND dialog : made) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(controls(dialog), expected);
        DestroyWindow(dialog);
    }
    DestroyWindow(reference);
    // The modal exports have to hand back the dialog's result, here 42.
    EXPECT_EQ(RDBDialogBox_(nullptr, 30, nullptr, endWith42), 42);
    EXPECT_EQ(RDBDialogBoxParam_(nullptr, 30, nullptr, endWith42, 1), 42);
    EXPECT_EQ(RDBDialogBoxParamEx_(nullptr, nullptr, 30, nullptr, endWith42, 1), 42);
    // For an id with no dialog the modal form returns -1 and the modeless form null, as
    // DialogBoxParam and CreateDialogParam do on failure.
    EXPECT_EQ(RDBDialogBox_(nullptr, 32, nullptr, endWith42), -1);
    EXPECT_EQ(RDBCreateDialog_(nullptr, 32, nullptr, quietProc), nullptr);
}

TEST(BuiltDatabase, IconControlsAndRadioButtons) {
    EXPORT(RDBCreateDialog);
    EXPORT(RDBCheckRadioButton);
    EXPORT(RDBGetCheckedRadioButtonIndex);
    HWND icons = RDBCreateDialog_(nullptr, 31, nullptr, quietProc);
    ASSERT_NE(icons, nullptr);
    // STM_GETICON returns the control's icon handle, or 0 when it has none.
    EXPECT_NE(SendDlgItemMessageA(icons, 301, STM_GETICON, 0, 0), 0) << "text 12 shows icon 12";
    EXPECT_EQ(SendDlgItemMessageA(icons, 302, STM_GETICON, 0, 0), 0) << "no text, no icon";
    DestroyWindow(icons);

    HWND dialog = RDBCreateDialog_(nullptr, 30, nullptr, quietProc);
    ASSERT_NE(dialog, nullptr);
    const int ids[] = {201, 202, 203, 999};
    // Nothing is checked yet, so the index is -1. The count of 3 leaves the last id, 999, out of
    // the search.
    EXPECT_EQ(RDBGetCheckedRadioButtonIndex_(dialog, 3, ids), -1);
    // The order 0, 2, 1 moves the mark both forwards and backwards. After each pick the other two
    // buttons must be clear, which shows that the old mark was removed.
    for (int pick : {0, 2, 1}) {
        RDBCheckRadioButton_(dialog, 4, ids, ids[pick]);
        EXPECT_EQ(RDBGetCheckedRadioButtonIndex_(dialog, 4, ids), pick);
        for (int i = 0; i < 3; ++i) {
            // BST_CHECKED is 1 and BST_UNCHECKED is 0, so the comparison converts straight to the
            // expected state.
            EXPECT_EQ(IsDlgButtonChecked(dialog, ids[i]), UINT(i == pick)) << pick << "/" << i;
        }
    }
    DestroyWindow(dialog);
}

TEST(BuiltDatabase, AcceleratorsMatchTheWindowsBranch) {
    EXPORT(RDBLoadAccelerators);
    HACCEL mine = RDBLoadAccelerators_(nullptr, 10);
    HACCEL theirs = LoadAcceleratorsA(lib().resources, MAKEINTRESOURCEA(10));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    // Room for 8 entries where 3 are expected, so a table with too many shows in the count instead
    // of being cut to fit.
    ACCEL a[8]{}, b[8]{};
    int count = CopyAcceleratorTableA(mine, a, 8);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(CopyAcceleratorTableA(theirs, b, 8), count);
    for (int i = 0; i < count; ++i) {
        // Compared member by member, since ACCEL has a padding byte after fVirt that a memory
        // comparison would include.
        EXPECT_EQ(a[i].fVirt, b[i].fVirt) << i;
        EXPECT_EQ(a[i].key, b[i].key) << i;
        EXPECT_EQ(a[i].cmd, b[i].cmd) << i;
    }
    DestroyAcceleratorTable(mine);
    DestroyAcceleratorTable(theirs);
}

// A menu's structure as GetMenuItemInfoA reports it, popups nested in brackets.
std::string menuShape(HMENU menu) {
    std::string out;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[64] = "";
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        // Set afresh for each item, because GetMenuItemInfoA overwrites cch with the length of the
        // text it found.
        info.cch = sizeof(text);
        if (!GetMenuItemInfoA(menu, UINT(i), TRUE, &info)) {
            // The question mark keeps a failed query from looking like a shorter menu.
            return out + "?";
        }
        out += "{" + std::string(text) + " t" + std::to_string(info.fType) + " s" +
               std::to_string(info.fState);
        if (info.hSubMenu) {
            out += " [" + menuShape(info.hSubMenu) + "]";
        } else {
            out += " #" + std::to_string(info.wID);
        }
        out += "}";
    }
    return out;
}

TEST(BuiltDatabase, MenusMatchTheWindowsBranchAndFollowTheTarget) {
    EXPORT(RDBLoadMenu);
    HMENU mine = RDBLoadMenu_(nullptr, 20);
    HMENU theirs = LoadMenuA(lib().resources, MAKEINTRESOURCEA(20));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    std::string shape = menuShape(theirs);
    // Shows that the reference really was read; otherwise two empty shapes would count as a match.
    EXPECT_NE(shape.find("Recent"), std::string::npos) << shape;
    EXPECT_EQ(menuShape(mine), shape);
    DestroyMenu(mine);
    DestroyMenu(theirs);

    HMENU variant = RDBLoadMenu_(nullptr, 21);
    ASSERT_NE(variant, nullptr);
    // A prefix test: the menu has to start with the popup "Chosen" holding the single item
    // "Variant" with id 2, and whatever follows is not compared.
    EXPECT_EQ(menuShape(variant).rfind("{Chosen t0 s0 [{Variant t0 s0 #2}]}", 0), 0u)
        << menuShape(variant);
    DestroyMenu(variant);
    EXPECT_EQ(RDBLoadMenu_(nullptr, 22), nullptr);
}

TEST(BuiltDatabase, ValuesInBothBranches) {
    EXPORT(RDBLoadValue);
    HMODULE res = lib().resources;
    // The last argument is the default. 258 differs from it, so the value must really have been
    // found.
    EXPECT_EQ(RDBLoadValue_(nullptr, 1, 5), 258u);
    EXPECT_EQ(RDBLoadValue_(nullptr, 1, 5), RDBLoadValue_(res, 1, 5));
    // A value too short to read yields the default 5, from the database and from the DLL's
    // resources alike.
    EXPECT_EQ(RDBLoadValue_(nullptr, 2, 5), 5u) << "a 2-byte value is missing";
    EXPECT_EQ(RDBLoadValue_(res, 2, 5), 5u);
    EXPECT_EQ(RDBLoadValue_(nullptr, 3, 5), 258u);
    EXPECT_EQ(RDBLoadValue_(nullptr, 4, 5), 2u) << "the rule (5, 7, 0) beats (0, 0, 0)";
    EXPECT_EQ(RDBLoadValue_(nullptr, 9, 77), 77u);
}

TEST(BuiltDatabase, RawKindsComeBackAsStored) {
    EXPORT(RDBLock);
    EXPORT(RDBUnlock);
    // Type 10 is RT_RCDATA. Resource 7 of the DLL supplies the bytes expected from item 7 of class
    // 39.
    HRSRC found = FindResourceA(lib().resources, MAKEINTRESOURCEA(7), MAKEINTRESOURCEA(10));
    ASSERT_NE(found, nullptr);
    auto* rcdata = static_cast<const uint8_t*>(LockResource(LoadResource(lib().resources, found)));
    Bytes gif(rcdata, rcdata + SizeofResource(lib().resources, found));
    struct Case {
        UINT classId, id;
        Bytes bytes;
    } cases[] = {
        {33, 1, {0xDE, 0xAD, 0xBE, 0xEF}},
        {34, 1, readFile(e2ePath("plain.bin"))},
        {36, 1, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        {37, 1, {'s', 'c', 'h', 'e', 'm', 'e', 0}},
        {39, 7, gif},
    };
    for (const auto& c : cases) {
        RDBHANDLE handle = nullptr;
        DWORD size = 0;
        auto* data = static_cast<const uint8_t*>(RDBLock_(c.classId, c.id, &size, &handle));
        ASSERT_NE(data, nullptr) << c.classId;
        // The bytes are compared before the unlock, while the lock still holds them. Each
        // successful lock is paired with one unlock.
        EXPECT_EQ(Bytes(data, data + size), c.bytes) << c.classId;
        RDBUnlock_(handle);
        handle = nullptr;
        // The size pointer is optional: a lock with null in its place must succeed as well.
        EXPECT_NE(RDBLock_(c.classId, c.id, nullptr, &handle), nullptr) << c.classId;
        RDBUnlock_(handle);
    }
    RDBHANDLE handle = nullptr;
    // A failed lock returns null and leaves the handle null, so there is nothing to unlock.
    EXPECT_EQ(RDBLock_(33, 2, nullptr, &handle), nullptr);
    EXPECT_EQ(handle, nullptr);
}

// The builder run as its own program: its exit code and what it printed.
struct BuilderRun {
    DWORD exitCode = 0;
    std::string output;
};

BuilderRun runBuilder(const std::string& description, const std::string& output) {
    BuilderRun run;
    // Each path is quoted, so a folder with spaces in its name remains one argument.
    run.exitCode = testsupport::RunProcess("\"" + windowsPath(RESDBBUILD_EXE) + "\" \"" +
                                               description + "\" \"" + output + "\"",
                                           &run.output);
    return run;
}

TEST(Builder, EveryErrorPrintsFileAndLineExitsWithOneAndLeavesNoOutput) {
    std::string folder = freshFolder("rdb");
    std::string res = windowsPath(std::string(E2E_DIR) + "/e2e_resources.res");
    // Forty bytes of 01 make both sizes of the first entry 0x01010101, far more than the file
    // holds, so the reader rejects it as malformed.
    writeFile(folder + "\\broken.res", std::string(40, '\x01'));
    struct Case {
        std::string text;
        int line;
    } cases[] = {
        {"string 1 \"a\"\n# note\nstring 1 \"b\"\n", 3},
        {"string 1 \"a\"\nstring 0 \"b\"\n", 2},
        {"\nsound 1 \"a\"\n", 2},
        {"string 1 blob \"a\"\n", 1},
        {"string 5 \"x\"\ngif 1 file \"missing.bin\"\n", 2},
        {"gif 1 res \"broken.res\" 10 7\n", 1},
        {"gif 1 res \"" + res + "\" 10 99\n", 1},
        {"string 1 \"a\"\nstring 2\n\nstring 3 \"c\"\n", 2},
        {"target 1 2\nstring 1 \"a\"\ntarget 3 4\n", 3},
        {"menu 1 menu\nitem 1 \"a\"\n", 1},
    };
    std::string description = folder + "\\bad.rdbdesc", output = folder + "\\bad.rdb";
    for (const auto& c : cases) {
        writeFile(description, c.text);
        // An output from before is put in place each time, so its absence afterwards shows that
        // the failed run removed it and did not merely write nothing.
        writeFile(output, "an earlier database");
        BuilderRun run = runBuilder(description, output);
        EXPECT_EQ(run.exitCode, 1u) << c.text;
        std::string where = description + ":" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(run.output.rfind(where, 0), 0u) << c.text << " printed: " << run.output;
        EXPECT_FALSE(fileExists(output)) << c.text;
    }

    // A kit error while writing: the output's folder does not exist.
    writeFile(description, "string 1 \"a\"\n");
    std::string nowhere = folder + "\\missing\\out.rdb";
    BuilderRun run = runBuilder(description, nowhere);
    EXPECT_EQ(run.exitCode, 1u);
    // No line of the description is at fault, so the line number is 0.
    EXPECT_EQ(run.output.rfind(description + ":0: database error ", 0), 0u) << run.output;
    EXPECT_FALSE(fileExists(nowhere));

    // An output whose name under construction would pass the kit's 255-character limit is
    // refused rather than cut to another name; nothing is left in the folder (checked below).
    ASSERT_LT(folder.size(), 200u);
    // Folder, backslash, filler and ".rdb" add up to 1 + 250 + 4 = 255 characters, so the output's
    // own path is just at the limit.
    std::string longOutput = folder + "\\" + std::string(250 - folder.size(), 'n') + ".rdb";
    BuilderRun tooLong = runBuilder(description, longOutput);
    EXPECT_EQ(tooLong.exitCode, 1u);
    EXPECT_NE(tooLong.output.find("Path too long!"), std::string::npos) << tooLong.output;
    EXPECT_FALSE(fileExists(longOutput));

    // And a good description builds, leaving only its output behind.
    BuilderRun good = runBuilder(description, output);
    EXPECT_EQ(good.exitCode, 0u) << good.output;
    EXPECT_TRUE(fileExists(output));
    WIN32_FIND_DATAA found{};
    HANDLE walk = FindFirstFileA((folder + "\\*").c_str(), &found);
    std::vector<std::string> left;
    if (walk != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name != "." && name != "..") {
                left.push_back(name);
                // Files are deleted as they are listed, because RemoveDirectoryA takes only an
                // empty folder.
                DeleteFileA((folder + "\\" + name).c_str());
            }
        } while (FindNextFileA(walk, &found));
        FindClose(walk);
    }
    // The order of a folder listing depends on the file system, so the names are sorted before
    // they are compared.
    std::sort(left.begin(), left.end());
    // The folder served all the runs above, so a working file left by one of them would show up
    // here.
    EXPECT_EQ(left, (std::vector<std::string>{"bad.rdb", "bad.rdbdesc", "broken.res"}));
    RemoveDirectoryA(folder.c_str());
}

} // namespace
