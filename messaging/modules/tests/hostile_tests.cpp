// Hostile input from the server and the program: truncations, lengths beyond the data, other
// families' headers, unknown subtypes and seeded mutations. Nothing may crash, damage a guard,
// send a notification whose length runs past its data, or send a half-built SNAC; closing
// afterwards leaves no live block.
#include "fixture.h"

namespace {

using namespace nmx;
using qim::SnacBuilder;

// Opens the bodies of the 4/7, 4/11 and 4/12 seeds, so their prefixes also cut inside these eight
// bytes.
const std::vector<uint8_t> kCookie{1, 2, 3, 4, 5, 6, 7, 8};

// The handler is kept apart from the SNAC because the header inside snac may be altered to name
// another family while the bytes still go to this handler.
struct Seed {
    uint32_t family; // the handler it goes to
    std::vector<uint8_t> snac;
};

// Builds id, a byte 1, the length as a big-endian word, then the data: Frag(5, {1, 1}) gives 05 01
// 00 02 01 01. The length is cut to 16 bits, so v has to stay below 65536 bytes.
std::vector<uint8_t> Frag(uint8_t id, std::vector<uint8_t> v) {
    std::vector<uint8_t> out{id, 1, uint8_t(v.size() >> 8), uint8_t(v.size())};
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// The seeds span three handlers (3, 6 and 10), and each of those later gets its own full run of
// mutations. The third SnacBuilder argument is the request id.
std::vector<Seed> BuddySeeds() {
    return {
        {3, SnacBuilder(3, 1).U16(21).bytes()},
        {3, SnacBuilder(3, 3).Tlv(1, std::vector<uint8_t>{0, 50}).Tlv(2, "xx").bytes()},
        {3, SnacBuilder(3, 11).NickWithInfo("Ann").NickWithInfo("Bob", 4).bytes()},
        {3, SnacBuilder(3, 12).NickWithInfo("Bob", 8).NickWithInfo("Ann").bytes()},
        {6, SnacBuilder(6, 1, 1).U16(13).bytes()},
        {6, SnacBuilder(6, 3, 2).bytes()},
        {10, SnacBuilder(10, 1, 3).U16(20).bytes()},
        {10, SnacBuilder(10, 3, 4).Tlv(1, "Ann").Tlv(1, std::string(40, 'x')).Tlv(2, "z").bytes()},
    };
}

// The lambda gives a fresh builder with the common start of a 4/7 SNAC on each call, so the two
// incoming seeds differ only in channel and TLVs.
std::vector<Seed> MessageSeeds() {
    auto incoming = [](uint16_t channel) {
        SnacBuilder b(4, 7, 9);
        b.Bytes(kCookie).U16(channel).NickWithInfo("Ann");
        return b;
    };
    // Four fragments back to back make the value of TLV 2. The three with id 1 start with the
    // words 0, 2 and 3, so one body takes the parser through each of them. It is 6 + 10 + 10 + 9 =
    // 35 bytes long.
    std::vector<uint8_t> body = Frag(5, {1, 1});
    for (auto f : {Frag(1, {0, 0, 0, 0, 'h', 'i'}), Frag(1, {0, 2, 0, 0, 0, 'x'}),
                   Frag(1, {0, 3, 0, 0, 'y'})})
        body.insert(body.end(), f.begin(), f.end());
    return {
        {4, SnacBuilder(4, 1, 5).U16(4).bytes()},
        {4, SnacBuilder(4, 5).U16(3).bytes()},
        {4, incoming(1).Tlv(1, "abc").Tlv(4, "").Tlv(2, body).bytes()},
        {4, incoming(2).Tlv(5, "hello").Tlv(1, "x").bytes()},
        {4, SnacBuilder(4, 9).U16(1).U16(2).bytes()},
        {4, SnacBuilder(4, 10)
                .U16(1)
                .NickWithInfo("Ann")
                .U16(3)
                .U16(0)
                .U16(1)
                .NickWithInfo("Bob")
                .U16(1)
                .U16(0)
                .bytes()},
        {4, SnacBuilder(4, 11)
                .Bytes(kCookie)
                .U16(1)
                .Nick("Bob")
                .U16(3)
                .U16(4)
                .U32(0x01020304)
                .bytes()},
        {4, SnacBuilder(4, 11).Bytes(kCookie).U16(1).Nick("Bob").U16(3).U16(2).U16(7).bytes()},
        {4, SnacBuilder(4, 12).Bytes(kCookie).U16(1).Nick("Bob").bytes()},
    };
}

std::vector<Seed> LocateSeeds() {
    return {
        {2, SnacBuilder(2, 1, 6).U16(5).Tlv(1, "q").bytes()},
        {2, SnacBuilder(2, 3).Tlv(1, std::vector<uint8_t>{4, 0}).Tlv(3, "zz").bytes()},
        {2, SnacBuilder(2, 6, 7)
                .NickWithInfo("Bob")
                .Tlv(1, std::string(80, 'a'))
                .Tlv(2, "data")
                .bytes()},
        {2, SnacBuilder(2, 8).bytes()},
    };
}

// A xorshift generator: the seed must not be 0, because a zero state would stay zero for good.
// With a fixed seed a failing run repeats exactly, as long as the order of the Next calls is
// unchanged.
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed) {}
    uint32_t Next(uint32_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Next answers 0 to n - 1, and 0 for n == 0 instead of dividing by zero.
        return n == 0 ? 0 : state_ % n;
    }

private:
    uint32_t state_;
};

