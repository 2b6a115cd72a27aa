// Class walks, the choice of index, the object search through shared indexes, the class
// iterator's steering and class restriction, and subclass lists.
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_share_counts.h"
#include "odb_subclass.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

// S owns a key index on "keyv" that its subclasses T and V and T's subclass U share. W has two
// key indexes of its own on "keyv" (unsigned and signed). P has a subclass list of its own
// (Q1..Q9).
constexpr int32_t kS = 54, kT = 55, kU = 56, kV = 57, kW = 58, kP = 59;
// Twenty classes under class 1.
constexpr int32_t kFlat[] = {65, 66, 67, 68, 69, 79, 80, 81, 82, 83,
                             87, 88, 89, 90, 91, 92, 93, 94, 95, 96};
// Index class IDs are negative but descriptors hold them unsigned, so a comparison with
// indexClass(), which is signed, needs kULong cast back to int32_t.
constexpr uint32_t kULong = uint32_t(-8), kLong = uint32_t(-7);

void RegisterWalkClasses() {
    RegisterTreeClasses();
    // S, T, U and V all register the same descriptor: kS as owner and a share count of 4, one for
    // each class that feeds the index. A subclass added to this tree with the same key index would
    // change that count in all four registrations.
    COdbMetaClass::registerClass(kS, 1, "S", &MakeKeyItemOf<kS>, nullptr, kOdbTagNull,
                                 {{kULong, uint32_t(kS), kKeyTag, 4}});
    COdbMetaClass::registerClass(kT, kS, "T", &MakeKeyItemOf<kT>, nullptr, kOdbTagNull,
                                 {{kULong, uint32_t(kS), kKeyTag, 4}});
    COdbMetaClass::registerClass(kU, kT, "U", &MakeKeyItemOf<kU>, nullptr, kOdbTagNull,
                                 {{kULong, uint32_t(kS), kKeyTag, 4}});
    COdbMetaClass::registerClass(kV, kS, "V", &MakeKeyItemOf<kV>, nullptr, kOdbTagNull,
                                 {{kULong, uint32_t(kS), kKeyTag, 4}});
    // The order of these two descriptors matters. The ID index takes slot 0 of the class entry, so
    // the unsigned key index lands in slot 1 and the signed one in slot 2, and the index choice
    // test expects slot 1.
    COdbMetaClass::registerClass(
        kW, 1, "W", &MakeKeyItemOf<kW>, nullptr, kOdbTagNull,
        {{kULong, uint32_t(kW), kKeyTag, 1}, {kLong, uint32_t(kW), kKeyTag, 1}});
    COdbMetaClass::registerClass(kP, 1, "P", &MakeKeyItemOf<kP>, nullptr, kOdbTagNull);
    // The flat classes share the factory of class 65. That is enough because the walk test only
    // adds their class entries and makes no objects of them.
    for (int32_t c : kFlat)
        COdbMetaClass::registerClass(c, 1, "flat", &MakeKeyItemOf<65>, nullptr, kOdbTagNull);
}

// A select that tells when it is deleted.
class WatchedSelect : public COdbULongSelect {
public:
    WatchedSelect(uint32_t value, bool* deleted)
        : COdbULongSelect(kKeyTag, value), fDeleted(deleted) {}
    // The flag is written during destruction, so it has to outlive the select. The test declares
    // it before the select is made.
    ~WatchedSelect() override { *fDeleted = true; }
    bool* fDeleted;
};

