// The choreography order list, the button actions on their targets and their records, and the
// undoable choreography settings of a document.
#include "media_item_fixture.h"

#include "archive_bytes.h"
#include "display_fixture.h"
#include "document_choreography.h"
#include "fo_document_choreo_command.h"
#include "sorted_chor_list.h"
#include "vq_archive.h"
#include "vq_button_action.h"
#include "vq_command_stack.h"
#include "vq_image_tiler.h"
#include "vq_object_container.h"
#include "vq_strata_choreo_archive.h"
#include "vq_stream_surrogate.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace media_item_test;

namespace {
// Checks how media streams are ordered, switched and written for a document. Button actions act on
// items placed in a document and on records written to memory, while choreography settings are
// changed through commands that the document can undo. The ordering tests place items on the page,
// call Build, and read back the calls kept by a recording archive. The stratum numbers in those
// calls are sort keys derived from an item's position, its stratum or the background setting, so a
// change to the key rules shows up here as different numbers.
constexpr uint8_t kPicture = 0x1;
constexpr uint8_t kSound = 0x2;

TEST(SortedChorList, KeepsAscendingKeysAndEqualKeysInInsertionOrder) {
    // Declared before the list, so the list is destroyed first and the streams it was given
    // outlive it.
    std::vector<std::unique_ptr<VqSharedStream>> streams;
    SortedChorList list;
    // Both 5 and 131 occur twice, with other keys between them, so a sort that isn't stable would
    // show up in the result.
    const uint32_t keys[] = {131, 5, 999999, 129, 5, 1, 131};
    for (uint32_t key : keys) {
        streams.push_back(std::make_unique<VqSharedStream>(new VqMemoryStream(), 0));
        // A nonzero mark is needed first, or the check after Insert would pass without Insert
        // doing anything.
        streams.back()->SetMark(1);
        // The length argument carries the 1-based insertion position (1 for the first key, 7 for
        // the last), which is how nodes with equal keys are told apart below.
        list.Insert(streams.back().get(), key, 0, static_cast<int32_t>(streams.size()), 0);
        EXPECT_EQ(streams.back()->GetMark(), 0u) << "inserting clears the mark";
    }
    std::vector<std::pair<uint32_t, int32_t>> order;
    VqTListIterator<XrtNode_t> it(list);
    for (XrtNode_t* node = it.First(); node; node = it.Next())
        order.emplace_back(node->key, node->length);
    // Each pair is key and insertion position. Key 5 went in second and fifth, giving {5, 2}
    // before {5, 5}; key 131 went in first and seventh.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {1, 6}, {5, 2}, {5, 5}, {129, 4}, {131, 1}, {131, 7}, {999999, 3}};
    EXPECT_EQ(order, expected);
}

class ButtonActionTest : public ::testing::Test, public OwnServices, public DocumentFixture {
protected:
    // Bases are constructed in the order listed, so OwnServices is ready before DocumentFixture is
    // built on ownServices. Keep that order when adding bases.
    ButtonActionTest() : DocumentFixture(ownServices) {}
    // As a member it is constructed after the bases and destroyed before them, so the document is
    // set up before this library exists and is torn down after it has gone.
    FakePlayerLibrary player;
};

TEST_F(ButtonActionTest, PlayStopActionsStartAndStopTheirTarget) {
    FoXrtItem* sound = AddMedia(FakePlayerLibrary::Stream(kSound, 0, 0, 8), {10, 10, 60, 60});
    VqPlayStopButtonAction action;
    action.SetTarget(sound);
    // Apply takes the wanted state, 1 to start and 0 to stop, and here answers with the state
    // reached.
    EXPECT_EQ(action.Apply(1), 1);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(action.Apply(0), 0);
    EXPECT_FALSE(sound->IsPlaying());
    // Toggle works from the current state: the sound is stopped at this point, so the first call
    // starts it and the second stops it.
    action.Toggle();
    EXPECT_TRUE(sound->IsPlaying());
    action.Toggle();
    EXPECT_FALSE(sound->IsPlaying());

    // A still picture cannot start: Apply answers 0 and nothing plays.
    FoXrtItem* still = AddMedia(FakePlayerLibrary::Stream(kPicture, 8, 8, 8), {100, 10, 160, 60});
    VqPlayStopButtonAction onStill;
    onStill.SetTarget(still);
    EXPECT_EQ(onStill.Apply(1), 0);
    onStill.Toggle();
    EXPECT_FALSE(still->IsPlaying());
    EXPECT_EQ(action.GetKind(), 1);
}

TEST_F(ButtonActionTest, ShowHideActionsShowAndHideTheirTarget) {
    FoXrtItem* item = AddMedia(FakePlayerLibrary::Stream(kPicture, 8, 8, 8), {10, 10, 60, 60});
    VqShowHideButtonAction action;
    action.SetTarget(item);
    // The answer follows visibility, not success: 0 means hidden and 1 means shown.
    EXPECT_EQ(action.Apply(0), 0);
    EXPECT_TRUE(item->IsHidden());
    EXPECT_EQ(action.Apply(0), 0); // already hidden: unchanged
    EXPECT_TRUE(item->IsHidden());
    EXPECT_EQ(action.Apply(1), 1);
    EXPECT_FALSE(item->IsHidden());
    action.Toggle();
    EXPECT_TRUE(item->IsHidden());
    action.Toggle();
    EXPECT_FALSE(item->IsHidden());
    // Kinds 1, 2 and 3 are the numbers by which NewButtonAction picks a class from a record, so
    // changing one would make written records read back differently.
    EXPECT_EQ(action.GetKind(), 2);
}

TEST_F(ButtonActionTest, NotifyActionsChangeNothingAndCopiesKeepTheirText) {
    FoXrtItem* item = AddMedia(FakePlayerLibrary::Stream(kSound, 0, 0, 8), {10, 10, 60, 60});
    VqNotifyClientButtonAction action;
    action.SetTarget(item);
    action.SetText("hello");
    action.SetValue(9);
    // The answer is 1 although the item neither starts nor hides, so callers can't take it as a
    // sign that the target changed.
    EXPECT_EQ(action.Apply(1), 1);
    action.Toggle();
    EXPECT_FALSE(item->IsPlaying());
    EXPECT_FALSE(item->IsHidden());
    // Clone returns a new object that the caller owns. The copy points to the same target item
    // rather than to a copy of it.
    std::unique_ptr<VqButtonAction> copy(action.Clone());
    EXPECT_EQ(static_cast<VqNotifyClientButtonAction&>(*copy).GetText(), "hello");
    EXPECT_EQ(copy->GetTarget(), item);
    EXPECT_EQ(copy->GetValue(), 9);
    EXPECT_EQ(copy->GetKind(), 3);
}

TEST_F(ButtonActionTest, AnActionWhoseTargetIsGoneDoesNothing) {
    FoXrtItem* item = AddMedia(FakePlayerLibrary::Stream(kSound, 0, 0, 8), {10, 10, 60, 60});
    VqPlayStopButtonAction play;
    play.SetTarget(item);
    VqShowHideButtonAction show;
    show.SetTarget(item);
    // Destroys the item while both actions still refer to it. The actions must notice this
    // themselves, since nothing here clears their targets.
    document.reset();
    EXPECT_EQ(play.GetTarget(), nullptr);
    EXPECT_EQ(play.Apply(1), 0);
    play.Toggle();
    show.Toggle();
    // Without a target the two classes answer differently: show/hide still gives 1 for a request
    // of 1, while play/stop above gives 0.
    EXPECT_EQ(show.Apply(1), 1);
}

TEST(ButtonActionRecord, UnknownKindsGiveNoActionAndReadNothingMore) {
    // 0 and 4 lie just outside the known kinds 1 to 3; -1 and 1000 cover negative and far larger
    // numbers.
    for (int32_t kind : {0, 4, -1, 1000}) {
        VqMemoryStream stream;
        // The second argument sets the direction: 0 makes a writing archive, 1 a reading one.
        VqArchive writer(&stream, 0, VqArchive::kDocument);
        writer.WriteVarInt(kind, 0);
        // A marker behind the kind. If NewButtonAction read more than the kind before giving up,
        // 77 would no longer be the next number.
        writer.WriteVarInt(77, 0);
        stream.Seek(0);
        VqArchive reader(&stream, 1, VqArchive::kDocument);
        std::unique_ptr<VqButtonAction> action(NewButtonAction(reader, 1));
        EXPECT_EQ(action, nullptr) << kind;
        EXPECT_EQ(reader.ReadVarInt(0), 77) << "the next number is still there";
    }
    // Not reading: no action.
    VqMemoryStream stream;
    VqArchive writer(&stream, 0, VqArchive::kDocument);
    EXPECT_EQ(NewButtonAction(writer, 1), nullptr);
    EXPECT_EQ(stream.Length(), 0u);
}

TEST(ButtonActionRecord, KnownKindsReadTheirBody) {
    const struct {
        int32_t kind;
        int32_t value;
        // Wider than the 16 bits SetExtra is given: 0x1FFFF is cut to 0xFFFF, both when it is set
        // and when it is compared.
        int32_t extra;
    } cases[] = {{1, 5, 3}, {2, -7, 0xFFFF}, {3, 0x12345678, 0x1FFFF}};
    for (const auto& c : cases) {
        VqObjectContainer container;
        VqMemoryStream stream;
        VqArchive writer(&stream, 0, VqArchive::kDocument);
        writer.SetObjectContainer(&container);
        std::unique_ptr<VqButtonAction> made;
        if (c.kind == 1)
            made = std::make_unique<VqPlayStopButtonAction>();
        else if (c.kind == 2)
            made = std::make_unique<VqShowHideButtonAction>();
        else
            made = std::make_unique<VqNotifyClientButtonAction>();
        made->SetValue(c.value);
        made->SetExtra(static_cast<uint16_t>(c.extra));
        made->Serialize(writer, 1);
        stream.Seek(0);
        // The reader gets a container of its own, so nothing registered while writing can help it.
        VqObjectContainer readContainer;
        VqArchive reader(&stream, 1, VqArchive::kDocument);
        reader.SetObjectContainer(&readContainer);
        std::unique_ptr<VqButtonAction> action(NewButtonAction(reader, 1));
        ASSERT_TRUE(action);
        // Writing puts the kind in front of the body, but reading is split: NewButtonAction has
        // already consumed the kind to pick the class, so Serialize on the new object reads just
        // the rest.
        action->Serialize(reader, 1);
        EXPECT_EQ(action->GetKind(), c.kind);
        EXPECT_EQ(action->GetValue(), c.value);
        EXPECT_EQ(action->GetExtra(), static_cast<uint16_t>(c.extra));
        // Ending exactly at the stream's length shows that both directions agree on the record's
        // size.
        EXPECT_EQ(stream.Tell(), stream.Length());
    }
}

// ---- Choreography settings ----

class ChoreoSettingsTest : public ::testing::Test, public OwnServices, public DocumentFixture {
protected:
    ChoreoSettingsTest() : DocumentFixture(ownServices) {}
};

TEST_F(ChoreoSettingsTest, UndoRestoresBothValuesTogether) {
    EXPECT_EQ(document->GetChoreographySettings(), ChoreographySettings{});
    // 70000 doesn't fit in 16 bits, so a command that saved the first value too narrowly would
    // fail the undo check below.
    document->ExecuteCommand(new foDocumentChoreoCommand(document.get(), {70000, 3}, 11));
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{70000, 3}));
    document->ExecuteCommand(new foDocumentChoreoCommand(document.get(), {-1, -2}, 11));
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{-1, -2}));
    VqCommandStack& stack = document->GetCommandStack();
    // Two undos step back through {70000, 3} to the defaults; one redo then brings back the first
    // command alone.
    stack.Undo();
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{70000, 3}));
    stack.Undo();
    EXPECT_EQ(document->GetChoreographySettings(), ChoreographySettings{});
    stack.Redo();
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{70000, 3}));
}

