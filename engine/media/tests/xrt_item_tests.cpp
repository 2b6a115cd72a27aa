// The media item over the scripted player library: sizes, the push button of a read-only
// document, playback stopped by moves, the format lists, its class 3 requests, copies and
// button actions in its records.
#include "media_item_fixture.h"

#include "display_manager.h"
#include "document_bytes.h"
#include "vq_xrt_player_entry.h"
#include "refused_heap.h"
#include "fo_xrt_item.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_command_stack.h"
#include "vq_archive.h"
#include "vq_button_action.h"
#include "vq_geometry_prop.h"
#include "vq_item_event.h"
#include "vq_object_container.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_stream_surrogate.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace media_item_test;

namespace {
// Bits for the scripted streams, joined with |. The class 3 request reports picture, sound and
// MIDI with the same three values.
constexpr uint8_t kPicture = 0x1;
constexpr uint8_t kSound = 0x2;
constexpr uint8_t kMidi = 0x4;
constexpr uint8_t kFlag10 = 0x10;

class XrtItemTest : public ::testing::Test, public OwnServices, public DocumentFixture {
protected:
    XrtItemTest() : DocumentFixture(ownServices) {}
    // As a member it is built after the bases and destroyed before them, so each test has a fresh
    // scripted library for as long as its body runs.
    FakePlayerLibrary player;