// Fixture with one fresh database per test and a model of what it should hold. Expected results
// are computed from the model rather than read from the database, so a test that adds or removes
// objects by another way than add() must update the model itself.
class ClassWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterWalkClasses();
        path = dir.path("w.db");
        openDatabase(true);
    }
    void TearDown() override { closeDatabase(); }
    void openDatabase(bool create) {
        db = OpenAt(path, create);
        gOdbCurrentDatabase = db;
    }
    void closeDatabase() { CloseAndDelete(db); }
    // Commits before closing, so that what follows is read from the file. Object and node pointers
    // from before the call must not be used afterwards; the IDs in the model stay good.
    void reopen() {
        db->commit(false, 1, nullptr);
        closeDatabase();
        openDatabase(false);
    }
    // Adds an object of cls with key; answers its ID.
    uint32_t add(int32_t cls, uint32_t key) {
        auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(cls)->fFactory());
        // The key is set before addObject, since the key indexes file the object under it. The ID
        // is read after addObject, which assigns it, and before the release gives up the factory's
        // reference.
        item->key = key;
        db->addObject(item, 1, nullptr);
        uint32_t id = item->fID;
        model[id] = {cls, key};
        item->release();
        return id;
    }
    std::vector<int32_t> walk(int32_t start, bool forward, bool deep) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
        std::vector<int32_t> seen;
        // The callback captures nothing and gets the result vector through the context pointer.
        // Returning 0 lets the walk go on to the next class.
        forEachClass(
            start, 0, forward, deep,
            [](COdbClass* n, int32_t i, intptr_t, void* c) -> intptr_t {
                static_cast<std::vector<int32_t>*>(c)->push_back(int32_t(n->fEntry[i].fEntryClass));
                return 0;
            },
            &seen);
        return seen;
    }
    // Climbs by the first parent only, and counts a class as being under itself. For U and S it
    // passes U, T and S and answers true; for V and T it passes V, S and class 1, runs out of
    // parents and answers false.
    bool under(int32_t cls, int32_t top) {
        for (COdbMetaClass* m = COdbMetaClass::lookup(cls); m != nullptr;
             m = m->fParentCount ? COdbMetaClass::lookup(m->parentID(0)) : nullptr)
            if (m->fClassID == top)
                return true;
        return false;
    }
    // The IDs of the model's objects of cls (deep: of its tree) in (key, ID) order.
    std::vector<uint32_t> wanted(int32_t cls, bool deep,
                                 const std::function<bool(uint32_t)>& keep) {
        std::vector<std::pair<uint32_t, uint32_t>> keyed;
        for (auto& [id, v] : model)
            if ((deep ? under(v.first, cls) : v.first == cls) && keep(v.second))
                keyed.push_back({v.second, id});
        // Pairs sort by key first and by ID among equal keys, which is the order a forward walk of
        // a key index has to give.
        std::sort(keyed.begin(), keyed.end());
        std::vector<uint32_t> ids;
        for (auto& [key, id] : keyed)
            ids.push_back(id);
        return ids;
    }
    // The iterator stands on its first object once constructed, so the loop reads currentObject()
    // before it calls next(). Unlike the objects listed by findObject, these are not released
    // here.
    std::vector<uint32_t> iterate(int32_t cls, COdbSelectBase* select, bool deep, bool forward) {
        COdbClassIterator it(db, cls, select, deep, forward, 0, true);
        std::vector<uint32_t> ids;
        for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next())
            ids.push_back(o->fID);
        return ids;
    }
    // With a list given, findObject answers null and the matches come in the list, each with a
    // reference to release. A multiset ignores their order but still shows an object that was
    // found twice.
    std::multiset<uint32_t> found(int32_t cls, COdbSelectBase* select, bool deep) {
        std::vector<COdbPersist*> list;
        EXPECT_EQ(db->findObject(cls, select, deep, &list), nullptr);
        std::multiset<uint32_t> ids;
        for (COdbPersist* o : list) {
            ids.insert(o->fID);
            o->release();
        }
        return ids;
    }
    // Three objects of each class of the S tree, keys interleaved across the classes.
    void fillSharedTree() {
        const int32_t classes[] = {kS, kT, kU, kV};
        // As 7 and 12 have no common factor, the keys 0 to 110 in tens come up once each, out of
        // order. S gets 0, 40, 80; T gets 70, 110, 30; U gets 20, 60, 100; V gets 90, 10, 50.
        for (uint32_t n = 0; n < 12; ++n)
            add(classes[n % 4], (n * 7) % 12 * 10);
    }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
    std::map<uint32_t, std::pair<int32_t, uint32_t>> model; // id -> class, key
};