TEST_F(ChoreoSettingsTest, TheSameSettingsStillMakeAnUndoStepAndTheRecordIsSixBytes) {
    // A 32-bit and a 16-bit value take six bytes only when packed; natural alignment would pad the
    // struct to eight.
    static_assert(sizeof(ChoreographySettings) == 6);
    // The document already holds these default values, yet the command must still land on the
    // stack.
    document->ExecuteCommand(new foDocumentChoreoCommand(document.get(), {}, 11));
    EXPECT_NE(document->GetCommandStack().GetTopCommand(1), nullptr);
    foDocumentChoreoCommand command(document.get(), {1, 2}, 11);
    EXPECT_EQ(command.GetSize(), 16u);
    EXPECT_EQ(command.GetUndoNameId(), 11);
}

TEST_F(ChoreoSettingsTest, ACommandWhoseDocumentIsGoneTouchesNothing) {
    auto command =
        std::make_unique<foDocumentChoreoCommand>(document.get(), ChoreographySettings{4, 5}, 11);
    // Run directly rather than through ExecuteCommand, so the test keeps ownership and the command
    // can outlive the document.
    command->Do();
    EXPECT_TRUE(command->CanUndo());
    document.reset();
    EXPECT_FALSE(command->CanUndo());
    EXPECT_FALSE(command->CanRedo());
}
// ---- The order a choreographed document carries its media in ----

