// One undo step per effective set: every property export that makes commands (geometry,
// framing, separators, styles and colours, arrangement, document settings, text, links,
// choreography and formatting), checked against one table. A set adds exactly one step under
// its undo name, and foUndo brings back what the export's get answered before; the gets add
// none; the sets that need editing rights change nothing on a read-only document. A second
// table holds the sets that are refused, change nothing or make no command: none adds a step.
#include "property_exports_fixture.h"

#include "vq_geometry_prop.h"
#include "vq_hotspot_hyper_link.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// A case names a target to build and select, a set, and a get that turns the state into text.
// Because states of different types all become strings, a single loop can compare them before the
// set, after it, after undo and after redo.
class UndoTest : public PropertyExportsTest {
protected:
    // What has to exist and be selected before a set can take effect. A set that works on the
    // selection would find nothing to change with the wrong target.
    enum class Target {
        kText,      // the active text of a frame, characters 0 to 5 selected
        kMedia,     // a sound item
        kHotspot,   // a hotspot link
        kDocument,  // nothing selected
        kFrame,     // a frame holding a text
        kFrames,    // two frames of different sizes, the first one first, under a third
        kSeparator, // a separator in the main text
        kMainText,  // the main text, its characters 4 to 7 selected
    };
    // One row of the main table. The functions are std::function and not plain pointers because
    // the foClearContent row captures the fixture to find its frame.
    struct Case {
        const char* name;
        Target target;
        std::function<uint16_t(foDocumentDefaults*)> set;
        // What the export family reads back, as text.
        std::function<std::string(foDocumentDefaults*)> get;
        // Compared with foGetUndoCommand once the set has run. Several exports share a number: the
        // character and paragraph sets below, for example, use 15.
        uint16_t undoName;
        // True adds a pass on a read-only document, where the set must answer 0x8480. False only
        // skips that pass; it does not check that the set works there.
        bool needsEditing;
    };

    // A fresh target of the case, selected.
    void Prepare(Target target) {
        switch (target) {
        case Target::kText:
            ActiveFrameText("first words\rsecond line", 0, 5);
            break;
        case Target::kMedia:
            Select({AddMedia(*sound, VqRect(320, 10, 380, 60))});
            break;
        case Target::kHotspot:
            Select({DocumentBuilder(handle).AddHotspot(VqRect(320, 100, 380, 160))});
            break;
        case Target::kDocument:
            Select({});
            break;
        case Target::kFrame:
            // Kept in the fixture so that a get can look into this frame later, even if undo or
            // redo has changed the selection.
            frame = AddTextFrame(VqRect(10, 10, 200, 100), "frame words");
            Select({frame});
            break;
        case Target::kFrames: {
            // The first frame is 50 by 30 and the second 80 by 80, with no edge or centre in
            // common. Aligning or resizing them therefore has a visible effect.
            VqItem* first = AddFrame(VqRect(10, 10, 60, 40));
            VqItem* second = AddFrame(VqRect(100, 120, 180, 200));
            // Added last, this one lies in front of the two selected frames, so a change of order
            // among the siblings has something to move past.
            AddFrame(VqRect(200, 10, 260, 50)); // above both, not selected
            Select({first, second});
            break;
        }
        case Target::kSeparator:
            Select({AddSeparator(VqRect(0, 0, 100, 6))});
            break;
        case Target::kMainText:
            // The length counts the three breaks: 3 + 1 + 3 + 1 + 5 + 1 = 14. Characters 4 to 7
            // are then exactly "two", without its break.
            MainText().SetText("one\rtwo\rthree\r", 14);
            MainText().SetSelection(4, 7, 0);
            Select({&MainText()});
            break;
        }
    }

