// Resource records through the kit: written, committed, read back field by field, their
// stored lengths, the stored IDs kept in step with their objects, copies, and the variant
// choice (Score, Choose, Lookup) over databases built through the kit.
#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_format.h"
#include "rdb_lookup.h"
#include "rdb_res_item.h"
#include "rdb_test_files.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Opens a finished database file for one test and makes it the kit's current database for the
// length of the scope. The destructor clears the global pointer whatever it holds by then, so two
// of these must not overlap. Objects answered by find carry a reference that the tests give back
// with release while the database is still open.
class KitDatabase {
public:
    explicit KitDatabase(const std::string& path) {
        RdbRegisterRecordClasses();
        db = new COdbDatabase();
        db->setFileName(path.c_str());
        // open answers 0 on success. GoogleTest's ASSERT macros cannot be used in a constructor,
        // so the outcome is kept here and each test asserts it before going on.
        opened = db->open(kOdbAccessReadWrite, false) == 0;
        gOdbCurrentDatabase = db;
    }
    ~KitDatabase() {
        db->close(true);
        delete db;
        gOdbCurrentDatabase = nullptr;
    }
    KitDatabase(const KitDatabase&) = delete;
    KitDatabase& operator=(const KitDatabase&) = delete;

    template <class T> T* find(int32_t cls, uint32_t id) {
        // A null from the kit passes through dynamic_cast unchanged, so a missing object simply
        // gives null.
        return dynamic_cast<T*>(OdbFindObjectByID(db, cls, id, false));
    }
    // The bytes Lookup answers, or "<none>".
    std::string lookup(int32_t cls, uint32_t id, RdbTarget target) {
        RdbLookupRecord record(target);
        if (!RdbLookup(record, db, cls, id))
            return "<none>";
        // Built from pointer and size, so zero bytes inside or at the end count in comparisons.
        // The copy is made while record still exists.
        return std::string(reinterpret_cast<const char*>(record.data()), record.size());
    }

    COdbDatabase* db;
    bool opened;
};

// Keeps the closing NUL as part of the bytes, as a stored string needs it: "Hello" gives 6 bytes,
// not 5.
std::string Text(const char* s) {
    return std::string(s, std::strlen(s) + 1);
}

// Pins the stored sizes for version 0x501, which a change to the fields of a record would move. It
// also pins the range of RdbNewItem: classes 31 to 42 give an item of that very class, the
// neighbours 30 and 43 give null.
TEST(ResourceRecords, StoredLengthsFollowTheFormat) {
    RdbRegisterRecordClasses();
    COdbFormat format(0x501, 0);
    CVeloTargetInfo target;
    CVeloResData data;
    CVeloResRule rule;
    CVeloStringItem item;
    EXPECT_EQ(target.recordLength(&format), 26u);
    EXPECT_EQ(data.recordLength(&format), 18u);
    EXPECT_EQ(rule.recordLength(&format), 26u);
    EXPECT_EQ(item.recordLength(&format), 48u);
    EXPECT_EQ(item.classID(), 31);
    EXPECT_EQ(CVeloResItem().classID(), 1);
    for (int32_t c = 31; c <= 42; ++c) {
        // Items are counted by reference, so the pointer lets go through release instead of
        // delete, also when an assertion leaves the test early.
        std::unique_ptr<CVeloResItem, void (*)(CVeloResItem*)> made(
            RdbNewItem(c), [](CVeloResItem* i) { i->release(); });
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->classID(), c);
    }
    EXPECT_EQ(RdbNewItem(30), nullptr);
    EXPECT_EQ(RdbNewItem(43), nullptr);
}

