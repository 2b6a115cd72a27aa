// The database branch in process, against the static library, where the kit's hooks can be
// reached: locks under a small memory limit, no commit after a damaged read, and the fixture
// damaged at every byte (truncated, set to 00 and FF, one bit flipped) with every loader, a
// lock and close giving a failure value or a value the file's bytes hold.
#include "velores.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_file_calls.h"
#include "odb_free_list.h"
#include "odb_memory.h"
#include "rdb_res_item.h"
#include "rdb_state.h"
#include "rdb_test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

struct InstanceSetup {
    InstanceSetup() { rdbSetInstance(GetModuleHandleA(nullptr)); }
};

std::string Load(UINT id) {
    char buffer[4096];
    int n = RDBLoadString(nullptr, id, buffer, sizeof buffer);
    EXPECT_EQ(size_t(n), std::strlen(buffer));
    return buffer;
}

std::string Pattern(uint32_t id, size_t length) {
    std::string s(length, ' ');
    for (size_t i = 0; i < length; ++i)
        s[i] = char('!' + (id * 31 + i * 7) % 90);
    return s;
}

std::string WithNul(const std::string& s) {
    return std::string(s.c_str(), s.size() + 1);
}

class LockTest : public ::testing::Test {
protected:
    void SetUp() override {
        static InstanceSetup setup;
        path = scratch.path("many.rdb");
        std::vector<RdbItemSpec> items;
        for (uint32_t id = 1; id <= kItems; ++id)
            items.push_back({31, id, true, WithNul(Pattern(id, 2000)), {}});
        items.push_back(
            {31,
             1000,
             false,
             "",
             {{0, 0, 0, WithNul(Pattern(1000, 3000))}, {9, 9, 9, WithNul(Pattern(1001, 3000))}}});
        ASSERT_TRUE(RdbWriteKitDatabase(path, {}, items));
        ASSERT_EQ(RDBOpen(path.c_str()), 1);
        savedLimit = gOdbMemoryLimit;
    }
    void TearDown() override {
        gOdbMemoryLimit = savedLimit;
        RDBClose();
    }
    // Tightens the budget so that only a part of the strings fits.
    void squeeze() { gOdbMemoryLimit = gOdbMemoryUsed + gOdbMemoryReserve + 60000; }
    // Looks up n strings all over the database, each checked.
    void churn(int n) {
        for (int i = 0; i < n; ++i) {
            uint32_t id = 1 + uint32_t(i * 37) % kItems;
            ASSERT_EQ(Load(id), Pattern(id, 2000)) << id;
        }
    }
    bool loaded(uint32_t id) {
        COdbPersist* found = OdbFindObjectByID(rdbDatabase(), 31, id, false);
        auto* item = dynamic_cast<CVeloResItem*>(found);
        bool answer = item != nullptr && item->fDataPart.loaded();
        if (found != nullptr)
            found->release();
        return answer;
    }

    static constexpr uint32_t kItems = 300;
    RdbScratch scratch;
    std::string path;
    int32_t savedLimit = 0;
};

TEST_F(LockTest, LockedBytesStayThroughFiveHundredOtherLookups) {
    RDBHANDLE own = nullptr, ruled = nullptr;
    DWORD ownSize = 0, ruledSize = 0;
    auto* ownBytes = static_cast<const char*>(RDBLock(31, 5, &ownSize, &own));
    auto* ruledBytes = static_cast<const char*>(RDBLock(31, 1000, &ruledSize, &ruled));
    ASSERT_NE(ownBytes, nullptr);
    ASSERT_NE(ruledBytes, nullptr);
    EXPECT_EQ(ownSize, 2001u);
    EXPECT_EQ(ruledSize, 3001u);
    squeeze();
    churn(500);
    // The budget held: unlocked bytes were given back, locked ones were not.
    EXPECT_LE(gOdbMemoryUsed, gOdbMemoryLimit);
    EXPECT_FALSE(loaded(1 + 37 % kItems));
    auto* ownRecord = static_cast<RdbLookupRecord*>(own);
    auto* ruledRecord = static_cast<RdbLookupRecord*>(ruled);
    EXPECT_TRUE(ownRecord->item()->fDataPart.loaded());
    EXPECT_EQ(ownRecord->item()->itemData(), reinterpret_cast<const uint8_t*>(ownBytes));
    EXPECT_EQ(ruledRecord->rule()->loadData()->data(),
              reinterpret_cast<const uint8_t*>(ruledBytes));
    EXPECT_EQ(std::string(ownBytes), Pattern(5, 2000));
    EXPECT_EQ(std::string(ruledBytes), Pattern(1000, 3000));
    RDBUnlock(own);
    RDBUnlock(ruled);
    // Unlocked, the same bytes are given back under pressure like any others.
    churn(500);
    EXPECT_FALSE(loaded(5));
}