    // Where the selected items are: their bounds and their places among their siblings.
    static std::string Placement(foDocumentDefaults* h) {
        std::string out;
        // The iterator holds a pointer to the list, so the list needs a name and has to live as
        // long as the loop. The same goes for the siblings below.
        const VqItemList items = RequireDocument(h).GetSelection().GetItems();
        VqItemListIterator it(&items);
        for (VqItem* item = it.First(); item; item = it.Next()) {
            VqRect r;
            item->GetBounds(r);
            int32_t place = 0;
            // An item without a parent keeps place 0.
            if (VqItem* parent = item->GetParent(0)) {
                const VqItemList siblings = parent->GetChildren();
                VqItemListIterator walk(&siblings);
                // The walk stops at the item itself, so the place is the number of siblings before
                // it.
                for (VqItem* s = walk.First(); s && s != item; s = walk.Next())
                    ++place;
            }
            out += std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                   std::to_string(r.right) + "," + std::to_string(r.bottom) + "@" +
                   std::to_string(place) + ";";
        }
        return out;
    }
    // The frame style fields a container style get reports, as text.
    static std::string Style(uint16_t (*get)(foDocumentDefaults*, ContainerStyle*),
                             foDocumentDefaults* h) {
        ContainerStyle style;
        const uint16_t code = get(h, &style);
        // The return code comes first, so a get that starts or stops failing changes the text even
        // when the style fields stay the same.
        std::string out = std::to_string(code) + ":";
        for (uint32_t v : {style.backColor, style.foreColor, style.shadowColor,
                           style.highlightColor, style.faceColor})
            out += std::to_string(v) + ",";
        for (int32_t v : style.innerMargins)
            out += std::to_string(v) + ",";
        return out + std::to_string(style.thickness) + "," + std::to_string(style.lineKind);
    }
    // The paragraph and character fields of the active text, as text.
    static std::string Paragraph(foDocumentDefaults* h) {
        // The starting values stay in the text if a get writes nothing, so both readings would be
        // equal and the case would fail at its check for a change.
        int16_t justification = -1, leading = -1, size = -1;
        int32_t spacing = -1, styles = -1, uniform = -1;
        uint32_t back = 1;
        foGetJustification(h, &justification, nullptr);
        foGetLineSpacing(h, &spacing, nullptr);
        foGetLeading(h, &leading, nullptr);
        foGetTypeSize(h, &size, nullptr);
        foGetTextStyles(h, &styles, &uniform);
        foGetTextBGColor(h, &back, nullptr);
        return Number(justification) + "," + Number(spacing) + "," + Number(leading) + "," +
               Number(size) + "," + Number(styles) + "," + Number(back);
    }
    // A signed 64-bit parameter holds the int16_t, int32_t and uint32_t values used here without
    // changing them, so a colour with its top bit set does not turn negative.
    static std::string Number(int64_t value) { return std::to_string(value); }
    static std::string Sizes(uint16_t (*get)(foDocumentDefaults*, int32_t*),
                             foDocumentDefaults* h) {
        // The get fills two integers, hence an array and not a single variable. The -1 values stay
        // visible if it writes nothing.
        int32_t size[2] = {-1, -1};
        get(h, size);
        return Number(size[0]) + "," + Number(size[1]);
    }

    std::unique_ptr<VqMemoryStream> sound = SoundStream(8000);
    // Null until the first frame target is made. A get may use it only in a case whose target is
    // kFrame, since Prepare sets it there just before the get runs.
    VqFrameContainer* frame = nullptr; // the last frame target made
};

