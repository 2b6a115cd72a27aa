// Document handles: making and disposing of documents on host windows, the canned creation
// information byte by byte, the lookups, replacing a window's document and the alert list.
#include "document_handles.h"
#include "engine_fixture.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "test_host.h"
#include "vq_alloc.h"
#include "vq_document_defaults.h"
#include "vq_item_attributes.h"
#include "vq_screen_dc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class HandleTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
    }
    void TearDown() override {
        // The loop takes each entry by reference because foDisposeDocument gets the variable's
        // address and nulls it. Entries left null by a failed opening are skipped. Documents must
        // go before the base fixture tears the engine down.
        for (foDocumentDefaults*& handle : handles) {
            if (handle) {
                EXPECT_EQ(foDisposeDocument(&handle), 0);
            }
        }
        EngineTest::TearDown();
    }
    // Opens a document on the host window and records its handle for TearDown. A test that
    // disposed its own copy would leave a stale pointer in the list, so tests that dispose call
    // foInitDocument directly.
    foDocumentDefaults* Open(const CreationInfo* info = nullptr, int32_t x = 96, int32_t y = 96) {
        DocumentInitParams params{host.Window(), info, x, y};
        foDocumentDefaults* handle = nullptr;
        EXPECT_EQ(foInitDocument(&handle, &params), 0);
        handles.push_back(handle);
        return handle;
    }

    TestHost host{400, 300, &foSetCallbackFunction};
    std::vector<foDocumentDefaults*> handles;
};

TEST_F(HandleTest, NullParametersOrWindowAreRefused) {
    // A marker that is neither null nor a real handle. It is only compared, never dereferenced,
    // and shows that a refused call leaves the caller's variable unwritten rather than nulling it.
    auto* const untouched = reinterpret_cast<foDocumentDefaults*>(static_cast<intptr_t>(0x1234));
    foDocumentDefaults* out = untouched;
    EXPECT_EQ(foInitDocument(&out, nullptr), 0x4481);
    DocumentInitParams params{nullptr, nullptr, 96, 96};
    EXPECT_EQ(foInitDocument(&out, &params), 0x4481);
    EXPECT_EQ(out, untouched);
}

TEST_F(HandleTest, ADocumentOnTheHostWindow) {
    foDocumentDefaults* handle = Open();
    ASSERT_NE(handle, nullptr);
    foDocument* document = DocumentFromHandle(handle);
    ASSERT_NE(document, nullptr);
    // The two lookups must be inverses: handle to document and back gives the same handle.
    EXPECT_EQ(HandleFromDocument(document, 1), handle);
    EXPECT_EQ(foGetWindow(handle), host.Window());
    EXPECT_EQ(foGetWindow(nullptr), nullptr);
    EXPECT_TRUE(document->HasFlag(foDocument::kInteractive));
    EXPECT_NE(document->GetMainText()->GetKitObject(), 0);
    int32_t width = 0, height = 0;
    document->GetViewSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
    EXPECT_EQ(HandleFromWindow(host.Window(), 0), handle);
    EXPECT_EQ(DocumentFromWindow(host.Window(), 0), document);
}

TEST_F(HandleTest, ResolutionsOfZeroOrLessAreTheScreens) {
    int32_t screenX = 0, screenY = 0;
    GetScreenPixelsPerInch(screenX, screenY);
    // Zero and a negative value are both replaced, each axis by the screen's own value for that
    // axis.
    foDocumentDefaults* handle = Open(nullptr, 0, -5);
    uint32_t ppi[2] = {};
    ASSERT_EQ(foGetDocumentPixelsPerInch(handle, ppi), 0);
    EXPECT_EQ(ppi[0], static_cast<uint32_t>(screenX));
    EXPECT_EQ(ppi[1], static_cast<uint32_t>(screenY));
    foDocumentDefaults* fixed = Open(nullptr, 72, 72);
    ASSERT_EQ(foGetDocumentPixelsPerInch(fixed, ppi), 0);
    EXPECT_EQ(ppi[0], 72u);
    EXPECT_EQ(foGetDocumentPixelsPerInch(nullptr, ppi), 0x747E);
}