    // Width and height default to 0, which stands for a picture of unknown size and suits streams
    // without a picture.
    static std::string Fake(uint8_t flags, uint16_t w = 0, uint16_t h = 0) {
        return FakePlayerLibrary::Stream(flags, w, h, 32);
    }
    VqPoint SizeOf(const VqItem& item) {
        VqPoint size;
        item.GetSize(size);
        return size;
    }
    // A mouse event at a point of the item's own coordinates, given in window coordinates.
    void Mouse(VqItem& item, uint32_t message, const VqPoint& inItem) {
        VqRect bounds;
        item.GetBounds(bounds);
        const VqRect at =
            item.RectToWindow(VqRect{bounds.left + inItem.x, bounds.top + inItem.y,
                                     bounds.left + inItem.x + 1, bounds.top + inItem.y + 1},
                              Window());
        VqItemEvent event(message, &Window(), 0, 0, at.TopLeft());
        // The event goes straight to the item, so a point outside it arrives as well; the push
        // button test relies on that.
        item.HandleEvent(event, kRouteTarget);
    }
    std::vector<uint16_t> Formats(VqItem& item) {
        std::vector<uint16_t> out;
        std::unique_ptr<VqTList<uint16_t>> list(item.GetDataFormats());
        // Null and an empty list look the same to callers, so a test that cares must ask
        // GetDataFormats itself.
        if (!list)
            return out;
        while (!list->IsEmpty()) {
            std::unique_ptr<uint16_t> code(list->RemoveFirst());
            out.push_back(*code);
        }
        return out;
    }
};

TEST_F(XrtItemTest, ASoundOnlyItemTakesTheIconSizeAndItsContainerDoesNotShrink) {
    auto* item = new FoXrtItem();
    item->SetStream(StreamOf(XrtItemTest::Fake(kSound)), 0);
    Place(*document, item, {10, 10, 110, 90});
    // 18 points at 96 pixels per inch.
    EXPECT_EQ(SizeOf(*item), VqPoint(24, 24));

    // In a frame the frame keeps at least its size, whatever room it gives the icon.
    VqFrameContainer* frame = AddFrame({10, 10, 210, 160});
    auto* framed = new FoXrtItem();
    framed->SetStream(StreamOf(Fake(kSound)), 0);
    frame->AddChild(framed);
    const VqPoint frameSize = SizeOf(*frame);
    // The rectangle {10, 10, 210, 160} is 200 by 150. An icon of 24 by 24 inside must not pull the
    // frame down to its own size.
    EXPECT_GE(frameSize.x, 200);
    EXPECT_GE(frameSize.y, 150);
    // A lower bound, because the frame may give the icon more room than it needs.
    EXPECT_GE(SizeOf(*framed).x, 24);
}

TEST_F(XrtItemTest, NaturalSizesComeFromThePictureOrTheDefaults) {
    // Both sides must be known for a picture's size to count; otherwise the item takes 64 by 64. A
    // picture decides the size even beside a sound, and 7 by 9 is not raised to the icon's 24.
    struct Case {
        std::string stream;
        VqPoint size;
    } cases[] = {
        {Fake(kPicture, 120, 45), {120, 45}},
        {Fake(kPicture, 0, 0), {64, 64}},  // a picture without a known size
        {Fake(kPicture, 30, 0), {64, 64}}, // one side unknown
        {Fake(kMidi), {24, 24}},           // the icon
        {Fake(kPicture | kSound, 7, 9), {7, 9}},
    };
    for (const Case& c : cases) {
        // The items stand alone here: their sizes are worked out with no document around them.
        FoXrtItem item;
        item.SetStream(StreamOf(c.stream), 0);
        VqPoint natural;
        item.GetNaturalSize(natural);
        EXPECT_EQ(natural, c.size);
        EXPECT_EQ(SizeOf(item), c.size) << "SetStream fits the item to it";
    }
}

TEST_F(XrtItemTest, AReadOnlyDocumentMakesTheItemAPushButton) {
    FoXrtItem* item = AddMedia(Fake(kSound), {10, 10, 210, 160});
    SetReadOnly(1);
    const VqPoint inside{5, 5};
    // This point would lie within the 200 by 150 rectangle, but a sound-only item keeps its icon
    // size, so it counts as outside.
    const VqPoint outside{100, 100};

    // Pressed, moved out and released outside: nothing plays.
    Mouse(*item, 513, inside);
    EXPECT_TRUE(item->IsPressed());
    // The capture keeps moves and the release coming to the item once the pointer has left it.
    // Without it the button could stay down.
    EXPECT_EQ(document->GetMouseCapture(), item);
    Mouse(*item, 512, outside);
    EXPECT_FALSE(item->IsPressed());
    Mouse(*item, 512, inside);
    EXPECT_TRUE(item->IsPressed());
    Mouse(*item, 512, outside);
    // The release ends the capture wherever it happens, but it acts as a click only inside the
    // item.
    Mouse(*item, 514, outside);
    EXPECT_FALSE(item->IsPlaying());
    EXPECT_EQ(document->GetMouseCapture(), nullptr);

    // Released inside: it starts, and the next click stops it.
    Mouse(*item, 513, inside);
    Mouse(*item, 514, inside);
    EXPECT_TRUE(item->IsPlaying());
    EXPECT_FALSE(item->IsPressed());
    // The item is playing now, so the same pair of events stops it: a click toggles.
    Mouse(*item, 513, inside);
    Mouse(*item, 514, inside);
    EXPECT_FALSE(item->IsPlaying());
}

TEST_F(XrtItemTest, AnEditableDocumentKeepsTheButtonUp) {
    FoXrtItem* item = AddMedia(Fake(kSound), {10, 10, 210, 160});
    // The same press as in the read-only test. Here it must leave the button up and the capture
    // alone, so that editing can use the mouse.
    Mouse(*item, 513, {5, 5});
    EXPECT_FALSE(item->IsPressed());
    EXPECT_NE(document->GetMouseCapture(), item);
}

TEST_F(XrtItemTest, MovingOrResizingAPlayingItemStopsIt) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*change)(VqItem&);
    } cases[] = {
        {"move",
         [](VqItem& i) {
             i.SetLocation({3, 4}, 1, 1);
         }},
        {"resize",
         [](VqItem& i) {
             i.SetSize({30, 30}, 1, 1);
         }},
        {"offset",
         [](VqItem& i) {
             // One unit on one axis already counts as a move.
             i.MoveBy({1, 0}, 1, 1);
         }},
    };
    for (const Case& c : cases) {
        // Each case gets an item of its own, as the change before has stopped the last one.
        FoXrtItem* item = AddMedia(Fake(kSound), {10, 10, 210, 160});
        // Started directly and not by a click, so the document can stay editable.
        item->Play();
        ASSERT_TRUE(item->IsPlaying()) << c.name;
        c.change(*item);
        EXPECT_FALSE(item->IsPlaying()) << c.name;
    }
}

