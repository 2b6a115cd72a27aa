// The run's selection exports, the media items' playback, choreography and strata, and the
// clipboard and selection exports over the loaded document.
#include "exports_script.h"

#include <mmsystem.h>

#include <cstring>
#include <string>

namespace {

// The exports that are joining the module and not yet declared, by the types their interface
// gives them: codes and answers of 0 or 1 in 16 bits.
using foWriteTypeToPublicClipboard_t = uint16_t (*)(uint32_t);
using foWriteAllToPublicClipboard_t = uint16_t (*)();
using foPrivateClipboardIsEmpty_t = uint16_t (*)();
using foClearPrivateClipboard_t = uint16_t (*)();
using foCanPaste_t = uint16_t (*)(foDocumentDefaults*);
// Builds both the type and the exported name from one word: JOINING(s, foCanPaste) becomes
// (s).Fn<foCanPaste_t>("foCanPaste"). A new export therefore needs a type named after it with _t
// at the end.
#define JOINING(script, name) (script).Fn<name##_t>(#name)

// The components of the selected media items: {present, in all}.
std::pair<int32_t, int32_t> Components(ExportsScript& s) {
    // Starts from -1, which is no count, so an output that was not written shows up in the
    // caller's comparison.
    int32_t present = -1, inAll = -1;
    // An ASSERT would return without a value, which a function with a result does not allow, so a
    // failure is only recorded here.
    EXPECT_EQ(FO(s, foGetXrtComponents)(s.handle, &present, &inAll), 0);
    return {present, inAll};
}

void Selection(ExportsScript& s) {
    // Makes the main text the current one, which the select-all below works on.
    s.MainTextSelected(0, 0);
    ASSERT_EQ(FO(s, foSelectAllCharsInCurrentText)(s.handle), 0);
    int32_t start = -1, end = -1;
    int16_t startSame = 0, endSame = 0;
    ASSERT_EQ(FO(s, foGetSelectionRange)(s.handle, &start, &end, &startSame, &endSame), 0);
    EXPECT_EQ(start, 0);
    // The end of a range lies one past its last character, so selecting everything ends at the
    // text's length.
    EXPECT_EQ(end, FO(s, foGetMainTextLength)(s.handle));
    ASSERT_EQ(FO(s, foSetSelectionRange)(s.handle, 2, 5), 0);
    ASSERT_EQ(FO(s, foGetSelectionRange)(s.handle, &start, &end, &startSame, &endSame), 0);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 5);

    // Nothing under the point: the selection stays.
    POINT empty{395, 295};
    ClientToScreen(s.host->Window(), &empty);
    // The point is five pixels inside the lower right corner of the 400 by 300 window, and is
    // given in screen coordinates like the mouse exports' points.
    EXPECT_EQ(FO(s, foSelectByPoint)(s.handle, empty.x, empty.y), 0x8480);
    // The two flags for sameness are optional: null is accepted for both.
    ASSERT_EQ(FO(s, foGetSelectionRange)(s.handle, &start, &end, nullptr, nullptr), 0);
    EXPECT_EQ(start, 2);

    // At least one output is needed here, and asking for neither is refused. With valid outputs
    // and no media selected the call succeeds and reports zeros.
    EXPECT_EQ(FO(s, foGetXrtComponents)(s.handle, nullptr, nullptr), 0x8480);
    EXPECT_EQ(Components(s), std::make_pair(0, 0)); // no media item selected
    // A kind that matches nothing answers 0 items, which is a count and not an error.
    EXPECT_EQ(FO(s, foSelectByType)(s.handle, 128), 0);
}

