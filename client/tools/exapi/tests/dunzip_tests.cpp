// The unzip kit on the zip writer's fixtures: the entry list, extraction, and damaged or
// hostile archives, each refused with its code and without a byte written outside the
// destination.
#include "dunzip.h"
#include "zip_writer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace ziptest;

namespace {

// Builds a name like <temp>\dunzip_t_<pid>_<ticks>, so test programs running side by side, and the
// tests within one run, do not share a folder. GetTempPathA answers a path that already ends in a
// backslash, hence none is added.
std::string MakeFolder(const std::string& name) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::string folder = std::string(base) + "dunzip_" + name + "_" +
                               std::to_string(GetCurrentProcessId()) + "_" +
                               std::to_string(now.QuadPart);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every file name under folder, relative, recursively.
void ListFiles(const std::string& folder, const std::string& prefix, std::set<std::string>* out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        // Folders are walked but not recorded themselves, so an empty folder leaves no trace in
        // the set. The prefix grows on the way down: a file x in out\inner is stored as
        // "out\inner\x".
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + "\\" + name, prefix + name + "\\", out);
        else
            out->insert(prefix + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// A parameter block together with the strings it points into. The block holds raw pointers to path
// and destinationText, so a Kit must not be copied or moved while its block is in use. One Kit can
// run several actions in a row, because Run replaces just the action, the index and the
// destination.
struct Kit {
    DunzipParams block{};
    explicit Kit(const std::string& zip) : path(zip) {
        block.size = sizeof block;
        block.zipPath = path.c_str();
    }
    int Run(uint32_t action, uint32_t index = 0, const std::string& destination = "") {
        destinationText = destination;
        block.action = action;
        block.entryIndex = index;
        // An empty destination goes to the kit as a null pointer, which is what the count and info
        // actions get here. The text is kept in a member so that the pointer left in the block
        // stays valid after Run returns.
        block.destination = destination.empty() ? nullptr : destinationText.c_str();
        return dunzip(&block);
    }
    std::string path;
    std::string destinationText;
};

class DunzipTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeFolder("t");
        out = root + "\\out";
        CreateDirectoryA(out.c_str(), nullptr);
    }
    std::string Zip(const std::vector<ZipFixtureEntry>& entries,
                    const std::string& name = "a.zip") {
        const std::string path = root + "\\" + name;
        EXPECT_TRUE(WriteFileBytes(path, WriteZip(entries)));
        return path;
    }
    std::string root, out;
};

// Five entries that take different paths through the kit: readme.txt without deflate set, a
// deflated program, a bare folder, deflated noise with a descriptor, and a deflated empty file.
// The folder stands before its file, and the last name uses a backslash while the others use a
// slash. Other tests rely on the order and sizes of the first two, so changing them moves the
// damage offsets in AFlippedDataByteIsADataError.
std::vector<ZipFixtureEntry> Fixture() {
    std::vector<ZipFixtureEntry> entries(5);
    entries[0].name = "readme.txt";
    entries[0].data = TextBytes(3000, 1);
    entries[1].name = "program.exe";
    entries[1].data = TextBytes(70000, 2);
    entries[1].deflate = true;
    entries[2].name = "sub/";
    entries[3].name = "sub/noise.bin";
    entries[3].data = NoiseBytes(100000, 3);
    entries[3].deflate = true;
    entries[3].descriptor = true;
    entries[4].name = "sub\\empty.dat";
    entries[4].deflate = true;
    return entries;
}

TEST_F(DunzipTest, ListsTheEntriesAndExtractsThemEqualToTheSources) {
    const auto entries = Fixture();
    Kit kit(Zip(entries));
    ASSERT_EQ(kit.Run(DUNZIP_COUNT), 0);
    ASSERT_EQ(kit.block.entryCount, entries.size());
    // The names as the kit reports them: slashes become backslashes and the folder loses its
    // trailing slash, so "sub/" is answered as "sub".
    const char* names[] = {"readme.txt", "program.exe", "sub", "sub\\noise.bin", "sub\\empty.dat"};
    for (uint32_t i = 0; i < entries.size(); ++i) {
        ASSERT_EQ(kit.Run(DUNZIP_INFO, i), 0) << i;
        EXPECT_STREQ(kit.block.entryName, names[i]);
        EXPECT_STREQ(kit.block.entryText, "2026-03-14 09:26:52");
        EXPECT_EQ(kit.block.uncompressedSize, entries[i].data.size());
        // Extraction goes in index order, so the folder at index 2 is unpacked before the two
        // files that belong in it.
        ASSERT_EQ(kit.Run(DUNZIP_EXTRACT, i, out), 0) << i;
    }
    // Index 2 is left out because it is a folder and has no bytes to compare.
    for (uint32_t i : {0u, 1u, 3u, 4u})
        EXPECT_EQ(ReadFileBytes(out + "\\" + names[i]), entries[i].data) << names[i];
    // Valid indexes are 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(kit.Run(DUNZIP_INFO, 5), unzipkit::kBadArchive);
}