TEST_F(ClassWalkTest, AWalkOverTwentyClassesGoesInClassOrderAcrossLeaves) {
    // Classes go in from the highest ID to the lowest, so the ascending result cannot come from
    // the order of adding.
    for (size_t c = std::size(kFlat); c-- > 0;)
        db->addClass(kFlat[c]);
    std::vector<int32_t> want = {1};
    for (int32_t c : kFlat)
        want.push_back(c);
    EXPECT_EQ(walk(0, true, false), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(walk(0, false, false), want);
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    COdbNode* root = OdbClassRoot(db, false);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->leaf()); // more than one leaf was walked
    // A start class that has no entry gives an empty walk, not an error.
    EXPECT_EQ(walk(999, true, true), std::vector<int32_t>{});
}

TEST_F(ClassWalkTest, ChooseIndexPrefersTheFirstAndThenTheLongerLead) {
    add(kW, 5);
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    int16_t i = 0;
    COdbClass* node = findClassEntry(kW, &i, false);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->fEntry[i].fDescriptorCount, 3);
    // A plain select on the key: both key indexes score; the first is taken.
    COdbULongSelect plain(kKeyTag, 5);
    // Starting k at -1 tells a slot that was chosen, 0 included, from a k that was never written.
    int16_t k = -1;
    uint32_t owner = 1;
    EXPECT_EQ(chooseIndex(node, i, nullptr, &plain, &k, &owner), 1);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(owner, uint32_t(kW));
    // An and select [ID, key] that may reorder, lead count 2: the ID index scores 1, the key
    // index 2 once the key select leads.
    COdbAndSelect both(new COdbIDSelect(7));
    both.insertMember(new COdbULongSelect(kKeyTag, 5));
    both.fLeadCount = 2;
    both.fFlags |= kOdbSelectReorder;
    k = -1;
    EXPECT_EQ(chooseIndex(node, i, nullptr, &both, &k, &owner), 1);
    EXPECT_EQ(k, 1);
    // Choosing may reorder the members but leaves the lead count and the reorder option as they
    // were, so the same select can go through another choice.
    EXPECT_EQ(both.fLeadCount, 2);
    EXPECT_TRUE(both.fFlags & kOdbSelectReorder);
    EXPECT_EQ(both.fMembers[0]->keyTag(), kKeyTag); // in the chosen index's order
    // Without the reorder option only the ID index can take the lead.
    COdbAndSelect fixed(new COdbIDSelect(7));
    fixed.insertMember(new COdbULongSelect(kKeyTag, 5));
    fixed.fLeadCount = 2;
    fixed.fFlags &= ~kOdbSelectReorder;
    k = -1;
    EXPECT_EQ(chooseIndex(node, i, nullptr, &fixed, &k, &owner), 1);
    EXPECT_EQ(k, 0);
    // A select on another field steers nothing: k is left alone.
    COdbULongSelect other(OdbFourCC("othr"), 5);
    k = -1;
    EXPECT_EQ(chooseIndex(node, i, nullptr, &other, &k, &owner), 0);
    EXPECT_EQ(k, -1);
    EXPECT_EQ(owner, 0u);
    // With a searched-owners table holding W, the choice is refused.
    OdbOwnerTable table;
    table.record(uint32_t(kW));
    // Both this refusal and the case of no usable index answer 0. The owner tells them apart: here
    // it names the index that was already searched, above it was 0.
    EXPECT_EQ(chooseIndex(node, i, &table, &plain, &k, &owner), 0);
    EXPECT_EQ(owner, uint32_t(kW));
}

