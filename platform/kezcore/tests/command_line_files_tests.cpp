// Documents named on the command line reach the tools as dropped files.
#include "builtins.h"
#include "command_line_files.h"
#include "core_log.h"
#include "kezcore.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace kezcore_test;

namespace {

// Paths handed to RecordOpened, in the order they arrive; tests that send more than once clear it
// between the sends.
std::vector<std::string> g_opened;
intptr_t g_openForms = -1; // -1: the library's own count answers

// Stands in for the tool that opens documents. Only the low 16 bits of the message are compared,
// and a message other than 22 leaves status alone. The path is copied into a string, so the tests
// can compare it after the send has returned.
intptr_t RecordOpened(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 22)
        return 0;
    *status = 1;
    g_opened.emplace_back(reinterpret_cast<const char*>(args[0]));
    return 1;
}

// A zero in g_openForms is a real answer, so only a negative value makes this handler decline.
intptr_t CountForms(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    if ((message & 0xFFFF) != 306 || g_openForms < 0)
        return 0;
    *status = 1;
    return g_openForms;
}

class CommandLineFiles : public ::testing::Test {
protected:
    void SetUp() override {
        StartLibraryOnce();
        folder_ = TempFolder() + "\\cmd";
        CreateDirectoryA(folder_.c_str(), nullptr);
        for (const char* name : {"b c.flx", "d.flx"})
            std::ofstream(folder_ + "\\" + name) << "x";
        // These lie in the client directory because the tests name them without a folder and
        // expect them to be found there.
        for (const char* name : {"kzcmd.flx", "kzcmd2.flx", "kzcmd3.flx"}) {
            relatives_.push_back(std::string(kezcore::ClientDirectory()) + "\\" + name);
            std::ofstream(relatives_.back()) << "x";
        }
        relative_ = relatives_[0];
        // Handlers of one id are asked newest first, so registering after the library has started
        // puts these two ahead of its own.
        ASSERT_TRUE(RegisterToolHandler(11, 8, RecordOpened, nullptr, 0));
        ASSERT_TRUE(RegisterToolHandler(1, 1, CountForms, nullptr, 0));
        g_opened.clear();
        g_openForms = -1;
    }
    // The registrations outlive the fixture object, and a second registration of the same handler
    // fails, so without this the next SetUp would stop at its assertions.
    void TearDown() override {
        UnregisterToolHandler(11, 8, RecordOpened);
        UnregisterToolHandler(1, 1, CountForms);
        for (const std::string& path : relatives_)
            DeleteFileA(path.c_str());
    }

    std::string folder_;
    std::string relative_;
    std::vector<std::string> relatives_;
};

TEST_F(CommandLineFiles, QuotesSwitchesMissingFilesAndRelativeNames) {
    // A directory is no document.
    const std::string line = "\"" + folder_ + "\\b c.flx\" -x /y:z missing.flx . kzcmd.flx";
    // A line that fills the whole buffer is dropped, so a very long temporary folder is reported
    // here and not as a wrong count below.
    ASSERT_LT(line.size(), kezcore::kCommandLineBytes);
    // Six arguments go in: the two switches, the missing file and the directory fall out, which
    // leaves the quoted path and kzcmd.flx, in line order.
    EXPECT_EQ(kezcore::SendCommandLineFiles(line.c_str()), 2);
    EXPECT_EQ(g_opened, (std::vector<std::string>{folder_ + "\\b c.flx", relative_}));
}

// A quote only switches blank splitting off and on: x"y z"w stays one argument, xy zw. An empty
// pair of quotes gives no argument, a quoted -s is still a switch, and an unclosed quote runs to
// the end of the line.
TEST_F(CommandLineFiles, ArgumentsKeepQuotedBlanksAndLeaveSwitchesOut) {
    const struct {
        const char* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b", {"a", "b"}},
        {"\"a b\"  c", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"-s /t a", {"a"}},
        {"\"\" \"-s\" a", {"a"}},
        {"\"open", {"open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kezcore::CommandLineArguments(c.line), c.arguments);
    }
}

// The cases follow a limit of 25 forms: with 23 open there is room for 2 of the 3 files, with 24
// for 1, and from 25 on for none, also when the count is already past the limit.
TEST_F(CommandLineFiles, OnlyTheRoomLeftBesideTheOpenFormsIsUsed) {
    const char* line = "kzcmd.flx kzcmd2.flx kzcmd3.flx";
    const struct {
        intptr_t open;
        size_t sent;
    } cases[] = {{0, 3}, {23, 2}, {24, 1}, {25, 0}, {40, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        g_opened.clear();
        g_openForms = c.open;
        EXPECT_EQ(kezcore::SendCommandLineFiles(line), static_cast<int>(c.sent));
        EXPECT_EQ(g_opened.size(), c.sent);
    }
}

TEST_F(CommandLineFiles, ALineWithoutItsTerminatorIsDroppedWhole) {
    char line[kezcore::kCommandLineBytes];
    // Blanks fill the buffer to its last byte, so no zero ends the line. The name at the start is
    // complete and its file exists, yet nothing may be sent.
    std::memset(line, ' ', sizeof line);
    std::memcpy(line, "kzcmd.flx", 9);
    EXPECT_EQ(kezcore::SendCommandLineFiles(line), 0);
    EXPECT_EQ(kezcore::SendCommandLineFiles(nullptr), 0);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(CommandLineFiles, ReadyAndTheHandOverBroadcastOpenTheFiles) {
    SharedInfoBlock* block = kezcore::ClientBlock();
    ASSERT_NE(block, nullptr);
    std::strcpy(block->commandLine, "-q kzcmd.flx");
    int32_t status = 0;
    // Message 20 makes the client read the line left in its block; the -q in front is skipped like
    // any switch.
    kez::Send(1, 13, 20, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(g_opened, std::vector<std::string>{relative_});

    g_opened.clear();
    // The broadcast carries its line as an argument and opens the file too, but must report status
    // 0, unlike message 20 above.
    status = 0;
    const std::string line = folder_ + "\\d.flx";
    kez::Send(1, TOOL_ID_BROADCAST, 51, &status, line.c_str());
    EXPECT_EQ(status, 0); // left to the tools
    EXPECT_EQ(g_opened, std::vector<std::string>{folder_ + "\\d.flx"});
    // The block belongs to the library and outlives this test, so the line is emptied to keep
    // later readers from opening the file again.
    block->commandLine[0] = 0;
}

} // namespace