TEST(ResourceRecords, EveryRecordReadsBackAsWritten) {
    RdbScratch scratch;
    std::string path = scratch.path("r.db");
    RdbTargetSpec target{true, {5, 7, 9, 11, 13}};
    std::vector<RdbItemSpec> items = {
        {31, 100, true, Text("Hello"), {}},
        {35, 7, false, "", {{1, 2, 3, std::string("\x01\x02\x03", 3)}, {0, 0, 0, "zz"}}},
        {42, 9, true, std::string(5000, 'x'), {}},
    };
    ASSERT_TRUE(RdbWriteKitDatabase(path, target, items));
    // Checks the raw bytes of the file first, before the kit opens it again, so that a mistake
    // made alike in writing and reading does not cancel itself out.
    FileCheck check = CheckWholeDatabase(RdbReadFile(path), RdbCheckedLayouts());
    EXPECT_EQ(check.error, "");
    // Four byte strings were written: 6 bytes for item 100, 3 and 2 bytes for the two rules of
    // item 7, and 5000 bytes for item 9.
    EXPECT_EQ(check.blobBlocks, 4u);

    KitDatabase kit(path);
    ASSERT_TRUE(kit.opened);
    std::unique_ptr<COdbIterator> it(kit.db->newIterator(kVeloTargetClass, nullptr, false, true));
    auto* t = dynamic_cast<CVeloTargetInfo*>(it->currentObject());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fValues[0], 5u);
    EXPECT_EQ(t->fValues[4], 13u);
    // The test holds no reference of its own on t, so t is read before its iterator goes.
    it.reset();

    CVeloResItem* own = kit.find<CVeloResItem>(31, 100);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->holdsData());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(own->itemData()), own->itemSize()),
              Text("Hello"));
    EXPECT_EQ(own->fRules.fCount, 0u);
    own->release();

    CVeloResItem* ruled = kit.find<CVeloResItem>(35, 7);
    ASSERT_NE(ruled, nullptr);
    EXPECT_FALSE(ruled->holdsData());
    EXPECT_EQ(ruled->fRules.fCount, 2u);
    EXPECT_EQ(ruled->fRules.fMemberClass, kVeloRuleClass);
    EXPECT_EQ(ruled->fRules.fKeyTag, OdbFourCC("ID  "));
    std::unique_ptr<COdbMemberIterator> members(ruled->fRules.newIterator(nullptr, true, true));
    std::vector<std::string> variants;
    for (COdbPersist* o = members->currentObject(); o != nullptr; o = members->next()) {
        auto* rule = dynamic_cast<CVeloResRule*>(o);
        ASSERT_NE(rule, nullptr);
        // The data object is not released here, unlike the items that find answers.
        CVeloResData* data = rule->loadData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->fID, rule->dataID());
        variants.push_back(std::string(reinterpret_cast<const char*>(data->data()), data->size()));
    }
    // The iterator walks a list inside ruled, so it must end before the reference on ruled is
    // given back.
    members.reset();
    // Both the order of the rules and their exact lengths count: 3 bytes and 2 bytes, with no NUL
    // added by the write path.
    EXPECT_EQ(variants, (std::vector<std::string>{std::string("\x01\x02\x03", 3), "zz"}));
    ruled->release();

    CVeloResItem* big = kit.find<CVeloResItem>(42, 9);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->itemSize(), 5000u);
    big->release();
    // Lookups are not deep and find only their own kind.
    EXPECT_EQ(kit.find<CVeloResItem>(30, 100), nullptr);
    EXPECT_EQ(kit.find<CVeloResItem>(32, 100), nullptr);
}

// A rule keeps both a pointer to its data object and a stored ID for it, and commit brings the
// second in line with the first. The test follows dataID from 0 to the ID given by addObject, then
// to that ID plus 50, and at last reads it from the reopened file.
TEST(ResourceRecords, AStoredDataIDFollowsItsObject) {
    RdbScratch scratch;
    std::string path = scratch.path("ids.db");
    uint32_t dataID = 0, ruleID = 0;
    {
        RdbRegisterRecordClasses();
        auto* db = new COdbDatabase();
        db->setFileName(path.c_str());
        db->create();
        ASSERT_EQ(db->open(kOdbAccessReadWrite, true), 0);
        gOdbCurrentDatabase = db;
        auto* rule = new CVeloResRule();
        db->addObject(rule, 1, nullptr);
        // No ID was set by hand, so this one comes from addObject. It is kept to find the rule
        // again after reopening.
        ruleID = rule->fID;
        // The data object gets its ID only after the rule took it.
        auto* data = new CVeloResData();
        // Length 4 takes in the NUL, which lets the check at the end read the bytes as a C string.
        data->fPart.setData("abc", 4);
        rule->setData(data);
        EXPECT_EQ(rule->dataID(), 0u);
        db->addObject(data, 1, nullptr);
        dataID = data->fID;
        ASSERT_NE(dataID, 0u);
        db->commit(false, 1, nullptr);
        EXPECT_EQ(rule->dataID(), dataID);
        // A new ID for the loaded object reaches the stored one at the next commit.
        data->setID(dataID + 50);
        db->commit(false, 1, nullptr);
        EXPECT_EQ(rule->dataID(), dataID + 50);
        // Both objects were made with new, and the test gives back its references before it closes
        // the database.
        data->release();
        rule->release();
        db->close(false);
        delete db;
        gOdbCurrentDatabase = nullptr;
    }
    // The block above has closed the file, so what follows comes from disk and not from objects
    // left in memory.
    KitDatabase kit(path);
    ASSERT_TRUE(kit.opened);
    auto* rule = kit.find<CVeloResRule>(kVeloRuleClass, ruleID);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->dataID(), dataID + 50);
    // Loading succeeds only if the data object itself was also stored under its new ID.
    CVeloResData* data = rule->loadData();
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(data->data()), "abc");
    rule->release();
}

