// Fixtures of the B-tree tests: a stored object with one long key, a stand-in owner that holds
// one tree root (the class index comes later), a helper that writes a database's changes
// inside a journal, and a fixture with an open database file.
#pragma once

#include "file_checker.h"
#include "odb_database.h"
#include "odb_node.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

constexpr int32_t kKeyItemClass = 51;
constexpr int32_t kTreeOwnerClass = 52;
constexpr OdbTag kKeyTag = OdbFourCC("keyv");

// The persistent base and one long, "keyv"; stored as the base record and 4 bytes.
class KeyItem : public COdbPersist {
public:
    int32_t classID() const override { return kKeyItemClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    bool getField(OdbTag tag, OdbTag type, void* out, size_t capacity = kOdbTextCapacity) override;
    uint32_t key = 0;
    bool hasKey = true; // false: getField of "keyv" fails
};

// A KeyItem stored as class Cls, for tests that register several key-indexed classes.
template <int32_t Cls> class KeyItemOf : public KeyItem {
public:
    int32_t classID() const override { return Cls; }
};

template <int32_t Cls> COdbPersist* MakeKeyItemOf() {
    return new KeyItemOf<Cls>();
}

// Holds one tree root (a counted reference) and its mark, as a class entry will.
class TreeOwner : public COdbPersist {
public:
    int32_t classID() const override { return kTreeOwnerClass; }
    bool replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) override;
    // Takes a root answered by a tree operation (its reference included).
    void take(COdbNode* newRoot);
    COdbNode* root = nullptr;
    uint32_t rootMark = 0;
    int replacements = 0;
};

void RegisterTreeClasses();

// Writes the dirty nodes and objects of the given trees and the free-space list, then the
// header, inside the commit journal.
void CommitTrees(COdbDatabase* db, const std::vector<std::pair<COdbNode*, int32_t>>& roots);

class OdbTreeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void openDatabase(bool create);
    void closeDatabase();
    // The file checker over the closed file.
    FileCheck checkFile(const std::vector<CheckedTree>& trees);

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
    // Called when the memory budget asks the database to purge.
    std::function<bool(uint32_t&)> onPurge;
};
