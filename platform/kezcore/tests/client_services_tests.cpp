// The client database, profile texts, paths, the stand-in service's packets, brackets and
// console, and delivery on demand.
#include "bitmap_records.h"
#include "child_process.h"
#include "core_log.h"
#include "kezcore.h"
#include "progress_forms.h"
#include "record_store.h"
#include "heap_failure.h"
#include "service_link.h"
#include "service_console.h"
#include "service_packets.h"
#include "session_services.h"
#include "tag_memory.h"
#include "test_support.h"
#include "transfer_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace kezcore_test;

namespace {

// The serial is shared by every name and counts up for the whole run, so two calls with the same
// name, such as the two "thumb" folders below, get different folders.
std::string FreshFolder(const std::string& name) {
    static int serial;
    const std::string folder = TempFolder() + "\\" + name + std::to_string(++serial);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Byte i is seed + i * 7 modulo 256, so seed 1 gives 1, 8, 15. Since 7 is odd the pattern repeats
// only after 256 bytes, and two different seeds differ at every position, so a shifted or mixed-up
// record fails the comparison.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Reads a whole record by passing no buffer, then copies it out and frees the block under the tag
// it was asked for with. A missing record and a record of length 0 both come back empty; tests
// that must tell them apart ask IDB_Exists.
std::vector<uint8_t> Get(uint32_t id) {
    uint16_t length = 0;
    void* block = IDB_Get(1, id, nullptr, &length, "dbtest");
    if (block == nullptr)
        return {};
    const auto* first = static_cast<const uint8_t*>(block);
    std::vector<uint8_t> bytes(first, first + length);
    TagFree("dbtest", block);
    return bytes;
}

// Gives each test a folder of its own with database 1 open in it. Tests change records through the
// library's calls, then call Restart, which runs DatabaseInit on the same folder again, and
// compare what comes back with what was put.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartLibraryOnce();
        folder_ = FreshFolder("db");
        ASSERT_TRUE(DatabaseInit(folder_.c_str()));
    }
    void TearDown() override {
        // Runs after each test, so the state a test leaves behind is checked too, even where the
        // test has no such check itself. It must come before the directory is changed, while the
        // test's database is still the current one.
        EXPECT_TRUE(kezcore::ClientDatabase(1)->CheckInvariants());
        kezcore::SetDatabaseDirectory(std::string());
    }
    // An ASSERT in a helper leaves only the helper: after a failed restart the failure is
    // recorded, but the calling test goes on.
    void Restart() { ASSERT_TRUE(DatabaseInit(folder_.c_str())); }
    std::string File() const { return folder_ + "\\client1.idb"; }

    std::string folder_;
};

TEST_F(DatabaseTest, RecordsSurviveARestartUpToTheLargestLength) {
    const auto small = Bytes(16, 1);
    // 65535 is the most a 16-bit length can say.
    const auto large = Bytes(65535, 9);
    ASSERT_TRUE(IDB_Put(1, 0x1400010B, small.data(), 16, 0, 0));
    ASSERT_TRUE(IDB_Put(1, 7, large.data(), 65535, 0, 0));
    // No data with length 0 is a valid, empty record. The same null pointer with length 4 is
    // refused further down, and id 9 must then not exist.
    ASSERT_TRUE(IDB_Put(1, 8, nullptr, 0, 0, 0));
    const auto replaced = Bytes(20, 3);
    ASSERT_TRUE(IDB_Put(1, 0x1400010B, replaced.data(), 20, 0, 0));
    EXPECT_FALSE(IDB_Put(1, 9, nullptr, 4, 0, 0));
    // Nothing has opened a database with handle 2 in this test, so the put has nowhere to go.
    EXPECT_FALSE(IDB_Put(2, 9, small.data(), 4, 0, 0));
    Restart();
    EXPECT_EQ(Get(0x1400010B), replaced);
    EXPECT_EQ(Get(7), large);
    EXPECT_TRUE(IDB_Exists(1, 8));
    EXPECT_FALSE(IDB_Exists(1, 9));
    EXPECT_FALSE(IDB_Exists(2, 7));
    // Starts at 5 so that the 0 expected afterwards must have been written by the failed call.
    uint16_t length = 5;
    EXPECT_EQ(IDB_Get(1, 9, nullptr, &length, "dbtest"), nullptr);
    EXPECT_EQ(length, 0);
    // Record 7 exists, but without a length to fill in the caller could not know the size of the
    // block, and the answer is null.
    EXPECT_EQ(IDB_Get(1, 7, nullptr, nullptr, "dbtest"), nullptr);
}

TEST_F(DatabaseTest, ABufferGetsACutCopyAndANullBufferATaggedBlock) {
    const auto record = Bytes(100, 5);
    ASSERT_TRUE(IDB_Put(1, 42, record.data(), 100, 0, 0));
    uint8_t buffer[40] = {};
    // The length works both ways: on entry it is the room in the buffer, on return the number of
    // bytes copied, here 40 of the record's 100.
    uint16_t length = sizeof buffer;
    EXPECT_EQ(IDB_Get(1, 42, buffer, &length, nullptr), buffer);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 40),
              std::vector<uint8_t>(record.begin(), record.begin() + 40));

    const size_t live = kezcore::LiveTagBlocks();
    // With a null buffer the incoming length sets no limit: 0 goes in and the block still holds
    // all 100 bytes.
    length = 0;
    void* block = IDB_Get(1, 42, nullptr, &length, "foDBID");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(kezcore::LiveTagBlocks(), live + 1);
    // The mark is taken just before the free, so any line the library logs about a wrong tag or
    // block would show up in the last check.
    const size_t mark = LogLineCount();
    TagFree("foDBID", block);
    EXPECT_EQ(kezcore::LiveTagBlocks(), live);
    EXPECT_TRUE(LogLinesSince(mark, "KEZCORE").empty());
}

