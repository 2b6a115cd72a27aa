// The program re-enters the modules while they wait on a request to it or to the server: it
// clears and refills the buddy list or closes the module during an offer, and registers a
// channel again while its removal goes out. The modules find what they hold again afterwards and
// never write into a freed entry (the core library counts such writes as guard faults).
#include "buddy_fixture.h"

#include <functional>

namespace {

using namespace nmx;
using qim::SnacBuilder;
using qimtest::BuddyTest;
using Names = std::vector<std::string>;

class BuddyReentryTest : public BuddyTest {
protected:
    // Ann and Bob on the server and online; the program then runs act during the first offer
    // that follows.
    void OnFirstOffer(std::function<void()> act) {
        Online();
        ASSERT_EQ(2u, Add({"Ann", "Bob"}));
        Simple(4);
        host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann").NickWithInfo("Bob").bytes());
        ASSERT_EQ(1u, host->NotificationsOf(kIdBuddyList, 1).size());
        host->ClearRecords();
        host->duringProgramRequest = [act, done = false](const qim::ProgramRequest& r) mutable {
            if (done || r.id != kProgramUsers || r.message != kUsersOffer)
                return;
            done = true;
            act();
        };
    }
    void ClearAndAddOnFirstOffer() {
        OnFirstOffer([this] {
            Simple(3);
            Add({"Cy", "Dee"});
        });
    }
    // The program closes the module (without unloading it) in the middle of the request.
    void CloseOnFirstOffer() {
        auto close = reinterpret_cast<uint32_t (*)()>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("buddymod.dll"), "NMXClose")));
        ASSERT_NE(nullptr, close);
        OnFirstOffer([close] { EXPECT_EQ(1u, close()); });
    }
    // Closed during the request: nothing reported, nothing registered, no write after a free.
    void ExpectClosedCleanly() {
        host->duringProgramRequest = nullptr;
        EXPECT_TRUE(host->notifications.empty());
        EXPECT_EQ(qim::TestHost::kRegistrations, VcTestRegistrations());
        EXPECT_EQ(0u, VcTestGuardFaults());
    }

    // What the list holds afterwards: only Cy and Dee, whole, and no write after a free.
    void ExpectOnlyTheNewEntries() {
        host->duringProgramRequest = nullptr;
        EXPECT_EQ(0u, VcTestGuardFaults());
        Simple(4);
        EXPECT_EQ((Names{"Cy", "Dee"}), ServerNames());
        host->ClearRecords();
        host->Inject(SnacBuilder(3, 11).NickWithInfo("Cy").bytes());
        auto arrived = host->NotificationsOf(kIdBuddyList, 1);
        ASSERT_EQ(1u, arrived.size());
        EXPECT_EQ((Names{"Cy"}), ReportNames(arrived[0]));
    }
};

TEST_F(BuddyReentryTest, AnArrivalWhoseOfferClearsTheListTouchesNoFreedEntry) {
    ClearAndAddOnFirstOffer();
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann", 4).NickWithInfo("Bob", 4).bytes());
    EXPECT_TRUE(host->NotificationsOf(kIdBuddyList, 1).empty());
    EXPECT_TRUE(host->NotificationsOf(kIdBuddyList, 3).empty()) << "no change for a cleared name";
    ExpectOnlyTheNewEntries();
}

TEST_F(BuddyReentryTest, ARecheckWhoseOfferClearsTheListGoesOnByName) {
    ClearAndAddOnFirstOffer();
    EXPECT_EQ(1u, host->Notify9(kUsersRecheck));
    Names offered;
    for (auto& r : host->programRequests)
        if (r.id == kProgramUsers && r.message == kUsersOffer)
            offered.emplace_back(reinterpret_cast<const char*>(r.data.data()));
    EXPECT_EQ((Names{"Ann", "Bob"}), offered) << "each name is offered once, from its own copy";
    ExpectOnlyTheNewEntries();
}

TEST_F(BuddyReentryTest, AnArrivalWhoseOfferClosesTheModuleStopsThere) {
    CloseOnFirstOffer();
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann", 4).NickWithInfo("Bob", 4).bytes());
    ExpectClosedCleanly();
}

TEST_F(BuddyReentryTest, ARecheckWhoseOfferClosesTheModuleStopsThere) {
    CloseOnFirstOffer();
    host->Notify9(kUsersRecheck);
    EXPECT_EQ(1u, host->programRequests.size()) << "no offer after the close";
    ExpectClosedCleanly();
}

class MsgReentryTest : public qimtest::ModuleTest {
protected:
    MsgReentryTest() : ModuleTest("msgmod.dll") {}

    uint32_t Register(uint16_t channel, const char* text) {
        ChannelParams params{};
        params.channel = channel;
        RegisterRequest r{&params, 0, text, 0};
        return host->Request(kIdMessage, 10, sizeof r, &r);
    }
    uint32_t Unregister(uint16_t channel) { return host->Request(kIdMessage, 11, 2, &channel); }
};

TEST_F(MsgReentryTest, AChannelRegisteredAgainWhileItsRemovalGoesOutStays) {
    host->Inject(SnacBuilder(4, 5).U16(5).bytes());
    ASSERT_EQ(0u, Register(9, "first"));
    uint32_t again = 99;
    host->duringSnac = [&](const qim::SentSnac& s) {
        if (s.family == 4 && s.subtype == 3 && again == 99)
            again = Register(9, "second");
    };
    Unregister(9);
    host->duringSnac = nullptr;
    EXPECT_EQ(0u, again) << "the removal was complete before the server was told";
    HMODULE module = GetModuleHandleA("msgmod.dll");
    auto get = reinterpret_cast<ChannelParams* (*)(uint32_t)>(
        reinterpret_cast<void*>(GetProcAddress(module, "ICBMChannel_GetParams")));
    ASSERT_NE(nullptr, get);
    EXPECT_NE(nullptr, get(9));
    host->ClearRecords();
    Unregister(9);
    EXPECT_EQ(1u, host->SnacsOf(4, 3).size()) << "the second registration goes as the first";
    EXPECT_EQ(nullptr, get(9));
    EXPECT_EQ(0u, VcTestGuardFaults());
}

} // namespace