TEST_F(LockTest, OneOfTwoLocksNeverUnpinsTheOther) {
    RDBHANDLE first = nullptr, second = nullptr, ruledA = nullptr, ruledB = nullptr;
    auto* a = static_cast<const char*>(RDBLock(31, 7, nullptr, &first));
    auto* b = static_cast<const char*>(RDBLock(31, 7, nullptr, &second));
    auto* ra = static_cast<const char*>(RDBLock(31, 1000, nullptr, &ruledA));
    auto* rb = static_cast<const char*>(RDBLock(31, 1000, nullptr, &ruledB));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a, b);
    ASSERT_NE(ra, nullptr);
    ASSERT_EQ(ra, rb);
    RDBUnlock(first);
    RDBUnlock(ruledA);
    squeeze();
    churn(500);
    auto* record = static_cast<RdbLookupRecord*>(second);
    EXPECT_EQ(record->item()->itemData(), reinterpret_cast<const uint8_t*>(b));
    EXPECT_EQ(record->item()->fPin.count(), 1u);
    EXPECT_EQ(std::string(b), Pattern(7, 2000));
    EXPECT_EQ(std::string(rb), Pattern(1000, 3000));
    RDBUnlock(second);
    RDBUnlock(ruledB);
    // Unlocking twice, or a pointer that was never handed out, does nothing.
    RDBUnlock(second);
    int notAHandle = 0;
    RDBUnlock(&notAHandle);
    EXPECT_EQ(Load(7), Pattern(7, 2000));
}

TEST_F(LockTest, CloseEmptiesOutstandingLocks) {
    RDBHANDLE handle = nullptr;
    ASSERT_NE(RDBLock(31, 9, nullptr, &handle), nullptr);
    RDBClose();
    auto* record = static_cast<RdbLookupRecord*>(handle);
    EXPECT_EQ(record->item(), nullptr);
    EXPECT_EQ(record->data(), nullptr);
    RDBUnlock(handle);
    ASSERT_EQ(RDBOpen(path.c_str()), 1);
}

// --- no commit after a damaged read ------------------------------------------------------

std::vector<std::string>* gCreated = nullptr;
int gWrites = 0;

HANDLE RecordingCreate(const char* path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags) {
    // Only calls that may make a file count.
    if (gCreated != nullptr && disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING)
        gCreated->push_back(path);
    return OdbWindowsFileCalls().CreateFileA(path, access, share, disposition, flags);
}

BOOL CountingWrite(HANDLE file, const void* buffer, DWORD count, DWORD* done) {
    ++gWrites;
    return OdbWindowsFileCalls().WriteFile(file, buffer, count, done);
}

int gFlushes = 0;
BOOL CountingFlush(HANDLE file) {
    ++gFlushes;
    return OdbWindowsFileCalls().FlushFileBuffers(file);
}

class FileCallsSeam {
public:
    FileCallsSeam() {
        gCreated = &created;
        gWrites = 0;
        gFlushes = 0;
        gOdbFileCalls.CreateFileA = &RecordingCreate;
        gOdbFileCalls.WriteFile = &CountingWrite;
        gOdbFileCalls.FlushFileBuffers = &CountingFlush;
    }
    ~FileCallsSeam() {
        gOdbFileCalls = OdbWindowsFileCalls();
        gCreated = nullptr;
    }
    FileCallsSeam(const FileCallsSeam&) = delete;
    FileCallsSeam& operator=(const FileCallsSeam&) = delete;
    bool journaled() const {
        for (const std::string& p : created)
            if (p.size() > 4 && p.compare(p.size() - 4, 4, ".jnl") == 0)
                return true;
        return false;
    }
    std::vector<std::string> created;
};

