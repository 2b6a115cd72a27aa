// Session contexts and atom tables through the support library's routing: call kinds, the
// context list, closing and allocation failure.
#include "kezcore.h"
#include "session_context.h"
#include "tag_memory.h"
#include "test_support.h"
#include "tool_module.h"
#include "tool_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kezcore_test;

namespace {

// Atoms 1 to 7 of this set get handlers in SetUp; 8, 9 and 300 are used by the tests as numbers
// without one.
constexpr uint16_t kSet = 70;

// The handlers cast each context to this type, which holds only because SetUp passes
// sizeof(TestContext) to SetContextSize before the first atom. Blocks arrive zero-filled, so calls
// counts from 0.
struct TestContext : SessionContext {
    uint32_t calls;
    char own[100];
};

// One recorded handler call. The constructor defaults let a case list name just the fields it
// expects, as in {"value", 0x616263}. The data field keeps the pointer alone, so it is good for
// comparing addresses and not for reading bytes after the call.
struct Seen {
    Seen(std::string name = "", uint32_t v = 0, std::string t = "")
        : handler(std::move(name)), value(v), text(std::move(t)) {}
    std::string handler;
    uint32_t value;
    std::string text;
    bool nullText = false;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
    uint16_t atom = 0;
    uint32_t sid = 0;
};
// Handlers and callbacks are plain functions with no argument for a test object, so they report
// through these globals. SetUp resets them before each test.
std::vector<Seen> g_seen;
std::vector<uint32_t> g_created;
std::vector<uint32_t> g_closed;
// What Note puts into the context: 0 leaves the result as the dispatcher set it, and a negative
// status leaves the status. A status of 0 can therefore be forced, a result of 0 cannot.
intptr_t g_setResult = 0;
int32_t g_setStatus = -1;

// Shared end of the recording handlers: it stamps the SID, stores the record, counts the call in
// the context itself and then applies the forced result and status. The count lives in the context
// so that a test can tell a reused context from a new one.
void Note(SessionContext* context, Seen seen) {
    seen.sid = context->sid;
    g_seen.push_back(seen);
    static_cast<TestContext*>(context)->calls++;
    if (g_setResult != 0)
        context->result = g_setResult;
    if (g_setStatus >= 0)
        context->status = g_setStatus;
}

void OnOne(SessionContext* c) {
    Note(c, {"context"});
}
void OnTwo(SessionContext* c, uint32_t v) {
    Note(c, {"value", v});
}
void OnThree(SessionContext* c, uint32_t v) {
    Note(c, {"signed", v});
}
void OnFour(SessionContext* c, const char* t) {
    Seen seen{"text"};
    // Kept apart from the text, because a null pointer and an empty string would both be recorded
    // as "".
    seen.nullText = t == nullptr;
    if (t != nullptr)
        seen.text = t;
    Note(c, seen);
}
void OnFive(SessionContext* c, uint32_t v) {
    Note(c, {"flag", v});
}
void OnSix(SessionContext* c, const uint8_t* d, uint16_t l) {
    Seen seen{"data"};
    seen.data = d;
    seen.length = l;
    Note(c, seen);
}
void OnDefault(SessionContext* c, uint16_t atom, const uint8_t* d, uint16_t l) {
    Seen seen{"default"};
    seen.atom = atom;
    seen.data = d;
    seen.length = l;
    Note(c, seen);
}
void Created(SessionContext* c) {
    g_created.push_back(c->sid);
}
void Closed(SessionContext* c) {
    g_closed.push_back(c->sid);
}

// Closes its own context in the middle of its call.
void ClosesItself(SessionContext* c) {
    int32_t status = 0;
    // The broadcast carries the SID as its last argument, and it closes the context while the
    // dispatcher is still inside this handler.
    kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 1, &status, 0, c->sid);
    // Written after the context was closed: the block has to stay allocated until the dispatcher
    // has read the result. AHandlerMayCloseItsOwnContext expects this 5 back.
    c->result = 5;
}

// One atom for each call kind, numbered like the kind, plus atom 7. OnValue defaults to kind 2, so
// atom 3 passes its kind explicitly.
const AtomEntry kEntries[] = {
    OnContext(1, OnOne),        OnValue(2, OnTwo), OnValue(3, OnThree, ATOM_CALL_VALUE_SIGNED),
    OnText(4, OnFour),          OnFlag(5, OnFive), OnData(6, OnSix),
    OnContext(7, ClosesItself), kAtomListEnd};

