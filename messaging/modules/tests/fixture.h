// Shared helpers of the messaging module tests: a host with one module loaded, name lists,
// hex comparison and the checks every test ends with.
#pragma once

#include "nmx_numbers.h"
#include "nmx_records.h"
#include "snac_builder.h"
#include "test_host.h"
#include "velocore.h"
#include "velocore_test.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qimtest {

std::vector<uint8_t> NameList(const std::vector<std::string>& names);
std::vector<uint8_t> NameListOfCount(uint16_t count); // count slots, all empty
std::vector<std::string> NamesIn(const std::vector<uint8_t>& list);
std::vector<std::string> DebugTexts();
bool HasDebug(const std::string& text);
std::vector<uint8_t> Le16(uint16_t v);
std::vector<uint8_t> Le16s(std::initializer_list<uint16_t> values);
std::string Hex(const std::vector<uint8_t>& bytes);
std::string NameOf(int i, size_t length); // distinct valid name of the given length

// A host with module loaded and open.
class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(const char* module) : module_(module) {}
    void SetUp() override;
    void TearDown() override;
    // Closes the module and checks that nothing is left registered or live.
    void CloseAndCheck();

    const char* module_;
    uint32_t liveBefore_ = 0;
    std::unique_ptr<qim::TestHost> host;
};

} // namespace qimtest
