// The services the document tool asks of the client: the screen name, the edit-mode offer,
// transfers and their cancel, the printer and the logged requests.
#include "document_services.h"
#include "kezcore.h"
#include "test_support.h"
#include "web_services.h"

#include <gtest/gtest.h>
#include <winspool.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kezcore_test;

namespace {

// Sets [wkez] key for one test; a null value removes it.
class ProfileValue {
public:
    // Only the pointer to the key is kept, so the key must outlive the object; the tests pass
    // literals.
    ProfileValue(const char* key, const char* value) : key_(key) {
        KezWritePrivateProfileString("wkez", key_, value, nullptr);
    }
    // Removes the key; a value that stood there before the test is not put back.
    ~ProfileValue() { KezWritePrivateProfileString("wkez", key_, nullptr, nullptr); }
    // A copy would remove the key when it went away, while the first object still counts on it.
    ProfileValue(const ProfileValue&) = delete;
    ProfileValue& operator=(const ProfileValue&) = delete;

private:
    const char* key_;
};

// An unset name and an empty one give the same answer: result 0 with the caller's buffer left as
// it was. Status is 1 in each case, so the message counts as taken even when there is no name to
// give.
TEST(DocumentServices, TheScreenNameIsCopiedOnlyWhenSet) {
    StartLibraryOnce();
    const struct {
        const char* value; // null: not set
        intptr_t result;
        const char* buffer;
    } cases[] = {{nullptr, 0, "untouched"}, {"", 0, "untouched"}, {"Ada Kez", 1, "Ada Kez"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        ProfileValue name("ScreenName", c.value);
        char buffer[kezcore::kScreenNameSize] = "untouched";
        int32_t status = 0;
        EXPECT_EQ(kez::Send(1, 13, 15, &status, buffer), c.result);
        EXPECT_EQ(status, 1);
        EXPECT_STREQ(buffer, c.buffer);
        // A null buffer gives 0 even in the case where a name is set.
        EXPECT_EQ(kez::Send(1, 13, 15, &status, nullptr), 0);
    }
    // The longest name the profile gives fits the buffer with its terminator.
    const std::string longest(kezcore::kScreenNameSize - 1, 'n');
    ProfileValue name("ScreenName", longest.c_str());
    // The eight bytes past the documented size are a guard: the name and its terminator fill
    // indexes 0 to kScreenNameSize - 1, so the x at index kScreenNameSize must survive.
    std::vector<char> buffer(kezcore::kScreenNameSize + 8, 'x');
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 13, 15, &status, buffer.data()), 1);
    EXPECT_EQ(std::string(buffer.data()), longest);
    EXPECT_EQ(buffer[kezcore::kScreenNameSize], 'x');
}

// Without the offer the message is declined with status 0, unlike the screen name, where status
// stays 1. The value must be 1: a 2 is refused just like a 0 or a missing key.
TEST(DocumentServices, EditModeIsOfferedOnlyWhileTheProfileSaysOne) {
    StartLibraryOnce();
    const struct {
        const char* value;
        int32_t status;
        intptr_t result;
    } cases[] = {{nullptr, 0, 0}, {"0", 0, 0}, {"2", 0, 0}, {"1", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        ProfileValue offer("OfferEditMode", c.value);
        int32_t status = 0;
        EXPECT_EQ(kez::Send(1, 47, 62, &status), c.result);
        EXPECT_EQ(status, c.status);
    }
}

std::vector<intptr_t> g_cancelArgs;

// Takes message 21 by setting status while still returning 0, and keeps the first three argument
// slots for the test to compare. The cancel request itself, message 0, passes through to the
// client's handler.
intptr_t TakeCancel(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 21)
        return 0;
    *status = 1;
    g_cancelArgs.assign(args, args + 3);
    return 0;
}