// The canned creation information, built here from its documented bytes.
std::vector<uint8_t> ExpectedCanned() {
    // Every byte not written below is expected to be zero. Working with plain offsets instead of
    // the structure's members means that a shifted member or a changed size of a field shows up as
    // a mismatch.
    std::vector<uint8_t> b(1048, 0);
    auto u16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
    auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
    // The document text block and the container text block after it.
    for (size_t base : {size_t{0}, size_t{164}}) {
        // Both text blocks first get the same values at the same relative offsets; the second
        // block's differences are written after the loop.
        u32(base + 12, 0x80038000);
        // Only the 15 characters are copied; the terminator comes from the zero fill.
        std::memcpy(&b[base + 26], "Times New Roman", 15);
        u16(base + 58, 12);
        u32(base + 60, 0);
        u32(base + 64, 0x010101);
        u16(base + 68, 1);
        u16(base + 76, 16);
        u32(base + 88, 1);
        u32(base + 92, 4);
        u16(base + 96 + 14, 1);
        u32(base + 96 + 16, 1);
        // System colours are read at run time, so the expected bytes follow the colour scheme of
        // the machine running the test.
        u32(base + 96 + 36, GetSysColor(COLOR_BTNFACE));
    }
    // These writes replace what the loop put into the second block, so they must come after it.
    // The value at offset 58 goes from 12 to 10, at 68 from 1 to 2 and at 76 from 16 to 12.
    u32(164 + 12, 1);
    u16(164 + 58, 10);
    u16(164 + 68, 2);
    u16(164 + 76, 12);
    // The three colours fill offsets 112 to 123 and so end a block of 124 bytes, which is the
    // distance between the bases 408, 532 and 656.
    auto colours = [&](size_t base) {
        u32(base + 112, GetSysColor(COLOR_BTNSHADOW));
        u32(base + 116, GetSysColor(COLOR_BTNHIGHLIGHT));
        u32(base + 120, GetSysColor(COLOR_BTNFACE));
    };
    // Separator.
    u32(408, 0xFFFFFFFF);
    for (size_t at : {70, 72, 74})
        u16(408 + at, 2);
    u16(408 + 92, 1);
    u16(408 + 94, 1);
    u32(408 + 96, 1);
    u16(408 + 100, 1);
    u32(408 + 104, 2);
    colours(408);
    // Text frame, and the frame block: the same without inner insets.
    for (size_t base : {size_t{532}, size_t{656}}) {
        u32(base, 0xFFFFFFFF);
        u16(base + 12, 0x1111);
        u16(base + 18, 1);
        u32(base + 20, 0x010101);
        u16(base + 24, 1);
        u16(base + 26, 3);
        // The factor is 1 for the block at 532 and 0 for the one at 656, so the four inner insets
        // are 8, 4, 8, 4 in the first and zero in the second.
        const uint32_t inset = base == 532 ? 1 : 0;
        u32(base + 32, 8 * inset);
        u32(base + 36, 4 * inset);
        u32(base + 40, 8 * inset);
        u32(base + 44, 4 * inset);
        u16(base + 48, 1);
        for (size_t at : {52, 56, 60, 64})
            u32(base + at, 8);
        u16(base + 68, 3);
        u16(base + 70, 2);
        u16(base + 72, 2);
        u32(base + 96, 1);
        u16(base + 100, 1);
        u32(base + 104, 1);
        colours(base);
    }
    // The third 124-byte block ends at 656 + 124 = 780, so this value lies just behind it. The
    // write at 1044 fills the last four of the 1048 bytes.
    u16(782, 1);
    u32(1044, 0x010101);
    return b;
}

