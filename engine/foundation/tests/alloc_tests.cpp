#include "vq_alloc.h"

#include <gtest/gtest.h>

namespace {

struct HookScope {
    VqAllocHook hook;
    HookScope() { VqAllocHook::Install(&hook); }
    ~HookScope() { VqAllocHook::Remove(); }
};

TEST(Alloc, HookCountsRequestsAndRecordsTheLargest) {
    HookScope scope;
    void* a = VqAlloc(10);
    void* b = VqRealloc(a, 300);
    void* c = VqAlloc(0);
    EXPECT_EQ(scope.hook.requests, 3u);
    EXPECT_EQ(scope.hook.largest, 300u);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    VqFree(b);
    VqFree(c);
}

TEST(Alloc, HookFailsTheChosenRequestOnly) {
    HookScope scope;
    scope.hook.failAt = 2;
    void* a = VqAlloc(8);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(VqRealloc(a, 64), nullptr); // refused: the old block stays
    void* b = VqRealloc(a, 64);
    ASSERT_NE(b, nullptr);
    VqFree(b);
}

} // namespace
