// The database's table of loaded objects: the hash table on its own against a map, and the
// table kept exact against the ID indexes through random adds, removes, setID, changes,
// purges under a small budget, reverts, commits and reopening.
#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_object_table.h"
#include "test_support.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

// Drives the object table with random operations and compares its answers with std::map models.
// The first test calls a bare table with objects that were added to no database. The fixture tests
// work through a database: they add objects and look them up by ID, and the random one checks the
// table after each step while its model follows commits, reopening and reverts. The last test
// keeps two databases open and follows one object through both tables. Classes are registered
// before a database is opened.
constexpr int32_t kTableA = 70, kTableB = 71, kTableK = 72;

// TB descends from TA, so a deep lookup of TA must answer TB objects and a shallow one must not.
// TK stands outside that branch and adds an index on the key field.
void RegisterTableClasses() {
    RegisterTreeClasses();
    COdbMetaClass::registerClass(kTableA, 1, "TA", &MakeKeyItemOf<kTableA>, nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kTableB, kTableA, "TB", &MakeKeyItemOf<kTableB>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kTableK, 1, "TK", &MakeKeyItemOf<kTableK>, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kTableK), kKeyTag, 1}});
}

TEST(ObjectTable, AgreesWithAMapThroughGrowthShrinkingAndDeletion) {
    COdbObjectTable table;
    std::vector<COdbPersist*> objects;
    // There are far fewer objects than (class, ID) pairs, so one object holds many entries at once
    // and its entry count is really exercised.
    for (int k = 0; k < 64; ++k)
        objects.push_back(new KeyItem());
    std::map<std::pair<int32_t, uint32_t>, COdbPersist*> model;
    std::mt19937 rng(TestSeed(31));
    for (int step = 0; step < 20000; ++step) {
        // Few classes and clustered IDs make long probe runs, so deletions shift entries.
        int32_t cls = int32_t(rng() % 3) + 1;
        // The first half draws from 3 * 4000 = 12000 possible keys to make the table grow; the
        // second draws from 3 * 300 = 900, so the same keys are hit again and again.
        uint32_t id = step < 10000 ? rng() % 4000 : rng() % 300;
        COdbPersist* object = objects[rng() % objects.size()];
        auto key = std::make_pair(cls, id);
        switch (rng() % 3) {
        case 0:
            // Entering a key that is already present replaces its object: the size stays the same,
            // and the count moves from the old object to the new one.
            table.enter(cls, id, object);
            model[key] = object;
            break;
        case 1: {
            auto it = model.find(key);
            // An entry leaves only if it holds this very object. When the key is absent or names
            // another object, leave must return false and change nothing.
            bool there = it != model.end() && it->second == object;
            EXPECT_EQ(table.leave(cls, id, object), there);
            if (there)
                model.erase(it);
            break;
        }
        default: {
            auto it = model.find(key);
            EXPECT_EQ(table.find(cls, id), it == model.end() ? nullptr : it->second);
        }
        }
        ASSERT_EQ(table.size(), model.size());
    }
    for (auto& [key, object] : model)
        EXPECT_EQ(table.find(key.first, key.second), object);
    // Each object counts its entries; leaveObject takes them all.
    std::map<COdbPersist*, size_t> counts;
    for (auto& [key, object] : model)
        ++counts[object];
    // An object without entries has no key in counts yet; operator[] then yields 0, which is the
    // expected count.
    for (COdbPersist* object : objects)
        EXPECT_EQ(object->fTableEntries, counts[object]);
    size_t before = table.size();
    EXPECT_EQ(table.leaveObject(objects[0]), counts[objects[0]]);
    EXPECT_EQ(table.size(), before - counts[objects[0]]);
    EXPECT_EQ(objects[0]->fTableEntries, 0);
    // Clearing must also reset the counts kept in the objects, as the loop below checks before it
    // releases them.
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    for (COdbPersist* object : objects) {
        EXPECT_EQ(object->fTableEntries, 0);
        object->release();
    }
}

class ObjectTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTableClasses();
        path = dir.path("t.db");
        db = OpenAt(path, true);
    }
    void TearDown() override { CloseAndDelete(db); }

    // Gives up the factory's reference once the object is added, so the caller keeps only the ID
    // and each later use goes through a lookup.
    uint32_t add(int32_t cls, uint32_t key) {
        COdbPersist* object = COdbMetaClass::lookup(cls)->fFactory();
        static_cast<KeyItem*>(object)->key = key;
        db->addObject(object, 1, nullptr);
        uint32_t id = object->fID;
        object->release();
        return id;
    }
    // A non-null result carries a reference that the caller must release.
    KeyItem* find(int32_t cls, uint32_t id, bool deep = false) {
        return static_cast<KeyItem*>(OdbFindObjectByID(db, cls, id, deep));
    }
    // ASSERT_EQ returns only from this helper, so the random loop has to ask HasFatalFailure
    // itself before it goes on.
    void check(const char* what, int step) {
        ASSERT_EQ(OdbCheckObjectTable(db), "") << what << " at step " << step;
    }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
};

TEST_F(ObjectTableTest, TheTableAgreesWithTheIndexesThroughRandomChanges) {
    std::mt19937 rng(TestSeed(32));
    const int32_t classes[] = {kTableA, kTableB, kTableK};
    struct Entry {
        int32_t cls;
        uint32_t key;
    };
    // The model is keyed by ID alone, across all three classes. Until the first commit the
    // committed copy is empty, so an early revert empties the model too.
    std::map<uint32_t, Entry> model, committed;
    // This counter is not wound back by a revert, so setID never gets the same number from it
    // twice.
    uint32_t nextID = 500000;
    // Needs a non-empty model, since rng() % 0 is undefined; the first branch of the loop takes
    // every step that finds the model empty.
    auto pick = [&]() { return std::next(model.begin(), long(rng() % model.size())); };
    auto verifyAll = [&](int step) {
        for (auto& [id, e] : model) {
            KeyItem* item = find(e.cls, id);
            ASSERT_NE(item, nullptr) << id << " at step " << step;
            EXPECT_EQ(item->key, e.key);
            EXPECT_EQ(item->fID, id);
            item->release();
            // The other class never answers it; the ancestor does only deep.
            int32_t other = e.cls == kTableK ? kTableA : kTableK;
            EXPECT_EQ(find(other, id), nullptr);
            if (e.cls == kTableB) {
                EXPECT_EQ(find(kTableA, id), nullptr);
                KeyItem* deep = find(kTableA, id, true);
                ASSERT_NE(deep, nullptr);
                deep->release();
            }
        }
    };
    for (int step = 0; step < 2500; ++step) {
        // Of the 20 values, 0 to 6 add; removal, setID, key change, purging and commit take two
        // each; reopening, revert and a full check take one each. Adds outnumber removals, so the
        // model tends to grow between reverts.
        int action = int(rng() % 20);
        if (action < 7 || model.empty()) {
            int32_t cls = classes[rng() % 3];
            uint32_t key = rng() % 1000;
            model[add(cls, key)] = {cls, key};
        } else if (action < 9) {
            auto it = pick();
            KeyItem* item = find(it->second.cls, it->first);
            ASSERT_NE(item, nullptr);
            db->removeObject(item, 1);
            item->release();
            // A removed object is never answered, loaded or not.
            EXPECT_EQ(find(it->second.cls, it->first), nullptr);
            model.erase(it);
        } else if (action < 11) {
            auto it = pick();
            KeyItem* item = find(it->second.cls, it->first);
            ASSERT_NE(item, nullptr);
            uint32_t id = nextID++;
            item->setID(id);
            item->release();
            // The old ID must stop answering at once, before any commit. The model entry is copied
            // to the new ID before the old one is erased.
            EXPECT_EQ(find(it->second.cls, it->first), nullptr);
            model[id] = it->second;
            model.erase(it);
        } else if (action < 13) {
            auto it = pick();
            KeyItem* item = find(it->second.cls, it->first);
            ASSERT_NE(item, nullptr);
            item->key = rng() % 1000;
            // The key was assigned directly to the field, so the object has to be marked as
            // changed by hand.
            item->setDirty(2);
            it->second.key = item->key;
            item->release();
        } else if (action < 15) {
            // Lookups under a budget far below the working set: objects are purged and
            // loaded again, and the table follows.
            OdbValueGuard<int32_t> limit(gOdbMemoryLimit, gOdbMemoryUsed + 20000);
            for (int n = 0; n < 40 && !model.empty(); ++n) {
                auto it = pick();
                KeyItem* item = find(it->second.cls, it->first);
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(item->key, it->second.key);
                item->release();
            }
            uint32_t amount = 1 << 20;
            db->purge(amount);
        } else if (action < 17) {
            // A random first argument mixes commits with and without compaction; the table must
            // stay exact after both.
            db->commit(rng() % 2 == 0, 1, nullptr);
            committed = model;
        } else if (action < 18) {
            // Committing first makes the model the stored state, so closing loses nothing the
            // model still expects. The same database object is opened again, which keeps db valid.
            db->commit(false, 1, nullptr);
            committed = model;
            db->close(false);
            EXPECT_EQ(db->fObjectTable.size(), 0u);
            ASSERT_EQ(db->open(kOdbAccessReadWrite, false), 0);
            gOdbCurrentDatabase = db;
        } else if (action < 19) {
            // Undoes adds, removals, new IDs and key changes since the last commit, so the model
            // goes back to its copy from then.
            db->revert(1, nullptr);
            model = committed;
        } else {
            verifyAll(step);
        }
        check("after a step", step);
        if (HasFatalFailure())
            return;
    }
    verifyAll(-1);
    check("at the end", -1);
}

