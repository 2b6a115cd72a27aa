// The modules' logic linked straight into the test, so random sequences can check the
// structures' invariants after every step.
#include "buddy_list.h"
#include "buddy_module.h"
#include "channel_table.h"
#include "fixture.h"
#include "msg_module.h"

#include <map>

namespace {

using namespace nmx;
using qim::SnacBuilder;

// A linear congruential generator whose state wraps at 32 bits. The lowest bits of such a
// generator repeat after short cycles, so Next drops eight of them before the remainder. n must
// not be 0, as nothing guards the division.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Next(uint32_t n) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % n;
    }

private:
    uint32_t state_;
};

// The module is opened by a direct call, not loaded, so that its internal state check can be
// reached. Requests and SNACs still go through the host, which therefore has to exist first.
TEST(BuddyLogic, RandomSequencesKeepTheListSound) {
    qim::TestHost host;
    uint32_t live = VcTestLiveBlocks();
    NmxHostContext context{};
    ASSERT_EQ(1u, buddymod::Open(&context));
    Random random(2024);
    for (int step = 0; step < 3000; ++step) {
        // Thirty indexes with lengths 2 to 31. The second list entry has a fixed length of 5,
        // which leaves only 30 possible names, so adding a name twice and naming a listed one
        // again happen often.
        std::string name = qimtest::NameOf(static_cast<int>(random.Next(30)), 2 + random.Next(30));
        auto list =
            qimtest::NameList({name, qimtest::NameOf(static_cast<int>(random.Next(30)), 5)});
        switch (random.Next(12)) {
        case 0:
        case 1:
        case 2:
            host.Request(kIdBuddyList, 1, static_cast<uint32_t>(list.size()), list.data());
            break;
        case 3:
        case 4:
            host.Request(kIdBuddyList, 2, static_cast<uint32_t>(list.size()), list.data());
            break;
        case 5:
            host.Request(kIdBuddyList, 4, 0, nullptr);
            break;
        case 6:
            // Message 3 goes out in one of 12 * 8 = 96 steps, about 31 times in the whole run.
            if (random.Next(8) == 0)
                host.Request(kIdBuddyList, 3, 0, nullptr);
            break;
        case 7:
            host.Connection(random.Next(3) == 0 ? kConnectionOffline : kConnectionOnline);
            break;
        case 8:
            host.Event(3, kEventAvailable);
            break;
        case 9:
            host.Inject(SnacBuilder(3, 11)
                            .NickWithInfo(name, static_cast<uint8_t>(random.Next(256)))
                            .bytes());
            break;
        case 10:
            host.Inject(SnacBuilder(3, 12)
                            .NickWithInfo(name, static_cast<uint8_t>(random.Next(256)))
                            .bytes());
            break;
        default: {
            // From 1 to 40, sent as a big-endian word. It is drawn anew each time, so it may fall
            // as well as rise while the list is filled.
            uint16_t max = static_cast<uint16_t>(1 + random.Next(40));
            host.Inject(SnacBuilder(3, 3)
                            .Tlv(1, std::vector<uint8_t>{uint8_t(max >> 8), uint8_t(max)})
                            .bytes());
            break;
        }
        }
        // ASSERT ends the run at the first step that breaks the state. With the fixed seed, the
        // step number is enough to reach the same point again.
        ASSERT_TRUE(buddymod::CheckBuddyState()) << "step " << step;
        if (step % 100 == 0)
            host.ClearRecords();
    }
    EXPECT_EQ(1u, buddymod::Close());
    EXPECT_EQ(live, VcTestLiveBlocks());
    EXPECT_EQ(0u, VcTestGuardFaults());
}

// The map holds what the channel table should contain, and every answer is predicted from it
// before or as the call is made. The word 6 in the 4/5 SNAC is the table's limit and must agree
// with the 6 in the expected register result.
TEST(MsgLogic, RandomRegistrationsFollowAReferenceModel) {
    qim::TestHost host;
    uint32_t live = VcTestLiveBlocks();
    NmxHostContext context{};
    ASSERT_EQ(1u, msgmod::Open(&context));
    host.Inject(SnacBuilder(4, 5).U16(6).bytes());
    std::map<uint16_t, uint32_t> model; // channel -> reference count
    Random random(77);
    for (int step = 0; step < 3000; ++step) {
        // Channel 0 is the refused one, and nine usable channels compete for six places, so the
        // full table is reached.
        auto channel = static_cast<uint16_t>(random.Next(10));
        ChannelParams params{};
        params.channel = channel;
        params.maxMessageSize = static_cast<uint16_t>(random.Next(9000));
        uint32_t mask = random.Next(32);
        switch (random.Next(3)) {
        case 0: {
            // The order of these tests is part of the rule. With six channels registered, a
            // further registration of one of them answers 3, not 1, because the full table is
            // tested before the existing entry.
            uint32_t expected = channel == 0                ? 2
                                : model.size() >= 6         ? 3
                                : model.count(channel) != 0 ? 1
                                                            : 0;
            EXPECT_EQ(expected,
                      ICBMChannel_Register(&params, mask, random.Next(2) ? "t" : nullptr, 0));
            // Both 0 (new entry) and 1 (one more reference) add a reference; operator[] starts a
            // new channel at 0.
            if (expected <= 1)
                ++model[channel];
            break;
        }
        case 1: {
            auto it = model.find(channel);
            // Worked out before the decrement below. Unregister answers 1 only when the last
            // reference goes; an unknown channel and one still referenced both give 0.
            bool removes = it != model.end() && it->second == 1;
            EXPECT_EQ(removes ? 1u : 0u, ICBMChannel_Unregister(channel));
            if (it != model.end() && --it->second == 0)
                model.erase(it);
            break;
        }
        default: {
            EXPECT_EQ(model.count(channel) ? 1u : 0u, ICBMChannel_SetParams(0, &params, mask));
            ChannelParams* got = ICBMChannel_GetParams(channel);
            // ASSERT, because the pointer is used next. The size is compared only when its mask
            // bit was set, since otherwise the earlier value stays.
            ASSERT_EQ(model.count(channel) != 0, got != nullptr);
            if (got != nullptr && (mask & kMaskMaxSize) != 0) {
                EXPECT_EQ(params.maxMessageSize, got->maxMessageSize);
            }
            break;
        }
        }
        ASSERT_TRUE(msgmod::CheckChannelTable()) << "step " << step;
        if (step % 100 == 0)
            host.ClearRecords();
    }
    // Close runs with channels possibly still registered and has to release them, or the live
    // count below differs.
    EXPECT_EQ(1u, msgmod::Close());
    EXPECT_EQ(live, VcTestLiveBlocks());
    EXPECT_EQ(0u, VcTestGuardFaults());
}

} // namespace
