// Start and shutdown: the record, its services, the kit, the palette slot and the capability
// query, over many rounds.
#include "engine_fixture.h"
#include "offscreen_buffer.h"
#include "vq_alloc.h"
#include "vq_dd_bitmap.h"
#include "vq_window.h"
#include "vq_app_data_map.h"
#include "vq_palette.h"

#include <vector>

namespace {

class LifeCycleTest : public EngineTest {};

TEST_F(LifeCycleTest, StartInstallsTheEngineAndShutdownRemovesIt) {
    ASSERT_EQ(foStartUp(nullptr), 0);
    EngineRecord* record = FindEngineRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(FindEngineServices(), &record->services);
    EXPECT_EQ(GetEngineServices().GetKitGlobals(), &record->kitGlobals);
    // The kit globals sit at offset zero of the record, so a pointer to either is the same
    // address.
    EXPECT_EQ(static_cast<void*>(&record->kitGlobals), static_cast<void*>(record));
    // The kit's default font is the canned document font, length-prefixed.
    EXPECT_EQ(record->kitGlobals.defaultFont[0], 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->kitGlobals.defaultFont + 1), 15),
              "Times New Roman");
    EXPECT_EQ(record->hyperlinksVisible, 1);
    EXPECT_EQ(record->anchorsVisible, 1);
    EXPECT_EQ(record->invisiblesVisible, 0);
    EXPECT_NE(GetEngineServices().GetPrivateClipboardFormat(), 0u);

    ASSERT_EQ(foShutDown(), 0);
    EXPECT_EQ(FindEngineRecord(), nullptr);
    EXPECT_EQ(FindEngineServices(), nullptr);
    EXPECT_EQ(VqAppDataMap::GetSlot(kEnginePaletteSlot), nullptr);
    EXPECT_EQ(foShutDown(), 0); // without a record
}

TEST_F(LifeCycleTest, HundredRoundsLeaveNothingBehind) {
    ASSERT_EQ(foStartUp(nullptr), 0); // the process-wide tables, made once
    ASSERT_EQ(foShutDown(), 0);
    std::vector<HGDIOBJ> objects; // each round's palette, offscreen bitmap and context
    // Room for 100 rounds of three handles, taken before the hook goes in, so no push_back
    // reallocates inside the loop.
    objects.reserve(300);
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    // The warm-up start above may already have counted, so only the difference over the loop is
    // compared.
    const int queriesBefore = PlayerControl::queries;
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(foStartUp(nullptr), 0);
        objects.push_back(GetEnginePalette()->GetHandle());
        // The buffer has to be asked for in each round, or there would be no bitmap and memory
        // context whose release can be checked.
        OffscreenBuffer* buffer = GetOffscreenBuffer();
        ASSERT_NE(buffer, nullptr);
        objects.push_back(buffer->bitmap->GetHandle());
        objects.push_back(buffer->memoryWindow->GetDC());
        ASSERT_EQ(foShutDown(), 0);
    }
    VqAllocHook::Remove();
    EXPECT_EQ(hook.live, 0);
    // 100 starts give exactly 100 capability queries: each start asks again, and asks once.
    EXPECT_EQ(PlayerControl::queries - queriesBefore, 100);
    // GetObjectType answers 0 for a handle that no longer names an object. The check waits until
    // after the last shutdown because GDI may give a freed handle value to a later round's object.
    for (HGDIOBJ object : objects)
        EXPECT_EQ(GetObjectType(object), 0u);
}

TEST_F(LifeCycleTest, ASecondStartKeepsTheRecord) {
    ASSERT_EQ(foStartUp(nullptr), 0);
    EngineRecord* first = FindEngineRecord();
    ASSERT_EQ(foStartUp(nullptr), 0);
    EXPECT_EQ(FindEngineRecord(), first);
}

} // namespace
