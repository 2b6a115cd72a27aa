/*
 * Checks how class records register themselves, how keys are matched and how objects are made from
 * them. A ClassInfo enters the registry in its constructor and leaves it in its destructor, so the
 * tests control registration through the lifetime of local records. The registry is shared by the
 * whole program, and a record left alive would change what other tests find. CheckRegistry tests
 * the registry's own consistency after such changes.
 */
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_object.h"
#include "vq_unknown_object.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

// A persistent test class whose identifier and class version are chosen per test.
template <int32_t Id, uint16_t Version> class TestObject : public VqObject {
public:
    // Writes through version without a check. A caller of the registry may pass null for it, as
    // one test does, so the registry has to give the factory a real variable.
    static VqObject* Create(uint16_t* version) {
        *version = Version;
        return new TestObject();
    }
    VqObject* Clone() const override { return new TestObject(*this); }
    // Looks the record up at each call and dereferences it, so it may be called only while a
    // record for Id is registered; Find answers null otherwise.
    const ClassInfo& GetClassInfo() const override { return *ClassInfo::Find(ClassKey(Id)); }
    void SerializeBody(VqArchive&, uint32_t) override {}
};

using TestMediaItem = TestObject<0x1181, 0>;
using VersionOneObject = TestObject<0x1FC4, 1>;
using OtherObject = TestObject<0x1FC0, 0>;

// Creates through the registry; the caller owns the object.
std::unique_ptr<VqObject> Create(const ClassKey& key, uint16_t* version = nullptr) {
    // Also wraps a null result, which is what an unknown key gives.
    return std::unique_ptr<VqObject>(ClassInfo::CreateObject(key, version));
}

