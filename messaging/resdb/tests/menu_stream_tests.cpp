// The stored menu stream: structure, short entries, nesting limits and corrupt texts.
#include "rdb_menu_stream.h"
#include "rdb_win_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the 4 bytes that start each entry, kind then size, low byte first: a size of 500 is
// stored as F4 01.
void header(Bytes& b, uint16_t kind, uint16_t size) {
    b.insert(b.end(), {uint8_t(kind), uint8_t(kind >> 8), uint8_t(size), uint8_t(size >> 8)});
}
void entry(Bytes& b, uint16_t kind, uint32_t id, uint32_t flags, const std::string& text,
           int size = -1) {
    // The size counts what follows the header: 4 bytes of ID, 4 of flags, the text and its NUL.
    // "Open" therefore gives 9 + 4 = 13, and an empty text gives 9, the smallest full entry.
    header(b, kind, uint16_t(size >= 0 ? size : int(9 + text.size())));
    for (uint32_t v : {id, flags}) {
        b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(0);
}

// The first entry of kind 1 opens the bar itself and does not appear among the decoded entries.
// "File" is a popup inside it, kind 2 adds plain items, and the two headers of kind 3 close "File"
// and then the bar.
Bytes fileMenu() {
    Bytes b;
    entry(b, 1, 0, 0, "");
    entry(b, 1, 0, 0x10, "File");
    entry(b, 2, 100, 0, "Open");
    entry(b, 2, 101, 0, "Exit");
    header(b, 3, 0);
    header(b, 3, 0);
    return b;
}

TEST(MenuStream, BarWithOnePopupOfTwoItems) {
    auto bar = decodeMenuStream(fileMenu());
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->entries.size(), 1u);
    const auto& file = bar->entries[0];
    EXPECT_TRUE(file.popup);
    EXPECT_EQ(file.text, "File");
    ASSERT_NE(file.submenu, nullptr);
    ASSERT_EQ(file.submenu->entries.size(), 2u);
    EXPECT_EQ(file.submenu->entries[1].id, 101u);

    // The same bytes now go through the Windows conversion, so the decoded tree and the real menu
    // are held to one shape.
    HMENU menu = rdbMakeMenu(fileMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    HMENU sub = GetSubMenu(menu, 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(GetMenuItemCount(sub), 2);
    EXPECT_EQ(GetMenuItemID(sub, 0), 100u);
    char text[16] = "";
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    // On input cch is the buffer's capacity; cbSize and fMask must be set before the call as well.
    // TRUE below makes 1 a position rather than a command ID.
    info.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(sub, 1, TRUE, &info));
    EXPECT_STREQ(text, "Exit");
    DestroyMenu(menu);
}

// A size of 8 cannot hold ID, flags and a NUL, which need 9. "File" stays in the bar without a
// submenu, and "Open", read before the fault, goes with the lost level. "After" then lands in the
// bar, so a single end header is enough.
TEST(MenuStream, ShortEntryAbandonsItsLevelOnly) {
    Bytes b;
    entry(b, 1, 0, 0, "");
    entry(b, 1, 0, 0x10, "File");
    entry(b, 2, 100, 0, "Open");
    header(b, 2, 8); // short: the File level is abandoned
    entry(b, 2, 102, 0, "After");
    header(b, 3, 0);
    auto bar = decodeMenuStream(b);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->entries.size(), 2u);
    EXPECT_EQ(bar->entries[0].submenu, nullptr);
    EXPECT_EQ(bar->entries[1].id, 102u);
}

TEST(MenuStream, KindZeroIsSkippedByItsHeaderAndUnsafeFlagsAreDropped) {
    Bytes b;
    entry(b, 1, 0, 0, "");
    // The size of 500 must be ignored. A reader that skipped that many bytes would run past the
    // item behind this header.
    header(b, 0, 500);
    // The flags add up to 0x11C, and decoding keeps 0x08 alone.
    entry(b, 2, 100, 0x10 | 0x04 | 0x100 | 0x08, "Item");
    header(b, 3, 0);
    auto bar = decodeMenuStream(b);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->entries.size(), 1u);
    EXPECT_EQ(bar->entries[0].flags, 0x08u);
}

TEST(MenuStream, TextWithoutNulIsMissingAndLaterBarsReplaceEarlier) {
    Bytes b = fileMenu();
    b.pop_back();
    Bytes cut;
    entry(cut, 1, 0, 0, "");
    // The header announces 12 bytes but 10 follow: ID, flags and two letters with no NUL. The bar
    // is never completed, so the decoder returns nothing and no menu is made.
    header(cut, 2, 12);
    cut.insert(cut.end(), {1, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'});
    EXPECT_FALSE(decodeMenuStream(cut));
    EXPECT_EQ(rdbMakeMenu(cut), nullptr);

    Bytes two;
    entry(two, 1, 0, 0, "");
    entry(two, 2, 1, 0, "First");
    header(two, 3, 0);
    // The first bar is closed by now, so this entry opens a new one although its kind is 2. Its
    // own text is not kept; the result holds "Second" and "Third", and "First" is gone.
    entry(two, 2, 0, 0, "");
    entry(two, 2, 2, 0, "Second");
    entry(two, 2, 3, 0, "Third");
    header(two, 3, 0);
    auto bar = decodeMenuStream(two);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->entries.size(), 2u);
    EXPECT_EQ(bar->entries[0].text, "Second");
}

TEST(MenuStream, NestingIsCutAt32Levels) {
    Bytes b;
    entry(b, 1, 0, 0, "");
    for (int i = 0; i < 40; ++i) {
        entry(b, 1, 0, 0x10, "Level" + std::to_string(i));
    }
    // 41 end headers match the bar and its 40 popups, so the stream is balanced and the depth
    // limit alone shortens the result.
    for (int i = 0; i < 41; ++i) {
        header(b, 3, 0);
    }
    auto bar = decodeMenuStream(b);
    ASSERT_TRUE(bar);
    EXPECT_EQ(menuDepth(*bar), kMaxMenuDepth);
    HMENU menu = rdbMakeMenu(b);
    EXPECT_NE(menu, nullptr);
    DestroyMenu(menu);
}

TEST(MenuStream, EveryTruncationDecodesWithoutFault) {
    Bytes full = fileMenu();
    // The stream has 13 + 3 * 17 + 2 * 4 = 72 bytes, so 73 prefixes are tried, from empty to
    // complete. A prefix may decode or not, but the bar can never hold more than "File".
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        auto bar = decodeMenuStream(std::span(full.data(), cut));
        if (bar) {
            EXPECT_LE(bar->entries.size(), 1u);
        }
    }
}

} // namespace