TEST_F(ClassWalkTest, ShareCountsAndTheClassFilterOfASharedIndex) {
    fillSharedTree();
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    // A count is answered only for an index that several classes feed. The ID index and W's key
    // index, registered with a count of 1, give -1.
    EXPECT_EQ(classIndexShareCount(kS, kULong, kKeyTag), 4);
    EXPECT_EQ(classIndexShareCount(kS, kOdbIDIndexClass, OdbFourCC("ID  ")), -1);
    EXPECT_EQ(classIndexShareCount(kW, kULong, kKeyTag), -1);
    // Walking from S deep reaches every class that feeds the index: no filter.
    EXPECT_EQ(sharedIndexAncestor(kS, kS, kULong, kKeyTag, -1), 0);
    // From T the shared index also holds objects of S and V, so the answer names T as the class
    // whose tree the entries must belong to.
    EXPECT_EQ(sharedIndexAncestor(kT, kS, kULong, kKeyTag, -1), kT);
    EXPECT_EQ(sharedIndexAncestor(kV, kS, kULong, kKeyTag, -1), kV);
}

TEST_F(ClassWalkTest, ASearchOfASharedIndexGivesOnlyTheClassesSearched) {
    fillSharedTree();
    // The first round searches the database as it was filled, the second after a commit and
    // reopen, so both states must give the same answers.
    for (bool reopened : {false, true}) {
        if (reopened)
            reopen();
        for (int32_t cls : {kS, kT, kU, kV}) {
            for (bool deep : {false, true}) {
                // The mask bits are 1 for keys below the value, 2 for equal and 4 for above. So 3
                // means at or below 50 and 6 at or above, as the keep function spells out.
                for (uint32_t mask : {2u, 3u, 6u}) {
                    COdbULongSelect select(kKeyTag, 50);
                    select.fMask = mask;
                    auto keep = [&](uint32_t key) {
                        return (mask & 2 && key == 50) || (mask & 1 && key < 50) ||
                               (mask & 4 && key > 50);
                    };
                    // For T, deep, with mask 3 the expected keys are 20 from U and 30 from T. Keys
                    // 0, 10, 40 and 50 match too but belong to S and V, so a search without the
                    // class filter would give too many.
                    std::vector<uint32_t> want = wanted(cls, deep, keep);
                    EXPECT_EQ(found(cls, &select, deep),
                              std::multiset<uint32_t>(want.begin(), want.end()))
                        << cls << " deep " << deep << " mask " << mask;
                    // The iterator walks the same objects in key order.
                    EXPECT_EQ(iterate(cls, &select, deep, true), want)
                        << cls << " deep " << deep << " mask " << mask;
                    std::reverse(want.begin(), want.end());
                    EXPECT_EQ(iterate(cls, &select, deep, false), want)
                        << cls << " deep " << deep << " mask " << mask;
                }
            }
        }
    }
    // Without a list the first match is the answer; with nothing matching, null.
    COdbULongSelect hit(kKeyTag, 60);
    COdbPersist* first = db->findObject(kS, &hit, true, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(model[first->fID].second, 60u);
    first->release();
    // Keys lie on both sides of 61 and still nothing may match, so a select whose mask is left
    // alone takes equal keys only.
    COdbULongSelect miss(kKeyTag, 61);
    EXPECT_EQ(db->findObject(kS, &miss, true, nullptr), nullptr);
}

TEST_F(ClassWalkTest, AKeySelectWalksTheKeyIndexInKeyOrder) {
    // The keys are 0 to 99 once each but arrive as 0, 37, 74, 11 and so on. Key order and ID order
    // therefore differ, and a walk of the ID index would fail the comparison.
    for (uint32_t n = 0; n < 100; ++n)
        add(kW, (n * 37) % 100);
    reopen();
    COdbULongSelect above(kKeyTag, 30);
    above.fMask = 6;
    std::vector<uint32_t> want = wanted(kW, false, [](uint32_t key) { return key >= 30; });
    EXPECT_EQ(iterate(kW, &above, false, true), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(iterate(kW, &above, false, false), want);
    COdbClassIterator it(db, kW, &above, false, true, 0, true);
    EXPECT_EQ(it.indexClass(), int32_t(kULong));
    EXPECT_EQ(it.iteratedClass(), kW);
    EXPECT_EQ(it.kind(), OdbFourCC("Indx"));
}

TEST_F(ClassWalkTest, AWalkedSharedIndexKeepsTheCallersSelectApart) {
    fillSharedTree();
    bool deleted = false;
    auto* select = new WatchedSelect(0, &deleted);
    select->fMask = 6;
    {
        COdbClassIterator it(db, kT, select, false, true, 0, true);
        // The index walked is S's; the current select is the own and select, slot 2 the
        // caller's.
        EXPECT_EQ(it.fCurrentClass, kS);
        ASSERT_NE(it.fOwnSelect, nullptr);
        EXPECT_EQ(it.fSelect, it.fOwnSelect);
        EXPECT_EQ(it.currentSelect(), select);
        // The two classes differ on purpose: fCurrentClass is the owner of the index being walked,
        // while this one is the class the caller asked for.
        EXPECT_EQ(it.currentClassForIndex(), kT);
        // A new select takes the caller's place and the restriction stays.
        COdbULongSelect below(kKeyTag, 60);
        below.fMask = 3;
        EXPECT_EQ(it.replaceSelect(&below), &below);
        EXPECT_EQ(it.currentSelect(), &below);
        EXPECT_EQ(it.fSelect, it.fOwnSelect);
        // The iterator was positioned under the old select, so it has to start again before the
        // new one decides where the walk begins.
        it.restart();
        std::vector<uint32_t> got;
        for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next())
            got.push_back(o->fID);
        // Of T's keys 30, 70 and 110 only 30 is left. U's 20 and 60 are also in range and in the
        // same index, but the walk is not deep.
        EXPECT_EQ(got, wanted(kT, false, [](uint32_t key) { return key <= 60; }));
        // Puts the first select back while the second still exists. The second is a local declared
        // after the iterator, so it is destroyed first and the iterator would otherwise be left
        // pointing at it.
        EXPECT_EQ(it.replaceSelect(select), select);
    }
    // Destroying the iterator left the caller's select alone.
    EXPECT_FALSE(deleted);
    delete select;
    EXPECT_TRUE(deleted);
}

TEST_F(ClassWalkTest, MovingPastTheEndAnswersWhatIsLeft) {
    std::vector<uint32_t> ids;
    for (uint32_t n = 0; n < 3; ++n)
        ids.push_back(add(kS, n));
    for (uint32_t n = 0; n < 2; ++n)
        ids.push_back(add(kU, n));
    COdbClassIterator it(db, kS, nullptr, true, true, 0, true);
    ASSERT_NE(it.currentObject(), nullptr);
    // move() answers the number of steps it could not make, so 0 means it went the whole way.
    EXPECT_EQ(it.move(3), 0);
    ASSERT_NE(it.currentObject(), nullptr);
    EXPECT_EQ(it.currentObject()->fID, ids[3]); // across T (no objects) into U
    // The step that leaves the last object counts as not made: of four, one is made and three are
    // left.
    EXPECT_EQ(it.move(4), 3);                   // U0 to U1, then off the end: three left
    EXPECT_EQ(it.fNode, nullptr);
    EXPECT_EQ(it.currentObject(), nullptr);
    // Not deep: the move stays in the class.
    COdbClassIterator flat(db, kS, nullptr, false, true, 0, true);
    EXPECT_EQ(flat.move(5), 3); // S0 to S2, three steps beyond it
    // A class with an entry and no objects.
    COdbClassIterator empty(db, kT, nullptr, false, true, 0, true);
    EXPECT_EQ(empty.currentObject(), nullptr);
    EXPECT_EQ(empty.next(), nullptr);
    EXPECT_EQ(empty.move(2), 2);
}

TEST_F(ClassWalkTest, InsertAndRemoveThroughTheIteratorGoThroughTheDatabase) {
    for (uint32_t n = 0; n < 5; ++n)
        add(kW, n * 10);
    COdbULongSelect from(kKeyTag, 20);
    from.fMask = 6;
    COdbClassIterator it(db, kW, &from, false, true, 0, true);
    ASSERT_NE(it.currentObject(), nullptr);
    // The ID is kept before the removal, after which the current object is no longer the one
    // removed.
    uint32_t gone = it.currentObject()->fID;
    EXPECT_EQ(static_cast<KeyItem*>(it.currentObject())->key, 20u);
    EXPECT_EQ(it.removeCurrent(), nullptr);
    model.erase(gone);
    EXPECT_EQ(db->countObjects(kW, false), 4);
    EXPECT_EQ(db->findObjectByID(kW, gone, false), nullptr);
    auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(kW)->fFactory());
    item->key = 25;
    // The new object takes its place by key, not by where the iterator stands: the walk below
    // expects 25, 30, 40.
    EXPECT_EQ(it.insertAfter(item), nullptr);
    model[item->fID] = {kW, 25};
    item->release();
    EXPECT_EQ(db->countObjects(kW, false), 5);
    EXPECT_EQ(iterate(kW, &from, false, true),
              wanted(kW, false, [](uint32_t key) { return key >= 20; }));
}

