// Dialog templates are walked before user32 sees them.
#include "rdb_dialog_check.h"
#include "rdb_win_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first, the order in which Windows reads template words. The casts drop
// higher bits, so callers may pass wider values.
void w16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void w32(Bytes& b, uint32_t v) {
    w16(b, v & 0xFFFF);
    w16(b, v >> 16);
}
void wide(Bytes& b, const std::string& s) {
    for (char c : s) {
        w16(b, uint8_t(c));
    }
    w16(b, 0);
}

// A plain template with a font and the given buttons (class by ordinal 0x0080).
Bytes plainTemplate(const std::vector<std::pair<uint16_t, std::string>>& buttons) {
    // DS_SETFONT obliges the template to carry a point size and face name after the title.
    Bytes b;
    w32(b, WS_POPUP | WS_CAPTION | DS_SETFONT);
    w32(b, 0);
    w16(b, uint16_t(buttons.size()));
    for (int i = 0; i < 4; ++i) {
        w16(b, 10);
    }
    w16(b, 0);          // no menu
    w16(b, 0);          // default class
    wide(b, "Checked"); // title
    w16(b, 8);
    wide(b, "MS Shell Dlg");
    for (const auto& [id, text] : buttons) {
        // Each control must start on a 4-byte boundary. Padding goes before a control and not
        // after the last one, so the template ends with its last meaningful byte.
        while (b.size() % 4) {
            b.push_back(0);
        }
        w32(b, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON);
        w32(b, 0);
        for (int i = 0; i < 4; ++i) {
            w16(b, 5);
        }
        w16(b, id);
        w16(b, 0xFFFF);
        w16(b, 0x0080);
        wide(b, text);
        w16(b, 0);
    }
    return b;
}

INT_PTR CALLBACK endWith42(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 42);
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

TEST(DialogCheck, WholeTemplatePassesAndEveryTruncationFails) {
    Bytes t = plainTemplate({{201, "One"}, {202, "Two"}});
    RdbDialogShape shape;
    ASSERT_TRUE(checkDialogTemplate(t, &shape));
    EXPECT_EQ(shape.itemCount, 2);
    // The header takes 66 bytes, padded to 68, and each button takes 32, so the walk must end at
    // 68 + 32 + 32 = 132.
    EXPECT_EQ(shape.end, t.size());
    // Covers each length from 0 to one byte short. The dialog call must also answer -1, where a
    // dialog that did start would answer 42.
    for (size_t cut = 0; cut < t.size(); ++cut) {
        EXPECT_FALSE(checkDialogTemplate(std::span(t.data(), cut))) << cut;
        EXPECT_EQ(rdbDialogBoxFrom(std::span(t.data(), cut), nullptr, nullptr, endWith42, 0), -1);
    }
}

TEST(DialogCheck, ExtendedTemplateIsWalked) {
    Bytes b;
    // Version 1 followed by 0xFFFF marks the extended form. Here the help id and extended style
    // come before the style, unlike in the plain template.
    w16(b, 1);
    w16(b, 0xFFFF);
    w32(b, 0);
    w32(b, 0);
    w32(b, WS_POPUP | DS_SETFONT);
    w16(b, 1);
    for (int i = 0; i < 4; ++i) {
        w16(b, 10);
    }
    w16(b, 0);
    w16(b, 0);
    wide(b, "Ex");
    w16(b, 8);
    // The extended font block adds weight, italic and character set between the point size and the
    // face name.
    w16(b, 400);
    b.push_back(0);
    b.push_back(1);
    wide(b, "MS Shell Dlg");
    while (b.size() % 4) {
        b.push_back(0);
    }
    w32(b, 0);
    w32(b, 0);
    w32(b, WS_CHILD);
    for (int i = 0; i < 4; ++i) {
        w16(b, 5);
    }
    // Control ids are 32 bits wide in the extended form, against 16 in the plain one.
    w32(b, 300);
    w16(b, 0xFFFF);
    w16(b, 0x0082);
    wide(b, "Label");
    // Counts the creation-data bytes that follow. Dropping the last byte of the template leaves
    // one of the two, so the shortened span must be rejected.
    w16(b, 2);
    w16(b, 0xABCD);
    RdbDialogShape shape;
    ASSERT_TRUE(checkDialogTemplate(b, &shape));
    EXPECT_TRUE(shape.extended);
    EXPECT_EQ(shape.end, b.size());
    EXPECT_FALSE(checkDialogTemplate(std::span(b.data(), b.size() - 1)));
    HWND dialog = rdbCreateDialogFrom(b, nullptr, nullptr, quietProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetDlgItem(dialog, 300), nullptr);
    DestroyWindow(dialog);
}

TEST(DialogCheck, CheckedTemplatesReachUser32) {
    Bytes t = plainTemplate({{201, "One"}, {202, "Two"}, {203, "Three"}});
    HWND dialog = rdbCreateDialogFrom(t, nullptr, nullptr, quietProc, 0);
    ASSERT_NE(dialog, nullptr);
    char text[16] = "";
    // Reads back the last of three controls, which shows that Windows parsed the controls before
    // it correctly too.
    GetDlgItemTextA(dialog, 203, text, sizeof text);
    EXPECT_STREQ(text, "Three");
    DestroyWindow(dialog);
    // Odd start address: the copy handed to Windows is aligned.
    Bytes shifted(1, 0);
    // One byte in front moves the template to an odd address while its contents and length stay
    // the same.
    shifted.insert(shifted.end(), t.begin(), t.end());
    EXPECT_EQ(
        rdbDialogBoxFrom(std::span(shifted.data() + 1, t.size()), nullptr, nullptr, endWith42, 0),
        42);
}

} // namespace