// Every record length around the inline size and every buffer size around the record's: the
// copy holds min(length, buffer) bytes and nothing past them is written.
TEST_F(DatabaseTest, CutCopiesOfEveryShortLengthWriteNothingPastTheBuffer) {
    for (uint16_t size = 0; size <= 40; ++size) {
        const auto record = Bytes(size, static_cast<uint8_t>(size));
        ASSERT_TRUE(IDB_Put(1, 1000 + size, record.data(), size, 0, 0));
    }
    for (uint16_t size = 0; size <= 40; ++size) {
        // For size 0 the second entry is -1 and is skipped. Size 16 gives 0, 15, 16, 17 and 64: no
        // room, one byte short, exact, one to spare and plenty.
        for (int capacity : {0, size - 1, int(size), size + 1, 64}) {
            if (capacity < 0)
                continue;
            SCOPED_TRACE(std::to_string(size) + " bytes into " + std::to_string(capacity));
            // 8 guard bytes, room for the largest capacity of 64, and 8 guard bytes again make 80.
            uint8_t buffer[80];
            std::memset(buffer, 0xA5, sizeof buffer);
            uint16_t length = static_cast<uint16_t>(capacity);
            // The caller's own pointer comes back even when the capacity or the record is 0 bytes
            // long; null would mean there is no such record.
            ASSERT_EQ(IDB_Get(1, 1000 + size, buffer + 8, &length, nullptr), buffer + 8);
            const uint16_t expected = std::min<uint16_t>(size, static_cast<uint16_t>(capacity));
            ASSERT_EQ(length, expected);
            const auto record = Bytes(size, static_cast<uint8_t>(size));
            EXPECT_TRUE(std::equal(record.begin(), record.begin() + expected, buffer + 8));
            EXPECT_TRUE(std::all_of(buffer, buffer + 8, [](uint8_t b) { return b == 0xA5; }));
            // The range starts after the copied bytes, not after the capacity, so unused room
            // inside the buffer must stay untouched as well.
            EXPECT_TRUE(std::all_of(buffer + 8 + expected, std::end(buffer),
                                    [](uint8_t b) { return b == 0xA5; }));
        }
    }
}

// Thousands of records, short ones kept inline and long ones apart, some deleted and some
// rewritten across the inline size, all come back after a restart, twice.
TEST_F(DatabaseTest, ManyShortAndLongRecordsSurviveARestart) {
    // 16 and 17 lie on the two sides of the limit that the rewriting below tests against; 0 is the
    // empty record and 400 is well past the limit.
    const size_t lengths[] = {0, 5, 16, 17, 400};
    std::vector<std::vector<uint8_t>> model(5000);
    for (uint32_t id = 0; id < model.size(); ++id) {
        model[id] = Bytes(lengths[id % 5], static_cast<uint8_t>(id));
        ASSERT_TRUE(
            IDB_Put(1, id * 977, model[id].data(), static_cast<uint16_t>(model[id].size()), 0, 0));
    }
    for (uint32_t id = 0; id < model.size(); id += 7) {
        ASSERT_TRUE(kezcore::ClientDatabase(1)->Remove(id * 977));
        model[id].clear();
        // One byte is a safe mark because no live record has length 1: the lengths used are 0, 5,
        // 16, 17 and 400, and 9 and 33 after rewriting.
        model[id].push_back(0xEE); // marks a deleted record
    }
    for (uint32_t id = 1; id < model.size(); id += 11) {
        // Some ids belong to both walks, such as 56, which is 7 * 8 and 1 + 11 * 5. Skipping them
        // keeps these records deleted.
        if (model[id].size() == 1 && model[id][0] == 0xEE)
            continue;
        // Each rewrite crosses the limit: id 1 grows from 5 to 33 bytes, id 12 from 16 to 33, and
        // id 23 shrinks from 17 to 9.
        model[id] = Bytes(model[id].size() > 16 ? 9 : 33, static_cast<uint8_t>(id + 1));
        ASSERT_TRUE(
            IDB_Put(1, id * 977, model[id].data(), static_cast<uint16_t>(model[id].size()), 0, 0));
    }
    // The second round reads the file as the first restart left it, so it also shows that opening
    // a database does not damage it.
    for (int restart = 0; restart < 2; ++restart) {
        Restart();
        ASSERT_TRUE(kezcore::ClientDatabase(1)->CheckInvariants());
        for (uint32_t id = 0; id < model.size(); ++id) {
            if (model[id].size() == 1 && model[id][0] == 0xEE)
                EXPECT_FALSE(IDB_Exists(1, id * 977)) << id;
            else
                EXPECT_EQ(Get(id * 977), model[id]) << id;
        }
    }
}

// A put whose memory is refused at any step answers 0 and leaves the old record, in memory and
// after a restart; the first one that gets its memory lands for good.
TEST_F(DatabaseTest, APutRefusedMemoryIsNotStoredNorReadBackAfterARestart) {
    // Both records are built before any failure is set up, so that only the put's own allocations
    // are counted.
    const auto old = Bytes(20, 1);
    const auto replacement = Bytes(300, 2);
    ASSERT_TRUE(IDB_Put(1, 77, old.data(), 20, 0, 0));
    int put = 0;
    // Each turn lets one more allocation through before the refused one. If a put needs n of them,
    // the first n turns fail and the next succeeds and ends the loop; 20 only stops a put that
    // never succeeds.
    for (long allowed = 0; put == 0 && allowed < 20; ++allowed) {
        SCOPED_TRACE(allowed);
        folio::FailHeapAllocation(uint64_t(allowed) + 1);
        put = IDB_Put(1, 77, replacement.data(), 300, 0, 0);
        // Nothing pending means the refusal was used up during the put. This must be read before
        // the next line clears it.
        const bool refused = folio::HeapFailurePending() == 0;
        // Cleared before the checks, which allocate memory themselves and would otherwise run into
        // a failure still waiting.
        folio::FailHeapAllocation(0);
        ASSERT_EQ(put != 0, !refused);
        EXPECT_EQ(Get(77), put != 0 ? replacement : old);
        Restart();
        // Compared once before and once after the restart: a put that answered 0 must not have
        // left its new record in the file either.
        EXPECT_EQ(Get(77), put != 0 ? replacement : old);
    }
    EXPECT_NE(put, 0);
}

