// msgmod: channel parameters, outgoing and incoming family-4 SNACs.
#include "fixture.h"

namespace {

using namespace nmx;
using qim::SnacBuilder;
using qimtest::Hex;

// Tests hand these eight bytes to the module through record pointers and also place them in
// injected SNACs. kCookieHex is the same value in the two-digit, space-separated form that Hex
// yields, so a change to one must be made to the other.
const uint8_t kCookie[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const char* const kCookieHex = "01 02 03 04 05 06 07 08";

// Each helper wraps one request to msgmod or one SNAC from the server and returns the module's raw
// answer, so the tests check the answer codes directly.
class MsgTest : public qimtest::ModuleTest {
protected:
    MsgTest() : ModuleTest("msgmod.dll") {}

    // The reply's first word is the number of channels that may be registered. Tests that register
    // channels inject it first, because until it arrives a registration is refused with 3.
    void ParameterReply(uint16_t limit) { host->Inject(SnacBuilder(4, 5).U16(limit).bytes()); }

    // The answers seen in these tests are 0 for a new channel, 1 when an existing entry is
    // updated, 2 for channel 0 or null parameters, and 3 when there is no room or no parameter
    // reply yet. The parameters come by value because the channel is written into them, and the
    // copy lives until Request returns.
    uint32_t Register(uint16_t channel, uint32_t mask, const char* text = nullptr,
                      ChannelParams params = {}) {
        params.channel = channel;
        RegisterRequest r{&params, mask, text, 0};
        return host->Request(kIdMessage, 10, sizeof r, &r);
    }

    // The record only points at its text, so the body is kept in the member body_. A second call
    // replaces that text, which means a record from an earlier call must not be sent after it.
    SendMessageRequest Message(uint16_t channel, const std::string& body) {
        body_ = body;
        SendMessageRequest r{};
        r.requestId = 0x11223344;
        r.cookie = kCookie;
        r.channel = channel;
        r.nickname = "Ann";
        r.messageLength = static_cast<uint16_t>(body_.size());
        r.data = reinterpret_cast<const uint8_t*>(body_.data());
        return r;
    }

    // The request takes a mutable record, so a copy is sent and the caller's record can be reused.
    // The copy is shallow: nickname, cookie, text and extra data must still be alive here.
    uint32_t Send(const SendMessageRequest& r) {
        auto copy = r;
        return host->Request(kIdMessage, 7, sizeof copy, &copy);
    }

    std::string body_;
};

TEST_F(MsgTest, FamilyEvents) {
    host->Event(4, kEventAvailable);
    ASSERT_EQ(2u, host->snacs.size());
    // After the 10-byte header with request id 0x8000 come channel 0, flags 3, a maximum size of
    // 8000 (1F 40), two warning limits of 999 (03 E7) and an interval of 0. These are the
    // defaults, and a registered channel keeps them for fields outside its mask.
    EXPECT_EQ("00 04 00 02 00 00 00 00 80 00 00 00 00 00 00 03 1F 40 03 E7 03 E7 00 00 00 00",
              Hex(host->snacs[0].bytes));
    EXPECT_EQ(8u, host->snacs[0].message);
    EXPECT_EQ("00 04 00 04 00 00 00 00 80 01", Hex(host->snacs[1].bytes));
    EXPECT_EQ(11u, host->snacs[1].message);
    ASSERT_EQ(1u, host->connection.size());
    EXPECT_EQ(20u, host->connection[0].message);
    EXPECT_EQ(Hex(qimtest::Le16s({4, 6})), Hex(host->connection[0].data));
    EXPECT_EQ(0u, host->LastUnhandled());

    host->ClearRecords();
    // The second event sends one SNAC where the first sent two. Its id of 0x8002 follows 0x8000
    // and 0x8001, so the counter runs on and does not start again with the event.
    host->Event(4, kEventAvailableAgain);
    ASSERT_EQ(1u, host->snacs.size());
    EXPECT_EQ(0x8002u, host->snacs[0].requestId);
    EXPECT_EQ(Hex(qimtest::Le16s({4, 1, 1})), Hex(host->connection.at(0).data));

    host->ClearRecords();
    // The id is the one the second SNAC of the first event went out with. The notification carries
    // it as a little-endian 32-bit number, hence 01 80 00 00.
    host->LoseRequest(4, 0x8001);
    auto lost = host->NotificationsOf(kIdMessageEvents, 12);
    ASSERT_EQ(1u, lost.size());
    EXPECT_EQ("01 80 00 00", Hex(lost[0].record));
}

TEST_F(MsgTest, ChannelRegistration) {
    EXPECT_EQ(3u, Register(1, 0)); // before the parameter reply
    // Channel 0 gives 2 even though no parameter reply has come, so the channel number is checked
    // before the limit.
    EXPECT_EQ(2u, Register(0, 0));
    // The limit of 2 is chosen so that channels 1 and 2 fill the list and channel 3 is the first
    // one refused.
    ParameterReply(2);
    EXPECT_EQ(Hex(qimtest::Le16s({4, 1, 1})), Hex(host->connection.at(0).data));
    EXPECT_EQ(1u, host->NotificationsOf(kIdMessage, 11).size());
    EXPECT_EQ(0u, host->LastUnhandled());
    host->ClearRecords();

    ChannelParams a{};
    a.flags = 0xAABBCCDD;
    a.maxMessageSize = 100;
    // Only the two masked fields come from the caller. On the wire that is channel 00 01, flags AA
    // BB CC DD and size 00 64 (100), followed by the default limits of 999 and an interval of 0.
    EXPECT_EQ(0u, Register(1, kMaskFlags | kMaskMaxSize, "one", a));
    ASSERT_EQ(1u, host->snacs.size());
    EXPECT_EQ("00 04 00 02 00 00 00 00 80 00 00 01 AA BB CC DD 00 64 03 E7 03 E7 00 00 00 00",
              Hex(host->snacs[0].bytes));
    ChannelParams b{};
    b.maxMessageSize = 200;
    b.minInterval = 9;
    b.maxSenderWarning = 5;
    // A second registration of channel 1 merges into the entry field by field. The flags stay as
    // the first caller set them, the size goes from 100 to 200, the interval becomes 9, and the
    // sender warning of 5 is ignored because its mask bit is not set.
    EXPECT_EQ(1u, Register(1, kMaskMaxSize | kMaskInterval, nullptr, b));
    ChannelParams got{};
    got.channel = 1;
    EXPECT_EQ(0u, host->Request(kIdMessage, 2, sizeof got, &got));
    EXPECT_EQ(0xAABBCCDDu, got.flags);
    EXPECT_EQ(200, got.maxMessageSize); // the later caller wins for fields both set
    EXPECT_EQ(9u, got.minInterval);
    EXPECT_EQ(999, got.maxSenderWarning); // not in any mask: the default
    ChannelParams unknown{};
    unknown.channel = 7;
    EXPECT_EQ(3u, host->Request(kIdMessage, 2, sizeof unknown, &unknown));

    EXPECT_EQ(0u, Register(2, 0));
    EXPECT_EQ(3u, Register(3, 0)); // the limit is 2 channels
    EXPECT_EQ(3u, Register(2, 0)); // a full list refuses even a known channel
    host->ClearRecords();
    // Channel 1 was registered twice, so it takes two removals. The first only gives up one of the
    // two registrations and sends nothing, while the second tells the server with SNAC 4/3. Both
    // answer 0, so the answer alone does not show which case it was.
    uint16_t channel = 1;
    EXPECT_EQ(0u, host->Request(kIdMessage, 11, 2, &channel));
    EXPECT_TRUE(host->SnacsOf(4, 3).empty());
    EXPECT_EQ(0u, host->Request(kIdMessage, 11, 2, &channel));
    auto dropped = host->SnacsOf(4, 3);
    ASSERT_EQ(1u, dropped.size());
    // The id is 0x8003 because the three accepted registrations used 0x8000 to 0x8002. The refused
    // ones used up no id. The body is just the channel number.
    EXPECT_EQ(Hex({0, 4, 0, 3, 0, 0, 0, 0, 0x80, 0x03, 0, 1}), Hex(dropped[0].bytes));
    EXPECT_EQ(3u, host->Request(kIdMessage, 2, sizeof got, &got));
}

// The exported functions work on the same kind of channel entries as requests 2, 10 and 11, but
// without a request record. Parameters and mask are passed straight in.
TEST_F(MsgTest, ChannelInterfaceExports) {
    HMODULE module = GetModuleHandleA("msgmod.dll");
    ASSERT_NE(nullptr, module);
    using RegisterFn = uint32_t (*)(const ChannelParams*, uint32_t, const char*, uint32_t);
    using SetFn = uint32_t (*)(uint32_t, const ChannelParams*, uint32_t);
    using GetFn = ChannelParams* (*)(uint32_t);
    using UnregisterFn = uint32_t (*)(uint32_t);
    // GetProcAddress returns a generic function pointer type, so each cast goes through void* to
    // reach the real signature. A name that is not exported gives null, which is why all four are
    // asserted before the first call.
    auto reg = reinterpret_cast<RegisterFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ICBMChannel_Register")));
    auto set = reinterpret_cast<SetFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ICBMChannel_SetParams")));
    auto get = reinterpret_cast<GetFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ICBMChannel_GetParams")));
    auto unreg = reinterpret_cast<UnregisterFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "ICBMChannel_Unregister")));
    ASSERT_TRUE(reg && set && get && unreg);
    ParameterReply(5);
    ChannelParams p{};
    p.channel = 9;
    p.maxReceiverWarning = 12;
    EXPECT_EQ(0u, reg(&p, kMaskReceiverWarning, "", 0));
    EXPECT_EQ(12, get(9)->maxReceiverWarning);
    p.maxReceiverWarning = 13;
    p.flags = 1;
    host->ClearRecords();
    // Setting parameters answers 1 for a known channel and sends one parameter SNAC. The mask
    // names only the flags, so the 13 in the record is ignored and the registered 12 stays.
    EXPECT_EQ(1u, set(0, &p, kMaskFlags));
    EXPECT_EQ(1u, host->SnacsOf(4, 2).size());
    EXPECT_EQ(12, get(9)->maxReceiverWarning); // not in this mask
    EXPECT_EQ(1u, get(9)->flags);
    p.channel = 10;
    // Setting parameters never creates an entry here: channel 10 is unknown, the answer is 0, and
    // a lookup afterwards still gives null.
    EXPECT_EQ(0u, set(0, &p, kMaskFlags));
    EXPECT_EQ(nullptr, get(10));
    EXPECT_EQ(2u, reg(nullptr, 0, nullptr, 0));
    // Success is 1 through this export, whereas the removal request on the same module answers 0.
    EXPECT_EQ(1u, unreg(9));
}

