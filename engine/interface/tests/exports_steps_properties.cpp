// The run's document settings and states, and the geometry, style and arrangement families over
// the loaded document's frames and separator: each set followed by its get.
#include "exports_script.h"

#include <cstring>
#include <string>

namespace {

// Leaves some values behind on purpose or by need: the background colour set here is what States
// later expects to find unchanged.
void Settings(ExportsScript& s) {
    // Four different values, so two sides exchanged on the way in or out would fail the
    // comparison.
    const MarginsRecord margins{5, 6, 7, 8};
    ASSERT_EQ(FO(s, foSetMargins)(s.handle, &margins), 0);
    const MarginsRecord read = FO(s, foGetMargins)(s.handle);
    EXPECT_EQ(std::memcmp(&read, &margins, sizeof read), 0);
    // Setting the margins counts as a modification. The flag must be seen at 1 before it is
    // cleared, or the 0 afterwards would prove nothing.
    EXPECT_EQ(FO(s, foIsModified)(s.handle), 1);
    ASSERT_EQ(FO(s, foClearModified)(s.handle), 0);
    EXPECT_EQ(FO(s, foIsModified)(s.handle), 0);

    ASSERT_EQ(FO(s, foSetDocumentBGColor)(s.handle, 0x203040), 0);
    EXPECT_EQ(FO(s, foGetDocumentBGColor)(s.handle), 0x203040u);

    auto setScale = FO(s, foSetScalingFactor);
    auto getScale = FO(s, foGetScalingFactor);
    int32_t factor = 0;
    ASSERT_EQ(setScale(s.handle, 0x18000), 0);
    ASSERT_EQ(getScale(s.handle, &factor), 0);
    EXPECT_EQ(factor, 0x18000);
    // Both ends of the range are tried: 0x80 is too small and 0x1000000 too large, and each is
    // refused with the code used for bad arguments.
    EXPECT_EQ(setScale(s.handle, 0x80), 0x4481);
    EXPECT_EQ(setScale(s.handle, 0x1000000), 0x4481);
    // The later steps work on the same document, so the factor is brought back to 0x10000 before
    // going on.
    ASSERT_EQ(setScale(s.handle, 0x10000), 0);
    ASSERT_EQ(getScale(s.handle, &factor), 0);
    EXPECT_EQ(factor, 0x10000);

    using SizeSet = uint16_t (*)(foDocumentDefaults*, const int32_t*);
    using SizeGet = uint16_t (*)(foDocumentDefaults*, int32_t*);
    // The four pairs share their signatures, so one loop can check them all. Each row has its own
    // width and height, and a get that answered from another row's size would fail.
    // foGetSetDocumentSize reads the size that was set, which is not the same question as the
    // actual size asked for further down.
    const struct {
        SizeSet set;
        SizeGet get;
        int32_t size[2];
    } sizes[] = {
        {FO(s, foSetDocumentFormSize), FO(s, foGetDocumentFormSize), {380, 280}},
        {FO(s, foSetDocumentSize), FO(s, foGetSetDocumentSize), {390, 290}},
        {FO(s, foSetMaxDocumentSize), FO(s, foGetMaxDocumentSize), {4000, 5000}},
        {FO(s, foSetMinDocumentSize), FO(s, foGetMinDocumentSize), {100, 120}},
    };
    for (const auto& c : sizes) {
        // The width is printed on failure because it identifies the row.
        ASSERT_EQ(c.set(s.handle, c.size), 0) << c.size[0];
        int32_t got[2] = {};
        ASSERT_EQ(c.get(s.handle, got), 0);
        EXPECT_EQ(got[0], c.size[0]);
        EXPECT_EQ(got[1], c.size[1]);
    }
    ASSERT_EQ(FO(s, foSetDocumentAutoGrow)(s.handle, 0, 1), 0);
    // 9 is neither flag value, so both outputs must have been written. The two directions are set
    // differently, 0 and 1, to catch an exchange.
    uint16_t horizontal = 9, vertical = 9;
    ASSERT_EQ(FO(s, foGetDocumentAutoGrow)(s.handle, &horizontal, &vertical), 0);
    EXPECT_EQ(horizontal, 0);
    EXPECT_EQ(vertical, 1);
    int32_t size[2] = {};
    // This size comes out of the layout and not from a set, so it is only required to be positive.
    ASSERT_EQ(FO(s, foGetActualDocumentSize)(s.handle, size), 0);
    EXPECT_GT(size[0], 0);
    EXPECT_GT(size[1], 0);
    // Cleared so that the numbers from the call above cannot satisfy the next check.
    size[0] = size[1] = 0;
    ASSERT_EQ(FO(s, foGetMinCalcedDocumentSize)(s.handle, size), 0);
    EXPECT_GT(size[1], 0);
}

// Two separate switches, read-only and editing, each block the same set with 0x8480. Both are
// returned to the editable state, because the steps after this one change the document.
void States(ExportsScript& s) {
    auto readOnly = FO(s, foSetReadOnlyState);
    auto isReadOnly = FO(s, foIsReadOnly);
    ASSERT_EQ(readOnly(s.handle, 1), 0);
    EXPECT_EQ(isReadOnly(s.handle), 1);
    // Editing sets are refused and change nothing.
    EXPECT_EQ(FO(s, foSetDocumentBGColor)(s.handle, 0x405060), 0x8480);
    // 0x203040 is the colour that Settings stored, so this step depends on having run after it.
    EXPECT_EQ(FO(s, foGetDocumentBGColor)(s.handle), 0x203040u);
    ASSERT_EQ(readOnly(s.handle, 0), 0);
    EXPECT_EQ(isReadOnly(s.handle), 0);

    auto edit = FO(s, foSetEditState);
    auto editing = FO(s, foGetEditState);
    ASSERT_EQ(edit(s.handle, 0), 0);
    EXPECT_EQ(editing(s.handle), 0);
    // Editing switched off refuses the set just as read-only did, although the read-only state is
    // 0 by now.
    EXPECT_EQ(FO(s, foSetDocumentBGColor)(s.handle, 0x405060), 0x8480);
    ASSERT_EQ(edit(s.handle, 1), 0);
    EXPECT_EQ(editing(s.handle), 1);
}

void BackgroundImage(ExportsScript& s) {
    s.host->answers[200] = 0;
    // The bytes are kept in memory as well as written to a file, so that the saved image can be
    // compared with them at the end.
    const std::string bmp = BmpBytes(16, 8);
    const std::string source = s.Write("back.bmp", bmp);
    auto has = FO(s, foHasBackgroundImage);
    auto formats = FO(s, foFindBackgroundFormats);
    auto save = FO(s, foSaveBackgroundImage);
    EXPECT_EQ(has(s.handle), 0);
    // Without an image there is no format to offer. After the set the answer is 2, and that same
    // number is the format that the successful save passes.
    EXPECT_EQ(formats(s.handle), 0);
    ASSERT_EQ(FO(s, foSetBackgroundImage)(s.handle, source.c_str()), 0);
    EXPECT_EQ(has(s.handle), 1);
    EXPECT_EQ(formats(s.handle), 2);
    const std::string gif = s.folder + "back_out.gif";
    // Format 8 was not among those reported. The refusal must come before the file is created,
    // hence the check that nothing exists at the path.
    EXPECT_EQ(save(s.handle, gif.c_str(), 8), 0x8480);
    EXPECT_FALSE(ExportsScript::Exists(gif));
    const std::string copy = s.folder + "back_out.bmp";
    ASSERT_EQ(save(s.handle, copy.c_str(), 2), 0);
    // Saving in the format the image came in gives back the file byte for byte, not a re-encoded
    // picture.
    EXPECT_EQ(ExportsScript::Read(copy), bmp);
}

// Every frame selected: the text frame and the frames of the picture and the sound.
void SelectFrames(ExportsScript& s) {
    // The export answers with the number of items it selected, so this also fixes how many frames
    // the loaded document has.
    ASSERT_EQ(FO(s, foSelectByType)(s.handle, kKindFrame), 3);
}

// Makes two edits, to the bounds and to the left hint, and takes them back in reverse order. The
// clearing of content at the end is undone too, which leaves the frames as the next steps expect
// them.
void Geometry(ExportsScript& s) {
    SelectFrames(s);
    const BoundsRecord to{120, 60, 30, 50};
    ASSERT_EQ(FO(s, foSetBounds)(s.handle, kKindFrame, &to), 0);
    BoundsRecord bounds{};
    int16_t same = 0;
    ASSERT_EQ(FO(s, foGetBounds)(s.handle, kKindFrame, &bounds, &same), 0);
    EXPECT_EQ(std::memcmp(&bounds, &to, sizeof bounds), 0);
    EXPECT_EQ(same, 1); // every frame where the set put it

    GeometryRecord set;
    // The bits of asked say which members the call is to use, so the others in the record are
    // ignored by this set.
    set.asked = 0x3; // the left hint's kind and value
    set.leftKind = 1;
    set.leftValue = 44;
    ASSERT_EQ(FO(s, foSetGeometry)(s.handle, &set, kKindFrame), 0);
    GeometryRecord got;
    got.asked = 0xFF;
    ASSERT_EQ(FO(s, foGetGeometry)(s.handle, &got, kKindFrame), 0);
    EXPECT_EQ(got.leftKind, 1);
    EXPECT_EQ(got.leftValue, 44);
    EXPECT_NE(got.seen, 0);
    GeometryRecord bad;
    // Kind 5 is refused. It must leave nothing to undo: the undo names below go straight from 35
    // to 23, which a further entry on top would upset.
    bad.asked = 0x3;
    bad.leftKind = 5;
    EXPECT_EQ(FO(s, foSetGeometry)(s.handle, &bad, kKindFrame), 0x4481);
    // The frames go back where they were.
    auto undo = FO(s, foUndo);
    // Undo works from the latest edit back: 35 names the geometry set and 23 the bounds set before
    // it.
    EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), 35);
    ASSERT_EQ(undo(s.handle), 0);
    EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), 23);
    ASSERT_EQ(undo(s.handle), 0);
    ASSERT_EQ(FO(s, foGetBounds)(s.handle, kKindFrame, &bounds, &same), 0);
    // All frames shared one set of bounds after the set. A 0 here shows that they have their
    // different places again.
    EXPECT_EQ(same, 0);

    GeometryRecord calculated;
    // asked is an output as well: 0x100 is not in the 0x0F passed in, so finding it afterwards
    // means the call added it.
    calculated.asked = 0x0F;
    ASSERT_EQ(FO(s, foCalculateGeometryValues)(s.handle, &calculated, kKindFrame), 0);
    EXPECT_EQ(calculated.asked & 0x100, 0x100);

    // Clearing the frames' content takes the text's characters; undo brings them back.
    auto texts = [&] { return s.Count(kKindContainerText); };
    // Counted before the clearing, so that the undo can be held to the same number.
    const int32_t before = texts();
    ASSERT_EQ(FO(s, foClearContent)(s.handle), 0);
    EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), 3);
    ASSERT_EQ(FO(s, foUndo)(s.handle), 0);
    EXPECT_EQ(texts(), before);
}

