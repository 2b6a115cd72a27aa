// Message codec figures through the core library stand-in and a connection that only counts,
// each growth between two sizes ten times apart divided by an anchor's growth over the same
// bytes (at most 1.30):
//   4/6 build of a message of 800 and 8,000 bytes, per byte; anchor: the same frame put
//     together by hand in a std::vector (header, cookie, channel, name, the message's TLV);
//   4/7 parse of a message in 8 and 80 fragments of 100 bytes, per fragment; anchor: walking
//     the same fragments and copying each one's text out;
//   3/11 arrivals, 500 and 5,000 in one message for a 500-entry list, per arrival; anchor:
//     reading each arrival's name from the same bytes and updating it in a
//     std::unordered_map of the list.
// The anchors run their work ten to a hundred times per run, so that each run is long enough to
// time. Every build must be sent whole, and every parse and arrival must reach the program.
#include "bench_main.h"
#include "bench_report.h"
#include "nmx_numbers.h"
#include "nmx_records.h"
#include "snac_builder.h"
#include "test_host.h"
#include "velocore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace nmx;

const uint8_t kCookie[8] = {1, 2, 3, 4, 5, 6, 7, 8};
volatile uint32_t gSink;

struct Figures {
    bench::Sample ours, anchor; // seconds per byte, fragment or arrival
};

// The 4/6 frame built by hand: what a caller without the module would send.
void BuildByHand(std::vector<uint8_t>& frame, const char* nickname, const std::string& body) {
    frame.clear();
    const uint8_t head[] = {0, 4, 0, 6, 0, 0, 0, 0, 0, 0};
    frame.insert(frame.end(), head, head + sizeof head);
    frame.insert(frame.end(), kCookie, kCookie + 8);
    frame.push_back(0);
    frame.push_back(1);
    const size_t nick = std::strlen(nickname);
    frame.push_back(static_cast<uint8_t>(nick));
    frame.insert(frame.end(), nickname, nickname + nick);
    const size_t value = body.size() + 13;
    const uint8_t tlv[] = {0,
                           2,
                           static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value),
                           5,
                           1,
                           0,
                           1,
                           1,
                           1,
                           1,
                           static_cast<uint8_t>((body.size() + 4) >> 8),
                           static_cast<uint8_t>(body.size() + 4),
                           0,
                           0,
                           0,
                           0};
    frame.insert(frame.end(), tlv, tlv + sizeof tlv);
    frame.insert(frame.end(), body.begin(), body.end());
}

Figures BuildCosts(qim::TestHost& host, size_t length) {
    constexpr int kCount = 10000;
    std::string body(length, 'm');
    SendMessageRequest r{};
    r.cookie = kCookie;
    r.channel = 1;
    r.nickname = "Recipient";
    r.messageLength = static_cast<uint16_t>(length);
    r.data = reinterpret_cast<const uint8_t*>(body.data());
    bool sent = true;
    Figures f;
    f.ours = bench::PerUnit(bench::Measure([&] {
                                const uint64_t snacs = host.countedSnacs;
                                const uint64_t bytes = host.countedBytes;
                                for (int i = 0; i < kCount; ++i) {
                                    auto copy = r;
                                    host.Request(kIdMessage, 7, sizeof copy, &copy);
                                }
                                sent &= host.countedSnacs - snacs == kCount &&
                                        host.countedBytes - bytes >= kCount * length;
                            }),
                            double(kCount) * double(length));
    std::vector<uint8_t> frame;
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (int i = 0; i < 10 * kCount; ++i) {
                                      BuildByHand(frame, r.nickname, body);
                                      gSink = gSink + frame[frame.size() / 2];
                                  }
                              }),
                              10.0 * kCount * double(length));
    char name[96];
    std::snprintf(name, sizeof name, "every 4/6 of %zu bytes sent whole", length);
    bench::Check(name, sent);
    std::snprintf(name, sizeof name, "4/6 build of %zu bytes", length);
    bench::PrintSample(name, f.ours, 1e9, "ns/byte");
    std::snprintf(name, sizeof name, "frame of %zu bytes built by hand", length);
    bench::PrintSample(name, f.anchor, 1e9, "ns/byte");
    return f;
}

// The body of TLV 2 of a 4/7: the capabilities fragment, then fragments of 100 bytes.
std::vector<uint8_t> FragmentedBody(int fragments) {
    std::vector<uint8_t> body{5, 1, 0, 1, 1};
    for (int f = 0; f < fragments; ++f) {
        std::vector<uint8_t> frag{1, 1, 0, 104, 0, 0, 0, 0};
        frag.insert(frag.end(), 100, static_cast<uint8_t>('a' + f % 26));
        body.insert(body.end(), frag.begin(), frag.end());
    }
    return body;
}

// Walks the fragments of body and copies each text fragment out: the least a parser does.
size_t CopyFragments(const std::vector<uint8_t>& body, std::vector<uint8_t>& text) {
    text.clear();
    size_t fragments = 0;
    for (size_t at = 0; at + 4 <= body.size();) {
        const size_t length = size_t(body[at + 2]) << 8 | body[at + 3];
        if (at + 4 + length > body.size())
            break;
        if (body[at] == 1 && length >= 4) {
            text.insert(text.end(), body.begin() + at + 8, body.begin() + at + 4 + length);
            ++fragments;
        }
        at += 4 + length;
    }
    return fragments;
}