// Sends one atom through the library's router as the service would, and answers the routed result.
// The length is cast to a signed type, so a caller can pass static_cast<size_t>(-1) to deliver a
// length of -1.
intptr_t Atom(uint16_t set, uint16_t atom, uint32_t sid, const void* data, size_t length,
              int32_t* status, intptr_t defaultResult = 777, uint32_t object = 0) {
    AtomArgs args = {0,
                     reinterpret_cast<intptr_t>(data),
                     static_cast<intptr_t>(length),
                     static_cast<intptr_t>(sid),
                     static_cast<intptr_t>(object),
                     defaultResult};
    // The struct is handed over as an array of six intptr_t, so the order of its initializers is
    // the order of the arguments.
    return SendToolMessageV(TOOL_KIND_ATOM, set, atom, status, 6,
                            reinterpret_cast<const intptr_t*>(&args));
}

// Uses RemoveIf as a visitor: the predicate counts the matching owners and returns false each
// time, so no registration is removed.
size_t KernelRegistrations() {
    size_t count = 0;
    kezcore::Router().RemoveIf([&](const kezcore::ToolRouter::Registration& reg) {
        count += reg.owner == kKernelOwner ? 1 : 0;
        return false;
    });
    return count;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartLibraryOnce();
        // This number comes back in the log: the closing reports are expected as "REPORT 76 1
        // ...".
        record_.diagWord = 76;
        SetToolPointers(nullptr, &record_);
        g_seen.clear();
        g_created.clear();
        g_closed.clear();
        g_setResult = 0;
        g_setStatus = -1;
        // Has to come before the first atom of a test, since a context is allocated at this size
        // when its SID is first seen.
        SetContextSize(sizeof(TestContext), Created, Closed);
        ASSERT_TRUE(RegisterAtomTable(kSet, kEntries, nullptr));
    }
    // Checks after each test that no context, registration or damaged block remains.
    // CloseAllContexts must accept having nothing to close, as the shutdown test has already
    // closed everything. The record is withdrawn last because the closing reports carry its
    // diagWord.
    void TearDown() override {
        CloseAllContexts();
        EXPECT_EQ(LiveSessionContexts(), 0u);
        EXPECT_EQ(KernelRegistrations(), 0u);
        EXPECT_TRUE(kezcore::CheckTagMemory());
        SetToolPointers(nullptr, nullptr);
    }
    ToolRecord record_ = {};
};

TEST_F(SessionTest, EachCallKindGetsItsArgumentsAtEveryLength) {
    const uint8_t data[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    struct Case {
        uint16_t atom;
        size_t length;
        Seen expected;
    };
    // Lengths 0, 3 and 6 lie on both sides of the four-byte limit of a value. With "abcdef",
    // length 3 gives 'a', 'b', 'c' = 0x616263, and length 6 stops after four bytes at 0x61626364.
    const Case cases[] = {
        {1, 0, {"context"}},
        {1, 3, {"context"}},
        {1, 6, {"context"}},
        {2, 0, {"value", 0}},
        {2, 3, {"value", 0x616263}},
        {2, 6, {"value", 0x61626364}},
        {3, 0, {"signed", 0}},
        {3, 3, {"signed", 0x616263}},
        {3, 6, {"signed", 0x61626364}},
        {4, 0, {"text"}},
        {4, 3, {"text", 0, "abc"}},
        {4, 6, {"text", 0, "abcdef"}},
        {5, 0, {"flag", 0}},
        {5, 3, {"flag", 1}},
        {5, 6, {"flag", 1}},
        {6, 0, {"data"}},
        {6, 3, {"data"}},
        {6, 6, {"data"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.atom) + " length " + std::to_string(c.length));
        g_seen.clear();
        int32_t status = -1;
        // No handler sets a result or status here, so the preset values come back: the default
        // result 777 and status 1. All 18 calls share SID 1001 and thus one context.
        EXPECT_EQ(Atom(kSet, c.atom, 1001, c.length != 0 ? data : nullptr, c.length, &status), 777);
        EXPECT_EQ(status, 1);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].handler, c.expected.handler);
        EXPECT_EQ(g_seen[0].value, c.expected.value);
        EXPECT_EQ(g_seen[0].text, c.expected.text);
        EXPECT_EQ(g_seen[0].nullText, c.atom == 4 && c.length == 0);
        if (c.atom == 6) {
            EXPECT_EQ(g_seen[0].length, c.length);
            // Kind 6 gets the caller's own pointer, unlike kind 4, which gets a copy.
            EXPECT_EQ(g_seen[0].data, c.length != 0 ? data : nullptr);
        }
    }
    // A zero value is no flag.
    const uint8_t zeros[] = {0, 0, 0};
    g_seen.clear();
    int32_t status = 0;
    Atom(kSet, 5, 1001, zeros, 3, &status);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].value, 0u);
}