// Goes through the frames first and the separator second. The exports act on the current
// selection, so each half begins by selecting its own kind.
void Styles(ExportsScript& s) {
    SelectFrames(s);
    const uint32_t face = 0x336699;
    // Index 5 is the face colour: the same value comes back as faceColor in the style read below.
    ASSERT_EQ(FO(s, foSetFrameColor)(s.handle, 5, &face), 0);
    uint32_t color = 0;
    int16_t same = 0;
    ASSERT_EQ(FO(s, foGetFrameColor)(s.handle, 5, &color, &same), 0);
    EXPECT_EQ(color, face);
    EXPECT_EQ(same, 1);

    ContainerStyle margins;
    // requestMask limits a set to the members it names. The face colour read back below is still
    // the one set above, so the margins went in without disturbing it.
    margins.requestMask = ContainerStyle::kInnerMargins;
    margins.innerMargins[0] = 4;
    margins.innerMargins[3] = 6;
    ASSERT_EQ(FO(s, foSetFrameStyle)(s.handle, &margins), 0);
    ContainerStyle frame;
    ASSERT_EQ(FO(s, foGetFrameStyle)(s.handle, &frame), 0);
    // A get ignores what the caller asked and fills in everything, marking that with all bits of
    // the mask.
    EXPECT_EQ(frame.requestMask, 0xFFFFFFFFu);
    EXPECT_EQ(frame.innerMargins[0], 4);
    EXPECT_EQ(frame.innerMargins[3], 6);
    EXPECT_EQ(frame.faceColor, face);
    // The record is reused with one negative margin, which is enough to have the whole set
    // refused.
    margins.innerMargins[1] = -1;
    EXPECT_EQ(FO(s, foSetFrameStyle)(s.handle, &margins), 0x4481);

    ContainerStyle border;
    border.requestMask = ContainerStyle::kBackColor;
    border.backColor = 0x0A0B0C;
    ASSERT_EQ(FO(s, foSetBorderStyle)(s.handle, &border), 0);
    ContainerStyle readBorder;
    ASSERT_EQ(FO(s, foGetBorderStyle)(s.handle, &readBorder), 0);
    EXPECT_EQ(readBorder.backColor, 0x0A0B0Cu);

    // Overwrites the face colour, so it has to come after the checks that still expect it.
    ASSERT_EQ(FO(s, foGuessAndSetFrameColors)(s.handle), 0);
    ASSERT_EQ(FO(s, foGetFrameColor)(s.handle, 5, &color, &same), 0);
    EXPECT_NE(color, face); // derived from the document's background now

    // Replaces the selection of frames; the document has a single separator.
    ASSERT_EQ(FO(s, foSelectByType)(s.handle, kKindSeparator), 1);
    const uint32_t line = 0x0000C0;
    // Index 1 is the line's colour, which the style reports as foreColor.
    ASSERT_EQ(FO(s, foSetSeparatorColor)(s.handle, 1, &line), 0);
    ASSERT_EQ(FO(s, foGetSeparatorColor)(s.handle, 1, &color, &same), 0);
    EXPECT_EQ(color, line);
    EXPECT_EQ(same, 1);
    ContainerStyle thick;
    thick.requestMask = ContainerStyle::kThickness;
    thick.thickness = 3;
    ASSERT_EQ(FO(s, foSetSeparatorStyle)(s.handle, &thick), 0);
    ContainerStyle separator;
    ASSERT_EQ(FO(s, foGetSeparatorStyle)(s.handle, &separator), 0);
    EXPECT_EQ(separator.thickness, 3);
    // Setting only the thickness has kept the colour from the call before.
    EXPECT_EQ(separator.foreColor, line);
    ASSERT_EQ(FO(s, foGuessAndSetSeparatorColors)(s.handle), 0);
    ASSERT_EQ(FO(s, foGetSeparatorColor)(s.handle, 1, &color, &same), 0);
    EXPECT_EQ(color, 0u); // a guessed line is black
}