TEST_F(XrtItemTest, PlayersOfAnItemStillLoadingSpareTheirDocument) {
    // Opens the item's loading flag to the test, which can then set it without reading a document.
    struct LoadingItem : FoXrtItem {
        void SetLoading(int32_t loading) { loading_ = loading; }
    };
    for (int32_t loading : {0, 1}) {
        auto* item = new LoadingItem();
        item->SetStream(StreamOf(Fake(kSound)), 0);
        Place(*document, item, {10, 10, 40, 40});
        item->SetLoading(loading);
        VqPlayerEntry* entry = item->NewPlayer();
        ASSERT_TRUE(entry);
        // The entry has mode 2 exactly when the item is loading; with the flag at 0 it must have
        // another mode.
        EXPECT_EQ(entry->GetMode() == 2, loading == 1);
        EXPECT_EQ(static_cast<VqPlayerEntry*>(item->GetDisplayManager()->GetPlayer()), entry)
            << "the display shows it";
        // NewPlayer's result carries a reference that the caller gives back. This comes last,
        // because the checks above still use the entry.
        entry->Release();
    }
    // Without a stream there is nothing to play, and the answer is null.
    FoXrtItem empty;
    EXPECT_EQ(empty.NewPlayer(), nullptr);
}

TEST_F(XrtItemTest, DataFormatsFollowTheStreamsComponents) {
    // Each list starts with 3. Picture, sound and MIDI add 4, 5 and 6, with the 6 ahead of the 5,
    // and then their exports 10, 17 and 29. Flag 0x10 puts 7 in place of the component codes and
    // drops 17 and 29, while 10 stays if there is a picture.
    struct Case {
        const char* name;
        uint8_t flags;
        std::vector<uint16_t> formats;
    } cases[] = {
        {"picture, sound and MIDI", kPicture | kSound | kMidi, {3, 4, 6, 5, 10, 17, 29}},
        {"sound only", kSound, {3, 5, 17}},
        {"MIDI only", kMidi, {3, 6, 29}},
        {"picture only", kPicture, {3, 4, 10}},
        {"flag 0x10", kPicture | kSound | kMidi | kFlag10, {3, 7, 10}},
        {"flag 0x10 without picture", kSound | kFlag10, {3, 7}},
    };
    for (const Case& c : cases) {
        FoXrtItem item;
        item.SetStream(StreamOf(Fake(c.flags, 16, 16)), 0);
        EXPECT_EQ(Formats(item), c.formats) << c.name;
    }
    FoXrtItem empty;
    // Asked directly, since Formats would turn null into an empty vector and hide the difference.
    EXPECT_EQ(empty.GetDataFormats(), nullptr);
}

TEST_F(XrtItemTest, PlayingAndPlayOnDownloadNeedSoundMidiOrFlag10) {
    struct Case {
        uint8_t flags;
        int can;
    } cases[] = {{kPicture, 0}, {kSound, 1}, {kMidi, 1}, {kPicture | kFlag10, 1}, {0, 0}};
    for (const Case& c : cases) {
        FoXrtItem item;
        item.SetStream(StreamOf(Fake(c.flags, 8, 8)), 0);
        // CanPlay is 1 in each case, even for a stream with no flags, so it does not tell whether
        // there is anything to start. The two calls below do.
        EXPECT_EQ(item.CanPlay(), 1);
        EXPECT_EQ(item.CanStartPlaying(), c.can) << int(c.flags);
        EXPECT_EQ(item.CanPlayOnDownload(), c.can) << int(c.flags);
    }
}

// ---- Class 3 requests ----

