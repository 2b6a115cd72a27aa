/*
 * Supplies the resource database tests with folders, files and two kinds of database. One is a
 * byte image written by hand at fixed offsets, independent of the library; the other is built
 * through COdbDatabase from lists of items and rules. In the image, records refer to each other by
 * file offset or object ID, so moving a record means changing each place that names its offset. A
 * table of record lengths and part offsets describes the same layouts for checks. Scratch folders
 * are removed together with the object that made them.
 */
#include "rdb_test_files.h"

#include "odb_database.h"
#include "rdb_res_item.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// --- scratch folders and files -------------------------------------------------------------

RdbScratch::RdbScratch() {
    // The counter separates scratch folders within a process and the process ID separates test
    // processes running at once. GetTempPathA ends its result with a backslash, so none is added.
    static int serial = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    fDir = std::string(temp) + "rdbt" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(++serial);
    CreateDirectoryA(fDir.c_str(), nullptr);
}

// RemoveDirectoryA needs an empty folder, so the files go first. A file still held open can keep
// the folder alive, so databases should be closed before this object dies.
RdbScratch::~RdbScratch() {
    for (const std::string& name : files())
        DeleteFileA(path(name).c_str());
    RemoveDirectoryA(fDir.c_str());
}

std::vector<std::string> RdbScratch::files() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((fDir + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        // This also filters out "." and "..", which Windows reports as directories.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // The order FindNextFileA gives depends on the file system; sorting lets tests compare the
    // list directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces an existing file. Sharing is 0, so the open fails while another handle is in use, and
// the function then returns without writing or reporting anything.
void RdbWriteFile(const std::string& path, const RdbBytes& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

// An empty result can mean a missing file, a failed or short read, or a file of no bytes. The
// share flags accept another handle that is open for writing, provided that handle allows readers.
RdbBytes RdbReadFile(const std::string& path) {
    RdbBytes bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD done = 0;
    if (size != 0 && (!ReadFile(file, bytes.data(), size, &done, nullptr) || done != size))
        bytes.clear();
    CloseHandle(file);
    return bytes;
}

// --- the hand-built fixture ----------------------------------------------------------------

namespace {

// Writes big-endian fields at a cursor that advances with each byte, so chained calls follow the
// stored field order. at() moves the cursor to a file offset. The vector is held by reference and
// never grows; a write past its end throws through the checked access.
class Writer {
public:
    explicit Writer(RdbBytes& bytes) : fBytes(bytes) {}
    Writer& at(uint32_t position) {
        fAt = position;
        return *this;
    }
    Writer& u8(uint32_t v) {
        fBytes.at(fAt++) = uint8_t(v);
        return *this;
    }
    // High byte first: the version 0x501 is stored as 00 00 05 01.
    Writer& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Writer& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Writer& tag(const char (&t)[5]) { return u8(t[0]).u8(t[1]).u8(t[2]).u8(t[3]); }
    Writer& text(const char* t) {
        // The bound i <= n includes the NUL, so "Hello" takes 6 bytes, the length stored in item
        // 100.
        for (size_t i = 0, n = std::strlen(t); i <= n; ++i)
            u8(uint8_t(t[i]));
        return *this;
    }
    // The stored head of every record: flags C0 00, version 1.
    Writer& head() { return u8(0xC0).u8(0x00).u32(1); }

private:
    RdbBytes& fBytes;
    uint32_t fAt = 0;
};

struct FixtureClass {
    uint32_t cls, objects, indexRoot;
};

} // namespace

// Without a target, class 29 is left out of the class node and the count drops from 4 to 3. Its
// index leaf and record are still written, but nothing in the class node leads to them.
RdbBytes RdbFixture(bool withTarget) {
    RdbBytes file(kFixtureLength, 0);
    Writer w(file);
    std::vector<FixtureClass> classes = {
        {26, 2, 2232}, {27, 2, 2496}, {29, 1, 2760}, {31, 2, 3024}};
    // Position 2 is class 29, so the order of the list above matters here.
    if (!withTarget)
        classes.erase(classes.begin() + 2);
    // Header: creator, free-list root, class root, class count, next ID, version, mark size,
    // creation time, then the layout record.
    w.at(0).u32(0).u32(0).u32(256).u32(uint32_t(classes.size())).u32(102).u32(0x501);
    // The creation time is fixed at 0, which keeps the image the same on each run. The next ID
    // before it, 102, is one above the highest ID in use.
    w.u16(4).u32(0);
    w.u16(256).u8(1).u16(6).u16(4).u16(4).u16(16).u32(1).u8(1).u32(1);
    // The class node: one root leaf; each entry with its object-ID index descriptor.
    w.at(256).head().u16(uint32_t(classes.size()));
    for (const FixtureClass& c : classes) {
        // The object count must agree with the number of pairs in that class's index leaf, and
        // indexRoot with the offset where the leaf is written.
        w.u8(0).u32(0).u32(0).u8(0).u8(1).u32(c.cls).u32(c.objects).u32(0).u32(0);
        w.u32(7).u32(c.indexRoot).u32(c.cls).tag("ID  ");
    }
    // The object-ID index leaves: (mark, ID) in ID order.
    auto index = [&](uint32_t at, std::vector<std::pair<uint32_t, uint32_t>> entries) {
        w.at(at).head().u16(uint32_t(entries.size()));
        for (auto [mark, id] : entries)
            w.u32(mark).u32(id);
    };
    // Each mark is the offset of a record written below: rule 10 lies at 3320 and rule 11 at 3352.
    index(2232, {{3320, 10}, {3352, 11}});
    index(2496, {{3384, 20}, {3408, 21}});
    index(2760, {{3288, 1}});
    index(3024, {{3432, 100}, {3480, 101}});
    // Target record.
    w.at(3288).head().u32(5).u32(7).u32(0).u32(0).u32(0);
    // Rules: targets, rule value, data ID.
    w.at(3320).head().u32(0).u32(0).u32(0).u32(0).u32(20);
    // Rule 11 leads through data ID 21 to "Special"; rule 10, with zero targets, leads through 20
    // to "Default".
    w.at(3352).head().u32(5).u32(7).u32(2).u32(0).u32(21);
    // Data objects: blob part (mark, length), extra value.
    w.at(3384).head().u32(3672).u32(8).u32(0);
    w.at(3408).head().u32(3680).u32(8).u32(0);
    // Items: rule list part, reference ID, data part, flags.
    auto ruleList = [&](uint32_t count, uint32_t root) {
        // These fields add up to 26 bytes, the rule list part named in the checked layouts.
        w.u32(count).u32(root).u32(11).tag("ID  ").u32(26).u8(0).u8(0).u32(0);
    };
    w.at(3432).head();
    // Item 100 has no rules and carries its own 6 bytes at 3664. Item 101 is the opposite, two
    // rules and no data. Each record is 48 bytes, so 3432 + 48 = 3480 and 3480 + 48 = 3528, where
    // the rule list leaf begins.
    ruleList(0, 0);
    w.u32(0).u32(3664).u32(6).u32(1);
    w.at(3480).head();
    ruleList(2, 3528);
    w.u32(0).u32(0).u32(0).u32(0);
    // Item 101's rule list: one ID-list leaf.
    w.at(3528).head().u16(2).u32(10).u32(11);
    w.at(3664).text("Hello");
    w.at(3672).text("Default");
    w.at(3680).text("Special");
    return file;
}

// Each entry gives the record's length, then the offset of its data part and of its rule list
// part, with -1 where there is none. For items the data part starts at 6 + 26 + 4 = 36 and the
// record ends at 48.
const std::map<uint32_t, CheckedClass>& RdbCheckedLayouts() {
    static const std::map<uint32_t, CheckedClass> layouts = [] {
        std::map<uint32_t, CheckedClass> m;
        m[26] = {26, -1, -1}; // head 6, targets and rule value 16, data ID 4
        m[27] = {18, 6, -1};  // head 6, blob part 8, extra 4
        m[29] = {26, -1, -1}; // head 6, five values 20
        // head 6, rule list part 26, reference ID 4, data part 8, flags 4
        for (uint32_t c = 30; c <= 42; ++c)
            m[c] = {48, 36, 6};
        return m;
    }();
    return layouts;
}

// --- databases through the kit -------------------------------------------------------------

bool RdbWriteKitDatabase(const std::string& path, const RdbTargetSpec& target,
                         const std::vector<RdbItemSpec>& items) {
    RdbRegisterRecordClasses();
    COdbDatabase* db = new COdbDatabase();
    bool ok = true;
    try {
        db->setFileName(path.c_str());
        db->create();
        // A failed open is turned into an OdbError so that it takes the same cleanup path as other
        // failures.
        if (db->open(kOdbAccessReadWrite, true) != 0)
            throw OdbError(kOdbErrCorrupt, "open");
        // The guard stays in place through commit and close, and is destroyed before the catch
        // block runs.
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        if (target.present) {
            auto* t = new CVeloTargetInfo();
            // The length comes from the destination, so target.values must hold at least that many
            // bytes.
            std::memcpy(t->fValues, target.values, sizeof t->fValues);
            db->addObject(t, 1, nullptr);
            t->release();
        }
        for (const RdbItemSpec& spec : items) {
            CVeloResItem* item = RdbNewItem(spec.classID);
            if (item == nullptr)
                throw OdbError(kOdbErrProtection, "kind");
            item->setID(spec.id);
            // own is separate from the bytes, so an item with empty data of its own differs from
            // an item with none.
            if (spec.own)
                item->setItemData(spec.bytes.data(), uint32_t(spec.bytes.size()));
            db->addObject(item, 1, nullptr);
            for (const RdbRuleSpec& r : spec.rules) {
                auto* rule = new CVeloResRule();
                rule->fTarget[0] = r.t1;
                rule->fTarget[1] = r.t2;
                rule->fTarget[2] = r.t3;
                // Rule and data are each added to the database before they are linked. In the
                // stored form the links are object IDs, as the fixture shows. This function's own
                // references are released after the last use.
                db->addObject(rule, 1, nullptr);
                item->addRule(rule);
                auto* data = new CVeloResData();
                data->fPart.setData(r.bytes.data(), uint32_t(r.bytes.size()));
                db->addObject(data, 1, nullptr);
                rule->setData(data);
                data->release();
                rule->release();
            }
            item->release();
        }
        db->commit(false, 1, nullptr);
        db->close(false);
    } catch (const OdbError& e) {
        std::fprintf(stderr, "kit error %d %s\n", e.code(), e.detail() ? e.detail() : "");
        ok = false;
        // A second failure during close is swallowed, so the function still returns false and
        // reaches the delete below.
        try {
            db->close(true);
        } catch (...) {
        }
    }
    delete db;
    return ok;
}