TEST(DamagedReads, ADamagedReadIsNeverCommitted) {
    static InstanceSetup setup;
    RdbScratch scratch;
    std::string path = scratch.path("d.rdb");
    {
        // A sound file is committed on close; with nothing changed and nothing to compact, the
        // commit writes nothing and makes no journal.
        RdbWriteFile(path, RdbFixture());
        FileCallsSeam seam;
        ASSERT_EQ(RDBOpen(path.c_str()), 1);
        EXPECT_EQ(Load(101), "Special");
        EXPECT_FALSE(rdbDamaged());
        RDBClose();
        EXPECT_FALSE(seam.journaled());
        EXPECT_EQ(gWrites, 0);
        EXPECT_EQ(gFlushes, 0);
        EXPECT_EQ(RdbReadFile(path), RdbFixture());
    }
    {
        // Running out of memory is no damage: the file is committed as usual.
        RdbWriteFile(path, RdbFixture());
        FileCallsSeam seam;
        ASSERT_EQ(RDBOpen(path.c_str()), 1);
        int32_t saved = gOdbMemoryLimit;
        gOdbMemoryLimit = gOdbMemoryUsed;
        EXPECT_EQ(Load(101), "");
        gOdbMemoryLimit = saved;
        EXPECT_FALSE(rdbDamaged());
        EXPECT_EQ(Load(101), "Special");
        RDBClose();
        EXPECT_FALSE(seam.journaled());
        EXPECT_EQ(gWrites, 0);
        EXPECT_EQ(gFlushes, 0);
        EXPECT_EQ(RdbReadFile(path), RdbFixture());
    }
    {
        // Item 101's rule list names a node class that no tree has.
        RdbBytes damaged = RdbFixture();
        damaged[3480 + 6 + 8 + 3] = 99;
        RdbWriteFile(path, damaged);
        FileCallsSeam seam;
        ASSERT_EQ(RDBOpen(path.c_str()), 1);
        EXPECT_EQ(Load(100), "Hello");
        EXPECT_EQ(Load(101), "");
        EXPECT_TRUE(rdbDamaged());
        RDBClose();
        EXPECT_FALSE(seam.journaled());
        EXPECT_EQ(gWrites, 0);
        EXPECT_EQ(RdbReadFile(path), damaged);
        EXPECT_FALSE(rdbDamaged());
    }
}

// --- the fixture damaged at every byte ------------------------------------------------------

INT_PTR CALLBACK EndAtOnce(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        EndDialog(dialog, 5);
        return TRUE;
    }
    return FALSE;
}

// True when text, with its NUL, lies somewhere in the file after the header.
bool InFile(const RdbBytes& file, const std::string& text) {
    std::string bytes(file.begin(), file.end());
    size_t at = bytes.find(std::string(text.c_str(), text.size() + 1), 256);
    return at != std::string::npos;
}

struct Outcome {
    int opened = 0;
    bool changed = false;
    bool extraFiles = false;
};

// Runs open, every loader, locks and close over bytes; checks each answer.
Outcome Exercise(const RdbScratch& scratch, const std::string& path, const RdbBytes& bytes,
                 const std::string& label) {
    Outcome out;
    RdbWriteFile(path, bytes);
    out.opened = RDBOpen(path.c_str());
    EXPECT_TRUE(out.opened == 0 || out.opened == 1) << label;
    for (UINT id : {100u, 101u, 10u}) {
        std::string text = Load(id);
        if (!text.empty()) {
            EXPECT_TRUE(InFile(bytes, text)) << label << " id " << id << " gave " << text;
        }
        if (HICON icon = RDBLoadIcon(nullptr, id))
            DestroyIcon(icon);
        if (HBITMAP bitmap = RDBLoadBitmap(nullptr, id))
            DeleteObject(bitmap);
        if (HMENU menu = RDBLoadMenu(nullptr, id))
            DestroyMenu(menu);
        if (HACCEL accel = RDBLoadAccelerators(nullptr, id))
            DestroyAcceleratorTable(accel);
        RDBLoadValue(nullptr, id, 1);
        if (HWND dialog = RDBCreateDialog(nullptr, id, nullptr, EndAtOnce))
            DestroyWindow(dialog);
        INT_PTR box = RDBDialogBox(nullptr, id, nullptr, EndAtOnce);
        EXPECT_TRUE(box == -1 || box == 5) << label;
    }
    const UINT locks[][2] = {{31, 100}, {31, 101}, {26, 10}, {27, 20}, {29, 1}};
    for (const auto& l : locks) {
        RDBHANDLE handle = nullptr;
        DWORD size = 0;
        auto* data = static_cast<const uint8_t*>(RDBLock(l[0], l[1], &size, &handle));
        if (data != nullptr) {
            // The bytes are readable to their end and come from the file.
            std::string copy(reinterpret_cast<const char*>(data), size);
            EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(copy, 256), std::string::npos)
                << label;
            RDBUnlock(handle);
        }
    }
    RDBClose();
    EXPECT_FALSE(rdbIsOpen()) << label;
    out.changed = RdbReadFile(path) != bytes;
    out.extraFiles = scratch.files().size() != 1;
    return out;
}

