// Arrays filled one entry at a time with geometric growth: the step rule, the count of
// reallocations, and the archive and object container tables that rely on it.
#include "vq_alloc.h"
#include "vq_memory_stream.h"
#include "vq_object_container.h"
#include "vq_ptr_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct StepCase {
    size_t capacity, step, index, minimum;
    size_t wantStep;
};

TEST(GeometricGrowth, StepBecomesHalfTheCapacityOnlyWhenTheIndexIsPastIt) {
    const StepCase cases[] = {
        {0, 10, 0, 10, 10},     // no block: the minimum
        {8, 10, 8, 10, 10},     // half the capacity is below the minimum
        {100, 10, 100, 10, 50}, // half the capacity
        {100, 10, 250, 10, 50}, // an index far past the capacity: the same step
        {100, 10, 99, 10, 10},  // within the capacity: the step is kept
        {100, 7, 50, 10, 7},
    };
    for (const StepCase& c : cases) {
        VqPtrArray a(c.capacity, c.step);
        a.PrepareGeometricGrowth(c.index, c.minimum);
        EXPECT_EQ(a.GetGrowthStep(), c.wantStep) << c.capacity << " at " << c.index;
        EXPECT_EQ(a.GetCapacity(), c.capacity); // nothing is allocated yet
    }
}

// Fills an array one entry at a time; answers the allocation requests it took.
size_t RequestsToFill(size_t count, bool geometric) {
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    {
        VqPtrArray a(0, 10);
        for (size_t i = 0; i < count; ++i) {
            if (geometric)
                a.PrepareGeometricGrowth(i, 10);
            a.PutAt(i, reinterpret_cast<void*>(i + 1));
        }
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(a.GetAt(i), reinterpret_cast<void*>(i + 1));
        EXPECT_EQ(a.GetSize(), count);
        EXPECT_EQ(a.CheckInvariants(), nullptr);
    }
    VqAllocHook::Remove();
    return hook.requests;
}

TEST(GeometricGrowth, FillingTakesLogarithmicallyManyReallocations) {
    for (size_t count : {1u, 11u, 1000u, 100000u}) {
        size_t stepped = RequestsToFill(count, false);
        size_t geometric = RequestsToFill(count, true);
        EXPECT_EQ(stepped, 1 + (count + 8) / 10) << count; // one growth per ten entries
        EXPECT_LE(geometric, 40u) << count;
    }
}

TEST(GeometricGrowth, ContainerIdsStayInOrderAcrossManyGrowths) {
    VqObjectContainer container;
    std::vector<std::unique_ptr<VqMemoryStream>> objects;
    for (int i = 0; i < 5000; ++i)
        objects.push_back(std::make_unique<VqMemoryStream>());
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    for (size_t i = 0; i < objects.size(); ++i)
        ASSERT_EQ(container.FindOrAddObject(objects[i]->GetKey()), static_cast<ArchiveId>(i));
    VqAllocHook::Remove();
    // One block per entry, and beyond those the entry table, index blocks and index tables:
    // far fewer than one growth per ten ids.
    EXPECT_LT(hook.requests, objects.size() + 100u);
    for (size_t i = 0; i < objects.size(); i += 37) {
        EXPECT_EQ(container.FindOrAddObject(objects[i]->GetKey()), static_cast<ArchiveId>(i));
        EXPECT_EQ(container.Lookup(static_cast<ArchiveId>(i)), objects[i].get());
    }
    EXPECT_EQ(container.GetCount(), objects.size());
    EXPECT_EQ(container.CheckInvariants(), nullptr);
}

} // namespace
