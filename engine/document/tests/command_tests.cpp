// Commands, command lists and document command groups.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "logged_command.h"
#include "refused_heap.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test starts with a fresh document and an empty log. New hands out a command that writes to
// that log; once it is passed to ExecuteCommand the document's side owns it, so the tests never
// delete one.
class Groups : public ::testing::Test {
protected:
    FakeEngineServices services;
    Log log; // outlives the document, whose history logs its commands' ends
    FakeDocument document;
    LoggedCommand* New(const char* name, int16_t id = 16) {
        return new LoggedCommand(name, &log, id);
    }
};

// An empty group must leave no trace: neither an undo entry nor a new state number.
TEST_F(Groups, AGroupWithoutCommandsPushesNothing) {
    const uint32_t state = document.GetCommandStack().GetStateNumber();
    document.BeginCommandGroup(16);
    document.EndCommandGroup(false);
    EXPECT_EQ(document.GetCommandStack().GetStateNumber(), state);
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(1), nullptr);
}

TEST_F(Groups, OneCommandIsPushedItselfUnderTheGroupsName) {
    // Group id 35 replaces the command's own name 2010, while -1 leaves it at 2010. Both rounds
    // use one document, so the second also shows the newer command on top of the first.
    for (int16_t groupId : {int16_t(35), int16_t(-1)}) {
        document.BeginCommandGroup(groupId);
        LoggedCommand* command = New("A", 2010);
        document.ExecuteCommand(command);
        document.EndCommandGroup(false);
        EXPECT_EQ(document.GetCommandStack().GetTopCommand(1), command);
        EXPECT_EQ(command->GetUndoNameId(), groupId == -1 ? 2010 : 35);
    }
}

// Two commands need a list around them to be one entry. The list has no name of its own under -1,
// so it takes 42 from A and ignores B's 43.
TEST_F(Groups, TwoCommandsUnderMinusOneTakeTheFirstName) {
    document.BeginCommandGroup(-1);
    document.ExecuteCommand(New("A", 42));
    document.ExecuteCommand(New("B", 43));
    document.EndCommandGroup(false);
    VqCommand* top = document.GetCommandStack().GetTopCommand(1);
    ASSERT_NE(dynamic_cast<VqCommandList*>(top), nullptr);
    EXPECT_EQ(top->GetUndoNameId(), 42);
}

TEST_F(Groups, AbandonUndoesInReverseOrder) {
    document.BeginCommandGroup(16);
    document.ExecuteCommand(New("A"));
    document.ExecuteCommand(New("B"));
    document.ExecuteCommand(New("C"));
    // Drops the entries from doing the commands, so that the comparison below sees the abandoning
    // alone.
    log.clear();
    document.EndCommandGroup(true);
    // Undo runs from the last command to the first, because a later one may build on what an
    // earlier one did. The commands are destroyed only after all three undos, in the order they
    // were added.
    EXPECT_EQ(log, (Log{"C.Undo", "B.Undo", "A.Undo", "A.~", "B.~", "C.~"}));
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(1), nullptr);
}

TEST_F(Groups, NestedGroupsGiveOneEntry) {
    document.BeginCommandGroup(16);
    document.ExecuteCommand(New("A"));
    document.BeginCommandGroup(35);
    document.ExecuteCommand(New("B"));
    document.EndCommandGroup(false);
    // Ending the inner group pushes nothing, as the outer one is still open; B just waits there
    // with A.
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(1), nullptr);
    document.ExecuteCommand(New("C"));
    document.EndCommandGroup(false);
    auto* list = dynamic_cast<VqCommandList*>(document.GetCommandStack().GetTopCommand(1));
    ASSERT_NE(list, nullptr);
    // A, B and C sit side by side in one list: the inner group adds no list of its own.
    EXPECT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(document.GetCommandStack().UndoStack().GetCount(), 1u);
}

TEST_F(Groups, AThrowingCommandIsDestroyedAndTheHistoryReset) {
    document.ExecuteCommand(New("A"));
    // Starts from the saved state, so that IsModified at the end can only come from the failed
    // command.
    document.MarkSaved();
    EXPECT_FALSE(document.IsModified());
    LoggedCommand* bad = New("Bad");
    bad->throwOnDo = true;
    // ExecuteCommand keeps the exception to itself; the caller learns of the failure only from the
    // state of the document.
    EXPECT_NO_THROW(document.ExecuteCommand(bad));
    // The bad command is gone, and with the reset history the one done before it.
    EXPECT_EQ(log, (Log{"A.Do", "A.OnStacked", "Bad.Do", "Bad.~", "A.~"}));
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(1), nullptr);
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(2), nullptr);
    EXPECT_TRUE(document.IsModified());
}

TEST(CommandList, FixUndoNameOnAnEmptyListRaises) {
    VqCommandList list(-1);
    // Under -1 the name has to come from a first command, and an empty list has none.
    EXPECT_THROW(list.FixUndoName(), VqException);
    EXPECT_THROW(list.GetFirstCommand(true), VqException);
    EXPECT_EQ(list.GetLastCommand(false), nullptr);
}

TEST(CommandList, DoRecomputesTheTotalAfterEachDo) {
    Log log;
    VqCommandList list(16);
    auto* a = new LoggedCommand("A", &log);
    auto* b = new LoggedCommand("B", &log);
    a->grow = 100;
    list.AddCommand(a);
    list.AddCommand(b);
    // Each command counts 16, so two make 32. A grows by 100 while it is done, which gives 116 +
    // 16 = 132 only if the total is worked out again after Do.
    EXPECT_EQ(list.GetSize(), 32u);
    list.Do();
    EXPECT_EQ(list.GetSize(), 132u);
    list.Undo();
    // Undo does not shrink A, so the total stays at 132.
    EXPECT_EQ(list.GetSize(), 132u);
    // Removing hands the command back to the caller, hence the delete at the end. The total drops
    // by A's grown size: 132 - 116 = 16.
    EXPECT_EQ(list.RemoveCommand(a), a);
    EXPECT_EQ(list.GetSize(), 16u);
    delete a;
}

// The list owns a command from the call on: one it has no room for is destroyed, not leaked.
TEST(CommandList, ACommandTheListCannotHoldIsDestroyed) {
    Log log;
    log.reserve(64); // the destructor's entry asks for no memory
    VqCommandList list(16);
    size_t refusals = 0;
    // Each round has a larger n, and the loop ends with the first n that AddCommand does not
    // reach. Commands added in earlier rounds stay in the list, so it keeps growing meanwhile.
    for (size_t n = 1;; ++n) {
        const uint32_t before = list.GetCount();
        const size_t logged = log.size();
        // Made outside the refusing run, so that a refusal can only hit memory that AddCommand
        // itself asks for.
        auto* command = new LoggedCommand("C", &log);
        const RefusedRun run = RunRefusing(n, [&] { list.AddCommand(command); });
        if (run.outOfMemory) {
            ++refusals;
            EXPECT_EQ(list.GetCount(), before) << n;
            // Exactly one new entry means the command was destroyed once. The assertion must stop
            // the test here, since back() needs an entry to read.
            ASSERT_EQ(log.size(), logged + 1) << n;
            EXPECT_EQ(log.back(), "C.~") << n;
        } else {
            EXPECT_EQ(list.GetCount(), before + 1) << n;
            EXPECT_TRUE(list.Contains(command)) << n;
        }
        if (!run.reached)
            break;
    }
    // Without this the test would pass even if no round had ever refused any memory.
    EXPECT_GT(refusals, 0u);
}

} // namespace