// A strata archive that notes every stream handed to it, in order.
class RecordingStrataArchive : public VqStrataChoreoArchive {
public:
    struct Call {
        VqStream* stream;
        int32_t stratum, first, second, separate, partitioned;
    };

    explicit RecordingStrataArchive(VqStream* stream) : VqStrataChoreoArchive(stream, 0) {}

    // Notes the arguments, then forwards them, so the base archive still does its own work and the
    // build runs as it would with a plain archive.
    void AddStreamObject(VqStream* stream, int32_t stratum, int32_t first, int32_t second,
                         int32_t separate, int32_t partitioned) override {
        calls.push_back({stream, stratum, first, second, separate, partitioned});
        VqStrataChoreoArchive::AddStreamObject(stream, stratum, first, second, separate,
                                               partitioned);
    }

    // The strata of the calls, in order.
    std::vector<int32_t> Strata() const {
        std::vector<int32_t> out;
        for (const Call& call : calls)
            out.push_back(call.stratum);
        return out;
    }

    // Grows with each build on the same archive, so a test that builds twice with media needs a
    // second archive.
    std::vector<Call> calls;
};

class ChoreographyOrderTest : public ::testing::Test, public OwnServices, public DocumentFixture {
protected:
    ChoreographyOrderTest() : DocumentFixture(ownServices) {}

