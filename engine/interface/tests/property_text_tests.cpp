// The main-text and hyperlink exports over documents built with real items.
#include "property_exports_fixture.h"

#include "vq_hotspot_hyper_link.h"
#include "vq_t_list.h"
#include "vq_text_hyper_link.h"
#include "window_update.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using MainTextTest = PropertyExportsTest;

TEST_F(MainTextTest, CharactersGoInAndComeOut) {
    ASSERT_EQ(foSetMainText(handle, "one\rtwo"), 0);
    // The carriage return counts as one character and the terminator is left out: 3 + 1 + 3 = 7.
    EXPECT_EQ(foGetMainTextLength(handle), 7);
    char buffer[16];
    ASSERT_EQ(foGetMainText(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "one\rtwo");
    // The size includes the terminator, so 4 leaves room for "one" and its null. A text cut to fit
    // still answers 0, so the code alone does not tell a caller that characters are missing.
    ASSERT_EQ(foGetMainText(handle, buffer, 4), 0);
    EXPECT_STREQ(buffer, "one");
    ASSERT_EQ(foSetMainTextSelectionRange(handle, 3, 3), 0);
    // The last argument limits how many characters are taken: 2 of "xyz" gives "xy", while 0 takes
    // the whole string. Each insert goes in at the caret and moves it along, so the "!" lands
    // behind "xy" and the result is "one" + "xy" + "!" + "\rtwo".
    ASSERT_EQ(foInsertMainText(handle, "xyz", 2), 0);
    ASSERT_EQ(foInsertMainText(handle, "!", 0), 0);
    ASSERT_EQ(foGetMainText(handle, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "onexy!\rtwo");
}

TEST_F(MainTextTest, SelectionToMinusOneReachesTheEnd) {
    ASSERT_EQ(foSetMainText(handle, "0123456789"), 0);
    ASSERT_EQ(foSetMainTextSelectionRange(handle, 5, -1), 0);
    // Both start at -1 so that an answer of 5 and 10 can only come from the call. The end passed
    // as -1 is read back as the resolved position, the text length 10.
    int32_t start = -1, end = -1;
    ASSERT_EQ(foGetMainTextSelectionRange(handle, &start, &end), 0);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 10);
}

TEST_F(MainTextTest, AnchoringNeedsCharacters) {
    // This has to run before any text is set: an empty main text gives 0, and a single character
    // is enough to turn it into 1.
    EXPECT_EQ(foCanAnchorToMainText(handle), 0);
    ASSERT_EQ(foSetMainText(handle, "a"), 0);
    EXPECT_EQ(foCanAnchorToMainText(handle), 1);
}

TEST_F(MainTextTest, EditingExportsChangeNothingWhenReadOnlyOrEditingIsOff) {
    ASSERT_EQ(foSetMainText(handle, "keep"), 0);
    // Read-only and editingOff are two separate gates with the same refusal code, 0x8480. Each is
    // closed alone, with the other open, so that one cannot hide a failure of the other.
    SetReadOnly(true);
    EXPECT_EQ(foInsertMainText(handle, "more", 0), 0x8480);
    EXPECT_EQ(foSetMainText(handle, "gone"), 0x8480);
    SetReadOnly(false);
    handle->editingOff = 1;
    EXPECT_EQ(foInsertMainText(handle, "more", 0), 0x8480);
    handle->editingOff = 0;
    // One insert slipping through would make this 8, the four characters of "keep" plus the four
    // of "more".
    EXPECT_EQ(foGetMainTextLength(handle), 4);
}

TEST_F(MainTextTest, LinesCountFromZero) {
    ASSERT_EQ(foSetMainText(handle, "first\rsecond\rthird"), 0);
    const int32_t lines = foGetMainTextLineCount(handle);
    ASSERT_EQ(lines, 3);
    EXPECT_EQ(foGetLineFromChar(handle, 0), 0);
    EXPECT_EQ(foGetLineFromChar(handle, 7), 1);
    EXPECT_EQ(foGetLineIndex(handle, 1), 6);
    EXPECT_EQ(foGetLineIndex(handle, 2), 13);
    // The argument is a character position, not a line number: 8 lies in "second", which has 6
    // characters and one break.
    EXPECT_EQ(foGetLineLength(handle, 8), 7); // "second" and its break

    // The buffer works both ways: its first two bytes carry its size into the call, and the line's
    // text then overwrites them. The size is copied in with memcpy because a char array need not
    // be aligned for a uint16_t.
    char line[32] = {};
    const uint16_t size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    ASSERT_EQ(foGetLine(handle, 2, line), 0);
    EXPECT_STREQ(line, "third");

    // The current line is the caret's; lines outside the text are refused.
    ASSERT_EQ(foSetMainTextSelectionRange(handle, 8, 8), 0);
    EXPECT_EQ(foGetLineIndex(handle, -1), 6);
    EXPECT_EQ(foGetLineIndex(handle, -2), -1);
    EXPECT_EQ(foGetLineIndex(handle, lines), -1);
}

TEST_F(MainTextTest, LineBeyondTheTextIsAnEmptyString) {
    ASSERT_EQ(foSetMainText(handle, "only\rtwo"), 0);
    char line[16];
    // The filler and the size bytes make sure the empty string comes from the call. Left
    // untouched, the buffer would start with the size's low byte 0x10 and not with a null. Unlike
    // foGetLineIndex, foGetLine answers success for a line past the end.
    std::memset(line, 'x', sizeof line);
    const uint16_t size = sizeof line;
    std::memcpy(line, &size, sizeof size);
    EXPECT_EQ(foGetLine(handle, static_cast<uint32_t>(foGetMainTextLineCount(handle)), line), 0);
    EXPECT_STREQ(line, "");
}

TEST_F(MainTextTest, LineCopyStaysInsideTheCallersBuffer) {
    ASSERT_EQ(foSetMainText(handle, "abcdefghij"), 0);
    char line[8];
    std::memset(line, 'x', sizeof line);
    // The stated size is smaller than the real array, so the bytes behind it act as a guard. Of
    // the 5 bytes, 4 hold "abcd" and one the terminator; line[5] is the first byte the call must
    // leave alone.
    const uint16_t size = 5;
    std::memcpy(line, &size, sizeof size);
    ASSERT_EQ(foGetLine(handle, 0, line), 0);
    EXPECT_STREQ(line, "abcd");
    EXPECT_EQ(line[5], 'x');
}

TEST_F(MainTextTest, HandleWithoutDocumentFailsEachFamilyItsWay) {
    // Callers cannot use one test for failure: the setter returns an error code, while the readers
    // return a plain value. The line count of a null handle is 1, not 0, and its line index 0
    // looks like a valid answer.
    EXPECT_EQ(foSetMainText(nullptr, "x"), 0x747E);
    EXPECT_EQ(foGetMainTextLength(nullptr), 0);
    EXPECT_EQ(foGetMainTextLineCount(nullptr), 1);
    EXPECT_EQ(foGetLineIndex(nullptr, 0), 0);
    EXPECT_EQ(foCanAnchorToMainText(nullptr), 0);
}

// Hotspot items and links over text characters go through the same exports. A test picks the kind
// by what it selects before the call.
class HyperlinkTest : public PropertyExportsTest {
protected:
    // A link target over the two buffers.
    static HyperlinkInfo Target(std::string& one, std::string& two) {
        // The record only borrows the strings' storage, so both must outlive it and must not be
        // resized while it is in use. They are taken as non-const because foGetHyperlinkInfo
        // writes through the same pointers, with the lengths then serving as capacities.
        HyperlinkInfo info{};
        info.kind = 3;
        info.length1 = static_cast<uint32_t>(one.size());
        info.length2 = static_cast<uint32_t>(two.size());
        info.data1 = reinterpret_cast<uint8_t*>(one.data());
        info.data2 = reinterpret_cast<uint8_t*>(two.data());
        info.flags = 1;
        return info;
    }
    // The active text of a new frame, its characters range [start, end) selected.
    VqKitText* FrameText(const std::string& characters) {
        VqFrameContainer* frame = AddTextFrame(VqRect(10, 10, 210, 110), characters);
        VqKitText* text = TextOf(frame);
        // The exports act on the selection, so the text has to be selected before they are called.
        // A test that needs a character range sets it on the returned text afterwards.
        Select({text});
        return text;
    }
    static size_t LinksOf(VqKitText& text) {
        VqTList<VqTextHyperLink> found;
        text.FindHyperlinksInRange(found, 0, text.GetTextSize());
        // The count is taken before RemoveAll empties the list.
        const size_t count = found.GetCount();
        found.RemoveAll();
        return count;
    }
};

TEST_F(HyperlinkTest, HotspotColoursAreSetReadDroppedAndUndone) {
    VqHotspotHyperLink* link = DocumentBuilder(handle).AddHotspot(VqRect(10, 10, 60, 60));
    Select({link});
    const uint32_t red = 0x0000FF, green = 0x00FF00;
    // Both colours go in with one call and make one step, not two. Each flag says whether its
    // colour is to be touched, and the pointer behind it says to what.
    ASSERT_EQ(foSetHyperlinkColors(handle, 1, &red, 1, &green), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 34);
    int16_t normalSeen = -1, normalSame = -1, visitedSeen = -1, visitedSame = -1;
    uint32_t normal = 0, visited = 0;
    ASSERT_EQ(foGetHyperlinkColors(handle, &normalSeen, &normal, &normalSame, &visitedSeen,
                                   &visited, &visitedSame),
              0);
    EXPECT_EQ(normalSeen, 1);
    EXPECT_EQ(normal, red);
    EXPECT_EQ(normalSame, 1);
    EXPECT_EQ(visitedSeen, 1);
    EXPECT_EQ(visited, green);

    // A set flag without a colour drops the link's own colour.
    ASSERT_EQ(foSetHyperlinkColors(handle, 1, nullptr, 0, nullptr), 0);
    EXPECT_FALSE(link->HasOwnColor());
    ASSERT_EQ(
        foGetHyperlinkColors(handle, &normalSeen, nullptr, nullptr, &visitedSeen, nullptr, nullptr),
        0);
    EXPECT_EQ(normalSeen, 0);
    EXPECT_EQ(visitedSeen, 1);
    EXPECT_EQ(UndoSteps(), 2u);
    // Undoing takes the step off the count again, from 2 to 1, which is why the last check of this
    // test expects 1.
    ASSERT_EQ(foUndo(handle), 0);
    EXPECT_TRUE(link->HasOwnColor());
    // Nothing asked: nothing changes.
    ASSERT_EQ(foSetHyperlinkColors(handle, 0, &red, 0, &green), 0);
    EXPECT_EQ(UndoSteps(), 1u);
}

TEST_F(HyperlinkTest, TwoLinksWithDifferentColoursReportTheFirst) {
    DocumentBuilder builder(handle);
    VqHotspotHyperLink* a = builder.AddHotspot(VqRect(10, 10, 60, 60));
    VqHotspotHyperLink* b = builder.AddHotspot(VqRect(100, 10, 160, 60));
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    Select({a});
    ASSERT_EQ(foSetHyperlinkColors(handle, 1, &red, 0, nullptr), 0);
    Select({b});
    ASSERT_EQ(foSetHyperlinkColors(handle, 1, &blue, 0, nullptr), 0);
    // With both links selected, the get gives the colour of the first and clears the "same" flag.
    // A caller that ignores the flag would take red for the colour of the whole selection.
    Select({a, b});
    int16_t seen = 0, same = -1;
    uint32_t normal = 0;
    ASSERT_EQ(foGetHyperlinkColors(handle, &seen, &normal, &same, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(normal, red);
    EXPECT_EQ(same, 0);
}

TEST_F(HyperlinkTest, TargetsAreCappedAt512BytesBothWays) {
    VqHotspotHyperLink* link = DocumentBuilder(handle).AddHotspot(VqRect(10, 10, 60, 60));
    Select({link});
    std::string one(4000, 'a'), two = "label";
    for (size_t i = 0; i < one.size(); ++i)
        one[i] = static_cast<char>('a' + i % 26);
    // The repeating alphabet makes a shifted copy visible, which a run of equal letters would
    // hide.
    HyperlinkInfo info = Target(one, two);
    ASSERT_EQ(foSetHyperlinkInfo(handle, &info), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 0); // the target is no undoable change

    // The buffers hold 600 bytes, more than the cap, so the 512 read back is the limit at work and
    // not the buffer's size. On return the length fields hold the bytes delivered: 512 of 4000,
    // and 5 for "label".
    std::string back1(600, '\0'), back2(600, '\0');
    HyperlinkInfo read = Target(back1, back2);
    // Target fills in kind 3 and flags 1, the very values expected back, so they are cleared first
    // to prove that the call wrote them.
    read.kind = 0;
    read.flags = 0;
    int16_t allSame = -1;
    ASSERT_EQ(foGetHyperlinkInfo(handle, &read, &allSame), 0);
    EXPECT_EQ(read.kind, 3);
    EXPECT_EQ(read.flags, 1);
    EXPECT_EQ(read.length1, 512u);
    EXPECT_EQ(back1.substr(0, 512), one.substr(0, 512));
    EXPECT_EQ(read.length2, 5u);
    EXPECT_EQ(back2.substr(0, 5), "label");
    EXPECT_EQ(allSame, 1);

    // A length without its bytes is refused before the link changes.
    HyperlinkInfo missing = Target(one, two);
    missing.kind = 9;
    // length2 still says 5 while its pointer is null. The kind 9 in the same record must not reach
    // the link either, which the kind 3 read afterwards shows.
    missing.data2 = nullptr;
    EXPECT_EQ(foSetHyperlinkInfo(handle, &missing), 0x4481);
    ASSERT_EQ(foGetHyperlinkInfo(handle, &read, nullptr), 0);
    EXPECT_EQ(read.kind, 3);
}

TEST_F(HyperlinkTest, NoLinkLeavesTheRecordButCapsItsLengths) {
    FrameText("plain text");
    std::string one(4000, 'x'), two(10, 'y');
    // The kind, flags and bytes put in here must come back as they were, since there is no link to
    // report. Only the lengths are written: 4000 becomes 512, and 10, below the cap, stays.
    HyperlinkInfo read = Target(one, two);
    int16_t allSame = -1;
    ASSERT_EQ(foGetHyperlinkInfo(handle, &read, &allSame), 0);
    EXPECT_EQ(allSame, 0);
    EXPECT_EQ(read.kind, 3);
    EXPECT_EQ(read.flags, 1);
    EXPECT_EQ(read.length1, 512u);
    EXPECT_EQ(read.length2, 10u);
    EXPECT_EQ(one, std::string(4000, 'x'));
    EXPECT_EQ(foGetHyperlinkInfo(handle, nullptr, &allSame), 0x747E);
}

TEST_F(HyperlinkTest, TextLinksAreCreatedBesideEachOtherAndRemoved) {
    VqKitText* text = FrameText("first second third");
    std::string one = "target", two = "shown";
    HyperlinkInfo info = Target(one, two);
    // Ranges are half open: "first" is [0, 5), so the next link can begin at 5. The later
    // selection [3, 8) cuts into both links.
    text->SetSelection(0, 5, 0);
    ASSERT_EQ(foCanCreateHyperlink(handle), 1);
    ASSERT_EQ(foCreateHyperlink(handle, &info), 0);
    EXPECT_EQ(foGetUndoCommand(handle), 33);
    EXPECT_EQ(LinksOf(*text), 1u);
    // Touching the link without overlapping it.
    text->SetSelection(5, 12, 0);
    EXPECT_EQ(foCanCreateHyperlink(handle), 1);
    ASSERT_EQ(foCreateHyperlink(handle, &info), 0);
    EXPECT_EQ(LinksOf(*text), 2u);
    // Overlapping one: refused, nothing added.
    const uint32_t steps = UndoSteps();
    text->SetSelection(3, 8, 0);
    EXPECT_EQ(foCanCreateHyperlink(handle), 0);
    EXPECT_EQ(foCreateHyperlink(handle, &info), 0x8480);
    EXPECT_EQ(UndoSteps(), steps);

    // One selected character inside "first" is enough: the whole link goes, not just that part of
    // it, and undo restores the count to 2.
    text->SetSelection(1, 2, 0);
    ASSERT_EQ(foRemoveHyperlink(handle), 0);
    EXPECT_EQ(LinksOf(*text), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 25);
    ASSERT_EQ(foUndo(handle), 0);
    EXPECT_EQ(LinksOf(*text), 2u);

    // Nothing to remove: no step.
    text->SetSelection(14, 16, 0);
    const uint32_t before = UndoSteps();
    ASSERT_EQ(foRemoveHyperlink(handle), 0);
    EXPECT_EQ(UndoSteps(), before);

    SetReadOnly(true);
    // These characters carry no link, so the refusal to create one comes from the read-only state
    // and not from an overlap.
    text->SetSelection(14, 16, 0);
    EXPECT_EQ(foCanCreateHyperlink(handle), 0);
    EXPECT_EQ(foCreateHyperlink(handle, &info), 0x8480);
    EXPECT_EQ(foRemoveHyperlink(handle), 0x8480);
    EXPECT_EQ(LinksOf(*text), 2u);
}

TEST_F(HyperlinkTest, DocumentDefaults) {
    const uint32_t normal = 0x112233, visited = 0x445566;
    ASSERT_EQ(foSetDefaultHyperlinkColors(handle, 0, &normal, 0, &visited), 0);
    EXPECT_EQ(UndoSteps(), 0u);
    ASSERT_EQ(foSetDefaultHyperlinkColors(handle, 1, &normal, 1, &visited), 0);
    EXPECT_EQ(UndoSteps(), 1u);
    EXPECT_EQ(foGetUndoCommand(handle), 34);
    int16_t hasNormal = -1, hasVisited = -1;
    uint32_t readNormal = 0, readVisited = 0;
    ASSERT_EQ(
        foGetDefaultHyperlinkColors(handle, &hasNormal, &readNormal, &hasVisited, &readVisited), 0);
    EXPECT_EQ(hasNormal, 1);
    EXPECT_EQ(readNormal, normal);
    EXPECT_EQ(hasVisited, 1);
    EXPECT_EQ(readVisited, visited);
    ASSERT_EQ(foUndo(handle), 0);
    ASSERT_EQ(foGetDefaultHyperlinkColors(handle, &hasNormal, nullptr, &hasVisited, nullptr), 0);
    EXPECT_EQ(hasNormal, 0);
    EXPECT_EQ(hasVisited, 0);

    const int32_t style = 0x21;
    ASSERT_EQ(foSetDefaultHyperlinkStyle(handle, &style), 0);
    EXPECT_EQ(foGetDefaultHyperlinkStyle(handle), style);
    // A null style drops the document's own setting, and the get then falls back to 4. A null
    // handle gives 0x80000000 instead, so it can be told apart from both.
    ASSERT_EQ(foSetDefaultHyperlinkStyle(handle, nullptr), 0);
    EXPECT_EQ(foGetDefaultHyperlinkStyle(handle), 4); // the engine's link style
    EXPECT_EQ(foGetDefaultHyperlinkStyle(nullptr), static_cast<int32_t>(0x80000000));

    SetReadOnly(true);
    const uint32_t steps = UndoSteps();
    EXPECT_EQ(foSetDefaultHyperlinkColors(handle, 1, &normal, 0, nullptr), 0x8480);
    EXPECT_EQ(foSetDefaultHyperlinkStyle(handle, &style), 0x8480);
    EXPECT_EQ(UndoSteps(), steps);
}

TEST_F(HyperlinkTest, VisibilitySwitchesRedrawEveryOpenDocument) {
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    // The switches take no document handle, so a second open document in its own window is needed
    // to show that they reach beyond one.
    Open(96, other);
    const struct {
        uint16_t (*set)(uint16_t);
        int32_t (*get)();
    } switches[] = {{foSetHyperlinkVisibility, foGetHyperlinkVisibility},
                    {foSetAnchorVisibility, foGetAnchorVisibility}};
    for (const auto& s : switches) {
        EXPECT_EQ(s.get(), 1);
        // Pending paint areas of both windows are cleared first, so that a non-empty update box
        // afterwards can only come from the switch.
        ShowWithNothingToPaint(host.Window());
        ShowWithNothingToPaint(other);
        ASSERT_EQ(s.set(0), 0);
        EXPECT_EQ(s.get(), 0);
        EXPECT_FALSE(TakeUpdateBox(host.Window()).IsEmpty());
        EXPECT_FALSE(TakeUpdateBox(other).IsEmpty());
        // The switch must go back to 1: it belongs to no document, so closing them would not reset
        // it, and the test expects to find it at 1.
        ASSERT_EQ(s.set(1), 0);
    }
    // The document is disposed of while its window still exists; only then is the window
    // destroyed.
    ASSERT_EQ(foDisposeDocument(&more.back()), 0);
    DestroyWindow(other);
}

} // namespace
