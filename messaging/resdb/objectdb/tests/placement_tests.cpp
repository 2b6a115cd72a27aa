// Placement tests: class locations and the default location place objects in a second database
// that the test opened itself, where they are found again through the home location, across
// commits and reopening; locations that name databases not open in this process count as none
// and reach no file.
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_error.h"
#include "odb_location.h"
#include "odb_meta_class.h"
#include "odb_query.h"
#include "odb_select.h"
#include "test_support.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int32_t kPlaced = 84, kPlacedSub = 85, kLocal = 86;

void RegisterPlacementClasses() {
    RegisterTreeClasses();
    COdbMetaClass::registerClass(kPlaced, 1, "Placed", &MakeKeyItemOf<kPlaced>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kPlacedSub, kPlaced, "PlacedSub", &MakeKeyItemOf<kPlacedSub>,
                                 nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kLocal, 1, "Local", &MakeKeyItemOf<kLocal>, nullptr, kOdbTagNull,
                                 {{uint32_t(-8), uint32_t(kLocal), kKeyTag, 1}});
}

// The key of the object of cls with id in db, or -1 when it is not found there ("notf"
// counts as not found).
int64_t KeyIn(COdbDatabase* db, int32_t cls, uint32_t id) {
    try {
        COdbPersist* object = OdbFindObjectByID(db, cls, id, false);
        if (object == nullptr)
            return -1;
        int64_t key = static_cast<KeyItem*>(object)->key;
        object->release();
        return key;
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrNotFound);
        return -1;
    }
}

// The keys of classID's objects (deep: and its subclasses') through a class iterator of db.
std::multiset<uint32_t> IteratedKeys(COdbDatabase* db, int32_t classID, bool deep, bool forward) {
    std::multiset<uint32_t> keys;
    COdbClassIterator it(db, classID, nullptr, deep, forward, 0, true);
    for (COdbPersist* o = it.currentObject(); o != nullptr; o = it.next())
        keys.insert(static_cast<KeyItem*>(o)->key);
    return keys;
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPlacementClasses();
        firstPath = dir.path("first.db");
        secondPath = dir.path("second.db");
        first = OpenAt(firstPath, true);
        second = OpenAt(secondPath, true);
        gOdbCurrentDatabase = first;
    }
    void TearDown() override {
        CloseAndDelete(first);
        CloseAndDelete(second);
    }
    uint32_t add(int32_t cls, uint32_t key) {
        auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(cls)->fFactory());
        item->key = key;
        first->addObject(item, 1, nullptr);
        uint32_t id = item->fID;
        item->release();
        return id;
    }
    void commitBoth() {
        second->commit(false, 1, nullptr);
        first->commit(false, 1, nullptr);
    }

    ScratchDir dir;
    std::string firstPath, secondPath;
    COdbDatabase* first = nullptr;
    COdbDatabase* second = nullptr;
};