// Three edits in a row, each with its own undo name, are unwound completely before the locks are
// tried.
void Arrangement(ExportsScript& s) {
    SelectFrames(s);
    EXPECT_EQ(FO(s, foCanArrange)(s.handle), 1);
    ASSERT_EQ(FO(s, foArrange)(s.handle, 1), 0);
    EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), 17);
    EXPECT_EQ(FO(s, foArrange)(s.handle, 5), 0x4481);
    EXPECT_EQ(FO(s, foCanAlign)(s.handle, 1), 1);
    ASSERT_EQ(FO(s, foAlign)(s.handle, 1), 0);
    EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), 19);
    ASSERT_EQ(FO(s, foMakeSameSize)(s.handle, 3), 0);
    EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), 20);
    // The frames go back to their sizes, places and order.
    auto undo = FO(s, foUndo);
    // The names come back in the opposite order to the edits: same size 20, align 19, arrange 17.
    for (int16_t name : {20, 19, 17}) {
        EXPECT_EQ(FO(s, foGetUndoCommand)(s.handle), name);
        ASSERT_EQ(undo(s.handle), 0);
    }
    int16_t same = 0;

    // Position and size locking have the same three signatures, so the table lets one loop check
    // both.
    struct Lock {
        const char* name;
        uint16_t (*lock)(foDocumentDefaults*, uint16_t);
        uint16_t (*canLock)(foDocumentDefaults*, int16_t*, int16_t*);
        uint16_t (*canUnlock)(foDocumentDefaults*, int16_t*, int16_t*);
    };
    const Lock locks[] = {
        {"position", FO(s, foLockPosition), FO(s, foCanLockPosition), FO(s, foCanUnlockPosition)},
        {"size", FO(s, foLockSize), FO(s, foCanLockSize), FO(s, foCanUnlockSize)},
    };
    for (const Lock& l : locks) {
        SCOPED_TRACE(l.name);
        // 5 is no valid answer, so both outputs have to be written by the call.
        int16_t can = 5;
        same = 5;
        ASSERT_EQ(l.canLock(s.handle, &can, &same), 0);
        EXPECT_EQ(can, 1);
        EXPECT_EQ(same, 1);
        // Locking turns the two questions round: unlocking becomes possible and locking no longer
        // is. Passing 0 unlocks again, and the loop ends with the frames free as it found them.
        ASSERT_EQ(l.lock(s.handle, 1), 0);
        ASSERT_EQ(l.canUnlock(s.handle, &can, &same), 0);
        EXPECT_EQ(can, 1);
        EXPECT_EQ(same, 1);
        ASSERT_EQ(l.canLock(s.handle, &can, &same), 0);
        EXPECT_EQ(can, 0);
        ASSERT_EQ(l.lock(s.handle, 0), 0);
        ASSERT_EQ(l.canUnlock(s.handle, &can, &same), 0);
        EXPECT_EQ(can, 0);
    }
}

} // namespace