TEST_F(ClassWalkTest, MoreThanEightSearchedOwnersAreRefused) {
    OdbOwnerTable table;
    for (uint32_t c = 1; c <= 8; ++c)
        table.record(c);
    table.record(3); // recorded already: no new pair
    EXPECT_EQ(table.count, 8);
    EXPECT_EQ(CodeOf([&] { table.record(9); }), kOdbErrCorrupt);
    // The answer is 1 when a pair is made or dropped and 0 when only its count changes. Class 3
    // goes up once and down once, and the second step down drops it; class 42 has no pair yet, so
    // counting it up makes one.
    EXPECT_EQ(table.countClass(3, true), 0);
    EXPECT_EQ(table.countClass(3, false), 0);
    EXPECT_EQ(table.countClass(3, false), 1); // dropped at 0
    EXPECT_FALSE(table.contains(3));
    EXPECT_EQ(table.countClass(42, true), 1);
}

TEST_F(ClassWalkTest, AnIteratorOverASubclassListNamingItsAncestorIsRefused) {
    add(kU, 1);
    // U's list now names S, which closes a ring from S through T and U back to S. A deep walk
    // would go round it, so both the iterator's constructor and the search must throw; a walk of U
    // alone does not follow the list and still works.
    PlantSubclassList(db, kU, kS);
    EXPECT_EQ(CodeOf([&] { COdbClassIterator it(db, kS, nullptr, true, true, 0, true); }),
              kOdbErrCorrupt);
    COdbULongSelect any(kKeyTag, 1);
    EXPECT_EQ(CodeOf([&] { found(kS, &any, true); }), kOdbErrCorrupt);
    EXPECT_EQ(iterate(kU, nullptr, false, true).size(), 1u);
}