    // Returns the underlying stream, because that pointer is what the archive receives and what
    // the tests compare.
    static VqStream* TargetOf(VqItem& item) { return item.GetSharedStream(0, 1)->GetTarget(); }
    // The frame is 80 wide and 60 high. Just the top varies, since it decides the sort key when no
    // stratum is set: 50 gives 129, 450 gives 131 and 700 gives 132.
    FoXrtItem* Picture(int top, uint8_t flags = kPicture) {
        return AddMedia(FakePlayerLibrary::Stream(flags, 8, 8, 40), {10, top, 90, top + 60});
    }
    VqImageTiler* Background(int32_t stratum) {
        auto* tiler =
            new VqImageTiler(StreamOf(display_test::MakeBmp(4, 4, [](int, int) { return 0xFFu; })));
        tiler->SetStratum(stratum);
        document->SetBackgroundImage(tiler);
        // Asks the document for its tiler instead of returning the local pointer, so tests compare
        // with what the document really uses.
        return document->GetImageTiler();
    }
    void Build() { BuildDocumentChoreography(archive, *document); }

    FakePlayerLibrary player;
    // Must stay above the archive, which takes its address on construction and is destroyed before
    // it.
    VqMemoryStream output;
    RecordingStrataArchive archive{&output};
};

TEST_F(ChoreographyOrderTest, ItemsFollowTheirTopOnThePageAndAStratumGoesFirst) {
    FoXrtItem* upper = Picture(50);
    FoXrtItem* lower = Picture(450);
    FoXrtItem* layered = Picture(250);
    layered->SetStratum(3);
    Build();
    // Stratum 3 becomes key 5, ahead of the position keys 129 (top 50) and 131 (top 450). By its
    // top of 250 alone, the layered picture would not come first.
    EXPECT_EQ(std::vector<int32_t>({5, 129, 131}), archive.Strata());
    ASSERT_EQ(3u, archive.calls.size());
    EXPECT_EQ(TargetOf(*layered), archive.calls[0].stream);
    EXPECT_EQ(TargetOf(*upper), archive.calls[1].stream);
    EXPECT_EQ(TargetOf(*lower), archive.calls[2].stream);
    for (const auto& call : archive.calls) {
        EXPECT_EQ(100, call.first);
        EXPECT_EQ(500, call.second);
        EXPECT_EQ(0, call.separate) << "pictures that do not play on download";
        EXPECT_EQ(0, call.partitioned);
    }
}

