// buddymod: changes larger than one SNAC go out in several passes and none is lost.
#include "buddy_fixture.h"

namespace {

using namespace nmx;
using qimtest::BuddyTest;
using Names = std::vector<std::string>;

Names ManyNames(int count, size_t length) {
    Names names;
    for (int i = 0; i < count; ++i)
        names.push_back(qimtest::NameOf(i, length));
    return names;
}

TEST_F(BuddyTest, LargeCommitsAndClearsSplitAtTheFullerLimit) {
    struct Case {
        size_t length;
        size_t first;
        size_t second;
    };
    // At 32 characters a name takes 33 bytes in the SNAC: 10 + 247 * 33 = 8161 fits in 8192 bytes,
    // while 248 names would need 8194. At 4 characters the SNAC stays small, but a name list
    // record takes 33 bytes a name whatever its length: 2 + 248 * 33 = 8186 fits, while 249 names
    // would need 8219.
    const Case cases[] = {{32, 247, 53}, {4, 248, 52}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // A maximum of 400 leaves room for all 300 names, so the split comes from the size alone.
        Online(400);
        Names names = ManyNames(300, c.length);
        ASSERT_EQ(300u, Add(names));
        host->ClearRecords();
        Simple(4);
        auto adds = host->SnacsOf(3, 4);
        ASSERT_EQ(2u, adds.size());
        EXPECT_EQ(c.first, SnacNames(adds[0]).size());
        EXPECT_EQ(c.second, SnacNames(adds[1]).size());
        EXPECT_LE(adds[0].bytes.size(), 8192u);
        Names sent = SnacNames(adds[0]);
        Names more = SnacNames(adds[1]);
        sent.insert(sent.end(), more.begin(), more.end());
        // Both passes joined must equal the list in order, so a name dropped, doubled or moved at
        // the seam shows.
        EXPECT_EQ(names, sent);
        EXPECT_EQ(names, NotifiedNames(4));
        EXPECT_EQ(2u, host->NotificationsOf(kIdBuddyList, 4).size());
        EXPECT_EQ(names, ServerNames(300));
        auto none = qimtest::NameListOfCount(0); // a count beyond the capacity is still told
        EXPECT_EQ(300u,
                  host->Request(kIdBuddyList, 6, static_cast<uint32_t>(none.size()), none.data()));

        host->ClearRecords();
        Simple(3);
        auto removes = host->SnacsOf(3, 5);
        ASSERT_EQ(2u, removes.size());
        EXPECT_EQ(c.first, SnacNames(removes[0]).size());
        EXPECT_EQ(c.second, SnacNames(removes[1]).size());
        EXPECT_EQ(names, NotifiedNames(5));
        EXPECT_TRUE(ServerNames().empty());
        host->Connection(kConnectionOffline);
    }
}

TEST_F(BuddyTest, AFailedAllocationInAnyPassLosesNothing) {
    Names names = ManyNames(300, 32);
    for (uint32_t fail = 1; fail <= 6; ++fail) {
        SCOPED_TRACE(fail);
        // Names left from the round before would be known already, and Add would return 0 instead
        // of 300.
        Simple(3); // offline: empties the list
        Online(400);
        ASSERT_EQ(300u, Add(names));
        host->ClearRecords();
        VcTestFailAllocation(fail);
        Simple(4);
        VcTestFailAllocation(0);
        size_t afterFirst = NotifiedNames(4).size();
        // A pass counts whole or not at all: 247 means that the first went through and the second
        // did not.
        EXPECT_TRUE(afterFirst == 0 || afterFirst == 247 || afterFirst == 300) << afterFirst;
        Simple(4); // the next commit sends the rest
        // The records were not cleared between the two commits, so this also fails when the second
        // repeats names already told.
        EXPECT_EQ(names, NotifiedNames(4));
        EXPECT_EQ(names, ServerNames(300));
        host->Connection(kConnectionOffline);
    }
}

// Random adds, removes, commits and connection changes against a model of what the server
// holds: after each commit while online, the server holds every live name up to the maximum.
TEST_F(BuddyTest, RandomChangesKeepTheServerInStep) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        // The fixed seed repeats the same steps in each run. The upper 16 bits are used because
        // the low bits of such a generator repeat after short cycles.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    Online(20);
    std::vector<std::string> model; // names in the list, in order
    // A multiset keeps the second copy of a name sent twice, which the count check below then
    // finds.
    std::multiset<std::string> server;
    for (int step = 0; step < 400; ++step) {
        uint32_t op = next(10);
        std::string name = qimtest::NameOf(static_cast<int>(next(40)), 3 + next(10));
        if (op < 4) {
            bool known = std::find(model.begin(), model.end(), name) != model.end();
            EXPECT_EQ(known ? 0u : 1u, Add({name}));
            if (!known)
                model.push_back(name);
        } else if (op < 7) {
            auto it = std::find(model.begin(), model.end(), name);
            EXPECT_EQ(it != model.end() ? 1u : 0u, Remove({name}));
            if (it != model.end())
                model.erase(it);
        } else {
            Simple(4);
        }
        // The server's view, rebuilt from every 3/4 and 3/5 sent.
        for (auto& s : host->snacs) {
            for (auto& n : SnacNames(s)) {
                if (s.subtype == 4)
                    server.insert(n);
                else if (s.subtype == 5)
                    server.erase(server.find(n));
            }
        }
        // Without this the next step would apply the same SNACs a second time.
        host->ClearRecords();
        // Adds and removes stay pending until a commit, so the two sides have to agree only after
        // one.
        if (op >= 7) {
            size_t expected = std::min<size_t>(model.size(), 20);
            EXPECT_EQ(expected, server.size());
            for (auto& n : server)
                EXPECT_EQ(1u, server.count(n));
            auto listed = ServerNames();
            EXPECT_EQ(server.size(), listed.size());
        }
    }
}

} // namespace
