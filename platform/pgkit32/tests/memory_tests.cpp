/*
 * Exercises the reference-based memory layer and the way text objects rest on it. Blocks are
 * reached by locking a reference and released by unlocking it, and a disposed reference must fail
 * quietly even after its slot is used again. Text objects answer to the same calls, and a lock on
 * their text holds off edits. The byte counter in the memory globals ties the tests together: it
 * must return to its starting value after disposal and stay under a set limit when allocation
 * fails.
 */
#include "kit_test_util.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kittest;

namespace {

class MemoryTest : public KitTest {};

TEST_F(MemoryTest, LocksNestAndRecordsPastTheCountAreNull) {
    // Three records of 16 bytes make 48 bytes, and the block's size is counted in records: 3.
    KitRef block = pgAllocateNewRef(&mem, 16, 3, 0, 1);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(GetMemorySize(block), 3);
    uint8_t* a = static_cast<uint8_t*>(UseMemory(block));
    uint8_t* b = static_cast<uint8_t*>(UseMemory(block));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(a[i], 0) << "records start zeroed";
    // Record 2 starts at 2 * 16 = 32 bytes. Valid indices are 0 to 2, and an index outside them
    // gives null.
    EXPECT_EQ(UseMemoryRecord(block, 2, -1, 0), a + 32);
    EXPECT_EQ(UseMemoryRecord(block, 3, -1, 0), nullptr);
    EXPECT_EQ(UseMemoryRecord(block, -1, -1, 0), nullptr);
    // Three unlocks match the two UseMemory calls and the one record call that succeeded; the two
    // that gave null took no lock.
    UnuseMemory(block);
    UnuseMemory(block);
    UnuseMemory(block);
    DisposeMemory(block);
}

TEST_F(MemoryTest, StaleReferencesAreRejected) {
    KitRef block = pgAllocateNewRef(&mem, 4, 2, 0, 1);
    DisposeMemory(block);
    EXPECT_EQ(UseMemory(block), nullptr);
    EXPECT_EQ(GetMemorySize(block), 0);
    KitRef again = pgAllocateNewRef(&mem, 4, 2, 0, 1); // reuses the slot
    // The new reference differs from the old one, or the stale copy would silently reach the new
    // block.
    EXPECT_NE(again, block);
    EXPECT_EQ(UseMemory(block), nullptr);
    EXPECT_NE(UseMemory(again), nullptr);
    UnuseMemory(again);
    DisposeMemory(again);

    KitRef obj = NewText("abc");
    pgDispose(obj);
    EXPECT_EQ(UseMemory(obj), nullptr);
    EXPECT_EQ(pgTextSize(obj), 0);
    EXPECT_EQ(pgInsert(obj, "x", 1, -1, 2, 0, 0), 0);
    EXPECT_EQ(globals.lastError, 0) << "a stale object has no globals to report to";
    EXPECT_EQ(UseMemory(0), nullptr);
    EXPECT_EQ(UseMemory(0x7FFFFFFF), nullptr);
}

TEST_F(MemoryTest, ObjectsGiveTheirHeadAndLockedTextRefusesEdits) {
    KitRef obj = NewText("hello");
    KitObjectHead* head = static_cast<KitObjectHead*>(UseMemory(obj));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->self, obj);
    // The head is live memory of the object, so it may be written only between the lock and the
    // unlock.
    head->userItem = 1234;
    UnuseMemory(obj);
    // The last argument asks for the block with its text locked; the lock is given back through
    // block->text further down.
    text_block* block = pgFindTextBlock(obj, 2, nullptr, 0, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->start, 0);
    EXPECT_EQ(block->end, 5);
    EXPECT_EQ(pgInsert(obj, "x", 1, 0, 2, 0, 0), 0);
    EXPECT_EQ(globals.lastError, KIT_ERR_LOCKED);
    EXPECT_EQ(pgDelete(obj, nullptr, 0), 0);
    EXPECT_EQ(Text(obj), "hello");
    UnuseMemory(block->text);
    EXPECT_NE(pgInsert(obj, "x", 1, 0, 2, 0, 0), 0);
    EXPECT_EQ(Text(obj), "xhello");
    // The block pointer from before the insertion is used again here, so its address must hold
    // across an edit.
    const KitMarker* end = static_cast<const KitMarker*>(UseMemoryRecord(block->markers, 0, -1, 0));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->flags & KIT_MARKER_END, unsigned(KIT_MARKER_END));
    UnuseMemory(block->markers);
}