TEST(ClassRegistry, GenericMediaIdsCreateTheEngineMediaItem) {
    struct Case {
        int32_t id;
        bool media;
    };
    // With only 0x1181 registered, ids 0x840, 0x841 and 0x87F also lead to its factory. 0x83F and
    // 0x880, the neighbours just outside, must not.
    const Case cases[] = {{0x840, true},  {0x841, true},  {0x87F, true}, {0x1181, true},
                          {0x880, false}, {0x83F, false}, {0x881, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Create(ClassKey(c.id)), nullptr) << "unregistered " << std::hex << c.id;
    {
        // Registered for this block only; the closing brace takes the class out of the registry.
        ClassInfo media(ClassKey(0x1181), TestMediaItem::Create);
        for (const Case& c : cases) {
            std::unique_ptr<VqObject> object = Create(ClassKey(c.id));
            EXPECT_EQ(dynamic_cast<TestMediaItem*>(object.get()) != nullptr, c.media)
                << std::hex << c.id;
        }
    }
    EXPECT_TRUE(ClassInfo::CheckRegistry());
    EXPECT_EQ(Create(ClassKey(0x841)), nullptr); // unregistered again
}

TEST(ClassRegistry, TheFirstRegistrationStaysInForce) {
    ClassInfo first(ClassKey(0x1FC0), OtherObject::Create);
    // A second record for a key in use is built without an error but is not linked, so its factory
    // is not used.
    auto duplicate = std::make_unique<ClassInfo>(ClassKey(0x1FC0), VersionOneObject::Create);
    EXPECT_TRUE(first.IsLinked());
    EXPECT_FALSE(duplicate->IsLinked());
    EXPECT_NE(dynamic_cast<OtherObject*>(Create(ClassKey(0x1FC0)).get()), nullptr);
    // Destroying the unlinked record must leave the linked one of the same key in place; removal
    // has to go by the record, not by its key.
    duplicate.reset();
    EXPECT_NE(dynamic_cast<OtherObject*>(Create(ClassKey(0x1FC0)).get()), nullptr);
    EXPECT_EQ(ClassInfo::Find(ClassKey(0x1FC0)), &first);
    EXPECT_TRUE(ClassInfo::CheckRegistry());
}

TEST(ClassRegistry, KeyBytesCountOnlyForIdsZeroToThree) {
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    struct Case {
        int32_t id;
        bool bytesCount;
    };
    const Case cases[] = {{0, true},  {1, true},     {2, true},      {3, true},
                          {4, false}, {0x40, false}, {0x1FD0, false}};
    for (const Case& c : cases) {
        // The byte arrays differ in the last byte alone. For id 3 that makes two keys; for id 4
        // the keys are equal, and a class registered with a is found with b.
        EXPECT_EQ(ClassKey(c.id, a) == ClassKey(c.id, b), !c.bytesCount) << c.id;
        EXPECT_TRUE(ClassKey(c.id, a) == ClassKey(c.id, a));
        EXPECT_FALSE(ClassKey(c.id, a) == ClassKey(c.id + 1, a));
        // Lives for one turn of the loop, so the next id starts without it.
        ClassInfo info(ClassKey(c.id, a), OtherObject::Create);
        ASSERT_TRUE(info.IsLinked()) << c.id;
        EXPECT_NE(Create(ClassKey(c.id, a)), nullptr) << c.id;
        EXPECT_EQ(Create(ClassKey(c.id, b)) != nullptr, !c.bytesCount) << c.id;
    }
    // Two keys that differ only in their bytes are two classes below 4.
    ClassInfo withA(ClassKey(2, a), OtherObject::Create);
    ClassInfo withB(ClassKey(2, b), VersionOneObject::Create);
    EXPECT_TRUE(withB.IsLinked());
    EXPECT_NE(dynamic_cast<VersionOneObject*>(Create(ClassKey(2, b)).get()), nullptr);
}

TEST(ClassRegistry, TheFactoryReportsTheClassVersion) {
    ClassInfo versionOne(ClassKey(0x1FC4), VersionOneObject::Create);
    ClassInfo versionZero(ClassKey(0x1FC0), OtherObject::Create);
    // Registered without a factory: creating it gives null and version 0, the same answer as for
    // 0x1FCC, which is not registered.
    ClassInfo noFactory(ClassKey(0x1FC8), nullptr);
    struct Case {
        int32_t id;
        bool made;
        uint16_t version;
    };
    const Case cases[] = {
        {0x1FC4, true, 1}, {0x1FC0, true, 0}, {0x1FC8, false, 0}, {0x1FCC, false, 0}};
    for (const Case& c : cases) {
        // A starting value no case expects, so the check also proves that the version is set to 0
        // when nothing is made.
        uint16_t version = 0xEEEE;
        EXPECT_EQ(Create(ClassKey(c.id), &version) != nullptr, c.made) << std::hex << c.id;
        EXPECT_EQ(version, c.version) << std::hex << c.id;
    }
    EXPECT_NE(Create(ClassKey(0x1FC4), nullptr), nullptr); // the version may be ignored
}

// A factory whose object allocates more in its constructor than the factory's nothrow new
// covers.
VqObject* CreateRunningOutOfMemory(uint16_t*) {
    throw std::bad_alloc();
}

TEST(ClassRegistry, AConstructorRunningOutOfMemoryIsAnAllocationFailure) {
    ClassInfo failing(ClassKey(0x1FD0), CreateRunningOutOfMemory);
    // The bad_alloc thrown by the factory must reach the caller as the engine's own exception,
    // through CreateObject and MakeObject alike.
    EXPECT_THROW(ClassInfo::CreateObject(ClassKey(0x1FD0), nullptr), VqAllocationException);
    EXPECT_THROW(ClassInfo::MakeObject(ClassKey(0x1FD0), nullptr), VqAllocationException);
}

TEST(ClassRegistry, UnknownObjectIsRegisteredAtStartUp) {
    // Starts at 7 so that the 0 expected below must have been written by the factory.
    uint16_t version = 7;
    std::unique_ptr<VqObject> object = Create(ClassKey(0x1040), &version);
    auto* unknown = dynamic_cast<VqUnknownObject*>(object.get());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(unknown->GetPersistMode(), 0);
    EXPECT_EQ(unknown->GetClassInfo().Id(), 0x1040);
    // The object and the registry must name the very same record, not two equal ones.
    EXPECT_EQ(ClassInfo::Find(ClassKey(0x1040)), &unknown->GetClassInfo());
    EXPECT_EQ(unknown->GetStoredClassKey().id, 0);

    unknown->SetPersistMode(3);
    std::unique_ptr<VqObject> copy(unknown->Clone());
    ASSERT_NE(dynamic_cast<VqUnknownObject*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetPersistMode(), 3);
}

// Random registrations and destructions in a few shared buckets against a model of which record
// is in force for each key.
TEST(ClassRegistry, RandomRegistrationsKeepTheFirstLiveWinner) {
    // A fixed seed repeats the same sequence on each run, so the step number in a failure message
    // can be reached again.
    std::mt19937 random(12345);
    const int32_t ids[] = {0x1FC5, 0x2FC5, 0x3FC5, 0x1FC6, 0x2FC6}; // buckets 5 and 6
    std::vector<std::unique_ptr<ClassInfo>> live;
    std::map<int32_t, const ClassInfo*> winner;
    for (int step = 0; step < 2000; ++step) {
        // With no live record there is nothing to destroy, so the step must register; otherwise
        // both actions are equally likely.
        if (live.empty() || random() % 2 == 0) {
            int32_t id = ids[random() % std::size(ids)];
            // No factory is needed, since the test looks records up and never creates objects.
            live.push_back(std::make_unique<ClassInfo>(ClassKey(id), nullptr));
            // Indexing the map adds a null entry for a new id, so a missing winner and a destroyed
            // one look alike.
            if (!winner[id])
                winner[id] = live.back().get();
            ASSERT_EQ(live.back()->IsLinked(), winner[id] == live.back().get());
        } else {
            size_t index = random() % live.size();
            int32_t id = live[index]->Id();
            // When the winner goes, no surviving duplicate takes its place: Find answers null
            // until a new record for the id is built. With A linked and B a duplicate, destroying
            // A leaves none, and a later C wins although B is older. The comparison comes before
            // the erase, while the record still exists.
            if (winner[id] == live[index].get())
                winner[id] = nullptr;
            live.erase(live.begin() + static_cast<ptrdiff_t>(index));
        }
        ASSERT_TRUE(ClassInfo::CheckRegistry()) << "step " << step;
        // Every id is checked, not just the one touched, to catch a removal that cuts off other
        // records.
        for (int32_t id : ids)
            ASSERT_EQ(ClassInfo::Find(ClassKey(id)), winner[id]) << "step " << step;
    }
}

} // namespace