TEST_F(SessionTest, UnterminatedTextIsReadWithinItsLength) {
    // There is no terminator anywhere; a read beyond the given length of 5 would show up as
    // "helloX".
    const char bytes[] = {'h', 'e', 'l', 'l', 'o', 'X', 'Y', 'Z'};
    int32_t status = 0;
    Atom(kSet, 4, 1002, bytes, 5, &status);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].text, "hello");
}

TEST_F(SessionTest, AtomsWithoutAHandlerGoToTheDefaultHandlerOrAreNotTaken) {
    int32_t status = -1;
    // Atom 9 fits the table but has no entry, and 300 is above the last storable atom, 255. Both
    // reach the dispatcher, which hands back the default result with status 0.
    EXPECT_EQ(Atom(kSet, 9, 1003, "xy", 2, &status, 31), 31);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Atom(kSet, 300, 1003, "xy", 2, &status, 32), 32);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(g_seen.empty());
    // The default result 33 is only returned by a dispatcher, and set 71 has none, so the router
    // answers 0.
    EXPECT_EQ(Atom(71, 1, 1003, nullptr, 0, &status, 33), 0); // no table: not even routed
    EXPECT_EQ(status, 0);

    // A null list adds no entries; the call only installs the default handler in the table that
    // SetUp made.
    ASSERT_TRUE(RegisterAtomTable(kSet, nullptr, OnDefault));
    const char data[] = "xyz";
    g_setResult = 4242;
    g_setStatus = 2;
    EXPECT_EQ(Atom(kSet, 9, 1003, data, 3, &status, 31), 4242);
    EXPECT_EQ(status, 2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].handler, "default");
    EXPECT_EQ(g_seen[0].atom, 9);
    EXPECT_EQ(g_seen[0].data, reinterpret_cast<const uint8_t*>(data));
    EXPECT_EQ(g_seen[0].length, 3);
    EXPECT_EQ(g_seen[0].sid, 1003u);
}

TEST_F(SessionTest, ASidKeepsItsContextWhichMovesToTheFront) {
    int32_t status = 0;
    Atom(kSet, 1, 11, nullptr, 0, &status, 0, 0x55);
    Atom(kSet, 1, 12, nullptr, 0, &status);
    auto* first = static_cast<TestContext*>(FindSessionContext(11));
    ASSERT_NE(first, nullptr);
    std::strcpy(first->own, "left by a handler");
    // Checked before SID 11 is called again, because that call passes object 0 and the field is
    // copied from each call.
    EXPECT_EQ(first->objectId, 0x55u);
    EXPECT_NE(first->previous, nullptr); // 12 is in front
    Atom(kSet, 1, 11, nullptr, 0, &status);
    EXPECT_EQ(FindSessionContext(11), first);
    EXPECT_EQ(first->previous, nullptr);
    // A count of 2 together with the kept text shows that the second call got the same block, not
    // a fresh zero-filled one.
    EXPECT_EQ(first->calls, 2u);
    EXPECT_STREQ(first->own, "left by a handler");
    EXPECT_EQ(first->atomSet, kSet);
    EXPECT_EQ(first->atomNumber, 1);
    EXPECT_EQ(first->data, nullptr); // only valid during the call
    // The creation callback ran once per SID, although 11 was called twice.
    EXPECT_EQ(g_created, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(LiveSessionContexts(), 2u);
}

TEST_F(SessionTest, BroadcastOneClosesOnlyItsSid) {
    int32_t status = 0;
    for (uint32_t sid : {21, 22, 23})
        Atom(kSet, 1, sid, nullptr, 0, &status);
    kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 1, &status, 0, 22);
    // The broadcast is acted on but left unhandled: status held 1 from the last atom and is now 0.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_closed, std::vector<uint32_t>{22});
    EXPECT_EQ(FindSessionContext(22), nullptr);
    EXPECT_NE(FindSessionContext(21), nullptr);
    EXPECT_NE(FindSessionContext(23), nullptr);
    // A second broadcast for a SID already closed finds no context and calls no callback.
    kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 1, &status, 0, 22);
    EXPECT_EQ(g_closed.size(), 1u);
}

