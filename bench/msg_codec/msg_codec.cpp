// Message codec figures through the core library stand-in and a connection that only counts:
// building 4/6, parsing fragmented 4/7 and handling 3/11 arrivals for a 500-entry list.
#include "bench_timer.h"
#include "nmx_numbers.h"
#include "nmx_records.h"
#include "snac_builder.h"
#include "test_host.h"
#include "velocore.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace nmx;

const uint8_t kCookie[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// Seconds per 4/6 build of a message of length bytes (best of five over count builds).
double BuildSeconds(qim::TestHost& host, size_t length, int count) {
    std::string body(length, 'm');
    SendMessageRequest r{};
    r.cookie = kCookie;
    r.channel = 1;
    r.nickname = "Recipient";
    r.messageLength = static_cast<uint16_t>(length);
    r.data = reinterpret_cast<const uint8_t*>(body.data());
    double seconds = bench::BestOfFive([&] {
        for (int i = 0; i < count; ++i) {
            auto copy = r;
            host.Request(kIdMessage, 7, sizeof copy, &copy);
        }
    });
    return seconds / count;
}

std::vector<uint8_t> Fragmented(int fragments) {
    std::vector<uint8_t> body{5, 1, 0, 1, 1};
    for (int f = 0; f < fragments; ++f) {
        std::vector<uint8_t> frag{1, 1, 0, 104, 0, 0, 0, 0};
        frag.insert(frag.end(), 100, static_cast<uint8_t>('a' + f % 26));
        body.insert(body.end(), frag.begin(), frag.end());
    }
    qim::SnacBuilder b(4, 7, 1);
    b.Bytes({kCookie, kCookie + 8}).U16(1).NickWithInfo("Sender").Tlv(2, body);
    return b.bytes();
}

double ParseSeconds(qim::TestHost& host, int fragments, int count) {
    auto snac = Fragmented(fragments);
    double seconds = bench::BestOfFive([&] {
        for (int i = 0; i < count; ++i)
            host.Inject(snac);
    });
    return seconds / count;
}

std::string Buddy(int i) {
    return "buddy" + std::to_string(i);
}

double ArrivalSeconds(qim::TestHost& host, int arrivals, int count) {
    qim::SnacBuilder b(3, 11);
    for (int i = 0; i < arrivals; ++i)
        b.NickWithInfo(Buddy(i % 500), 0, static_cast<uint8_t>(i));
    auto snac = b.bytes();
    double seconds = bench::BestOfFive([&] {
        for (int i = 0; i < count; ++i)
            host.Inject(snac);
    });
    return seconds / count / arrivals;
}

} // namespace

int main() {
    bool met = true;
    {
        qim::TestHost host(true);
        if (host.Load("msgmod.dll") != 1) {
            std::printf("msgmod.dll did not open\n");
            return 1;
        }
        const size_t lengths[] = {100, 1024, 8192};
        double perByte[3] = {};
        for (int i = 0; i < 3; ++i) {
            double seconds = BuildSeconds(host, lengths[i], 2000);
            perByte[i] = seconds / double(lengths[i]);
            std::string name = "4/6 build " + std::to_string(lengths[i]) + " B";
            bench::PrintFigure((name + " per second").c_str(), 1.0 / seconds, "builds/s");
            bench::PrintFigure((name + " throughput").c_str(), double(lengths[i]) / seconds / 1e6,
                               "MB/s");
        }
        met &= bench::PrintRatio("4/6 per-byte time 8 KB / 1 KB", perByte[2] / perByte[1]);

        double eight = ParseSeconds(host, 8, 2000) / 8;
        double eighty = ParseSeconds(host, 80, 200) / 80;
        bench::PrintFigure("4/7 parse, 8 fragments of 100 B, per fragment", eight * 1e6, "us");
        bench::PrintFigure("4/7 parse, 80 fragments of 100 B, per fragment", eighty * 1e6, "us");
        met &= bench::PrintRatio("4/7 per-fragment time 80 / 8", eighty / eight);
    }
    {
        qim::TestHost host(true);
        ProfSetLong(0, "Buddy", "MaxBuddies", 1000);
        if (host.Load("buddymod.dll") != 1) {
            std::printf("buddymod.dll did not open\n");
            return 1;
        }
        std::vector<uint8_t> list(NameListSize(500));
        uint16_t count = 500;
        std::memcpy(list.data(), &count, 2);
        for (int i = 0; i < 500; ++i)
            std::strcpy(reinterpret_cast<char*>(list.data() + 2 + 33 * i), Buddy(i).c_str());
        host.Request(kIdBuddyList, 1, static_cast<uint32_t>(list.size()), list.data());
        host.Connection(kConnectionOnline);
        host.Event(kFamilyBuddy, kEventAvailable);
        double five = ArrivalSeconds(host, 500, 20);
        double fifty = ArrivalSeconds(host, 5000, 2);
        bench::PrintFigure("3/11 of 500 arrivals, per arrival", five * 1e6, "us");
        bench::PrintFigure("3/11 of 5000 arrivals, per arrival", fifty * 1e6, "us");
        met &= bench::PrintRatio("3/11 per-arrival time 5000 / 500", fifty / five);
    }
    return met ? 0 : 1;
}