TEST_F(DatabaseTest, AFileCutInsideARecordKeepsTheEarlierOnes) {
    for (uint32_t id = 1; id <= 3; ++id) {
        const auto bytes = Bytes(30, static_cast<uint8_t>(id));
        ASSERT_TRUE(IDB_Put(1, id, bytes.data(), 30, 0, 0));
    }
    // The file is opened below with share mode 0, which fails while another handle to it is open.
    kezcore::CloseDatabases();
    HANDLE file = CreateFileA(File().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    // Record 3 was put last and has 30 bytes of data, so taking 10 off the end cuts into it and
    // leaves records 1 and 2 whole.
    size.QuadPart -= 10;
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    const size_t mark = LogLineCount();
    Restart();
    EXPECT_EQ(LogLinesSince(mark, "DATABASE database 1: entry cut").size(), 1u);
    EXPECT_TRUE(IDB_Exists(1, 1));
    EXPECT_TRUE(IDB_Exists(1, 2));
    EXPECT_FALSE(IDB_Exists(1, 3));
    // Later records follow the good ones and survive.
    const auto bytes = Bytes(30, 4);
    // This record must start where the good entries end. Were it written behind the remains of
    // record 3, the next restart would stop at the cut again and lose it.
    ASSERT_TRUE(IDB_Put(1, 4, bytes.data(), 30, 0, 0));
    Restart();
    EXPECT_EQ(Get(4), bytes);
    EXPECT_TRUE(IDB_Exists(1, 2));

    // A file of something else is started afresh.
    kezcore::CloseDatabases();
    // Opening the stream empties the old file, and the temporary stream closes it at the end of
    // the statement, before Restart reads it.
    std::ofstream(File(), std::ios::binary) << "not a database";
    Restart();
    EXPECT_FALSE(IDB_Exists(1, 1));
}

// Notes each record and returns 1 to go on or 0 to stop. The push comes before the count, so the
// third call is the one that stops the walk.
int CollectIds(const IDB_RecordInfo* info, const void* data, void* context) {
    auto* seen = static_cast<std::vector<std::pair<uint32_t, uint16_t>>*>(context);
    seen->push_back({info->id, info->length});
    // Deleting during the walk is allowed: the walk goes on over the ids taken at its start.
    IDB_DeleteRecord(3, info->id + 1);
    return data != nullptr && seen->size() < 3 ? 1 : 0;
}

TEST_F(DatabaseTest, NumberedDatabasesKeepTheirRecordsApartAndSurviveARestart) {
    EXPECT_EQ(IDB_OpenDatabase(0x15000000, "Apps.Lst", 0), 0) << "no file, no create";
    EXPECT_FALSE(IDB_DatabaseExists(0x15000000, "Apps.Lst"));
    // Even with the create flag set, a name must be a plain file name: parent folders, drives,
    // slashes and the empty name are all refused.
    for (const char* bad : {"..\\x.lst", "c:x.lst", "a/b.lst", "", ".."})
        EXPECT_EQ(IDB_OpenDatabase(0x15000001, bad, 1), 0) << bad;
    const uint16_t apps = IDB_OpenDatabase(0x15000000, "Apps.Lst", 1);
    // Handle 1 is the client database, so numbered ones start at 2.
    ASSERT_GE(apps, 2);
    // Opening a database that is already open gives the same handle, not a second one on the same
    // file.
    EXPECT_EQ(IDB_OpenDatabase(0x15000000, "Apps.Lst", 1), apps);
    const uint16_t app = IDB_OpenDatabase(0x15000009, "APP7.LST", 1);
    ASSERT_GE(app, 2);
    ASSERT_NE(app, apps);
    EXPECT_TRUE(IDB_DatabaseExists(0x15000000, "Apps.Lst"));
    const auto record = Bytes(2610, 4);
    ASSERT_TRUE(IDB_Put(apps, 7, record.data(), 2610, 0, 0));
    // Record id * 2 has length id, so the ids are 2, 4 to 12 with lengths 1 to 6. This lets the
    // walk below check the pairing of id and length.
    for (uint32_t id = 1; id <= 6; ++id)
        ASSERT_TRUE(IDB_Put(app, id * 2, record.data(), static_cast<uint16_t>(id), 0, 0));
    EXPECT_FALSE(IDB_Exists(1, 7));
    EXPECT_FALSE(IDB_Exists(app, 7));
    EXPECT_TRUE(IDB_DeleteRecord(app, 4));
    EXPECT_FALSE(IDB_DeleteRecord(app, 4));
    EXPECT_FALSE(IDB_Exists(app, 4));

    std::vector<std::pair<uint32_t, uint16_t>> seen;
    // The record at which the callback stopped is counted too. With id 4 deleted, the three are 2,
    // 6 and 8 with lengths 1, 3 and 4.
    EXPECT_EQ(IDB_EnumRecords(app, CollectIds, &seen), 3);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint16_t>>{{2, 1}, {6, 3}, {8, 4}}));

    EXPECT_TRUE(IDB_CloseDatabase(app));
    // A handle can be closed once, and the client database not at all through this call.
    EXPECT_FALSE(IDB_CloseDatabase(app));
    EXPECT_FALSE(IDB_CloseDatabase(1));
    EXPECT_FALSE(IDB_Exists(app, 2));
    Restart();
    // Create is 0 here, so a handle can only come from the file written before the restart.
    const uint16_t again = IDB_OpenDatabase(0x15000009, "APP7.LST", 0);
    ASSERT_GE(again, 2);
    EXPECT_TRUE(IDB_Exists(again, 2));
    EXPECT_FALSE(IDB_Exists(again, 4)) << "a deletion survives the restart";
    EXPECT_TRUE(kezcore::ClientDatabase(again)->CheckInvariants());
}

