// The fixture of the text item tests: engine services, item commands and the text kit of the
// engine record for one test, and a FakeFoDocument shown in a hidden window, in which texts
// get their kit objects as they would in the engine.
#pragma once

#include "fake_engine_services.h"
#include "fake_fo_document.h"
#include "fake_item_commands.h"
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

class TextItemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T> static T* Place(T* item, const VqRect& bounds) {
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({bounds.Width(), bounds.Height()});
        item->AdoptGeometry(new VqGeometry(bounds));
        return item;
    }
    // A text in parent with the characters typed in (no kit object: kept as RTF in stream 0).
    VqKitText* AddText(VqItem& parent, const VqRect& bounds, const std::string& text = "text");
    // The document's main text over the whole page.
    VqKitText* AddMainText(const std::string& text = "main");
    // A frame without border in parent (the document when null).
    VqFrameContainer* AddFrame(const VqRect& bounds, VqItem* parent = nullptr);

    static std::string TextOf(VqKitText& text) { return text.GetAllText(); }
    // The content of stream 0 (empty without one).
    static std::string Stream0(VqItem& item);
    // The RTF the writer makes of the text's whole content.
    static std::string RtfOf(VqKitText& text);

    FakeEngineServices services;
    FakeItemCommands commands;
    KitTestEnvironment kit;
    HWND window = nullptr;
    foDocumentDefaults handle; // the document's handle, found through the window
    std::unique_ptr<FakeFoDocument> document;
};