// Counts take in what the selected items hold: the frames' text, the picture with its hotspot
// and the sound.
void Counting(ExportsScript& s) {
    ASSERT_EQ(FO(s, foSelectByType)(s.handle, kKindFrame), 3);
    // 3 frames, 2 media items, 1 other text and 1 hotspot make 7. The calls below take that sum
    // apart by kind.
    EXPECT_EQ(FO(s, foCountSelections)(s.handle), 7);
    auto byType = FO(s, foCountSelectionsByType);
    EXPECT_EQ(byType(s.handle, kKindFrame), 3);
    EXPECT_EQ(byType(s.handle, kKindMedia), 2);
    EXPECT_EQ(byType(s.handle, kKindOtherText), 1);
    EXPECT_EQ(byType(s.handle, kKindHotspot), 1);
    EXPECT_EQ(byType(s.handle, kKindSeparator), 0);
    EXPECT_EQ(FO(s, foHasSelection)(s.handle), 1);
    EXPECT_EQ(FO(s, foSelectionHasType)(s.handle, kKindMedia), 1);
    EXPECT_EQ(FO(s, foSelectionHasType)(s.handle, kKindSeparator), 0);
    int32_t kinds = 0;
    // With 1 as the last argument only the selected items are looked at, so the contents that made
    // the count 7 are left out.
    EXPECT_EQ(FO(s, foQuerySelectionType)(s.handle, &kinds, 1), 3); // the frames themselves
    EXPECT_EQ(kinds, kKindFrame);
    s.MainTextSelected(3, 3);
    EXPECT_EQ(FO(s, foHasSelection)(s.handle), 1); // a caret: the text itself is selected
}

