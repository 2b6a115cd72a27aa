// The fixture of the style, separator and link command tests: engine services (which record the
// document's host events and style reports), the real item commands, the text kit of the engine
// record and an engine document on a fixed page shown in a hidden window (600 x 800), in which
// texts get their kit objects as they do in the engine, and the engine's text command makers.
#pragma once

#include "fake_engine_services.h"
#include "fake_text_commands.h"
#include "fo_document.h"
#include "kit_text_page.h"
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
    // The document's own main text (over the whole page) with the characters in it.
    VqKitText* AddMainText(const std::string& text);
    // A frame without border or caption in the document.
    VqFrameContainer* AddFrame(const VqRect& bounds);
    // Selects the text alone with the range selected in it.
    void SelectIn(VqKitText& text, int32_t start, int32_t end);

    static std::string TextOf(VqKitText& text) { return text.GetAllText(); }

    FakeEngineServices services;
    KitTextPage kit;
    FakeTextCommands makers; // the engine's text command makers, logged
    HWND window = nullptr;   // the document's (the kit's)
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;

private:
    VqItemCommands* previousItemCommands_ = nullptr;
};
