// The tools' common utilities: boxes through the prompt seam and the frame's messages around
// them, byte order, object properties, registrations and version texts.
#include "byte_order.h"
#include "kezcore.h"
#include "object_property.h"
#include "path_text.h"
#include "prompt_recorder.h"
#include "test_support.h"
#include "tool_boxes.h"
#include "tool_module.h"
#include "tool_registrations.h"
#include "tool_router.h"
#include "version_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using prompt_test::PromptCall;
using prompt_test::PromptRecorder;

namespace {

// Registers the window class on the first call only, through the initializer of the static,
// because a second registration of the same name would fail. The caller destroys the window.
HWND MakeWindow(const char* title) {
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ToolCommonTestWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "ToolCommonTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                           200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// A tool's pointers with a frame window, for the life of the fixture.
class ToolCommonTest : public ::testing::Test {
protected:
    // Hands out the addresses of the two members, which therefore have to stay in place until
    // TearDown withdraws them.
    void SetUp() override {
        kezcore_test::StartLibraryOnce();
        frame_ = MakeWindow("frame");
        block_ = {};
        block_.frameWindow = frame_;
        record_ = {};
        record_.diagWord = 4711;
        SetToolPointers(&block_, &record_);
    }
    // The pointers are withdrawn before the window is destroyed, so the tools are not left with a
    // dead window as owner. The router check then makes any test fail that leaves the
    // registrations inconsistent.
    void TearDown() override {
        SetToolPointers(nullptr, nullptr);
        DestroyWindow(frame_);
        EXPECT_TRUE(kezcore::Router().CheckInvariants());
    }

    HWND frame_ = nullptr;
    SharedInfoBlock block_ = {};
    ToolRecord record_ = {};
};

// Shows one box per case and compares what reached the seam. For the formatted box the expected
// beep is the icon bits of its type: 0x2034 gives 0x30, and type 0 gives beep 0.
TEST_F(ToolCommonTest, EachBoxShowsItsTextCaptionTypeAndOwner) {
    // Longer than the 511 characters expected back, which with the terminator make 512 bytes.
    const std::string longText(600, 'a');
    struct Case {
        const char* name;
        std::function<int()> show;
        std::string text;
        std::string caption;
        UINT type;
        bool owned; // by the frame
        int beep;   // -1: none
    };
    const Case cases[] = {
        {"message box", [] { return ToolMessageBox("text", "caption", 0x31); }, "text", "caption",
         0x31, true, -1},
        {"message box without flag", [] { return ToolMessageBoxEx("plain", "cap", 0x40, false); },
         "plain", "cap", 0x40, true, -1},
        {"formatted", [] { return ToolMessageBoxF("cap", 0x2034, "n=%d %s", 5, "x"); }, "n=5 x",
         "cap", 0x2034, true, 0x30},
        {"formatted beyond 512 bytes",
         [&] { return ToolMessageBoxF("cap", 0, "%s", longText.c_str()); }, std::string(511, 'a'),
         "cap", 0, true, 0},
        {"information", [] { return ToolInfoBox("i %s", "x"); }, "i x", "Kezworks", 0x2040, true,
         -1},
        {"error", [] { return ToolErrorBox("e %d", 7); }, "e 7", "Kezworks", 0x2010, true, -1},
        {"question", [] { return ToolAskYesNo("q?") ? 1 : 0; }, "q?", "Kezworks", 0x2024, true, -1},
        {"failed assertion",
         [] {
             // The result is not checked in this test; the 0 only satisfies the signature of show.
             ToolAssertFailed("f.cpp", 12);
             return 0;
         },
         "Assertion failed in f.cpp, line 12.", "Kezworks for Windows", 0x2011, true, 0x10},
        {"assertion box",
         [] {
             // This box is the exception in the table: it has no owner although the fixture has
             // set a frame window, and its beep is MB_ICONEXCLAMATION rather than the 0x10 in its
             // type.
             ToolAssertBox("x > 0", "a.cpp", 3);
             return 0;
         },
         "Assertion failed!\nExp: x > 0\nFile: a.cpp\nLine: 3\n", "Assertion Failed!", 0x12, false,
         MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts with an empty log, so calls of earlier cases cannot
        // be counted.
        PromptRecorder recorder;
        // With this answer the assertion box neither breaks nor ends the process, as the next test
        // shows.
        recorder.answers().push_back(IDIGNORE);
        c.show();
        const auto boxes = recorder.Boxes();
        // Stops the test on a wrong count, because the checks below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].type, c.type);
        EXPECT_EQ(boxes[0].owner, c.owned ? frame_ : nullptr);
        // A beep has to come before its box, so only the first call is looked at; one sounded
        // after the box would count as missing.
        const bool beeped = !recorder.calls().empty() && recorder.calls()[0].what == "beep";
        EXPECT_EQ(beeped, c.beep >= 0);
        if (beeped) {
            EXPECT_EQ(recorder.calls()[0].type, static_cast<UINT>(c.beep));
        }
    }
}

// Gives each box one answer, then checks the returned value and the call that follows the box. The
// 0 in the assertion cases comes from the lambda, not from the helper; there the call after the
// box is the real check.
TEST_F(ToolCommonTest, AnswersLeadToBreaksEndsOrTheCallersResult) {
    struct Case {
        const char* name;
        std::function<int()> show;
        int answer;
        std::string after; // the call after the box, "" for none
        // Stays empty for a break, since the recorder logs no text for one.
        std::string endText;
        int result;
    };
    const Case cases[] = {
        {"assert abort",
         [] {
             ToolAssertBox("e", "f", 1);
             return 0;
         },
         IDABORT, "end", "The application has been terminated after a failed assertion.", 0},
        {"assert retry",
         [] {
             ToolAssertBox("e", "f", 1);
             return 0;
         },
         IDRETRY, "break", "", 0},
        {"assert ignore",
         [] {
             ToolAssertBox("e", "f", 1);
             return 0;
         },
         IDIGNORE, "", "", 0},
        {"failed ok",
         [] {
             ToolAssertFailed("f", 1);
             return 0;
         },
         IDOK, "break", "", 0},
        {"failed cancel",
         [] {
             ToolAssertFailed("f", 1);
             return 0;
         },
         IDCANCEL, "end", "The application has been terminated.", 0},
        {"yes", [] { return ToolAskYesNo("q") ? 1 : 0; }, IDYES, "", "", 1},
        {"no", [] { return ToolAskYesNo("q") ? 1 : 0; }, IDNO, "", "", 0},
        {"box answer", [] { return ToolMessageBox("t", "c", MB_OKCANCEL); }, IDCANCEL, "", "",
         IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PromptRecorder recorder;
        // Has to be queued before show runs, because the box takes its answer at the moment it is
        // called.
        recorder.answers().push_back(c.answer);
        EXPECT_EQ(c.show(), c.result);
        const auto& calls = recorder.calls();
        size_t box = 0;
        // Steps over a beep sounded ahead of the box, so that the position of the box is the base
        // for the checks below.
        while (box < calls.size() && calls[box].what != "box")
            ++box;
        ASSERT_LT(box, calls.size());
        if (c.after.empty()) {
            EXPECT_EQ(calls.size(), box + 1);
        } else {
            // Exactly one call may follow the box. After a beep, for example, the box is at index
            // 1 and the log must hold three calls.
            ASSERT_EQ(calls.size(), box + 2);
            EXPECT_EQ(calls[box + 1].what, c.after);
            EXPECT_EQ(calls[box + 1].text, c.endText);
        }
    }
}

// The return values alone would not prove that nothing was shown, as ToolAskYesNo also gives false
// for a box answered with No. The empty log does, and it rules out a lone beep too.
TEST_F(ToolCommonTest, NullOrUnformattableTextsShowNothing) {
    PromptRecorder recorder;
    EXPECT_EQ(ToolMessageBoxF(nullptr, 0, "x"), 0);
    EXPECT_EQ(ToolMessageBoxF("c", 0, nullptr), 0);
    EXPECT_EQ(ToolInfoBox(nullptr), 0);
    EXPECT_EQ(ToolErrorBox(nullptr), 0);
    EXPECT_FALSE(ToolAskYesNo(nullptr));
    EXPECT_EQ(ToolMessageBox(nullptr, "c", 0), 0);
    EXPECT_TRUE(recorder.calls().empty());
}

TEST_F(ToolCommonTest, WithoutABlockBoxesHaveNoOwner) {
    // Takes back what SetUp installed, so there is no frame window to serve as owner.
    SetToolPointers(nullptr, nullptr);
    PromptRecorder recorder;
    ToolInfoBox("x");
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].owner, nullptr);
}

// The frame's messages around a box, as a handler of kind 1 sees them.
std::vector<std::string> g_events;
// Writes each message as its number and first argument, so message 2 with argument 0 becomes
// "2:0".
intptr_t FrameWatcher(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    g_events.push_back(std::to_string(message & 0xFFFF) + ":" + std::to_string(args[0]));
    return 0;
}
intptr_t ModalWatcher(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) {
    // The added 3500 keeps the two watchers apart in the one log: message 9 with argument 1
    // becomes "3509:1".
    return FrameWatcher(message + 3500, status, unused, args);
}

// Watches two handlers at once to check the order of events. The one at id 35 hears message 9 with
// 0 before the box and with 1 after it; the one at id 0 hears message 2 in between, but only when
// the flag is set.
TEST_F(ToolCommonTest, TheFrameHearsOfEveryBoxAndTheActiveWindowComesBack) {
    ASSERT_TRUE(RegisterToolHandler(1, 0, FrameWatcher, nullptr, 0));
    ASSERT_TRUE(RegisterToolHandler(1, 35, ModalWatcher, nullptr, 0));
    HWND first = MakeWindow("first");
    HWND other = MakeWindow("other");
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        // Both passes start with the same active window. If it had not become active, the check at
        // the end of the pass would say nothing about restoring it.
        SetActiveWindow(first);
        ASSERT_EQ(GetActiveWindow(), first);
        // Emptied after the activation, so that only events from the box call itself are compared.
        g_events.clear();
        PromptRecorder recorder;
        // Moves the activation to another window while the box is up; otherwise the first window
        // would still be active at the end without anyone restoring it.
        recorder.OnBox([&] {
            g_events.push_back("box");
            SetActiveWindow(other);
        });
        ToolMessageBoxEx("t", "c", 0, flag);
        const std::vector<std::string> expected =
            flag ? std::vector<std::string>{"3509:0", "2:0", "box", "3509:1"}
                 : std::vector<std::string>{"3509:0", "box", "3509:1"};
        EXPECT_EQ(g_events, expected);
        EXPECT_EQ(GetActiveWindow(), first);
    }
    // Both handlers are removed by the same kind, id and function they were registered with. Left
    // in place, they would go on logging during later tests.
    UnregisterToolHandler(1, 0, FrameWatcher);
    UnregisterToolHandler(1, 35, ModalWatcher);
    DestroyWindow(first);
    DestroyWindow(other);
}

TEST(ByteOrder, BigEndianReadsAndSwaps) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    struct Case {
        uint16_t start;
        int count;
        uint32_t expected;
    };
    // Covers the limits of the count and the start: 6 reads the same four bytes as 4, -1 gives 0,
    // and start 3 with count 4 ends exactly on the seventh and last byte.
    const Case cases[] = {{0, 0, 0},        {0, 1, 0x12},       {0, 2, 0x1234},
                          {0, 3, 0x123456}, {0, 4, 0x12345678}, {0, 6, 0x12345678},
                          {2, 2, 0x5678},   {3, 4, 0x789ABCDE}, {6, 1, 0xDE},
                          {1, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadBigEndian(bytes, c.start, c.count), c.expected) << c.start << " " << c.count;
    EXPECT_EQ(ReadBigEndian(nullptr, 0, 4), 0u);
    EXPECT_EQ(SwapLong(0x12345678), 0x78563412u);
    // The set top bit must not spread into other bytes when the first byte moves to the end.
    EXPECT_EQ(SwapLong(0xFF000001), 0x010000FFu);
    EXPECT_EQ(SwapShort(0x1234), 0x3412);
    EXPECT_EQ(SwapShort(0x00FF), 0xFF00);
}

// A stand-in for the library's property service that checks the request's form.
std::map<std::pair<intptr_t, intptr_t>, intptr_t> g_properties;
// Holds the arguments of the latest request, so the test can check their layout as well as the
// stored result.
std::vector<intptr_t> g_lastProperty;
intptr_t PropertyStore(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    // Copies five arguments whatever the message number, so five must be readable for a lookup as
    // well as for a store.
    g_lastProperty.assign(args, args + 5);
    const unsigned number = message & 0xFFFF;
    *status = 1;
    if (number == 5) {
        // Only the low 16 bits are the byte count: 0x10008 means 8 bytes.
        const auto size = static_cast<size_t>(args[4] & 0xFFFF);
        intptr_t value = 0;
        // The fourth argument is the address of the value, not the value itself. The target starts
        // at 0, so bytes beyond a shorter count are still defined.
        std::memcpy(&value, reinterpret_cast<const void*>(args[3]), size);
        // The object is part of the map key, which keeps the same property key on two objects
        // apart.
        g_properties[{args[2], args[0]}] = value;
        return 1;
    }
    if (number == 10) {
        // Uses find because the index operator would add an entry for each missed lookup.
        auto found = g_properties.find({args[2], args[0]});
        return found != g_properties.end() ? found->second : 0;
    }
    *status = 0;
    return 0;
}

TEST_F(ToolCommonTest, PropertiesKeepWholePointers) {
    ASSERT_TRUE(RegisterToolHandler(1, 2, PropertyStore, nullptr, 0));
    // On a 64-bit build the value needs more than 32 bits, so a store that cut it short would
    // return 0x3456789A and fail the comparison.
    const auto value = static_cast<intptr_t>(sizeof(intptr_t) == 8 ? 0x123456789ALL : 0x12345678);
    EXPECT_EQ(SetObjectProperty(77, 104, value), 1);
    ASSERT_EQ(g_lastProperty.size(), 5u);
    // The request carries the key, a 0 and the object in this order. The argument at index 3 is
    // not compared, since it is an address.
    EXPECT_EQ(g_lastProperty[0], 104);
    EXPECT_EQ(g_lastProperty[1], 0);
    EXPECT_EQ(g_lastProperty[2], 77);
    EXPECT_EQ(g_lastProperty[4], static_cast<intptr_t>(0x10000 | sizeof(intptr_t)));
    EXPECT_EQ(GetObjectProperty(77, 104), value);
    // First another key on the same object, then the same key on another object: neither may find
    // the stored value.
    EXPECT_EQ(GetObjectProperty(77, 105), 0);
    EXPECT_EQ(GetObjectProperty(78, 104), 0);
    UnregisterToolHandler(1, 2, PropertyStore);
}

// Each N makes a separate function, so every entry of the list below has a handler of its own.
template <int N> intptr_t Numbered(uint32_t, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    return N;
}

// The registrations of kind 60 (which nothing else uses), with their owners.
std::map<int, void*> RegisteredOwners() {
    std::map<int, void*> owners;
    // Serves only to walk the registrations: the predicate answers false for each one, so nothing
    // is removed.
    kezcore::Router().RemoveIf([&](const kezcore::ToolRouter::Registration& reg) {
        // The map keeps one owner for each id, so two registrations under the same id would count
        // as one.
        if (reg.kind == 60)
            owners[reg.id] = reg.owner;
        return false;
    });
    return owners;
}

// Registers and removes the whole list once, then repeats the registration with its third entry
// already taken, to see that the first two are rolled back.
TEST_F(ToolCommonTest, RegistrationsGoInOrderAndAFailureLeavesNone) {
    ToolRegistrations list{{60, 1, Numbered<1>, ToolRegistrations::Owner::Record, 1},
                           {60, 2, Numbered<2>, ToolRegistrations::Owner::None, 0},
                           {60, 3, Numbered<3>, ToolRegistrations::Owner::None, 0},
                           {60, 4, Numbered<4>, ToolRegistrations::Owner::Record, 0}};
    ASSERT_TRUE(list.Register());
    auto owners = RegisteredOwners();
    // Has to come before the lookups below, because the index operator would insert a missing id
    // with a null owner and the check of id 2 would then pass wrongly.
    ASSERT_EQ(owners.size(), 4u);
    // Owner::Record stands for the address of the registration member in the record that SetUp
    // installed, and Owner::None for a null owner.
    EXPECT_EQ(owners[1], &record_.registration);
    EXPECT_EQ(owners[2], nullptr);
    EXPECT_EQ(owners[4], &record_.registration);
    list.Unregister();
    EXPECT_TRUE(RegisteredOwners().empty());

    // The third fails: someone holds (60, 3, Numbered<3>) already.
    ASSERT_TRUE(RegisterToolHandler(60, 3, Numbered<3>, nullptr, 0));
    // Entries 1 and 2 come before the clash and must be gone again afterwards, and entry 4 must
    // not appear. What remains is the test's own registration at id 3.
    EXPECT_FALSE(list.Register());
    EXPECT_FALSE(list.registered());
    owners = RegisteredOwners();
    ASSERT_EQ(owners.size(), 1u);
    EXPECT_EQ(owners.count(3), 1u);
    // The list did not make this registration, so the test has to remove it.
    UnregisterToolHandler(60, 3, Numbered<3>);
}

TEST(VersionText, PartsCompareAsNumbers) {
    struct Case {
        const char* found;
        const char* required;
        int expected;
    };
    const Case cases[] = {
        {"1.2", "1.2.0.0", 0},
        {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},
        {nullptr, "1", -1},
        {"1", nullptr, 0},
        {"1, 2, 3, 4", "1.2.3.4", 0},
        {"2.0 beta", "2.0", 0},
        {"", "1", -1},
        {"1", "", 0},
        {nullptr, nullptr, 0},
        {"1.2.3.4.5", "1.2.3.4", 0},
        {"4294967296", "4294967295", 0},
        {"0.0.0.1", "0", 1},
        {"3", "3.0.0.1", -1},
        {"x1", "0", 0},
    };
    // Null texts are replaced in the failure message, since a null char pointer must not be
    // streamed.
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersionText(c.found, c.required), c.expected)
            << (c.found ? c.found : "(none)") << " vs " << (c.required ? c.required : "(none)");
}

} // namespace