TEST_F(MemoryTest, EveryByteComesBackExactly) {
    // Taken as a baseline because the fixture may already hold memory of its own.
    size_t start = mem.allocatedBytes;
    KitRef obj = NewText("alpha beta\rgamma delta\repsilon");
    SetBold(obj, 2, 9);
    SetJustification(obj, 12, 13, 2);
    KitRef undo = pgPrepareUndo(obj, KIT_UNDO_TYPING, nullptr);
    pgSetSelection(obj, 5, 5, 0, 0);
    TypeKeys(obj, "xyz\x08");
    // The cut below overwrites this reference, so the final balance also needs a copy of a bare
    // caret to leave nothing allocated.
    KitRef scrap = pgCopy(obj, nullptr);
    pgSetSelection(obj, 0, 4, 0, 0);
    scrap = pgCut(obj, nullptr, 1, 0);
    pgPaste(obj, scrap, 3, 0, 0);
    KitRef text = pgCopyText(obj, nullptr, 0);
    EXPECT_GT(mem.allocatedBytes, start);
    DisposeMemory(text);
    pgDispose(scrap);
    pgDisposeUndo(undo);
    pgDispose(obj);
    EXPECT_EQ(mem.allocatedBytes, start);
    EXPECT_EQ(mem.liveObjects, 0);
    EXPECT_EQ(mem.liveUndo, 0);
}

TEST(MemoryLimit, AllocationAndUndoFailUnderFourKilobytes) {
    KitMemGlobals small{};
    KitGlobals g{};
    pgMemStartup(&small, 4096);
    pgInit(&g, &small);
    KitRef obj = pgNew(&g, 0, 0, 0, 0, 0);
    ASSERT_NE(obj, 0u) << small.allocatedBytes;
    EXPECT_NE(pgInsert(obj, "some text", 9, -1, 2, 0, 0), 0);
    // 16 * 300 = 4800 bytes exceed the whole limit of 4096, so this fails however little is in
    // use.
    EXPECT_EQ(pgAllocateNewRef(&small, 16, 300, 0, 1), 0u);
    EXPECT_EQ(small.lastError, KIT_ERR_MEMORY);
    std::vector<KitRef> fill;
    // Takes small blocks until one is refused, so that the edits below find next to nothing free.
    for (KitRef b; (b = pgAllocateNewRef(&small, 32, 1, 0, 1)) != 0;)
        fill.push_back(b);
    EXPECT_LE(small.allocatedBytes, 4096u);
    // Edits that cannot get memory fail and leave the object as it was.
    std::string big(3000, 'z');
    EXPECT_EQ(pgInsert(obj, big.data(), 3000, 2, 2, 0, 0), 0);
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    for (int i = 0; i < 32; ++i)
        s.styles[i] = m.styles[i] = 1;
    // Styling every second character would split the text into many runs, which needs memory.
    // Whether a call succeeds or not, the object must stay valid.
    for (int i = 0; i < 9; i += 2) {
        select_pair r{i, i + 1};
        pgSetStyleInfo(obj, &r, &s, &m, 0);
    }
    EXPECT_TRUE(Valid(obj));
    EXPECT_EQ(Text(obj), "some text");
    // Cleared so that the error checked next comes from pgPrepareUndo and not from the edits
    // before it.
    g.lastError = 0;
    EXPECT_EQ(pgPrepareUndo(obj, KIT_UNDO_CUT, nullptr), 0u);
    EXPECT_EQ(g.lastError, KIT_ERR_MEMORY);
    EXPECT_EQ(pgPrepareUndo(obj, KIT_UNDO_FORMAT, nullptr), 0u);
    for (KitRef b : fill)
        DisposeMemory(b);
    KitRef undo = pgPrepareUndo(obj, KIT_UNDO_CUT, nullptr);
    EXPECT_NE(undo, 0u);
    pgDisposeUndo(undo);
    // The object is not disposed first, so the zero count at the end requires shutdown to release
    // it.
    pgShutdown(&g);
    pgMemShutdown(&small);
    EXPECT_EQ(small.allocatedBytes, 0u);
}

} // namespace