TEST_F(MsgTest, OutgoingMessageGoldens) {
    ParameterReply(5);
    // This entry's text "entry" is the fallback for channel 3 messages whose own text is empty.
    // The parameter reply above has to come first or the registration would be refused.
    Register(3, 0, "entry");
    struct Case {
        const char* name;
        uint16_t channel;
        const char* text;
        const char* extra;
        uint32_t ack;
        uint16_t flags;
        const char* after; // bytes after cookie, channel and nickname
    };
    // Channel 1 wraps its text in fragments inside TLV 2. The first fragment takes 7 bytes, and
    // the text fragment takes a 4-byte header, 4 charset bytes and "hi", so the TLV length is 7 +
    // 4 + 6 = 17 (00 11). An extra block adds two zero bytes and its own 2 bytes, giving 21 (00
    // 15). The other channels put the body in TLV 5. Channel 3 puts a text in TLV 1 before it, and
    // channel 2 drops the text. TLVs 3 and 4 are empty, so their presence alone is the signal.
    const Case cases[] = {
        {"channel 1", 1, nullptr, nullptr, 0, 0,
         "00 02 00 11 05 01 00 03 01 01 01 01 01 00 06 00 00 00 00 68 69"},
        {"channel 1 with an extra block", 1, nullptr, "\xAA\xBB", 0, 0,
         "00 02 00 15 05 01 00 03 01 01 01 01 01 00 0A 00 00 00 00 68 69 00 00 AA BB"},
        {"channel 2", 2, "ignored", nullptr, 0, 0, "00 05 00 02 68 69"},
        {"channel 3, the record's text", 3, "tx", nullptr, 0, 0,
         "00 01 00 02 74 78 00 05 00 02 68 69"},
        {"channel 3, the entry's text", 3, "", nullptr, 0, 0,
         "00 01 00 05 65 6E 74 72 79 00 05 00 02 68 69"},
        {"channel 4, no text", 4, nullptr, nullptr, 0, 0, "00 05 00 02 68 69"},
        {"acknowledgement and auto-response", 2, nullptr, nullptr, 1, 1,
         "00 03 00 00 00 04 00 00 00 05 00 02 68 69"},
    };
    for (const auto& c : cases) {
        host->ClearRecords();
        auto r = Message(c.channel, "hi");
        r.text = c.text;
        r.wantAck = c.ack;
        r.flags = c.flags;
        if (c.extra != nullptr) {
            // The length is fixed at 2, so an extra block added to the table must have exactly two
            // bytes.
            r.extra = reinterpret_cast<const uint8_t*>(c.extra);
            r.extraLength = 2;
        }
        EXPECT_EQ(1u, Send(r)) << c.name;
        ASSERT_EQ(1u, host->snacs.size()) << c.name;
        // The part common to all cases is the header with the caller's id 0x11223344, the cookie,
        // the channel and the length-prefixed "Ann". The channel is built as "00 0" plus one
        // digit, so this only works for channels below 10.
        std::string head = std::string("00 04 00 06 00 00 11 22 33 44 ") + kCookieHex + " 00 0" +
                           std::to_string(c.channel) + " 03 41 6E 6E ";
        EXPECT_EQ(head + c.after, Hex(host->snacs[0].bytes)) << c.name;
        EXPECT_EQ(8u, host->snacs[0].message);
    }
}