class XrtRequestTest : public XrtItemTest {
protected:
    // The request keeps a pointer to the block, so the block must outlive it. Items read what is
    // asked from the block and write their answers there; get is 1 to ask and 0 to set.
    PropertyRequest Request(VqMiscProp& block, int32_t asked, int get) {
        block.asked = asked;
        PropertyRequest request;
        request.requestClass = kRequestMisc;
        request.data = &block;
        request.get = get;
        return request;
    }
};

TEST_F(XrtRequestTest, ComponentsAreCollectedOverTheItems) {
    FoXrtItem a;
    a.SetStream(StreamOf(Fake(kPicture | kSound, 8, 8)), 0);
    FoXrtItem b;
    b.SetStream(StreamOf(Fake(kSound | kMidi)), 0);
    VqMiscProp block;
    PropertyRequest request = Request(block, VqMiscProp::kComponents, 1);
    EXPECT_TRUE(a.HandleRequest(request));
    EXPECT_EQ(block.componentsPresent, 0x3);
    EXPECT_EQ(block.componentsInAll, 0x3);
    // One request visits both items and gathers their answers. The first brings 0x3 and the second
    // 0x6: joined they are 0x3 | 0x6 = 0x7, and in common 0x3 & 0x6 = 0x2. The first item has to
    // store its value as it is, since anything ANDed into a starting 0 would stay 0.
    EXPECT_TRUE(b.HandleRequest(request));
    EXPECT_EQ(block.componentsPresent, 0x7); // picture, sound, MIDI somewhere
    EXPECT_EQ(block.componentsInAll, 0x2);   // sound in all
    EXPECT_TRUE(block.seen & VqMiscProp::kComponents);
}

TEST_F(XrtRequestTest, FullSizeIsAskedAndSetAsOneUndoStep) {
    auto* item = new FoXrtItem();
    item->SetStream(StreamOf(Fake(kPicture, 50, 40)), 0);
    Place(*document, item, {10, 10, 130, 100});
    // The rectangle makes the item 120 by 90 although its picture is 50 by 40, so asking and
    // setting have a difference to show.
    ASSERT_EQ(SizeOf(*item), VqPoint(120, 90));

    VqMiscProp get;
    PropertyRequest ask = Request(get, VqMiscProp::kFullSize, 1);
    item->HandleRequest(ask);
    EXPECT_EQ(get.fullWidth, 50);
    EXPECT_EQ(get.fullHeight, 40);

    VqMiscProp set;
    PropertyRequest request = Request(set, VqMiscProp::kFullSize, 0);
    request.undoName = 2005;
    item->HandleRequest(request);
    EXPECT_EQ(SizeOf(*item), VqPoint(50, 40));
    // A single Undo must bring back both sides. Had width and height been recorded as two steps,
    // one of them would still have its new value.
    document->GetCommandStack().Undo();
    EXPECT_EQ(SizeOf(*item), VqPoint(120, 90));
}

TEST_F(XrtRequestTest, ASharedStreamCountsOnceInTheSelectionSize) {
    FoXrtItem a;
    a.SetStream(StreamOf(Fake(kSound)), 0);
    FoXrtItem b;
    // Both items now refer to one stream object, so its length may enter the sum once. Equal bytes
    // alone are not what is tested here.
    b.SetStream(a.GetSharedStream(0, 1), 0); // the same stream
    FoXrtItem c;
    c.SetStream(StreamOf(Fake(kSound) + "more"), 0);
    VqMiscProp block;
    PropertyRequest request = Request(block, VqMiscProp::kSelectionSize, 1);
    a.HandleRequest(request);
    b.HandleRequest(request);
    const int32_t one = static_cast<int32_t>(a.GetStream(0, 1)->Length());
    EXPECT_EQ(block.selectionSize, one);
    // Two items on one stream still count as the same; the bit goes when c brings a stream of its
    // own.
    EXPECT_TRUE(block.same & VqMiscProp::kSelectionSize);
    c.HandleRequest(request);
    // The stream of c is the scripted one with the four bytes of "more" behind it, hence the + 4.
    EXPECT_EQ(block.selectionSize, one + one + 4);
    EXPECT_FALSE(block.same & VqMiscProp::kSelectionSize);
}

