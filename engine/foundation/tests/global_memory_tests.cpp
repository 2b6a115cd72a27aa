/*
 * Tests the wrappers around Windows memory handles, the key state calls and the clipboard helpers.
 * Locks and janitors mostly live in an inner scope, and Windows is asked for the block's lock
 * count or size once the scope has ended, so the effect of the destructor is what gets checked.
 * The key test replaces the system calls with a fake through a seam. The clipboard tests check a
 * block's contents and who frees a block that is refused.
 */
#include "vq_clipboard_block.h"
#include "vq_exception.h"
#include "vq_global_memory.h"
#include "vq_handle_janitor.h"
#include "vq_handle_lock.h"
#include "vq_key_state.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// The lock count sits in the low byte that GMEM_LOCKCOUNT selects. GMEM_INVALID_HANDLE lies
// outside that byte, so a freed handle reads as 0 as well and a zero alone does not show that the
// block still exists.
UINT LockCount(HGLOBAL h) {
    return GlobalFlags(h) & GMEM_LOCKCOUNT;
}

TEST(HandleLock, LocksUnlocksAndDetaches) {
    HGLOBAL h = static_cast<HGLOBAL>(AllocGlobalMemory(64, GMEM_MOVEABLE | GMEM_ZEROINIT));
    {
        // The second argument picks the kind of handle: 1 for a global block, and 0 for the local
        // one further down.
        VqHandleLock lock(h, 1);
        lock.Unlock(); // never locked: nothing
        EXPECT_EQ(LockCount(h), 0u);
        char* p = static_cast<char*>(lock.Lock());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(lock.Pointer(), p);
        EXPECT_EQ(LockCount(h), 1u);
        std::strcpy(p, "kept");
    } // the destructor unlocks
    EXPECT_EQ(LockCount(h), 0u);
    {
        VqHandleLock lock(h, 1);
        EXPECT_STREQ(static_cast<char*>(lock.Lock()), "kept");
        // Detach gives up the lock without undoing it. The count therefore stays at 1 after the
        // scope, and the test has to call GlobalUnlock itself.
        EXPECT_EQ(lock.Detach(), h);
        EXPECT_EQ(lock.Pointer(), nullptr);
    } // detached: nothing unlocked
    EXPECT_EQ(LockCount(h), 1u);
    GlobalUnlock(h);
    GlobalFree(h);

    HLOCAL local = LocalAlloc(LMEM_MOVEABLE, 16);
    {
        VqHandleLock lock(local, 0);
        EXPECT_NE(lock.Lock(), nullptr);
        EXPECT_EQ(LocalFlags(local) & LMEM_LOCKCOUNT, 1u);
    }
    EXPECT_EQ(LocalFlags(local) & LMEM_LOCKCOUNT, 0u);
    LocalFree(local);
}

TEST(HandleLock, AHandleThatCannotBeLockedRaisesAndStaysUnlocked) {
    VqHandleLock lock(nullptr, 1);
    EXPECT_THROW(lock.Lock(), VqException);
    // With no pointer kept after the failed Lock, the destructor has no lock to undo.
    EXPECT_EQ(lock.Pointer(), nullptr);
}

TEST(HandleJanitor, ABlockLockedTwiceIsUnlockedTwiceAndFreed) {
    HGLOBAL h = static_cast<HGLOBAL>(AllocGlobalMemory(100, GMEM_MOVEABLE | GMEM_DDESHARE));
    EXPECT_GE(GetGlobalMemorySize(h), 100u);
    ASSERT_NE(GlobalLock(h), nullptr);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(LockCount(h), 2u);
    { VqHandleJanitor janitor(h); }
    // Size 0 is how these tests recognise a freed handle, while a live block reports at least the
    // size asked for.
    EXPECT_EQ(GetGlobalMemorySize(h), 0u);
}

