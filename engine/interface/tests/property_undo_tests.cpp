// One undo step per effective set: every export of the text, link, choreography and formatting
// families that makes commands, checked against one table. A set adds exactly one step under
// its undo name, and foUndo brings back what the export's get answered before; the gets add
// none; the sets that need editing rights change nothing on a read-only document.
#include "property_exports_fixture.h"

#include "vq_hotspot_hyper_link.h"

#include <functional>
#include <string>

namespace {

class UndoTest : public PropertyExportsTest {
protected:
    enum class Target { kText, kMedia, kHotspot, kDocument };
    struct Case {
        const char* name;
        Target target;
        std::function<uint16_t(foDocumentDefaults*)> set;
        // What the export family reads back, as text.
        std::function<std::string(foDocumentDefaults*)> get;
        uint16_t undoName;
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
            break;
        }
    }

    std::unique_ptr<VqMemoryStream> sound = SoundStream(8000);
};

std::string Number(int64_t value) {
    return std::to_string(value);
}

TEST_F(UndoTest, EveryEffectiveSetIsOneNamedStep) {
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
             int16_t seen = 0;
             uint32_t color = 0;
             foGetHyperlinkColors(h, nullptr, nullptr, nullptr, &seen, &color, nullptr);
             return Number(seen) + "," + Number(color);
         },
         34, false},
        {"foCreateHyperlink", Target::kText,
         [](foDocumentDefaults* h) {
             HyperlinkInfo info{};
             info.kind = 1;
             return foCreateHyperlink(h, &info);
         },
         // A link over the selection reports its whole target.
         [](foDocumentDefaults* h) {
             HyperlinkInfo info{};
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
             int32_t value = -1;
             foGetIndent(h, 3, &value, nullptr, nullptr);
             return Number(value);
         },
         38, false},
        {"foSetTab", Target::kText,
         [](foDocumentDefaults* h) { return foSetTab(h, 0, 1, 40 << 16); },
         [](foDocumentDefaults* h) {
             uint32_t count = 0;
             foTabCount(h, &count, nullptr);
             return Number(count);
         },
         39, false},
        {"foInsertColumnBreak", Target::kText,
         [](foDocumentDefaults* h) { return foInsertColumnBreak(h); },
         [](foDocumentDefaults* h) {
             return Number(RequireDocument(h).GetActiveText()->GetTextSize());
         },
         36, true},
        {"foSetTextFace", Target::kText,
         [](foDocumentDefaults* h) { return foSetTextFace(h, "Courier New"); },
         [](foDocumentDefaults* h) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(c.target);
        const std::string before = c.get(handle);
        const uint32_t steps = UndoSteps();
        if (c.needsEditing) {
            SetReadOnly(true);
            EXPECT_EQ(c.set(handle), 0x8480);
            EXPECT_EQ(UndoSteps(), steps);
            EXPECT_EQ(c.get(handle), before);
            SetReadOnly(false);
        }
        ASSERT_EQ(c.set(handle), 0);
        const std::string after = c.get(handle);
        EXPECT_NE(after, before);
        EXPECT_EQ(UndoSteps(), steps + 1);
        EXPECT_EQ(foGetUndoCommand(handle), c.undoName);
        ASSERT_EQ(foUndo(handle), 0);
        EXPECT_EQ(c.get(handle), before);
        ASSERT_EQ(foRedo(handle), 0);
        EXPECT_EQ(c.get(handle), after);
        // The gets themselves made no step.
        EXPECT_EQ(UndoSteps(), steps + 1);
    }
}

} // namespace
