// The frame's rules that need no running client: key names and command keys, hooks, the
// command-line texts, display and system rules, and the crash filter.
#include "command_keys.h"
#include "command_line.h"
#include "diagnostics.h"
#include "dispatch_hooks.h"
#include "display_rules.h"
#include "kezcore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the key, hook, text, display and crash functions in process, mostly by running tables of
// cases through them. The code under test keeps global state, so the tests clear command keys,
// hooks and the crash sink around their use. Callbacks handed to that code record into file-level
// vectors, and the tests compare those with the expected calls and their order. One test goes
// beyond tables and drives the hook lists with random edits, checking each step against a simple
// model.
TEST(KeyNames, TableCodesFunctionKeysAndLetters) {
    struct Case {
        uint8_t code;
        const char* name;
        // 0, together with an empty name, means that the code stands for no key.
        uint16_t virtualKey;
    };
    // Function keys run from 0x80 (F1, key 0x70) to 0x8F (F16, key 0x7F). 'a' and 'Z' both give
    // upper-case names and keys. 0x7F and 0x9A lie just outside the special codes and must give
    // nothing.
    const Case cases[] = {
        {0x1B, "Esc", 0x1B},  {0x09, "Tab", 0x09},  {0x0D, "Enter", 0x0D}, {0x20, "Space", 0x20},
        {0x90, "Ins", 0x2D},  {0x91, "Del", 0x2E},  {0x92, "Home", 0x24},  {0x93, "End", 0x23},
        {0x94, "PgUp", 0x21}, {0x95, "PgDn", 0x22}, {0x2E, ".", 0xBE},     {0x08, "Back", 0x08},
        {0x96, "Up", 0x26},   {0x97, "Down", 0x28}, {0x98, "Left", 0x25},  {0x99, "Right", 0x27},
        {0x3D, "=", 0xBB},    {0x80, "F1", 0x70},   {0x8F, "F16", 0x7F},   {'a', "A", 'A'},
        {'Z', "Z", 'Z'},      {'7', "7", '7'},      {0x7F, "", 0},         {0x9A, "", 0},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a code without a name must really write an empty string and not
        // just leave the buffer alone.
        char buffer[16] = "garbage";
        GetKeyName(c.code, buffer);
        EXPECT_STREQ(buffer, c.name) << int(c.code);
        EXPECT_EQ(VirtualKeyOf(c.code), c.virtualKey) << int(c.code);
    }
}

// The simulated keyboard, indexed by virtual key; 0x8000 marks a key as held, as GetKeyState does.
SHORT g_down[256];
SHORT FakeKeyState(int key) {
    return g_down[key & 0xFF];
}

// First and second argument, key set and code, of each message 41 the listener received, in order.
std::vector<std::pair<intptr_t, intptr_t>> g_fired;
int32_t g_takeStatus = 1;
// Plays a tool that reacts to command keys. Other broadcasts leave the status untouched and are
// not recorded.
intptr_t KeyListener(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) == 41) {
        g_fired.emplace_back(args[0], args[1]);
        *status = g_takeStatus;
    }
    return 0;
}

class CommandKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ClearCommandKeys();
        std::fill(std::begin(g_down), std::end(g_down), 0);
        SetKeyStateSource(FakeKeyState);
        g_fired.clear();
        g_takeStatus = 1;
        RegisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, KeyListener, nullptr, 0);
    }
    void TearDown() override {
        // Checked before the clearing below, so it sees the lists as the test left them.
        EXPECT_TRUE(CheckCommandKeys());
        UnregisterToolHandler(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, KeyListener);
        ClearCommandKeys();
        SetKeyStateSource(nullptr);
    }
    // Everything not passed in is zero, the window included. lParam is a parameter so that a test
    // can set bit 29, which Windows sets while Alt is held.
    static MSG KeyDown(UINT virtualKey, UINT message = WM_KEYDOWN, LPARAM lParam = 0) {
        MSG m = {};
        m.message = message;
        m.wParam = virtualKey;
        m.lParam = lParam;
        return m;
    }
};

