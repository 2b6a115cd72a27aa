// The fixture of the style, separator and link command tests: engine services, the real item
// commands, the text kit of the engine record and an engine document shown in a hidden window
// (600 x 800), in which texts get their kit objects as they do in the engine. The text command
// makers are the test fakes with the style, column, separator and link makers replaced by the
// real ones.
#pragma once

#include "fake_engine_services.h"
#include "fake_fo_document.h"
#include "fake_text_commands.h"
#include "kit_test_environment.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name
#undef DrawText

class VqItemCommands;

// The fakes' makers, with this area's makers making the real commands.
class StyleCommandMakers : public FakeTextCommands {
public:
    VqCommand* NewStyleChange(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                    int16_t undoNameId) override;
    VqCommand* NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                    int16_t undoNameId) override;
    VqCommand* NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) override;
    VqCommand* NewCreateAndInsertTextHyperlink(VqKitText* text,
                                               const HyperlinkInfo& target) override;
    int GetTextHyperlinkRange(VqKitText* text, int32_t& start, int32_t& end) override;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T> static T* Place(T* item, const VqRect& bounds) {
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        return item;
    }
    // A text in parent with the characters set through its kit object.
    VqKitText* AddText(VqItem& parent, const VqRect& bounds, const std::string& text);
    // The document's main text over the whole page.
    VqKitText* AddMainText(const std::string& text);
    // A frame without border or caption in the document.
    VqFrameContainer* AddFrame(const VqRect& bounds);
    // Selects the text alone with the range selected in it.
    void SelectIn(VqKitText& text, int32_t start, int32_t end);

    static std::string TextOf(VqKitText& text) { return text.GetAllText(); }

    FakeEngineServices services;
    KitTestEnvironment kit;
    StyleCommandMakers makers;
    HWND window = nullptr;
    foDocumentDefaults handle;
    std::unique_ptr<FakeFoDocument> document;

private:
    VqItemCommands* previousItemCommands_ = nullptr;
};
