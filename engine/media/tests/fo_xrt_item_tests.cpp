// The engine's media item: hotspot placement, its property requests (locks, export formats,
// stored format, export of its data, hotspot creation), browse cursors and the busy-device
// event to the host.
#include "media_item_fixture.h"
#include "real_library_fixture.h"

#include "fo_xrt_item.h"
#include "hyperlink_info.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_item_list.h"
#include "vq_class_info.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_item_event.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_stream_player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace media_item_test;

namespace {
constexpr uint8_t kPicture = 0x1;
constexpr uint8_t kSound = 0x2;
constexpr uint8_t kMidi = 0x4;
constexpr uint8_t kFlag10 = 0x10;

// The result is 41 bytes long, the 9 of the header and 32 of filler, so the header is complete in
// whatever stream it makes.
std::string Fake(uint8_t flags, uint16_t w = 16, uint16_t h = 16) {
    return FakePlayerLibrary::Stream(flags, w, h, 32);
}

// The request keeps a pointer to block, so block must outlive it; answers are read from block
// afterwards. A get of 1 asks for the fields named in asked, 0 sets them or carries out the
// action. The mask 128 is the one a media item reports from GetRequestMask(0).
PropertyRequest Request(int32_t requestClass, basicCommand& block, int32_t asked, int get) {
    block.asked = asked;
    PropertyRequest request;
    request.requestClass = requestClass;
    request.data = &block;
    request.get = get;
    request.fieldMask = 128;
    return request;
}

// OwnServices stands before DocumentFixture because bases are built in that order and the document
// fixture is given ownServices in its constructor.
class FoXrtItemTest : public ::testing::Test, public OwnServices, public DocumentFixture {
protected:
    FoXrtItemTest() : DocumentFixture(ownServices) {}
    FakePlayerLibrary player;
};

// The item itself remembers where the last hotspot went, so all five must be placed on the same
// one. Each step adds 1000 to left and top and takes 1000 from right and bottom, so left + right
// stays 3000 (1000 + 2000, then 4000 - 1000). Both axes expect the same numbers although the
// picture is 200 x 100, as the hints are proportions and not pixels.
TEST_F(FoXrtItemTest, NewHotspotsWalkAcrossThePictureAndStartOver) {
    auto* item = new FoXrtItem();
    item->SetStream(StreamOf(Fake(kPicture, 200, 100)), 0);
    Place(*document, item, {0, 0, 200, 100});
    struct Expected {
        int32_t left, top, right, bottom;
    } expected[] = {
        {1000, 1000, 2000, 2000},   {2000, 2000, 1000, 1000}, {3000, 3000, 0, 0},
        {4000, 4000, -1000, -1000}, {1000, 1000, 2000, 2000}, // the fifth starts again
    };
    for (const Expected& e : expected) {
        auto* link = new VqHotspotHyperLink();
        item->AddChild(link);
        item->PlaceNewHotspot(link);
        VqGeometryHint h[4];
        link->GetGeometryHints(h[0], h[1], h[2], h[3]);
        EXPECT_EQ(h[0], VqGeometryHint(2, e.left));
        EXPECT_EQ(h[1], VqGeometryHint(2, e.top));
        EXPECT_EQ(h[2], VqGeometryHint(2, e.right));
        EXPECT_EQ(h[3], VqGeometryHint(2, e.bottom));
    }
}

TEST_F(FoXrtItemTest, AnEmptyItemPlacesHotspotsWithoutDividingByZero) {
    FoXrtItem item;
    // A zero size leaves nothing to take a proportion of, so all four hints must come out 0. The
    // item has no document or stream here, and the link is not its child.
    item.SetSizeField({0, 0});
    VqHotspotHyperLink link;
    item.PlaceNewHotspot(&link);
    VqGeometryHint h[4];
    link.GetGeometryHints(h[0], h[1], h[2], h[3]);
    for (const VqGeometryHint& hint : h)
        EXPECT_EQ(hint.value, 0);
}

// The expected masks add up by component: sound brings 0x10000, MIDI 0x40000 and a picture 0x2,
// each on top of a common 0x1, so all three give 0x50003. Flag 0x10 cuts the answer down to 0x1
// even with a picture and sound present, and a stream without components offers nothing.
TEST_F(FoXrtItemTest, ExportFormatsAndStoredFormatFollowTheComponents) {
    struct Case {
        const char* name;
        uint8_t flags;
        int32_t exportFormats;
        int32_t stored;
    } cases[] = {
        {"sound only", kSound, 0x10001, 1},
        {"MIDI only", kMidi, 0x40001, 1},
        {"picture", kPicture, 0x1 | 0x2, 0x1},
        {"picture, sound and MIDI", kPicture | kSound | kMidi, 0x50003, 0x1},
        {"flag 0x10", kPicture | kSound | kFlag10, 0x1, 0x1},
        {"nothing", 0, 0, 0},
    };
    for (const Case& c : cases) {
        FoXrtItem item;
        item.SetStream(StreamOf(Fake(c.flags)), 0);
        VqMiscProp block;
        // Both fields are asked for in one request, so the answer to one must not disturb the
        // other.
        PropertyRequest request =
            Request(kRequestMisc, block, VqMiscProp::kExportFormats | VqMiscProp::kStoredFormat, 1);
        EXPECT_TRUE(item.HandleRequest(request));
        EXPECT_EQ(block.exportFormats, c.exportFormats) << c.name;
        EXPECT_EQ(block.storedFormat, c.stored) << c.name;
    }
}

TEST_F(FoXrtItemTest, SizeAndLocationLocksAreAskedAndSet) {
    FoXrtItem item;
    VqMiscProp ask;
    PropertyRequest get =
        Request(kRequestMisc, ask, VqMiscProp::kSizeLocked | VqMiscProp::kLocationLocked, 1);
    item.HandleRequest(get);
    EXPECT_EQ(ask.sizeLocked, 0);
    EXPECT_EQ(ask.locationLocked, 0);

    VqMiscProp set;
    set.sizeLocked = 1;
    set.locationLocked = 1;
    PropertyRequest put =
        Request(kRequestMisc, set, VqMiscProp::kSizeLocked | VqMiscProp::kLocationLocked, 0);
    item.HandleRequest(put);
    EXPECT_TRUE(item.IsSizeLocked());
    EXPECT_TRUE(item.IsLocationLocked());

    VqMiscProp again;
    PropertyRequest get2 =
        Request(kRequestMisc, again, VqMiscProp::kSizeLocked | VqMiscProp::kLocationLocked, 1);
    item.HandleRequest(get2);
    EXPECT_EQ(again.sizeLocked, 1);
    EXPECT_EQ(again.locationLocked, 1);
    // Besides the value, the answer marks the asked field in same.
    EXPECT_TRUE(again.same & VqMiscProp::kSizeLocked);

    VqMiscProp unlock;
    // Only the size lock is named in asked, so only it may change; the location lock must survive
    // a block that never mentions it.
    PropertyRequest put2 = Request(kRequestMisc, unlock, VqMiscProp::kSizeLocked, 0);
    item.HandleRequest(put2);
    EXPECT_FALSE(item.IsSizeLocked());
    EXPECT_TRUE(item.IsLocationLocked());
}

TEST_F(FoXrtItemTest, HotspotsCanBeMadeOnPicturesOnly) {
    for (uint8_t flags : {kPicture, kSound}) {
        FoXrtItem item;
        item.SetStream(StreamOf(Fake(flags)), 0);
        foCreatorDestroyerProp block;
        PropertyRequest request = Request(kRequestHyperlinkCreation, block, 0x01, 1);
        // The request counts as handled for sound too; the refusal is in canCreate, not in the
        // return value.
        EXPECT_TRUE(item.HandleRequest(request));
        EXPECT_EQ(block.canCreate, flags == kPicture ? 1 : 0);
    }
}

TEST_F(FoXrtItemTest, AHotspotRequestMakesAPlacedLinkAsOneUndoStep) {
    auto* item = new FoXrtItem();
    item->SetStream(StreamOf(Fake(kPicture, 200, 100)), 0);
    Place(*document, item, {0, 0, 200, 100});
    HyperlinkInfo info{};
    info.kind = 1;
    foCreatorDestroyerProp block;
    block.info = &info;
    // The request puts its work into this list as one command. The link is looked for only after
    // the document has executed the list, which is also what makes it undoable.
    auto* list = new VqCommandList(33);
    block.commandList = list;
    PropertyRequest request = Request(kRequestHyperlinkCreation, block, 0x01, 0);
    EXPECT_TRUE(item->HandleRequest(request));
    EXPECT_EQ(list->GetCount(), 1u);
    document->ExecuteCommand(list);
    ASSERT_EQ(item->GetChildCount(), 1);
    VqItem* link = item->GetChildList()->GetHead();
    VqGeometryHint h[4];
    link->GetGeometryHints(h[0], h[1], h[2], h[3]);
    // This is the first position of the walk, 1000 from the left and 2000 at the bottom, so the
    // link was placed as part of its creation.
    EXPECT_EQ(h[0], VqGeometryHint(2, 1000));
    EXPECT_EQ(h[3], VqGeometryHint(2, 2000));
    document->GetCommandStack().Undo();
    EXPECT_EQ(item->GetChildCount(), 0);
    document->GetCommandStack().Redo();
    EXPECT_EQ(item->GetChildCount(), 1);
    // One placement on a picture 200 wide leaves the offset at 20, a tenth of the width. Had the
    // redo placed the link again, the offset would have moved on.
    EXPECT_EQ(item->GetHotspotOffsetX(), 20) << "a redo places nothing anew";
}

// The cursor depends on the media and on the document's state: read-only gives 6 over sound and 1
// over a still picture, while an editable document leaves the item asking for no cursor.
TEST_F(FoXrtItemTest, AReadOnlyDocumentShowsThePlayCursorOverPlayableMedia) {
    FoXrtItem* playable = AddMedia(Fake(kSound), {10, 10, 110, 110});
    FoXrtItem* still = AddMedia(Fake(kPicture), {200, 10, 300, 110});
    SetReadOnly(1);
    for (auto [item, cursor] : {std::pair{playable, 6}, std::pair{still, 1}}) {
        // Cleared for each item, so that back() cannot be a request left by the one before.
        docServices.cursorRequests.clear();
        VqItemEvent event(512, &Window(), 0, 0, VqPoint(1, 1));
        item->HandleEvent(event, kRouteTarget);
        ASSERT_FALSE(docServices.cursorRequests.empty());
        EXPECT_EQ(docServices.cursorRequests.back(), cursor);
        EXPECT_TRUE(event.handled);
    }
    SetReadOnly(0);
    docServices.cursorRequests.clear();
    VqItemEvent event(512, &Window(), 0, 0, VqPoint(1, 1));
    playable->HandleEvent(event, kRouteTarget);
    EXPECT_TRUE(docServices.cursorRequests.empty());
}

TEST_F(FoXrtItemTest, TheEngineMakesItsMediaItemsAndReadsGenericOnesAsThem) {
    // The qualified call skips any override in the test's services and runs the engine's own
    // NewFoXrtItem.
    std::unique_ptr<VqXrtItem> made(ownServices.VqEngineServices::NewFoXrtItem());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetClassInfo().Id(), FoXrtItem::kClassId);
    for (int32_t id : {0x840, 0x841, 0x845, 0x87F}) {
        uint16_t version = 0;
        std::unique_ptr<VqObject> object(ClassInfo::CreateObject(ClassKey(id), &version));
        // CreateObject returns the base type, so the cast proves which class the id really made.
        EXPECT_TRUE(dynamic_cast<FoXrtItem*>(object.get())) << id;
    }
    std::unique_ptr<VqObject> plain(ClassInfo::CreateObject(ClassKey(0x1181), nullptr));
    EXPECT_TRUE(dynamic_cast<FoXrtItem*>(plain.get()));
}

