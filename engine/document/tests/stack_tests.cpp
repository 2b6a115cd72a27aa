// Command stacks: pushes, undo and redo, limits and trimming, state numbers and the pool.
#include "logged_command.h"
#include "vq_command_stack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class Stacks : public ::testing::Test {
protected:
    Log log;
    std::unique_ptr<VqCommandStack> stack = std::make_unique<VqCommandStack>();
    // Commands write to the log when they are destroyed, so the stack has to go while the log
    // still exists.
    ~Stacks() override { stack.reset(); }

    // The stack owns the command from here on and may destroy it during the push, as it does with
    // a count limit of 0. The returned pointer is usable only while the command is still on a
    // stack.
    LoggedCommand* Push(const char* name, uint32_t size = 16) {
        auto* command = new LoggedCommand(name, &log);
        command->size = size;
        stack->Push(command);
        EXPECT_EQ(stack->CheckInvariants(), nullptr);
        return command;
    }
    // Searches the whole log for the entry a command writes on destruction, such as "A.~";
    // clearing the log forgets earlier ones.
    bool Gone(const char* name) const {
        return std::find(log.begin(), log.end(), std::string(name) + ".~") != log.end();
    }
    // u commands on the undo stack and r on the redo stack, named U1.. and R1.. (oldest first).
    void Fill(uint32_t u, uint32_t r, uint32_t size = 16) {
        // Redo names are pushed from the highest number down, since undoing reverses them. Fill(2,
        // 2) pushes U1, U2, R2, R1; two undos move R1 and then R2, leaving R2 on top of the redo
        // stack. The log is cleared at the end so that a test sees only its own events.
        std::vector<std::string> names;
        for (uint32_t i = 0; i < u + r; ++i)
            names.push_back(i < u ? "U" + std::to_string(i + 1) : "R" + std::to_string(u + r - i));
        for (const std::string& name : names)
            Push(name.c_str(), size);
        for (uint32_t i = 0; i < r; ++i)
            stack->Undo();
        log.clear();
    }
};

TEST_F(Stacks, CountLimitOneKeepsOnlyTheNewest) {
    stack->UndoStack().countLimit = 1;
    Push("A");
    Push("B");
    Push("C");
    EXPECT_TRUE(Gone("A") && Gone("B"));
    EXPECT_EQ(stack->UndoStack().GetCount(), 1u);
    // The undo moves C to the redo stack. The push of D then makes that redo history unreachable,
    // so C is destroyed even though the count limit was set on the undo stack only.
    stack->Undo();
    EXPECT_EQ(stack->RedoStack().GetCount(), 1u);
    Push("D");
    EXPECT_TRUE(Gone("C"));
    EXPECT_EQ(stack->RedoStack().GetCount(), 0u);
}

TEST_F(Stacks, CountLimitZeroDestroysAtOnceWithoutOnStacked) {
    stack->UndoStack().countLimit = 0;
    Push("A");
    EXPECT_EQ(log, (Log{"A.~"}));
    EXPECT_THROW(stack->Undo(), VqCommandStackException);
}

// A size limit spares the top command: Big stays with 500 against a limit of 100. After Small the
// total is 516, Big is no longer on top and goes, and 16 remain.
TEST_F(Stacks, AnOversizedTopStaysUntilANewerOneComes) {
    stack->UndoStack().sizeLimit = 100;
    Push("Big", 500);
    EXPECT_EQ(stack->UndoStack().GetCount(), 1u);
    EXPECT_EQ(log, (Log{"Big.OnStacked"}));
    Push("Small", 16);
    EXPECT_TRUE(Gone("Big"));
    EXPECT_EQ(stack->UndoStack().GetTotalSize(), 16u);
}

// Undo commands are dropped first, and redo commands only once none are left. With 1 undo, 3 redo
// and a limit of 2, two have to go: the single undo command and one redo command.
TEST_F(Stacks, CombinedCountLimitTakesTheUndoHistoryFirst) {
    struct Case {
        uint32_t undo, redo, limit, undoLeft, redoLeft;
    };
    for (const Case& c : {Case{2, 2, 3, 1, 2}, Case{3, 1, 2, 1, 1}, Case{1, 3, 2, 0, 2}}) {
        stack = std::make_unique<VqCommandStack>();
        Fill(c.undo, c.redo);
        stack->TrimByCount(c.limit, VqCommandStack::kBoth);
        EXPECT_EQ(stack->UndoStack().GetCount(), c.undoLeft) << c.undo << c.redo << c.limit;
        EXPECT_EQ(stack->RedoStack().GetCount(), c.redoLeft) << c.undo << c.redo << c.limit;
        EXPECT_EQ(stack->CheckInvariants(), nullptr);
    }
}