TEST_F(MsgTest, LongMessagesAreCutTo8192Bytes) {
    // 8192 is the longest text that goes out whole, and 9000 loses its last 808 bytes. Both
    // therefore give the same SNAC of 43 + 8192 = 8235 bytes, and the answer is 1 even when text
    // was cut. No parameter reply is injected, so sending does not depend on one.
    for (size_t length : {8192u, 9000u}) {
        host->ClearRecords();
        auto r = Message(1, std::string(length, 'm'));
        EXPECT_EQ(1u, Send(r));
        ASSERT_EQ(1u, host->snacs.size());
        // Header, cookie, channel, nickname, TLV 2 header, 7 + 8 bytes of fragments, text.
        EXPECT_EQ(10u + 8 + 2 + 4 + 4 + 15 + 8192, host->snacs[0].bytes.size());
    }
}

TEST_F(MsgTest, BadRequestsAnswerTheirFailureValues) {
    auto good = Message(1, "hi");
    struct Case {
        const char* name;
        uint32_t message;
        uint32_t size;
        bool nullRecord;
        uint32_t expected;
    };
    // Each message has its own failure value: 3 for messages 2 and 7 and for unknown numbers, 0
    // for messages 8 to 11. The short sizes are one byte under the record, which pins the exact
    // boundary, and the null cases state a full size so that only the pointer is wrong.
    const Case cases[] = {
        {"2 short", 2, 15, false, 3},
        {"2 null", 2, 16, true, 3},
        {"7 short", 7, sizeof good - 1, false, 3},
        {"7 null", 7, sizeof good, true, 3},
        {"8 short", 8, sizeof(WarnRequest) - 1, false, 0},
        {"8 null", 8, sizeof(WarnRequest), true, 0},
        {"9 short", 9, sizeof(ClientErrorRecord) - 1, false, 0},
        {"9 null", 9, sizeof(ClientErrorRecord), true, 0},
        {"10 short", 10, sizeof(RegisterRequest) - 1, false, 0},
        {"10 null", 10, sizeof(RegisterRequest), true, 0},
        {"11 short", 11, 1, false, 0},
        {"unknown", 12, 0, true, 3},
        {"unknown 1", 1, 0, true, 3},
    };
    uint8_t record[64] = {};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected,
                  host->Request(kIdMessage, c.message, c.size, c.nullRecord ? nullptr : record))
            << c.name;
        // A refused request still counts as handled. The 3 is thus the module's own answer, since
        // a send that nobody takes ends with 0 and the unhandled mark set.
        EXPECT_EQ(0u, host->LastUnhandled());
    }
    auto bad = good;
    // A nickname of blanks only is refused just like a null one.
    bad.nickname = "   ";
    EXPECT_EQ(3u, Send(bad));
    bad.nickname = nullptr;
    EXPECT_EQ(3u, Send(bad));
    bad = good;
    bad.cookie = nullptr;
    EXPECT_EQ(3u, Send(bad));
    bad = good;
    // The fragment length is a 16-bit field, and 4 charset bytes, 2 text bytes, 2 zero bytes and
    // 65535 extra bytes make 65543. The buffer below really has that many bytes, so it is the
    // length that gets the request refused.
    bad.extraLength = 0xFFFF; // the fragment could not carry it
    std::string extra(0xFFFF, 'e');
    bad.extra = reinterpret_cast<const uint8_t*>(extra.data());
    EXPECT_EQ(3u, Send(bad));
    EXPECT_TRUE(host->snacs.empty());
    // The next allocation fails, so a well-formed message answers 0. That keeps running out of
    // memory apart from a bad record (3) and from a message sent (1).
    VcTestFailAllocation(1);
    EXPECT_EQ(0u, Send(good));
}