TEST_F(FoXrtItemTest, AClickNeverSelectsTheMediaItself) {
    FoXrtItem* item = AddMedia(Fake(kPicture), {10, 10, 110, 110});
    EXPECT_EQ(item->IsSelectable(), 0);
    // The parent stands in for the item when something is to be selected.
    EXPECT_EQ(item->GetSelectionProxy(), item->GetParent(0));
    EXPECT_EQ(item->GetRequestMask(0), 128);
}

TEST_F(FoXrtItemTest, ABusyDeviceAtTheStartTellsTheHost) {
    ownServices.useRealPlayer = 1;
    FoXrtItem* item = AddMedia(Fake(kSound), {10, 10, 110, 110});
    // Forces just the next StartPlay to fail. The real player has to be switched on for Play to
    // reach the fake library's table at all.
    player.next["StartPlay"] = 31680;
    item->Play();
    EXPECT_EQ(ownServices.CountHostEvents(301), 1u);
    // The event carries no data, so the host learns only that it happened.
    EXPECT_EQ(ownServices.HostEventsOf(301).front().data, nullptr);
    EXPECT_FALSE(item->IsPlaying());
}

TEST_F(FoXrtItemTest, AHostThatDeletesTheDocumentOnTheBusyEventIsSurvived) {
    ownServices.useRealPlayer = 1;
    FoXrtItem* item = AddMedia(Fake(kSound), {10, 10, 110, 110});
    // The callback destroys the document, and the item with it, while the item's Play is still
    // running. Whatever runs after the event must not touch either.
    ownServices.onHost = [this](uint16_t event, void*) {
        if (event == 301)
            document.reset();
    };
    player.next["StartPlay"] = 31680;
    item->Play();
    // From here item dangles, so only the services and the emptied document pointer are checked.
    EXPECT_EQ(ownServices.CountHostEvents(301), 1u);
    EXPECT_FALSE(document);
}