// Follows the sound through its states in order: play, pause, resume, stop. Each question is asked
// in the state where its answer should be yes, so moving a call changes what is being tested.
void Playback(ExportsScript& s) {
    s.MainTextSelected(0, 0);
    int16_t same = 0;
    // A selected text cannot be played, which is an answer of 0 and not an error. Trying to stop
    // it, on the other hand, is refused.
    EXPECT_EQ(FO(s, foCanPlaySelection)(s.handle, &same), 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(FO(s, foStopPlayingSelection)(s.handle), 0x8480); // nothing plays

    s.SelectMedia(2);
    // Reset because the call above left it at 1, which would hide an output that was not written.
    same = 0;
    ASSERT_EQ(FO(s, foCanPlaySelection)(s.handle, &same), 1);
    EXPECT_EQ(same, 1);
    ASSERT_EQ(FO(s, foPlaySelection)(s.handle), 0);
    EXPECT_EQ(FO(s, foCanStopSelection)(s.handle, &same), 1);
    EXPECT_EQ(FO(s, foCanPauseSelection)(s.handle, &same), 1);
    ASSERT_EQ(FO(s, foPauseSelection)(s.handle), 0);
    EXPECT_EQ(FO(s, foCanResumeSelection)(s.handle, &same), 1);
    ASSERT_EQ(FO(s, foResumeSelection)(s.handle), 0);
    // Both start at -1 so that a real 0 can be told from an untouched output.
    int16_t sound = -1, midi = -1;
    ASSERT_EQ(FO(s, foGetMediaInUse)(&sound, &midi), 0);
    EXPECT_EQ(sound, waveOutGetNumDevs() > 0 ? 1 : 0); // the wave device when there is one
    EXPECT_EQ(midi, 0);
    ASSERT_EQ(FO(s, foStopPlayingSelection)(s.handle), 0);
    // Succeeds although the selection has just been stopped; having nothing left to silence is no
    // error.
    EXPECT_EQ(FO(s, foStopAllSound)(), 0);
    // Either output may be left out. The 0 shows that stopping gave the wave device back.
    ASSERT_EQ(FO(s, foGetMediaInUse)(&sound, nullptr), 0);
    EXPECT_EQ(sound, 0);
}

// The choreography values and the background image's stratum belong to the document and need no
// selection. Play on download and the stratum act on the selected sound between them.
void Choreography(ExportsScript& s) {
    const ChoreographySettings settings{9, 4};
    ASSERT_EQ(FO(s, foSetChoreography)(s.handle, &settings), 0);
    ChoreographySettings read{};
    ASSERT_EQ(FO(s, foGetChoreography)(s.handle, &read), 0);
    EXPECT_EQ(read.valueA, 9);
    EXPECT_EQ(read.valueB, 4);

    s.SelectMedia(2);
    int16_t same = 0;
    EXPECT_EQ(FO(s, foCanPlayOnDownload)(s.handle, &same), 1);
    ASSERT_EQ(FO(s, foSetPlayOnDownload)(s.handle, 1), 0);
    EXPECT_EQ(FO(s, foGetPlayOnDownload)(s.handle, &same), 1);
    ASSERT_EQ(FO(s, foSetStratum)(s.handle, 0x107), 0);
    // Only eight bits of the stratum survive: 0x107 is 263, and 263 - 256 leaves 7.
    EXPECT_EQ(FO(s, foGetStratum)(s.handle, &same), 7); // the low byte
    EXPECT_EQ(same, 1);

    ASSERT_EQ(FO(s, foSetBkImageStratum)(s.handle, 3), 0);
    // Kept apart from the sound's stratum, which was set to 7 just before.
    EXPECT_EQ(FO(s, foGetBkImageStratum)(s.handle), 3);
}

// What the editing gates and the copy rules answer, and the selected characters cleared.
void CopyRules(ExportsScript& s) {
    auto length = FO(s, foGetMainTextLength);
    s.MainTextSelected(0, 4);
    // Only compared with zero, unlike the cut, because the copy's answer need not be 1.
    EXPECT_NE(FO(s, foCanCopy)(s.handle), 0);
    EXPECT_EQ(FO(s, foCanCut)(s.handle), 1);
    // Equal ends make a caret, a selection with no characters in it.
    s.MainTextSelected(2, 2);
    EXPECT_EQ(FO(s, foCanCopy)(s.handle), 0); // a caret copies nothing
    // A read-only document neither cuts nor pastes.
    s.MainTextSelected(0, 4);
    // The same four characters could be cut a moment ago, so the refusals below come from the
    // read-only state and not from the selection.
    ASSERT_EQ(FO(s, foSetReadOnlyState)(s.handle, 1), 0);
    EXPECT_EQ(FO(s, foCanCut)(s.handle), 0);
    EXPECT_EQ(FO(s, foCut)(s.handle), 0x8480);
    EXPECT_EQ(FO(s, foPaste)(s.handle), 0x8480);
    EXPECT_EQ(FO(s, foClear)(s.handle), 0x8480);
    // Has to be lifted before the clearing below, which was refused while it was on.
    ASSERT_EQ(FO(s, foSetReadOnlyState)(s.handle, 0), 0);
    const int32_t before = length(s.handle);
    s.MainTextSelected(0, 2);
    ASSERT_EQ(FO(s, foClear)(s.handle), 0);
    // The range from 0 to 2 holds the characters 0 and 1, so two are gone. They are not put back,
    // and for that reason later steps measure the length afresh.
    EXPECT_EQ(length(s.handle), before - 2);
}

// Copy, cut and paste through the engine's clipboard, which supplies the Windows clipboard;
// then the engine's own emptied.
void Clipboards(ExportsScript& s) {
    // The length is followed through the step: pasting four characters takes it from before to
    // before + 4, and cutting four brings it back to before.
    auto length = FO(s, foGetMainTextLength);
    s.MainTextSelected(0, 4);
    ASSERT_EQ(FO(s, foCopy)(s.handle), 0);
    // There is something to paste only because of the copy above, and the document is editable.
    EXPECT_EQ(JOINING(s, foCanPaste)(s.handle), 1);
    EXPECT_EQ(JOINING(s, foWriteAllToPublicClipboard)(), 0);
    EXPECT_EQ(JOINING(s, foWriteTypeToPublicClipboard)(CF_TEXT), 0);
    const int32_t before = length(s.handle);
    // A caret at the very end, so the paste adds to the text and replaces nothing.
    s.MainTextSelected(before, before);
    ASSERT_EQ(FO(s, foPaste)(s.handle), 0);
    EXPECT_EQ(length(s.handle), before + 4);
    s.MainTextSelected(0, 4);
    ASSERT_EQ(FO(s, foCut)(s.handle), 0);
    EXPECT_EQ(length(s.handle), before);
    ASSERT_EQ(FO(s, foSetReadOnlyState)(s.handle, 1), 0);
    // The clipboard still holds the cut text; it is the read-only state alone that turns the
    // answer to 0.
    EXPECT_EQ(JOINING(s, foCanPaste)(s.handle), 0);
    EXPECT_EQ(FO(s, foCopy)(s.handle), 0x8480); // the cut left a caret: nothing to copy
    s.MainTextSelected(0, 4);
    EXPECT_EQ(FO(s, foCopy)(s.handle), 0); // copying needs no editing
    ASSERT_EQ(FO(s, foSetReadOnlyState)(s.handle, 0), 0);
    // The copy just above filled the engine's clipboard, so finding it empty afterwards is the
    // work of this call. Any later copy would fill it again.
    ASSERT_EQ(JOINING(s, foClearPrivateClipboard)(), 0);
    EXPECT_EQ(JOINING(s, foPrivateClipboardIsEmpty)(), 1);
}

void TextThroughExports(ExportsScript& s) {
    auto length = FO(s, foGetMainTextLength);
    // A caret at the start puts the new text at 0 to 3, the range that is then selected and read
    // back.
    s.MainTextSelected(0, 0);
    const int32_t before = length(s.handle);
    ASSERT_EQ(FO(s, foInsertText)(s.handle, "abc", 0), 0);
    EXPECT_EQ(length(s.handle), before + 3);
    s.MainTextSelected(0, 3);
    char text[16];
    // Filled with a character other than zero, so the string comparison only succeeds if the
    // export writes the terminator itself.
    std::memset(text, 'x', sizeof text);
    int16_t got = 0;
    ASSERT_EQ(FO(s, foGetSelectedText)(s.handle, text, sizeof text, -1, &got), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(got, 1);
    // A buffer with no room is refused as a bad argument, since not even the terminator would fit.
    EXPECT_EQ(FO(s, foGetSelectedText)(s.handle, text, 0, -1, &got), 0x4481);
}

void SelectionQueries(ExportsScript& s) {
    s.SelectMedia(2); // the sound's frame
    int32_t kinds = 0;
    // The last argument decides how deep the question goes. With 1 it sees the frame alone, one
    // item; with 0 it also takes in the sound inside, giving two items and both kinds.
    EXPECT_EQ(FO(s, foQuerySelectionType)(s.handle, &kinds, 1), 1);
    EXPECT_EQ(kinds, kKindFrame);
    EXPECT_EQ(FO(s, foQuerySelectionType)(s.handle, &kinds, 0), 2);
    EXPECT_EQ(kinds, kKindFrame | kKindMedia);
    EXPECT_NE(FO(s, foFindExportFormats)(s.handle) & 0x10000, 0); // a WAV sound
    int16_t same = 0;
    EXPECT_EQ(FO(s, foGetStoredFormat)(s.handle, &same), 1); // sound and no picture
    int32_t size = 0;
    ASSERT_EQ(FO(s, foGetSelectionSize)(s.handle, &size), 0);
    EXPECT_GT(size, 0);
    const std::string path = s.folder + "export.wav";
    // A format the sound does not offer is refused. 0x10000, the bit found in the export formats
    // above, then works with the same path.
    EXPECT_EQ(FO(s, foExportSelection)(s.handle, path.c_str(), 0x3), 0x8480);
    ASSERT_EQ(FO(s, foExportSelection)(s.handle, path.c_str(), 0x10000), 0);
    // A WAV file begins with these four letters, so the check confirms the kind of file without
    // comparing the sound itself.
    EXPECT_EQ(ExportsScript::Read(path).substr(0, 4), "RIFF");

    s.SelectMedia(1);                                        // the picture's frame
    EXPECT_EQ(FO(s, foGetStoredFormat)(s.handle, &same), 2); // kept as the BMP it came as
    // The size set and the size read are both the picture's own, 40 by 30, so no numbers are
    // passed in.
    ASSERT_EQ(FO(s, foSetImageFullSize)(s.handle), 0);
    int32_t full[2] = {};
    ASSERT_EQ(FO(s, foGetImageFullSize)(s.handle, full, &same), 0);
    EXPECT_EQ(full[0], 40);
    EXPECT_EQ(full[1], 30);
    EXPECT_EQ(same, 1);
}

// Hiding the sound's frame: showing what the selected frames hold leaves the frame itself
// hidden; showing the document's children or descendants brings it back.
void Hiding(ExportsScript& s) {
    auto anyHidden = FO(s, foAnyHiddenObjects);
    auto hide = FO(s, foHideSelection);
    s.MainTextSelected(0, 0);
    // Hiding applies to items such as frames, so with a text selected it is refused and nothing
    // gets hidden.
    EXPECT_EQ(hide(s.handle), 0x8480); // a text is selected
    EXPECT_EQ(anyHidden(s.handle), 0);
    using Show = uint16_t (*)(foDocumentDefaults*);
    // Both document-wide exports have to bring the frame back, so each pass hides it anew and ends
    // with nothing hidden, ready for the next.
    for (Show show : {FO(s, foShowDocumentChildren), FO(s, foShowDocumentDescendants)}) {
        s.SelectMedia(2);
        ASSERT_EQ(hide(s.handle), 0);
        EXPECT_EQ(anyHidden(s.handle), 1);
        // The count is still 3: a hidden frame can be selected like the others.
        ASSERT_EQ(FO(s, foSelectByType)(s.handle, kKindFrame), 3);
        // Both calls succeed without showing the frame, because they reach what lies below the
        // selected items and not the items themselves.
        EXPECT_EQ(FO(s, foShowSelectionChildren)(s.handle), 0);
        EXPECT_EQ(FO(s, foShowSelectionDescendants)(s.handle), 0);
        EXPECT_EQ(anyHidden(s.handle), 1);
        ASSERT_EQ(show(s.handle), 0);
        EXPECT_EQ(anyHidden(s.handle), 0);
    }
}

// Picks the settings up from two selected characters and applies them to that same selection, so
// the record is one the engine filled in itself.
void Settings(ExportsScript& s) {
    static uint8_t info[1048];
    std::memset(info, 0, sizeof info);
    // 5 is neither 0 nor 1, so the 0 checked below must have been written by the export.
    int16_t flag = 5;
    s.MainTextSelected(0, 2);
    ASSERT_EQ(FO(s, foPickupSettings)(s.handle, reinterpret_cast<CreationInfo*>(info), &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(FO(s, foApplySettings)(s.handle, reinterpret_cast<const CreationInfo*>(info), 0), 0);
    // A missing document gives 0x8480, not the 0x4481 that a zero buffer size gets in
    // TextThroughExports.
    EXPECT_EQ(FO(s, foPickupSettings)(nullptr, reinterpret_cast<CreationInfo*>(info), &flag),
              0x8480);
}

} // namespace

// Each step makes the selection it needs, so none relies on what the one before left selected. The
// text itself does carry over, changed by the clearing, cutting and inserting. foCut and foPaste
// are listed twice because CopyRules checks that they are refused and Clipboards that they work.
std::vector<ExportStep> SelectionSteps() {
    return {
        {"selection ranges and components",
         {"foSelectAllCharsInCurrentText", "foGetSelectionRange", "foSetSelectionRange",
          "foGetXrtComponents"},
         Selection},
        {"counting the selection",
         {"foCountSelections", "foCountSelectionsByType", "foHasSelection", "foSelectionHasType"},
         Counting},
        {"playing the sound",
         {"foCanPlaySelection", "foPlaySelection", "foCanStopSelection", "foCanPauseSelection",
          "foPauseSelection", "foCanResumeSelection", "foResumeSelection", "foGetMediaInUse",
          "foStopPlayingSelection", "foStopAllSound"},
         Playback},
        {"choreography, play on download and strata",
         {"foSetChoreography", "foGetChoreography", "foCanPlayOnDownload", "foSetPlayOnDownload",
          "foGetPlayOnDownload", "foSetStratum", "foGetStratum", "foSetBkImageStratum",
          "foGetBkImageStratum"},
         Choreography},
        {"copy rules, editing gates and clearing",
         {"foCanCopy", "foCanCut", "foCut", "foPaste", "foClear"},
         CopyRules},
        {"copy, cut and paste through the clipboards",
         {"foCopy", "foCanPaste", "foWriteAllToPublicClipboard", "foWriteTypeToPublicClipboard",
          "foPaste", "foCut", "foClearPrivateClipboard", "foPrivateClipboardIsEmpty"},
         Clipboards},
        {"text in and out of the active text",
         {"foInsertText", "foGetSelectedText"},
         TextThroughExports},
        {"what the selection holds and exports",
         {"foQuerySelectionType", "foFindExportFormats", "foGetStoredFormat", "foGetSelectionSize",
          "foExportSelection", "foGetImageFullSize", "foSetImageFullSize"},
         SelectionQueries},
        {"hiding and showing items",
         {"foHideSelection", "foAnyHiddenObjects", "foShowDocumentChildren",
          "foShowDocumentDescendants", "foShowSelectionChildren", "foShowSelectionDescendants"},
         Hiding},
        {"settings picked up and applied", {"foPickupSettings", "foApplySettings"}, Settings},
    };
}
