// The undo exports' bodies: refusals while reading only, editing off, inside groups and with an
// empty history, and the undo-name codes the host sees.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "logged_command.h"
#include "undo_exports.h"
#include "vq_command_stack.h"

#include <gtest/gtest.h>

namespace {

constexpr uint16_t kNo = kUndoResultNotApplicable;

// Each row holds an id and the expected code. Ids that the mapping does not list, such as 2012, 16
// and -1, come back unchanged, while 2007 and 2008 become 0.
TEST(UndoNames, MapUndoNameIdTable) {
    const int16_t table[][2] = {{2001, 21},   {2002, 25},   {2003, 24}, {2004, 22}, {2005, 23},
                                {2006, 35},   {2007, 0},    {2008, 0},  {2009, 19}, {2010, 43},
                                {2011, 44},   {2012, 2012}, {2013, 48}, {16, 16},   {-1, -1},
                                {2014, 2014}, {0, 0}};
    for (const auto& row : table)
        EXPECT_EQ(MapUndoNameId(row[0]), row[1]) << row[0];
}

// The log is declared before the document, so it outlives the commands in the document's history
// that write to it.
class UndoExports : public ::testing::Test {
protected:
    FakeEngineServices services;
    Log log;
    FakeDocument document;
    void Execute(int16_t id) { document.ExecuteCommand(new LoggedCommand("C", &log, id)); }
};

// The name queries answer 0 where the steps answer kNo. Emptying a history that is already empty
// counts as success, and a null document is refused like one that cannot be edited.
TEST_F(UndoExports, EmptyHistoryRefusesUndoAndRedo) {
    EXPECT_EQ(GetUndoCommandBody(&document, true), 0);
    EXPECT_EQ(GetRedoCommandBody(&document, true), 0);
    EXPECT_EQ(UndoBody(&document, true), kNo);
    EXPECT_EQ(RedoBody(&document, true), kNo);
    EXPECT_EQ(EmptyUndoBufferBody(&document, true), 0);
    EXPECT_EQ(UndoBody(nullptr, true), kNo);
}

// One command moves between the two stacks and keeps its id, so 2010 reads as 43 on whichever side
// it lies.
TEST_F(UndoExports, UndoAndRedoReportMappedCodes) {
    Execute(2010);
    EXPECT_EQ(GetUndoCommandBody(&document, true), 43);
    EXPECT_EQ(UndoBody(&document, true), 0);
    EXPECT_EQ(GetUndoCommandBody(&document, true), 0);
    EXPECT_EQ(GetRedoCommandBody(&document, true), 43);
    EXPECT_EQ(RedoBody(&document, true), 0);
    EXPECT_EQ(GetUndoCommandBody(&document, true), 43);
}

TEST_F(UndoExports, EveryExportRefusesReadOnlyAndEditingOff) {
    Execute(16);
    // The first round has a writable document with editing off, the second a read-only document
    // with editing on, so each condition has to refuse by itself. The query after the loop still
    // finds code 16, which shows that no refused call touched the history.
    for (int readOnly = 0; readOnly < 2; ++readOnly) {
        document.SetReadOnly(readOnly);
        const bool editState = readOnly != 0; // one of the two forbids editing
        EXPECT_EQ(EmptyUndoBufferBody(&document, editState), kNo);
        EXPECT_EQ(GetUndoCommandBody(&document, editState), 0);
        EXPECT_EQ(GetRedoCommandBody(&document, editState), 0);
        EXPECT_EQ(UndoBody(&document, editState), kNo);
        EXPECT_EQ(RedoBody(&document, editState), kNo);
        EXPECT_EQ(BeginUndoBlockBody(&document, editState, 16), kNo);
        EXPECT_EQ(EndUndoBlockBody(&document, editState, 0), kNo);
    }
    document.SetReadOnly(0);
    EXPECT_EQ(GetUndoCommandBody(&document, true), 16);
}

TEST_F(UndoExports, OpenGroupsBlockTheHistory) {
    Execute(16);
    EXPECT_EQ(BeginUndoBlockBody(&document, true, 35), 0);
    for (int level = 1; level <= 2; ++level) {
        EXPECT_EQ(EmptyUndoBufferBody(&document, true), kNo) << level;
        EXPECT_EQ(GetUndoCommandBody(&document, true), 0) << level;
        EXPECT_EQ(UndoBody(&document, true), kNo) << level;
        EXPECT_EQ(RedoBody(&document, true), kNo) << level;
        EXPECT_EQ(BeginUndoBlockBody(&document, true, 35), kNo) << level;
        // The second level is opened on the document directly, since BeginUndoBlockBody refuses
        // while a group is open.
        if (level == 1)
            document.BeginCommandGroup(35);
    }
    // Level 2: the end refuses and the group stays open.
    EXPECT_EQ(EndUndoBlockBody(&document, true, 0), kNo);
    EXPECT_EQ(document.GetCommandGroupLevel(), 2);
    // Back at level 1 the block can be ended. It then shows in the history under its own code 35,
    // not under the 17 of the command inside it.
    document.EndCommandGroup(false);
    Execute(17);
    EXPECT_EQ(EndUndoBlockBody(&document, true, 0), 0);
    EXPECT_EQ(GetUndoCommandBody(&document, true), 35);
    EXPECT_EQ(EndUndoBlockBody(&document, true, 0), kNo); // none open
}

// Clearing keeps the stack's state number, so the document still matches its saved state although
// the history is gone.
TEST_F(UndoExports, EmptyingKeepsTheModifiedState) {
    Execute(16);
    document.MarkSaved();
    EXPECT_EQ(EmptyUndoBufferBody(&document, true), 0);
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(GetUndoCommandBody(&document, true), 0);
}

// The exception becomes a result code. The throw also resets the stack, so nothing is left to
// undo, and the new state number makes the document count as modified.
TEST_F(UndoExports, AnUndoThatThrowsAnswersTheExceptionCode) {
    auto* command = new LoggedCommand("C", &log, 16);
    command->throwOnUndo = true;
    document.ExecuteCommand(command);
    EXPECT_EQ(UndoBody(&document, true), kUndoResultException);
    EXPECT_EQ(GetUndoCommandBody(&document, true), 0);
    EXPECT_TRUE(document.IsModified());
}

TEST_F(UndoExports, CapacityLimitsEveryOpenDocument) {
    FakeDocument other;
    for (int i = 0; i < 3; ++i) {
        Execute(16);
        other.ExecuteCommand(new LoggedCommand("O", &log, 16));
    }
    // The size limit is the largest 32-bit value, so only the count of 1 trims, taking each
    // history from 3 commands to 1. The last call lifts both limits again, because the pool is
    // shared and would carry them into later tests.
    EXPECT_EQ(SetUndoCapacityBody(0xFFFFFFFF, 1), 0);
    EXPECT_EQ(document.GetCommandStack().UndoStack().GetCount(), 1u);
    EXPECT_EQ(other.GetCommandStack().UndoStack().GetCount(), 1u);
    EXPECT_EQ(SetUndoCapacityBody(0xFFFFFFFF, 0xFFFFFFFF), 0);
}

} // namespace