// Settings has to come before States, which looks for the colour it stored. The last three steps
// select their own items and do not rely on an earlier selection. The lists need not name
// everything a step calls: Geometry and Arrangement use foUndo without listing it.
std::vector<ExportStep> PropertySteps() {
    return {
        {"document settings",
         {"foSetMargins", "foGetMargins", "foClearModified", "foSetDocumentBGColor",
          "foGetDocumentBGColor", "foSetScalingFactor", "foGetScalingFactor",
          "foSetDocumentFormSize", "foGetDocumentFormSize", "foSetDocumentSize",
          "foGetSetDocumentSize", "foSetMaxDocumentSize", "foGetMaxDocumentSize",
          "foSetMinDocumentSize", "foGetMinDocumentSize", "foSetDocumentAutoGrow",
          "foGetDocumentAutoGrow", "foGetActualDocumentSize", "foGetMinCalcedDocumentSize"},
         Settings},
        {"read-only and edit states",
         {"foSetReadOnlyState", "foIsReadOnly", "foSetEditState", "foGetEditState"},
         States},
        {"the background image",
         {"foSetBackgroundImage", "foHasBackgroundImage", "foFindBackgroundFormats",
          "foSaveBackgroundImage"},
         BackgroundImage},
        {"geometry and bounds of the frames",
         {"foSelectByType", "foSetBounds", "foGetBounds", "foSetGeometry", "foGetGeometry",
          "foCalculateGeometryValues", "foClearContent"},
         Geometry},
        {"frame, border and separator styles and colours",
         {"foSetFrameColor", "foGetFrameColor", "foSetFrameStyle", "foGetFrameStyle",
          "foSetBorderStyle", "foGetBorderStyle", "foGuessAndSetFrameColors", "foSetSeparatorColor",
          "foGetSeparatorColor", "foSetSeparatorStyle", "foGetSeparatorStyle",
          "foGuessAndSetSeparatorColors"},
         Styles},
        {"arrange, align, same size and locks",
         {"foCanArrange", "foArrange", "foCanAlign", "foAlign", "foMakeSameSize", "foLockPosition",
          "foCanLockPosition", "foCanUnlockPosition", "foLockSize", "foCanLockSize",
          "foCanUnlockSize"},
         Arrangement},
    };
}