TEST_F(UndoTest, EveryEffectiveSetIsOneNamedStep) {
    // These are static so that the lambdas can use them, and take their addresses, without
    // capturing anything.
    static const uint32_t kColor = 0x123456;
    static const int32_t kStyle = 0x21;
    static const ChoreographySettings kSettings{9, 4};
    const Case cases[] = {
        {"foSetChoreography", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetChoreography(h, &kSettings); },
         [](foDocumentDefaults* h) {
             ChoreographySettings s{};
             foGetChoreography(h, &s);
             return Number(s.valueA) + "," + Number(s.valueB);
         },
         11, false},
        {"foSetPlayOnDownload", Target::kMedia,
         [](foDocumentDefaults* h) { return foSetPlayOnDownload(h, 1); },
         [](foDocumentDefaults* h) { return Number(foGetPlayOnDownload(h, nullptr)); }, 48, true},
        {"foSetStratum", Target::kMedia, [](foDocumentDefaults* h) { return foSetStratum(h, 7); },
         [](foDocumentDefaults* h) { return Number(foGetStratum(h, nullptr)); }, 42, true},
        {"foSetDefaultHyperlinkColors", Target::kDocument,
         [](foDocumentDefaults* h) {
             // Only the normal colour is asked for, so the visited one may be null. The get below
             // likewise passes null for the outputs it does not need.
             return foSetDefaultHyperlinkColors(h, 1, &kColor, 0, nullptr);
         },
         [](foDocumentDefaults* h) {
             int16_t has = 0;
             uint32_t color = 0;
             foGetDefaultHyperlinkColors(h, &has, &color, nullptr, nullptr);
             return Number(has) + "," + Number(color);
         },
         34, true},
        {"foSetDefaultHyperlinkStyle", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetDefaultHyperlinkStyle(h, &kStyle); },
         [](foDocumentDefaults* h) { return Number(foGetDefaultHyperlinkStyle(h)); }, 34, true},
        {"foSetHyperlinkColors", Target::kHotspot,
         [](foDocumentDefaults* h) { return foSetHyperlinkColors(h, 0, nullptr, 1, &kColor); },
         [](foDocumentDefaults* h) {
             // The set gave only the visited colour, so only the visited outputs are read.
             int16_t seen = 0;
             uint32_t color = 0;
             foGetHyperlinkColors(h, nullptr, nullptr, nullptr, &seen, &color, nullptr);
             return Number(seen) + "," + Number(color);
         },
         34, false},
        {"foCreateHyperlink", Target::kText,
         [](foDocumentDefaults* h) {
             // Both lengths are 0, so the null data pointers are accepted here; a length above 0
             // without its bytes is refused by foSetHyperlinkInfo.
             HyperlinkInfo info{};
             info.kind = 1;
             return foCreateHyperlink(h, &info);
         },
         // A link over the selection reports its whole target.
         [](foDocumentDefaults* h) {
             HyperlinkInfo info{};
             // Without a link over the selection the call leaves the record alone and answers 0
             // here, so this flag alone tells whether the link exists.
             int16_t allSame = 0;
             foGetHyperlinkInfo(h, &info, &allSame);
             return Number(allSame);
         },
         33, true},
        {"foRemoveHyperlink", Target::kHotspot,
         [](foDocumentDefaults* h) { return foRemoveHyperlink(h); },
         [](foDocumentDefaults* h) { return Number(foCountComponentsByType(h, 16)); }, 25, true},
        {"foSetColumns", Target::kText,
         [](foDocumentDefaults* h) { return foSetColumns(h, 2, 30); },
         [](foDocumentDefaults* h) {
             int32_t count = 0;
             uint32_t gap = 0;
             foGetColumns(h, &count, &gap, nullptr, nullptr);
             return Number(count) + "," + Number(gap);
         },
         37, false},
        {"foSetIndent", Target::kText,
         [](foDocumentDefaults* h) { return foSetIndent(h, 3, 12 << 16); },
         [](foDocumentDefaults* h) {
             // The index 3 must match the one given to the set. The value 12 << 16 is 786432: the
             // number 12 above 16 low bits.
             int32_t value = -1;
             foGetIndent(h, 3, &value, nullptr, nullptr);
             return Number(value);
         },
         38, false},
        {"foSetTab", Target::kText,
         [](foDocumentDefaults* h) { return foSetTab(h, 0, 1, 40 << 16); },
         [](foDocumentDefaults* h) {
             // The set adds a tab, so the number of tabs is enough to show the change and its
             // undo.
             uint32_t count = 0;
             foTabCount(h, &count, nullptr);
             return Number(count);
         },
         39, false},
        {"foInsertColumnBreak", Target::kText,
         [](foDocumentDefaults* h) { return foInsertColumnBreak(h); },
         [](foDocumentDefaults* h) {
             // The break becomes part of the text, so its size grows. The size is read from the
             // document's active text, which means undo and redo must leave a text active for this
             // get.
             return Number(RequireDocument(h).GetActiveText()->GetTextSize());
         },
         36, true},
        {"foSetTextFace", Target::kText,
         [](foDocumentDefaults* h) { return foSetTextFace(h, "Courier New"); },
         [](foDocumentDefaults* h) {
             // The get is given no buffer size. A face name in LOGFONTA takes at most 32 bytes
             // with its terminator, which this array matches.
             char face[32] = {};
             foGetTextFace(h, face, nullptr);
             return std::string(face);
         },
         15, false},
        {"foSetTextColor", Target::kText,
         [](foDocumentDefaults* h) { return foSetTextColor(h, &kColor); },
         [](foDocumentDefaults* h) {
             uint32_t color = 0;
             foGetTextColor(h, &color, nullptr);
             return Number(color);
         },
         15, false},
        {"foSetFont", Target::kText,
         [](foDocumentDefaults* h) {
             LOGFONTA font{};
             // In a LOGFONTA a negative height asks for the height of the characters and a
             // positive one for that of the cell, so the sign matters when reading it back.
             font.lfHeight = -30;
             font.lfWeight = 400;
             std::strcpy(font.lfFaceName, "Courier New");
             return foSetFont(h, &font, 0);
         },
         [](foDocumentDefaults* h) {
             LOGFONTA font{};
             foGetFont(h, &font, nullptr);
             return std::string(font.lfFaceName) + "," + Number(font.lfHeight);
         },
         15, false},
        {"foSetJustification", Target::kText,
         [](foDocumentDefaults* h) { return foSetJustification(h, 3); }, Paragraph, 15, false},
        {"foSetLineSpacing", Target::kText,
         [](foDocumentDefaults* h) { return foSetLineSpacing(h, 0x18000); }, Paragraph, 15, false},
        {"foSetLeading", Target::kText, [](foDocumentDefaults* h) { return foSetLeading(h, 6); },
         Paragraph, 15, false},
        {"foSetTypeSize", Target::kText, [](foDocumentDefaults* h) { return foSetTypeSize(h, 31); },
         Paragraph, 15, false},
        {"foSetTextStyles", Target::kText,
         [](foDocumentDefaults* h) { return foSetTextStyles(h, 4, 4, 0); }, Paragraph, 15, false},
        {"foSetTextBGColor", Target::kText,
         [](foDocumentDefaults* h) { return foSetTextBGColor(h, &kColor); }, Paragraph, 15, false},
        {"foSetHFONT", Target::kText,
         [](foDocumentDefaults* h) {
             // The weight of 700 is bold, and the get below reads it back together with the face
             // and the height.
             HFONT font = CreateFontA(-24, 0, 0, 0, 700, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                      "Times New Roman");
             const uint16_t code = foSetHFONT(h, font);
             // The test owns the font and deletes it right after the set. The later get, undo and
             // redo must therefore work from what the document took over, not from this handle.
             DeleteObject(font);
             return code;
         },
         [](foDocumentDefaults* h) {
             LOGFONTA font{};
             foGetFont(h, &font, nullptr);
             return std::string(font.lfFaceName) + "," + Number(font.lfHeight) + "," +
                    Number(font.lfWeight);
         },
         15, false},
        {"foSetColumnStyle", Target::kText,
         [](foDocumentDefaults* h) {
             ColumnStyle style{};
             // The record is first filled with the current style, then three fields are replaced.
             // The mask names those three, so the set is asked for no other field.
             foGetColumnStyle(h, &style);
             style.mask = ColumnStyle::kRuleKind | ColumnStyle::kRuleWidth | ColumnStyle::kColor1;
             style.ruleKind = ColumnStyle::kLines;
             style.ruleWidth = 1;
             style.color1 = kColor;
             return foSetColumnStyle(h, &style);
         },
         [](foDocumentDefaults* h) {
             ColumnStyle style{};
             foGetColumnStyle(h, &style);
             return Number(style.ruleKind) + "," + Number(style.ruleWidth) + "," +
                    Number(style.color1);
         },
         41, false},
        {"foGuessAndSetColumnColors", Target::kText,
         [](foDocumentDefaults* h) { return foGuessAndSetColumnColors(h); },
         [](foDocumentDefaults* h) {
             // The guess may touch any of the four colours, so each is read; a change in one is
             // enough to pass.
             ColumnStyle style{};
             foGetColumnStyle(h, &style);
             return Number(style.color1) + "," + Number(style.color2) + "," + Number(style.color3) +
                    "," + Number(style.color4);
         },
         41, true},
        // Geometry, framing and separators.
        {"foSetGeometry", Target::kFrame,
         [](foDocumentDefaults* h) {
             GeometryRecord record;
             // The asked bits choose the fields that count. Left and top are given with kind and
             // value, while the kinds keep what a new record starts with. Placement then reads the
             // selected frame, which the -1 is expected to reach.
             record.asked = VqGeometryProp::kLeftKind | VqGeometryProp::kLeftValue |
                            VqGeometryProp::kTopKind | VqGeometryProp::kTopValue;
             record.leftValue = 40;
             record.topValue = 70;
             return foSetGeometry(h, &record, -1);
         },
         Placement, 35, false},
        {"foSetBounds", Target::kFrame,
         [](foDocumentDefaults* h) {
             // These differ from the 10, 10, 200, 100 the frame was built with, so the set has an
             // effect.
             const BoundsRecord bounds{120, 60, 30, 50};
             return foSetBounds(h, -1, &bounds);
         },
         Placement, 23, false},
        {"foCreateSeparator", Target::kMainText,
         [](foDocumentDefaults* h) { return foCreateSeparator(h); },
         [](foDocumentDefaults* h) { return Number(foCountComponentsByType(h, kKindSeparator)); },
         49, true},
        {"foMakeFramed", Target::kMainText, [](foDocumentDefaults* h) { return foMakeFramed(h); },
         [](foDocumentDefaults* h) {
             // Two readings are joined because framing has two effects: a frame appears and the
             // main text changes. Undo has to take back both to bring the string back.
             return Number(foCountComponentsByType(h, kKindFrame)) + "," +
                    Number(foGetMainTextLength(h));
         },
         7, true},
        {"foClearContent", Target::kFrame, [](foDocumentDefaults* h) { return foClearContent(h); },
         // The frame's own text, whatever the undo selects.
         [this](foDocumentDefaults*) {
             // This looks at the frame kept by Prepare. If clearing leaves the frame without a
             // text, the answer is "none", which still differs from a size.
             VqKitText* text = TextOf(frame);
             return text ? Number(text->GetTextSize()) : std::string("none");
         },
         3, true},
        // Frame, border and separator styles and colours.
        {"foSetBorderStyle", Target::kFrame,
         [](foDocumentDefaults* h) {
             ContainerStyle style;
             // Only fields named in requestMask are asked for; the others in the record are not
             // meant to be applied.
             style.requestMask = ContainerStyle::kBackColor;
             style.backColor = kColor;
             return foSetBorderStyle(h, &style);
         },
         [](foDocumentDefaults* h) { return Style(foGetBorderStyle, h); }, 16, false},
        {"foSetFrameStyle", Target::kFrame,
         [](foDocumentDefaults* h) {
             ContainerStyle style;
             // The margins are asked for as a group under one bit. Entries 1 and 2 are therefore
             // part of the request too, with the values a new record starts with.
             style.requestMask = ContainerStyle::kInnerMargins;
             style.innerMargins[0] = 7;
             style.innerMargins[3] = 9;
             return foSetFrameStyle(h, &style);
         },
         [](foDocumentDefaults* h) { return Style(foGetFrameStyle, h); }, 16, false},
        {"foSetFrameColor", Target::kFrame,
         [](foDocumentDefaults* h) { return foSetFrameColor(h, 5, &kColor); },
         [](foDocumentDefaults* h) { return Style(foGetFrameStyle, h); }, 16, false},
        {"foGuessAndSetFrameColors", Target::kFrame,
         [](foDocumentDefaults* h) { return foGuessAndSetFrameColors(h); },
         [](foDocumentDefaults* h) { return Style(foGetFrameStyle, h); }, 16, true},
        {"foSetSeparatorStyle", Target::kSeparator,
         [](foDocumentDefaults* h) {
             ContainerStyle style;
             style.requestMask = ContainerStyle::kThickness;
             style.thickness = 5;
             return foSetSeparatorStyle(h, &style);
         },
         [](foDocumentDefaults* h) { return Style(foGetSeparatorStyle, h); }, 31, false},
        {"foSetSeparatorColor", Target::kSeparator,
         [](foDocumentDefaults* h) { return foSetSeparatorColor(h, 1, &kColor); },
         [](foDocumentDefaults* h) { return Style(foGetSeparatorStyle, h); }, 31, false},
        {"foGuessAndSetSeparatorColors", Target::kSeparator,
         [](foDocumentDefaults* h) { return foGuessAndSetSeparatorColors(h); },
         [](foDocumentDefaults* h) { return Style(foGetSeparatorStyle, h); }, 31, true},
        // Arrangement.
        {"foArrange", Target::kFrames, [](foDocumentDefaults* h) { return foArrange(h, 1); },
         Placement, 17, true},
        {"foAlign by the first", Target::kFrames,
         [](foDocumentDefaults* h) { return foAlign(h, 1); }, Placement, 19, true},
        {"foAlign centred", Target::kFrames, [](foDocumentDefaults* h) { return foAlign(h, 11); },
         Placement, 18, true},
        {"foMakeSameSize", Target::kFrames,
         [](foDocumentDefaults* h) { return foMakeSameSize(h, 3); }, Placement, 20, true},
        // Document settings.
        {"foSetMargins", Target::kDocument,
         [](foDocumentDefaults* h) {
             const MarginsRecord margins{5, 6, 7, 8};
             return foSetMargins(h, &margins);
         },
         [](foDocumentDefaults* h) {
             const MarginsRecord m = foGetMargins(h);
             return Number(m.left) + "," + Number(m.top) + "," + Number(m.right) + "," +
                    Number(m.bottom);
         },
         47, false},
        {"foSetDocumentBGColor", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetDocumentBGColor(h, kColor); },
         [](foDocumentDefaults* h) { return Number(foGetDocumentBGColor(h)); }, 28, true},
        {"foSetDocumentFormSize", Target::kDocument,
         [](foDocumentDefaults* h) {
             const int32_t size[2] = {300, 200};
             return foSetDocumentFormSize(h, size);
         },
         [](foDocumentDefaults* h) { return Sizes(foGetDocumentFormSize, h); }, 40, false},
        {"foSetDocumentSize", Target::kDocument,
         [](foDocumentDefaults* h) {
             const int32_t size[2] = {350, 250};
             return foSetDocumentSize(h, size);
         },
         [](foDocumentDefaults* h) { return Sizes(foGetSetDocumentSize, h); }, 30, false},
        {"foSetMaxDocumentSize", Target::kDocument,
         [](foDocumentDefaults* h) {
             const int32_t size[2] = {2000, 3000};
             return foSetMaxDocumentSize(h, size);
         },
         [](foDocumentDefaults* h) { return Sizes(foGetMaxDocumentSize, h); }, 35, false},
        {"foSetMinDocumentSize", Target::kDocument,
         [](foDocumentDefaults* h) {
             // The size limits are set after the document size, which an earlier case left at 350
             // by 250. That lies between this minimum of 100 by 120 and the maximum of 2000 by
             // 3000, so the limits do not clash with it.
             const int32_t size[2] = {100, 120};
             return foSetMinDocumentSize(h, size);
         },
         [](foDocumentDefaults* h) { return Sizes(foGetMinDocumentSize, h); }, 35, false},
        {"foSetDocumentAutoGrow", Target::kDocument,
         [](foDocumentDefaults* h) {
             // The current values are read and flipped, so the set has an effect whatever the
             // document starts with. Fixed values could match the defaults and add no step.
             uint16_t horizontal = 0, vertical = 0;
             foGetDocumentAutoGrow(h, &horizontal, &vertical);
             return foSetDocumentAutoGrow(h, !horizontal, !vertical);
         },
         [](foDocumentDefaults* h) {
             // 9 is neither of the two values the flags are set to, so an output left unwritten is
             // easy to tell from a real answer.
             uint16_t horizontal = 9, vertical = 9;
             foGetDocumentAutoGrow(h, &horizontal, &vertical);
             return Number(horizontal) + "," + Number(vertical);
         },
         35, false},
    };
    // The cases share one document and run in table order. Each ends with a redo, so its change
    // stays in force for the next one. A new case must set a value that differs from what the
    // earlier cases left behind, or it will fail as having no effect.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.target);
        const std::string before = c.get(handle);
        // Counted after Prepare, so that steps made while building the target are not charged to
        // the set.
        const uint32_t steps = UndoSteps();
        if (c.needsEditing) {
            // The refusal is tried first, while the state is still the one read in "before". The
            // lock has to be lifted again before the real set below.
            SetReadOnly(true);
            EXPECT_EQ(c.set(handle), 0x8480);
            EXPECT_EQ(UndoSteps(), steps);
            EXPECT_EQ(c.get(handle), before);
            SetReadOnly(false);
        }
        ASSERT_EQ(c.set(handle), 0);
        const std::string after = c.get(handle);
        // This checks that something changed, not that the value is the one asked for. It also
        // keeps the undo check honest: with equal strings, undo could do nothing and still pass.
        EXPECT_NE(after, before);
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(foGetUndoCommand(handle), c.undoName);
        // The get runs again after this without a new Prepare. For gets that work on the
        // selection, undo and redo must leave the same items selected, or the strings would
        // differ.
        ASSERT_EQ(foUndo(handle), 0);
        EXPECT_EQ(c.get(handle), before);
        ASSERT_EQ(foRedo(handle), 0);
        EXPECT_EQ(c.get(handle), after);
        // The gets themselves made no step.
        EXPECT_EQ(UndoSteps(), steps + 1);
    }
}

