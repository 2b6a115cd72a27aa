// The engine cursor tables, the cursor guard and the status record.
#include "engine_cursors.h"
#include "engine_module.h"
#include "folioeng.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

// With a null module, LoadCursorA answers the system's own shared cursor, so repeated calls for
// one id give the same handle. That is what lets the tests compare cursors with ==, and why none
// of them destroys a handle.
HCURSOR System(LPCSTR id) {
    return LoadCursorA(nullptr, id);
}

// The host's cursor table is process-wide: each test leaves it empty.
class CursorTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (uint32_t i = 1; i <= 11; ++i)
            foSetCursor(i, nullptr);
    }
    HCURSOR mine = System(IDC_HAND);
};

TEST_F(CursorTest, TheHostReplacesOnlyTheFirstEleven) {
    EXPECT_EQ(foSetCursor(12, mine), 0x4481);
    EXPECT_EQ(foSetCursor(0, mine), 0x4481);
    EXPECT_EQ(EngineCursorTable(12), System(IDC_SIZENWSE));
    EXPECT_EQ(foGetCursor(12), nullptr);

    ASSERT_EQ(foSetCursor(4, mine), 0);
    EXPECT_EQ(foGetCursor(4), mine);
    EXPECT_EQ(EngineCursorTable(4), mine);
    EXPECT_EQ(EngineCursorTable(5), System(IDC_CROSS));
    EXPECT_EQ(EngineCursorTable(10), System(IDC_CROSS));
    ASSERT_EQ(foSetCursor(4, nullptr), 0);
    EXPECT_EQ(EngineCursorTable(4), System(IDC_CROSS));
}

// The low sixteen bits choose the entry: 65537 is 0x10001 and becomes 1, 65536 becomes 0. Entry 0
// does not exist, and 16 lies past the last default, 15, so both answer null.
TEST_F(CursorTest, TheIndexIsSixteenBits) {
    ASSERT_EQ(foSetCursor(65537, mine), 0);
    EXPECT_EQ(foGetCursor(1), mine);
    EXPECT_EQ(foGetCursor(65537), mine);
    EXPECT_EQ(EngineCursorTable(65537), mine);
    EXPECT_EQ(EngineCursorTable(65536), nullptr);
    EXPECT_EQ(EngineCursorTable(16), nullptr);
}

TEST_F(CursorTest, TheDefaultTable) {
    const struct {
        uint32_t index;
        LPCSTR id;
    } cases[] = {{1, IDC_ARROW},     {2, IDC_IBEAM},  {3, IDC_SIZEALL}, {4, IDC_CROSS},
                 {6, IDC_ARROW},     {9, IDC_NO},     {11, IDC_CROSS},  {13, IDC_SIZENS},
                 {14, IDC_SIZENESW}, {15, IDC_SIZEWE}};
    for (const auto& c : cases)
        EXPECT_EQ(EngineCursorTable(c.index), System(c.id)) << c.index;
}

// The size of a cursor's image; a monochrome cursor's mask holds both masks, one above the
// other.
SIZE CursorSize(HCURSOR cursor) {
    ICONINFO info{};
    if (!GetIconInfo(cursor, &info))
        return {0, 0};
    // GetIconInfo creates both bitmaps for the caller, who has to delete them; hence the two
    // DeleteObject calls below.
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    // Only a monochrome cursor comes without a colour bitmap. Its mask is twice the image's
    // height, so a mask 64 rows high means a cursor of 32.
    const bool mono = info.hbmColor == nullptr;
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    return {mask.bmWidth, mono ? mask.bmHeight / 2 : mask.bmHeight};
}

TEST_F(CursorTest, BothDropCursorsComeFromTheModule) {
    for (uint32_t index : {7u, 8u}) {
        HCURSOR cursor = EngineCursorTable(index);
        ASSERT_NE(cursor, nullptr) << index;
        const SIZE size = CursorSize(cursor);
        EXPECT_EQ(size.cx, 32);
        EXPECT_EQ(size.cy, 32);
    }
    EXPECT_NE(EngineCursorTable(7), EngineCursorTable(8));
}

TEST_F(CursorTest, AnOwningGuardSparesTheSharedCursor) {
    HCURSOR shared = EngineCursorTable(7);
    ASSERT_NE(shared, nullptr);
    HCURSOR before = SetCursor(System(IDC_ARROW));
    {
        VqCursorUser user("OBJECT_DROP", GetEngineModule());
        EXPECT_NE(GetCursor(), System(IDC_ARROW));
    }
    EXPECT_EQ(GetCursor(), System(IDC_ARROW));
    // CursorSize answers 0 when GetIconInfo fails, so 32 here shows that the handle in entry 7
    // outlived the guard.
    EXPECT_EQ(CursorSize(EngineCursorTable(7)).cx, 32);
    EXPECT_THROW(VqCursorUser("NO_SUCH_CURSOR", GetEngineModule()), VqException);
    SetCursor(before);
}

TEST(StatusRecord, ReadingCopiesAsMuchAsTheBufferSays) {
    StatusRecord record{};
    record.size = sizeof record;
    record.kind = 2;
    std::strcpy(record.text, "C:\\doc.fo");
    record.code = -10;
    ASSERT_EQ(SetStatusInfo(record), 0);

    struct Case {
        uint32_t size, copied;
    };
    // Each case gives the caller's size and the bytes expected back: 400 is cut to the record's
    // 272, while 8 gets just the first 8.
    for (const Case c : {Case{8, 8}, Case{400, 272}, Case{272, 272}, Case{0, 0}}) {
        std::vector<uint8_t> buffer(400, 0xAB);
        // The call reads the buffer's capacity from its first four bytes, then overwrites them
        // with the record's when it copies.
        std::memcpy(buffer.data(), &c.size, 4);
        ASSERT_EQ(foGetStatusInfo(buffer.data()), 0);
        EXPECT_EQ(std::memcmp(buffer.data(), &record, c.copied), 0) << c.size;
        // With size 0 nothing is copied and byte 0 still belongs to the caller's size, so there is
        // no 0xAB to look for.
        if (c.copied >= 4) {
            EXPECT_EQ(buffer[c.copied], 0xAB) << c.size;
        }
    }
    EXPECT_EQ(foGetStatusInfo(nullptr), 0x747E);
    EXPECT_EQ(foQueryType(), 0);
}

} // namespace
