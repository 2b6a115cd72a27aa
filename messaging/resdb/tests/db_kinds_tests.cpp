// Every item kind through the database branch, from a database written through the kit: each
// loader turns its kind's stored bytes into the Windows object, for items with their own bytes
// and items whose bytes a rule chooses, and the raw kinds come back through RDBLock.
#include "velores.h"

#include "rdb_state.h"
#include "rdb_test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds little-endian byte layouts by chained calls. Each append returns the same object, so a
// layout reads left to right in field order, and str() hands back a copy.
class Bytes {
public:
    // Keeps only the low byte of v. u16 and u32 rely on this: they pass shifted values down
    // without masking them first.
    Bytes& u8(uint32_t v) {
        fBytes.push_back(char(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    // Appends size() + 1 bytes, so the terminating NUL is stored too; "File" takes five bytes.
    Bytes& text(const std::string& s) {
        fBytes.append(s.c_str(), s.size() + 1);
        return *this;
    }
    // Widens each character to 16 bits. The cast through uint8_t stops a char above 0x7F from
    // being sign-extended.
    Bytes& wide(const std::string& s) {
        for (char c : s)
            u16(uint8_t(c));
        return u16(0);
    }
    // Pads relative to the start of this buffer, so it gives the right offsets only when the
    // layout starts at byte 0.
    Bytes& align4() {
        while (fBytes.size() % 4)
            u8(0);
        return *this;
    }
    std::string str() const { return fBytes; }

private:
    std::string fBytes;
};

// Each row is one 32-bit word, the DIB row alignment, which covers widths up to 32 pixels. An 8 by
// 2 bitmap takes 40 header bytes, 8 palette bytes and 8 pixel bytes, 56 in all.
std::string Dib1bpp(int32_t width, int32_t height) {
    Bytes b;
    b.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(1).u32(0).u32(0);
    b.u32(0).u32(0).u32(0).u32(0);
    b.u32(0x000000).u32(0xFFFFFF);
    for (int32_t row = 0; row < height; ++row)
        b.u32(row % 2 ? 0x55555555 : 0xAAAAAAAA);
    return b.str();
}

std::string Icon16() {
    Bytes b;
    b.u16(0).u16(1).u16(1);
    // The image starts at 22, after the 6-byte directory and this 16-byte entry. Its length is 40
    // + 8 + 64 + 64 = 176: header, palette and two masks of 16 four-byte rows.
    b.u8(16).u8(16).u8(2).u8(0).u16(1).u16(1).u32(176).u32(22);
    // The header height is 32 for a 16-pixel icon because it counts the colour rows and the mask
    // rows together.
    b.u32(40).u32(16).u32(32).u16(1).u16(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    b.u32(0x000000).u32(0xFFFFFF);
    for (int row = 0; row < 16; ++row)
        b.u32(0x0000FFFF);
    for (int row = 0; row < 16; ++row)
        b.u32(0);
    return b.str();
}

// The second field of a record counts the bytes after it: two 32-bit fields plus the text with its
// NUL. "Open" gives 4 + 4 + 5 = 13, the empty text 9. The two closing records end the popup and
// then the menu itself.
std::string Menu() {
    Bytes b;
    b.u16(2).u16(9).u32(0).u32(0).text("");
    b.u16(1).u16(13).u32(0).u32(MF_POPUP).text("File");
    b.u16(2).u16(13).u32(100).u32(0).text("Open");
    b.u16(2).u16(13).u32(101).u32(0).text("Save");
    b.u16(3).u16(0);
    b.u16(3).u16(0);
    return b.str();
}

std::string Accelerators() {
    Bytes b;
    b.u32(2);
    // Each entry is six bytes: flags, a padding byte, key, command. The count in front must agree
    // with the number of entries.
    b.u8(FVIRTKEY | FCONTROL).u8(0).u16('O').u16(100);
    b.u8(FVIRTKEY).u8(0).u16(VK_F5).u16(101);
    return b.str();
}

// A dialog with a button and an "_KezRDB_Icon" control whose text is iconText.
std::string Dialog(const std::string& iconText) {
    Bytes b;
    // The style lacks DS_SETFONT, so no font fields may follow the empty menu, class and title.
    // The header is then 24 bytes and the first control starts aligned.
    b.u32(WS_POPUP).u32(0).u16(2).u16(0).u16(0).u16(100).u16(60).u16(0).u16(0).u16(0);
    b.align4();
    b.u32(WS_CHILD | WS_VISIBLE).u32(0).u16(4).u16(4).u16(40).u16(14).u16(1);
    b.u16(0xFFFF).u16(0x0080).wide("OK").u16(0);
    b.align4();
    b.u32(WS_CHILD | WS_VISIBLE | SS_ICON).u32(0).u16(50).u16(4).u16(20).u16(20).u16(2);
    b.wide("_KezRDB_Icon").wide(iconText).u16(0);
    return b.str();
}

// Ends the modal dialog while it initialises, so the test needs no user input. The result 42
// cannot be confused with the failure value -1.
INT_PTR CALLBACK EndWith42(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK Quiet(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// Item id 1 holds its bytes; item id 2 reaches them through a rule (after a rejected one).
std::vector<RdbItemSpec> Both(int32_t cls, const std::string& bytes) {
    // Both ids must yield the same bytes, so the tests can run one set of expectations over ids 1
    // and 2. If the first rule were taken, the loader would see "rejected" instead.
    return {{cls, 1, true, bytes, {}},
            {cls, 2, false, "", {{5, 5, 5, "rejected"}, {0, 0, 0, bytes}}}};
}

class DatabaseKinds : public ::testing::Test {
protected:
    // Order matters: the file is written and checked as a whole before it is opened. A failed
    // ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        rdbSetInstance(GetModuleHandleA(nullptr));
        std::vector<RdbItemSpec> items;
        auto add = [&](std::vector<RdbItemSpec> more) {
            items.insert(items.end(), more.begin(), more.end());
        };
        add(Both(32, Dib1bpp(8, 2)));
        add(Both(35, Icon16()));
        add(Both(38, Menu()));
        add(Both(40, Dialog("12")));
        // The explicit length keeps the two zero bytes, which a plain literal would lose. The
        // value is 0x0102, or 258.
        add(Both(41, std::string("\x02\x01\x00\x00", 4)));
        add(Both(42, Accelerators()));
        for (int32_t raw : {33, 34, 36, 37, 39})
            add(Both(raw, "raw" + std::to_string(raw)));
        // The icon that the dialog text "12" refers to. Id 12 exists under class 35 alone, which
        // the test also uses to check that classes are kept apart.
        items.push_back({35, 12, true, Icon16(), {}});
        // Id 5 of each converted kind holds bytes that do not fit their layout.
        std::string dib16 = Dib1bpp(8, 2);
        // Offset 14 is the bit count. At 16 bits per pixel the 8 by 2 image needs 32 pixel bytes,
        // but only 16 bytes follow the header.
        dib16[14] = 16;
        std::string menu = Menu();
        menu.pop_back(); // the last text loses its NUL
        // Together with the byte above this removes 9 of 72 bytes: both closing records and the
        // NUL of "Save".
        menu.resize(menu.size() - 8);
        std::string accel = Accelerators();
        // The count now claims three entries while the bytes hold two.
        accel[0] = 3;
        std::string dialog = Dialog("12");
        // Cuts the final creation-data word, the text terminator and the "2", so the last text
        // runs off the end.
        dialog.resize(dialog.size() - 6);
        std::string icon = Icon16();
        icon.resize(icon.size() - 1);
        items.push_back({32, 5, true, dib16, {}});
        items.push_back({35, 5, true, icon, {}});
        items.push_back({38, 5, true, menu, {}});
        items.push_back({40, 5, true, dialog, {}});
        items.push_back({41, 5, true, std::string("\x01\x02\x03", 3), {}});
        items.push_back({42, 5, true, accel, {}});
        items.push_back({31, 5, true, "no terminator", {}});
        items.push_back({40, 3, true, Dialog(""), {}});
        path = scratch.path("kinds.rdb");
        ASSERT_TRUE(RdbWriteKitDatabase(path, {}, items));
        EXPECT_EQ(CheckWholeDatabase(RdbReadFile(path), RdbCheckedLayouts()).error, "");
        ASSERT_EQ(RDBOpen(path.c_str()), 1);
    }
    void TearDown() override { RDBClose(); }

    RdbScratch scratch;
    std::string path;
};

TEST_F(DatabaseKinds, EveryLoaderBuildsItsObject) {
    for (UINT id : {1u, 2u}) {
        SCOPED_TRACE(id);
        HBITMAP bitmap = RDBLoadBitmap(nullptr, id);
        ASSERT_NE(bitmap, nullptr);
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 8);
        EXPECT_EQ(info.bmHeight, 2);
        DeleteObject(bitmap);

        HICON icon = RDBLoadIcon(nullptr, id);
        ASSERT_NE(icon, nullptr);
        ICONINFO iconInfo{};
        ASSERT_TRUE(GetIconInfo(icon, &iconInfo));
        BITMAP mask{};
        // Only the width is checked, since Windows may return a monochrome icon as one
        // double-height mask without a colour bitmap. GetIconInfo creates these bitmaps for the
        // caller, who must delete them.
        GetObjectA(iconInfo.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, 16);
        DeleteObject(iconInfo.hbmMask);
        if (iconInfo.hbmColor)
            DeleteObject(iconInfo.hbmColor);
        DestroyIcon(icon);

        HMENU menu = RDBLoadMenu(nullptr, id);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(GetMenuItemCount(menu), 1);
        HMENU file = GetSubMenu(menu, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(GetMenuItemCount(file), 2);
        EXPECT_EQ(GetMenuItemID(file, 1), 101u);
        // Destroys the submenu as well, so file needs no call of its own.
        DestroyMenu(menu);

        EXPECT_EQ(RDBLoadValue(nullptr, id, 9), 258u);

        HACCEL accel = RDBLoadAccelerators(nullptr, id);
        ASSERT_NE(accel, nullptr);
        // Room for four entries, so a loader that produced more than two would show up in the
        // count.
        ACCEL table[4]{};
        ASSERT_EQ(CopyAcceleratorTableA(accel, table, 4), 2);
        EXPECT_EQ(table[0].key, 'O');
        EXPECT_EQ(table[1].cmd, 101);
        DestroyAcceleratorTable(accel);

        EXPECT_EQ(RDBDialogBox(nullptr, id, nullptr, EndWith42), 42);
        EXPECT_EQ(RDBDialogBoxParam(nullptr, id, nullptr, EndWith42, 7), 42);
        EXPECT_EQ(
            RDBDialogBoxParamEx(nullptr, GetModuleHandleA(nullptr), id, nullptr, EndWith42, 7), 42);
        // The list is built before the first pass, so all three modeless dialogs exist at the same
        // time.
        for (HWND dialog :
             {RDBCreateDialog(nullptr, id, nullptr, Quiet),
              RDBCreateDialogParam(nullptr, id, nullptr, Quiet, 3),
              RDBCreateDialogParamEx(nullptr, GetModuleHandleA(nullptr), id, nullptr, Quiet, 3)}) {
            ASSERT_NE(dialog, nullptr);
            EXPECT_NE(GetDlgItem(dialog, 1), nullptr);
            HWND iconControl = GetDlgItem(dialog, 2);
            ASSERT_NE(iconControl, nullptr);
            EXPECT_NE(SendMessageA(iconControl, STM_GETICON, 0, 0), 0);
            DestroyWindow(dialog);
        }
        for (UINT raw : {33u, 34u, 36u, 37u, 39u}) {
            RDBHANDLE handle = nullptr;
            DWORD size = 0;
            auto* data = static_cast<const char*>(RDBLock(raw, id, &size, &handle));
            ASSERT_NE(data, nullptr);
            // The stored text has no terminator, so the comparison depends on the reported size.
            // The bytes are read before the handle is unlocked.
            EXPECT_EQ(std::string(data, size), "raw" + std::to_string(raw));
            RDBUnlock(handle);
        }
    }
    // An icon control without text shows no icon.
    HWND dialog = RDBCreateDialog(nullptr, 3, nullptr, Quiet);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 2), STM_GETICON, 0, 0), 0);
    DestroyWindow(dialog);
    // Bytes that do not fit their layout are a missing resource.
    EXPECT_EQ(RDBLoadBitmap(nullptr, 5), nullptr);
    EXPECT_EQ(RDBLoadIcon(nullptr, 5), nullptr);
    EXPECT_EQ(RDBLoadMenu(nullptr, 5), nullptr);
    EXPECT_EQ(RDBCreateDialog(nullptr, 5, nullptr, Quiet), nullptr);
    EXPECT_EQ(RDBDialogBox(nullptr, 5, nullptr, EndWith42), -1);
    // A failed value lookup answers the caller's default, here 9.
    EXPECT_EQ(RDBLoadValue(nullptr, 5, 9), 9u);
    EXPECT_EQ(RDBLoadAccelerators(nullptr, 5), nullptr);
    // Starts non-empty to prove that a failed load still writes an empty string.
    char buffer[32] = "junk";
    EXPECT_EQ(RDBLoadString(nullptr, 5, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // Each kind is found only under its own class.
    EXPECT_EQ(RDBLoadValue(nullptr, 12, 9), 9u);
    EXPECT_EQ(RDBLoadIcon(nullptr, 3), nullptr);
}

} // namespace
