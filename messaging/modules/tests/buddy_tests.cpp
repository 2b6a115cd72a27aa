// buddymod: the list requests, connection, reports, invitations and lookups.
#include "buddy_fixture.h"

namespace {

using namespace nmx;
using qim::SnacBuilder;
using qimtest::BuddyTest;
using qimtest::Hex;
using Names = std::vector<std::string>;

TEST_F(BuddyTest, AddCountsNamesOnceAndRevivesRemovedEntries) {
    // "ann" repeats "Ann", and the blank and the empty name are skipped, which leaves two.
    EXPECT_EQ(2u, Add({"Ann", "ann", "Bob", "   ", ""}));
    // Names match without regard to case or spaces, so "A nn" is Ann.
    EXPECT_EQ(0u, Add({"A nn", "BOB"}));
    EXPECT_EQ(1u, Remove({"ann", "Zed"}));
    EXPECT_EQ(0u, Remove({"Ann"}));
    EXPECT_EQ(1u, Add({"ANN"})); // revived, not a second entry
    Online();
    // The revived entry keeps its first spelling and its place: added again as "ANN", it is listed
    // as "Ann" ahead of Bob.
    EXPECT_EQ((Names{"Ann", "Bob"}), ServerNames());
    EXPECT_EQ(1u, host->NotificationsOf(kIdBuddyList, 4).size());
}

TEST_F(BuddyTest, NameListsShorterThanTheirCountChangeNothing) {
    auto list = qimtest::NameList({"Ann", "Bob"});
    // One byte short of two slots: the whole list is refused, not just Bob.
    EXPECT_EQ(0u,
              host->Request(kIdBuddyList, 1, static_cast<uint32_t>(list.size() - 1), list.data()));
    // One byte cannot hold even the 16-bit count.
    EXPECT_EQ(0u, host->Request(kIdBuddyList, 1, 1, list.data()));
    EXPECT_EQ(0u, host->Request(kIdBuddyList, 1, 100, nullptr));
    // A slot without a terminator is read up to 32 characters.
    std::vector<uint8_t> raw = qimtest::NameListOfCount(1);
    std::fill(raw.begin() + 2, raw.end(), 'k');
    EXPECT_EQ(1u, host->Request(kIdBuddyList, 1, static_cast<uint32_t>(raw.size()), raw.data()));
    Online();
    // All 33 bytes of the slot are 'k', and 32 of them make the name. As the only name listed, it
    // also shows that the refused requests above added nothing.
    EXPECT_EQ((Names{std::string(32, 'k')}), ServerNames());
}

TEST_F(BuddyTest, ListingWritesOnlyTheSlotsItsSizeHolds) {
    Add({"Ann", "Bob", "Cid"});
    Online();
    // Three slots take 2 + 3 * 33 = 101 bytes. Stating 68 leaves room for two names, while the
    // buffer itself still has the third slot for the check below.
    auto list = qimtest::NameListOfCount(3);
    // Claims 3 slots but the record holds 2.
    uint32_t n =
        host->Request(kIdBuddyList, 6, static_cast<uint32_t>(list.size() - 33), list.data());
    // The result counts the names on the server, not the names written.
    EXPECT_EQ(3u, n);
    EXPECT_EQ(std::string("Bob"), reinterpret_cast<const char*>(list.data() + 2 + 33));
    // Byte 68 is the first of the third slot and must still be zero.
    EXPECT_EQ(0, list[2 + 66]);
    EXPECT_EQ((Names{"Ann"}), ServerNames(1));
}

TEST_F(BuddyTest, ConnectAndDisconnectSequence) {
    // State 3 makes a service available; the states 1, 2 and 4 tried in these tests do not.
    host->SetFamilyState(6, 3);
    host->SetFamilyState(10, 1);
    host->Connection(kConnectionOnline);
    // Each family takes two records, 6 before 10.
    ASSERT_EQ(4u, host->connection.size());
    EXPECT_EQ(19u, host->connection[0].message);
    EXPECT_EQ(30u, host->connection[0].data.size());
    EXPECT_EQ(Hex(qimtest::Le16s({6, 2})),
              Hex({host->connection[0].data.begin(), host->connection[0].data.begin() + 4}));
    EXPECT_EQ(20u, host->connection[1].message);
    EXPECT_EQ(Hex(qimtest::Le16s({6, 2})), Hex(host->connection[1].data));
    EXPECT_EQ(19u, host->connection[2].message);
    EXPECT_EQ(Hex(qimtest::Le16s({10, 2})), Hex(host->connection[3].data));
    ASSERT_EQ(1u, host->programRequests.size());
    EXPECT_EQ(3u, host->programRequests[0].id);
    EXPECT_EQ(1u, host->programRequests[0].message);
    EXPECT_EQ(0u, host->Request(kIdInvite, 2, 0, nullptr)); // invitations available
    EXPECT_EQ(1u, host->Request(kIdLookup, 2, 0, nullptr)); // lookups not
    // Family state events switch availability.
    host->Event(10, kEventFamilyState, qimtest::Le16s({10, 0, 3}));
    EXPECT_EQ(0u, host->Request(kIdLookup, 2, 0, nullptr));
    host->Event(6, kEventFamilyState, qimtest::Le16s({6, 0, 2}));
    EXPECT_EQ(1u, host->Request(kIdInvite, 2, 0, nullptr));

    Add({"Ann", "Bob"});
    host->Event(3, kEventAvailable);
    // This removal is not committed, so the server still holds Bob when the connection ends.
    Remove({"Bob"});
    host->ClearRecords();
    host->Connection(kConnectionOffline);
    ASSERT_EQ(1u, host->programRequests.size());
    EXPECT_EQ(10u, host->programRequests[0].message);
    EXPECT_TRUE(ServerNames().empty()); // list reset: Ann add pending, Bob freed
    host->Connection(kConnectionOnline);
    host->Event(3, kEventAvailable);
    // The end of the connection settled both entries: Ann has to be sent again, and Bob needs no
    // 3/5 because he is simply not added.
    EXPECT_EQ((Names{"Ann"}), ServerNames());
}

TEST_F(BuddyTest, FamilyAvailableQueriesRightsAndSendsTheList) {
    Add({"Ann", "Bob"});
    host->Connection(kConnectionOnline);
    host->ClearRecords();
    host->Event(3, kEventAvailable);
    // The rights query goes out first. The names that waited since before the connection follow it
    // without a commit request.
    ASSERT_EQ(2u, host->snacs.size());
    EXPECT_EQ("00 03 00 02 00 00 00 00 00 00", Hex(host->snacs[0].bytes));
    EXPECT_EQ(11u, host->snacs[0].message);
    // After the 10-byte header each name is a length byte and its characters: 03, then 41 6E 6E
    // for Ann.
    EXPECT_EQ("00 03 00 04 00 00 00 00 00 00 03 41 6E 6E 03 42 6F 62", Hex(host->snacs[1].bytes));
    EXPECT_EQ(11u, host->snacs[1].message);
    ASSERT_EQ(1u, host->connection.size());
    EXPECT_EQ(7u, host->connection[0].message);
    EXPECT_EQ(Hex(qimtest::Le16s({3, 1, 1})), Hex(host->connection[0].data));
    EXPECT_EQ((Names{"Ann", "Bob"}), NotifiedNames(4));
    host->ClearRecords();
    // kEventAvailableAgain has to be answered just as kEventAvailable is.
    host->Event(6, kEventAvailableAgain);
    host->Event(10, kEventAvailable);
    ASSERT_EQ(2u, host->connection.size());
    EXPECT_EQ(Hex(qimtest::Le16s({6, 1, 1})), Hex(host->connection[0].data));
    EXPECT_EQ(Hex(qimtest::Le16s({10, 1, 1})), Hex(host->connection[1].data));
}

TEST_F(BuddyTest, RemovalsAndClearGoOutAsOneSnac) {
    Add({"Ann", "Bob", "Cid"});
    Online();
    host->ClearRecords();
    Remove({"Bob"});
    Simple(4);
    // The commit has nothing to add, so no empty 3/4 goes with the removal.
    ASSERT_EQ(1u, host->snacs.size());
    EXPECT_EQ("00 03 00 05 00 00 00 00 00 00 03 42 6F 62", Hex(host->snacs[0].bytes));
    EXPECT_EQ(8u, host->snacs[0].message);
    EXPECT_EQ((Names{"Bob"}), NotifiedNames(5));
    Add({"Dan"}); // not yet on the server: a clear frees it without telling the server
    host->ClearRecords();
    EXPECT_EQ(0u, Simple(3));
    ASSERT_EQ(1u, host->snacs.size());
    EXPECT_EQ((Names{"Ann", "Cid"}), SnacNames(host->snacs[0]));
    EXPECT_TRUE(ServerNames().empty());
    // Zed is still pending when the connection ends. The offline clear has to free him, or the
    // next connection would send him.
    EXPECT_EQ(1u, Add({"Zed"}));
    host->Connection(kConnectionOffline);
    host->ClearRecords();
    Simple(3); // offline: frees everything, sends nothing
    EXPECT_TRUE(host->snacs.empty());
    host->Connection(kConnectionOnline);
    host->Event(3, kEventAvailable);
    EXPECT_TRUE(ServerNames().empty());
}

TEST_F(BuddyTest, TheMaximumHoldsEntriesBackUntilThereIsRoom) {
    // 100 is the limit until the profile or a rights reply gives another.
    EXPECT_EQ(100u, Simple(5));
    Online(2);
    EXPECT_EQ(2u, Simple(5));
    Add({"Ann", "Bob", "Cid"});
    // The maximum from the reply is also stored in the profile, where a later load finds it.
    EXPECT_EQ(2, ProfGetLong(0, "Buddy", "MaxBuddies"));
    Simple(4);
    EXPECT_EQ((Names{"Ann", "Bob"}), ServerNames());
    host->ClearRecords();
    Remove({"Ann"});
    Simple(4);
    // The removal has to go first: with a maximum of 2, sending Cid while Ann is still there would
    // put three names on the server.
    ASSERT_EQ(2u, host->snacs.size());
    EXPECT_EQ((Names{"Ann"}), SnacNames(host->snacs[0]));
    EXPECT_EQ((Names{"Cid"}), SnacNames(host->snacs[1]));
    EXPECT_EQ((Names{"Bob", "Cid"}), ServerNames());
}

TEST(BuddyProfile, TheLimitComesFromTheProfileBeforeTheRightsReply) {
    // The test makes its own host because the profile value must be set before the module loads,
    // and BuddyTest has loaded it by the time a test body runs.
    qim::TestHost host;
    ProfSetLong(0, "Buddy", "MaxBuddies", 250);
    ASSERT_EQ(1u, host.Load("buddymod.dll"));
    EXPECT_EQ(250u, host.Request(kIdBuddyList, 5, 0, nullptr));
    // The TLV of type 9 in front has to be stepped over to reach type 1, where 0x01 0x90 is 400,
    // high byte first.
    host.Inject(SnacBuilder(3, 3).Tlv(9, "zz").Tlv(1, std::vector<uint8_t>{0x01, 0x90}).bytes());
    EXPECT_EQ(400u, host.Request(kIdBuddyList, 5, 0, nullptr));
    EXPECT_EQ(400, ProfGetLong(0, "Buddy", "MaxBuddies"));
}

TEST_F(BuddyTest, ArrivalsAndDeparturesAreReported) {
    Add({"Ann", "Bob", "Cid"});
    Online();
    host->ClearRecords();
    // Ann arrives; an unknown name is ignored.
    host->Inject(SnacBuilder(3, 11).NickWithInfo("ann", 0x00, 0x5A).NickWithInfo("Zed").bytes());
    // Message 1 tells arrivals, 2 departures and 3 changed information.
    auto arrived = host->NotificationsOf(kIdBuddyList, 1);
    ASSERT_EQ(1u, arrived.size());
    EXPECT_EQ((Names{"ann"}), ReportNames(arrived[0]));
    // The entry starts behind the 2-byte count, and its byte 21 is the one just before the
    // nickname.
    EXPECT_EQ(0x5A, arrived[0].record[2 + 21]);
    // The program is asked about the name as the SNAC spells it, with a terminator.
    EXPECT_EQ(Hex({'a', 'n', 'n', 0}), Hex(host->programRequests.at(0).data));
    // Bob arrives and Ann arrives again: arrived before changed.
    host->ClearRecords();
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann", 0x01).NickWithInfo("Bob").bytes());
    // Ann comes first in the SNAC, yet Bob's report is sent first, so the order of the reports
    // does not follow the order of the records.
    ASSERT_EQ(2u, host->notifications.size());
    EXPECT_EQ(1u, host->notifications[0].message);
    EXPECT_EQ((Names{"Bob"}), ReportNames(host->notifications[0]));
    EXPECT_EQ(3u, host->notifications[1].message);
    EXPECT_EQ((Names{"Ann"}), ReportNames(host->notifications[1]));
    // Ann leaves; Bob's class has a bit of 0x1C set, so his information changed.
    host->ClearRecords();
    // 0x04 & 0x1C is not 0, so Bob is only changed; 0x01 & 0x1C is 0, so Ann departs, although
    // both come in the same 3/12.
    host->Inject(SnacBuilder(3, 12).NickWithInfo("Bob", 0x04).NickWithInfo("Ann", 0x01).bytes());
    ASSERT_EQ(2u, host->notifications.size());
    EXPECT_EQ(2u, host->notifications[0].message);
    EXPECT_EQ((Names{"Ann"}), ReportNames(host->notifications[0]));
    EXPECT_EQ(3u, host->notifications[1].message);
    EXPECT_EQ((Names{"Bob"}), ReportNames(host->notifications[1]));
    // A departure of an offline entry is reported again.
    host->ClearRecords();
    host->Inject(SnacBuilder(3, 12).NickWithInfo("Ann").bytes());
    ASSERT_EQ(1u, host->notifications.size());
    EXPECT_EQ(2u, host->notifications[0].message);
}

// A record that states more than the SNAC holds ends the message without reports: only the
// whole records before it change state, and their reports wait for the next message.
TEST_F(BuddyTest, ARecordBeyondTheDataEndsTheArrivals) {
    Add({"Ann", "Bob"});
    Online();
    host->ClearRecords();
    // Ann's record is whole. The next one promises 200 characters and only three follow.
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann").Bytes({200, 'B', 'o', 'b'}).bytes());
    EXPECT_EQ(0u, host->overruns);
    EXPECT_TRUE(host->notifications.empty());
    host->ClearRecords();
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann").bytes());
    auto arrived = host->NotificationsOf(kIdBuddyList, 1);
    // Ann was taken as online from the SNAC before, yet she is told as arrived and not as changed,
    // since no report of her had gone out.
    ASSERT_EQ(1u, arrived.size());
    EXPECT_EQ((Names{"Ann"}), ReportNames(arrived[0])); // Bob never arrived
}

TEST_F(BuddyTest, TheProgramMayHideBuddies) {
    Add({"Ann", "Bob"});
    Online();
    // An answer of 0 keeps the name out of the reports.
    host->ScriptUserAnswer("Bob", 0);
    host->ClearRecords();
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann").NickWithInfo("Bob").bytes());
    auto arrived = host->NotificationsOf(kIdBuddyList, 1);
    ASSERT_EQ(1u, arrived.size());
    EXPECT_EQ((Names{"Ann"}), ReportNames(arrived[0]));
    // A recheck that answers 0 takes Ann offline without a report.
    host->ScriptUserAnswer("Ann", 0);
    host->ClearRecords();
    EXPECT_EQ(1u, host->Notify9(1));
    EXPECT_TRUE(host->notifications.empty());
    // One request: Ann is online and is asked about again, while Bob, refused before, is not.
    ASSERT_EQ(1u, host->programRequests.size());
    host->ScriptUserAnswer("Ann", 1);
    host->Inject(SnacBuilder(3, 11).NickWithInfo("Ann").bytes());
    ASSERT_EQ(1u, host->NotificationsOf(kIdBuddyList, 1).size()); // arrived, not changed
}

TEST_F(BuddyTest, SnacErrorsAreShown) {
    // This 7 has to come back in the text for code 21.
    Online(7);
    struct Case {
        uint16_t code;
        const char* text;
    };
    const Case cases[] = {
        {20, "Received BUDDY_ERR_NO_MATCH."},
        {21, "Received BUDDY_ERR_LIST_OVERFLOW (rights query reported 7 max buddies)."},
        {5, "Received unknown SNAC error (#5)."},
    };
    for (const auto& c : cases) {
        // Index 0 below must be the text of this case, with none left from the one before.
        VcTestClearDebug();
        host->Inject(SnacBuilder(3, 1).U16(c.code).bytes());
        EXPECT_EQ(0u, host->LastUnhandled());
        ASSERT_EQ(1u, VcTestDebugCount());
        uint32_t box = 0;
        EXPECT_STREQ(c.text, VcTestDebugText(0, &box));
        EXPECT_EQ(1u, box);
    }
}

// --- Invitations and lookups -----------------------------------------------------------------

InviteRequest Invite(const char* address, const char* text, uint32_t value) {
    // strncpy fills the rest of a field with zeros but writes no terminator when the text takes
    // the whole field. The short texts used here keep one.
    InviteRequest r{};
    std::strncpy(r.address, address, sizeof r.address);
    std::strncpy(r.text, text, sizeof r.text);
    r.value = value;
    return r;
}

LookupRequest Lookup(const char* address, uint32_t value) {
    LookupRequest r{};
    std::strncpy(r.address, address, sizeof r.address);
    r.value = value;
    return r;
}

InviteResult InviteResultOf(const qim::Notification& n) {
    InviteResult r{};
    // An exact size means that the record is the struct alone, with no padding or data behind it.
    EXPECT_EQ(sizeof r, n.record.size());
    std::memcpy(&r, n.record.data(), sizeof r);
    return r;
}

TEST_F(BuddyTest, InvitationSnacAndStatuses) {
    auto r = Invite("a@b.c", "hi", 77);
    EXPECT_EQ(1u, host->Request(kIdInvite, 1, sizeof r, &r));
    ASSERT_EQ(1u, host->snacs.size());
    // Two TLVs follow the header: type 0x11 with the 5 bytes of the address, then type 0x15 with
    // the 2 bytes of the text.
    EXPECT_EQ("00 06 00 02 00 00 00 00 00 01 00 11 00 05 61 40 62 2E 63 00 15 00 02 68 69",
              Hex(host->snacs[0].bytes));
    EXPECT_EQ(8u, host->snacs[0].message);
    struct Case {
        uint16_t subtype;
        uint16_t code;
        uint16_t status;
        uint16_t codeInResult;
    };
    // Codes 13, 15 and 22 each have their own status, and the result's code stays 0. Code 99 has
    // none, so it gives status 5 and is passed on itself. Subtype 3 is no error and gives status
    // 3.
    const Case cases[] = {
        {1, 13, 1, 0}, {1, 15, 4, 0}, {1, 22, 2, 0}, {1, 99, 5, 99}, {3, 0, 3, 0}};
    // Follows the module's request counter. Request 1 was sent above, so the first round must not
    // send another.
    uint32_t id = 1;
    for (const auto& c : cases) {
        if (id != 1) {
            EXPECT_EQ(1u, host->Request(kIdInvite, 1, sizeof r, &r));
        }
        host->ClearRecords();
        // The id ties the reply to its pending request. The reply holds no address or value, so
        // both come back from that request.
        SnacBuilder snac(6, c.subtype, id);
        if (c.subtype == 1)
            snac.U16(c.code);
        host->Inject(snac.bytes());
        auto results = host->NotificationsOf(kIdInvite, 1);
        ASSERT_EQ(1u, results.size()) << c.code;
        auto result = InviteResultOf(results[0]);
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ(c.codeInResult, result.errorCode);
        EXPECT_STREQ("a@b.c", result.address);
        EXPECT_EQ(77u, result.value);
        // The text has to appear for 99 and be absent in the other rounds.
        EXPECT_EQ(c.code == 99, qimtest::HasDebug("Invite: Received unknown SNAC error (#99)."));
        // The pending request is gone: a second reply sends nothing.
        host->ClearRecords();
        host->Inject(SnacBuilder(6, 3, id).bytes());
        EXPECT_TRUE(host->notifications.empty());
        ++id;
    }
    // A lost request gives status 6.
    EXPECT_EQ(1u, host->Request(kIdInvite, 1, sizeof r, &r));
    host->ClearRecords();
    // After five rounds id is 6, the number of the request just sent; the literal 6 is the family.
    host->LoseRequest(6, id);
    auto lost = host->NotificationsOf(kIdInvite, 1);
    ASSERT_EQ(1u, lost.size());
    EXPECT_EQ(6, InviteResultOf(lost[0]).status);
}

TEST_F(BuddyTest, UnavailableInvitationsSendNothing) {
    // The service is open without any family event, as the invitation test above relies on; state
    // 1 closes it.
    host->Event(6, kEventFamilyState, qimtest::Le16s({6, 0, 1}));
    auto r = Invite("a@b.c", "hi", 1);
    EXPECT_EQ(0u, host->Request(kIdInvite, 1, sizeof r, &r));
    EXPECT_TRUE(host->snacs.empty());
    auto l = Lookup("a@b.c", 1);
    host->Event(10, kEventFamilyState, qimtest::Le16s({10, 0, 4}));
    EXPECT_EQ(0u, host->Request(kIdLookup, 1, sizeof l, &l));
    EXPECT_TRUE(host->snacs.empty());
    EXPECT_EQ(0u, host->Request(kIdInvite, 1, sizeof r - 1, &r));
}

TEST_F(BuddyTest, RequestIdsCountFromOneAcrossServices) {
    auto i = Invite("x@y", "t", 1);
    auto l = Lookup("a@b.c", 2);
    host->Request(kIdInvite, 1, sizeof i, &i);
    host->Request(kIdLookup, 1, sizeof l, &l);
    host->Request(kIdInvite, 1, sizeof i, &i);
    ASSERT_EQ(3u, host->snacs.size());
    // One counter serves both services: invitation 1, lookup 2, invitation 3. A counter for each
    // would give the last one 2.
    EXPECT_EQ(1u, host->snacs[0].requestId);
    // A lookup carries the bare address behind the header, without a type or length.
    EXPECT_EQ("00 0A 00 02 00 00 00 00 00 02 61 40 62 2E 63", Hex(host->snacs[1].bytes));
    EXPECT_EQ(3u, host->snacs[2].requestId);
}

TEST_F(BuddyTest, LookupStatuses) {
    auto l = Lookup("a@b.c", 5);
    struct Case {
        const char* name;
        // Built as a whole SNAC under a dummy header, whose 10 bytes are left out when the body is
        // joined to the real one. An empty vector means a reply without data.
        std::vector<uint8_t> body;
        uint16_t subtype;
        uint16_t status;
        uint16_t code;
        Names names;
    };
    std::string forty(40, 'n');
    // A reply without names has its own status, 2. In the last case the empty name and type 9 are
    // skipped and the 40 characters are cut to 32, so four TLVs give two names.
    const Case cases[] = {
        {"no match", SnacBuilder(0, 0).U16(20).bytes(), 1, 1, 0, {}},
        {"other error", SnacBuilder(0, 0).U16(7).bytes(), 1, 4, 7, {}},
        {"empty reply", {}, 3, 2, 0, {}},
        {"names",
         SnacBuilder(0, 0).Tlv(1, "Ann").Tlv(1, "").Tlv(9, "x").Tlv(1, forty).bytes(),
         3,
         3,
         0,
         {"Ann", std::string(32, 'n')}},
    };
    uint32_t id = 0;
    for (const auto& c : cases) {
        host->Request(kIdLookup, 1, sizeof l, &l);
        ++id;
        host->ClearRecords();
        std::vector<uint8_t> snac = SnacBuilder(10, c.subtype, id).bytes();
        // begin() + 10 needs a header to skip, which the empty body does not have.
        if (!c.body.empty())
            snac.insert(snac.end(), c.body.begin() + 10, c.body.end());
        host->Inject(snac);
        auto results = host->NotificationsOf(kIdLookup, 1);
        ASSERT_EQ(1u, results.size()) << c.name;
        const auto& rec = results[0].record;
        LookupResult r{};
        std::memcpy(&r, rec.data(), sizeof r);
        EXPECT_EQ(c.status, r.status) << c.name;
        EXPECT_EQ(c.code, r.errorCode) << c.name;
        EXPECT_STREQ("a@b.c", r.address);
        EXPECT_EQ(5u, r.value);
        // The fixed part takes 75 bytes and each name a slot of 33, so two names make 141.
        ASSERT_EQ(75u + 33u * r.count, rec.size()) << c.name;
        Names names;
        for (size_t i = 0; i < r.count; ++i)
            names.emplace_back(reinterpret_cast<const char*>(rec.data() + 75 + 33 * i));
        EXPECT_EQ(c.names, names) << c.name;
        EXPECT_EQ(c.code == 7, qimtest::HasDebug("Lookup: Received unknown SNAC error (#7)."));
    }
    // A reply without a pending request: empty address, value 0.
    host->ClearRecords();
    // No request has had the id 999. An invitation reply without its request is dropped, but a
    // lookup reply is still reported.
    host->Inject(SnacBuilder(10, 3, 999).Tlv(1, "Bob").bytes());
    auto results = host->NotificationsOf(kIdLookup, 1);
    ASSERT_EQ(1u, results.size());
    LookupResult r{};
    std::memcpy(&r, results[0].record.data(), sizeof r);
    EXPECT_STREQ("", r.address);
    EXPECT_EQ(0u, r.value);
    EXPECT_EQ(3, r.status);
    // A lost lookup gives status 5.
    host->Request(kIdLookup, 1, sizeof l, &l);
    host->ClearRecords();
    // The four rounds used the ids 1 to 4, so this lookup has id + 1 = 5.
    host->LoseRequest(10, id + 1);
    auto lost = host->NotificationsOf(kIdLookup, 1);
    ASSERT_EQ(1u, lost.size());
    std::memcpy(&r, lost[0].record.data(), sizeof r);
    EXPECT_EQ(5, r.status);
    // The value 5, not the 0 of the result before, shows that the pending request was found.
    EXPECT_EQ(5u, r.value);
}

TEST_F(BuddyTest, LongAddressesAndTextsAreCut) {
    InviteRequest r{};
    // With no zero byte in either field, the ends can come only from the limits of 64 and 255
    // characters. The request is still accepted and sent, with 337 bytes in all.
    std::memset(r.address, 'a', sizeof r.address); // no terminator
    std::memset(r.text, 't', sizeof r.text);
    EXPECT_EQ(1u, host->Request(kIdInvite, 1, sizeof r, &r));
    ASSERT_EQ(1u, host->snacs.size());
    // 10 header + (4 + 64) address + (4 + 255) text.
    EXPECT_EQ(10u + 68u + 259u, host->snacs[0].bytes.size());
}

} // namespace
