// Every module registers in its documented order, undoes a failed open and leaves nothing
// behind at close.
#include "fixture.h"

namespace {

using namespace nmx;

struct ModuleCase {
    const char* module;
    // Each pair is a kind and an id, listed in the order the module registers them. The order
    // matters because the tests compare by position and fail the registrations one by one.
    std::vector<std::pair<uint32_t, uint32_t>> registrations;
    const char* failureText; // written when a registration fails, or null
};

std::vector<ModuleCase> Modules() {
    return {
        {"buddymod.dll",
         {{6, 272},
          {6, 273},
          {1, 10},
          {1, 6},
          {6, 262},
          {2, 3},
          {2, 6},
          {2, 10},
          {2, 0},
          {1, 3},
          {7, 9}},
         nullptr},
        {"msgmod.dll", {{2, 4}, {6, 263}, {1, 4}}, "msgmod NMXOpen: registration failed\n"},
        {"locmod.dll", {{2, 2}, {6, 266}, {1, 2}}, nullptr},
    };
}

// The test host registers its own handlers first, so a module's entry i is found at this offset
// plus i, and an unloaded module must leave exactly this count.
constexpr uint32_t kHostRegistrations = qim::TestHost::kRegistrations;

TEST(OpenClose, RegistersInOrderAndCloseLeavesNothing) {
    for (const auto& m : Modules()) {
        qim::TestHost host;
        // The count is taken after the host is built and before the module loads, so blocks owned
        // by the host are not blamed on the module.
        uint32_t live = VcTestLiveBlocks();
        ASSERT_EQ(1u, host.Load(m.module)) << m.module;
        ASSERT_EQ(kHostRegistrations + m.registrations.size(), VcTestRegistrations());
        for (size_t i = 0; i < m.registrations.size(); ++i) {
            uint32_t kind = 0, id = 0;
            ASSERT_TRUE(
                VcTestRegistrationAt(static_cast<uint32_t>(kHostRegistrations + i), &kind, &id));
            EXPECT_EQ(m.registrations[i].first, kind) << m.module << " #" << i;
            EXPECT_EQ(m.registrations[i].second, id) << m.module << " #" << i;
        }
        EXPECT_EQ(1u, host.Unload());
        EXPECT_EQ(kHostRegistrations, VcTestRegistrations()) << m.module;
        EXPECT_EQ(live, VcTestLiveBlocks()) << m.module;
        EXPECT_EQ(0u, VcTestGuardFaults()) << m.module;
    }
}

TEST(OpenClose, EachFailedRegistrationUndoesTheOpen) {
    for (const auto& m : Modules()) {
        // The count starts at 1. For msgmod, failing the second registration means the first, {2,
        // 4}, must be withdrawn again before the open answers 0.
        for (size_t fail = 1; fail <= m.registrations.size(); ++fail) {
            qim::TestHost host;
            uint32_t live = VcTestLiveBlocks();
            // This must come after the host is built, or the host's own registrations would be
            // counted. It fails one registration only, so the later load succeeds without a reset.
            VcTestFailRegister(static_cast<uint32_t>(fail));
            EXPECT_EQ(0u, host.Load(m.module)) << m.module << " failing #" << fail;
            EXPECT_EQ(kHostRegistrations, VcTestRegistrations()) << m.module << " #" << fail;
            EXPECT_EQ(live, VcTestLiveBlocks()) << m.module << " #" << fail;
            if (m.failureText != nullptr) {
                EXPECT_TRUE(qimtest::HasDebug(m.failureText)) << m.module;
            }
            host.Unload();
            // Opens again cleanly afterwards.
            EXPECT_EQ(1u, host.Load(m.module));
            host.Unload();
            EXPECT_EQ(0u, VcTestGuardFaults());
        }
    }
}

TEST(OpenClose, BuddymodFailsWhenTheListHeadCannotBeAllocated) {
    qim::TestHost host;
    // The first allocation during the load fails, and the open must then leave no registration
    // behind.
    VcTestFailAllocation(1);
    EXPECT_EQ(0u, host.Load("buddymod.dll"));
    EXPECT_EQ(kHostRegistrations, VcTestRegistrations());
}

} // namespace