// ---- Exports through the real libraries ----

class FoXrtExportTest : public media_test::RealLibraryTest, public DocumentFixture {
protected:
    // RealLibraryTest is the first base, so its services already exist when the document fixture
    // receives them.
    FoXrtExportTest() : DocumentFixture(media_test::RealLibraryTest::services) {}
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need no check of their
        // own.
        if (!Loaded())
            GTEST_SKIP() << "the player and compressor libraries were not built";
    }
    FoXrtItem* Item(const std::string& bytes) {
        auto* item = new FoXrtItem();
        item->SetStream(StreamOf(bytes), 0);
        VqPoint size;
        // The size is read after the stream is set, and the rectangle then spans exactly that size
        // from (5, 5).
        item->GetSize(size);
        Place(*document, item, {5, 5, 5 + size.x, 5 + size.y});
        return item;
    }
    // The export of the format into a stream holding "old"; done receives the block's mark.
    std::string ExportInto(FoXrtItem& item, uint16_t format, int32_t& done) {
        VqMemoryStream target;
        // Old content tells three outcomes apart: untouched leaves "old", a proper export replaces
        // it, and an appending one would still begin with it.
        target.Write("old", 3);
        VqImportExportProp block;
        block.stream = &target;
        block.exportFormat = format;
        PropertyRequest request =
            Request(kRequestImportExport, block, VqImportExportProp::kExport, 0);
        item.HandleRequest(request);
        done = block.done;
        return StreamBytes(target);
    }
};

