// The run's last steps: undo and redo with an undo block, printing that the host's page refuses,
// the document's disposal and the engine's shutdown.
#include "exports_script.h"

#include <cstring>

namespace {

void UndoAndRedo(ExportsScript& s) {
    auto undoName = FO(s, foGetUndoCommand);
    auto redoName = FO(s, foGetRedoCommand);
    const MarginsRecord before = FO(s, foGetMargins)(s.handle);
    const MarginsRecord margins{11, 12, 13, 14};
    ASSERT_EQ(FO(s, foSetMargins)(s.handle, &margins), 0);
    EXPECT_EQ(undoName(s.handle), 47);
    ASSERT_EQ(FO(s, foUndo)(s.handle), 0);
    EXPECT_EQ(FO(s, foGetMargins)(s.handle).left, before.left);
    EXPECT_EQ(redoName(s.handle), 47);
    ASSERT_EQ(FO(s, foRedo)(s.handle), 0);
    EXPECT_EQ(FO(s, foGetMargins)(s.handle).left, 11);
    EXPECT_EQ(redoName(s.handle), 0);

    // Two changes in one block are one step under the block's name.
    ASSERT_EQ(FO(s, foBeginUndoBlock)(s.handle, 16), 0);
    const int32_t size[2] = {410, 310};
    ASSERT_EQ(FO(s, foSetDocumentFormSize)(s.handle, size), 0);
    ASSERT_EQ(FO(s, foSetDocumentBGColor)(s.handle, 0x102030), 0);
    ASSERT_EQ(FO(s, foEndUndoBlock)(s.handle, 0), 0);
    EXPECT_EQ(undoName(s.handle), 16);
    ASSERT_EQ(FO(s, foUndo)(s.handle), 0);
    EXPECT_EQ(undoName(s.handle), 47);
    EXPECT_EQ(FO(s, foGetMargins)(s.handle).left, 11);

    ASSERT_EQ(FO(s, foEmptyUndoBuffer)(s.handle), 0);
    EXPECT_EQ(undoName(s.handle), 0);
    EXPECT_EQ(redoName(s.handle), 0);
    EXPECT_EQ(FO(s, foUndo)(s.handle), 0x8480);
}

void Printing(ExportsScript& s) {
    // The last page below the first: refused with a status record.
    int32_t page[10] = {0, 0, 600, 800};
    ASSERT_EQ(
        FO(s, foPrint)(s.handle, nullptr, reinterpret_cast<const PageRecord*>(page), "doc", 3, 2),
        0x3482);
    uint8_t status[272] = {};
    const uint32_t size = sizeof status;
    std::memcpy(status, &size, 4);
    ASSERT_EQ(FO(s, foGetStatusInfo)(status), 0);
    uint16_t kind = 0;
    int32_t code = 0;
    std::memcpy(&kind, status + 4, 2);
    std::memcpy(&code, status + 268, 4);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(code, -10);
    // The test prefix's profile names no printer.
    EXPECT_EQ(FO(s, foGetDefaultPage)(s.handle, reinterpret_cast<PageRecord*>(page)), 0x8480);
    EXPECT_EQ(FO(s, foCancelPrinting)(s.handle), 0);
}

void DisposalAndShutdown(ExportsScript& s) {
    ASSERT_EQ(FO(s, foDisposeDocument)(&s.handle), 0);
    EXPECT_EQ(s.handle, nullptr);
    EXPECT_EQ(FO(s, foGetWindow)(s.handle), nullptr);
    s.host.reset(); // takes its callback out while the engine runs
    EXPECT_EQ(FO(s, foShutDown)(), 0);
}

} // namespace

std::vector<ExportStep> ClosingSteps() {
    return {
        {"undo, redo and an undo block",
         {"foGetUndoCommand", "foGetRedoCommand", "foUndo", "foRedo", "foBeginUndoBlock",
          "foEndUndoBlock", "foEmptyUndoBuffer"},
         UndoAndRedo},
        {"printing a refused page range",
         {"foPrint", "foGetStatusInfo", "foGetDefaultPage", "foCancelPrinting"},
         Printing},
        {"disposal and shutdown", {"foDisposeDocument", "foShutDown"}, DisposalAndShutdown},
    };
}
