// The variant choice an item remembers: it follows every change announced to the kit, each
// target has its own answer, and it never keeps a rule in memory once the item is purged.
#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_object_table.h"
#include "odb_part.h"
#include "rdb_lookup.h"
#include "rdb_res_item.h"
#include "rdb_test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ChoiceDatabase : public ::testing::Test {
protected:
    void open(const std::vector<RdbItemSpec>& items) {
        path = scratch.path("remembered.db");
        ASSERT_TRUE(RdbWriteKitDatabase(path, {}, items));
        RdbRegisterRecordClasses();
        db = new COdbDatabase();
        db->setFileName(path.c_str());
        ASSERT_EQ(db->open(kOdbAccessReadWrite, false), 0);
        gOdbCurrentDatabase = db;
    }
    void TearDown() override {
        if (db == nullptr)
            return;
        db->close(true);
        delete db;
        gOdbCurrentDatabase = nullptr;
    }
    std::string lookup(uint32_t id, RdbTarget target) {
        RdbLookupRecord record(target);
        if (!RdbLookup(record, db, 31, id))
            return "<none>";
        return std::string(reinterpret_cast<const char*>(record.data()), record.size());
    }
    // The rules of item id in list order, each with one reference for the caller.
    std::vector<CVeloResRule*> rulesOf(uint32_t id) {
        std::vector<CVeloResRule*> rules;
        auto* item = dynamic_cast<CVeloResItem*>(OdbFindObjectByID(db, 31, id, false));
        if (item == nullptr)
            return rules;
        std::unique_ptr<COdbMemberIterator> it(item->fRules.newIterator(nullptr, true, true));
        for (COdbPersist* o = it->currentObject(); o != nullptr; o = it->next())
            if (auto* rule = dynamic_cast<CVeloResRule*>(o)) {
                rule->reference();
                rules.push_back(rule);
            }
        item->release();
        return rules;
    }
    size_t loaded(int32_t cls) {
        size_t n = 0;
        db->fObjectTable.forEach([&](int32_t c, uint32_t, COdbPersist*) { n += c == cls; });
        return n;
    }

    RdbScratch scratch;
    std::string path;
    COdbDatabase* db = nullptr;
};

TEST_F(ChoiceDatabase, ARememberedChoiceFollowsChangesToTheRules) {
    open({{31, 5, false, "", {{5, 0, 2, "A"}, {5, 7, 0, "B"}}}});
    const RdbTarget target{5, 7, 2};
    // A tie: the earlier rule wins, and again when remembered.
    EXPECT_EQ(lookup(5, target), "A");
    EXPECT_EQ(lookup(5, target), "A");
    // Another target has its own answer.
    EXPECT_EQ(lookup(5, {5, 7, 0}), "B");
    EXPECT_EQ(lookup(5, target), "A");
    std::vector<CVeloResRule*> rules = rulesOf(5);
    ASSERT_EQ(rules.size(), 2u);
    // The second rule becomes exact: announced, the next lookup takes it.
    rules[1]->fTarget[2] = 2;
    rules[1]->setDirty(2);
    EXPECT_EQ(lookup(5, target), "B");
    // Changed back through a copy (of the same ID and data): the first wins again.
    CVeloResRule partial;
    partial.fID = rules[1]->fID;
    partial.fTarget[0] = 5;
    partial.fTarget[1] = 7;
    partial.fData.fObjectID = rules[1]->dataID();
    rules[1]->copyFrom(partial);
    EXPECT_EQ(lookup(5, target), "A");
    // A rule that leaves the list is never answered again.
    auto* item = dynamic_cast<CVeloResItem*>(OdbFindObjectByID(db, 31, 5, false));
    ASSERT_NE(item, nullptr);
    item->fRules.removeMember(rules[0]);
    EXPECT_EQ(lookup(5, target), "B");
    item->release();
    for (CVeloResRule* rule : rules)
        rule->release();
    // Reverting gives back the stored list and its choice.
    db->revert(1, nullptr);
    EXPECT_EQ(lookup(5, target), "A");
}

TEST_F(ChoiceDatabase, PurgedItemsLetGoOfTheirRememberedRules) {
    std::vector<RdbItemSpec> items;
    for (uint32_t id = 1; id <= 200; ++id)
        items.push_back({31, id, false, "", {{0, 0, 0, "x" + std::to_string(id)}, {5, 7, 2, "y"}}});
    open(items);
    for (uint32_t id = 1; id <= 200; ++id)
        ASSERT_EQ(lookup(id, {5, 7, 2}), "y");
    ASSERT_GE(loaded(kVeloRuleClass), 200u);
    // Two rounds: the items go first, then the rules they no longer hold.
    for (int round = 0; round < 4; ++round) {
        uint32_t amount = 1u << 24;
        db->purge(amount);
    }
    EXPECT_EQ(loaded(31), 0u);
    EXPECT_EQ(loaded(kVeloRuleClass), 0u);
    EXPECT_EQ(OdbCheckObjectTable(db), "");
    for (uint32_t id = 1; id <= 200; id += 7)
        EXPECT_EQ(lookup(id, {0, 0, 0}), "x" + std::to_string(id));
}

} // namespace