TEST_F(CommandKeys, SetChoiceFollowsTheKeyStateAndEmptyLists) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, uint8_t>> keys;
        bool ctrl, shift;
        UINT virtualKey;
        // What the listener must record; an empty list also means that IsCommandKey must return
        // false.
        std::vector<std::pair<intptr_t, intptr_t>> fired;
    };
    // Ctrl counts 1 and Shift 2 towards the set number. Ctrl+F5 asks for set 1, finds it empty and
    // falls back to set 0, where 0x84 fires. Ctrl+Shift+X asks for set 3, which holds Y, so there
    // is no fallback and the X in set 1 is not reached. Shift+Left must not fire although set 2
    // lists it, while Shift+A from set 2 does.
    const Case cases[] = {
        {"Ctrl+F5, F5 only in set 0, set 1 empty", {{0, 0x84}}, true, false, VK_F5, {{0, 0x84}}},
        {"Ctrl+Shift+X, set 3 not empty, X only in set 1",
         {{1, 'X'}, {3, 'Y'}},
         true,
         true,
         'X',
         {}},
        {"Shift+Left registered in set 2", {{2, 0x98}}, false, true, VK_LEFT, {}},
        {"Left in set 0", {{0, 0x98}}, false, false, VK_LEFT, {{0, 0x98}}},
        {"Ctrl+Shift+Y in set 3", {{3, 'Y'}}, true, true, 'Y', {{3, 'Y'}}},
        {"Shift+A in set 2", {{2, 'a'}}, false, true, 'A', {{2, 'a'}}},
        {"no lists", {}, true, false, 'A', {}},
        {"Ctrl itself", {{1, 'A'}}, true, false, VK_CONTROL, {}},
    };
    for (const Case& c : cases) {
        // The framework calls SetUp once per test, so each row calls it again to drop the keys,
        // held state and records of the row before.
        SetUp();
        for (const auto& [set, code] : c.keys)
            ASSERT_EQ(RegisterCommandKey(set, code), 1) << c.name;
        g_down[VK_CONTROL] = c.ctrl ? SHORT(0x8000) : 0;
        g_down[VK_SHIFT] = c.shift ? SHORT(0x8000) : 0;
        const bool taken = IsCommandKey(KeyDown(c.virtualKey));
        EXPECT_EQ(g_fired, c.fired) << c.name;
        EXPECT_EQ(taken, !c.fired.empty()) << c.name;
    }
}

TEST_F(CommandKeys, OnlyKeyDownsCountAndOnlyStatusOneTakes) {
    ASSERT_EQ(RegisterCommandKey(0, 0x89), 1); // F10
    EXPECT_TRUE(IsCommandKey(KeyDown(VK_F10, WM_SYSKEYDOWN)));
    // Windows sends F10 alone as WM_SYSKEYDOWN too, so the message cannot tell it from Alt+F10;
    // bit 29 can, and with it set the key must not count.
    EXPECT_FALSE(IsCommandKey(KeyDown(VK_F10, WM_SYSKEYDOWN, 1 << 29)));
    EXPECT_FALSE(IsCommandKey(KeyDown(VK_F10, WM_KEYUP)));
    g_takeStatus = 2;
    EXPECT_FALSE(IsCommandKey(KeyDown(VK_F10)));
}

