// The fixture of the interface tests: the real engine, started and shut down through its
// exports, over the real player library, whose device presence a test sets and whose capability
// queries are counted, and the real compressor library, which packs the texts of saved
// documents.
#pragma once

#include "engine_record.h"
#include "folioeng.h"
#include "library_bindings.h"

#include <gtest/gtest.h>

// Each test starts and ends with the engine shut down.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.Loaded());
        ASSERT_TRUE(compressor.Loaded());
        ASSERT_EQ(foShutDown(), 0);
    }
    void TearDown() override { EXPECT_EQ(foShutDown(), 0); }

    PlayerControl player;
    CompressorBinding compressor;
};