TEST_F(FoXrtExportTest, EachExportCodeFillsTheStreamWithItsData) {
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    std::unique_ptr<VqMemoryStream> midi = MidiStream();
    std::unique_ptr<VqMemoryStream> both = Combine(*sound, *midi);
    const std::string jpeg = [] {
        // Binary mode keeps the bytes as they are in the file. A missing file gives an empty
        // string, which the assertion below catches.
        std::ifstream in(std::string(PICTURE_REFERENCE_DIR) + "/baseline.jpg", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_FALSE(jpeg.empty());
    FoXrtItem* media = Item(StreamBytes(*both));
    FoXrtItem* picture = Item(jpeg);
    // Read back from the item, so format 3 is compared with what the item holds and not with what
    // it was given.
    const std::string own = StreamBytes(*media->GetStream(0, 1));
    struct Case {
        FoXrtItem* item;
        uint16_t format;
        std::string head; // "" for the item's own stream, "old" for nothing done
    } cases[] = {
        {media, 3, ""},
        {media, 17, "RIFF"},
        {media, 29, "MThd"},
        {media, 8, "old"},
        {picture, 12, jpeg.substr(0, 4)},
        {picture, 13, jpeg.substr(0, 4)},
        {picture, 10, "BM"}, // a JPEG item gives a BMP file of its picture
        {media, 10, "BM"},   // the built-in picture of a sound stream
    };
    for (const Case& c : cases) {
        int32_t done = 0;
        const std::string out = ExportInto(*c.item, c.format, done);
        // An empty head asks for the whole stream to match, the others for their first bytes only.
        // Format 8 on the sound and MIDI item must leave "old" in place and done at 0; a
        // successful export sets done to 1.
        if (c.head.empty()) {
            EXPECT_EQ(out, own) << c.format;
        } else {
            EXPECT_EQ(out.substr(0, c.head.size()), c.head) << c.format;
        }
        EXPECT_EQ(done, c.head == "old" ? 0 : 1) << c.format;
    }
    // A block marked done is left alone.
    VqMemoryStream target;
    VqImportExportProp block;
    block.stream = &target;
    // Format 3 worked for this same item above, so only the done mark can be what keeps the target
    // empty.
    block.exportFormat = 3;
    block.done = 1;
    PropertyRequest request = Request(kRequestImportExport, block, VqImportExportProp::kExport, 0);
    media->HandleRequest(request);
    EXPECT_EQ(target.Length(), 0u);
}
} // namespace
