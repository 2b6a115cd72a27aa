// Test files of the resource database: scratch folders, whole-file reads and writes, the
// hand-built fixture (written byte by byte from the stored layouts, never through the kit), a
// writer that builds databases through the kit, and the record layouts the file checker needs.
#pragma once

#include "file_checker.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using RdbBytes = std::vector<uint8_t>;

// A fresh folder under the temporary folder, removed with its files at the end.
class RdbScratch {
public:
    RdbScratch();
    ~RdbScratch();
    RdbScratch(const RdbScratch&) = delete;
    RdbScratch& operator=(const RdbScratch&) = delete;
    std::string path(const std::string& name) const { return fDir + "\\" + name; }
    const std::string& dir() const { return fDir; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> files() const;

private:
    std::string fDir;
};

void RdbWriteFile(const std::string& path, const RdbBytes& bytes);
// Empty when the file cannot be read.
RdbBytes RdbReadFile(const std::string& path);

// The fixture: version 0x501, 3688 bytes, no free list. Target (5, 7, 0, 0, 0); rules 10
// (0, 0, 0 -> data 20 "Default") and 11 (5, 7, 2 -> data 21 "Special"); string item 100 holds
// "Hello" itself; string item 101 lists rules 10 and 11. withTarget false leaves the class 29
// entry out of the class node (its records stay, unreachable).
RdbBytes RdbFixture(bool withTarget = true);
constexpr uint32_t kFixtureLength = 3688;
// Where the fixture keeps the bytes of its three texts.
constexpr uint32_t kFixtureTextsAt = 3664;

// Record layouts of classes 26, 27, 29 and 30-42 in a 0x501 file, for CheckWholeDatabase.
const std::map<uint32_t, CheckedClass>& RdbCheckedLayouts();

// Databases built through the kit's write path.
struct RdbRuleSpec {
    uint32_t t1 = 0, t2 = 0, t3 = 0;
    std::string bytes;
};
struct RdbItemSpec {
    int32_t classID = 31;
    uint32_t id = 0;
    bool own = false; // holds bytes itself
    std::string bytes;
    std::vector<RdbRuleSpec> rules;
};
struct RdbTargetSpec {
    bool present = false;
    uint32_t values[5] = {};
};
// Creates path with the target record, the items, their rules and data objects; commits and
// closes. Registers the record classes first. Answers false when the kit raised.
bool RdbWriteKitDatabase(const std::string& path, const RdbTargetSpec& target,
                         const std::vector<RdbItemSpec>& items);