TEST_F(PlacementTest, AnAddToAClassLocatedInTheSecondDatabaseLandsThereAndIsFound) {
    first->addClass(kPlacedSub); // the deep setting reaches the classes entered so far
    first->setClassDatabase(second, kPlaced, 1);
    EXPECT_EQ(first->getClassDatabase(kPlaced), second);
    EXPECT_EQ(first->getClassDatabase(kPlacedSub), second); // deep: the subclass tree too
    EXPECT_EQ(first->getClassDatabase(kLocal), nullptr);
    EXPECT_EQ(first->getClassDatabase(0), nullptr);

    std::map<std::pair<int32_t, uint32_t>, uint32_t> model; // (class, id) -> key
    for (uint32_t k = 1; k <= 120; ++k) {
        int32_t cls = k % 3 == 0 ? kPlacedSub : k % 3 == 1 ? kPlaced : kLocal;
        model[{cls, add(cls, k * 7)}] = k * 7;
        if (k == 60)
            commitBoth(); // later adds go into stored leaves
    }
    auto check = [&](bool secondOpen) {
        for (const auto& [key, value] : model) {
            auto [cls, id] = key;
            bool placed = cls != kLocal;
            SCOPED_TRACE(testing::Message() << "class " << cls << " id " << id);
            EXPECT_EQ(KeyIn(first, cls, id), placed && !secondOpen ? -1 : int64_t(value));
            if (secondOpen) {
                EXPECT_EQ(KeyIn(second, cls, id), placed ? int64_t(value) : -1);
            }
        }
    };
    check(true);
    EXPECT_EQ(second->countObjects(kPlaced, true), 80);
    EXPECT_EQ(second->countObjects(kLocal, true), 0);
    EXPECT_EQ(first->countObjects(kPlaced, true), 80);
    EXPECT_EQ(first->countObjects(kLocal, true), 40);

    commitBoth();
    CloseAndDelete(first);
    CloseAndDelete(second);
    second = OpenAt(secondPath, false);
    first = OpenAt(firstPath, false);
    gOdbCurrentDatabase = first;
    EXPECT_EQ(first->getClassDatabase(kPlaced), second);
    std::multiset<uint32_t> placedKeys, subKeys;
    for (const auto& [key, value] : model) {
        if (key.first == kPlacedSub)
            subKeys.insert(value);
        if (key.first != kLocal)
            placedKeys.insert(value);
    }
    for (bool forward : {true, false}) {
        EXPECT_EQ(IteratedKeys(first, kPlaced, true, forward), placedKeys);
        EXPECT_EQ(IteratedKeys(first, kPlacedSub, false, forward), subKeys);
    }
    check(true); // after the iterators: they load the objects first

    // A placed object removed through the first database leaves both.
    auto victim = model.begin();
    while (victim->first.first != kPlaced)
        ++victim;
    auto [victimClass, victimID] = victim->first;
    {
        COdbPersist* object = OdbFindObjectByID(first, victimClass, victimID, false);
        ASSERT_NE(object, nullptr);
        first->removeObject(object, 0);
        object->release();
    }
    model.erase(victim);
    EXPECT_EQ(KeyIn(first, victimClass, victimID), -1);
    EXPECT_EQ(KeyIn(second, victimClass, victimID), -1);
    EXPECT_EQ(first->countObjects(kPlaced, true), 79);
    EXPECT_EQ(second->countObjects(kPlaced, true), 79);
    commitBoth();
    CloseAndDelete(first);
    CloseAndDelete(second);
    second = OpenAt(secondPath, false);
    first = OpenAt(firstPath, false);
    gOdbCurrentDatabase = first;
    check(true);

    // Without the second database open, its objects are simply not found from the first, and
    // the first never opens the second's file on its own.
    CloseAndDelete(first);
    CloseAndDelete(second);
    {
        CountingSeam seam;
        first = OpenAt(firstPath, false);
        gOdbCurrentDatabase = first;
        EXPECT_EQ(first->getClassDatabase(kPlaced), nullptr);
        check(false);
        uint32_t id = add(kPlaced, 999);
        EXPECT_EQ(KeyIn(first, kPlaced, id), 999); // no location: it stays here
        first->commit(false, 1, nullptr);
        // Only the first database's file and its journal.
        for (const std::string& path : seam.counts().createdPaths)
            EXPECT_EQ(path.rfind(firstPath, 0), 0u) << path;
        for (const std::string& path : seam.counts().deletedPaths)
            EXPECT_EQ(path.rfind(firstPath, 0), 0u) << path;
    }
}

TEST_F(PlacementTest, TheDefaultLocationPlacesClassesWithoutALocationOfTheirOwn) {
    first->setClassDatabase(second, 0, 0);
    EXPECT_EQ(first->getClassDatabase(0), second);
    EXPECT_EQ(first->getClassDatabase(kLocal), second);
    uint32_t id = add(kLocal, 5);
    add(kLocal, 6);
    EXPECT_EQ(KeyIn(second, kLocal, id), 5);
    EXPECT_EQ(KeyIn(first, kLocal, id), 5);
    // The key index of the first database finds the object that lives in the second, before
    // and after both are committed and reopened.
    for (int round = 0; round < 2; ++round) {
        COdbULongSelect select(kKeyTag, 5);
        COdbPersist* found = first->findObject(kLocal, &select, false, nullptr);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->fID, id);
        found->release();
        commitBoth();
        CloseAndDelete(first);
        CloseAndDelete(second);
        second = OpenAt(secondPath, false);
        first = OpenAt(firstPath, false);
        gOdbCurrentDatabase = first;
        first->setClassDatabase(second, 0, 0); // the default location lives in memory only
    }
    first->setClassDatabase(nullptr, 0, 0);
    EXPECT_EQ(first->getClassDatabase(0), nullptr);
    first->setClassDatabase(first, 0, 0); // its own database is no default location
    EXPECT_EQ(first->getClassDatabase(0), nullptr);
}

TEST_F(PlacementTest, StoringALocationTwiceKeepsOneStoredCopy) {
    COdbContainerLocation* own = second->getLocation();
    ASSERT_NE(own, nullptr);
    COdbLocation* a = own->storeLocation(first);
    COdbLocation* b = own->storeLocation(first);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, own);
    EXPECT_NE(a->fID, 0u);
    EXPECT_EQ(own->findStoredLocation(nullptr), nullptr);
    EXPECT_EQ(a->findStoredLocation(first), a);
    a->release();
    a->release();
    b->release();
    COdbLocation* loose = own->storeLocation(nullptr); // no database: a clone alone
    EXPECT_EQ(loose->fID, 0u);
    EXPECT_TRUE(loose->isSameLocation(own));
    loose->release();
}