TEST_F(ChoreographyOrderTest, SilentMediaGoLastBehindALateBackground) {
    // A nonzero second value moves a background without a stratum behind the pictures, to key
    // 999998.
    document->SetChoreographySettings({0, 1});
    VqImageTiler* background = Background(0);
    FoXrtItem* sound = AddMedia(FakePlayerLibrary::Stream(kSound, 0, 0, 40), {10, 10, 90, 70});
    // Its top of 20 would place it early, but with the extra 0x10 bit it is treated like the sound
    // and gets key 999999.
    FoXrtItem* flagged = Picture(20, kPicture | 0x10);
    FoXrtItem* picture = Picture(700);
    Build();
    EXPECT_EQ(std::vector<int32_t>({132, 999998, 999999, 999999}), archive.Strata());
    ASSERT_EQ(4u, archive.calls.size());
    EXPECT_EQ(TargetOf(*picture), archive.calls[0].stream);
    EXPECT_EQ(background->GetSharedStream()->GetTarget(), archive.calls[1].stream);
    EXPECT_EQ(0, archive.calls[1].separate);
    // Equal keys keep the order of the document's frames.
    const std::set<VqStream*> silent = {archive.calls[2].stream, archive.calls[3].stream};
    // Compared as sets, so this check accepts the two streams in either order.
    EXPECT_EQ(silent, std::set<VqStream*>({TargetOf(*sound), TargetOf(*flagged)}));
    EXPECT_EQ(1, archive.calls[2].separate);
    EXPECT_EQ(1, archive.calls[3].separate);
}

TEST_F(ChoreographyOrderTest, TheBackgroundGoesByItsStratumOrFirst) {
    const struct {
        int32_t stratum;
        int16_t valueB;
        int32_t key;
    } cases[] = {{0, 0, 1}, {2, 0, 4}, {2, 1, 4}, {0, 7, 999998}};
    // A background stratum wins over the setting: 2 gives key 4 whether valueB is 0 or 1. With
    // stratum 0, valueB decides: 0 gives key 1, and a nonzero value such as 7 gives 999998.
    for (const auto& c : cases) {
        document->SetChoreographySettings({0, c.valueB});
        Background(c.stratum);
        VqMemoryStream bytes;
        RecordingStrataArchive fresh(&bytes);
        BuildDocumentChoreography(fresh, *document);
        EXPECT_EQ(std::vector<int32_t>({c.key}), fresh.Strata()) << c.stratum << " " << c.valueB;
    }
}

TEST_F(ChoreographyOrderTest, AStreamSharedByTwoItemsGoesInOnceWithTheFirstKey) {
    FoXrtItem* lower = Picture(450);
    FoXrtItem* upper = Picture(50);
    // Both items now share one stream, with keys 131 and 129. The single call carries 129, the
    // smaller, although the lower item was added first.
    upper->SetStream(TargetOf(*lower), 0);
    ASSERT_EQ(TargetOf(*lower), TargetOf(*upper));
    Build();
    EXPECT_EQ(std::vector<int32_t>({129}), archive.Strata());
    // Written again, the stream goes in again: the list clears the marks it finds.
    VqMemoryStream bytes;
    RecordingStrataArchive again(&bytes);
    BuildDocumentChoreography(again, *document);
    EXPECT_EQ(std::vector<int32_t>({129}), again.Strata());
}

TEST_F(ChoreographyOrderTest, TheChunkingFlagIsTheLowHalfOfValueA) {
    const struct {
        int32_t valueA;
        uint16_t flag;
    } cases[] = {{0, 0}, {1, 1}, {0x10001, 1}, {0x20000, 0}, {-1, 0xFFFF}};
    // Just the low 16 bits count: 0x10001 gives 1, 0x20000 gives 0 and -1 gives 0xFFFF. The
    // document holds no media, so reusing one archive adds no calls.
    for (const auto& c : cases) {
        document->SetChoreographySettings({c.valueA, 0});
        Build();
        EXPECT_EQ(c.flag, archive.GetChunkingFlag()) << c.valueA;
    }
}

TEST_F(ChoreographyOrderTest, OnlyMediaItemsOfFramesAreOrdered) {
    auto* loose = new FoXrtItem(); // a media item outside any frame
    loose->SetStream(StreamOf(FakePlayerLibrary::Stream(kPicture, 8, 8, 4)), 0);
    document->AddChild(loose);
    FoXrtItem* framed = Picture(50);
    Build();
    // The loose item has a stream too, so its absence here comes from its lack of a frame.
    EXPECT_EQ(std::vector<int32_t>({129}), archive.Strata());
    EXPECT_EQ(TargetOf(*framed), archive.calls[0].stream);
}
} // namespace