BOOL NoSync(HANDLE) {
    return TRUE;
}

// Many closes need no trip to the disk; everything else is the real file calls.
struct NoSyncSeam {
    NoSyncSeam() { gOdbFileCalls.FlushFileBuffers = &NoSync; }
    ~NoSyncSeam() { gOdbFileCalls = OdbWindowsFileCalls(); }
    NoSyncSeam(const NoSyncSeam&) = delete;
    NoSyncSeam& operator=(const NoSyncSeam&) = delete;
};

// Every case runs the whole loader set through Wine, which costs milliseconds; the cases are
// dealt round-robin to shards that CTest runs as separate entries, side by side.
constexpr int kCorruptShards = VELORES_CORRUPT_SHARDS;

class CorruptFiles : public ::testing::TestWithParam<int> {};

TEST_P(CorruptFiles, EveryTruncationAndEveryDamagedByteFailsCleanly) {
    static InstanceSetup setup;
    NoSyncSeam noSync;
    RdbScratch scratch;
    std::string path = scratch.path("c.rdb");
    const RdbBytes fixture = RdbFixture();
    const int shard = GetParam();
    int opened = 0, changed = 0, extra = 0, cases = 0, index = 0;
    // Answers whether this shard owns the next case of the fixed sequence.
    auto mine = [&] { return index++ % kCorruptShards == shard; };
    auto run = [&](const RdbBytes& bytes, const std::string& label) {
        Outcome o = Exercise(scratch, path, bytes, label);
        ++cases;
        opened += o.opened;
        if (o.changed) {
            ++changed;
            ADD_FAILURE() << label << " changed the file";
        }
        if (o.extraFiles) {
            ++extra;
            ADD_FAILURE() << label << " left a file in the folder";
        }
    };
    // Short files are refused before the kit sees them; from the header's length on, every
    // length is tried.
    for (uint32_t n = 0; n < fixture.size(); n += n < 256 ? 64 : 1)
        if (mine())
            run(RdbBytes(fixture.begin(), fixture.begin() + n),
                "truncated at " + std::to_string(n));
    for (uint32_t at = 0; at < fixture.size(); ++at) {
        for (int kind = 0; kind < 3; ++kind) {
            uint8_t value = kind == 0   ? 0x00
                            : kind == 1 ? 0xFF
                                        : uint8_t(fixture[at] ^ (1u << (at % 8)));
            if (value == fixture[at] || !mine())
                continue;
            RdbBytes bytes = fixture;
            bytes[at] = value;
            run(bytes, "byte " + std::to_string(at) + " = " + std::to_string(value));
            if (HasFailure() && changed + extra > 20)
                return;
        }
    }
    EXPECT_GT(cases, 0);
    std::printf("shard %d: %d cases, %d opened\n", shard, cases, opened);
}

INSTANTIATE_TEST_SUITE_P(Shards, CorruptFiles, ::testing::Range(0, kCorruptShards));

// --- a damaged free-space list at close --------------------------------------------------

constexpr uint32_t kFreeListItems = 24;
bool Removed(uint32_t id) {
    return id % 5 == 3;
}

