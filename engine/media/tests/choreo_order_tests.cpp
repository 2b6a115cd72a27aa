// The choreography order list, the button actions on their targets and their records, and the
// undoable choreography settings of a document.
#include "media_item_fixture.h"

#include "archive_bytes.h"
#include "fo_document_choreo_command.h"
#include "sorted_chor_list.h"
#include "vq_archive.h"
#include "vq_button_action.h"
#include "vq_command_stack.h"
#include "vq_object_container.h"
#include "vq_stream_surrogate.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace media_item_test;

namespace {
constexpr uint8_t kPicture = 0x1;
constexpr uint8_t kSound = 0x2;

TEST(SortedChorList, KeepsAscendingKeysAndEqualKeysInInsertionOrder) {
    std::vector<std::unique_ptr<VqSharedStream>> streams;
    SortedChorList list;
    const uint32_t keys[] = {131, 5, 999999, 129, 5, 1, 131};
    for (uint32_t key : keys) {
        streams.push_back(std::make_unique<VqSharedStream>(new VqMemoryStream(), 0));
        streams.back()->SetMark(1);
        list.Insert(streams.back().get(), key, 0, static_cast<int32_t>(streams.size()), 0);
        EXPECT_EQ(streams.back()->GetMark(), 0u) << "inserting clears the mark";
    }
    std::vector<std::pair<uint32_t, int32_t>> order;
    VqTListIterator<XrtNode_t> it(list);
    for (XrtNode_t* node = it.First(); node; node = it.Next())
        order.emplace_back(node->key, node->length);
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {1, 6}, {5, 2}, {5, 5}, {129, 4}, {131, 1}, {131, 7}, {999999, 3}};
    EXPECT_EQ(order, expected);
}

class ButtonActionTest : public ::testing::Test, public OwnServices, public DocumentFixture {
protected:
    ButtonActionTest() : DocumentFixture(ownServices) {}
    FakePlayerLibrary player;
};

TEST_F(ButtonActionTest, PlayStopActionsStartAndStopTheirTarget) {
    FoXrtItem* sound = AddMedia(FakePlayerLibrary::Stream(kSound, 0, 0, 8), {10, 10, 60, 60});
    VqPlayStopButtonAction action;
    action.SetTarget(sound);
    EXPECT_EQ(action.Apply(1), 1);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(action.Apply(0), 0);
    EXPECT_FALSE(sound->IsPlaying());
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
    EXPECT_EQ(action.GetKind(), 2);
}

TEST_F(ButtonActionTest, NotifyActionsChangeNothingAndCopiesKeepTheirText) {
    FoXrtItem* item = AddMedia(FakePlayerLibrary::Stream(kSound, 0, 0, 8), {10, 10, 60, 60});
    VqNotifyClientButtonAction action;
    action.SetTarget(item);
    action.SetText("hello");
    action.SetValue(9);
    EXPECT_EQ(action.Apply(1), 1);
    action.Toggle();
    EXPECT_FALSE(item->IsPlaying());
    EXPECT_FALSE(item->IsHidden());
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
    document.reset();
    EXPECT_EQ(play.GetTarget(), nullptr);
    EXPECT_EQ(play.Apply(1), 0);
    play.Toggle();
    show.Toggle();
    EXPECT_EQ(show.Apply(1), 1);
}

TEST(ButtonActionRecord, UnknownKindsGiveNoActionAndReadNothingMore) {
    for (int32_t kind : {0, 4, -1, 1000}) {
        VqMemoryStream stream;
        VqArchive writer(&stream, 0, VqArchive::kDocument);
        writer.WriteVarInt(kind, 0);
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
        VqObjectContainer readContainer;
        VqArchive reader(&stream, 1, VqArchive::kDocument);
        reader.SetObjectContainer(&readContainer);
        std::unique_ptr<VqButtonAction> action(NewButtonAction(reader, 1));
        ASSERT_TRUE(action);
        action->Serialize(reader, 1);
        EXPECT_EQ(action->GetKind(), c.kind);
        EXPECT_EQ(action->GetValue(), c.value);
        EXPECT_EQ(action->GetExtra(), static_cast<uint16_t>(c.extra));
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
    document->ExecuteCommand(new foDocumentChoreoCommand(document.get(), {70000, 3}, 11));
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{70000, 3}));
    document->ExecuteCommand(new foDocumentChoreoCommand(document.get(), {-1, -2}, 11));
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{-1, -2}));
    VqCommandStack& stack = document->GetCommandStack();
    stack.Undo();
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{70000, 3}));
    stack.Undo();
    EXPECT_EQ(document->GetChoreographySettings(), ChoreographySettings{});
    stack.Redo();
    EXPECT_EQ(document->GetChoreographySettings(), (ChoreographySettings{70000, 3}));
}

TEST_F(ChoreoSettingsTest, TheSameSettingsStillMakeAnUndoStepAndTheRecordIsSixBytes) {
    static_assert(sizeof(ChoreographySettings) == 6);
    document->ExecuteCommand(new foDocumentChoreoCommand(document.get(), {}, 11));
    EXPECT_NE(document->GetCommandStack().GetTopCommand(1), nullptr);
    foDocumentChoreoCommand command(document.get(), {1, 2}, 11);
    EXPECT_EQ(command.GetSize(), 16u);
    EXPECT_EQ(command.GetUndoNameId(), 11);
}

TEST_F(ChoreoSettingsTest, ACommandWhoseDocumentIsGoneTouchesNothing) {
    auto command =
        std::make_unique<foDocumentChoreoCommand>(document.get(), ChoreographySettings{4, 5}, 11);
    command->Do();
    EXPECT_TRUE(command->CanUndo());
    document.reset();
    EXPECT_FALSE(command->CanUndo());
    EXPECT_FALSE(command->CanRedo());
}
} // namespace