TEST_F(DunzipTest, BadBlocksAndMissingArchivesAreRefused) {
    Kit kit(root + "\\missing.zip");
    EXPECT_EQ(kit.Run(DUNZIP_COUNT), unzipkit::kNoArchive);
    EXPECT_EQ(dunzip(nullptr), unzipkit::kUnsupported);
    // The copy shares its zipPath pointer with kit, which outlives it. The changed size alone must
    // be enough for the refusal, before the missing archive matters: the code is kUnsupported and
    // not kNoArchive.
    DunzipParams small = kit.block;
    small.size = 8;
    EXPECT_EQ(dunzip(&small), unzipkit::kUnsupported);
    Kit other(Zip(Fixture()));
    EXPECT_EQ(other.Run(5), unzipkit::kUnsupported);
    ASSERT_TRUE(WriteFileBytes(root + "\\text.zip", TextBytes(500, 9)));
    Kit text(root + "\\text.zip");
    EXPECT_EQ(text.Run(DUNZIP_COUNT), unzipkit::kBadArchive);
    Kit destination(Zip(Fixture()));
    // The kit does not create the destination folder itself; a missing one is an error.
    EXPECT_EQ(destination.Run(DUNZIP_EXTRACT, 0, root + "\\no such folder"),
              unzipkit::kCannotCreate);
}

TEST_F(DunzipTest, AFlippedDataByteIsADataError) {
    auto entries = Fixture();
    std::vector<uint8_t> bytes = WriteZip(entries);
    // Entry 0 has a 30-byte header and a 10-byte name, so its data starts at 40 and offset 140 is
    // its data byte 100. Its 3000 bytes end at 3040; the next header and the 11 letters of
    // program.exe take 41 more, so entry 1's data starts at 3081 and 3200 lies inside it.
    for (size_t at : {size_t(30 + 10 + 100), size_t(3200)}) { // inside entries 0 and 1
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= 0x20;
        ASSERT_TRUE(WriteFileBytes(root + "\\d.zip", damaged));
        Kit kit(root + "\\d.zip");
        // Counting already fails, so this action checks the entries' data and does not merely read
        // the directory.
        EXPECT_EQ(kit.Run(DUNZIP_COUNT), unzipkit::kDataError) << at;
        const uint32_t index = at < 3100 ? 0 : 1;
        EXPECT_EQ(kit.Run(DUNZIP_EXTRACT, index, out), unzipkit::kDataError) << at;
        // A file whose data proves bad must not stay behind, not even in part.
        EXPECT_FALSE(Exists(out + "\\readme.txt"));
        EXPECT_FALSE(Exists(out + "\\program.exe"));
    }
}

TEST_F(DunzipTest, ACutArchiveHasNoDirectory) {
    const std::vector<uint8_t> bytes = WriteZip(Fixture());
    // The lengths run from an empty file to one that lacks a single byte. The end record is 22
    // bytes long, so cutting 30 removes it whole along with the tail of the last directory header,
    // while cutting 1 leaves 21 bytes of it.
    for (size_t keep :
         {size_t(0), size_t(10), bytes.size() / 2, bytes.size() - 30, bytes.size() - 1}) {
        ASSERT_TRUE(WriteFileBytes(root + "\\c.zip", {bytes.begin(), bytes.begin() + keep}));
        Kit kit(root + "\\c.zip");
        EXPECT_EQ(kit.Run(DUNZIP_COUNT), unzipkit::kBadArchive) << keep;
    }
}

TEST_F(DunzipTest, UnsafeNamesAreRefusedAndNothingIsWrittenOutside) {
    // Extraction goes two levels below root, so a name that climbs still lands where the final
    // listing sees it: "a/../../x" under out\inner would end up as out\x.
    const std::string inner = out + "\\inner";
    CreateDirectoryA(inner.c_str(), nullptr);
    for (const char* name :
         {"..\\evil", "C:\\evil", "a/../../x", "/evil", "\\\\server\\evil", "nul.txt", "sub/CON",
          "a//b", "dots./x", "x:y", "./x", "a\\..", "..", "q?.txt"}) {
        ZipFixtureEntry good;
        good.name = "good.txt";
        good.data = TextBytes(10, 1);
        ZipFixtureEntry bad;
        bad.name = name;
        bad.data = TextBytes(100, 2);
        // The bad entry comes second, so a check that stopped at the first entry would let the
        // archive pass. The archive is written over the same a.zip in each round.
        Kit kit(Zip({good, bad}));
        EXPECT_EQ(kit.Run(DUNZIP_COUNT), unzipkit::kUnsafeName) << name;
        EXPECT_EQ(kit.Run(DUNZIP_INFO, 1), unzipkit::kUnsafeName) << name;
        EXPECT_EQ(kit.Run(DUNZIP_EXTRACT, 1, inner), unzipkit::kUnsafeName) << name;
    }
    std::set<std::string> files;
    ListFiles(root, "", &files);
    // Just the archive may be left. The folders out and inner do not show up, because ListFiles
    // records files alone.
    EXPECT_EQ(files, (std::set<std::string>{"a.zip"}));
}