TEST_F(DatabaseTest, DeletionKeepsEveryOtherRecordReachable) {
    const uint16_t handle = IDB_OpenDatabase(0x15000010, "del.lst", 1);
    ASSERT_GE(handle, 2);
    const auto bytes = Bytes(20, 1);
    // Multiples of 64 have six zero bits at the bottom, so a table that picked its slots by the
    // low bits alone would crowd them together. That makes removal the hard case, as records that
    // share a run of slots must stay findable.
    for (uint32_t id = 0; id < 500; ++id)
        ASSERT_TRUE(IDB_Put(handle, id * 64, bytes.data(), 20, 0, 0));
    for (uint32_t id = 0; id < 500; id += 3)
        ASSERT_TRUE(IDB_DeleteRecord(handle, id * 64));
    ASSERT_TRUE(kezcore::ClientDatabase(handle)->CheckInvariants());
    for (uint32_t id = 0; id < 500; ++id)
        EXPECT_EQ(IDB_Exists(handle, id * 64) != 0, id % 3 != 0) << id;
    IDB_CloseDatabase(handle);
}

TEST_F(DatabaseTest, FoldersAndRoom) {
    const std::string deep = folder_ + "\\one\\two\\three";
    EXPECT_FALSE(KezDirectoryExists(deep.c_str()));
    EXPECT_TRUE(KezCreateDirectory(deep.c_str()));
    EXPECT_TRUE(KezDirectoryExists(deep.c_str()));
    // A folder that already exists counts as success.
    EXPECT_TRUE(KezCreateDirectory(deep.c_str()));
    EXPECT_FALSE(KezDirectoryExists(File().c_str()));
    EXPECT_TRUE(KezDriveHasRoom(folder_.c_str(), 1));
    EXPECT_FALSE(KezDriveHasRoom(folder_.c_str(), UINT64_MAX));
    // A missing folder is refused even for a single byte.
    EXPECT_FALSE(KezDriveHasRoom((folder_ + "\\missing").c_str(), 1));
}

