// The document tool's tests: each starts with the harness installed and ends with it removed.
#pragma once

#include "doctool_harness.h"

#include <gtest/gtest.h>

namespace doctool_test {

class DocTool : public ::testing::Test, public DocToolHarness {
protected:
    void SetUp() override { ASSERT_TRUE(Install()); }
    void TearDown() override { Remove(); }
    // Starts the tool and checks it started.
    void Start() { ASSERT_TRUE(StartTool()); }
};

} // namespace doctool_test
