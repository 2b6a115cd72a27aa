// locmod: profile, information requests and the family-2 SNACs.
#include "fixture.h"

namespace {

using namespace nmx;
using qim::SnacBuilder;
using qimtest::Hex;

// The base fixture gives every test a fresh host with locmod open, so the profile limit starts at
// its default each time.
class LocTest : public qimtest::ModuleTest {
protected:
    LocTest() : ModuleTest("locmod.dll") {}

    // The length is passed apart from the profile, so one long string can be offered under any
    // stated length. The record only points at the caller's strings, which must live until the
    // request returns. A null text and an empty one are different requests.
    uint32_t SetInfo(const std::string& profile, const char* text, uint16_t length) {
        SetInfoRequest r{reinterpret_cast<const uint8_t*>(profile.data()), length, text};
        return host->Request(kIdLocate, 2, sizeof r, &r);
    }
    // Message 4 writes the limit into the caller's two bytes. Starting from 0 makes an unanswered
    // request stand out from any limit expected here.
    uint16_t Maximum() {
        uint16_t max = 0;
        host->Request(kIdLocate, 4, 2, &max);
        return max;
    }
};

// Request results: 1 means sent and 3 a length outside 1 to the limit. The limit is 1024 until a
// 2/3 SNAC brings another, so the order of the steps matters.
TEST_F(LocTest, SetInformation) {
    std::string big(2000, 'p');
    struct Case {
        const char* name;
        uint16_t length;
        uint32_t expected;
    };
    const Case before[] = {
        {"1024 accepted", 1024, 1}, {"1025 refused", 1025, 3}, {"0 refused", 0, 3}};
    // Clearing first makes the SNAC count belong to this case alone: one for an accepted length,
    // none for a refused one.
    for (const auto& c : before) {
        host->ClearRecords();
        EXPECT_EQ(c.expected, SetInfo(big, "", c.length)) << c.name;
        EXPECT_EQ(c.expected == 1 ? 1u : 0u, host->snacs.size()) << c.name;
    }
    EXPECT_EQ(1024, Maximum());
    // TLV 5 comes first to show that other types are passed over. The value 07 D0 is big-endian,
    // 0x07D0 = 2000, after which the length 1025 refused above is accepted.
    host->Inject(SnacBuilder(2, 3).Tlv(5, "ab").Tlv(1, std::vector<uint8_t>{0x07, 0xD0}).bytes());
    EXPECT_EQ(2000, Maximum());
    EXPECT_EQ(1u, SetInfo(big, "", 1025));

    host->ClearRecords();
    EXPECT_EQ(1u, SetInfo("PRO", "txt", 3));
    ASSERT_EQ(1u, host->snacs.size());
    // The ten header bytes end in request id 2. TLV 1 with the text "txt" follows, then TLV 2 with
    // the profile "PRO", the reverse of their order in the request record.
    EXPECT_EQ("00 02 00 04 00 00 00 00 00 02 00 01 00 03 74 78 74 00 02 00 03 50 52 4F",
              Hex(host->snacs[0].bytes));
    EXPECT_EQ(11u, host->snacs[0].message);
    ASSERT_EQ(1u, host->trackedIds.size());
    EXPECT_EQ(2u, host->trackedIds[0]);
    host->ClearRecords();
    // A null text leaves TLV 1 out altogether, giving 10 + 7 = 17 bytes. The id is 2 again, so it
    // is fixed for this request and does not count up.
    EXPECT_EQ(1u, SetInfo("PRO", nullptr, 3));
    EXPECT_EQ("00 02 00 04 00 00 00 00 00 02 00 02 00 03 50 52 4F", Hex(host->snacs.at(0).bytes));
}

// The record's 7 becomes the request id and its 1 the word after the header. The nickname follows
// with a length byte.
TEST_F(LocTest, GetInformation) {
    GetInfoRequest r{7, "Bob", 1};
    EXPECT_EQ(1u, host->Request(kIdLocate, 3, sizeof r, &r));
    ASSERT_EQ(1u, host->snacs.size());
    EXPECT_EQ("00 02 00 05 00 00 00 00 00 07 00 01 03 42 6F 62", Hex(host->snacs[0].bytes));
    EXPECT_EQ(8u, host->snacs[0].message);
    // The longest nickname gives 10 + 2 + 1 + 115 = 128 bytes, and one more character is refused.
    // Both strings must outlive the requests, since r holds only a pointer into them.
    std::string longest(115, 'n'), tooLong(116, 'n');
    r.nickname = longest.c_str();
    EXPECT_EQ(1u, host->Request(kIdLocate, 3, sizeof r, &r));
    EXPECT_EQ(128u, host->snacs.back().bytes.size());
    r.nickname = tooLong.c_str();
    EXPECT_EQ(0u, host->Request(kIdLocate, 3, sizeof r, &r));
    r.nickname = nullptr;
    EXPECT_EQ(0u, host->Request(kIdLocate, 3, sizeof r, &r));
    EXPECT_EQ(2u, host->snacs.size());
}

// A known message with a record one byte short, or with a null record of the right size, answers 0
// yet counts as handled. That sets it apart from message 9, which is reported as unhandled.
TEST_F(LocTest, ShortRecordsAndUnknownMessages) {
    uint8_t record[32] = {};
    struct Case {
        uint32_t message;
        uint32_t size;
        bool null;
    };
    const Case cases[] = {{2, sizeof(SetInfoRequest) - 1, false},
                          {2, sizeof(SetInfoRequest), true},
                          {3, sizeof(GetInfoRequest) - 1, false},
                          {3, sizeof(GetInfoRequest), true},
                          {4, 1, false},
                          {4, 2, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(0u, host->Request(kIdLocate, c.message, c.size, c.null ? nullptr : record));
        EXPECT_EQ(0u, host->LastUnhandled());
    }
    EXPECT_TRUE(host->snacs.empty());
    host->Request(kIdLocate, 9, 0, nullptr);
    EXPECT_EQ(1u, host->LastUnhandled());
    EXPECT_TRUE(qimtest::HasDebug("LocmdRequestHandler: unknown message 9"));
}

// Both events must have the same full effect, so the records are cleared for each round and the
// counts of one apply to each event separately.
TEST_F(LocTest, FamilyAvailable) {
    for (uint32_t event : {kEventAvailable, kEventAvailableAgain}) {
        host->ClearRecords();
        host->Event(2, event);
        EXPECT_EQ(0u, host->LastUnhandled());
        ASSERT_EQ(1u, host->snacs.size());
        EXPECT_EQ("00 02 00 02 00 00 00 00 00 00", Hex(host->snacs[0].bytes));
        EXPECT_EQ(8u, host->snacs[0].message);
        ASSERT_EQ(1u, host->notifications.size());
        EXPECT_EQ(3u, host->notifications[0].message);
        EXPECT_TRUE(host->notifications[0].record.empty());
        ASSERT_EQ(1u, host->connection.size());
        EXPECT_EQ(7u, host->connection[0].message);
        // The family goes out here as a little-endian word, unlike the big-endian 00 02 in the
        // SNAC above.
        EXPECT_EQ("02 00", Hex(host->connection[0].data));
    }
}

TEST_F(LocTest, IncomingSnacs) {
    host->Inject(SnacBuilder(2, 1, 0x1A2B).U16(5).Tlv(8, "x").bytes());
    EXPECT_TRUE(qimtest::HasDebug("locmod HandleSnacErr: error received: id=5 reqId=1A2B"));
    auto errors = host->NotificationsOf(kIdLocate, 2);
    ASSERT_EQ(1u, errors.size());
    // Six bytes without padding: the request id 0x1A2B as a little-endian 2B 1A 00 00, then the
    // error code 05 00. The TLV after the code does not appear.
    EXPECT_EQ("2B 1A 00 00 05 00", Hex(errors[0].record));

    std::string hundred(100, 't');
    host->Inject(SnacBuilder(2, 6, 0x33)
                     .NickWithInfo("Bob", 0x20)
                     .Tlv(1, hundred)
                     .Tlv(2, "DATA")
                     .Tlv(3, "z")
                     .bytes());
    auto infos = host->NotificationsOf(kIdLocate, 1);
    ASSERT_EQ(1u, infos.size());
    UserInfoRecord r{};
    ASSERT_EQ(sizeof r, infos[0].record.size());
    // The size is asserted first because the copy reads sizeof r bytes from the recorded vector.
    std::memcpy(&r, infos[0].record.data(), sizeof r);
    EXPECT_EQ(0x33u, r.requestId);
    EXPECT_STREQ("Bob", r.user.nickname);
    EXPECT_EQ(0x20, r.user.head[2]);
    // Of the 100 characters sent, 63 arrive, followed by the terminator that this comparison
    // relies on.
    EXPECT_EQ(std::string(63, 't'), r.text);
    EXPECT_EQ(4u, r.dataLength);
    // The data block is compared through the host's record of it in follow[0], not through the
    // pointer in r.
    EXPECT_EQ("44 41 54 41", Hex(infos[0].follow[0]));

    host->ClearRecords();
    host->Inject(SnacBuilder(2, 6, 0x34).NickWithInfo("Bob").Tlv(2, "old").Tlv(2, "new!").bytes());
    host->Inject(SnacBuilder(2, 6, 0x35).NickWithInfo("Bob").bytes());
    infos = host->NotificationsOf(kIdLocate, 1);
    ASSERT_EQ(2u, infos.size());
    EXPECT_EQ("6E 65 77 21", Hex(infos[0].follow[0])); // the later block replaced the first
    // The copy overwrites all of r, so the zero length and null pointer come from the second SNAC,
    // which had no TLVs, and are not left from the earlier one.
    std::memcpy(&r, infos[1].record.data(), sizeof r);
    EXPECT_EQ(0u, r.dataLength);
    EXPECT_EQ(nullptr, r.data);

    // A TLV or a nickname stating more than the SNAC holds: nothing is reported.
    const std::vector<uint8_t> cut[] = {
        SnacBuilder(2, 6, 0x36).NickWithInfo("Bob").U16(2).U16(0xFFFF).Bytes({1, 2, 3}).bytes(),
        SnacBuilder(2, 6, 0x37).NickWithInfo("Bob").U16(1).U16(0xFFFF).Bytes({'t'}).bytes(),
        SnacBuilder(2, 6, 0x38).Bytes({200, 'B', 'o', 'b'}).bytes(),
    };
    // The first two state 65535 bytes where three or one follow, the last a nickname of 200 where
    // three follow.
    for (const auto& snac : cut) {
        host->ClearRecords();
        host->Inject(snac);
        EXPECT_EQ(0u, host->overruns);
        EXPECT_TRUE(host->NotificationsOf(kIdLocate, 1).empty());
    }

    // Cleared so that the text found next can only come from this SNAC. Subtype 8 is logged and
    // counts as handled, whereas 9 is unknown.
    VcTestClearDebug();
    host->Inject(SnacBuilder(2, 8).bytes());
    EXPECT_TRUE(qimtest::HasDebug("LocmdSNACHandler: SNAC_LOCATE_WATCHER_NOTIFICATION received"));
    EXPECT_EQ(0u, host->LastUnhandled());
    host->Inject(SnacBuilder(2, 9).bytes());
    EXPECT_EQ(1u, host->LastUnhandled());
    host->ClearRecords();
    // Subtype 6 would give a notification under family 2, so only the check of the header's family
    // keeps this one silent.
    host->InjectTo(2, SnacBuilder(3, 6).NickWithInfo("Bob").bytes()); // another family's header
    EXPECT_EQ(1u, host->LastUnhandled());
    EXPECT_TRUE(host->notifications.empty());
}

} // namespace