TEST_F(ObjectTableTest, ALookupByIDOfALoadedObjectAnswersTheIndexedObject) {
    uint32_t a = add(kTableA, 1), b = add(kTableB, 2);
    db->commit(false, 1, nullptr);
    KeyItem* first = find(kTableA, a);
    ASSERT_NE(first, nullptr);
    // Compares pointers, not contents: the table must hold the same instance that the lookup
    // returned. Each of the two lookups took its own reference, hence two releases.
    EXPECT_EQ(db->fObjectTable.find(kTableA, a), first);
    KeyItem* again = find(kTableA, a);
    EXPECT_EQ(again, first);
    again->release();
    first->release();
    // Class and ID both count: B's object is not A's.
    EXPECT_EQ(find(kTableA, b), nullptr);
    check("loaded", 0);
}

// An object of the second database entered in the first's indexes is in both tables, each
// entry leaving with its database, and a lookup through the first answers it again after the
// first is reopened.
TEST(ObjectTableTwoDatabases, AForeignObjectIsInTheTableOfEveryIndexThatHoldsIt) {
    RegisterTableClasses();
    ScratchDir dir;
    std::string firstPath = dir.path("first.db"), secondPath = dir.path("second.db");
    COdbDatabase* first = OpenAt(firstPath, true);
    COdbDatabase* second = OpenAt(secondPath, true);
    // The object is made and added while the second database is current; the first only enters it
    // in its indexes afterwards.
    gOdbCurrentDatabase = second;
    auto* item = static_cast<KeyItem*>(MakeKeyItemOf<kTableA>());
    item->key = 77;
    second->addObject(item, 1, nullptr);
    second->commit(false, 1, nullptr);
    first->addForeignObject(item, 0);
    uint32_t id = item->fID;
    EXPECT_EQ(first->fObjectTable.find(kTableA, id), item);
    EXPECT_EQ(second->fObjectTable.find(kTableA, id), item);
    EXPECT_EQ(item->fTableEntries, 2);
    EXPECT_EQ(OdbCheckObjectTable(first), "");
    EXPECT_EQ(OdbCheckObjectTable(second), "");
    first->commit(false, 1, nullptr);
    second->commit(false, 1, nullptr);
    // The test still holds its reference to item, so the count can be read after the first
    // database is gone: 2 entries become 1, the second's own.
    CloseAndDelete(first);
    EXPECT_EQ(item->fTableEntries, 1);
    EXPECT_EQ(OdbCheckObjectTable(second), "");
    item->release();
    // The second database stays open throughout, so the reopened first can reach the object where
    // it is stored.
    first = OpenAt(firstPath, false);
    gOdbCurrentDatabase = first;
    auto* found = static_cast<KeyItem*>(OdbFindObjectByID(first, kTableA, id, false));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->key, 77u);
    EXPECT_EQ(OdbCheckObjectTable(first), "");
    EXPECT_EQ(OdbCheckObjectTable(second), "");
    found->release();
    CloseAndDelete(first);
    CloseAndDelete(second);
}

} // namespace
