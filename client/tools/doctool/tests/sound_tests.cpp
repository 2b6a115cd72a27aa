// Sound arbitration between the tools, the playback atoms, the play queue and the reports the
// service hears.
#include "doctool_fixture.h"

#include "document_record.h"
#include "kezcore.h"
#include "playback.h"
#include "sound.h"
#include "tool_state.h"

#include <cstring>

using namespace doctool_test;
using namespace foliotool;

namespace {

// Stores the value as four bytes, high byte first, so 1 is kept as 00 00 00 01. Shifting rather
// than copying the integer fixes that order whatever the machine's own byte order is.
void SetPreference(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    IDB_Put(1, kSoundPreferenceRecord, bytes, 4, 0, 0);
}

// Another tool's request, as its broadcast reaches this tool.
uint32_t Request(uint32_t owner, uint16_t priority) {
    // The answer starts at 7, which is neither a refusal (0) nor a grant (1). Getting 7 back
    // therefore shows that the tool left the record untouched.
    SoundPriorityRecord request = {owner, priority, 7, 3};
    int32_t status = 0;
    SendToolMessage(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, FO_MSG_SOUND_REQUEST, &status, 1,
                    reinterpret_cast<intptr_t>(&request));
    return request.answer;
}

// A 16-byte play request: form id, token, picture id, token for the packet, transfer id.
std::vector<uint8_t> PlayRequest(uint32_t formId, uint32_t pictureId, uint32_t transferId) {
    // The 32-bit fields sit at offsets 0, 6 and 12. Offset 6 is not a multiple of four, so a plain
    // struct would pad it; writing byte by byte keeps the layout exact. put32(12, 0x99) leaves 00
    // 00 00 99 at the end.
    std::vector<uint8_t> data(16, 0);
    auto put32 = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    };
    put32(0, formId);
    data[4] = 0x12;
    data[5] = 0x34;
    put32(6, pictureId);
    data[10] = 'P';
    data[11] = 'L';
    put32(12, transferId);
    return data;
}

} // namespace

TEST_F(DocTool, WithoutTheSoundPreferenceNothingAsksOrPlays) {
    Start();
    SetPreference(0);
    // Cleared after the start, so that only what CheckMayPlay sends is counted.
    Other().heard.clear();
    // The preference is looked at before the other tools are asked: at 0 the check fails and no
    // request goes out.
    EXPECT_EQ(CheckMayPlay(), 0);
    EXPECT_TRUE(Other().heard.empty());
    SetPreference(1);
    EXPECT_EQ(CheckMayPlay(), 1);
    ASSERT_EQ(Other().heard.size(), 1u);
    EXPECT_EQ(Other().heard[0].rfind("20075 ", 0), 0u);
    // A soundStart other than 0 means that this tool holds the devices. The refusal below starts
    // from 0, so that this value cannot be mistaken for a new grant.
    EXPECT_NE(Tool().soundStart, 0u);
    // Another tool that refuses keeps the devices.
    Tool().soundStart = 0;
    Other().answers = true;
    Other().requestAnswer = 0;
    EXPECT_EQ(CheckMayPlay(), 0);
    EXPECT_EQ(Tool().soundStart, 0u);
}

