/*
 * Builds and reads the byte records that tests exchange with a loaded module, and runs the checks
 * around each test. A name list is a 16-bit count followed by 33-byte slots, a layout that the
 * builders and the reader share. SetUp notes the live blocks before it loads the module; TearDown
 * unloads it and compares.
 */
#include "fixture.h"

#include <cstring>

namespace qimtest {

std::vector<uint8_t> NameList(const std::vector<std::string>& names) {
    std::vector<uint8_t> list(nmx::NameListSize(names.size()));
    auto count = static_cast<uint16_t>(names.size());
    std::memcpy(list.data(), &count, 2);
    // A name of 32 characters keeps a zero behind it; one of 33 or more fills its slot and has
    // none.
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(list.data() + 2 + 33 * i, names[i].data(),
                    std::min<size_t>(names[i].size(), 33));
    return list;
}

std::vector<uint8_t> NameListOfCount(uint16_t count) {
    std::vector<uint8_t> list(nmx::NameListSize(count));
    std::memcpy(list.data(), &count, 2);
    return list;
}

std::vector<std::string> NamesIn(const std::vector<uint8_t>& list) {
    std::vector<std::string> names;
    if (list.size() < 2)
        return names;
    uint16_t count;
    std::memcpy(&count, list.data(), 2);
    // Stops at the count or after the last whole slot, whichever comes first: 68 bytes that claim
    // 3 names give 2.
    for (size_t i = 0; i < count && 2 + 33 * (i + 1) <= list.size(); ++i) {
        const char* slot = reinterpret_cast<const char*>(list.data() + 2 + 33 * i);
        names.emplace_back(slot, strnlen(slot, 33));
    }
    return names;
}

std::vector<std::string> DebugTexts() {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < VcTestDebugCount(); ++i)
        texts.emplace_back(VcTestDebugText(i, nullptr));
    return texts;
}

bool HasDebug(const std::string& text) {
    for (auto& t : DebugTexts())
        if (t == text)
            return true;
    return false;
}

std::vector<uint8_t> Le16(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

std::vector<uint8_t> Le16s(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        auto b = Le16(v);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    return qim::ToHex(bytes);
}

// The 'x' after the digits keeps different numbers apart at any length. A longer name is not cut:
// NameOf(123, 3) gives "u123".
std::string NameOf(int i, size_t length) {
    std::string name = "u" + std::to_string(i);
    while (name.size() < length)
        name += 'x';
    return name;
}

void ModuleTest::SetUp() {
    host = std::make_unique<qim::TestHost>();
    // Taken after the host is made and before the module loads, so a block the module keeps past
    // its unload shows as a difference.
    liveBefore_ = VcTestLiveBlocks();
    ASSERT_EQ(1u, host->Load(module_));
}

void ModuleTest::CloseAndCheck() {
    EXPECT_EQ(1u, host->Unload());
    // Only the host's own handlers stay: (3, 0), (6, 9), (6, 3) and six notification ids.
    EXPECT_EQ(qim::TestHost::kRegistrations, VcTestRegistrations());
    EXPECT_EQ(liveBefore_, VcTestLiveBlocks());
    EXPECT_EQ(0u, VcTestGuardFaults());
    EXPECT_EQ(0u, host->overruns);
}

void ModuleTest::TearDown() {
    if (host)
        CloseAndCheck();
    host.reset();
}

} // namespace qimtest
