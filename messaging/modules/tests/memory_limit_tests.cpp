// Every export of the core library and of the modules when memory runs out: the n-th heap
// allocation of the library's own bookkeeping, or the n-th guarded block, fails. Each call
// answers its failure value or does its work, nothing escapes, and closing leaves no
// registration, live block or damaged guard behind.
#include "fixture.h"

#include <functional>

namespace {

using namespace nmx;
using qim::SnacBuilder;

// Clearing unhandled marks the message as taken. The 7 differs from the 0 that a message without a
// receiver answers, so the script can tell whether the registration took hold.
uint32_t Taker(OMCallRecord* call, uint32_t, uint32_t, void*) {
    call->unhandled = 0;
    return 7;
}

// Calls each core export that allocates and notes the ones whose answer does not match the
// state they leave.
std::vector<std::string> CoreScript() {
    // Faults are collected instead of asserted, because the caller runs the script once per
    // failing allocation and adds the allocation's number to the message.
    std::vector<std::string> wrong;
    auto check = [&](bool ok, const char* what) {
        if (!ok)
            wrong.push_back(what);
    };
    // The answer must agree with the real state, and the send results below follow from it: 7 if
    // registered, 0 if not. Unregistering is tried in both cases.
    uint32_t registered = OMRegister(50, 1, Taker);
    check(registered == VcTestIsRegistered(50, 1), "OMRegister");
    check(OMSendMessage(50, 1, 1, 0, nullptr) == (registered ? 7u : 0u), "OMSendMessage");
    uint32_t word = 0;
    check(OMSendMessageByRef(50, 1, 1, 4, &word) == (registered ? 7u : 0u), "OMSendMessageByRef");
    OMUnregister(50, 1, Taker);
    check(!VcTestIsRegistered(50, 1), "OMUnregister");

    void* block = RealMemAlloc(40);
    check(block == nullptr || VcTestBlockRoom(block, nullptr), "RealMemAlloc");
    if (block != nullptr)
        std::memset(block, 1, 40);
    // If the first allocation failed, this is a reallocation of null and acts as a new block,
    // whose byte 39 is expected to be 0. Otherwise byte 39 is the last of the 40 bytes set to 1
    // and must have been carried over.
    void* bigger = RealMemRealloc(block, 80);
    if (bigger != nullptr) {
        check(static_cast<uint8_t*>(bigger)[39] == (block != nullptr ? 1 : 0), "RealMemRealloc");
        // Only a successful reallocation replaces the pointer. After a failed one the old block is
        // still valid and is the one freed below.
        block = bigger;
    }
    RealMemFree(block);
    char* copy = o_strdup("some text");
    check(copy == nullptr || std::strcmp(copy, "some text") == 0, "o_strdup");
    RealMemFree(copy);

    ListNode* list = nullptr;
    List_Init(&list);
    void* item = RealMemAlloc(8);
    // The list owns the item only once List_Add succeeds. After a failure the script must free it,
    // or it would show up as a live block.
    uint32_t added = item != nullptr ? List_Add(&list, item) : 0;
    if (!added)
        RealMemFree(item);
    check(List_GetCount(&list) == added, "List_Add");
    List_DestroyAllItems(&list);

    uint32_t stored = ProfSetLong(0, "Limits", "Key", 42);
    // Expecting 0 after a failed store holds only if no 42 is left from an earlier run, so each
    // run needs a fresh start.
    check(ProfGetLong(0, "Limits", "Key") == (stored ? 42 : 0), "ProfSetLong");
    uint32_t texts = VcTestDebugCount();
    DebugMsg("text %d", 1);
    DebugBox("box %s", "b");
    // Running out of memory may lose a text, so fewer than two is accepted, but more is not.
    check(VcTestDebugCount() - texts <= 2, "DebugMsg");
    return wrong;
}

// The heap part raises n until a run no longer reaches the n-th allocation. The block part takes
// its count from one undisturbed run and then fails each block in turn.
TEST(MemoryLimit, CoreExportsAnswerTheirFailureValues) {
    uint32_t n = 1;
    for (;; ++n) {
        VcTestReset();
        uint32_t live = VcTestLiveBlocks();
        VcTestFailHeap(n);
        auto wrong = CoreScript();
        // A count of 0 means the failure was used up. It has to be read before the next line
        // disarms it.
        bool failed = VcTestHeapFailPending() == 0;
        VcTestFailHeap(0);
        // wrong.front() is evaluated only when the expectation fails, that is, when the list is
        // not empty.
        EXPECT_TRUE(wrong.empty()) << "heap allocation " << n << ": " << wrong.front();
        EXPECT_EQ(live, VcTestLiveBlocks()) << "heap allocation " << n;
        EXPECT_EQ(0u, VcTestGuardFaults()) << "heap allocation " << n;
        if (!failed)
            break;
    }
    // The last n is the one that did not fire, so more than 5 means at least five allocations were
    // failed.
    EXPECT_GT(n, 5u) << "the script reaches the library's heap";
    VcTestReset();
    uint32_t before = VcTestAllocations();
    ASSERT_TRUE(CoreScript().empty());
    uint32_t blocks = VcTestAllocations() - before;
    // Up to the failing block a run repeats the undisturbed one, so every number from 1 to blocks
    // is reached.
    for (uint32_t fail = 1; fail <= blocks; ++fail) {
        VcTestReset();
        uint32_t live = VcTestLiveBlocks();
        VcTestFailAllocation(fail);
        auto wrong = CoreScript();
        EXPECT_TRUE(wrong.empty()) << "block " << fail << ": " << wrong.front();
        EXPECT_EQ(live, VcTestLiveBlocks()) << "block " << fail;
    }
    VcTestReset();
}

// run may not count on any earlier call having worked, as any of them can be the one that fails.
// The scripts therefore ignore the answers.
struct ModuleScript {
    const char* module;
    std::function<void(qim::TestHost&)> run; // requests, events and SNACs through the exports
};

std::vector<ModuleScript> ModuleScripts() {
    return {
        {"buddymod.dll",
         [](qim::TestHost& host) {
             host.Connection(kConnectionOnline);
             host.Event(3, kEventAvailable);
             auto names = qimtest::NameList({"Ann", "Bob", "Cy"});
             host.Request(kIdBuddyList, 1, static_cast<uint32_t>(names.size()), names.data());
             host.Request(kIdBuddyList, 4, 0, nullptr);
             host.Inject(SnacBuilder(3, 11).NickWithInfo("Ann").NickWithInfo("Bob").bytes());
             host.Notify9(kUsersRecheck);
             host.Inject(SnacBuilder(3, 12).NickWithInfo("Ann").bytes());
             auto list = qimtest::NameListOfCount(10);
             host.Request(kIdBuddyList, 6, static_cast<uint32_t>(list.size()), list.data());
             host.Inject(SnacBuilder(3, 1).U16(21).bytes());
             host.Request(kIdBuddyList, 3, 0, nullptr);
             host.Connection(kConnectionOffline);
         }},
        {"msgmod.dll",
         [](qim::TestHost& host) {
             host.Event(4, kEventAvailable);
             host.Inject(SnacBuilder(4, 5).U16(5).bytes());
             ChannelParams params{};
             params.channel = 3;
             // The record holds the address of params, so params must stay in scope during the
             // request. Channel 3 registered here is the one the send uses and the last request of
             // the script names.
             RegisterRequest reg{&params, 0, "entry", 0};
             host.Request(kIdMessage, 10, sizeof reg, &reg);
             const uint8_t cookie[8] = {1, 2, 3, 4, 5, 6, 7, 8};
             SendMessageRequest send{};
             send.cookie = cookie;
             send.channel = 3;
             send.nickname = "Ann";
             // Two bytes, the text without its terminator.
             send.messageLength = 2;
             send.data = reinterpret_cast<const uint8_t*>("hi");
             host.Request(kIdMessage, 7, sizeof send, &send);
             host.Inject(SnacBuilder(4, 7, 9)
                             .Bytes({1, 2, 3, 4, 5, 6, 7, 8})
                             .U16(2)
                             .NickWithInfo("Ann")
                             .Tlv(5, "hello")
                             .bytes());
             host.Inject(SnacBuilder(4, 1, 5).U16(4).bytes());
             uint16_t channel = 3;
             host.Request(kIdMessage, 11, 2, &channel);
         }},
        {"locmod.dll",
         [](qim::TestHost& host) {
             host.Event(2, kEventAvailable);
             std::string profile = "my profile";
             // Points into profile, which has to live until the request below returns.
             SetInfoRequest set{reinterpret_cast<const uint8_t*>(profile.data()),
                                static_cast<uint16_t>(profile.size()), "away"};
             host.Request(kIdLocate, 2, sizeof set, &set);
             GetInfoRequest get{7, "Bob", 1};
             host.Request(kIdLocate, 3, sizeof get, &get);
             host.Inject(SnacBuilder(2, 6, 7).NickWithInfo("Bob").Tlv(1, "t").Tlv(2, "d").bytes());
             host.Inject(SnacBuilder(2, 1, 6).U16(5).bytes());
         }},
    };
}

// Runs a module's script with the failure that arm sets up once the host stands, checks that
// closing left nothing behind, and answers what spent says of the failure (then disarmed).
bool RunFailing(const ModuleScript& m, const std::function<void()>& arm,
                const std::function<bool()>& spent, const std::string& label) {
    // The host is built before arm runs, so its own allocations do not use up the count. Unload is
    // called even if Load failed, and must then also leave only the host's own registrations.
    qim::TestHost host;
    uint32_t live = VcTestLiveBlocks();
    arm();
    if (host.Load(m.module) == 1)
        m.run(host);
    host.Unload();
    // Asked before the two calls below disarm the failure, which would change the answer.
    bool happened = spent();
    VcTestFailHeap(0);
    VcTestFailAllocation(0);
    EXPECT_EQ(qim::TestHost::kRegistrations, VcTestRegistrations()) << label;
    EXPECT_EQ(live, VcTestLiveBlocks()) << label;
    EXPECT_EQ(0u, VcTestGuardFaults()) << label;
    return happened;
}

TEST(MemoryLimit, ModuleExportsAndHandlersFailCleanlyAtEveryAllocation) {
    for (const auto& m : ModuleScripts()) {
        uint32_t n = 1;
        // n grows as long as the failure fires; the first run that finishes with it still pending
        // has passed every heap allocation of the script.
        while (RunFailing(
            m, [n] { VcTestFailHeap(n); }, [] { return VcTestHeapFailPending() == 0; },
            std::string(m.module) + " heap " + std::to_string(n)))
            ++n;
        EXPECT_GT(n, 3u) << m.module;

        uint32_t blocks = 0;
        {
            qim::TestHost host;
            // Counted from after the host is built, just where RunFailing arms the failure, so the
            // block numbers of both agree. The scope ends this host before the failing runs create
            // theirs.
            uint32_t before = VcTestAllocations();
            ASSERT_EQ(1u, host.Load(m.module));
            m.run(host);
            host.Unload();
            blocks = VcTestAllocations() - before;
        }
        EXPECT_GT(blocks, 0u) << m.module;
        // The number of blocks is known here, so the spent callback is a constant and the answer
        // is not used.
        for (uint32_t fail = 1; fail <= blocks; ++fail)
            RunFailing(
                m, [fail] { VcTestFailAllocation(fail); }, [] { return true; },
                std::string(m.module) + " block " + std::to_string(fail));
    }
}

} // namespace
