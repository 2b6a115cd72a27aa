// The main-text, hyperlink, paragraph, column and character exports over documents built with
// real items.
#include "property_exports_fixture.h"

#include <cstring>

namespace {

using MainTextTest = PropertyExportsTest;

TEST_F(MainTextTest, CharactersGoInAndComeOut) {
    ASSERT_EQ(foSetMainText(handle, "one\rtwo"), 0);
    EXPECT_EQ(foGetMainTextLength(handle), 7);
    char buffer[16];
    ASSERT_EQ(foGetMainText(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "one\rtwo");
    ASSERT_EQ(foGetMainText(handle, buffer, 4), 0);
    EXPECT_STREQ(buffer, "one");
    ASSERT_EQ(foSetMainTextSelectionRange(handle, 3, 3), 0);
    ASSERT_EQ(foInsertMainText(handle, "xyz", 2), 0);
    ASSERT_EQ(foInsertMainText(handle, "!", 0), 0);
    ASSERT_EQ(foGetMainText(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "onexy!\rtwo");
}

TEST_F(MainTextTest, SelectionToMinusOneReachesTheEnd) {
    ASSERT_EQ(foSetMainText(handle, "0123456789"), 0);
    ASSERT_EQ(foSetMainTextSelectionRange(handle, 5, -1), 0);
    int32_t start = -1, end = -1;
    ASSERT_EQ(foGetMainTextSelectionRange(handle, &start, &end), 0);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 10);
}

TEST_F(MainTextTest, AnchoringNeedsCharacters) {
    EXPECT_EQ(foCanAnchorToMainText(handle), 0);
    ASSERT_EQ(foSetMainText(handle, "a"), 0);
    EXPECT_EQ(foCanAnchorToMainText(handle), 1);
}

TEST_F(MainTextTest, EditingExportsChangeNothingWhenReadOnlyOrEditingIsOff) {
    ASSERT_EQ(foSetMainText(handle, "keep"), 0);
    SetReadOnly(true);
    EXPECT_EQ(foInsertMainText(handle, "more", 0), 0x8480);
    EXPECT_EQ(foSetMainText(handle, "gone"), 0x8480);
    SetReadOnly(false);
    handle->editingOff = 1;
    EXPECT_EQ(foInsertMainText(handle, "more", 0), 0x8480);
    handle->editingOff = 0;
    EXPECT_EQ(foGetMainTextLength(handle), 4);
}

TEST_F(MainTextTest, LinesCountFromZero) {
    ASSERT_EQ(foSetMainText(handle, "first\rsecond\rthird"), 0);
    const int32_t lines = foGetMainTextLineCount(handle);
    ASSERT_EQ(lines, 3);
    EXPECT_EQ(foGetLineFromChar(handle, 0), 0);
    EXPECT_EQ(foGetLineFromChar(handle, 7), 1);
    EXPECT_EQ(foGetLineIndex(handle, 1), 6);
    EXPECT_EQ(foGetLineIndex(handle, 2), 13);
    EXPECT_EQ(foGetLineLength(handle, 8), 7); // "second" and its break

    char line[32] = {};
    const uint16_t size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    ASSERT_EQ(foGetLine(handle, 2, line), 0);
    EXPECT_STREQ(line, "third");

    // The current line is the caret's; lines outside the text are refused.
    ASSERT_EQ(foSetMainTextSelectionRange(handle, 8, 8), 0);
    EXPECT_EQ(foGetLineIndex(handle, -1), 6);
    EXPECT_EQ(foGetLineIndex(handle, -2), -1);
    EXPECT_EQ(foGetLineIndex(handle, lines), -1);
}

TEST_F(MainTextTest, LineBeyondTheTextIsAnEmptyString) {
    ASSERT_EQ(foSetMainText(handle, "only\rtwo"), 0);
    char line[16];
    std::memset(line, 'x', sizeof line);
    const uint16_t size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    EXPECT_EQ(foGetLine(handle, static_cast<uint32_t>(foGetMainTextLineCount(handle)), line), 0);
    EXPECT_STREQ(line, "");
}

TEST_F(MainTextTest, LineCopyStaysInsideTheCallersBuffer) {
    ASSERT_EQ(foSetMainText(handle, "abcdefghij"), 0);
    char line[8];
    std::memset(line, 'x', sizeof line);
    const uint16_t size = 5;
    std::memcpy(line, &size, sizeof size);
    ASSERT_EQ(foGetLine(handle, 0, line), 0);
    EXPECT_STREQ(line, "abcd");
    EXPECT_EQ(line[5], 'x');
}

TEST_F(MainTextTest, HandleWithoutDocumentFailsEachFamilyItsWay) {
    EXPECT_EQ(foSetMainText(nullptr, "x"), 0x747E);
    EXPECT_EQ(foGetMainTextLength(nullptr), 0);
    EXPECT_EQ(foGetMainTextLineCount(nullptr), 1);
    EXPECT_EQ(foGetLineIndex(nullptr, 0), 0);
    EXPECT_EQ(foCanAnchorToMainText(nullptr), 0);
}

} // namespace