// The expected codes fall into two groups. An error means the request was refused; 0 means there
// was nothing to do, or that the change was made without a command. In both, the number of undo
// steps must stay the same.
TEST_F(UndoTest, RefusedNoOpAndCommandlessSetsAddNoStep) {
    static const uint32_t kColor = 0x123456;
    struct Refusal {
        const char* name;
        Target target;
        std::function<uint16_t(foDocumentDefaults*)> set;
        uint16_t code;
    };
    const Refusal cases[] = {
        {"foArrange kind 5", Target::kFrames, [](foDocumentDefaults* h) { return foArrange(h, 5); },
         ENGINE_ERR_BAD_ARGUMENT},
        {"foAlign type 14", Target::kFrames, [](foDocumentDefaults* h) { return foAlign(h, 14); },
         ENGINE_ERR_BAD_ARGUMENT},
        {"foMakeSameSize type 4", Target::kFrames,
         [](foDocumentDefaults* h) { return foMakeSameSize(h, 4); }, ENGINE_ERR_BAD_ARGUMENT},
        {"foAlign with one item", Target::kFrame,
         [](foDocumentDefaults* h) { return foAlign(h, 1); }, 0},
        {"foMakeSameSize with one item", Target::kFrame,
         [](foDocumentDefaults* h) { return foMakeSameSize(h, 3); }, 0},
        {"foSetGeometry kind 5", Target::kFrame,
         [](foDocumentDefaults* h) {
             // The right edge is asked for with both its kind and its value, so the kind 5 is the
             // only thing wrong with the request.
             GeometryRecord record;
             record.asked = VqGeometryProp::kRightKind | VqGeometryProp::kRightValue;
             record.rightKind = 5;
             return foSetGeometry(h, &record, -1);
         },
         ENGINE_ERR_BAD_ARGUMENT},
        {"foSetFrameStyle negative margin", Target::kFrame,
         [](foDocumentDefaults* h) {
             ContainerStyle style;
             style.requestMask = ContainerStyle::kInnerMargins;
             // One negative entry is enough to refuse the whole set. The separator case below does
             // the same with another entry, as it goes through an export of its own.
             style.innerMargins[1] = -1;
             return foSetFrameStyle(h, &style);
         },
         ENGINE_ERR_BAD_ARGUMENT},
        {"foSetSeparatorStyle negative margin", Target::kSeparator,
         [](foDocumentDefaults* h) {
             ContainerStyle style;
             style.requestMask = ContainerStyle::kInnerMargins;
             style.innerMargins[2] = -1;
             return foSetSeparatorStyle(h, &style);
         },
         ENGINE_ERR_BAD_ARGUMENT},
        {"foSetFrameColor kind 6", Target::kFrame,
         [](foDocumentDefaults* h) { return foSetFrameColor(h, 6, &kColor); }, 0},
        {"foMakeFramed over a frame", Target::kFrame,
         [](foDocumentDefaults* h) { return foMakeFramed(h); }, ENGINE_ERR_NOT_APPLICABLE},
        {"foSetColumns count 8", Target::kText,
         [](foDocumentDefaults* h) { return foSetColumns(h, 8, 20); }, ENGINE_ERR_BAD_ARGUMENT},
        {"foSetColumnStyle with no text", Target::kDocument,
         [](foDocumentDefaults* h) {
             // The mask asks for a field, so the request is not empty. It is refused because
             // nothing is selected and there is no text to apply it to.
             ColumnStyle style{};
             style.mask = ColumnStyle::kRuleKind;
             return foSetColumnStyle(h, &style);
         },
         ENGINE_ERR_NOT_APPLICABLE},
        {"foSetDefaultHyperlinkColors asking nothing", Target::kDocument,
         [](foDocumentDefaults* h) {
             // Both colours are given but both flags are 0: the flags decide, so nothing is set
             // and the call still answers 0.
             return foSetDefaultHyperlinkColors(h, 0, &kColor, 0, &kColor);
         },
         0},
        {"foSetPlayOnDownload with no media", Target::kFrame,
         [](foDocumentDefaults* h) { return foSetPlayOnDownload(h, 1); },
         ENGINE_ERR_NOT_APPLICABLE},
        {"foSetBkImageStratum without an image", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetBkImageStratum(h, 3); }, 0},
        {"foSetScalingFactor 0x80", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetScalingFactor(h, 0x80); },
         ENGINE_ERR_BAD_ARGUMENT},
        {"foSetScalingFactor, applied at once", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetScalingFactor(h, 0x18000); }, 0},
        {"foLockPosition", Target::kFrame,
         [](foDocumentDefaults* h) { return foLockPosition(h, 1); }, 0},
        {"foLockSize", Target::kFrame, [](foDocumentDefaults* h) { return foLockSize(h, 1); }, 0},
        {"foSetMainText", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetMainText(h, "replaced"); }, 0},
        {"foInsertMainText", Target::kDocument,
         [](foDocumentDefaults* h) { return foInsertMainText(h, "more", 0); }, 0},
        {"foSetMainTextSelectionRange", Target::kDocument,
         [](foDocumentDefaults* h) { return foSetMainTextSelectionRange(h, 1, -1); }, 0},
        {"foSetSelectionRange", Target::kText,
         [](foDocumentDefaults* h) { return foSetSelectionRange(h, 2, 4); }, 0},
        {"foSetTabList", Target::kText,
         [](foDocumentDefaults* h) {
             // Replacing the tab list makes no step, unlike foSetTab in the first table, which
             // makes one. The two positions are 20 << 16 and 60 << 16, in rising order.
             const TabRecord tabs[2] = {{1, 0, 0, 20 << 16, 0}, {2, 0, 0, 60 << 16, 0}};
             return foSetTabList(h, tabs, 2);
         },
         0},
        // A link's target is no undoable change.
        {"foSetHyperlinkInfo", Target::kHotspot,
         [](foDocumentDefaults* h) {
             // Not const, because the record's data pointer is to non-const bytes. The array has
             // 10 bytes with its terminator, and the length of 9 leaves the terminator out of the
             // target.
             static uint8_t target[] = "elsewhere";
             HyperlinkInfo info{};
             info.kind = 2;
             info.data1 = target;
             info.length1 = 9;
             return foSetHyperlinkInfo(h, &info);
         },
         0},
        {"foRemoveHyperlink with no link", Target::kFrame,
         [](foDocumentDefaults* h) { return foRemoveHyperlink(h); }, 0},
    };
    // The sets that answer 0 can change the shared document for the cases after them. The
    // main-text selection case relies on this: the two cases before it put in the characters it
    // selects from 1 to the end.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame and text cases get their target anew each time, so the locks put on one frame do
        // not carry over to the frame of the next case.
        Prepare(c.target);
        const uint32_t steps = UndoSteps();
        EXPECT_EQ(c.set(handle), c.code);
        // Only the step count is compared here. Whether the document itself stayed as it was is
        // not checked in this loop.
        EXPECT_EQ(UndoSteps(), steps);
    }
}

} // namespace
