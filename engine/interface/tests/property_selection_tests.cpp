// The selection, playback, play-on-download and strata exports over documents built with real
// items.
#include "property_exports_fixture.h"

namespace {

using SelectionTest = PropertyExportsTest;

// The boxes run 10 to 60, 70 to 120 and 130 to 180, so no two frames overlap and a count of 3
// means each was taken by type.
TEST_F(SelectionTest, ByTypeSelectsEveryFrame) {
    for (int i = 0; i < 3; ++i)
        AddTextFrame(VqRect(10 + 60 * i, 10, 60 + 60 * i, 60));
    EXPECT_EQ(foSelectByType(handle, 32), 3);
    EXPECT_EQ(Document().GetSelection().GetCount(), 3u);
    // A type that matches nothing returns 0 and leaves the earlier selection of three standing
    // instead of clearing it.
    EXPECT_EQ(foSelectByType(handle, 128), 0);
    EXPECT_EQ(Document().GetSelection().GetCount(), 3u);
}

// How many separators one selection accepts is left open. What must hold is that at least one is
// taken and that the return value equals the selection's own count, not the number of matches
// found.
TEST_F(SelectionTest, ByTypeCountsWhatTheSelectionTook) {
    AddSeparator(VqRect(10, 10, 200, 14));
    AddSeparator(VqRect(10, 40, 200, 44));
    const int32_t taken = foSelectByType(handle, 64);
    EXPECT_GE(taken, 1);
    EXPECT_EQ(static_cast<uint32_t>(taken), Document().GetSelection().GetCount());
}

// The host may dispose of the document from inside an event that the call itself raises. The walk
// over the items must then stop without touching them again.
TEST_F(SelectionTest, AHostDisposingOfTheDocumentEndsTheWalk) {
    for (int i = 0; i < 3; ++i)
        AddTextFrame(VqRect(10 + 60 * i, 10, 60 + 60 * i, 60));
    foDocumentDefaults* caller = handle;
    host.onEvent = [&](foDocumentDefaults*, uint32_t event, void*) {
        // The check on handle keeps a further 503 from disposing twice, because foDisposeDocument
        // sets the handle it is given to null.
        if (event == 503 && handle)
            foDisposeDocument(&handle);
    };
    foSelectByType(caller, 32);
    // The handler is removed before the fixture tears down, so that no later event can run it.
    host.onEvent = nullptr;
    EXPECT_EQ(handle, nullptr);
}

TEST_F(SelectionTest, PointOnEmptySpaceKeepsTheSelection) {
    VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 110, 60), "frame");
    Select({frame});
    POINT outside{390, 290};
    ClientToScreen(host.Window(), &outside);
    // With the size set to 300 by 200, the client point 390, 290 lies beyond it. foSelectByPoint
    // takes screen coordinates, hence the conversion of both points.
    Document().SetSizeField({300, 200});
    EXPECT_EQ(foSelectByPoint(handle, outside.x, outside.y), 0x8480);
    EXPECT_TRUE(Document().GetSelection().IsOnlySelected(frame));

    POINT inside{50, 30};
    ClientToScreen(host.Window(), &inside);
    // The main text is selected first, so a hit inside the frame (10, 10 to 110, 60) has something
    // to replace. The check is that the main text has left the selection.
    Select({Document().GetMainText()});
    EXPECT_EQ(foSelectByPoint(handle, inside.x, inside.y), 0);
    EXPECT_FALSE(Document().GetSelection().Contains(Document().GetMainText()));
}

