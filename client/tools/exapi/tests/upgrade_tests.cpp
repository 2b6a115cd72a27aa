// The application list's upgrade from older clients' records at ToolInit.
#include "application_upgrade.h"
#include "exapi_fixture.h"
#include "exapi_tool.h"
#include "kezcore.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace exapitest;
using namespace kezcore_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies one record out of a database and frees the library's buffer under the same tag it was
// fetched with. A missing record gives an empty vector, so a size check on the result also proves
// that the record exists.
Bytes Get(uint16_t database, uint32_t id) {
    uint16_t length = 0;
    void* data = IDB_Get(database, id, nullptr, &length, "uptest");
    Bytes bytes;
    if (data != nullptr) {
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
        TagFree("uptest", data);
    }
    return bytes;
}

// Stores one record and asserts that the call took it. The assertion returns from this helper
// alone, so a test goes on after a failed Put, though it is marked as failed. The size goes
// through a 16-bit cast, so a record must stay below 65536 bytes.
void Put(uint16_t database, uint32_t id, const void* data, size_t size) {
    ASSERT_NE(IDB_Put(database, id, data, static_cast<uint16_t>(size), 0, 0), 0);
}

// An older component record with files, its archive name under a folder.
Bytes OldComponent(uint32_t fileCount) {
    OldComponentHead head = {};
    head.flags = 0x40000;
    head.fileCount = fileCount;
    head.transfer.fileId = 0x1234;
    head.transfer.length = 999;
    // The folder here is what the upgrade has to drop: the test expects just arch.zip in the
    // converted record.
    std::strcpy(head.transfer.fileName, "spool\\arch.zip");
    std::strcpy(head.transfer.directory, "C:\\KEZ\\KEZTEMP");
    std::strcpy(head.subdirectory, "data");
    std::strcpy(head.setupProgram, "C:\\Games\\setup.exe");
    // The file entries follow the head directly, so fileCount and the byte length must agree for
    // the record to count as whole.
    Bytes bytes(sizeof head + fileCount * sizeof(VersionFileEntry));
    std::memcpy(bytes.data(), &head, sizeof head);
    for (uint32_t i = 0; i < fileCount; ++i) {
        VersionFileEntry file = {};
        std::snprintf(file.fileName, sizeof file.fileName, "C:\\Games\\file%u.dat", i);
        std::strcpy(file.entryText, "1996-05-04");
        // Sizes differ by entry, 100 for file0.dat and 101 for file1.dat, so swapped or repeated
        // entries would show in the byte comparison.
        file.size = 100 + i;
        std::memcpy(bytes.data() + sizeof head + i * sizeof file, &file, sizeof file);
    }
    return bytes;
}