TEST_F(CommandKeys, ReferenceCountsAndUnknownSets) {
    EXPECT_EQ(RegisterCommandKey(1, 'q'), 1);
    EXPECT_EQ(RegisterCommandKey(1, 'q'), 1);
    // Two registrations make one entry with two references, so the entry survives the first
    // removal and goes with the second; a third finds nothing and returns 0.
    EXPECT_EQ(CommandKeyReferences(1, 'q'), 2);
    EXPECT_EQ(CommandKeyCount(1), 1);
    EXPECT_EQ(UnRegisterCommandKey(1, 'q'), 1);
    EXPECT_EQ(CommandKeyCount(1), 1);
    EXPECT_EQ(UnRegisterCommandKey(1, 'q'), 1);
    EXPECT_EQ(CommandKeyCount(1), 0);
    EXPECT_EQ(UnRegisterCommandKey(1, 'q'), 0);
    // Sets run from 0 to 3, so 4 and -1 are the nearest values outside.
    EXPECT_EQ(RegisterCommandKey(4, 'A'), 0);
    EXPECT_EQ(RegisterCommandKey(-1, 'A'), 0);
    EXPECT_EQ(UnRegisterCommandKey(4, 'A'), 0);
    EXPECT_EQ(RegisterCommandKey(0, 0x7F), 0); // no key
    for (uint8_t code : {'A', 'B', 'C'})
        RegisterCommandKey(2, code);
    // Leaves A and C as neighbours, which the check below must find consistent.
    UnRegisterCommandKey(2, 'B'); // from the middle
    EXPECT_TRUE(CheckCommandKeys());
    EXPECT_EQ(CommandKeyCount(2), 2);
}

std::vector<std::string> g_hookCalls;
int32_t HookA(MSG*);
int32_t HookB(MSG*);
int32_t HookC(MSG*);
// Runs inside each hook, so a case can change the lists in the middle of a walk. Empty means no
// action.
std::function<void(const char*)> g_hookAction;
int32_t g_eatBy = 0; // 1 = A, 2 = B, 3 = C
// The call is recorded before the action runs, so a hook that removes itself still shows up. A
// result of 1 eats the message.
int32_t Run(const char* name, int32_t index) {
    g_hookCalls.push_back(name);
    if (g_hookAction)
        g_hookAction(name);
    return g_eatBy == index ? 1 : 0;
}
int32_t HookA(MSG*) {
    return Run("A", 1);
}
int32_t HookB(MSG*) {
    return Run("B", 2);
}
int32_t HookC(MSG*) {
    return Run("C", 3);
}

TEST(DispatchHooks, NewestFirstEatingAndRemovalDuringAWalk) {
    struct Case {
        const char* name;
        int32_t eatBy;
        std::function<void(const char*)> action;
        std::vector<std::string> preCalls;
        bool eaten;
        std::vector<std::string> postCalls; // post list holds the same three hooks
        int remainingPre;
    };
    // Builds an action that removes hook from list while the hook named by when is running. It
    // captures by value because the action is used after this lambda has returned.
    auto removeIn = [](const char* when, HookList list, DispatchHookProc hook) {
        return [=](const char* name) {
            if (std::string(name) == when)
                RemoveDispatchHook(list, hook);
        };
    };
    // The hooks are added as A, B, C and run newest first, as C, B, A. One removed before its turn
    // is not called: C removing A leaves C, B. Removing the running hook or one already called
    // must not make the walk skip or repeat: when B removes C, A still follows. The last row edits
    // the other list, so the pre list keeps three hooks and the post walk loses B.
    const Case cases[] = {
        {"nothing eats", 0, nullptr, {"C", "B", "A"}, false, {"C", "B", "A"}, 3},
        {"B eats", 2, nullptr, {"C", "B"}, true, {"C", "B", "A"}, 3},
        {"C removes itself",
         0,
         removeIn("C", HookList::Pre, HookC),
         {"C", "B", "A"},
         false,
         {"C", "B", "A"},
         2},
        {"C removes A later in the walk",
         0,
         removeIn("C", HookList::Pre, HookA),
         {"C", "B"},
         false,
         {"C", "B", "A"},
         2},
        {"B removes C already called",
         0,
         removeIn("B", HookList::Pre, HookC),
         {"C", "B", "A"},
         false,
         {"C", "B", "A"},
         2},
        {"pre hook removes a post hook",
         0,
         removeIn("A", HookList::Post, HookB),
         {"C", "B", "A"},
         false,
         {"C", "A"},
         3},
    };
    for (const Case& c : cases) {
        ClearDispatchHooks();
        for (DispatchHookProc hook : {HookA, HookB, HookC}) {
            AddDispatchHook(HookList::Pre, hook);
            AddDispatchHook(HookList::Post, hook);
        }
        // Neither call may change anything: the count stays 3, and A keeps its place as the oldest
        // instead of moving to the front.
        AddDispatchHook(HookList::Pre, HookA); // already listed
        AddDispatchHook(HookList::Pre, nullptr);
        EXPECT_EQ(DispatchHookCount(HookList::Pre), 3) << c.name;
        g_hookCalls.clear();
        g_eatBy = c.eatBy;
        g_hookAction = c.action;
        MSG message = {};
        EXPECT_EQ(RunPreDispatchHooks(&message), c.eaten) << c.name;
        EXPECT_EQ(g_hookCalls, c.preCalls) << c.name;
        EXPECT_TRUE(CheckDispatchHooks()) << c.name;
        g_hookCalls.clear();
        // The action belongs to the pre walk only; left in place, it would edit the lists again
        // during the post walk.
        g_hookAction = nullptr;
        RunPostDispatchHooks(&message);
        EXPECT_EQ(g_hookCalls, c.postCalls) << c.name;
        EXPECT_EQ(DispatchHookCount(HookList::Pre), c.remainingPre) << c.name;
        EXPECT_TRUE(CheckDispatchHooks()) << c.name;
    }
    RemoveDispatchHook(HookList::Pre, HookA);
    RemoveDispatchHook(HookList::Pre, HookA); // absent: nothing
    ClearDispatchHooks();
    g_eatBy = 0;
}