TEST_F(DocTool, OthersRequestsAreGrantedFromTheThresholdUp) {
    Start();
    FakeForm* form = CreateForm();
    // Atom 21 sets the threshold from one byte, and atom 22 hands it back as its result.
    const uint8_t threshold = 5;
    SendAtom(20, 21, &threshold, 1, form->formId);
    EXPECT_EQ(SendAtom(20, 22, nullptr, 0, form->formId), 5);
    // Not holding the devices: requests pass untouched.
    EXPECT_EQ(Request(999, 9), 7u);
    // From here on the tool holds the devices, so requests from others are judged against the
    // threshold.
    ASSERT_EQ(CheckMayPlay(), 1);
    struct Case {
        uint16_t priority;
        uint32_t answer;
        bool stops;
    };
    // The threshold of 5 is itself enough: 4 is refused and the sound goes on, while 5 and 6 are
    // granted, which stops all sound and gives the devices up.
    const Case cases[] = {{4, 0, false}, {5, 1, true}, {6, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        // A granted request resets soundStart to 0, so each case has to make the tool a holder
        // again; 1234 is just a value other than 0.
        Tool().soundStart = 1234;
        Recorder().calls.clear();
        EXPECT_EQ(Request(999, c.priority), c.answer);
        EXPECT_EQ(Recorder().Count("stopAllSound"), c.stops ? 1u : 0u);
        EXPECT_EQ(Tool().soundStart == 0, c.stops);
    }
    // The tool's own request (its current record) is ignored.
    Tool().soundStart = 1234;
    // The owner is compared with the current record's id. Priority 9 would pass the threshold, so
    // the untouched 7 can only come from that comparison.
    Tool().current = Tool().records;
    EXPECT_EQ(Request(Tool().records->id, 9), 7u);
    EXPECT_NE(Tool().soundStart, 0u);
    // A short threshold atom changes nothing.
    SendAtom(20, 21, &threshold, 0, form->formId);
    // The pointer was valid but the length was 0, so the length alone made the atom ineffective.
    EXPECT_EQ(SendAtom(20, 22, nullptr, 0, form->formId), 5);
}

TEST_F(DocTool, TheDevicesGoBackAfterASecondOfSilence) {
    Start();
    // The clock is set before the devices are taken, so the second counts from 10000 and has to be
    // exceeded: at 11000 exactly 1000 ms have passed, which is not enough.
    Desk().now = 10000;
    ASSERT_EQ(CheckMayPlay(), 1);
    Other().heard.clear();
    // With this answer to 20076 the tool follows up with 20077, which is why one release is heard
    // as two messages.
    Other().releaseAnswer = 2;
    struct Step {
        uint64_t now;
        int16_t sound;
        size_t heard;
    };
    // Playing media hold the release back but do not restart the second: counted from 11001, the
    // step at 11500 would come after only 499 ms.
    const Step steps[] = {
        {11000, 0, 0}, // 1000 ms: not yet
        {11001, 1, 0}, // media still play
        {11500, 0, 2}, // released, and again at the second answer
        {13000, 0, 2}, // only once
    };
    // The heard list is not cleared between steps, so the counts add up, and 2 at the last step
    // means nothing new was sent.
    for (const Step& step : steps) {
        Desk().now = step.now;
        Recorder().soundInUse = step.sound;
        PlayQueueStep();
        EXPECT_EQ(Other().heard.size(), step.heard) << step.now;
    }
    EXPECT_EQ(Other().heard[0], "20076 0 0");
    EXPECT_EQ(Other().heard[1], "20077 0 0");
    EXPECT_EQ(Tool().soundStart, 0u);
}

TEST_F(DocTool, PlayRequestsWaitWhileTheClientIsBusy) {
    Start();
    FakeForm* first = CreateForm();
    FakeForm* second = CreateForm();
    DocumentRecord* a = RecordOfForm(first->object);
    DocumentRecord* b = RecordOfForm(second->object);
    Frame().busy = 1;
    // Both forms get the same bytes, with the first form's id inside. Only the form id passed to
    // SendAtom differs.
    const auto request = PlayRequest(first->formId, 0, 0x99);
    SendAtom(20, 23, request.data(), request.size(), first->formId);
    // The atom only records the request and its fields; moving it on is left to PlayQueueStep.
    EXPECT_EQ(a->playState, PLAY_REQUESTED);
    EXPECT_EQ(a->transferId, 0x99u);
    EXPECT_EQ(a->playToken, 0x1234);
    SendAtom(20, 23, request.data(), request.size(), second->formId);
    PlayQueueStep();
    // One waits; the other stays requested while one waits.
    EXPECT_EQ((a->playState == PLAY_WAITING) + (b->playState == PLAY_WAITING), 1);
    PlayQueueStep();
    EXPECT_EQ((a->playState == PLAY_WAITING) + (b->playState == PLAY_WAITING), 1);
    Frame().busy = 0;
    // The log keeps growing, so the packets are counted before the step and compared afterwards.
    const size_t packets = LogSince("PACKET").size();
    PlayQueueStep();
    // Adding the two comparisons gives 1 when exactly one record has the state, without fixing
    // which of the two the queue picks.
    EXPECT_EQ((a->playState == PLAY_SENT) + (b->playState == PLAY_SENT), 1);
    const auto sent = LogSince("PACKET");
    ASSERT_EQ(sent.size(), packets + 1);
    // PL comes from bytes 10 and 11 of the request, and 00000099 is the transfer id from its last
    // four bytes.
    EXPECT_NE(sent.back().find("PACKET PL k159 s0 14/0=00000099"), std::string::npos)
        << sent.back();
    // While one is sent, nothing else goes.
    PlayQueueStep();
    EXPECT_EQ(LogSince("PACKET").size(), packets + 1);
    // Atom 24 on a sent request cancels the client's transfer quietly.
    DocumentRecord* sentRecord = a->playState == PLAY_SENT ? a : b;
    FakeForm* sentForm = sentRecord == a ? first : second;
    SendAtom(20, 24, nullptr, 0, sentForm->formId);
    EXPECT_EQ(Frame().CallsOf("CANCEL"), std::vector<std::string>{"CANCEL quiet"});
    // Short play requests change nothing.
    DocumentRecord* other = sentRecord == a ? b : a;
    // The state is taken as it stands and compared afterwards. Fifteen bytes are one short of a
    // full request and cut off the end of the transfer id.
    const int32_t state = other->playState;
    SendAtom(20, 23, request.data(), 15, (sentRecord == a ? second : first)->formId);
    EXPECT_EQ(other->playState, state);
}

TEST_F(DocTool, TheServiceHearsTheSoundPreference) {
    Start();
    const size_t before = LogSince("PACKET").size();
    SetPreference(1);
    int32_t status = 0;
    SendToolMessage(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 60, &status, 0);
    const auto packets = LogSince("PACKET");
    ASSERT_EQ(packets.size(), before + 1);
    EXPECT_NE(packets.back().find("PACKET SF k5 s0 =00 =01 =00010000"), std::string::npos)
        << packets.back();
}

TEST_F(DocTool, PlaybackAtomsDriveTheSelection) {
    Start();
    FakeForm* form = CreateForm();
    struct Case {
        int atom;
        int32_t canPause, canResume;
        const char* call;
    };
    // Atom 6 resumes if the engine can and otherwise plays from the start. Atom 7 pauses if it can
    // and otherwise stops everything, as atom 8 does at once.
    const Case cases[] = {
        {6, 0, 1, "resumeSelection"}, {6, 0, 0, "playSelection"}, {7, 1, 0, "pauseSelection"},
        {7, 0, 0, "stopAllSound"},    {8, 0, 0, "stopAllSound"},
    };
    for (const Case& c : cases) {
        // Two neighbouring cases expect the same call, so without clearing the second would count
        // 2.
        Recorder().calls.clear();
        Recorder().canPause = c.canPause;
        Recorder().canResume = c.canResume;
        EXPECT_EQ(SendAtom(20, c.atom, nullptr, 0, form->formId), 77);
        EXPECT_EQ(Recorder().Count(c.call), 1u) << c.atom << " " << c.call;
    }
    // Atom 20 reports the preference and enables sound as the check allows.
    SetPreference(0);
    Recorder().calls.clear();
    SendAtom(20, 20, nullptr, 0, form->formId);
    EXPECT_EQ(Recorder().CallsStartingWith("enableSound"),
              std::vector<std::string>{"enableSound 0 0"});
    // With the preference at 0, disabling sound also silences what is already playing.
    EXPECT_EQ(Recorder().Count("stopAllSound"), 1u);
}