// Takes the SNAC by value, so the seed stays intact for the next round. It applies one to four
// edits, each to the result of the one before, so a cut can be followed by an insertion.
std::vector<uint8_t> Mutate(std::vector<uint8_t> s, Random& r) {
    uint32_t edits = 1 + r.Next(4);
    for (uint32_t e = 0; e < edits; ++e) {
        // Drawn again for every edit because the size changes in between. For an empty SNAC it is
        // 0, which insert accepts as the end position; the cases that index or erase test for
        // empty themselves.
        uint32_t at = s.empty() ? 0 : r.Next(static_cast<uint32_t>(s.size()));
        switch (r.Next(7)) {
        case 0:
            if (!s.empty())
                s[at] = static_cast<uint8_t>(r.Next(256));
            break;
        case 1:
            if (!s.empty())
                s[at] = r.Next(2) ? 0xFF : 0x00;
            break;
        case 2:
            // Since at is below the size, this drops at least one byte of a non-empty SNAC, and at
            // == 0 empties it.
            s.resize(at);
            break;
        case 3:
            s.insert(s.begin() + at, static_cast<uint8_t>(r.Next(256)));
            break;
        case 4:
            if (!s.empty())
                s.erase(s.begin() + at);
            break;
        case 5:
            // Two bytes are written, so the last byte of the SNAC cannot be the start of the word.
            if (at + 1 < s.size()) // a length word past the data
                s[at] = 0xFF, s[at + 1] = 0xFF;
            break;
        default:
            if (!s.empty()) // a small length (0 to 3)
                s[at] = static_cast<uint8_t>(r.Next(4));
            break;
        }
    }
    if (s.size() > 10 && r.Next(8) != 0) // mostly keep the header so the body is exercised
        s[0] = 0, s[1] = s[1];
    return s;
}

// The parameter is the module's file name. The fixture loads nothing; the test makes its own host
// so that it can count live blocks before the module is loaded.
class HostileTest : public ::testing::TestWithParam<const char*> {};

// Run after a step to judge what it left behind, then clears the records so the next check sees
// only newer ones. A failing ASSERT returns from this function only: the test carries on, and the
// records are then not cleared.
void CheckAfter(qim::TestHost& host, const std::set<uint16_t>& families, const char* what) {
    ASSERT_EQ(0u, VcTestGuardFaults()) << what;
    ASSERT_EQ(0u, host.overruns) << what;
    for (auto& s : host.snacs) {
        // Ten bytes is a bare SNAC header, so anything shorter was sent half built.
        ASSERT_GE(s.bytes.size(), 10u) << what;
        ASSERT_TRUE(families.count(s.family)) << what << " family " << s.family;
    }
    host.ClearRecords();
}

// The families are those the module may send in, which for these modules are also the families of
// its seeds.
struct ModuleSetup {
    const char* module;
    std::vector<Seed> seeds;
    std::set<uint16_t> families;
};