TEST_F(MsgTest, WarningsAndClientErrors) {
    // The first number becomes the SNAC's request id, so a warning goes out under the caller's id
    // 5. Client errors instead take theirs from the module's counter, 0x8000 and 0x8001 below.
    WarnRequest w{5, 1, "Bob"};
    EXPECT_EQ(1u, host->Request(kIdMessage, 8, sizeof w, &w));
    uint8_t data[2] = {0, 7};
    ClientErrorRecord e{kCookie, 2, "Bob", 3, 2, data};
    EXPECT_EQ(1u, host->Request(kIdMessage, 9, sizeof e, &e));
    // This record differs from the one before only in its code, 4 in place of 3. The length and
    // data are then left out and the SNAC ends after the code, although the record still states 2
    // bytes.
    ClientErrorRecord other{kCookie, 2, "Bob", 4, 2, data};
    EXPECT_EQ(1u, host->Request(kIdMessage, 9, sizeof other, &other));
    ASSERT_EQ(3u, host->snacs.size());
    EXPECT_EQ("00 04 00 08 00 00 00 00 00 05 00 01 03 42 6F 62", Hex(host->snacs[0].bytes));
    EXPECT_EQ(std::string("00 04 00 0B 00 00 00 00 80 00 ") + kCookieHex +
                  " 00 02 03 42 6F 62 00 03 00 02 00 07",
              Hex(host->snacs[1].bytes));
    EXPECT_EQ(std::string("00 04 00 0B 00 00 00 00 80 01 ") + kCookieHex +
                  " 00 02 03 42 6F 62 00 04",
              Hex(host->snacs[2].bytes));
    w.nickname = "";
    EXPECT_EQ(0u, host->Request(kIdMessage, 8, sizeof w, &w));
}