// Random edits and walks over many hooks, against a model: newest first, a walk calls only the
// hooks present at its start minus those removed before their turn, the first eater ends a
// pre-dispatch walk.
constexpr int kModelHooks = 13;
// What one hook does during the coming walk. -1 means no edit because 0 is a valid index; when
// both edits are set, the removal comes first.
struct HookPlan {
    bool eats = false;
    int removes = -1; // hook index removed from the walked list during the call
    int adds = -1;    // hook index added to the walked list during the call
};
HookPlan g_plans[kModelHooks];
// The list being walked. The hooks edit through it, so it must be set before the walk starts.
HookList g_walked;
std::vector<int> g_called;
// Declared ahead because ModelHook calls it, while the array it reads is itself built from
// ModelHook.
DispatchHookProc HookAt(int index);
// A hook receives only the message, so its index has to be part of the function. Each N gives a
// separate function that finds its own plan.
template <int N> int32_t ModelHook(MSG*) {
    g_called.push_back(N);
    const HookPlan& plan = g_plans[N];
    if (plan.removes >= 0)
        RemoveDispatchHook(g_walked, HookAt(plan.removes));
    if (plan.adds >= 0)
        AddDispatchHook(g_walked, HookAt(plan.adds));
    return plan.eats ? 1 : 0;
}
// Expands the indexes 0 to 12 into the matching ModelHook functions, so that a run-time index can
// select one.
template <size_t... I> constexpr auto MakeModelHooks(std::index_sequence<I...>) {
    return std::array<DispatchHookProc, sizeof...(I)>{ModelHook<static_cast<int>(I)>...};
}
const auto kModelHookProcs = MakeModelHooks(std::make_index_sequence<kModelHooks>());
DispatchHookProc HookAt(int index) {
    return kModelHookProcs[static_cast<size_t>(index)];
}