// An object of the second database entered in the first's indexes is found from the first
// through the second, and the first gives it no file space.
TEST_F(PlacementTest, AForeignObjectIsFoundThroughItsOwnDatabase) {
    gOdbCurrentDatabase = second;
    auto* item = static_cast<KeyItem*>(MakeKeyItemOf<kLocal>());
    item->key = 77;
    second->addObject(item, 1, nullptr);
    second->commit(false, 1, nullptr);
    uint32_t lengthBefore = first->getLength();
    first->addForeignObject(item, 0);
    uint32_t id = item->fID;
    item->release();
    EXPECT_EQ(KeyIn(first, kLocal, id), 77);
    commitBoth();
    CloseAndDelete(first);
    CloseAndDelete(second);
    second = OpenAt(secondPath, false);
    first = OpenAt(firstPath, false);
    gOdbCurrentDatabase = first;
    EXPECT_EQ(KeyIn(first, kLocal, id), 77);
    EXPECT_EQ(KeyIn(second, kLocal, id), 77);
    // The first holds index entries and a stored location, never the object's record.
    EXPECT_LT(first->getLength() - lengthBefore, 4096u);
}

// A query's source location reaches the second database only while this process has it open;
// otherwise (closed or missing) the query's own database answers and the other file is never
// touched.
TEST_F(PlacementTest, AQuerySourceReachesOnlyAnOpenDatabase) {
    auto* query = new COdbQuery(kLocal, true, nullptr, true);
    first->addObject(query, 1, nullptr);
    uint32_t qid = query->fID;
    query->setSourceDatabase(second);
    EXPECT_EQ(query->sourceDatabase(), second);
    EXPECT_NE(query->fSource.fObjectID, 0u);
    query->setSourceDatabase(first); // its own database: no source
    EXPECT_FALSE(query->fSource.isSet());
    EXPECT_EQ(query->sourceDatabase(), first);
    query->setSourceDatabase(second);
    query->release();
    commitBoth();
    auto sourceOf = [&]() -> COdbDatabase* {
        COdbPersist* found = OdbFindObjectByID(first, kOdbQueryClass, qid, false);
        EXPECT_NE(found, nullptr);
        if (found == nullptr)
            return nullptr;
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, first);
        COdbDatabase* source = static_cast<COdbQuery*>(found)->sourceDatabase();
        found->release();
        return source;
    };
    CloseAndDelete(first);
    CloseAndDelete(second);
    second = OpenAt(secondPath, false);
    first = OpenAt(firstPath, false);
    EXPECT_EQ(sourceOf(), second);
    CloseAndDelete(first);
    CloseAndDelete(second);
    for (bool keepFile : {true, false}) {
        SCOPED_TRACE(keepFile ? "closed database" : "missing file");
        if (!keepFile)
            DeleteFileA(secondPath.c_str());
        CountingSeam seam;
        first = OpenAt(firstPath, false);
        EXPECT_EQ(sourceOf(), first);
        CloseAndDelete(first);
        for (const std::string& path : seam.counts().createdPaths)
            EXPECT_EQ(path.rfind(firstPath, 0), 0u) << path;
        EXPECT_EQ(FileThere(secondPath), keepFile);
    }
}

// A class location naming a database that is not open in this process counts as none, whether
// its file exists or not: the object stays in the current database and no file call reaches the
// other path.
TEST_F(PlacementTest, ClassLocationsOfDatabasesNotOpenHereCountAsNone) {
    for (bool keepFile : {true, false}) {
        SCOPED_TRACE(keepFile ? "closed database" : "missing file");
        std::string otherPath = dir.path(keepFile ? "closed.db" : "missing.db");
        COdbDatabase* other = OpenAt(otherPath, true);
        gOdbCurrentDatabase = first;
        first->setClassDatabase(other, kPlaced, 0);
        EXPECT_EQ(first->getClassDatabase(kPlaced), other);
        CloseAndDelete(other);
        if (!keepFile)
            DeleteFileA(otherPath.c_str());
        gOdbCurrentDatabase = first;
        CountingSeam seam;
        EXPECT_EQ(first->getClassDatabase(kPlaced), nullptr);
        uint32_t id = add(kPlaced, 31);
        EXPECT_EQ(KeyIn(first, kPlaced, id), 31);
        first->commit(false, 1, nullptr);
        EXPECT_EQ(KeyIn(first, kPlaced, id), 31);
        for (const std::string& path : seam.counts().createdPaths)
            EXPECT_EQ(path.rfind(firstPath, 0), 0u) << path;
        EXPECT_EQ(FileThere(otherPath), keepFile);
        first->setClassDatabase(nullptr, kPlaced, 0);
        EXPECT_EQ(first->getClassDatabase(kPlaced), nullptr);
    }
}

} // namespace