// --- Incoming --------------------------------------------------------------------------------

std::vector<uint8_t> Fragment(uint8_t id, const std::vector<uint8_t>& value) {
    // A fragment is its id, a byte of 1, a big-endian 16-bit length and the value. Fragment(5,
    // {1}) gives 05 01 00 01 01.
    std::vector<uint8_t> out{id, 1, uint8_t(value.size() >> 8), uint8_t(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

std::vector<uint8_t> TextFragment(uint16_t charset, const std::string& text) {
    // Two words, the charset and a zero, stand before the text. A text fragment with fewer than 4
    // bytes of value is therefore malformed, which the cases of 0 to 3 bytes below rely on.
    std::vector<uint8_t> value{uint8_t(charset >> 8), uint8_t(charset), 0, 0};
    value.insert(value.end(), text.begin(), text.end());
    return Fragment(1, value);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

SnacBuilder Incoming(uint16_t channel) {
    // This builds the fixed part that every channel message starts with, under request id 0x99,
    // and leaves it to the caller to append TLVs. The 0x10 is found again in the third byte of the
    // reported nickname information.
    SnacBuilder b(4, 7, 0x99);
    b.Bytes({kCookie, kCookie + 8}).U16(channel).NickWithInfo("Ann", 0x10);
    return b;
}

IncomingMessage IncomingOf(const qim::Notification& n) {
    IncomingMessage m{};
    // The notification holds the record as plain bytes, so it is copied into a properly aligned
    // struct. What its pointers referred to is checked through the separate follow buffers.
    std::memcpy(&m, n.record.data(), sizeof m);
    return m;
}

TEST_F(MsgTest, IncomingMessages) {
    struct Case {
        const char* name;
        std::vector<uint8_t> snac;
        uint16_t charset;
        uint16_t flags;
        std::string text; // hex
        std::string tlv1; // hex, without its terminator
    };
    // Fragments in different charsets are joined as 16-bit text. "ab" in charset 0 is widened to
    // 00 61 00 62, the charset 2 text is taken as it is, and "c" becomes 00 63, which makes 10
    // bytes in charset 2. A single fragment keeps its own charset and bytes. The charset 2 string
    // needs its explicit length of 4, because it starts with a zero byte and would otherwise be
    // empty. Unknown TLVs such as 77 are skipped.
    const Case cases[] = {
        {"fragments joined",
         Incoming(1)
             .Tlv(2, Join({Fragment(5, {1}), TextFragment(0, "ab"),
                           TextFragment(2, std::string("\0A\0B", 4)), TextFragment(3, "c")}))
             .bytes(),
         2, 0, "00 61 00 62 00 41 00 42 00 63", ""},
        {"one fragment as received",
         Incoming(1).Tlv(2, Join({Fragment(5, {1, 1, 1}), TextFragment(3, "hello")})).bytes(), 3, 2,
         "68 65 6C 6C 6F", ""},
        {"channel 2 with TLV 1 and auto-response",
         Incoming(2).Tlv(1, "xy").Tlv(4, "").Tlv(5, "body").Tlv(77, "skip").bytes(), 0, 1,
         "62 6F 64 79", "78 79"},
        {"a repeated TLV 1 replaces the first",
         Incoming(3).Tlv(1, "first").Tlv(1, "2nd").Tlv(5, "b").bytes(), 0, 0, "62", "32 6E 64"},
    };
    for (const auto& c : cases) {
        host->ClearRecords();
        host->Inject(c.snac);
        auto notes = host->NotificationsOf(kIdMessageEvents, 10);
        ASSERT_EQ(1u, notes.size()) << c.name;
        EXPECT_EQ(0u, host->LastUnhandled()) << c.name;
        auto m = IncomingOf(notes[0]);
        EXPECT_EQ(c.charset, m.charset) << c.name;
        EXPECT_EQ(c.flags, m.flags) << c.name;
        // The follow buffers are, in order, the cookie, the nickname information, the text and TLV
        // 1. In the second one the zero-terminated name starts after 22 bytes of information.
        const auto& f = notes[0].follow;
        EXPECT_EQ(kCookieHex, Hex(f[0])) << c.name;
        EXPECT_EQ("Ann", std::string(reinterpret_cast<const char*>(f[1].data() + 22))) << c.name;
        EXPECT_EQ(0x10, f[1][2]);
        EXPECT_EQ(c.text, Hex(f[2])) << c.name;
        // Hex writes n bytes as 3n - 1 characters, so 29 characters stand for 10 bytes. textLength
        // counts bytes, not characters, and leaves out the terminator.
        EXPECT_EQ(c.text.empty() ? 0u : (c.text.size() + 1) / 3, m.textLength) << c.name;
        // The last byte is the added terminator. An empty buffer has no last byte to cut off, so
        // it is handled apart.
        std::string tlv1 = f[3].empty() ? "" : Hex({f[3].begin(), f[3].end() - 1});
        EXPECT_EQ(c.tlv1, tlv1) << c.name;
    }
    // The joined text ends with a 16-bit zero.
    host->ClearRecords();
    host->Inject(cases[0].snac);
    EXPECT_EQ(0u, host->overruns);
}

TEST_F(MsgTest, IncomingWithoutBodyOrMalformed) {
    // A message with TLV 4 but neither TLV 2 nor TLV 5 has no body and is dropped without a
    // notification.
    host->Inject(Incoming(1).Tlv(4, "").bytes());
    EXPECT_TRUE(host->notifications.empty());
    struct Case {
        const char* name;
        std::vector<uint8_t> body;
    };
    // The text cases stop at 3 bytes because 4 is the least a text fragment can hold. In the two
    // cases past the TLV, the fragment states more than is there: 9 bytes against 4, and 4 against
    // 1.
    const Case cases[] = {
        {"text fragment of 0", Join({Fragment(5, {1}), Fragment(1, {})})},
        {"text fragment of 1", Join({Fragment(5, {1}), Fragment(1, {0})})},
        {"text fragment of 2", Join({Fragment(5, {1}), Fragment(1, {0, 0})})},
        {"text fragment of 3", Join({Fragment(5, {1}), Fragment(1, {0, 0, 0})})},
        {"text fragment past its TLV", Join({Fragment(5, {1}), {1, 1, 0, 9, 0, 0, 0, 0}})},
        {"first fragment past its TLV", {5, 1, 0, 4, 1}},
        {"no first fragment", {}},
    };
    for (const auto& c : cases) {
        // Earlier cases log the same text, so the debug log is emptied to make sure the match
        // comes from this case.
        VcTestClearDebug();
        host->Inject(Incoming(1).Tlv(2, c.body).bytes());
        EXPECT_TRUE(host->notifications.empty()) << c.name;
        EXPECT_EQ(1u, host->LastUnhandled()) << c.name;
        EXPECT_TRUE(qimtest::HasDebug("IcbmSnacHandler: malformed snac\n")) << c.name;
    }
    // Lengths beyond the data: TLV 2 stating 0xFFFF bytes, a nickname stating 200.
    const std::vector<uint8_t> cutBodies[] = {
        SnacBuilder(4, 7, 0x99)
            .Bytes({kCookie, kCookie + 8})
            .U16(1)
            .NickWithInfo("Ann", 0x10)
            .U16(2)
            .U16(0xFFFF)
            .Bytes(Join({Fragment(5, {1}), TextFragment(0, "hi")}))
            .bytes(),
        SnacBuilder(4, 7, 0x99)
            .Bytes({kCookie, kCookie + 8})
            .U16(1)
            .Bytes({200, 'A', 'n', 'n'})
            .bytes(),
    };
    for (const auto& snac : cutBodies) {
        host->ClearRecords();
        host->Inject(snac);
        EXPECT_TRUE(host->notifications.empty());
        EXPECT_EQ(1u, host->LastUnhandled());
        EXPECT_EQ(0u, host->overruns);
    }
    VcTestClearDebug();
    // Three bytes cannot hold the cookie, and this is logged with a text of its own. The SNAC of
    // only three bytes at the end lacks even the 10-byte header and is logged as malformed.
    host->Inject(SnacBuilder(4, 7).Bytes({1, 2, 3}).bytes());
    EXPECT_TRUE(qimtest::HasDebug("HandleChannelMsgToClientSnac: empty channel message\n"));
    VcTestClearDebug();
    host->Inject(SnacBuilder(4, 77).bytes());
    EXPECT_TRUE(qimtest::HasDebug("IcbmSnacHandler: unknown snac type: 77\n"));
    host->Inject({0, 4, 0});
    EXPECT_TRUE(qimtest::HasDebug("IcbmSnacHandler: malformed snac\n"));
}

TEST_F(MsgTest, ErrorsWarningsMissedCallsAndAcknowledgements) {
    host->Inject(SnacBuilder(4, 1, 0x42).U16(99).bytes());
    EXPECT_TRUE(qimtest::HasDebug("msgmod HandleSnacErr: snac error: 99 - unknown"));
    host->Inject(SnacBuilder(4, 1, 0x43).U16(22).bytes());
    auto errors = host->NotificationsOf(kIdMessageEvents, 1);
    ASSERT_EQ(2u, errors.size());
    // The record starts with the request id and the error code, both little-endian, so 99 shows as
    // 63 00. The error's name follows without a terminator, and a code that has no name gives
    // "unknown".
    EXPECT_EQ("42 00 00 00 63 00", Hex({errors[0].record.begin(), errors[0].record.begin() + 6}));
    EXPECT_EQ("unknown", std::string(errors[0].follow[0].begin(), errors[0].follow[0].end()));
    EXPECT_EQ("SNAC_ERR_REQUEST_AMBIGOUS",
              std::string(errors[1].follow[0].begin(), errors[1].follow[0].end()));
    EXPECT_EQ(0u, host->LastUnhandled());
    // With an answer of 0 no receiver has taken the notification, and the module then leaves the
    // SNAC unhandled. The answer is set back to 1 for the rest of the test.
    host->SetNotificationAnswer(0);
    host->Inject(SnacBuilder(4, 1, 0x43).U16(1).bytes());
    EXPECT_EQ(1u, host->LastUnhandled()); // not delivered: left unhandled
    host->SetNotificationAnswer(1);

    host->Inject(SnacBuilder(4, 9, 7).U16(0x10).U16(0x20).bytes());
    auto warn = host->NotificationsOf(kIdMessageEvents, 6);
    ASSERT_EQ(1u, warn.size());
    EXPECT_EQ("07 00 00 00 10 00 20 00", Hex(warn[0].record));

    // The debug texts are compared as a whole list further down, so anything logged earlier has to
    // go first.
    VcTestClearDebug();
    // An entry is a channel, nickname information, a count and a reason. Ann has 3 missed calls
    // with reason 0 and Bob has 1 with reason 4. The final word 9 starts an entry that is not
    // complete, and only two are reported.
    host->Inject(SnacBuilder(4, 10)
                     .U16(1)
                     .NickWithInfo("Ann")
                     .U16(3)
                     .U16(0)
                     .U16(2)
                     .NickWithInfo("Bob")
                     .U16(1)
                     .U16(4)
                     .U16(9)
                     .bytes());
    auto missed = host->NotificationsOf(kIdMessageEvents, 7);
    ASSERT_EQ(1u, missed.size());
    EXPECT_EQ(2, missed[0].record[0]);
    ASSERT_EQ(2u * sizeof(MissedEntry), missed[0].follow[0].size());
    MissedEntry second{};
    std::memcpy(&second, missed[0].follow[0].data() + sizeof(MissedEntry), sizeof second);
    EXPECT_STREQ("Bob", second.sender.nickname);
    EXPECT_EQ(4, second.reason);
    EXPECT_EQ(
        (std::vector<std::string>{"  3 Missed calls from: Ann\n", "  1 Missed calls from: Bob\n"}),
        qimtest::DebugTexts());

    struct ErrorCase {
        uint16_t code;
        std::vector<uint8_t> tail;
        uint16_t length;
        std::string data;
    };
    // Two bytes of data are turned from network order into a little-endian number, so 12 34
    // arrives as 34 12. Data of another length, such as 3 bytes, stays as it was sent. Code 4
    // comes without data, and then the length is 0 and the pointer null.
    const ErrorCase errorCases[] = {
        {3, {0, 2, 0x12, 0x34}, 2, "34 12"}, // the word as a number
        {3, {0, 3, 1, 2, 3}, 3, "01 02 03"},
        {4, {}, 0, ""},
    };
    for (const auto& c : errorCases) {
        host->ClearRecords();
        auto snac = SnacBuilder(4, 11)
                        .Bytes({kCookie, kCookie + 8})
                        .U16(2)
                        .Nick("Bob")
                        .U16(c.code)
                        .Bytes(c.tail)
                        .bytes();
        host->Inject(snac);
        auto notes = host->NotificationsOf(kIdMessageEvents, 8);
        ASSERT_EQ(1u, notes.size());
        ClientErrorRecord r{};
        std::memcpy(&r, notes[0].record.data(), sizeof r);
        EXPECT_EQ(c.code, r.code);
        EXPECT_EQ(c.length, r.length);
        EXPECT_EQ(c.length == 0, r.data == nullptr);
        EXPECT_EQ(c.data, Hex(notes[0].follow[2]));
        EXPECT_EQ("Bob", std::string(notes[0].follow[1].begin(), notes[0].follow[1].end()));
    }
    host->ClearRecords();
    // An acknowledgement carries no text: the cookie is what ties it to the message that was sent,
    // and the nickname follows without a terminator.
    host->Inject(SnacBuilder(4, 12).Bytes({kCookie, kCookie + 8}).U16(1).Nick("Cid").bytes());
    auto acks = host->NotificationsOf(kIdMessageEvents, 9);
    ASSERT_EQ(1u, acks.size());
    EXPECT_EQ(kCookieHex, Hex(acks[0].follow[0]));
    EXPECT_EQ("Cid", std::string(acks[0].follow[1].begin(), acks[0].follow[1].end()));
}

} // namespace