TEST(DispatchHooks, RandomEditsAndWalksFollowTheModel) {
    // A fixed seed repeats the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(5);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<int> model[2]; // newest first
    // The model's rule for adding: a listed hook keeps its place, a new one goes to the front.
    auto add = [](std::vector<int>& list, int hook) {
        if (std::find(list.begin(), list.end(), hook) == list.end())
            list.insert(list.begin(), hook);
    };
    auto remove = [](std::vector<int>& list, int hook) {
        list.erase(std::remove(list.begin(), list.end(), hook), list.end());
    };
    ClearDispatchHooks();
    for (int step = 0; step < 3000; ++step) {
        const int which = pick(2);
        const HookList list = which == 0 ? HookList::Pre : HookList::Post;
        // Values 0 to 3 add, 4 and 5 remove, and 6 to 9 walk, so about four steps in ten are
        // walks.
        const int action = pick(10);
        if (action < 4) {
            const int hook = pick(kModelHooks);
            AddDispatchHook(list, HookAt(hook));
            add(model[which], hook);
        } else if (action < 6) {
            const int hook = pick(kModelHooks);
            RemoveDispatchHook(list, HookAt(hook));
            remove(model[which], hook);
        } else {
            for (HookPlan& plan : g_plans) {
                plan = HookPlan{};
                // Only a pre walk can be ended by a hook, so plans for the post list never eat.
                plan.eats = which == 0 && pick(8) == 0;
                if (pick(4) == 0)
                    plan.removes = pick(kModelHooks);
                if (pick(6) == 0)
                    plan.adds = pick(kModelHooks);
            }
            std::vector<int> expected;
            bool expectEaten = false;
            // A copy, because the loop edits the model itself and a hook added during a walk must
            // wait for the next one.
            const std::vector<int> start = model[which];
            // A removed hook stays out of this walk even if it is added back. With 5, 3, 1 listed,
            // 5 removing 1 and 3 adding it again, only 5 and 3 are called, and 1 then stands first
            // for the next walk.
            std::vector<int> removedInWalk;
            for (int hook : start) {
                if (std::find(removedInWalk.begin(), removedInWalk.end(), hook) !=
                    removedInWalk.end())
                    continue;
                expected.push_back(hook);
                const HookPlan& plan = g_plans[hook];
                // Same order as in ModelHook. If both edits name the same hook, it ends up listed
                // at the front; the other way round it would be gone.
                if (plan.removes >= 0) {
                    remove(model[which], plan.removes);
                    removedInWalk.push_back(plan.removes);
                }
                if (plan.adds >= 0)
                    add(model[which], plan.adds);
                // Comes after the edits, because a hook that eats the message has still carried
                // out its own plan.
                if (plan.eats) {
                    expectEaten = true;
                    break;
                }
            }
            g_walked = list;
            g_called.clear();
            MSG message = {};
            if (list == HookList::Pre) {
                EXPECT_EQ(RunPreDispatchHooks(&message), expectEaten) << "step " << step;
            } else {
                RunPostDispatchHooks(&message);
            }
            // Stops at the first difference, since later steps build on the same lists and would
            // only repeat the failure.
            ASSERT_EQ(g_called, expected) << "step " << step;
        }
        ASSERT_TRUE(CheckDispatchHooks()) << "step " << step;
        ASSERT_EQ(DispatchHookCount(HookList::Pre), static_cast<int>(model[0].size()));
        ASSERT_EQ(DispatchHookCount(HookList::Post), static_cast<int>(model[1].size()));
        ASSERT_EQ(HasDispatchHooks(list), !model[which].empty());
    }
    ClearDispatchHooks();
    EXPECT_EQ(DispatchHookCount(HookList::Pre), 0);
}