TEST(ResourceRecords, CopiesKeepTheLoadedObjectOnlyForTheSameID) {
    RdbRegisterRecordClasses();
    // These objects belong to no database, so no current one is left set for them.
    gOdbCurrentDatabase = nullptr;
    auto* data = new CVeloResData();
    data->fID = 20;
    CVeloResRule a, b;
    a.setData(data);
    a.fTarget[0] = 4;
    a.fRuleValue = 8;
    // b gets the ID by hand and no object, which sets apart "same ID" from "same object loaded" in
    // the copy that follows.
    b.fData.fObjectID = 20;
    b.copyFrom(a);
    EXPECT_EQ(b.fTarget[0], 4u);
    EXPECT_EQ(b.fRuleValue, 8u);
    EXPECT_EQ(b.dataID(), 20u);
    EXPECT_EQ(b.fData.fPointer, nullptr); // it had none loaded and keeps none
    CVeloResRule c;
    c.setData(data);
    c.copyFrom(b); // same ID 20: c keeps its loaded object
    EXPECT_EQ(c.fData.fPointer, data);
    b.fData.fObjectID = 21;
    c.copyFrom(b); // another ID: c lets go of its object
    EXPECT_EQ(c.fData.fPointer, nullptr);
    EXPECT_EQ(c.dataID(), 21u);
    data->release();

    CVeloTargetInfo t1, t2;
    t1.fValues[3] = 44;
    t2.copyFrom(t1);
    EXPECT_EQ(t2.fValues[3], 44u);
}

// --- choice -----------------------------------------------------------------------------

struct ChoiceCase {
    // Also becomes the test's name, so it must stay unique once its spaces are turned into
    // underscores.
    const char* name;
    RdbTarget target;
    // The order matters: it is the order in the item's list, which settles ties.
    std::vector<RdbRuleSpec> rules;
    const char* chosen; // "<none>" when no rule is accepted
};

class ChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// The item has no bytes of its own, so an answer can only come from one of its rules. The file
// gets no target record; the target is passed with the lookup.
TEST_P(ChoiceTest, TheBestRuleWinsAndTheEarlierOneOnTies) {
    const ChoiceCase& c = GetParam();
    RdbScratch scratch;
    std::string path = scratch.path("choice.db");
    std::vector<RdbRuleSpec> rules = c.rules;
    ASSERT_TRUE(RdbWriteKitDatabase(path, {}, {{31, 5, false, "", rules}}));
    KitDatabase kit(path);
    ASSERT_TRUE(kit.opened);
    EXPECT_EQ(kit.lookup(31, 5, c.target), c.chosen) << c.name;
    // Resource id 0 and a missing id fail.
    EXPECT_EQ(kit.lookup(31, 0, c.target), "<none>");
    EXPECT_EQ(kit.lookup(31, 6, c.target), "<none>");
}