// ---- Copies and records ----

TEST_F(XrtItemTest, ACopyHasItsOwnStreamAndNoneOfTheFlags) {
    FoXrtItem* item = AddMedia(Fake(kPicture | kSound, 20, 10), {10, 10, 210, 160});
    // Moved away from 1, the value a new copy is expected to have, so that the check below can
    // tell a reset from a copied value.
    item->SetMaskWanted(0);
    auto* action = new VqPlayStopButtonAction();
    action->SetTarget(item);
    item->AddButtonAction(action);
    // The clone never enters a document, so the test owns and deletes it.
    std::unique_ptr<FoXrtItem> copy(static_cast<FoXrtItem*>(item->Clone()));
    EXPECT_EQ(copy->GetMaskWanted(), 1);
    EXPECT_FALSE(copy->HasButtonActions());
    EXPECT_EQ(copy->FindDisplayManager(), nullptr);
    EXPECT_TRUE(copy->HasImage());
    EXPECT_TRUE(copy->HasSound());
    EXPECT_EQ(copy->GetHotspotOffsetX(), 0);
}

TEST_F(XrtItemTest, ButtonValuesAreTheOrOfTheActionsValues) {
    FoXrtItem item;
    EXPECT_FALSE(item.HasButtonActions());
    // With no actions the result is 0, the neutral value of OR.
    EXPECT_EQ(item.GetButtonValues(), 0u);
    // The two values share no bit: 0x1 | 0x4 = 0x5.
    for (int32_t value : {0x1, 0x4}) {
        auto* action = new VqShowHideButtonAction();
        action->SetValue(value);
        item.AddButtonAction(action);
    }
    EXPECT_TRUE(item.HasButtonActions());
    EXPECT_EQ(item.GetButtonValues(), 0x5u);
}

// An item written in the older form: class identifier 0x845 (class version 1), with its action
// list after the item's part, as older writers stored it.
class OldFormItem : public FoXrtItem {
public:
    struct Action {
        int32_t kind;
        VqItem* target;
        int32_t value;
        int32_t extra;
    };
    const ClassInfo& GetClassInfo() const override;
    // Writes the present form of the item first and then the action list: a count, and for each
    // action its kind, target, value and extra. A reader must follow exactly this order, as the
    // fields carry no marks of their own.
    void Serialize(VqArchive& archive, uint32_t version) override {
        FoXrtItem::Serialize(archive, version);
        // With count set, the number written no longer has to match the actions behind it, which
        // is how the damaged records are made.
        archive.WriteVarInt(count ? *count : static_cast<int32_t>(actions.size()), 0);
        for (const Action& a : actions) {
            archive.WriteVarInt(a.kind, 0);
            // The reader has to stop at the same point for such a kind. If it expected a target
            // and values, it would take them from the next action.
            if (a.kind < 1 || a.kind > 3)
                continue; // an unknown kind carries nothing more
            // The target is written as a reference to an item and may be null, as some actions
            // below have it.
            VqItem::VqItemRef target(a.target);
            ArchiveWriteReference(archive, target);
            archive.WriteVarInt(a.value, 0);
            archive.WriteVarInt(a.extra, 0);
        }
    }
    std::vector<Action> actions;
    std::optional<int32_t> count; // written in place of the list's size
};
// Supplies version 1 through the parameter and makes no object. The class information below serves
// to label what is written.
VqObject* NoObject(uint16_t* version) {
    *version = 1;
    return nullptr;
}
const ClassInfo gOldFormClass(ClassKey(0x845), NoObject);
// The override makes the record carry 0x845. Without it the item would be written under the class
// of FoXrtItem.
const ClassInfo& OldFormItem::GetClassInfo() const {
    return gOldFormClass;
}