TEST_F(SelectionTest, RangeOfTheActiveText) {
    ASSERT_EQ(foSetMainText(handle, "0123456789"), 0);
    Select({Document().GetMainText()});
    // The range is a pair of positions with the end not included: ten characters selected whole
    // give end - start = 10. The two "same" outputs may be null when the caller does not need
    // them.
    ASSERT_EQ(foSetSelectionRange(handle, 2, 6), 0);
    int32_t start = 0, end = 0;
    int16_t startSame = -1, endSame = -1;
    ASSERT_EQ(foGetSelectionRange(handle, &start, &end, &startSame, &endSame), 0);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(startSame, 1);
    EXPECT_EQ(endSame, 1);
    ASSERT_EQ(foSelectAllCharsInCurrentText(handle), 0);
    ASSERT_EQ(foGetSelectionRange(handle, &start, &end, nullptr, nullptr), 0);
    EXPECT_EQ(end - start, 10);
    // Neither replacing the main text nor moving the range leaves an undo step.
    EXPECT_EQ(UndoSteps(), 0u);

    VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 110, 60), "frame");
    // Here the frame itself is selected, not a text, so there is no range to read or extend. All
    // three calls refuse with 0x8480, foSelectMainText included.
    Select({frame});
    EXPECT_EQ(foGetSelectionRange(handle, &start, &end, nullptr, nullptr), 0x8480);
    EXPECT_EQ(foSelectAllCharsInCurrentText(handle), 0x8480);
    EXPECT_EQ(foSelectMainText(handle), 0x8480);
}

TEST_F(SelectionTest, ComponentsOverPictureAndSound) {
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 60, 60));
    FoXrtItem* sound = AddMedia(*SoundStream(), VqRect(100, 10, 160, 60));
    Select({picture, sound});
    // The first output joins the component bits of all selected items and the second keeps only
    // those they share. The picture alone gives 1, so the sound adds 2: together 1 | 2 = 3 are
    // present and 1 & 2 = 0 are in both.
    int32_t present = -1, inAll = -1;
    ASSERT_EQ(foGetXrtComponents(handle, &present, &inAll), 0);
    EXPECT_EQ(present, 3);
    EXPECT_EQ(inAll, 0);
    // Either output may be null, but a call with both null has nothing to answer and is refused.
    EXPECT_EQ(foGetXrtComponents(handle, nullptr, nullptr), 0x8480);
    Select({picture});
    ASSERT_EQ(foGetXrtComponents(handle, nullptr, &inAll), 0);
    EXPECT_EQ(inAll, 1);
}

// The count goes over the document's items and not the selection, which is never set here. Type 0
// matches nothing, and a null handle answers 0 because the return value has no room for an error
// code.
TEST_F(SelectionTest, ComponentsCountOverTheWholeDocument) {
    AddTextFrame(VqRect(10, 10, 60, 60));
    AddTextFrame(VqRect(70, 10, 120, 60));
    DocumentBuilder(handle).AddHotspot(VqRect(130, 10, 160, 40));
    EXPECT_EQ(foCountComponentsByType(handle, 32), 2);
    EXPECT_EQ(foCountComponentsByType(handle, 16), 1);
    EXPECT_EQ(foCountComponentsByType(handle, 0), 0);
    EXPECT_EQ(foCountComponentsByType(nullptr, 32), 0);
}

class PlaybackTest : public PropertyExportsTest {
protected:
    // The order matters: the player must report its devices before the base SetUp starts the
    // engine, and sound is enabled only once the engine is running.
    void SetUp() override {
        // The engine asks for the devices once, when it starts.
        player.SetDevices(1, 1);
        PropertyExportsTest::SetUp();
        ASSERT_EQ(foEnableSound(1, 1), 0);
    }
    // Playback is stopped while the document and its media items still exist; the base TearDown
    // comes after.
    void TearDown() override {
        foStopAllSound();
        PropertyExportsTest::TearDown();
    }
};