TEST(CommandLineSwitch, LettersQuotesAndValues) {
    struct Case {
        const char* line;
        char letter;
        bool found;
        const char* value;
    };
    // The letter matches in either case after - or /, but only at the start of a word outside
    // quotes, so a-D and -xD do not count. The value is the rest of the word without its quotes:
    // -D"a b" c gives a b, keeping the quoted blank and leaving out c.
    const Case cases[] = {
        {"-D", 'D', true, ""},
        {"/d", 'D', true, ""},
        {"x -dvalue y", 'D', true, "value"},
        {"-D\"a b\" c", 'D', true, "a b"},
        {"\"-D\"", 'D', false, ""},
        {"a-D", 'D', false, ""},
        {"-x -y /D9", 'd', true, "9"},
        {"-xD", 'D', false, ""},
        {"", 'D', false, ""},
        {"\"quoted -D\" /D1", 'D', true, "1"},
    };
    for (const Case& c : cases) {
        char buffer[128] = "unchanged";
        EXPECT_EQ(FindCommandLineSwitch(c.line, c.letter, buffer, sizeof buffer), c.found)
            << c.line;
        // After a miss the buffer's content is not checked, so callers should go by the result
        // alone.
        if (c.found) {
            EXPECT_STREQ(buffer, c.value) << c.line;
        }
    }
}

TEST(DisplayRules, ColorModeFlagsAndVersion) {
    struct Depth {
        int mode, planes, bits, colors;
        uint32_t expected;
    };
    // Mode 0 goes by the device: 16 colors give 4, 20 or 256 give 8, and -1 gives 24 even at 8
    // bits. Modes 1, 2 and 3 give 4, 8 and 24 against what the device reports, and 5 gives 0.
    const Depth depths[] = {
        {0, 1, 32, -1, 24}, {0, 1, 8, 256, 8}, {0, 1, 4, 16, 4},  {0, 4, 1, 16, 4},
        {0, 1, 8, -1, 24},  {0, 8, 1, 20, 8},  {1, 1, 32, -1, 4}, {2, 1, 32, -1, 8},
        {3, 1, 4, 16, 24},  {5, 1, 32, -1, 0},
    };
    for (const Depth& d : depths)
        EXPECT_EQ(ColorDepthFor(d.mode, d.planes, d.bits, d.colors), d.expected)
            << d.mode << " " << d.bits << " " << d.colors;
    // The results split into two parts: 0x20, 0x40 or 0x60 for a second argument of 0, 1 or 2,
    // plus 4, 8 or 0x10 for 386, 486 or 586. So 586 with 2 gives 0x70, while 8664 adds nothing and
    // gives 0x60.
    EXPECT_EQ(SystemFlagsFor(386, 0), 0x24u);
    EXPECT_EQ(SystemFlagsFor(486, 1), 0x48u);
    EXPECT_EQ(SystemFlagsFor(586, 2), 0x70u);
    EXPECT_EQ(SystemFlagsFor(8664, 2), 0x60u);
    // The low byte is the major version and the high byte the minor, as GetVersion packs them: 3.0
    // gives 0, while 3.10 and 4.0 give 1.
    EXPECT_EQ(VersionFlagFor(0x0003), 0u);
    EXPECT_EQ(VersionFlagFor(0x0A03), 1u);
    EXPECT_EQ(VersionFlagFor(0x0004), 1u);
}