// A frame holding a sound item and an old-form picture whose actions may name the sound.
struct OldFormPage {
    // The document holds the frame and, through it, both items. The two pointers lead into that
    // tree and are good as long as source lives.
    FakeDocument source;
    FoXrtItem* target = nullptr;
    OldFormItem* old = nullptr;
    OldFormPage() {
        source.SetSizeField({400, 400});
        auto* frame = Place(source, new VqFrameContainer(), {0, 0, 200, 200});
        target = new FoXrtItem();
        target->SetStream(StreamOf(FakePlayerLibrary::Stream(kSound, 0, 0, 32)), 0);
        // The sound is added ahead of the old-form picture whose actions may point to it, so the
        // frame has exactly two children.
        frame->AddChild(target);
        old = new OldFormItem();
        old->SetStream(StreamOf(FakePlayerLibrary::Stream(kPicture, 10, 10, 32)), 0);
        frame->AddChild(old);
    }
};

TEST_F(XrtItemTest, AnOldRecordBringsItsButtonActions) {
    OldFormPage page;
    FakeDocument& source = page.source;
    FoXrtItem* target = page.target;
    OldFormItem* old = page.old;
    // Four actions go in and two are to come out. The unknown kind stands in the middle, so the
    // action behind it comes out right only if the reader skipped the correct amount. 0xFFFF tests
    // an extra that fills 16 bits.
    old->actions = {
        {1, target, 0x10, 7}, {4, nullptr, 0, 0}, {2, target, 0x2, 0xFFFF}, {3, nullptr, 0, 0}};

    VqDocInstance instance;
    const Bytes bytes = WriteDocumentBytes(instance, source);
    std::unique_ptr<FakeDocument> read = ReadDocumentBytes(instance, bytes);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->GetChildList());
    VqItem* readFrame = read->GetChildList()->GetHead();
    ASSERT_TRUE(readFrame && readFrame->GetChildCount() == 2);
    FoXrtItem* readOld = nullptr;
    FoXrtItem* readTarget = nullptr;
    for (VqItem* child :
         {readFrame->GetChildList()->GetHead(), readFrame->GetChildList()->GetTail()}) {
        auto* media = dynamic_cast<FoXrtItem*>(child);
        ASSERT_TRUE(media);
        (media->HasImage() ? readOld : readTarget) = media;
    }
    ASSERT_TRUE(readOld && readTarget);
    // Written as 0x845, the item comes back as an ordinary media item under the present class
    // identifier.
    EXPECT_EQ(readOld->GetClassInfo().Id(), FoXrtItem::kClassId);
    // The loading flag must be cleared by the end of the read, as players made while it is set get
    // a different mode.
    EXPECT_FALSE(readOld->IsLoading());
    // Kind 4 gave nothing; the notify action without a target was dropped after the load.
    ASSERT_TRUE(readOld->HasButtonActions());
    VqTList<VqButtonAction>& actions = *readOld->GetButtonActions();
    ASSERT_EQ(actions.GetCount(), 2u);
    VqTListIterator<VqButtonAction> it(actions);
    VqButtonAction* first = it.First();
    VqButtonAction* second = it.Next();
    EXPECT_EQ(first->GetKind(), 1);
    // The reference must lead to the sound item of the document just read and not to the one in
    // source.
    EXPECT_EQ(first->GetTarget(), readTarget);
    EXPECT_EQ(first->GetValue(), 0x10);
    EXPECT_EQ(first->GetExtra(), 7);
    EXPECT_EQ(second->GetKind(), 2);
    EXPECT_EQ(second->GetExtra(), 0xFFFF);
    // 0x10 | 0x2 = 0x12, from the two actions that remained.
    EXPECT_EQ(readOld->GetButtonValues(), 0x12u);

    // Written again it is class version 0 without actions, and reads back without them.
    const Bytes again = WriteDocumentBytes(instance, *read);
    // The second reading shows that the present form does not carry the actions: they were there
    // in read and are gone in plain.
    std::unique_ptr<FakeDocument> plain = ReadDocumentBytes(instance, again);
    ASSERT_TRUE(plain);
    VqItemList* children = plain->GetChildList()->GetHead()->GetChildList();
    for (VqItem* child : {children->GetHead(), children->GetTail()})
        EXPECT_FALSE(static_cast<FoXrtItem*>(child)->HasButtonActions());
}