TEST_F(PlaybackTest, NothingSelectedCanNothing) {
    Select({Document().GetMainText()});
    // With no media selected, all selected items agree that they cannot play, so the answer is 0
    // with same set to 1.
    int16_t same = -1;
    EXPECT_EQ(foCanPlaySelection(handle, &same), 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(foPlaySelection(handle), 0x8480);
    EXPECT_EQ(foStopPlayingSelection(handle), 0x8480);
}

TEST_F(PlaybackTest, TwoSoundsStartOnlyTheFirst) {
    std::unique_ptr<VqMemoryStream> sound = SoundStream();
    FoXrtItem* first = AddMedia(*sound, VqRect(10, 10, 60, 60));
    FoXrtItem* second = AddMedia(*sound, VqRect(100, 10, 160, 60));
    Select({first, second});
    // The count is taken after the items are built, so the comparison at the end covers only
    // playing and stopping, which must leave no undo step.
    const uint32_t steps = UndoSteps();
    int16_t same = -1;
    EXPECT_EQ(foCanPlaySelection(handle, &same), 1);
    EXPECT_EQ(same, 1);
    ASSERT_EQ(foPlaySelection(handle), 0);
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());
    // Only the first item plays, so the selection can be stopped (1) but its items disagree (same
    // is 0). Before playing, both could play and same was 1.
    EXPECT_EQ(foCanStopSelection(handle, &same), 1);
    EXPECT_EQ(same, 0);
    // The odd starting values -1 and 7 show that the call really writes its outputs. Each output
    // may be null on its own.
    int16_t soundInUse = -1, midi = 7;
    ASSERT_EQ(foGetMediaInUse(&soundInUse, nullptr), 0);
    EXPECT_EQ(soundInUse, 1);
    ASSERT_EQ(foGetMediaInUse(nullptr, &midi), 0);
    EXPECT_EQ(midi, 0);
    ASSERT_EQ(foStopPlayingSelection(handle), 0);
    EXPECT_FALSE(first->IsPlaying());
    // Nothing plays any more, so a second stop is refused instead of succeeding quietly.
    EXPECT_EQ(foStopPlayingSelection(handle), 0x8480);
    EXPECT_EQ(UndoSteps(), steps);
}

TEST_F(PlaybackTest, StopAllSoundSilencesEveryDocument) {
    FoXrtItem* item = AddMedia(*SoundStream(), VqRect(10, 10, 60, 60));
    Select({item});
    ASSERT_EQ(foPlaySelection(handle), 0);
    ASSERT_TRUE(item->IsPlaying());
    // The call takes no handle, so it depends on neither a document nor its selection. Afterwards
    // the sound device must be reported as free.
    ASSERT_EQ(foStopAllSound(), 0);
    int16_t sound = -1;
    ASSERT_EQ(foGetMediaInUse(&sound, nullptr), 0);
    EXPECT_EQ(sound, 0);
}

// The "can" exports return a plain yes or no, so a null handle comes back as 0. foPlaySelection
// returns a status and can report the exception as 0x747E.
TEST_F(PlaybackTest, CanExportsAnswerZeroOnAnException) {
    int16_t same = 5;
    EXPECT_EQ(foCanPlaySelection(nullptr, &same), 0);
    EXPECT_EQ(foCanPauseSelection(nullptr, &same), 0);
    EXPECT_EQ(foCanResumeSelection(nullptr, &same), 0);
    EXPECT_EQ(foCanStopSelection(nullptr, &same), 0);
    EXPECT_EQ(foPlaySelection(nullptr), 0x747E);
}

using ChoreographyTest = PlaybackTest;