TEST(HandOver, TextsAndTheReceiversCheck) {
    const std::string add = "addcmd";
    struct Case {
        size_t length;
        bool withAdd;
        bool addKept;
        bool received; // the frame takes it (byte count below 128)
    };
    // The byte count includes the terminating zero: 126 characters make 127 and are taken, 127
    // make 128 and are refused. The addition goes in whole or not at all: 100 + 1 + 6 is 107 and
    // fits, but 125 + 1 + 6 is 132, so the line goes alone.
    const Case cases[] = {
        {0, false, false, true},    {0, true, true, true},      {125, false, false, true},
        {125, true, false, true},   {126, false, false, true},  {126, true, false, true},
        {127, false, false, false}, {200, false, false, false}, {200, true, false, false},
        {100, true, true, true},
    };
    for (const Case& c : cases) {
        const std::string line(c.length, 'c');
        const std::string text = BuildHandOverText(line, c.withAdd ? add : "");
        // An empty line still gets the separating blank, so the expected text is " addcmd";
        // ComposeCommandLine below leaves the blank out.
        EXPECT_EQ(text, c.addKept ? line + " " + add : line) << c.length << " " << c.withAdd;
        std::string got;
        const bool accepted = AcceptHandOverData(text.c_str(), text.size() + 1, &got);
        EXPECT_EQ(accepted, c.received) << c.length << " " << c.withAdd;
        if (accepted) {
            EXPECT_EQ(got, text);
        }
    }
    std::string got = "old";
    EXPECT_FALSE(AcceptHandOverData(nullptr, 10, &got));
    EXPECT_FALSE(AcceptHandOverData("abc", 0, &got));
    EXPECT_TRUE(AcceptHandOverData("0123456789", 10, &got)); // no zero byte: all ten
    EXPECT_EQ(got, "0123456789");
    // Refused data must leave the text accepted before it in place.
    const std::string big(200, 'x');
    EXPECT_FALSE(AcceptHandOverData(big.c_str(), 200, &got));
    EXPECT_EQ(got, "0123456789");

    // The result holds at most 127 characters. 123 + 1 + 3 just fits; with 124 the addition is
    // dropped and the line kept. A line of 128 is too long by itself, so it is dropped and the
    // addition remains.
    EXPECT_EQ(ComposeCommandLine(std::string(128, 'c'), "add"), "add");
    EXPECT_EQ(ComposeCommandLine("", "add"), "add");
    EXPECT_EQ(ComposeCommandLine("x", "add"), "x add");
    EXPECT_EQ(ComposeCommandLine(std::string(124, 'c'), "add"), std::string(124, 'c'));
    EXPECT_EQ(ComposeCommandLine(std::string(123, 'c'), "add"), std::string(123, 'c') + " add");
}

// All three sinks write here, so the order between different kinds of record can be checked as
// well.
std::vector<std::string> g_crashLines;
void SinkLong(int key, uint32_t value) {
    char text[64];
    snprintf(text, sizeof text, "%d=%08X", key, value);
    g_crashLines.push_back(text);
}
// The level goes in front so that a test can check it with the text; anything beyond 511
// characters is cut off.
void SinkString(int level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_crashLines.push_back(std::to_string(level) + "=" + text);
}
void SinkDump(const char* label) {
    g_crashLines.push_back(std::string("dump=") + label);
}

TEST(CrashFilter, FirstFaultWritesFourRegisterRecordsAndASecondNothing) {
    const CrashSink sink = {SinkLong, SinkString, SinkDump};
    SetCrashSink(&sink);
    // The filter reports only the first fault until it is reset, so an earlier one would leave
    // this test without lines.
    ResetCrashFilter();
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    CONTEXT context = {};
    // Every byte differs, so a lost or swapped half would show in the printed register.
    context.Rax = 0x1122334455667788ULL;
    context.Rip = 0xABCDEF;
    EXCEPTION_POINTERS info = {&record, &context};
    EXPECT_EQ(CrashFilter(&info), EXCEPTION_EXECUTE_HANDLER);
    // One line for the exception code, four for the registers and one for the dump.
    ASSERT_EQ(g_crashLines.size(), 6u);
    EXPECT_EQ(g_crashLines[0], "2052=C0000005");
    // rfind from position 0 tests only how the line starts, which leaves the remaining registers
    // unchecked.
    EXPECT_EQ(g_crashLines[1].rfind("13=RAX=1122334455667788  RBX=0000000000000000", 0), 0u);
    EXPECT_EQ(g_crashLines[2].rfind("13=RSI=", 0), 0u);
    EXPECT_NE(g_crashLines[3].find("\n GS="), std::string::npos);
    EXPECT_EQ(g_crashLines[4].rfind("13=RIP=0000000000ABCDEF  EFlags=", 0), 0u);
    EXPECT_EQ(g_crashLines[5], "dump=UAE");
    g_crashLines.clear();
    EXPECT_EQ(CrashFilter(&info), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_TRUE(g_crashLines.empty());
    // The sink is a local of this test, so the filter must not keep its address after the test
    // ends.
    SetCrashSink(nullptr);
}

} // namespace