TEST_F(DunzipTest, Zip64AndEncryptedEntriesAreUnsupported) {
    ZipFixtureEntry plain;
    plain.name = "plain.txt";
    plain.data = TextBytes(50, 1);
    ZipFixtureEntry wide = plain;
    wide.name = "wide.txt";
    wide.zip64Extra = true;
    ZipFixtureEntry locked = plain;
    locked.name = "locked.txt";
    locked.extraFlags = 1;
    for (const ZipFixtureEntry& odd : {wide, locked}) {
        Kit kit(Zip({plain, odd}));
        EXPECT_EQ(kit.Run(DUNZIP_COUNT), unzipkit::kUnsupported) << odd.name;
        EXPECT_EQ(kit.Run(DUNZIP_EXTRACT, 1, out), unzipkit::kUnsupported) << odd.name;
        // The refusal of one entry does not spread to its neighbour on extraction, although
        // counting refuses the archive as a whole.
        EXPECT_EQ(kit.Run(DUNZIP_EXTRACT, 0, out), 0);
        EXPECT_FALSE(Exists(out + "\\" + odd.name));
    }
}

TEST_F(DunzipTest, InflateNeverWritesPastTheDeclaredSize) {
    ZipFixtureEntry entry;
    entry.name = "big.txt";
    entry.data = TextBytes(200000, 4);
    entry.deflate = true;
    std::vector<uint8_t> bytes = WriteZip({entry});
    // The directory's size field (offset 24 of the only directory header) says 1000 bytes.
    const size_t directory = bytes.size() - 22 - 46 - entry.name.size();
    // The field is little-endian: E8 03 00 00 is 0x3E8, or 1000, while the packed data still
    // unpacks to 200000 bytes.
    bytes[directory + 24] = 0xE8;
    bytes[directory + 25] = 0x03;
    bytes[directory + 26] = 0;
    bytes[directory + 27] = 0;
    ASSERT_TRUE(WriteFileBytes(root + "\\b.zip", bytes));
    Kit kit(root + "\\b.zip");
    EXPECT_EQ(kit.Run(DUNZIP_COUNT), unzipkit::kDataError);
    EXPECT_EQ(kit.Run(DUNZIP_EXTRACT, 0, out), unzipkit::kDataError);
    EXPECT_FALSE(Exists(out + "\\big.txt"));
}

// The callback's signature has no room for a context pointer, so the count is global and a test
// must reset it before running.
int g_calls = 0;
int StopAtSecond(uint32_t, uint32_t) {
    // Zero lets the extraction go on and anything else stops it. The first call answers 0 and the
    // second 1, so the cancel comes after work has begun.
    return ++g_calls >= 2 ? 1 : 0;
}

TEST_F(DunzipTest, TheProgressCallbackCanCancel) {
    ZipFixtureEntry entry;
    entry.name = "long.bin";
    entry.data = NoiseBytes(300000, 5);
    Kit kit(Zip({entry}));
    kit.block.progress = StopAtSecond;
    g_calls = 0;
    EXPECT_EQ(kit.Run(DUNZIP_EXTRACT, 0, out), unzipkit::kCancelled);
    // Cancelling also removes what was already written.
    EXPECT_FALSE(Exists(out + "\\long.bin"));
}

TEST_F(DunzipTest, AnArchiveDamagedAtEveryByteFailsCleanly) {
    ZipFixtureEntry a;
    a.name = "a/b.txt";
    a.data = TextBytes(300, 1);
    a.deflate = true;
    ZipFixtureEntry b;
    b.name = "c.bin";
    b.data = NoiseBytes(40, 2);
    const std::vector<uint8_t> bytes = WriteZip({a, b});
    // The codes that damage may lead to. 0 is among them because a flip may hit a byte that does
    // not affect the result.
    const std::set<int> allowed = {0, 2, 3, 29, 60};
    const std::string inner = out + "\\inner";
    CreateDirectoryA(inner.c_str(), nullptr);
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<uint8_t> damaged = bytes;
        // The mask is not zero, so the byte is sure to change.
        damaged[at] ^= 0xA5;
        ASSERT_TRUE(WriteFileBytes(root + "\\e.zip", damaged));
        Kit kit(root + "\\e.zip");
        const int count = kit.Run(DUNZIP_COUNT);
        EXPECT_TRUE(allowed.count(count)) << at << " " << count;
        for (uint32_t i = 0; i < 2; ++i) {
            const int code = kit.Run(DUNZIP_EXTRACT, i, inner);
            EXPECT_TRUE(allowed.count(code)) << at << " " << code;
            // Counting must be at least as strict as extraction: once it has accepted an archive,
            // both entries have to unpack.
            if (count == 0) {
                EXPECT_EQ(code, 0) << at;
            }
        }
    }
    std::set<std::string> files;
    ListFiles(root, "", &files);
    for (const std::string& file : files)
        EXPECT_TRUE(file == "e.zip" || file.rfind("out\\inner\\", 0) == 0) << file;
}

} // namespace