TEST(HandleJanitor, ReleasedOrEmptyJanitorsFreeNothing) {
    HGLOBAL h = static_cast<HGLOBAL>(AllocGlobalMemory(32, GMEM_MOVEABLE));
    {
        VqHandleJanitor janitor(h);
        EXPECT_EQ(janitor.Release(), h);
    }
    EXPECT_GE(GetGlobalMemorySize(h), 32u);

    // Given the address of a variable, the janitor looks at its value when it frees, not when it
    // is made. Null at that moment means nothing to do, and a handle stored later is still found.
    void* variable = nullptr;
    {
        VqHandleJanitor janitor(&variable); // still null when the scope ends
    }
    {
        VqHandleJanitor janitor(&variable);
        variable = h; // filled after the janitor was made
        janitor.FreeHandle();
        EXPECT_EQ(variable, nullptr);
    }
    EXPECT_EQ(GetGlobalMemorySize(h), 0u);

    void* kept = AllocGlobalMemory(8, GMEM_MOVEABLE);
    void* slot = kept;
    {
        VqHandleJanitor janitor(&slot);
        EXPECT_EQ(janitor.Release(), kept);
    }
    EXPECT_EQ(slot, kept); // the caller's variable is left as it is
    EXPECT_GE(GetGlobalMemorySize(kept), 8u);
    GlobalFree(kept);
}

TEST(HandleJanitor, ADiscardedBlockRaisesOnlyWhenNoOtherFlagIsSet) {
    // A moveable block discarded by hand has only the discarded flag in the second byte and
    // raises (it stays guarded); a discardable one also has its discardable flag and is freed.
    for (UINT flags : {UINT(GMEM_MOVEABLE), UINT(GMEM_MOVEABLE | GMEM_DISCARDABLE)}) {
        HGLOBAL h = GlobalAlloc(flags, 64);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(GlobalDiscard(h), h);
        // GMEM_DISCARDED is 0x4000, so it shows as 0x40 in this byte. A discardable block has a
        // further bit set beside it and does not compare equal to 0x40.
        UINT byte = (GlobalFlags(h) >> 8) & 0xFF;
        ASSERT_NE(byte & 0x40, 0u) << "flags " << GlobalFlags(h);
        EXPECT_EQ(byte == 0x40, flags == GMEM_MOVEABLE) << "flags " << GlobalFlags(h);
        void* variable = h;
        VqHandleJanitor janitor(&variable);
        if (byte == 0x40) {
            EXPECT_THROW(janitor.FreeHandle(), VqException);
            EXPECT_EQ(variable, h);
            variable = nullptr; // the destructor then has nothing to do
            GlobalFree(h);
        } else {
            janitor.FreeHandle();
            EXPECT_EQ(variable, nullptr);
        }
    }
}

TEST(HandleJanitor, AFailingFreeRaisesWithTheVariableCleared) {
    HGLOBAL h = static_cast<HGLOBAL>(AllocGlobalMemory(16, GMEM_MOVEABLE));
    ASSERT_EQ(GlobalFree(h), nullptr);
    void* variable = h; // stale: the free fails
    VqHandleJanitor janitor(&variable);
    EXPECT_THROW(janitor.FreeHandle(), VqMemoryException);
    // The variable is cleared although the free raised, so the destructor finds null and does not
    // try the stale handle again.
    EXPECT_EQ(variable, nullptr);
}

TEST(GlobalMemory, AnImpossibleBlockRaisesWithItsSize) {
    const size_t huge = SIZE_MAX / 2;
    try {
        HGLOBAL h = static_cast<HGLOBAL>(AllocGlobalMemory(huge, GMEM_MOVEABLE));
        GlobalFree(h);
        FAIL() << "the block was allocated";
    } catch (const VqAllocationException& e) {
        EXPECT_EQ(e.size, huge);
        EXPECT_NE(e.code, 0);
    }
}