// With the points checked in ScoresFollowThePointsTable, the tie is 7 against 7 for A and B. For
// the zero target, A gets 3, B gets 7, and C and D get 9 each, so the earlier C is taken.
INSTANTIATE_TEST_SUITE_P(
    Rules, ChoiceTest,
    ::testing::Values(
        ChoiceCase{"exact beats partial",
                   {5, 7, 2},
                   {{5, 0, 2, "A"}, {5, 7, 0, "B"}, {5, 7, 2, "C"}},
                   "C"},
        ChoiceCase{"ties keep the earlier", {5, 7, 2}, {{5, 0, 2, "A"}, {0, 7, 2, "B"}}, "A"},
        ChoiceCase{"a differing value rejects", {5, 7, 2}, {{6, 7, 2, "A"}}, "<none>"},
        ChoiceCase{"rejected rules are skipped", {5, 7, 2}, {{6, 7, 2, "A"}, {0, 0, 0, "B"}}, "B"},
        ChoiceCase{"zero target takes most zeros",
                   {0, 0, 0},
                   {{5, 7, 2, "A"}, {0, 7, 0, "B"}, {0, 0, 0, "C"}, {0, 0, 0, "D"}},
                   "C"},
        ChoiceCase{"third value 2 against 0", {5, 7, 2}, {{5, 7, 0, "A"}, {5, 7, 3, "B"}}, "A"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here: "exact beats partial"
        // becomes "exact_beats_partial". The cast is needed because isalnum is undefined for
        // negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The expected scores add up over the three values: 3 points where rule and target are equal, 1
// where just one of them is 0, and a total of 0 as soon as two nonzero values differ. So rule
// 5,0,2 against target 5,7,2 gives 3 + 1 + 3 = 7, while 6,7,2 gives 0 despite two matches.
TEST(ResourceChoice, ScoresFollowThePointsTable) {
    struct Case {
        uint32_t r[3];
        RdbTarget t;
        uint32_t score;
    };
    const Case cases[] = {
        {{5, 7, 2}, {5, 7, 2}, 9}, {{0, 0, 0}, {0, 0, 0}, 9}, {{0, 0, 0}, {5, 7, 2}, 3},
        {{5, 0, 2}, {5, 7, 2}, 7}, {{5, 7, 0}, {5, 7, 2}, 7}, {{6, 7, 2}, {5, 7, 2}, 0},
        {{5, 7, 3}, {5, 7, 2}, 0}, {{5, 7, 2}, {0, 0, 0}, 3}, {{5, 7, 2}, {5, 0, 0}, 5},
    };
    for (const Case& c : cases) {
        CVeloResRule rule;
        std::copy(std::begin(c.r), std::end(c.r), rule.fTarget);
        EXPECT_EQ(RdbScore(rule, c.t), c.score)
            << c.r[0] << "," << c.r[1] << "," << c.r[2] << " against " << c.t.t1 << "," << c.t.t2
            << "," << c.t.t3;
    }
}

// The rule 0,0,0 fits the empty target exactly and would score 9, so the answer "mine" shows that
// the rules were not asked.
TEST(ResourceChoice, AnItemWithItsOwnBytesIgnoresItsRules) {
    RdbScratch scratch;
    std::string path = scratch.path("own.db");
    ASSERT_TRUE(RdbWriteKitDatabase(path, {}, {{31, 3, true, Text("mine"), {{0, 0, 0, "rule"}}}}));
    KitDatabase kit(path);
    ASSERT_TRUE(kit.opened);
    EXPECT_EQ(kit.lookup(31, 3, {}), Text("mine"));
}

// The item is found and has a rule, but setData was never called on that rule. The lookup must
// then fail instead of answering empty bytes.
TEST(ResourceChoice, ARuleWithoutDataFails) {
    RdbScratch scratch;
    std::string path = scratch.path("nodata.db");
    {
        RdbRegisterRecordClasses();
        auto* db = new COdbDatabase();
        db->setFileName(path.c_str());
        db->create();
        ASSERT_EQ(db->open(kOdbAccessReadWrite, true), 0);
        gOdbCurrentDatabase = db;
        CVeloResItem* item = RdbNewItem(31);
        // Set before addObject, so that the lookup below can ask for a known ID.
        item->setID(4);
        db->addObject(item, 1, nullptr);
        auto* rule = new CVeloResRule();
        db->addObject(rule, 1, nullptr);
        item->addRule(rule);
        rule->release();
        item->release();
        db->commit(false, 1, nullptr);
        db->close(false);
        delete db;
        gOdbCurrentDatabase = nullptr;
    }
    KitDatabase kit(path);
    ASSERT_TRUE(kit.opened);
    EXPECT_EQ(kit.lookup(31, 4, {}), "<none>");
}

} // namespace