TEST_F(HandleTest, TheCannedCreationInformationByteByByte) {
    CreationInfo canned;
    // The fill is nonzero so that a byte the function forgets to write, padding included, differs
    // from the expected zero.
    std::memset(static_cast<void*>(&canned), 0xCD, sizeof canned);
    ASSERT_EQ(foGetCannedCreationInfo(&canned), 0);
    const std::vector<uint8_t> expected = ExpectedCanned();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&canned);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
    EXPECT_EQ(foGetCannedCreationInfo(nullptr), 0x747E);
}

TEST_F(HandleTest, CreationInformationNeedsEditing) {
    CreationInfo mine{};
    CopyCannedCreationInfo(mine);
    foDocumentDefaults* handle = Open(&mine);
    // Comparing addresses shows that the handle keeps the caller's pointer and makes no copy.
    EXPECT_EQ(foGetCreationInfo(handle), &mine);
    EXPECT_EQ(foSetCreationInfo(handle, nullptr), 0);
    EXPECT_EQ(foGetCreationInfo(handle), nullptr);

    // Editing is blocked in two independent ways, first by a read-only attribute on the document
    // and then by the handle's editingOff field. Each must refuse the change with 0x8480 and leave
    // the stored pointer null.
    DocumentFromHandle(handle)->SetAttribute(new VqReadOnlyAttribute());
    EXPECT_EQ(foSetCreationInfo(handle, &mine), 0x8480);
    EXPECT_EQ(foGetCreationInfo(handle), nullptr);
    // The temporary attribute only says which kind to remove. The removed object is handed back
    // and deleted here.
    delete DocumentFromHandle(handle)->RemoveAttribute(VqReadOnlyAttribute());
    handle->editingOff = 1;
    EXPECT_EQ(foSetCreationInfo(handle, &mine), 0x8480);
    handle->editingOff = 0;
    EXPECT_EQ(foSetCreationInfo(handle, &mine), 0);
    EXPECT_EQ(foGetCreationInfo(handle), &mine);
    EXPECT_EQ(foGetCreationInfo(nullptr), nullptr);
}

TEST_F(HandleTest, BackgroundColourOfAHandle) {
    CreationInfo info{};
    CopyCannedCreationInfo(info);
    // A bare handle without creation information: the result is 0 and the colour comes from the
    // engine record.
    foDocumentDefaults handle;
    uint32_t colour = 0x123456;
    EXPECT_EQ(GetHandleBackgroundColor(&handle, colour), 0);
    EXPECT_EQ(colour, GetEngineRecord().browserInfo.backgroundColor);

    handle.creationInfo = &info;
    info.applyBackground = 0;
    info.backgroundColor = 0x00FF00;
    colour = 0x123456;
    // The result 1 tells that creation information exists, not that a colour was written. With
    // applyBackground at 0 the marker 0x123456 survives.
    EXPECT_EQ(GetHandleBackgroundColor(&handle, colour), 1);
    EXPECT_EQ(colour, 0x123456u);
    info.applyBackground = 1;
    EXPECT_EQ(GetHandleBackgroundColor(&handle, colour), 1);
    EXPECT_EQ(colour, 0x00FF00u);
}

TEST_F(HandleTest, TwoDocumentsOnOneWindowFindTheFirst) {
    foDocumentDefaults* first = Open();
    foDocumentDefaults* second = Open();
    ASSERT_NE(first, second);
    EXPECT_EQ(HandleFromWindow(host.Window(), 0), first);
    EXPECT_EQ(HandleFromWindow(nullptr, 0), nullptr);
    // The second argument decides what a failed lookup does: 0 returns null, 1 throws.
    EXPECT_THROW(HandleFromWindow(nullptr, 1), VqException);
}

TEST_F(HandleTest, ReplacingTheDocumentKeepsTheHandleAndResolutions) {
    // Both resolutions differ from the 96 given to the replacement below, so finding 72 and 120 on
    // it proves they were carried over.
    foDocumentDefaults* handle = Open(nullptr, 72, 120);
    auto* next = new foDocument(96, 96);
    AttachDocumentToWindow(host.Window(), next);
    EXPECT_EQ(DocumentFromHandle(handle), next);
    EXPECT_EQ(HandleFromDocument(next, 1), handle);
    EXPECT_EQ(next->GetResolutionX(), 72);
    EXPECT_EQ(next->GetResolutionY(), 120);
}