// The state is static because the seam holds plain function pointers, which cannot carry an
// object. VK_SHIFT follows leftDown so that the same cases also drive IsKeyDown.
struct FakeInput {
    static inline bool leftDown, rightDown, swapped;
    static int16_t KeyState(int vk) {
        bool down = (vk == VK_LBUTTON && leftDown) || (vk == VK_RBUTTON && rightDown) ||
                    (vk == VK_SHIFT && leftDown);
        // The high bit means down. Keys that are up answer 1 rather than 0, so code that merely
        // tests for non-zero would report them as pressed.
        return down ? static_cast<int16_t>(0x8001) : 1; // low bit: pressed earlier, not down
    }
    static int Metrics(int index) { return index == SM_SWAPBUTTON && swapped ? 1 : 0; }
};

TEST(KeyState, PrimaryButtonFollowsSwappedButtons) {
    const VqKeyStateSeam seam{&FakeInput::KeyState, &FakeInput::Metrics};
    SetKeyStateSeam(&seam);
    struct Case {
        bool swapped, left, right;
        int want;
    };
    // With swapped buttons the right one is primary: swapped with only the left down wants 0, and
    // swapped with only the right down wants 1.
    const Case cases[] = {{false, true, false, 1}, {false, false, true, 0},  {true, true, false, 0},
                          {true, false, true, 1},  {false, false, false, 0}, {true, true, true, 1}};
    for (const Case& c : cases) {
        FakeInput::swapped = c.swapped;
        FakeInput::leftDown = c.left;
        FakeInput::rightDown = c.right;
        EXPECT_EQ(IsPrimaryMouseButtonDown(), c.want) << c.swapped << c.left << c.right;
        EXPECT_EQ(IsKeyDown(VK_SHIFT), c.left ? 1 : 0);
    }
    // Puts the real calls back, so later tests do not see the fake.
    SetKeyStateSeam(nullptr);
    // Or-ing with 1 gives 1 for both 0 and 1, so the check accepts either state of the key but no
    // other value.
    EXPECT_EQ(IsKeyDown(0x7FFF) | 1, 1); // the real call answers for any key without failing
}

TEST(ClipboardBlock, HoldsACopyOfTheBytesAndTheZeroAskedFor) {
    const struct {
        std::string bytes;
        bool terminated;
        size_t size; // the bytes the block must hold at least
    } cases[] = {
        {"", false, 1},
        {"", true, 1},
        {"abc", false, 3},
        {"abc", true, 4},
        {std::string(5000, 'x'), true, 5001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        HGLOBAL block =
            static_cast<HGLOBAL>(NewClipboardBlock(c.bytes.data(), c.bytes.size(), c.terminated));
        ASSERT_NE(block, nullptr);
        // GlobalSize may round up, so only a lower bound can be checked. Even empty input without
        // a zero must give a block of at least one byte.
        EXPECT_GE(GlobalSize(block), c.size);
        EXPECT_EQ(LockCount(block), 0u);
        const char* at = static_cast<const char*>(GlobalLock(block));
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(std::string(at, c.bytes.size()), c.bytes);
        if (c.terminated) {
            EXPECT_EQ(at[c.bytes.size()], 0);
        }
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

// Without the clipboard open, SetClipboardData refuses: the data is freed, not leaked, and the
// refusal is raised.
TEST(ClipboardBlock, ARefusedHandOverFreesTheDataAndRaises) {
    HGLOBAL block = static_cast<HGLOBAL>(NewClipboardBlock("abc", 3));
    try {
        PutOnClipboard(CF_TEXT, block);
        ADD_FAILURE() << "no exception";
    } catch (const VqErrorException& e) {
        EXPECT_EQ(e.code, -1);
    }
    // The invalid flag shows that PutOnClipboard freed the block before raising, so a caller must
    // not free it again.
    EXPECT_EQ(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));

    EXPECT_THROW(PutBytesOnClipboard(CF_TEXT, "abc", 3, true), VqErrorException);
}

} // namespace