// The time per unit of injecting snac count times; delivered is cleared when any injection
// gave no notification.
bench::Sample InjectCost(qim::TestHost& host, const std::vector<uint8_t>& snac, int count,
                         double units, bool& delivered) {
    return bench::PerUnit(bench::Measure([&] {
                              const uint64_t notes = host.countedNotifications;
                              for (int i = 0; i < count; ++i)
                                  host.Inject(snac);
                              delivered &= host.countedNotifications - notes >= uint64_t(count);
                          }),
                          units);
}

Figures ParseCosts(qim::TestHost& host, int fragments, int count) {
    const std::vector<uint8_t> body = FragmentedBody(fragments);
    qim::SnacBuilder b(4, 7, 1);
    b.Bytes({kCookie, kCookie + 8}).U16(1).NickWithInfo("Sender").Tlv(2, body);
    const std::vector<uint8_t> snac = b.bytes();
    bool delivered = true;
    Figures f;
    f.ours = InjectCost(host, snac, count, double(count) * fragments, delivered);
    std::vector<uint8_t> text;
    bool walked = true;
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (int i = 0; i < 20 * count; ++i)
                                      walked &= CopyFragments(body, text) == size_t(fragments);
                                  gSink = gSink + text[text.size() / 2];
                              }),
                              20.0 * count * fragments);
    char name[96];
    std::snprintf(name, sizeof name, "every 4/7 in %d fragments reaches the program", fragments);
    bench::Check(name, delivered && walked);
    std::snprintf(name, sizeof name, "4/7 parse of %d fragments of 100 B", fragments);
    bench::PrintSample(name, f.ours, 1e6, "us/fragment");
    std::snprintf(name, sizeof name, "walking %d fragments by hand", fragments);
    bench::PrintSample(name, f.anchor, 1e6, "us/fragment");
    return f;
}

std::string Buddy(int i) {
    return "buddy" + std::to_string(i);
}

// Reads each arrival's name from a 3/11 and records its class byte in the list.
void UpdateByHand(const std::vector<uint8_t>& snac, std::unordered_map<std::string, int>& list) {
    std::string nick;
    for (size_t at = 10; at < snac.size();) {
        const size_t length = snac[at];
        nick.assign(reinterpret_cast<const char*>(snac.data()) + at + 1, length);
        auto entry = list.find(nick);
        if (entry != list.end())
            entry->second = snac[at + 1 + length + 2];
        at += 1 + length + 22;
    }
}

Figures ArrivalCosts(qim::TestHost& host, int arrivals, int count) {
    qim::SnacBuilder b(3, 11);
    for (int i = 0; i < arrivals; ++i)
        b.NickWithInfo(Buddy(i % 500), 0, static_cast<uint8_t>(i));
    const std::vector<uint8_t> snac = b.bytes();
    bool delivered = true;
    Figures f;
    f.ours = InjectCost(host, snac, count, double(count) * arrivals, delivered);
    std::unordered_map<std::string, int> list;
    for (int i = 0; i < 500; ++i)
        list[Buddy(i)] = -1;
    f.anchor = bench::PerUnit(bench::Measure([&] {
                                  for (int i = 0; i < 100 * count; ++i)
                                      UpdateByHand(snac, list);
                              }),
                              100.0 * count * arrivals);
    bool updated = true;
    for (const auto& entry : list)
        updated &= entry.second >= 0;
    char name[96];
    std::snprintf(name, sizeof name, "every 3/11 of %d arrivals reaches the program", arrivals);
    bench::Check(name, delivered && updated);
    std::snprintf(name, sizeof name, "3/11 of %d arrivals", arrivals);
    bench::PrintSample(name, f.ours, 1e6, "us/arrival");
    std::snprintf(name, sizeof name, "%d arrivals into std::unordered_map by hand", arrivals);
    bench::PrintSample(name, f.anchor, 1e6, "us/arrival");
    return f;
}

} // namespace

static void RunBenchmark() {
    {
        qim::TestHost host(true);
        if (!bench::Check("msgmod.dll opens", host.Load("msgmod.dll") == 1))
            return;
        const Figures shortMessage = BuildCosts(host, 800);
        const Figures longMessage = BuildCosts(host, 8000);
        bench::CheckGrowth("4/6 build per byte, 800 to 8000 bytes / by hand", shortMessage.ours,
                           longMessage.ours, shortMessage.anchor, longMessage.anchor);
        const Figures few = ParseCosts(host, 8, 2000);
        const Figures many = ParseCosts(host, 80, 200);
        bench::CheckGrowth("4/7 parse per fragment, 8 to 80 fragments / by hand", few.ours,
                           many.ours, few.anchor, many.anchor);
    }
    {
        qim::TestHost host(true);
        ProfSetLong(0, "Buddy", "MaxBuddies", 1000);
        if (!bench::Check("buddymod.dll opens", host.Load("buddymod.dll") == 1))
            return;
        std::vector<uint8_t> list(NameListSize(500));
        uint16_t count = 500;
        std::memcpy(list.data(), &count, 2);
        for (int i = 0; i < 500; ++i)
            std::strcpy(reinterpret_cast<char*>(list.data() + 2 + 33 * i), Buddy(i).c_str());
        host.Request(kIdBuddyList, 1, static_cast<uint32_t>(list.size()), list.data());
        host.Connection(kConnectionOnline);
        host.Event(kFamilyBuddy, kEventAvailable);
        const Figures few = ArrivalCosts(host, 500, 20);
        const Figures many = ArrivalCosts(host, 5000, 2);
        bench::CheckGrowth("3/11 per arrival, 500 to 5000 arrivals / by hand", few.ours, many.ours,
                           few.anchor, many.anchor);
    }
}

int main() {
    return bench::Main(RunBenchmark);
}
