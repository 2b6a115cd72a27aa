// Routing of tool messages: single ids, broadcasts, argument slots, changes during a walk and
// posts.
#include "kezcore.h"
#include "post_queue.h"
#include "test_support.h"
#include "tool_router.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace kezcore_test;

namespace {

// Behaviour of the test handlers, by handler number.
struct Behaviour {
    int32_t status = 0;
    intptr_t result = 0;
    std::function<void()> action;
};
// Indexed by handler number: entry N steers Handler<N>. The default entry declines with status 0.
Behaviour g_behaviour[4];
std::vector<int> g_calls;
std::vector<intptr_t> g_args;

// Each N gives a function of its own, which the router can tell apart. The call and its arguments
// are recorded before the action runs, so an action can read g_args, and calls it causes are
// listed after this one. Status and result are set last. All kMaxToolArgs slots are copied, so
// args must point to that many.
template <int N> intptr_t Handler(uint32_t, int32_t* status, intptr_t, intptr_t* args) {
    g_calls.push_back(N);
    g_args.assign(args, args + kMaxToolArgs);
    if (g_behaviour[N].action)
        g_behaviour[N].action();
    *status = g_behaviour[N].status;
    return g_behaviour[N].result;
}
ToolHandler const kHandlers[4] = {Handler<0>, Handler<1>, Handler<2>, Handler<3>};

class RouterTest : public ::testing::Test {
protected:
    // Tests with several cases also call this between them to start again without handlers.
    // Unregistering a handler that is not there only returns false, so every pair of kind and id
    // the fixture's tests use is simply swept.
    void SetUp() override {
        StartLibraryOnce();
        for (auto& b : g_behaviour)
            b = Behaviour();
        g_calls.clear();
        for (int kind : {50, 51})
            for (int id : {40, TOOL_ID_BROADCAST})
                for (ToolHandler h : kHandlers)
                    UnregisterToolHandler(kind, id, h);
    }
    void TearDown() override { EXPECT_TRUE(kezcore::Router().CheckInvariants()); }
};

// The walk goes on while handlers decline with status 0 and stops at the first other status,
// failure included. If all decline, the result is that of the last one called, which is the
// oldest: two decliners answer 100, not 101.
TEST_F(RouterTest, SingleIdWalksNewestFirstAndStopsAtTheFirstTaker) {
    struct Case {
        const char* name;
        std::vector<int32_t> statuses; // oldest first
        std::vector<int> calls;        // expected call order
        int32_t status;
        intptr_t result;
    };
    const Case cases[] = {
        {"none", {}, {}, 0, 0},
        {"one declines", {0}, {0}, 0, 100},
        {"one takes", {1}, {0}, 1, 100},
        {"one fails", {2}, {0}, 2, 100},
        {"newer takes", {0, 1}, {1}, 1, 101},
        {"newer declines, older takes", {1, 0}, {1, 0}, 1, 100},
        {"both decline: last result", {0, 0}, {1, 0}, 0, 100},
        {"newer fails", {1, 2}, {1}, 2, 101},
    };
    for (const Case& c : cases) {
        SetUp();
        for (size_t i = 0; i < c.statuses.size(); ++i) {
            g_behaviour[i].status = c.statuses[i];
            // The results differ by handler, so the result shows whose answer came back.
            g_behaviour[i].result = 100 + static_cast<intptr_t>(i);
            ASSERT_TRUE(RegisterToolHandler(50, 40, kHandlers[i], nullptr, 0)) << c.name;
        }
        // An odd starting value shows that status is written even when no handler is registered.
        int32_t status = -7;
        const intptr_t result = kez::Send(50, 40, 3, &status);
        EXPECT_EQ(g_calls, c.calls) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// A broadcast does not stop at a taker. Handler 2 declines, handler 1 answers with status 2 and
// result 11, and handler 0 still runs although its answer is not used.
TEST_F(RouterTest, BroadcastRunsEveryHandlerAndAnswersTheFirstTaker) {
    g_behaviour[0] = {1, 10, nullptr};
    g_behaviour[1] = {2, 11, nullptr};
    g_behaviour[2] = {0, 12, nullptr};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RegisterToolHandler(50, TOOL_ID_BROADCAST, kHandlers[i], nullptr, 0));
    ASSERT_TRUE(RegisterToolHandler(50, 40, kHandlers[3], nullptr, 0));
    int32_t status = 0;
    EXPECT_EQ(kez::Send(50, TOOL_ID_BROADCAST, 3, &status), 11);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(g_calls, (std::vector<int>{2, 1, 0})); // id 40 never sees a broadcast

    g_calls.clear();
    g_behaviour[0].status = g_behaviour[1].status = 0;
    // When everyone declines, a broadcast returns 0 and not the last handler's 10, unlike a send
    // to a single id.
    EXPECT_EQ(kez::Send(50, TOOL_ID_BROADCAST, 3, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_calls.size(), 3u);
}

TEST_F(RouterTest, ArgumentsFillSixteenPointerSizedSlotsAndMoreAreRefused) {
    g_behaviour[0].status = 1;
    ASSERT_TRUE(RegisterToolHandler(50, 40, kHandlers[0], nullptr, 0));
    intptr_t args[17];
    // The values need more than 32 bits, so a slot cut down to an int would show.
    for (int i = 0; i < 17; ++i)
        args[i] = static_cast<intptr_t>(0x1122334455660000LL + i);
    int32_t status = 0;
    SendToolMessageV(50, 40, 1, &status, 3, args);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_args[0], args[0]);
    EXPECT_EQ(g_args[2], args[2]);
    // Slots past the three arguments given must read as zero, so a handler can look at an argument
    // that was not sent.
    EXPECT_EQ(g_args[3], 0);
    EXPECT_EQ(g_args[15], 0);

    SendToolMessageV(50, 40, 1, &status, 16, args);
    EXPECT_EQ(g_args[15], args[15]);

    g_calls.clear();
    // Preset so that the refusal of seventeen arguments is seen to write 0 and not merely to leave
    // status alone.
    status = 5;
    EXPECT_EQ(SendToolMessageV(50, 40, 1, &status, 17, args), 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(g_calls.empty());

    // The variadic form reads pointer-sized values.
    SendToolMessage(50, 40, 1, &status, 2, static_cast<intptr_t>(-1), args[1]);
    EXPECT_EQ(g_args[0], -1);
    EXPECT_EQ(g_args[1], args[1]);
}

// A registration is identified by its kind, id and handler together, so the same handler may also
// stand under the broadcast id.
TEST_F(RouterTest, DuplicateAndNullRegistrationsFail) {
    EXPECT_TRUE(RegisterToolHandler(50, 40, kHandlers[0], nullptr, 0));
    EXPECT_FALSE(RegisterToolHandler(50, 40, kHandlers[0], nullptr, 0));
    EXPECT_FALSE(RegisterToolHandler(50, 40, nullptr, nullptr, 0));
    EXPECT_TRUE(RegisterToolHandler(50, TOOL_ID_BROADCAST, kHandlers[0], nullptr, 0));
    EXPECT_TRUE(UnregisterToolHandler(50, 40, kHandlers[0]));
    EXPECT_FALSE(UnregisterToolHandler(50, 40, kHandlers[0]));
}

// Handler 2 runs first and changes the list while the walk is under way. A handler removed before
// its turn is skipped, one that removes itself does not disturb those after it, and a newly
// registered one waits for the next send. In the nested case the outer 2 is followed by a whole
// inner walk 2, 1, 0, and then the outer walk finishes with 1, 0.
TEST_F(RouterTest, ChangesDuringAWalk) {
    struct Case {
        const char* name;
        std::function<void()> action; // run by handler 2 (the newest)
        std::vector<int> calls;
    };
    const Case cases[] = {
        {"removes a later handler", [] { UnregisterToolHandler(50, 40, kHandlers[0]); }, {2, 1}},
        {"removes itself", [] { UnregisterToolHandler(50, 40, kHandlers[2]); }, {2, 1, 0}},
        {"registers a new one",
         [] { RegisterToolHandler(50, 40, kHandlers[3], nullptr, 0); },
         {2, 1, 0}},
        {"sends again",
         [] {
             // Cleared before sending, or handler 2 would send again from inside each nested call
             // without end.
             g_behaviour[2].action = nullptr;
             kez::Send(50, 40, 9, nullptr);
         },
         {2, 2, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(RegisterToolHandler(50, 40, kHandlers[i], nullptr, 0));
        // Set after SetUp, which resets the behaviours.
        g_behaviour[2].action = c.action;
        kez::Send(50, 40, 1, nullptr);
        EXPECT_EQ(g_calls, c.calls) << c.name;
        EXPECT_TRUE(kezcore::Router().CheckInvariants()) << c.name;
    }
}

TEST_F(RouterTest, PostsArriveInOrderOnTheUiThreadNeverInsideTheCall) {
    ASSERT_TRUE(RegisterToolHandler(51, 40, kHandlers[0], nullptr, 0));
    std::vector<intptr_t> seen;
    g_behaviour[0].action = [&] { seen.push_back(g_args[0]); };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(kez::Post(51, 40, 1, i), 1);
    // Nothing has arrived yet although the posts were made on the UI thread itself: delivery waits
    // until messages are pumped.
    EXPECT_TRUE(seen.empty());
    std::thread other([] {
        for (int i = 5; i < 10; ++i)
            kez::Post(51, 40, 1, i);
    });
    // Joining before the pump fixes the expected order: 0 to 4 were queued here first, then 5 to 9
    // by the other thread. It also shows that a post does not wait for its delivery.
    other.join();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 10; }));
    EXPECT_EQ(seen, (std::vector<intptr_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(RouterTest, ASendFromAnotherThreadIsRefused) {
    g_behaviour[0].status = 1;
    g_behaviour[0].result = 5;
    ASSERT_TRUE(RegisterToolHandler(50, 40, kHandlers[0], nullptr, 0));
    // Both start at -1, so the zeros below prove that the refused send wrote its answer; a handler
    // that ran would have given 5 and 1.
    intptr_t result = -1;
    int32_t status = -1;
    std::thread other([&] { result = kez::Send(50, 40, 1, &status); });
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(RouterTest, PostsAreDroppedAndRefusedAfterTheShutdownStep) {
    ASSERT_TRUE(RegisterToolHandler(51, 40, kHandlers[0], nullptr, 0));
    EXPECT_EQ(kez::Post(51, 40, 1, 1), 1);
    // The step discards the post already queued and closes the queue, so later posts return 0 from
    // this thread and from any other.
    EXPECT_EQ(KezShutdownStep(1), 1);
    EXPECT_EQ(kezcore::PendingPosts(), 0u);
    EXPECT_EQ(kez::Post(51, 40, 1, 2), 0);
    intptr_t fromThread = -1;
    std::thread other([&] { fromThread = kez::Post(51, 40, 1, 3); });
    other.join();
    EXPECT_EQ(fromThread, 0);
    // Gives a post that wrongly survived the chance to arrive before the calls are checked.
    PumpFor(50);
    EXPECT_TRUE(g_calls.empty());
    // The queue serves the whole process, so left closed it would refuse the posts of later tests.
    kezcore::ReopenPosts();
}

// Uses a router of its own, apart from the library's. Handlers 1 and 2 are registered as dormant
// under token 7, and neither a single send nor a broadcast reaches them until that token is
// activated.
TEST(RouterDormant, ATokensHandlersWaitForActivation) {
    kezcore::ToolRouter router;
    ASSERT_TRUE(router.Register(50, 40, kHandlers[0], nullptr, 0, false));
    ASSERT_TRUE(router.Register(50, 40, kHandlers[1], nullptr, 7, true));
    ASSERT_TRUE(router.Register(50, TOOL_ID_BROADCAST, kHandlers[2], nullptr, 7, true));
    // No fixture runs here, so statuses and actions left by an earlier test have to be cleared by
    // hand.
    for (auto& b : g_behaviour)
        b = Behaviour();
    intptr_t args[kMaxToolArgs] = {};
    int32_t status = 0;
    g_calls.clear();
    router.Send(50, 40, 1, &status, args);
    router.Send(50, TOOL_ID_BROADCAST, 1, &status, args);
    EXPECT_EQ(g_calls, (std::vector<int>{0}));
    router.Activate(8); // another tool's token wakes nothing
    g_calls.clear();
    router.Send(50, 40, 1, &status, args);
    EXPECT_EQ(g_calls, (std::vector<int>{0}));
    router.Activate(7);
    g_calls.clear();
    router.Send(50, 40, 1, &status, args);
    router.Send(50, TOOL_ID_BROADCAST, 1, &status, args);
    // Once awake, handler 1 comes before handler 0, since its place follows from when it was
    // registered. The 2 comes from the broadcast.
    EXPECT_EQ(g_calls, (std::vector<int>{1, 0, 2}));
    EXPECT_TRUE(router.CheckInvariants());
}

// Registers and removes random handlers on two ids and compares the router with a plain list after
// each step, in its return values, its count and its call order.
TEST(RouterModel, RandomSequencesMatchASimpleModel) {
    kezcore::ToolRouter router;
    std::vector<std::pair<int, int>> model; // (id, handler), oldest first
    uint32_t seed = 12345;
    // The fixed seed repeats the same sequence on every run. The upper 16 bits are used because
    // the low bits of such a generator repeat after short cycles.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 2000; ++step) {
        const int id = next() % 2 == 0 ? 40 : 41;
        const int h = next() % 4;
        if (next() % 2 == 0) {
            const bool present =
                std::find(model.begin(), model.end(), std::make_pair(id, h)) != model.end();
            EXPECT_EQ(router.Register(50, id, kHandlers[h], nullptr, 0, false), !present);
            if (!present)
                model.emplace_back(id, h);
        } else {
            auto found = std::find(model.begin(), model.end(), std::make_pair(id, h));
            EXPECT_EQ(router.Unregister(50, id, kHandlers[h]), found != model.end());
            // Erasing keeps the order of the rest, so a pair registered again later goes to the
            // end as the newest.
            if (found != model.end())
                model.erase(found);
        }
        ASSERT_TRUE(router.CheckInvariants());
        ASSERT_EQ(router.Count(), model.size());
        // With default behaviours every handler declines, so the send walks through all handlers
        // of the id and shows their full order.
        for (auto& b : g_behaviour)
            b = Behaviour();
        g_calls.clear();
        int32_t status = 0;
        intptr_t args[kMaxToolArgs] = {};
        router.Send(50, id, 1, &status, args);
        std::vector<int> expected;
        // The model is kept oldest first, so it is read backwards to match the newest-first walk.
        for (auto it = model.rbegin(); it != model.rend(); ++it)
            if (it->first == id)
                expected.push_back(it->second);
        ASSERT_EQ(g_calls, expected);
    }
}

} // namespace