TEST_F(SessionTest, ANegativeLengthIsNoDataAndAThrowingHandlerIsNotTaken) {
    int32_t status = 0;
    // Atom turns this into a length of -1. The handler still runs, with length 0.
    Atom(kSet, 6, 61, "abc", static_cast<size_t>(-1), &status);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].length, 0);
    status = -1;
    EXPECT_EQ(Atom(kSet, 8, 61, nullptr, 0, &status, 17), 17);
    EXPECT_EQ(status, 0);
    EXPECT_NE(FindSessionContext(61), nullptr);
}

TEST_F(SessionTest, AHandlerMayCloseItsOwnContext) {
    int32_t status = 0;
    EXPECT_EQ(Atom(kSet, 7, 31, nullptr, 0, &status), 5);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(FindSessionContext(31), nullptr);
    EXPECT_EQ(g_closed, std::vector<uint32_t>{31});
}

TEST_F(SessionTest, ShutdownAndToolEndCloseEverythingOnce) {
    // Each round registers again, so the second also shows that tables and dispatchers can be set
    // up anew after a complete close.
    for (bool byBroadcast : {true, false}) {
        SCOPED_TRACE(byBroadcast);
        ASSERT_TRUE(RegisterAtomTable(kSet, kEntries, nullptr));
        ASSERT_TRUE(RegisterAtomTable(26, kEntries, nullptr));
        // Three are the dispatchers of sets 70 and 26 and the one broadcast handler they share.
        // Registering set 70 again adds none.
        EXPECT_EQ(KernelRegistrations(), 3u);
        g_closed.clear();
        int32_t status = 0;
        for (uint32_t sid : {41, 42})
            Atom(kSet, 1, sid, nullptr, 0, &status);
        Atom(26, 1, 43, nullptr, 0, &status);
        // Taken just before closing, so that only the lines written by the close are counted.
        const size_t mark = LogLineCount();
        if (byBroadcast)
            kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 45, &status);
        else
            CloseAllContexts();
        const auto lines = LogLinesSince(mark, "REPORT 76 1 Force closing context for SID ");
        EXPECT_EQ(lines.size(), 3u);
        for (uint32_t sid : {41, 42, 43}) {
            const std::string line =
                "REPORT 76 1 Force closing context for SID " + std::to_string(sid);
            // Exactly one line for each SID, in whatever order the contexts are closed.
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        }
        EXPECT_EQ(g_closed.size(), 3u);
        EXPECT_EQ(LiveSessionContexts(), 0u);
        EXPECT_EQ(LiveAtomTables(), 0u);
        EXPECT_EQ(KernelRegistrations(), 0u);
        // The answer is 0 and not the default 9, so the dispatcher itself is gone, not merely its
        // handlers.
        EXPECT_EQ(Atom(kSet, 1, 41, nullptr, 0, &status, 9), 0);
        EXPECT_EQ(status, 0);
    }
}

// Allocation hooks: false refuses the block. Each refuses a single tag, so the library's other
// allocations go on working.
bool FailTables(const char* tag, size_t) {
    return std::strcmp(tag, "KERATT") != 0;
}
bool FailContexts(const char* tag, size_t) {
    return std::strcmp(tag, "KERCON") != 0;
}

TEST_F(SessionTest, AllocationFailuresLeaveNothingBehind) {
    kezcore::SetTagAllocHook(FailTables);
    EXPECT_EQ(RegisterAtomTable(80, kEntries, nullptr), 0);
    kezcore::SetTagAllocHook(nullptr);
    // The one table left is that of set 70 from SetUp.
    EXPECT_EQ(LiveAtomTables(), 1u);
    EXPECT_EQ(KernelRegistrations(), 2u); // set 70 and the broadcast handler

    kezcore::SetTagAllocHook(FailContexts);
    int32_t status = -1;
    // Without a context no handler can run, so the call ends like an atom without a handler:
    // default result 12, status 0.
    EXPECT_EQ(Atom(kSet, 1, 51, nullptr, 0, &status, 12), 12);
    // Cleared before the checks, as the hook stays in force until it is replaced.
    kezcore::SetTagAllocHook(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LiveSessionContexts(), 0u);
}

} // namespace
