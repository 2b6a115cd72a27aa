// The string index: its table on its own (collisions, growth, limits, emptying on a change),
// and RDBLoadString over it, where a string changed, removed or damaged after a look-up must
// give the new answer.
#include "velores.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_persist.h"
#include "rdb_res_item.h"
#include "rdb_state.h"
#include "rdb_string_index.h"
#include "rdb_test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

std::optional<std::string> Find(const RdbStringIndex& index, uint32_t id) {
    auto answer = index.find(id);
    if (!answer)
        return std::nullopt;
    return answer->present ? std::string(answer->text) : std::string("<none>");
}

// Runs the index beside a std::map that takes the same adds, then compares the two. The fixed seed
// makes each run use the same ids, so a failure can be repeated.
TEST(StringIndex, AnswersEveryStoredIdThroughGrowthAndCollisions) {
    RdbStringIndex index;
    index.sync(1, {});
    std::map<uint32_t, std::string> model;
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Dense runs and far-apart ids, some stored twice, some as "no string".
        uint32_t id = i % 2 ? uint32_t(i) : 1 + random() % 0xFFFFFFFEu;
        // About one id in seven is stored as "no string", which must survive growth just as texts
        // do.
        if (random() % 7 == 0) {
            index.add(id, std::nullopt);
            model[id] = "<none>";
        } else {
            std::string text = "s" + std::to_string(id) + std::string(random() % 40, 'x');
            index.add(id, text);
            model[id] = text;
        }
    }
    // An id added again replaces its entry and counts once, as in the map.
    EXPECT_EQ(index.size(), model.size());
    for (const auto& [id, text] : model)
        ASSERT_EQ(Find(index, id), text) << id;
    EXPECT_EQ(Find(index, 0), std::nullopt);
    // The dense run stores odd ids only and the random ones do not hit 2 with this seed, so 2 was
    // never added.
    EXPECT_EQ(Find(index, 2), std::nullopt);
}

TEST(StringIndex, KeepsOnlyShortTextsAndNeverId0) {
    RdbStringIndex index;
    const std::string longest(RdbStringIndex::kMaxLength, 'a');
    index.add(1, longest);
    index.add(2, longest + "a");
    index.add(0, "zero");
    index.add(3, "");
    EXPECT_EQ(Find(index, 1), longest);
    EXPECT_EQ(Find(index, 2), std::nullopt);
    EXPECT_EQ(Find(index, 0), std::nullopt);
    EXPECT_EQ(Find(index, 3), "");
}

// kInlineLength is the last length held inside the entry itself; one character more goes to the
// text block. Replacing one kind by the other must leave no trace of the old text or length.
TEST(StringIndex, TextsInPlaceAndInTheBlockAnswerAlikeWhenReplaced) {
    RdbStringIndex index;
    const std::string inPlace(RdbStringIndex::kInlineLength, 'p');
    const std::string stored(RdbStringIndex::kInlineLength + 1, 's');
    index.add(1, inPlace);
    index.add(2, stored);
    EXPECT_EQ(Find(index, 1), inPlace);
    EXPECT_EQ(Find(index, 2), stored);
    // Each kind replaced by the other, and by "no string".
    index.add(1, stored);
    index.add(2, inPlace);
    EXPECT_EQ(Find(index, 1), stored);
    EXPECT_EQ(Find(index, 2), inPlace);
    index.add(1, std::nullopt);
    EXPECT_EQ(Find(index, 1), "<none>");
    EXPECT_EQ(index.size(), 2u);
}

TEST(StringIndex, NewIdsStopAtTheEntryLimitWhileKeptOnesStillChange) {
    RdbStringIndex index;
    const uint32_t limit = uint32_t(RdbStringIndex::kMaxEntries);
    // Entries without text use no room in the text block, so the entry limit is the one that is
    // reached.
    for (uint32_t id = 1; id <= limit + 5; ++id)
        index.add(id, std::nullopt);
    EXPECT_EQ(index.size(), size_t(limit));
    EXPECT_EQ(Find(index, limit), "<none>");
    EXPECT_EQ(Find(index, limit + 1), std::nullopt);
    // Id 7 already has its entry, so a full table does not stop the change.
    index.add(7, "seven");
    EXPECT_EQ(Find(index, 7), "seven");
    EXPECT_EQ(index.size(), size_t(limit));
}