// Hostile action lists: a count of -1 or far beyond the data, and kinds that read nothing more.
// Each read ends with a document, null or an engine exception; nothing else escapes.
TEST_F(XrtItemTest, HostileActionListsEndCleanly) {
    // The count is written in place of the true one. With 50 and a single action, the reader is
    // told of 49 more than were written; a negative count must not turn into a huge unsigned one.
    struct Case {
        const char* name;
        int32_t count;
        std::vector<OldFormItem::Action> actions;
    } cases[] = {
        {"negative count", -1, {}},
        {"huge count", 0x7FFFFFFF, {{4, nullptr, 0, 0}}},
        {"count beyond the actions", 50, {{1, nullptr, 1, 1}}},
        {"minimum count", INT32_MIN, {}},
    };
    for (const Case& c : cases) {
        FakeDocument source;
        source.SetSizeField({400, 400});
        auto* frame = Place(source, new VqFrameContainer(), {0, 0, 200, 200});
        auto* old = new OldFormItem();
        old->SetStream(StreamOf(Fake(kPicture, 10, 10)), 0);
        frame->AddChild(old);
        old->actions = c.actions;
        old->count = c.count;
        VqDocInstance instance;
        const Bytes bytes = WriteDocumentBytes(instance, source);
        try {
            std::unique_ptr<FakeDocument> read = ReadDocumentBytes(instance, bytes);
            // Null is an accepted end here, but a document that does come back must have a sound
            // tree, for which CheckTree returns null.
            if (read) {
                EXPECT_EQ(read->CheckTree(), nullptr) << c.name;
            }
        } catch (const VqException&) {
        }
        // Every truncation of the record ends cleanly as well.
        for (size_t n = 0; n < bytes.size(); n += 7) {
            try {
                // Tries lengths of 0, 7, 14 and so on, each shorter than the whole. The step keeps
                // the number of reads down, and the result is dropped at once, so destroying a
                // partly read document is exercised too.
                std::unique_ptr<FakeDocument> cut =
                    ReadDocumentBytes(instance, Bytes(bytes.begin(), bytes.begin() + n));
            } catch (const VqException&) {
            }
        }
    }
}

TEST_F(XrtItemTest, ReadingActionsUnderEveryRefusedAllocationLeavesNothingBroken) {
    OldFormPage page;
    FakeDocument& source = page.source;
    FoXrtItem* target = page.target;
    OldFormItem* old = page.old;
    old->actions = {{1, target, 1, 2}, {2, target, 3, 4}, {3, nullptr, 0, 0}};
    VqDocInstance instance;
    const Bytes bytes = WriteDocumentBytes(instance, source);
    for (size_t n = 1;; ++n) {
        // Made anew in each round, so whatever one run managed to read is destroyed before the
        // next begins.
        std::unique_ptr<FakeDocument> read;
        RefusedRun run;
        try {
            run = RunRefusing(n, [&] { read = ReadDocumentBytes(instance, bytes); });
        } catch (const VqException&) {
            // The loop still raises n, so the next allocation is tried.
            continue; // a refusal the reader reports as damage
        }
        if (read) {
            // A document may come back even though an allocation was refused; its tree must then
            // be whole.
            EXPECT_EQ(read->CheckTree(), nullptr) << n;
        }
        // No allocation was refused in this run, so nothing excuses a missing document. It also
        // means that each earlier allocation has had its turn.
        if (!run.reached) {
            ASSERT_TRUE(read);
            EXPECT_GT(n, 20u) << "the read makes its objects through the allocation hook";
            break;
        }
        // Stops a loop in which the refused allocation would be reached again and again.
        ASSERT_LT(n, 20000u);
    }
}
} // namespace