TEST(PathText, JoinsDirectoriesAndNamesWithinTheBuffer) {
    struct Case {
        const char* directory;
        const char* name;
        size_t size;
        const char* expected; // null: refused
    };
    const Case cases[] = {
        {"C:\\spool", "a.flx", 260, "C:\\spool\\a.flx"},
        {"C:\\spool\\", "a.flx", 260, "C:\\spool\\a.flx"},
        {"", "a.flx", 260, "a.flx"},
        {nullptr, "a.flx", 260, "a.flx"},
        {"C:", "\\a.flx", 260, "C:\\a.flx"},
        {"C:\\d", "a.flx", 11, "C:\\d\\a.flx"}, // ten characters and the terminator
        {"C:\\d", "a.flx", 10, nullptr},
        {"C:\\d", nullptr, 260, nullptr},
    };
    for (const Case& c : cases) {
        // Starts with text in it, so a refused join has to be seen emptying the buffer. The array
        // is larger than the small sizes passed, which lets the limit be tested inside valid
        // memory.
        char out[260] = "garbage";
        const bool made = MakePath(out, c.size, c.directory, c.name);
        EXPECT_EQ(made, c.expected != nullptr) << (c.name ? c.name : "null");
        EXPECT_STREQ(out, c.expected != nullptr ? c.expected : "");
    }
}

TEST(PathText, ExtensionsComeFromTheLastComponent) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Only the part after the last dot counts, so "archive.tar.spl" gives "spl", and the case of
    // the letters is kept. A colon ends a component as well, as in "C:name.spl".
    const Case cases[] = {
        {"welcome.flx", "flx"},   {"C:\\a.b\\welcome.FLX", "FLX"}, {"C:\\a.b\\welcome", nullptr},
        {"archive.tar.spl", "spl"}, {"trailing.", nullptr},       {"", nullptr},
        {nullptr, nullptr},       {"C:name.spl", "spl"},
    };
    for (const Case& c : cases) {
        const char* extension = GetFileExtension(c.path);
        // Compares the pointer itself with null, so an empty string would not pass as a missing
        // extension.
        if (c.expected == nullptr)
            EXPECT_EQ(extension, nullptr) << (c.path ? c.path : "null");
        else
            EXPECT_STREQ(extension, c.expected);
    }
}