TEST_F(ClassWalkTest, LaterClassesOfADeepWalkAreFoundInTheirHomeDatabase) {
    std::string secondPath = dir.path("second.db");
    auto openSecond = [&](bool create) {
        auto* second = new COdbDatabase();
        second->setFileName(secondPath.c_str());
        if (create)
            second->create();
        EXPECT_EQ(second->open(kOdbAccessReadWrite, create), 0);
        return second;
    };
    COdbDatabase* second = openSecond(true);
    gOdbCurrentDatabase = db;
    db->addClass(kU);
    db->setClassDatabase(second, kT, 1); // T and U live in the second database
    fillSharedTree();
    // Three objects of T and three of U; the other six of the twelve stay in the first database.
    EXPECT_EQ(second->countObjects(kT, true), 6);
    for (bool reopened : {false, true}) {
        if (reopened) {
            // Both databases are committed before either is closed. The second is closed after the
            // first and opened before it, so it is there whenever the first, which names it as the
            // home of T and U, is in use.
            second->commit(false, 1, nullptr);
            db->commit(false, 1, nullptr);
            closeDatabase();
            second->close(true);
            delete second;
            second = openSecond(false);
            openDatabase(false);
        }
        std::vector<uint32_t> all = wanted(kS, true, [](uint32_t) { return true; });
        for (bool forward : {true, false}) {
            // Without a key select the order across classes and databases is not part of the
            // check, only that each object comes exactly once.
            std::vector<uint32_t> byID = iterate(kS, nullptr, true, forward);
            EXPECT_EQ(std::multiset<uint32_t>(byID.begin(), byID.end()),
                      std::multiset<uint32_t>(all.begin(), all.end()))
                << "reopened " << reopened << " forward " << forward;
        }
        // Value 0 with mask 6 takes every key. The walk must merge the two databases by key: 0
        // from S, 10 from V, then 20 from U and 30 from T in the second.
        COdbULongSelect any(kKeyTag, 0);
        any.fMask = 6;
        EXPECT_EQ(iterate(kS, &any, true, true), all) << "reopened " << reopened;
        EXPECT_EQ(found(kS, &any, true), std::multiset<uint32_t>(all.begin(), all.end()));
    }
    // The first database has to go before the second, so it is closed here and not left to
    // TearDown, which calls closeDatabase() once more.
    closeDatabase();
    second->close(true);
    delete second;
}