// Any name not matched above the last line gets the locmod setup, so a module added to the
// instantiation at the end of the file needs its own branch here.
ModuleSetup SetupFor(const std::string& module) {
    if (module == "buddymod.dll")
        return {"buddymod.dll", BuddySeeds(), {3, 6, 10}};
    if (module == "msgmod.dll")
        return {"msgmod.dll", MessageSeeds(), {4}};
    return {"locmod.dll", LocateSeeds(), {2}};
}

// Puts the module in a state where the seeds reach real work.
void Prepare(qim::TestHost& host, const std::string& module) {
    // The list goes in before the connection comes up, and the invite and lookup requests follow
    // once family 3 is available, so the seeds meet a filled list. The loop sends two of each:
    // even i is an invite, odd i a lookup.
    if (module == "buddymod.dll") {
        auto list = qimtest::NameList({"Ann", "Bob", "Cid"});
        host.Request(kIdBuddyList, 1, static_cast<uint32_t>(list.size()), list.data());
        host.Connection(kConnectionOnline);
        host.Event(3, kEventAvailable);
        for (int i = 0; i < 4; ++i) {
            InviteRequest r{};
            std::strcpy(r.address, "a@b.c");
            host.Request(i % 2 ? kIdLookup : kIdInvite, 1, sizeof r, &r);
        }
    } else if (module == "msgmod.dll") {
        host.Inject(SnacBuilder(4, 5).U16(4).bytes());
    }
}

// The baseline is taken after the host exists and before the module loads, so the host's own
// blocks cancel out and whatever the module keeps after Unload shows as a difference. The phases
// share one loaded module, so each starts from the state the earlier ones left.
TEST_P(HostileTest, PrefixesMutationsAndOtherFamilies) {
    ModuleSetup setup = SetupFor(GetParam());
    qim::TestHost host;
    uint32_t live = VcTestLiveBlocks();
    ASSERT_EQ(1u, host.Load(setup.module));
    Prepare(host, setup.module);
    CheckAfter(host, setup.families, "prepare");

    for (const auto& seed : setup.seeds) {
        // Every prefix, and the whole.
        for (size_t n = 0; n <= seed.snac.size(); ++n) {
            // n runs from 0 to the full size inclusive: the 6/3 seed, a bare ten-byte header, is
            // injected eleven times, first as an empty SNAC.
            host.InjectTo(seed.family, {seed.snac.begin(), seed.snac.begin() + n});
            CheckAfter(host, setup.families, "prefix");
        }
        // The same body under another family's header changes nothing.
        auto other = seed.snac;
        // Byte 1 is the low byte of the header's family. Family 4 belongs to neither buddymod nor
        // locmod, and msgmod gets 3 instead, so the header is foreign to whichever module is
        // loaded.
        other[1] = static_cast<uint8_t>(seed.family == 4 ? 3 : 4);
        host.InjectTo(seed.family, other);
        EXPECT_EQ(1u, host.LastUnhandled());
        EXPECT_TRUE(host.notifications.empty());
        CheckAfter(host, setup.families, "other family");
        // An unknown subtype.
        auto unknown = seed.snac;
        // Byte 3 is the low byte of the subtype, so the handler sees its own family with subtype
        // 0x7E and the seed's body unchanged.
        unknown[3] = 0x7E;
        host.InjectTo(seed.family, unknown);
        EXPECT_EQ(1u, host.LastUnhandled());
        CheckAfter(host, setup.families, "unknown subtype");
    }

    // Seeded mutations: 100,000 per handler.
    std::set<uint32_t> handlers;
    // Several seeds share a handler, so the set reduces them to distinct families: buddymod ends
    // up with three and 300,000 mutations, the other two modules with 100,000 each.
    for (const auto& seed : setup.seeds)
        handlers.insert(seed.family);
    Random random(0xC0FFEE);
    size_t delivered = 0; // notifications the mutations still produced: the bodies were parsed
    for (uint32_t family : handlers) {
        // Points into setup.seeds, which must not change while the loop runs.
        std::vector<const Seed*> mine;
        for (const auto& seed : setup.seeds)
            if (seed.family == family)
                mine.push_back(&seed);
        for (int i = 0; i < 100000; ++i) {
            const Seed* seed = mine[random.Next(static_cast<uint32_t>(mine.size()))];
            auto snac = Mutate(seed->snac, random);
            // Mutate may have hit the family word, and most such SNACs would be turned away at the
            // header. Restoring it in seven of eight cases gets the damage into the body, while
            // the eighth keeps whatever the edits left in the low byte.
            if (snac.size() >= 2) {
                snac[0] = 0;
                if (random.Next(8) != 0)
                    snac[1] = static_cast<uint8_t>(family);
            }
            host.InjectTo(family, snac);
            // Added up before CheckAfter clears the records. Any notification triggers that check
            // in the same round, so none is counted twice.
            delivered += host.notifications.size();
            // Rounds that produced no record share the check at every 1000th, which saves most of
            // the 100,000 checks per handler. A fault reported there may therefore come from an
            // earlier round.
            if (i % 1000 == 0 || !host.notifications.empty() || !host.snacs.empty())
                CheckAfter(host, setup.families, "mutation");
        }
    }
    // Without this floor the test would also pass if the handlers turned every mutated SNAC away
    // at the header.
    EXPECT_GT(delivered, 10000u);
    // Events with data of every short size and random bytes.
    for (uint32_t family : {0u, 2u, 3u, 4u, 6u, 10u}) {
        // Six families, nine event codes and nine sizes give 486 events. Each module gets all of
        // them, including events for families it does not handle.
        for (uint32_t event = 0; event <= 8; ++event) {
            for (size_t size = 0; size <= 8; ++size) {
                std::vector<uint8_t> data(size);
                for (auto& b : data)
                    b = static_cast<uint8_t>(random.Next(256));
                if (event == kEventConnection && size >= 2)
                    data[1] = 0; // keep the connection values small and meaningful
                host.Event(family, event, data);
                CheckAfter(host, setup.families, "event");
            }
        }
    }
    // Unload has to come before the comparison, as a loaded module may still hold blocks.
    EXPECT_EQ(1u, host.Unload());
    EXPECT_EQ(live, VcTestLiveBlocks());
    EXPECT_EQ(0u, VcTestGuardFaults());
}