TEST_F(DatabaseTest, GlobalIdsStayUniqueAcrossRestarts) {
    std::vector<uint32_t> ids;
    for (int run = 0; run < 3; ++run) {
        for (int i = 0; i < 5; ++i)
            ids.push_back(IDB_GetGID());
        // The restart follows each batch of five, so a counter that fell back to its start would
        // repeat an id of the batch before.
        Restart();
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        for (size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(ids[i], ids[j]);
    }
}

// A BMP file of width x height at 24 bits, each byte the fill.
std::vector<uint8_t> BmpBytes(int32_t width, int32_t height, uint8_t fill) {
    BITMAPINFOHEADER header = {sizeof header, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // BMP rows are padded to a multiple of 4 bytes. For width 5, 15 + 3 = 18 is rounded down to
    // 16, and three rows take 48 bytes.
    const DWORD image = ((static_cast<DWORD>(width) * 3 + 3) & ~3u) * static_cast<DWORD>(height);
    const DWORD headers = sizeof(BITMAPFILEHEADER) + sizeof header;
    // 0x4D42 is "BM" as a little-endian number. The headers take 14 + 40 = 54 bytes, so the 5 x 3
    // file is 102 bytes long.
    BITMAPFILEHEADER file = {0x4D42, headers + image, 0, 0, headers};
    std::vector<uint8_t> bytes(file.bfSize, fill);
    std::memcpy(bytes.data(), &file, sizeof file);
    std::memcpy(bytes.data() + sizeof file, &header, sizeof header);
    return bytes;
}

TEST_F(DatabaseTest, BitmapRecordsComeFromStoredBmpFilesAndAreFreedOnce) {
    const auto bmp = BmpBytes(5, 3, 0x40);
    ASSERT_TRUE(IDB_Put(1, 40, bmp.data(), static_cast<uint16_t>(bmp.size()), 0, 0));
    int32_t status = 0;
    auto* record = reinterpret_cast<kezcore::BitmapRecord*>(kez::Send(1, 1, 309, &status, 32, 40));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(record->width, 5u);
    EXPECT_EQ(record->height, 3u);
    EXPECT_EQ(GetObjectType(record->bitmap), static_cast<DWORD>(OBJ_BITMAP));
    // Kept aside because the record must not be read after the next call; from then on its pointer
    // is passed only as a value.
    HBITMAP bitmap = record->bitmap;
    EXPECT_EQ(kez::Send(1, 1, 310, &status, 32, record), 1);
    // GetObjectType answers 0 for a handle that no longer names an object, which shows the bitmap
    // itself was deleted along with the record.
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(kez::Send(1, 1, 310, &status, 32, record), 0); // freed once only
    EXPECT_EQ(kez::Send(1, 1, 310, &status, 32, 0), 0);
    EXPECT_EQ(kez::Send(1, 1, 309, &status, 32, 41), 0); // no such record

    // Cut anywhere, the file gives no bitmap; damaged headers neither.
    for (size_t cut = 0; cut < bmp.size(); ++cut)
        EXPECT_EQ(kezcore::BitmapFromBmp(bmp.data(), cut), nullptr) << cut;
    // The offsets count from the start of the file. The info header begins at 14, after the file
    // header, which puts its width at 18, height at 22, bit count at 28 and compression at 30.
    const struct {
        const char* name;
        size_t at;
        uint32_t value;
    } damage[] = {
        {"magic", 0, 0x4D41}, {"bits offset", 10, 0xFFFFFFF0u}, {"header size", 14, 0x7FFFFFFF},
        {"width", 18, 0},     {"huge width", 18, 0x7FFFFFFF},   {"height", 22, 0},
        {"bit count", 28, 7}, {"compressed", 30, BI_RLE8},
    };
    for (const auto& d : damage) {
        auto bytes = bmp;
        // These two fields are 2 bytes wide. Four bytes written at the magic would also clear the
        // low half of the file size, and the refusal could then come from the wrong field. The
        // std::string makes this a comparison of text, not of pointers.
        const size_t width =
            d.name == std::string("magic") || d.name == std::string("bit count") ? 2 : 4;
        std::memcpy(bytes.data() + d.at, &d.value, width);
        EXPECT_EQ(kezcore::BitmapFromBmp(bytes.data(), bytes.size()), nullptr) << d.name;
    }
}

TEST(Delivery, ARequestedRecordLandsLaterOnTheInterfaceThread) {
    StartLibraryOnce();
    kezcore::SetDatabaseDirectory(FreshFolder("dod"));
    // Records for delivery are read from under the client directory, not from the fresh database
    // folder; the file is named by the id in eight hex digits.
    const std::string service = std::string(kezcore::ClientDirectory()) + "\\service";
    CreateDirectoryA(service.c_str(), nullptr);
    CreateDirectoryA((service + "\\records").c_str(), nullptr);
    const std::string file = service + "\\records\\0badf00d.rec";
    std::ofstream(file, std::ios::binary) << "delivered";
    const size_t mark = LogLineCount();
    // A true answer only means the request was taken: the second one gets it too, though it has no
    // file.
    EXPECT_TRUE(IDB_DodRequest(0x0BADF00D, 0x0BADF00D));
    EXPECT_TRUE(IDB_DodRequest(0x0BADF00E, 0x0BADF00E)); // no file: never delivered
    EXPECT_FALSE(IDB_Exists(1, 0x0BADF00D));             // not inside the call
    EXPECT_TRUE(PumpUntil([] { return IDB_Exists(1, 0x0BADF00D) != 0; }, 5000));
    const auto record = Get(0x0BADF00D);
    EXPECT_EQ(std::string(record.begin(), record.end()), "delivered");
    // Both requests are logged in the order they were made. More lines with this prefix may
    // follow, so only the first two are compared.
    const auto lines = LogLinesSince(mark, "DOD ");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "DOD 0badf00d");
    EXPECT_EQ(lines[1], "DOD 0badf00e");
    EXPECT_FALSE(IDB_Exists(1, 0x0BADF00E));
    // The client directory is shared with other tests, so the files put there are taken away
    // again, from the inside out, as only an empty folder can be removed.
    DeleteFileA(file.c_str());
    RemoveDirectoryA((service + "\\records").c_str());
    RemoveDirectoryA(service.c_str());
    kezcore::SetDatabaseDirectory(std::string());
}

TEST(ProfileText, WindowsSemanticsOnTheLibrarysFiles) {
    StartLibraryOnce();
    const std::string file = FreshFolder("profile") + "\\texts.ini";
    char buffer[64];
    // The file does not exist yet, so the default is copied. The result counts characters without
    // the closing null.
    EXPECT_EQ(KezGetPrivateProfileString("s", "k", "dflt", buffer, sizeof buffer, file.c_str()), 4);
    EXPECT_STREQ(buffer, "dflt");
    ASSERT_TRUE(KezWritePrivateProfileString("s", "alpha", "first value", file.c_str()));
    ASSERT_TRUE(KezWritePrivateProfileString("s", "beta", "2", file.c_str()));
    EXPECT_EQ(KezGetPrivateProfileString("s", "alpha", "", buffer, sizeof buffer, file.c_str()),
              11);
    EXPECT_STREQ(buffer, "first value");
    // Room for 6 bytes holds 5 characters and the null, and the result is the cut length.
    EXPECT_EQ(KezGetPrivateProfileString("s", "alpha", "", buffer, 6, file.c_str()), 5);
    EXPECT_STREQ(buffer, "first");
    // A null key lists the section's key names, each closed by a null, with one more at the end.
    // "alpha" and "beta" with their nulls make 11, the value returned; the string compared takes
    // in the last null and is 12 long.
    const int listed =
        KezGetPrivateProfileString("s", nullptr, "", buffer, sizeof buffer, file.c_str());
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(listed) + 1),
              std::string("alpha\0beta\0\0", 12));
    EXPECT_EQ(KezGetPrivateProfileString("s", "k", "", nullptr, 10, file.c_str()), 0);

    // A bare name and the client's own profile lie in the client directory.
    const std::string bare = std::string(kezcore::ClientDirectory()) + "\\kztest.ini";
    ASSERT_TRUE(KezWritePrivateProfileString("b", "k", "v", "kztest.ini"));
    EXPECT_EQ(GetPrivateProfileIntA("b", "k", 9, bare.c_str()), 0); // "v" is there, not 9
    char raw[8];
    GetPrivateProfileStringA("b", "k", "", raw, sizeof raw, bare.c_str());
    EXPECT_STREQ(raw, "v");
    DeleteFileA(bare.c_str());
    EXPECT_EQ(KezGetProfileInt("kztest", "missing", -5), -5);
}