// --- subclass lists ----------------------------------------------------------------------------

std::vector<uint32_t> ListIDs(COdbNode* root, bool forward, uint32_t after) {
    std::vector<uint32_t> ids;
    // An after of 0 starts at the beginning of the list. Any other value starts just behind that
    // ID, and one that is not in the list gives nothing.
    forEachSubclassID(
        root, forward, after,
        [](uint32_t id, void* c) -> intptr_t {
            static_cast<std::vector<uint32_t>*>(c)->push_back(id);
            return 0;
        },
        &ids);
    return ids;
}

TEST_F(ClassWalkTest, ASubclassListKeepsTheOrderOfArrivalAndSplitsAtTheNinth) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    // The list is built directly and not through a database call, so the test itself sets the
    // current database and index class for the work.
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbSubclassClass);
    COdbNode* root = newSubclassList(0, false, nullptr, kP);
    root->setFlag(kOdbRootFlag, true);
    EXPECT_EQ(ListIDs(nullptr, true, 0), std::vector<uint32_t>{}); // no list: nothing
    EXPECT_EQ(ListIDs(root, true, 0), std::vector<uint32_t>{});
    const uint32_t order[] = {307, 301, 305, 302, 309, 303, 308, 304};
    for (uint32_t id : order)
        EXPECT_EQ(appendSubclass(root, id), nullptr);
    // A null answer means the root is unchanged. The ninth ID does not fit, so the append answers
    // a new root, which has to be used from here on and is the only one released at the end.
    COdbNode* grown = appendSubclass(root, 306);
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(grown->leaf());
    std::vector<uint32_t> want(std::begin(order), std::end(order));
    want.push_back(306);
    EXPECT_EQ(ListIDs(grown, true, 0), want);
    std::vector<uint32_t> back(want.rbegin(), want.rend());
    EXPECT_EQ(ListIDs(grown, false, 0), back);
    // What counts is the place in the list, not the number: 305 and 307 are larger than 302 but
    // arrived earlier, so they are left out.
    EXPECT_EQ(ListIDs(grown, true, 302), (std::vector<uint32_t>{309, 303, 308, 304, 306}));
    EXPECT_EQ(ListIDs(grown, true, 999), std::vector<uint32_t>{});
    grown->release();
}

} // namespace