INSTANTIATE_TEST_SUITE_P(Modules, HostileTest,
                         ::testing::Values("buddymod.dll", "msgmod.dll", "locmod.dll"));

// The records are random bytes, so only a module whose requests carry no pointers can take them.
// The set-information and send records of the other two modules hold addresses that would be
// followed.
TEST(HostileProgram, RandomRecordsWithoutPointers) {
    qim::TestHost host;
    uint32_t live = VcTestLiveBlocks();
    ASSERT_EQ(1u, host.Load("buddymod.dll"));
    host.Connection(kConnectionOnline);
    host.Event(3, kEventAvailable);
    Random random(99);
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> record(random.Next(400));
        // A quarter of the bytes are zero and the rest lowercase letters, so strings inside the
        // record end at random places, or not at all before the record does.
        for (auto& b : record)
            b = static_cast<uint8_t>(random.Next(4) == 0 ? 0 : 'a' + random.Next(26));
        if (record.size() >= 2)
            record[1] = 0; // counts up to 255 (beyond most sizes)
        // Each id comes up in a third of the rounds: one in three first, then half of the
        // remaining two thirds each.
        uint32_t id = random.Next(3) == 0 ? kIdInvite : random.Next(2) ? kIdLookup : kIdBuddyList;
        uint32_t message = 1 + random.Next(7);
        host.Request(id, message, static_cast<uint32_t>(record.size()), record.data());
        if (i % 500 == 0) {
            // The server answers whatever was asked, so pending requests do not pile up.
            for (uint32_t r = 1; r < 10; ++r)
                host.LoseRequest(6 + 4 * (r % 2), i + r);
            CheckAfter(host, {3, 6, 10}, "program");
        }
    }
    EXPECT_EQ(1u, host.Unload());
    EXPECT_EQ(live, VcTestLiveBlocks());
    EXPECT_EQ(0u, VcTestGuardFaults());
}

} // namespace