TEST_F(Stacks, TrimmingTables) {
    struct Case {
        int32_t kind;
        bool bySize;
        uint32_t undo, redo, limit, undoLeft, redoLeft;
    };
    // Kind 1 trims undo, 2 trims redo and 3 trims both against one combined limit. Commands have
    // size 16, so a limit of 40 keeps two (32), as three would need 48. In the last row 5 commands
    // make 80 against 32: the one undo command stays as the top of its stack, and redo shrinks to
    // one, giving 16 + 16. Trimming by count has no such exception and can empty a stack.
    const Case cases[] = {
        {1, false, 4, 2, 2, 2, 2},
        {2, false, 4, 3, 1, 4, 1},
        {3, false, 4, 3, 5, 2, 3},
        {3, false, 2, 5, 4, 0, 4},
        {1, true, 4, 2, 40, 2, 2},
        {2, true, 4, 3, 20, 4, 1},
        // A size limit keeps the top of each stack.
        {1, true, 4, 0, 1, 1, 0},
        {3, true, 4, 3, 80, 2, 3},
        {3, true, 1, 4, 32, 1, 1},
    };
    for (const Case& c : cases) {
        stack = std::make_unique<VqCommandStack>();
        Fill(c.undo, c.redo);
        if (c.bySize)
            stack->TrimBySize(c.limit, c.kind);
        else
            stack->TrimByCount(c.limit, c.kind);
        const std::string what =
            std::to_string(c.kind) + (c.bySize ? " size " : " count ") + std::to_string(c.limit);
        EXPECT_EQ(stack->UndoStack().GetCount(), c.undoLeft) << what;
        EXPECT_EQ(stack->RedoStack().GetCount(), c.redoLeft) << what;
        EXPECT_EQ(stack->CheckInvariants(), nullptr) << what;
    }
}

// The number names a point in the history, not a count of steps: undo returns to the earlier value
// and redo to the later one. Comparing it with a remembered value therefore tells whether anything
// has changed. Clear keeps the number, while Reset has to give a different one.
TEST_F(Stacks, StateNumberFollowsTheHistory) {
    EXPECT_EQ(stack->GetStateNumber(), 0u);
    Push("A");
    const uint32_t afterA = stack->GetStateNumber();
    EXPECT_NE(afterA, 0u);
    Push("B");
    const uint32_t afterB = stack->GetStateNumber();
    EXPECT_NE(afterB, afterA);
    stack->Undo();
    EXPECT_EQ(stack->GetStateNumber(), afterA);
    stack->Redo();
    EXPECT_EQ(stack->GetStateNumber(), afterB);
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(stack->GetStateNumber(), 0u); // back at the start: not modified
    stack->Redo();
    stack->Redo();
    stack->Clear(3);
    EXPECT_EQ(stack->GetStateNumber(), afterB); // emptying keeps the state
    stack->Reset();
    EXPECT_NE(stack->GetStateNumber(), afterB);
    const uint32_t afterReset = stack->GetStateNumber();
    stack->UndoStack().countLimit = 0;
    Push("C");
    EXPECT_NE(stack->GetStateNumber(), afterReset); // trimmed to empty: C's serial
    EXPECT_EQ(stack->GetChangeCount(), 13);
}

// An undo that is refused must leave things as they were: the command stays on the undo stack, and
// the change count remains 1, from the push alone.
TEST_F(Stacks, NothingToUndoOrRedoRaises) {
    EXPECT_THROW(stack->Undo(), VqCommandStackException);
    EXPECT_THROW(stack->Redo(), VqCommandStackException);
    LoggedCommand* a = Push("A");
    a->canUndo = false;
    EXPECT_THROW(stack->Undo(), VqCommandStackException);
    EXPECT_EQ(stack->UndoStack().GetCount(), 1u);
    EXPECT_EQ(stack->GetChangeCount(), 1);
}

// After a failed undo the remaining history no longer fits, so both stacks are emptied and the
// state number changes. The exception still reaches the caller.
TEST_F(Stacks, ACommandThrowingInUndoResetsTheStack) {
    Push("A");
    LoggedCommand* b = Push("B");
    const uint32_t state = stack->GetStateNumber();
    b->throwOnUndo = true;
    log.clear();
    EXPECT_THROW(stack->Undo(), VqException);
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.~"), 1);
    EXPECT_TRUE(Gone("A"));
    EXPECT_EQ(stack->UndoStack().GetCount() + stack->RedoStack().GetCount(), 0u);
    EXPECT_NE(stack->GetStateNumber(), state);
    // Destroying the stack as well shows that it kept no pointer to B, which would be deleted a
    // second time here.
    stack.reset();
    EXPECT_EQ(std::count(log.begin(), log.end(), "B.~"), 1); // destroyed once
}

// The pool calls return how many commands they destroyed. Three stacks of 4 cut to 2 give 6, and
// the size limit then takes one more from each, giving 3. With stacks[1] removed, a limit of 0
// destroys the last command in the other two only.
TEST_F(Stacks, PoolLimitsReachEveryStack) {
    // Declared before the pool, so the pool, which is given their addresses, is destroyed first.
    VqCommandStack stacks[3];
    VqCommandStackPool pool;
    for (VqCommandStack& s : stacks) {
        pool.Add(&s);
        for (int i = 0; i < 4; ++i)
            s.Push(new LoggedCommand("X", &log));
    }
    EXPECT_EQ(pool.SetCountLimit(2, VqCommandStack::kUndo), 6u);
    for (VqCommandStack& s : stacks)
        EXPECT_EQ(s.UndoStack().GetCount(), 2u);
    EXPECT_EQ(pool.SetSizeLimit(16, VqCommandStack::kUndo), 3u);
    pool.Remove(&stacks[1]);
    EXPECT_EQ(pool.SetCountLimit(0, VqCommandStack::kUndo), 2u);
    EXPECT_EQ(stacks[1].UndoStack().GetCount(), 1u);
    EXPECT_EQ(pool.GetCount(), 2u);
}

} // namespace