// A kit database of string items that holds free blocks between its records: every fifth
// item is removed and committed without compaction. Answers the file and the free entries.
RdbBytes FileWithFreeSpace(const std::string& path,
                           std::vector<std::pair<uint32_t, uint32_t>>& free) {
    std::vector<RdbItemSpec> items;
    for (uint32_t id = 1; id <= kFreeListItems; ++id)
        items.push_back({31, id, true, WithNul(Pattern(id, 40 + id * 9)), {}});
    EXPECT_TRUE(RdbWriteKitDatabase(path, {}, items));
    COdbDatabase db;
    db.setFileName(path.c_str());
    EXPECT_EQ(db.open(kOdbAccessReadWrite, false), 0);
    {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, &db);
        for (uint32_t id = 1; id <= kFreeListItems; ++id) {
            if (!Removed(id))
                continue;
            COdbPersist* item = OdbFindObjectByID(&db, 31, id, false);
            EXPECT_NE(item, nullptr) << id;
            if (item == nullptr)
                continue;
            db.removeObject(item, 1);
            item->release();
        }
        db.commit(false, 1, nullptr);
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
        if (COdbNode* root = db.getFreeList()) {
            EXPECT_TRUE(root->leaf());
            auto* leaf = static_cast<COdbFreeList*>(root);
            for (int32_t i = 0; i < leaf->fCount; ++i)
                free.emplace_back(leaf->fEntries[i].fPosition, leaf->fEntries[i].fLength);
        }
    }
    db.close(false);
    return RdbReadFile(path);
}

uint32_t Be32At(const RdbBytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Every single-bit flip of the free entries: the close commits with compaction, and the file is
// either left exactly as it was or is sound and holds every resource.
TEST(DamagedReads, AFlippedFreeListEntryNeverCostsAResourceAtClose) {
    static InstanceSetup setup;
    NoSyncSeam noSync;
    RdbScratch scratch;
    std::string path = scratch.path("free.rdb");
    std::vector<std::pair<uint32_t, uint32_t>> free;
    const RdbBytes sound = FileWithFreeSpace(path, free);
    ASSERT_GE(free.size(), 3u);
    ASSERT_EQ(CheckWholeDatabase(sound, RdbCheckedLayouts()).error, "");
    // The entries lie together in the free list's root record.
    uint32_t root = Be32At(sound, 4);
    size_t at = root;
    while (at + 8 <= sound.size() &&
           !(Be32At(sound, at) == free[0].first && Be32At(sound, at + 4) == free[0].second))
        ++at;
    ASSERT_LT(at + 8 * free.size(), sound.size());
    for (size_t k = 0; k < free.size(); ++k)
        ASSERT_EQ(Be32At(sound, at + 8 * k), free[k].first);

    auto loadsEverything = [&](const std::string& label) {
        for (uint32_t id = 1; id <= kFreeListItems; ++id)
            EXPECT_EQ(Load(id), Removed(id) ? "" : Pattern(id, 40 + id * 9))
                << label << " id " << id;
    };
    // Undamaged, the close compacts: the file shrinks and stays sound.
    ASSERT_EQ(RDBOpen(path.c_str()), 1);
    loadsEverything("sound");
    RDBClose();
    RdbBytes compacted = RdbReadFile(path);
    EXPECT_LT(compacted.size(), sound.size());
    EXPECT_EQ(CheckWholeDatabase(compacted, RdbCheckedLayouts()).error, "");
    ASSERT_EQ(RDBOpen(path.c_str()), 1);
    loadsEverything("compacted");
    RDBClose();
    int untouched = 0, rewritten = 0;
    for (size_t bit = 0; bit < free.size() * 64; ++bit) {
        std::string label = "bit " + std::to_string(bit);
        RdbBytes flipped = sound;
        flipped[at + bit / 8] ^= uint8_t(0x80u >> (bit % 8));
        RdbWriteFile(path, flipped);
        ASSERT_EQ(RDBOpen(path.c_str()), 1) << label;
        loadsEverything(label);
        RDBClose();
        RdbBytes after = RdbReadFile(path);
        EXPECT_EQ(scratch.files().size(), 1u) << label;
        if (after == flipped) {
            ++untouched;
            continue;
        }
        ++rewritten;
        EXPECT_EQ(CheckWholeDatabase(after, RdbCheckedLayouts()).error, "") << label;
        ASSERT_EQ(RDBOpen(path.c_str()), 1) << label;
        loadsEverything(label);
        RDBClose();
        if (HasFailure())
            break;
    }
    std::printf("%d flips left the file, %d were compacted\n", untouched, rewritten);
    EXPECT_GT(untouched, 0);
}

} // namespace
