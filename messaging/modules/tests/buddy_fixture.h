// A host with buddymod loaded, and the steps tests repeat.
#pragma once

#include "fixture.h"

namespace qimtest {

class BuddyTest : public ModuleTest {
protected:
    BuddyTest() : ModuleTest("buddymod.dll") {}

    uint32_t Add(const std::vector<std::string>& names) {
        auto list = NameList(names);
        return host->Request(nmx::kIdBuddyList, 1, static_cast<uint32_t>(list.size()), list.data());
    }
    uint32_t Remove(const std::vector<std::string>& names) {
        auto list = NameList(names);
        return host->Request(nmx::kIdBuddyList, 2, static_cast<uint32_t>(list.size()), list.data());
    }
    uint32_t Simple(uint32_t message) {
        return host->Request(nmx::kIdBuddyList, message, 0, nullptr);
    }
    // Names on the server, as message 6 lists them.
    std::vector<std::string> ServerNames(uint16_t capacity = 1000) {
        auto list = NameListOfCount(capacity);
        uint32_t n =
            host->Request(nmx::kIdBuddyList, 6, static_cast<uint32_t>(list.size()), list.data());
        auto names = NamesIn(list);
        names.resize(std::min<size_t>(n, capacity));
        return names;
    }
    // Connected, family 3 available, rights reply of max.
    void Online(uint16_t max = 0) {
        host->Connection(nmx::kConnectionOnline);
        host->Event(3, nmx::kEventAvailable);
        if (max != 0)
            host->Inject(qim::SnacBuilder(3, 3)
                             .Tlv(1, std::vector<uint8_t>{uint8_t(max >> 8), uint8_t(max)})
                             .bytes());
    }
    // Names of every notification (262, message) in order, joined.
    std::vector<std::string> NotifiedNames(uint32_t message) {
        std::vector<std::string> names;
        for (auto& n : host->NotificationsOf(nmx::kIdBuddyList, message)) {
            auto more = NamesIn(n.record);
            names.insert(names.end(), more.begin(), more.end());
        }
        return names;
    }
    // Nicknames carried by a report record {u16 n, n NickInfo}.
    static std::vector<std::string> ReportNames(const qim::Notification& n) {
        std::vector<std::string> names;
        uint16_t count = 0;
        std::memcpy(&count, n.record.data(), 2);
        EXPECT_EQ(2u + 55u * count, n.record.size());
        for (size_t i = 0; i < count; ++i)
            names.emplace_back(reinterpret_cast<const char*>(n.record.data() + 2 + 55 * i + 22));
        return names;
    }
    // The nicknames in a sent 3/4 or 3/5.
    static std::vector<std::string> SnacNames(const qim::SentSnac& s) {
        std::vector<std::string> names;
        for (size_t at = 10; at < s.bytes.size();) {
            size_t n = s.bytes[at];
            names.emplace_back(reinterpret_cast<const char*>(s.bytes.data() + at + 1), n);
            at += 1 + n;
        }
        return names;
    }
};

} // namespace qimtest