TEST(ClientPaths, FilePathsInsideTheClientDirectory) {
    StartLibraryOnce();
    char buffer[MAX_PATH];
    ASSERT_TRUE(KezGetClientFilePath(buffer, "wkez.ini"));
    EXPECT_EQ(std::string(buffer), std::string(kezcore::ClientDirectory()) + "\\wkez.ini");
    // The name alone is already MAX_PATH long, so with any directory before it the path cannot
    // fit.
    const std::string tooLong(MAX_PATH, 'n');
    // Old text is put in first, so the empty string expected next must have been written by the
    // refused call.
    std::strcpy(buffer, "old");
    EXPECT_EQ(KezGetClientFilePath(buffer, tooLong.c_str()), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(KezGetClientFilePath(buffer, nullptr), 0);
    EXPECT_EQ(KezGetToolInfoValue(85), 0u); // no tool loaded here
}

// The arguments are taken by value because the call wants an array it can write to; their number
// is passed from the vector's size.
intptr_t SendOne(int id, int message, std::vector<intptr_t> args, int32_t* status) {
    return SendToolMessageV(1, id, message, status, static_cast<int>(args.size()), args.data());
}

TEST(ServicePackets, PacketsAreLoggedWhenSentAndDeadHandlesRefused) {
    StartLibraryOnce();
    const size_t mark = LogLineCount();
    int32_t status = 0;
    // Message 0 opens a packet and returns its handle. The 159 and 10 given here come back in the
    // log line as k159 and s10.
    const intptr_t packet = SendOne(4, 0, {0, 159, 10}, &status);
    EXPECT_EQ(status, 1);
    ASSERT_NE(packet, 0);
    EXPECT_EQ(SendOne(4, 6, {packet, ('f' << 8) | '1'}, &status), 1);
    // The value 0x102 in 4 bytes is logged high byte first as 14/0=00000102.
    EXPECT_EQ(SendOne(4, 2, {packet, 0x102, 4, 14, 0}, &status), 1);
    const uint8_t data[] = {0xAB, 0x01};
    EXPECT_EQ(SendOne(4, 1, {packet, reinterpret_cast<intptr_t>(data), 2, 3, 1}, &status), 1);
    EXPECT_EQ(SendOne(4, 4, {packet, 0x1234, 2}, &status), 1);
    EXPECT_EQ(SendOne(4, 4, {packet, 0x1234, 5}, &status), 0); // no such width
    EXPECT_EQ(kezcore::OpenPackets(), 1u);
    // Message 8 sends the packet and ends its handle, and only now is its line logged.
    EXPECT_EQ(SendOne(4, 8, {packet}, &status), 1);
    EXPECT_EQ(kezcore::OpenPackets(), 0u);
    EXPECT_EQ(SendOne(4, 2, {packet, 1, 4, 14, 0}, &status), 0);
    // The result is 0 but status stays 1, so callers must look at the result to learn that the
    // handle was dead.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(SendOne(4, 8, {0}, &status), 0);
    const auto lines = LogLinesSince(mark, "PACKET ");
    ASSERT_EQ(lines.size(), 4u);
    // The bad width came after the packet was begun, yet its line is first: errors are logged at
    // once, the packet itself when it is sent.
    EXPECT_EQ(lines[0], "PACKET error: number width 5");
    EXPECT_EQ(lines[1], "PACKET f1 k159 s10 14/0=00000102 3/1=AB01 =1234");
    EXPECT_NE(lines[2].find("error: message 2 for a dead packet"), std::string::npos);
    EXPECT_NE(lines[3].find("error: message 8 for a dead packet"), std::string::npos);
}

TEST(ProgressForms, EachTemplateGetsAFormAndEveryCallIsLogged) {
    StartLibraryOnce();
    const size_t mark = LogLineCount();
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 1, 288, &status, 2097393, 1, "Installing game.zip", 40), 1);
    EXPECT_EQ(status, 1);
    // A null text is accepted and logged as an empty one, and -1 is logged as given.
    EXPECT_EQ(kez::Send(1, 1, 288, &status, 2097393, 2, nullptr, -1), 1);
    EXPECT_EQ(kez::Send(1, 1, 288, &status, 2656592, 2, "Now unzipping a.exe", 0), 1);
    EXPECT_EQ(kez::Send(1, 1, 288, &status, 2656592, 3, "bad line", 0), 0);
    EXPECT_NE(kezcore::ProgressFormWindow(2097393), nullptr);
    EXPECT_NE(kezcore::ProgressFormWindow(2097393), kezcore::ProgressFormWindow(2656592));
    char title[64] = {};
    GetWindowTextA(static_cast<HWND>(kezcore::ProgressFormWindow(2097393)), title, sizeof title);
    EXPECT_STREQ(title, "Progress 2097393");
    EXPECT_EQ(kez::Send(1, 1, 288, &status, 2101776, 1, "a.zip has been transferred.", 100), 1);
    // This form has a title of its own, while the first one above was named after its number.
    GetWindowTextA(static_cast<HWND>(kezcore::ProgressFormWindow(2101776)), title, sizeof title);
    EXPECT_STREQ(title, "File Transfer Status");
    EXPECT_EQ(LogLinesSince(mark, "PROGRESS"),
              (std::vector<std::string>{"PROGRESS 2097393 1 40 Installing game.zip",
                                        "PROGRESS 2097393 2 -1 ",
                                        "PROGRESS 2656592 2 0 Now unzipping a.exe",
                                        "PROGRESS 2101776 1 100 a.zip has been transferred."}));
}

TEST(ServicePackets, BracketsAndModalMarksAreLogged) {
    StartLibraryOnce();
    const size_t mark = LogLineCount();
    int32_t status = 0;
    // Opens a group, marks it, closes it and closes once more with none open, which is logged as
    // an error.
    for (int message : {0, 2, 1, 1})
        SendOne(0, message, {}, &status);
    SendOne(35, 9, {0}, &status);
    EXPECT_EQ(status, 1);
    SendOne(35, 9, {1}, &status);
    const auto groups = LogLinesSince(mark, "GROUP ");
    EXPECT_EQ(groups, (std::vector<std::string>{"GROUP +", "GROUP 2", "GROUP -",
                                                "GROUP error: - without +"}));
    EXPECT_EQ(LogLinesSince(mark, "MODAL "), (std::vector<std::string>{"MODAL 0", "MODAL 1"}));
}