TEST(StringIndex, TheTextBlockStopsAtItsLimit) {
    RdbStringIndex index;
    const std::string text(RdbStringIndex::kMaxLength, 'b');
    // The division rounds down and counts the characters alone, so the test also expects that a
    // text takes no extra bytes in the block. Id fits is the last one kept, fits + 1 the first one
    // refused.
    const uint32_t fits = uint32_t(RdbStringIndex::kMaxText / text.size());
    for (uint32_t id = 1; id <= fits + 10; ++id)
        index.add(id, text);
    EXPECT_EQ(Find(index, fits), text);
    EXPECT_EQ(Find(index, fits + 1), std::nullopt);
    // "No string" takes no text and is still kept.
    index.add(fits + 20, std::nullopt);
    EXPECT_EQ(Find(index, fits + 20), "<none>");
}

// An entry holds only for the stamp and the target it was found under. Each case starts with a
// fresh index and changes one part, so that a part left out of the comparison shows up by name.
TEST(StringIndex, AChangeOfStampOrTargetEmptiesIt) {
    struct Case {
        const char* name;
        uint64_t stamp;
        RdbTarget target;
        bool kept;
    };
    const Case cases[] = {
        {"same stamp and target", 5, {1, 2, 3}, true},
        {"another stamp", 6, {1, 2, 3}, false},
        {"another first value", 5, {9, 2, 3}, false},
        {"another second value", 5, {1, 9, 3}, false},
        {"another third value", 5, {1, 2, 9}, false},
    };
    for (const Case& c : cases) {
        RdbStringIndex index;
        index.sync(5, {1, 2, 3});
        index.add(10, "ten");
        index.sync(c.stamp, c.target);
        EXPECT_EQ(Find(index, 10).has_value(), c.kept) << c.name;
        EXPECT_EQ(index.size(), c.kept ? 1u : 0u) << c.name;
    }
}

// advance moves the stamp without emptying the index, but only if the index stands at the first
// value given. From 5 it goes to 8 and keeps "ten", which the sync with 8 confirms. The later
// advance from 9 finds it at 8 and empties it.
TEST(StringIndex, ALookupsOwnStampMoveKeepsItOnlyFromTheStampItHeld) {
    RdbStringIndex index;
    index.sync(5, {});
    index.add(10, "ten");
    index.advance(5, 8);
    EXPECT_EQ(Find(index, 10), "ten");
    index.sync(8, {});
    EXPECT_EQ(Find(index, 10), "ten");
    // Something else changed between the index's stamp and the lookup's start.
    index.advance(9, 12);
    EXPECT_EQ(Find(index, 10), std::nullopt);
}

// --- RDBLoadString over the index ---------------------------------------------------------

struct InstanceSetup {
    // GetModuleHandleA(nullptr) answers the handle of the running program itself.
    InstanceSetup() { rdbSetInstance(GetModuleHandleA(nullptr)); }
};

std::string Load(UINT id) {
    char buffer[512];
    int n = RDBLoadString(nullptr, id, buffer, sizeof buffer);
    // The count leaves out the NUL. The buffer starts uninitialised, so this also needs the loader
    // to write a NUL when it finds no string.
    EXPECT_EQ(size_t(n), std::strlen(buffer));
    return buffer;
}

std::string Text(uint32_t id) {
    return "string " + std::to_string(id);
}