TEST_F(HandleTest, DisposingFreesEverythingAndNullsTheVariable) {
    Open(); // the kit's and the list's first blocks
    // The hook goes in after a first opening, so blocks that are made once and kept do not count
    // as leaks.
    VqAllocHook hook;
    VqAllocHook::Install(&hook);
    DocumentInitParams params{host.Window(), nullptr, 96, 96};
    // The handle is kept out of the fixture's list because this test disposes of it itself.
    foDocumentDefaults* handle = nullptr;
    ASSERT_EQ(foInitDocument(&handle, &params), 0);
    ASSERT_EQ(foDisposeDocument(&handle), 0);
    // The hook is a local object and must be uninstalled before it goes out of scope.
    VqAllocHook::Remove();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(hook.live, 0);
    // A second disposal meets the nulled variable and reports 0x747E instead of freeing twice.
    EXPECT_EQ(foDisposeDocument(&handle), 0x747E);
    EXPECT_EQ(foDisposeDocument(nullptr), 0x747E);
}

TEST_F(HandleTest, UserValueNeedsNoDocument) {
    foDocumentDefaults* handle = Open();
    ASSERT_EQ(foSetUserLong(handle, -7), 0);
    int32_t value = 0;
    ASSERT_EQ(foGetUserLong(handle, &value), 0);
    EXPECT_EQ(value, -7);
    // The value is stored in the handle record itself, so a record with no document behind it
    // works as well.
    foDocumentDefaults bare;
    EXPECT_EQ(foSetUserLong(&bare, 9), 0);
    EXPECT_EQ(foGetUserLong(&bare, &value), 0);
    EXPECT_EQ(value, 9);
    EXPECT_EQ(foGetUserLong(nullptr, &value), 0x747E);
}

TEST_F(HandleTest, EachRefusedAllocationOfAnOpeningLeavesNothing) {
    Open();
    // Each pass refuses one later allocation. If an opening makes 50 requests, passes 1 to 50 each
    // refuse one, and pass 51 refuses none and ends the loop because 50 is less than 51.
    for (size_t failAt = 1;; ++failAt) {
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        DocumentInitParams params{host.Window(), nullptr, 96, 96};
        foDocumentDefaults* handle = nullptr;
        const uint16_t result = foInitDocument(&handle, &params);
        // Removing the hook before the result is looked at keeps the disposal out of the request
        // count and free of refusals.
        VqAllocHook::Remove();
        if (result == 0) {
            EXPECT_EQ(foDisposeDocument(&handle), 0);
            // Success with at least failAt requests means the opening coped with the refused
            // allocation, so the search goes on.
            if (hook.requests < failAt)
                break;
            continue;
        }
        EXPECT_EQ(result, 0x747E);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(hook.live, 0) << failAt;
        // An upper bound, so that an opening whose request count keeps growing cannot loop
        // forever.
        ASSERT_LT(failAt, 20000u);
    }
}

TEST(InternalAlerts, EachTextIsShownOnce) {
    std::vector<std::pair<std::string, std::string>> shown;
    InternalAlertList::SetPresenter([&](const char* text, const char* caption) {
        shown.emplace_back(text, caption);
        InternalAlertList::ShowAll(); // re-entered: returns at once
    });
    InternalAlertList::Add("first");
    InternalAlertList::Add("second");
    InternalAlertList::ShowAll();
    // The second call must find nothing left; otherwise four entries would be recorded instead of
    // two.
    InternalAlertList::ShowAll();
    // The presenter captures the local list by reference, so it is taken out before the list goes
    // away.
    InternalAlertList::SetPresenter(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "first");
    EXPECT_EQ(shown[1].first, "second");
    EXPECT_EQ(shown[0].second, "Kez Folio Internal Alert");
}

} // namespace