// A global because the callback is a plain function that gets nothing but its value.
intptr_t g_rawValue;
void RawSent(intptr_t value) {
    g_rawValue = value;
}

// Stands in for the file dialog: the title is handed back as the chosen path, and a null title
// acts as a cancelled dialog.
int ChooseFixed(HWND, const char* title, char* path) {
    std::strcpy(path, title != nullptr ? title : "");
    return title != nullptr ? 1 : 0;
}

// Sets status to 1 just for a packet coded "9F" whose second argument, the payload's length, is 3.
// The code is the two characters in the message's low 16 bits, the first one higher.
intptr_t TakePacket(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = (message & 0xFFFF) == (('9' << 8) | 'F') && args[1] == 3 ? 1 : 0;
    return 0;
}

TEST(TransferServices, SpeedRawPacketsChooserThumbnailsAndConsolePackets) {
    StartLibraryOnce();
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 34, 17, &status), 28800);
    EXPECT_EQ(status, 1);

    const size_t mark = LogLineCount();
    const uint8_t raw[] = {'t', 'k', 0, 1};
    // Reset before the send, so that a callback run inside the call would be seen by the next
    // check.
    g_rawValue = 0;
    EXPECT_EQ(kez::Send(1, 35, 6, &status, raw, 4, RawSent, 77), 1);
    EXPECT_EQ(g_rawValue, 0) << "the callback is posted";
    EXPECT_TRUE(PumpUntil([] { return g_rawValue == 77; }));
    std::vector<uint8_t> big(600, 0xAB);
    EXPECT_EQ(kez::Send(1, 35, 6, &status, big.data(), 600, 0, 0), 1);
    const auto lines = LogLinesSince(mark, "RAW ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "RAW 746B0001");
    std::string shown;
    // Of the 600 bytes the log shows the first 480 and then the number left out, 600 - 480 = 120.
    for (int i = 0; i < 480; ++i)
        shown += "AB";
    EXPECT_EQ(lines[1], "RAW " + shown + " +120");

    const kezcore::FileChooserSeam chooser = {ChooseFixed};
    kezcore::SetFileChooser(&chooser);
    char path[MAX_PATH] = "x";
    EXPECT_EQ(kez::Send(1, 8, 64, &status, path, "C:\\chosen.txt"), 1);
    EXPECT_STREQ(path, "C:\\chosen.txt");
    EXPECT_EQ(kez::Send(1, 8, 64, &status, path, 0), 0);
    // The replacement is taken out before its table goes out of scope and before another test
    // could meet it.
    kezcore::SetFileChooser(nullptr);

    // A 200 × 100 picture becomes 64 × 32, 24 bits; anything else is no thumbnail.
    const std::string bmp = FreshFolder("thumb") + "\\wide.bmp";
    {
        BITMAPINFOHEADER header = {sizeof header, 200, 100, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // 200 * 3 = 600 is a multiple of 4, so the rows need no padding.
        const DWORD image = 200 * 3 * 100;
        BITMAPFILEHEADER file = {0x4D42, sizeof file + sizeof header + image, 0, 0,
                                 sizeof file + sizeof header};
        // The stream lives in a block of its own so that it is closed, and the whole picture
        // written, before the library opens the file.
        std::ofstream out(bmp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof file);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out << std::string(image, '\x40');
    }
    auto* thumb = reinterpret_cast<uint8_t*>(kez::Send(1, 1, 290, &status, bmp.c_str(), 517, "HH"));
    ASSERT_NE(thumb, nullptr);
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER header;
    // Copied out of the byte block instead of read through a cast pointer, since the second header
    // starts at offset 14 and need not be aligned.
    std::memcpy(&file, thumb, sizeof file);
    std::memcpy(&header, thumb + sizeof file, sizeof header);
    EXPECT_EQ(file.bfType, 0x4D42);
    // The longer side is brought to 64 and the other keeps the proportion: 100 * 64 / 200 = 32.
    // Rows of 192 bytes need no padding, so the file is 54 + 6144 = 6198 bytes.
    EXPECT_EQ(header.biWidth, 64);
    EXPECT_EQ(header.biHeight, 32);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(file.bfSize, sizeof file + sizeof header + 64 * 3 * 32);
    // A picture of one colour keeps that colour at any scale, so the first pixel byte can be
    // compared exactly.
    EXPECT_EQ(thumb[file.bfOffBits], 0x40);
    // The thumbnail belongs to the caller, who frees it under this tag.
    TagFree("thumb", thumb);
    const std::string text = FreshFolder("thumb") + "\\not.bmp";
    std::ofstream(text, std::ios::binary) << std::string(100, 'x');
    // A file that is no picture gives 0 as its result, while status still says that the message
    // was handled.
    EXPECT_EQ(kez::Send(1, 1, 290, &status, text.c_str(), 517, "HH"), 0);
    EXPECT_EQ(status, 1);

    ASSERT_TRUE(RegisterToolHandler(4, 0xFF01, TakePacket, nullptr, 0));
    const size_t consoleMark = LogLineCount();
    // "hex:010203" is a payload of 3 bytes, so the handler takes the first packet; the second has
    // another code and ends with status 0.
    EXPECT_TRUE(kezcore::RunConsoleScript("packet 9F hex:010203\npacket 7F\n"));
    // A packet code has two characters. The third makes the command invalid, so the script fails
    // and no INPACKET line is added.
    EXPECT_FALSE(kezcore::RunConsoleScript("packet 9FF hex:01\n"));
    UnregisterToolHandler(4, 0xFF01, TakePacket);
    EXPECT_EQ(LogLinesSince(consoleMark, "INPACKET"),
              (std::vector<std::string>{"INPACKET 9F status 1", "INPACKET 7F status 0"}));
}

TEST(SessionServices, TheScreenNameKindIsRegisteredUntilTheConsoleSaysOtherwise) {
    StartLibraryOnce();
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 34, 18, &status), 0);
    EXPECT_EQ(status, 1);
    const size_t mark = LogLineCount();
    const struct {
        const char* line;
        intptr_t kind;
    } cases[] = {{"session guest", 1}, {"session new", 2}, {"session registered", 0}};
    // The last case puts the kind back to 0, which the refusals below and any later test rely on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(kezcore::RunConsoleScript(c.line));
        EXPECT_EQ(kez::Send(1, 34, 18, &status), c.kind);
    }
    EXPECT_EQ(LogLinesSince(mark, "SESSION "),
              (std::vector<std::string>{"SESSION guest", "SESSION new", "SESSION registered"}));
    EXPECT_FALSE(kezcore::RunConsoleScript("session admin"));
    EXPECT_FALSE(kezcore::RunConsoleScript("session"));
    // Neither refused command, the unknown kind nor the missing one, has changed the kind.
    EXPECT_EQ(kez::Send(1, 34, 18, &status), 0);
    // The clock text keeps the C library's layout; a null buffer gets nothing.
    char clock[kezcore::kClockTextSize] = {};
    // The C library's form, as in "Wed Jun 30 21:49:08 1993", has 24 characters without its line
    // end, with a blank at index 3 and the first colon at 13.
    EXPECT_EQ(kez::Send(1, 34, 19, &status, clock), 24);
    EXPECT_EQ(clock[3], ' ');
    EXPECT_EQ(clock[13], ':');
    EXPECT_EQ(kez::Send(1, 34, 19, &status, nullptr), 0);
    EXPECT_EQ(status, 1);
}