// Each test gets its own file with strings 1 to 20 and the unterminated item 30, opened through
// the public RDBOpen. The tests then look strings up through the public call and change them
// through the kit, on the same open database.
class IndexedStrings : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local, so the instance is set once, before the first test opens a database.
        static InstanceSetup setup;
        path = scratch.path("s.rdb");
        std::vector<RdbItemSpec> items;
        for (uint32_t id = 1; id <= 20; ++id)
            items.push_back({31, id, true, std::string(Text(id).c_str(), Text(id).size() + 1), {}});
        // Bytes without a NUL are no string.
        items.push_back({31, 30, true, "unterminated", {}});
        ASSERT_TRUE(RdbWriteKitDatabase(path, {}, items));
        ASSERT_EQ(RDBOpen(path.c_str()), 1);
    }
    // Runs before the members are destroyed, so the file is closed by the time scratch removes it.
    void TearDown() override { RDBClose(); }
    // Runs change on item id of the open database, as a builder in the process would.
    template <typename Change> void onItem(uint32_t id, Change change) {
        COdbDatabase* db = rdbDatabase();
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        COdbPersist* found = OdbFindObjectByID(db, 31, id, false);
        auto* item = dynamic_cast<CVeloResItem*>(found);
        // This leaves onItem only, not the test that called it; the checks there still run.
        ASSERT_NE(item, nullptr) << id;
        change(*db, *item);
        item->release();
    }
    RdbScratch scratch;
    std::string path;
};

// The first look-ups matter: they put both strings into the index, so the later ones would show a
// stale text. Length 8 is "changed" with its NUL, while length 4 below leaves the NUL out.
TEST_F(IndexedStrings, AStringChangedAfterALookUpGivesItsNewText) {
    EXPECT_EQ(Load(4), Text(4));
    EXPECT_EQ(Load(5), Text(5));
    onItem(4, [](COdbDatabase&, CVeloResItem& item) { item.setItemData("changed", 8); });
    EXPECT_EQ(Load(4), "changed");
    EXPECT_EQ(Load(5), Text(5));
    // Changed to bytes that are no string.
    onItem(5, [](COdbDatabase&, CVeloResItem& item) { item.setItemData("none", 4); });
    EXPECT_EQ(Load(5), "");
    EXPECT_EQ(Load(4), "changed");
}

TEST_F(IndexedStrings, AStringRemovedAfterALookUpIsGone) {
    EXPECT_EQ(Load(7), Text(7));
    onItem(7, [](COdbDatabase& db, CVeloResItem& item) { db.removeObject(&item, 1); });
    EXPECT_EQ(Load(7), "");
    EXPECT_EQ(Load(8), Text(8));
}

TEST_F(IndexedStrings, RepeatedLookUpsAnswerAlikeAndReopeningStartsAfresh) {
    for (int round = 0; round < 3; ++round) {
        for (uint32_t id = 1; id <= 20; ++id)
            ASSERT_EQ(Load(id), Text(id)) << id;
        EXPECT_EQ(Load(30), "");
        EXPECT_EQ(Load(99), "");
        EXPECT_EQ(Load(0), "");
    }
    ASSERT_NE(rdbStringIndex(), nullptr);
    // Ids 1 to 20 with their texts, plus 30 and 99 remembered as "no string", make 22. Id 0 is
    // never kept, and the second and third rounds add nothing.
    EXPECT_EQ(rdbStringIndex()->size(), 22u);
    // A short buffer truncates an indexed string like any other.
    char small[4];
    // Four bytes hold three characters and the NUL, so "string 12" is cut to "str" and the count
    // is 3.
    EXPECT_EQ(RDBLoadString(nullptr, 12, small, sizeof small), 3);
    EXPECT_STREQ(small, "str");
    RDBClose();
    EXPECT_EQ(rdbStringIndex(), nullptr);
    EXPECT_EQ(Load(3), "");
    ASSERT_EQ(RDBOpen(path.c_str()), 1);
    // The index exists again as soon as the database is open, but starts empty and fills with the
    // look-ups.
    EXPECT_EQ(rdbStringIndex()->size(), 0u);
    EXPECT_EQ(Load(3), Text(3));
}

} // namespace