// Seeds old records while the tool is ended, starts it, and compares each record with what it
// should have become. Two records are meant to convert, application 55 and its component 1001; two
// are meant to stay as they are, application 56 and component 1002. A second start then shows that
// the work is not repeated.
TEST_F(ExapiTest, TheUpgradeConvertsOldRecordsOnceAndStoresLevelOne) {
    kezexapi::End();
    const uint16_t list = IDB_OpenDatabase(kApplicationList, "Apps.Lst", 0);
    ASSERT_NE(list, 0);
    // The first two bytes hold the level, 0 before the upgrade and 1 after it. The 7 behind them
    // is a marker that shows whether the upgrade rewrites only the level.
    uint8_t level[130] = {0, 0, 7};
    Put(list, 0, level, sizeof level);
    InstallRecord old = {};
    old.applicationId = 55;
    old.version = 4;
    old.flags = 0x80;
    // The component database's number is the application id plus a fixed base; the same sum opens
    // APP55.LST below, which ties the two together.
    old.componentDatabase = 55 + kComponentDatabaseBase;
    // The old form keeps folder and program in one field; after the upgrade they are expected
    // apart, as Games and kez.exe.
    std::strcpy(old.programFile, "Games\\kez.exe");
    std::strcpy(old.installDirectory, "C:\\KEZ");
    std::strcpy(old.title, "Old Game");
    // Only the first kOldInstallRecordSize bytes of the struct are stored, which gives the record
    // its old length. The converted record is expected at the full sizeof(InstallRecord).
    Put(list, 55, &old, kOldInstallRecordSize);
    // A copy of the convertible record with only its id and flags changed, so the flag is what
    // should keep it from being upgraded.
    InstallRecord located = old;
    located.applicationId = 56;
    located.flags = INSTALL_LOCATE;
    Put(list, 56, &located, kOldInstallRecordSize);
    IDB_CloseDatabase(list);

    const uint16_t components = IDB_OpenDatabase(55 + kComponentDatabaseBase, "APP55.LST", 1);
    ASSERT_NE(components, 0);
    const Bytes oldComponent = OldComponent(2);
    Put(components, 1001, oldComponent.data(), oldComponent.size());
    // The head still announces three files, but the last entry is one byte short.
    Bytes shortComponent = OldComponent(3);
    shortComponent.resize(shortComponent.size() - 1); // its list is cut: left alone
    Put(components, 1002, shortComponent.data(), shortComponent.size());
    IDB_CloseDatabase(components);

    // Taken before Init so that the reports checked below come from this start alone.
    const size_t mark = LogLineCount();
    ASSERT_EQ(kezexapi::Init(nullptr, nullptr, GetModuleHandleA(nullptr), nullptr, &record_), 0);
    // 4660 is 0x1234, the component's transfer file id and not its record id 1001. No line is
    // expected for application 56 or component 1002.
    EXPECT_EQ(Reports(mark),
              (std::vector<std::string>{"5 Updating game # 55", "5 Updating component # 4660"}));

    const Bytes levelAfter = Get(Exapi().applicationList, 0);
    ASSERT_EQ(levelAfter.size(), 130u);
    EXPECT_EQ(levelAfter[0], 1);
    EXPECT_EQ(levelAfter[1], 0);
    EXPECT_EQ(levelAfter[2], 7) << "the rest of record 0 is kept";

    const Bytes converted = Get(Exapi().applicationList, 55);
    ASSERT_EQ(converted.size(), sizeof(InstallRecord));
    InstallRecord record;
    std::memcpy(&record, converted.data(), sizeof record);
    EXPECT_EQ(record.confirmed, INSTALL_CONFIRMED);
    EXPECT_STREQ(record.subdirectory, "Games");
    EXPECT_STREQ(record.programFile, "kez.exe");
    EXPECT_STREQ(record.title, "Old Game");
    EXPECT_EQ(record.version, 4u);
    EXPECT_EQ(std::memcmp(record.reserved3, InstallRecord{}.reserved3, sizeof record.reserved3), 0);
    EXPECT_EQ(Get(Exapi().applicationList, 56).size(), kOldInstallRecordSize)
        << "a record to locate is left alone";

    const Bytes version = VersionRecordBytes(55, 1001);
    // Conversion adds 8 bytes in all, and the two file entries are checked below to be unchanged.
    ASSERT_EQ(version.size(), oldComponent.size() + 8);
    VersionRecordHead head;
    std::memcpy(&head, version.data(), sizeof head);
    EXPECT_EQ(head.stored, 1u);
    EXPECT_EQ(head.recordId, 1001u);
    EXPECT_EQ(head.flags, 0x40000u);
    EXPECT_EQ(head.fileCount, 2u);
    EXPECT_EQ(head.form, 4u);
    EXPECT_EQ(head.transfer.fileId, 0x1234u);
    EXPECT_EQ(head.transfer.length, 999u);
    EXPECT_STREQ(head.transfer.fileName, "arch.zip");
    EXPECT_STREQ(head.transfer.directory, "C:\\KEZ\\KEZTEMP");
    EXPECT_STREQ(head.subdirectory, "data");
    EXPECT_STREQ(head.setupProgram, "C:\\Games\\setup.exe");
    // The entries start after heads of different types, so each side needs its own offset.
    EXPECT_EQ(std::memcmp(version.data() + sizeof head,
                          oldComponent.data() + sizeof(OldComponentHead),
                          2 * sizeof(VersionFileEntry)),
              0);
    EXPECT_EQ(VersionRecordBytes(55, 1002), shortComponent);

    // A second start changes nothing.
    const Bytes before55 = Get(Exapi().applicationList, 55);
    kezexapi::End();
    const size_t again = LogLineCount();
    ASSERT_EQ(kezexapi::Init(nullptr, nullptr, GetModuleHandleA(nullptr), nullptr, &record_), 0);
    // Level 1 is already stored at this point, so the second start should report no update.
    EXPECT_TRUE(Reports(again).empty());
    EXPECT_EQ(Get(Exapi().applicationList, 55), before55);
    EXPECT_EQ(VersionRecordBytes(55, 1001), version);
    // Run by hand at level 1, the callbacks leave converted records as they are.
    IDB_EnumRecords(Exapi().applicationList, InstallUpgradeProc, nullptr);
    // Whole records are compared, which would catch a second split of the program path or another
    // 8 bytes of growth.
    EXPECT_EQ(Get(Exapi().applicationList, 55), before55);
    EXPECT_EQ(VersionRecordBytes(55, 1001), version);
}

} // namespace