TEST_F(ChoreographyTest, NoMediaSelectedCannotPlayOnDownload) {
    AddTextFrame(VqRect(10, 10, 60, 60));
    ASSERT_EQ(foSelectByType(handle, 32), 1);
    int16_t same = -1;
    EXPECT_EQ(foCanPlayOnDownload(handle, &same), 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(foSetPlayOnDownload(handle, 1), 0x8480);
    EXPECT_EQ(UndoSteps(), 0u);
}

// One able item is enough for the answer 1, and same tells that the others differ. The set then
// reaches only the items that can take it: the picture stays at 0, and the whole change is one
// undo step.
TEST_F(ChoreographyTest, OneAbleAndOneNotStillSets) {
    FoXrtItem* sound = AddMedia(*SoundStream(), VqRect(10, 10, 60, 60));
    FoXrtItem* picture = AddPicture(VqRect(100, 10, 160, 60));
    Select({sound, picture});
    int16_t same = -1;
    EXPECT_EQ(foCanPlayOnDownload(handle, &same), 1);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(foGetPlayOnDownload(handle, &same), 0);
    const uint32_t steps = UndoSteps();
    ASSERT_EQ(foSetPlayOnDownload(handle, 1), 0);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(foGetUndoCommand(handle), 48); // the play-on-download command's name
    EXPECT_EQ(sound->GetPlayOnDownload(), 1);
    EXPECT_EQ(picture->GetPlayOnDownload(), 0);
    ASSERT_EQ(foUndo(handle), 0);
    EXPECT_EQ(sound->GetPlayOnDownload(), 0);
}

TEST_F(ChoreographyTest, StratumKeepsItsLowByte) {
    FoXrtItem* picture = AddPicture(VqRect(10, 10, 60, 60));
    Select({picture});
    const uint32_t steps = UndoSteps();
    // Only the low byte counts: 0x105 & 0xFF = 5.
    ASSERT_EQ(foSetStratum(handle, 0x105), 0);
    int16_t same = -1;
    EXPECT_EQ(foGetStratum(handle, &same), 5);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(foGetUndoCommand(handle), 42);
    // 0x1FF gives stratum 0xFF, which is above the strata items take: the item keeps its own.
    ASSERT_EQ(foSetStratum(handle, 0x1FF), 0);
    EXPECT_EQ(foGetStratum(handle, &same), 5);
    // Two sets succeeded, so two undos are needed to get back to stratum 0, although the second
    // set left the stratum at 5.
    ASSERT_EQ(foUndo(handle), 0);
    ASSERT_EQ(foUndo(handle), 0);
    EXPECT_EQ(foGetStratum(handle, &same), 0);

    // Read-only refuses the set but not the get. With an empty selection the get answers 0, and
    // same is 1 because no item disagrees.
    SetReadOnly(true);
    EXPECT_EQ(foSetStratum(handle, 3), 0x8480);
    EXPECT_EQ(foGetStratum(handle, &same), 0);
    Select({});
    EXPECT_EQ(foGetStratum(handle, &same), 0);
    EXPECT_EQ(same, 1);
}

// Without a background image the set still returns 0, so a caller cannot tell from the status that
// nothing was stored. No undo step is made either.
TEST_F(ChoreographyTest, BackgroundStratumWithoutAnImageDoesNothing) {
    EXPECT_EQ(foSetBkImageStratum(handle, 5), 0);
    EXPECT_EQ(foGetBkImageStratum(handle), 0);
    EXPECT_EQ(UndoSteps(), 0u);
}

TEST_F(ChoreographyTest, SettingsRoundTripAndUndo) {
    // 0x12345 needs more than 16 bits and -3 is negative, so the round trip shows that neither
    // width nor sign is lost.
    const ChoreographySettings settings{0x12345, -3};
    ASSERT_EQ(foSetChoreography(handle, &settings), 0);
    ChoreographySettings read{};
    ASSERT_EQ(foGetChoreography(handle, &read), 0);
    EXPECT_EQ(read, settings);
    EXPECT_EQ(foGetUndoCommand(handle), 11);
    ASSERT_EQ(foUndo(handle), 0);
    ASSERT_EQ(foGetChoreography(handle, &read), 0);
    // Undo brings back the settings of a new document, which equal a value-initialised record.
    EXPECT_EQ(read, ChoreographySettings{});
    EXPECT_EQ(foSetChoreography(handle, nullptr), 0x747E);
    EXPECT_EQ(foGetChoreography(handle, nullptr), 0x747E);
}

} // namespace