TEST(DocumentServices, NoTransferRunsAndACancelAsksTheToolsFirst) {
    StartLibraryOnce();
    int32_t status = 0;
    EXPECT_EQ(kez::Send(1, 7, 16, &status, 5), 0);
    EXPECT_EQ(status, 1);

    // Log lines pile up over the whole run, so the count is taken before the send and only the
    // lines after it are compared.
    size_t mark = LogLineCount();
    EXPECT_EQ(kez::Send(1, 7, 0, &status, 9), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(LogLinesSince(mark, "CANCEL"), std::vector<std::string>{"CANCEL"});

    ASSERT_TRUE(RegisterToolHandler(1, 7, TakeCancel, nullptr, 0));
    g_cancelArgs.clear();
    mark = LogLineCount();
    // The client answers this cancel by sending message 21 to the same id, where TakeCancel
    // receives the arguments 9 and 4 with a zero in the third slot. The nonzero second argument
    // also turns the log line into "CANCEL quiet".
    kez::Send(1, 7, 0, &status, 9, 4);
    EXPECT_EQ(LogLinesSince(mark, "CANCEL"), std::vector<std::string>{"CANCEL quiet"});
    EXPECT_EQ(g_cancelArgs, (std::vector<intptr_t>{9, 4, 0}));
    EXPECT_TRUE(UnregisterToolHandler(1, 7, TakeCancel));
}

// A logged line holds the kind, id and message, then the arguments up to the last one that is not
// zero. So {3, 0} is logged as 3 alone, while {2, 17, 0, 0, 5} keeps its inner zeros, and a 99 in
// the sixteenth slot brings out all fifteen zeros before it.
TEST(DocumentServices, RequestsWithoutAnEffectAreLoggedWithTheirArguments) {
    StartLibraryOnce();
    const struct {
        int id;
        int message;
        std::vector<intptr_t> args;
        const char* line;
    } cases[] = {
        {1, 234, {2, 17, 0, 0, 5}, "SERVICE 1 1 234 2 17 0 0 5"},
        {1, 244, {}, "SERVICE 1 1 244"},
        {1, 284, {-1}, "SERVICE 1 1 284 -1"},
        {1, 291, {3, 0}, "SERVICE 1 1 291 3"},
        {7, 7, {12}, "SERVICE 1 7 7 12"},
        {8, 3, {1, 2}, "SERVICE 1 8 3 1 2"},
        {8,
         7,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99},
         "SERVICE 1 8 7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const size_t mark = LogLineCount();
        int32_t status = 0;
        // The array form is used because the number of arguments differs from case to case, from
        // none to sixteen.
        EXPECT_EQ(SendToolMessageV(1, c.id, c.message, &status, static_cast<int>(c.args.size()),
                                   c.args.data()),
                  0);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(LogLinesSince(mark, "SERVICE"), std::vector<std::string>{c.line});
    }
}

TEST(DocumentServices, ThePrinterContextIsTheDefaultPrintersOrNone) {
    StartLibraryOnce();
    char name[MAX_PATH] = {};
    DWORD size = sizeof name;
    // The test has to pass on machines with and without a default printer, so it asks the system
    // first and expects a context exactly when there is one. Status is 1 either way.
    const bool printer = GetDefaultPrinterA(name, &size) && name[0] != 0;
    int32_t status = 0;
    const auto dc = reinterpret_cast<HDC>(kez::Send(1, 8, 4, &status, 7, 28));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(dc != nullptr, printer);
    if (dc != nullptr) {
        EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
        // The context belongs to the caller, who has to delete it.
        DeleteDC(dc);
    }
}

// Message 2 gives the address and message 29 the description. An unknown handle and a zero handle
// both give a null result.
TEST(DocumentServices, ADropObjectGivesCopiesOfItsAddressAndDescriptionUnderUrl) {
    StartLibraryOnce();
    const uint32_t drop = kezcore::NewDropObject(2, "http://x/y.htm", "The Y page");
    const struct {
        int message;
        const char* text;
    } cases[] = {{2, "http://x/y.htm"}, {29, "The Y page"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        int32_t status = 0;
        auto* copy = reinterpret_cast<char*>(kez::Send(1, 24, c.message, &status, drop, 0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(status, 1);
        EXPECT_STREQ(copy, c.text);
        // Each answer is a fresh copy allocated under the tag "url", and the receiver frees it
        // under that same tag.
        TagFree("url", copy);
        // A stale or unknown object gets nothing.
        EXPECT_EQ(kez::Send(1, 24, c.message, &status, drop + 1000, 0), 0);
        EXPECT_EQ(kez::Send(1, 24, c.message, &status, 0, 0), 0);
    }
    const uint32_t next = kezcore::NewDropObject(2, "a", "b");
    int32_t status = 0;
    // Making a second drop object retires the first, so the old handle now gets nothing. The
    // handles must differ, or the old one would reach the new object's text.
    EXPECT_EQ(kez::Send(1, 24, 29, &status, drop, 0), 0);
    EXPECT_NE(next, drop);
}

} // namespace