TEST(ServiceConsole, RefusedWhileOff) {
    StartLibraryOnce();
    HWND link = kezcore::ServiceLinkWindow(); // other test programs have links of their own
    ASSERT_NE(link, nullptr);
    // An array, not a pointer, so that sizeof gives the text's length with its closing null.
    const char script[] = "record 5 \"x\"";
    COPYDATASTRUCT data = {kezcore::kConsoleCode, sizeof script, const_cast<char*>(script)};
    const size_t mark = LogLineCount();
    EXPECT_EQ(SendMessageA(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
    EXPECT_EQ(LogLinesSince(mark, "CONSOLE refused").size(), 1u);
    data.dwData = 1; // another code is no script at all
    EXPECT_EQ(SendMessageA(link, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
}

} // namespace

namespace {

// Wine shows the Unix root as drive Z:, so an absolute build path only needs its slashes turned
// and the drive put in front.
std::string WinePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// Runs the fresh-process helper copied into folder as name; its exit code.
DWORD RunFresh(const std::string& folder, const std::string& name, const std::string& arguments) {
    const std::string target = folder + "\\" + name;
    if (!CopyFileA(WinePath(FRESH_PROCESS_EXE).c_str(), ("\\\\?\\" + target).c_str(), FALSE))
        return 0xFFFF;
    // Quoted so that a blank in the folder's path does not split the program name.
    std::string command = "\"" + target + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!testsupport::StartProcess(nullptr, command, FALSE, folder.c_str(), &startup, &process))
        return 0xFFFE;
    const DWORD code = testsupport::EndProcess(process, 60000);
    // Only after the process has ended, as Windows does not delete a program that is still
    // running.
    DeleteFileA(("\\\\?\\" + target).c_str());
    return code;
}

TEST(FreshProcess, FilesTagsAndReportsWorkBeforeInit) {
    const std::string folder = FreshFolder("fresh");
    EXPECT_EQ(RunFresh(folder, "fresh.exe", "early"), 0u);
    const auto lines = ReadLines(folder + "\\kezcore.log");
    // Looks for the whole line anywhere in the log, since other lines may stand around it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "REPORT 0 2 fresh report 7"), lines.end());
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find("leak") != std::string::npos; }),
              0);
    // The helper's "path" command exits with 1 when the path was made; the next test expects 0
    // where it does not fit.
    EXPECT_EQ(RunFresh(folder, "fresh.exe", "path wkez.ini"), 1u);
}

TEST(FreshProcess, AClientFilePathThatDoesNotFitIsRefused) {
    // A client directory of 250 characters: "k.exe" still fits beside it, a longer name not.
    std::string folder = FreshFolder("long");
    while (folder.size() < 250) {
        // The backslash takes one character and the name at most 249 minus the present size, so
        // the last turn lands on 250: from 230 it adds 1 + 19. Names of at most 40 stay within
        // what one folder name may have.
        folder += "\\" + std::string(std::min<size_t>(40, 249 - folder.size()), 'd');
        // Without the prefix, CreateDirectoryA refuses paths near this length. Each level is made
        // before the next one is put below it.
        CreateDirectoryA(("\\\\?\\" + folder).c_str(), nullptr);
    }
    ASSERT_EQ(folder.size(), 250u);
    EXPECT_EQ(RunFresh(folder, "k.exe", "path abc.ini"), 1u);        // 258 characters
    // 250 + 1 + 14 = 265 is over MAX_PATH, which is 260 with the closing null; "abc.ini" above
    // gives 250 + 1 + 7 = 258 and fits.
    EXPECT_EQ(RunFresh(folder, "k.exe", "path abcdefghij.ini"), 0u); // 265 characters
}

} // namespace
