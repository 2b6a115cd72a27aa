// The export frame: result codes of the start-up, sound, browser and constant exports, the
// exception mapping and a record whose construction fails.
#include "engine_fixture.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "vq_alloc.h"
#include "vq_app_data_map.h"
#include "vq_exception.h"

#include <memory>
#include <new>

namespace {

class FrameTest : public EngineTest {};

TEST_F(FrameTest, SoundFollowsTheDevicesPresent) {
    // Set before foStartUp, because the start takes its sound flags from the devices present at
    // that moment.
    player.SetDevices(1, 0); // a wave device, no MIDI device
    ASSERT_EQ(foStartUp(nullptr), 0);
    EngineRecord& record = GetEngineRecord();
    EXPECT_EQ(record.waveEnabled, 1);
    EXPECT_EQ(record.midiEnabled, 0);
    struct Case {
        uint16_t wave, midi, result;
        int32_t waveEnabled, midiEnabled;
    };
    // The cases run in order on one record, and a refusal does not mean that nothing is on: asking
    // for 1, 1 leaves wave at 1 and MIDI at 0 and returns 0x8480 because 1, 0 is not what was
    // asked. The last case switches wave off, which the check after the loop relies on.
    const Case cases[] = {
        {1, 1, 0x8480, 1, 0}, // no MIDI device: the state differs from the one asked
        {2, 0, 0x8480, 1, 0}, // 2 is not 1
        {1, 0, 0, 1, 0},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(foEnableSound(c.wave, c.midi), c.result) << c.wave << ", " << c.midi;
        EXPECT_EQ(record.IsWaveEnabled(), c.waveEnabled);
        EXPECT_EQ(record.IsMidiEnabled(), c.midiEnabled);
    }
    EXPECT_EQ(record.services.IsWaveOutputEnabled(), 0);
}

TEST_F(FrameTest, Constants) {
    // The answer is the top bit of the byte and not 1: 0x81 & 0x80 is 0x80, while 0x7F & 0x80 is
    // 0.
    EXPECT_EQ(foCanCompress(0x81), 0x80);
    EXPECT_EQ(foCanCompress(0x7F), 0);
    EXPECT_EQ(foGetSupportedImportFormats(), 0x15000Fu);
}

TEST_F(FrameTest, BrowserInformation) {
    EXPECT_EQ(foSetBrowserInfo(nullptr), 0x4481);
    EXPECT_EQ(foGetBrowserInfo(nullptr), 0x4481);
    EXPECT_EQ(foGetCannedBrowserInfo(nullptr), 0x4481);

    BrowserInfo canned{};
    ASSERT_EQ(foGetCannedBrowserInfo(&canned), 0);
    EXPECT_EQ(canned.linkStyle, 4u);
    EXPECT_EQ(canned.linkColor, 0xFF0000u);
    EXPECT_EQ(canned.visitedColor, 0x800080u);
    EXPECT_EQ(canned.backgroundColor, GetSysColor(COLOR_WINDOW));

    // Four different values, so that a mix-up of fields shows: the link colour must come back as 2
    // and the background as 4.
    BrowserInfo mine{1, 2, 3, 4};
    ASSERT_EQ(foSetBrowserInfo(&mine), 0);
    BrowserInfo read{};
    ASSERT_EQ(foGetBrowserInfo(&read), 0);
    EXPECT_EQ(read.linkColor, 2u);
    EXPECT_EQ(GetEngineServices().GetBrowserInfo().backgroundColor, 4u);

    // A new start gives the canned values again.
    ASSERT_EQ(foShutDown(), 0);
    // The test calls no foStartUp after the shutdown; the get alone has to find canned values
    // again.
    ASSERT_EQ(foGetBrowserInfo(&read), 0);
    EXPECT_EQ(read.linkColor, 0xFF0000u);
}

TEST_F(FrameTest, CallbackIsKeptUntilShutdown) {
    // A lambda without captures converts to a plain function pointer, which is what the export
    // takes and what can be compared below.
    EngineCallback callback = [](foDocumentDefaults*, uint32_t, void*) -> int32_t { return 7; };
    EXPECT_EQ(foGetCallbackFunction(), nullptr);
    ASSERT_EQ(foSetCallbackFunction(callback), 0);
    EXPECT_EQ(foGetCallbackFunction(), callback);
    EXPECT_EQ(GetEngineServices().CallHost(nullptr, 503, nullptr), 7);
    ASSERT_EQ(foShutDown(), 0);
    EXPECT_EQ(foGetCallbackFunction(), nullptr);
}

// An open document that fails while it re-applies the browser settings.
class ThrowingDocument : public foDocument {
public:
    ThrowingDocument() : foDocument(96, 96) {}
    // foSetBrowserInfo reaches each open document through this override, so the throw happens in
    // the middle of an export.
    void ReapplyBackgroundColor() override {
        if (fail)
            throw VqException();
    }
    bool fail = true;
};

TEST_F(FrameTest, AnExceptionGivesItsCodeAndTheEngineStaysUsable) {
    ASSERT_EQ(foStartUp(nullptr), 0);
    auto document = std::make_unique<ThrowingDocument>();
    BrowserInfo info{4, 1, 2, 3};
    // The exception must not leave the export; it comes back as 0x747E. The document stays open,
    // and the next call reaches it again with the failure switched off.
    EXPECT_EQ(foSetBrowserInfo(&info), 0x747E);
    document->fail = false;
    EXPECT_EQ(foSetBrowserInfo(&info), 0);
    // After the document is gone the same call must succeed without reaching it.
    document.reset();
    EXPECT_EQ(foSetBrowserInfo(&info), 0);
}

TEST(ExceptionMapping, EachFamilyHasItsCode) {
    struct Case {
        void (*raise)();
        ExceptionMapping mapping;
        uint16_t code;
    };
    // The code depends on the exception and on the mapping together: VqUnknownVersion gives 0x5000
    // under kStreaming but 0x747E under kPlain. The thrown 5 shows that types outside the
    // exception classes are caught too.
    const Case cases[] = {
        {[] { throw VqUnknownVersion(); }, ExceptionMapping::kStreaming, 0x5000},
        {[] { throw VqCorruptArchive(); }, ExceptionMapping::kStreaming, 0x6488},
        {[] { throw VqAllocationException(); }, ExceptionMapping::kStreaming, 0x2487},
        {[] { throw std::bad_alloc(); }, ExceptionMapping::kMemory, 0x2487},
        {[] { throw VqNullObject(); }, ExceptionMapping::kStreaming, 0x747E},
        {[] { throw VqUnknownVersion(); }, ExceptionMapping::kPlain, 0x747E},
        {[] { throw VqAllocationException(); }, ExceptionMapping::kPlain, 0x747E},
        {[] { throw 5; }, ExceptionMapping::kMemory, 0x747E},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodeExport(
                      [&]() -> uint16_t {
                          c.raise();
                          return 0;
                      },
                      c.mapping),
                  c.code);
    // These wrappers have no result code to return, so an exception turns into 0 or null.
    EXPECT_EQ(BooleanExport([]() -> bool { throw VqException(); }), 0);
    EXPECT_EQ(ValueExport<int32_t>([]() -> int32_t { throw VqException(); }), 0);
    EXPECT_EQ(PointerExport<int>([]() -> int* { throw VqException(); }), nullptr);
}

TEST_F(FrameTest, ARefusedRecordIsMadeOnTheNextCall) {
    VqAllocHook hook;
    hook.failAt = 1; // the record itself
    VqAllocHook::Install(&hook);
    const uint16_t refused = foStartUp(nullptr);
    // Removed before the checks, so that the hook cannot refuse anything but the start itself.
    VqAllocHook::Remove();
    EXPECT_EQ(refused, 0x2487);
    // No half-made record may stay in the slot, otherwise the next start would find it and not
    // build a new one.
    EXPECT_EQ(VqAppDataMap::GetSlot(kEngineRecordSlot), nullptr);
    EXPECT_EQ(FindEngineServices(), nullptr);
    EXPECT_EQ(foStartUp(nullptr), 0);
    EXPECT_NE(VqAppDataMap::GetSlot(kEngineRecordSlot), nullptr);
}

TEST_F(FrameTest, EveryRefusedAllocationOfTheStartFailsCleanly) {
    ASSERT_EQ(foStartUp(nullptr), 0); // process-wide tables made once
    ASSERT_EQ(foShutDown(), 0);
    for (size_t failAt = 1;; ++failAt) {
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        const uint16_t result = foStartUp(nullptr);
        VqAllocHook::Remove();
        // Success alone is not enough to stop, since a start may get by without a refused
        // allocation. Fewer requests than failAt means the refusal never happened: with 12
        // requests in a start, the loop ends at failAt 13.
        if (result == 0 && hook.requests < failAt)
            break; // every allocation of the start was refused once
        EXPECT_TRUE(result == 0 || result == 0x2487 || result == 0x747E) << result;
        // After each refusal a normal start has to work, and the shutdown makes the next round
        // begin without a record.
        ASSERT_EQ(foStartUp(nullptr), 0) << failAt;
        ASSERT_EQ(foShutDown(), 0);
        // Keeps the loop finite if the stop condition is never met.
        ASSERT_LT(failAt, 10000u);
    }
}

} // namespace
