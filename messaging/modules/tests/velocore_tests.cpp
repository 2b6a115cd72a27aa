// The core library stand-in: SNAC cursor, nicknames, guarded memory, lists and dispatch.
#include "fixture.h"

#include <cstring>

namespace {

TEST(Velocore, PutsAndGetsStopWhenOutOfRoom) {
    struct Case {
        const char* name;
        uint32_t capacity;
        bool ok;
        const char* hex;
    };
    // A header is 10 bytes: family, subtype, flags and a 4-byte id, all big-endian. With room for
    // 9, nothing at all is written, so the bytes transferred stay 0 and the text is empty.
    const Case cases[] = {
        {"header fits", 10, true, "00 03 00 04 00 05 11 22 33 44"},
        {"header one short", 9, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> memory(c.capacity);
        SNACBuffer b;
        ASSERT_TRUE(SNACOpen(&b, c.capacity, memory.data()));
        EXPECT_EQ(c.ok, SNACPutHeader(&b, 3, 4, 5, 0x11223344) != 0) << c.name;
        memory.resize(SNACBytesTransferred(&b));
        EXPECT_EQ(c.hex, qimtest::Hex(memory)) << c.name;
    }
    uint8_t memory[8];
    SNACBuffer b;
    SNACOpen(&b, sizeof memory, memory);
    // The buffer has 8 bytes. The word and the long take 6, the next long does not fit in the
    // remaining 2, and the byte and the one-byte block then fill them. A put that fails leaves the
    // position alone, so smaller ones still succeed after it.
    EXPECT_TRUE(SNACPutWord(&b, 0x0102));
    EXPECT_TRUE(SNACPutLong(&b, 0x03040506));
    EXPECT_FALSE(SNACPutLong(&b, 1)); // 2 left
    EXPECT_TRUE(SNACPutByte(&b, 7));
    EXPECT_FALSE(SNACPutString(&b, "ab")); // needs 4, 1 left
    EXPECT_TRUE(SNACPutBlock(&b, 1, "z"));
    EXPECT_EQ(0u, SNACBytesRemaining(&b));
    EXPECT_EQ("01 02 03 04 05 06 07 7A", qimtest::Hex({memory, memory + 8}));

    // Opening the buffer again moves the position back to the start and keeps the contents, so the
    // bytes just written are read here. After the word, skipping 5 of the 6 remaining bytes leads
    // to the final 0x7A.
    SNACOpen(&b, sizeof memory, memory);
    uint16_t w = 0;
    uint8_t byte = 0;
    EXPECT_TRUE(SNACGetWord(&b, &w));
    EXPECT_EQ(0x0102, w);
    EXPECT_FALSE(SNACSkipBytes(&b, 7));
    EXPECT_EQ(6u, SNACBytesRemaining(&b)); // a failed get consumes nothing
    EXPECT_TRUE(SNACSkipBytes(&b, 5));
    EXPECT_TRUE(SNACGetByte(&b, &byte));
    EXPECT_EQ(0x7A, byte);
    EXPECT_FALSE(SNACGetByte(&b, &byte));
}

TEST(Velocore, NicknamesOnTheWire) {
    auto bytes = qim::SnacBuilder(1, 1).Nick("Bob").NickWithInfo("Ann", 0x10, 0xEE).bytes();
    SNACBuffer b;
    SNACOpen(&b, static_cast<uint32_t>(bytes.size()), bytes.data());
    // The builder puts a 10-byte header in front, and the nicknames start after it.
    SNACSkipBytes(&b, 10);
    // This holds 32 characters and the terminating zero.
    char nick[33];
    ASSERT_TRUE(GetSNACNickname(&b, nick));
    EXPECT_STREQ("Bob", nick);
    nmx::NickInfo info;
    ASSERT_TRUE(GetSNACNickWithInfo(&b, &info));
    EXPECT_STREQ("Ann", info.nickname);
    EXPECT_EQ(0x10, info.head[2]);
    EXPECT_EQ(0xEE, info.head[21]);
    EXPECT_EQ(0u, SNACBytesRemaining(&b));

    // All 300 bytes after the length are present, so a stated length of 200 is refused for being
    // too long and not for missing data. A refusal consumes nothing, not even the length byte.
    for (uint8_t length : {0, 33, 200}) {
        std::vector<uint8_t> raw(1 + 300, 'a');
        raw[0] = length;
        SNACOpen(&b, static_cast<uint32_t>(raw.size()), raw.data());
        EXPECT_FALSE(GetSNACNickname(&b, nick)) << int(length);
        EXPECT_EQ(0u, SNACBytesTransferred(&b));
    }
}

TEST(Velocore, NicknameRules) {
    struct Case {
        const char* a;
        const char* b;
        bool validA;
        bool same;
    };
    // Comparison ignores case and blanks, so "Bo b" equals "BOB", and a name of blanks equals the
    // empty one although neither is valid. A tab is not ignored and makes a name invalid. The two
    // long names have 32 and 33 characters, on either side of the limit.
    const Case cases[] = {
        {"Bob", "bob", true, true},
        {"Bo b", "BOB", true, true},
        {"Bob", "Bobby", true, false},
        {"   ", "", false, true},
        {"", "x", false, false},
        {"tab\there", "tabhere", false, false},
        {"abcdefghijabcdefghijabcdefghij12", "x", true, false},
        {"abcdefghijabcdefghijabcdefghij123", "x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.validA, IsValidNickname(c.a) != 0) << c.a;
        EXPECT_EQ(c.same, IsSameNickname(c.a, c.b) != 0) << c.a << " / " << c.b;
    }
    EXPECT_FALSE(IsValidNickname(nullptr));
}

TEST(Velocore, GuardedMemory) {
    uint32_t live = VcTestLiveBlocks();
    uint32_t faults = VcTestGuardFaults();
    auto* p = static_cast<uint8_t*>(RealMemAlloc(16));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(0, p[i]);
    EXPECT_EQ(live + 1, VcTestLiveBlocks());
    uint32_t room = 0;
    // A pointer into the middle of a block works too: 4 bytes into a block of 16 leaves room for
    // 12.
    EXPECT_TRUE(VcTestBlockRoom(p + 4, &room));
    EXPECT_EQ(12u, room);
    p = static_cast<uint8_t*>(RealMemRealloc(p, 32));
    ASSERT_NE(nullptr, p);
    p[16] = 0; // inside the grown block
    p[32] = 1; // one past the end: damages the guard
    // The fault count is made up of guards that are damaged right now and of bad frees so far. The
    // damaged guard adds 1 and the refused free below adds another.
    EXPECT_EQ(faults + 1, VcTestGuardFaults());
    RealMemFree(p); // refused and counted: the guard is damaged
    EXPECT_EQ(live + 1, VcTestLiveBlocks());
    EXPECT_EQ(faults + 2, VcTestGuardFaults());
    // This puts the guard's own value back. The block can then be freed, and only the refused free
    // remains in the count; freeing it a second time adds one more.
    p[32] = 0xFD;
    RealMemFree(p);
    EXPECT_EQ(live, VcTestLiveBlocks());
    EXPECT_EQ(faults + 1, VcTestGuardFaults());
    RealMemFree(p); // twice
    EXPECT_EQ(faults + 2, VcTestGuardFaults());

    // Only the second allocation from here on fails. The first and the string copy after it
    // succeed.
    VcTestFailAllocation(2);
    void* a = RealMemAlloc(1);
    void* b = RealMemAlloc(1);
    void* c = o_strdup("hi");
    EXPECT_NE(nullptr, a);
    EXPECT_EQ(nullptr, b);
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ("hi", static_cast<char*>(c));
    RealMemFree(a);
    RealMemFree(c);
    EXPECT_EQ(live, VcTestLiveBlocks());
    VcTestReset();
}

TEST(Velocore, ListsAppendAndDestroy) {
    uint32_t live = VcTestLiveBlocks();
    // The list pointer starts out as a value other than null, so the test sees that List_Init
    // really clears it.
    ListNode* list = reinterpret_cast<ListNode*>(1);
    ASSERT_TRUE(List_Init(&list));
    EXPECT_EQ(nullptr, list);
    void* items[3];
    for (auto& item : items) {
        item = RealMemAlloc(4);
        ASSERT_TRUE(List_Add(&list, item));
    }
    EXPECT_EQ(3u, List_GetCount(&list));
    EXPECT_EQ(items[0], list->item);
    EXPECT_EQ(items[2], list->next->next->item);
    // Destroying an item frees both its node and the item itself, which is why the live count at
    // the end is back where it began. A second try finds no such entry and answers false.
    EXPECT_TRUE(List_DestroyItem(&list, items[1]));
    EXPECT_FALSE(List_DestroyItem(&list, items[1]));
    EXPECT_EQ(items[2], list->next->item);
    EXPECT_TRUE(List_DestroyAllItems(&list));
    EXPECT_EQ(nullptr, list);
    EXPECT_EQ(live, VcTestLiveBlocks());
}

// The handlers below record here in what order they ran. Each adds its own base number to the
// message, so 103 is Outer with message 3 and 207 is Inner with message 7. g_logged has to be set
// to 0 before a test uses them.
uint32_t g_log[16];
int g_logged = 0;

uint32_t Outer(OMCallRecord* call, uint32_t message, uint32_t, void*) {
    g_log[g_logged++] = 100 + message;
    // Asks something while handling, then unregisters itself mid-dispatch.
    uint32_t inner = OMSendMessage(5, 2, 7, 0, nullptr);
    // The entry being run is removed while the dispatch is still walking the handlers, and the
    // dispatch has to come through this. The outer send still returns this handler's answer, 41 +
    // 1 = 42.
    OMUnregister(5, 1, Outer);
    call->unhandled = 0;
    return inner + 1;
}

uint32_t Inner(OMCallRecord* call, uint32_t message, uint32_t, void*) {
    g_log[g_logged++] = 200 + message;
    // The call record describes the inner send: depth 2 because Outer is still running, and id 2
    // as the target.
    EXPECT_EQ(2u, call->depth);
    EXPECT_EQ(2u, call->id);
    call->unhandled = 0;
    return 41;
}

uint32_t Declines(OMCallRecord* call, uint32_t, uint32_t, void*) {
    g_log[g_logged++] = 300;
    // A handler gets the record marked as unhandled and has to clear the mark to take the message.
    // This one leaves it set, so its 99 is discarded and the next handler is asked.
    EXPECT_EQ(1u, call->unhandled);
    return 99;
}

TEST(Velocore, DispatchNestsAndSurvivesUnregistering) {
    VcTestReset();
    g_logged = 0;
    // Handlers run in the order they were registered, so Declines is asked before Outer.
    // Registering the same function twice under one kind and id is refused.
    ASSERT_TRUE(OMRegister(5, 1, Declines));
    ASSERT_TRUE(OMRegister(5, 1, Outer));
    ASSERT_TRUE(OMRegister(5, 2, Inner));
    EXPECT_FALSE(OMRegister(5, 2, Inner));
    EXPECT_EQ(42u, OMSendMessage(5, 1, 3, 0, nullptr));
    EXPECT_EQ(0u, VcTestLastUnhandled());
    ASSERT_EQ(3, g_logged);
    EXPECT_EQ(300u, g_log[0]);
    EXPECT_EQ(103u, g_log[1]);
    EXPECT_EQ(207u, g_log[2]);
    // Three were registered and Outer removed itself, which leaves Declines and Inner.
    EXPECT_EQ(2u, VcTestRegistrations());
    EXPECT_EQ(0u, OMSendMessage(5, 1, 3, 0, nullptr)); // only Declines is left
    EXPECT_EQ(1u, VcTestLastUnhandled());
    // The second registration from here fails, and only that one.
    VcTestFailRegister(2);
    EXPECT_TRUE(OMRegister(6, 1, Inner));
    EXPECT_FALSE(OMRegister(6, 2, Inner));
    EXPECT_TRUE(OMRegister(6, 3, Inner));
    VcTestReset();
    EXPECT_EQ(0u, VcTestRegistrations());
}

uint32_t Throws(OMCallRecord*, uint32_t, uint32_t, void*) {
    throw 5;
}

TEST(Velocore, AHandlerThatThrowsEndsItsSendAsNotTaken) {
    VcTestReset();
    ASSERT_TRUE(OMRegister(5, 1, Throws));
    ASSERT_TRUE(OMRegister(5, 1, Declines));
    // The exception does not reach the caller: the send returns 0 and is marked unhandled.
    EXPECT_EQ(0u, OMSendMessage(5, 1, 3, 0, nullptr));
    EXPECT_EQ(1u, VcTestLastUnhandled());
    // The dispatch has ended: an unregistration is swept at once.
    EXPECT_TRUE(OMUnregister(5, 1, Throws));
    // A duplicate would be refused, so this succeeds only if the earlier entry is really gone.
    EXPECT_TRUE(OMRegister(5, 1, Throws));
    EXPECT_EQ(2u, VcTestRegistrations());
    VcTestReset();
}

TEST(Velocore, AWriteIntoAFreedBlockCountsAsAGuardFault) {
    VcTestReset();
    auto* p = static_cast<uint8_t*>(RealMemAlloc(24));
    ASSERT_NE(nullptr, p);
    RealMemFree(p);
    // A single correct free counts as no fault, so the one counted below comes from the write
    // alone.
    EXPECT_EQ(0u, VcTestGuardFaults());
    // The freed block is still held back, so this write lands in memory the library owns.
    p[5] = 1;
    EXPECT_EQ(1u, VcTestGuardFaults());
    VcTestReset();
    EXPECT_EQ(0u, VcTestGuardFaults());
}

TEST(Velocore, ProfileAndDebugTexts) {
    VcTestReset();
    // A key that was never set reads as 0, and setting one key leaves others in the same section
    // alone.
    EXPECT_EQ(0, ProfGetLong(0, "Buddy", "MaxBuddies"));
    ProfSetLong(0, "Buddy", "MaxBuddies", 250);
    EXPECT_EQ(250, ProfGetLong(0, "Buddy", "MaxBuddies"));
    EXPECT_EQ(0, ProfGetLong(0, "Buddy", "Other"));
    DebugMsg("a %d %s", 5, "b");
    DebugBox("box");
    // The start value of 7 is neither of the two possible results, so the test sees that the flag
    // is written: 0 for a DebugMsg text, 1 for a DebugBox text.
    uint32_t box = 7;
    ASSERT_EQ(2u, VcTestDebugCount());
    EXPECT_STREQ("a 5 b", VcTestDebugText(0, &box));
    EXPECT_EQ(0u, box);
    EXPECT_STREQ("box", VcTestDebugText(1, &box));
    EXPECT_EQ(1u, box);
    VcTestReset();
}

} // namespace
