// The fixture of the text item tests: engine services, item commands and the text kit of the
// engine record for one test, and an engine document on a fixed page (600 x 800) shown in a
// hidden window, in which texts get their kit objects as they would in the engine. The
// document's host events reach the services, which record them.
#pragma once

#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_document.h"
#include "kit_text_page.h"
#include "noticed_document.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_kit_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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
    // The document's own main text (over the whole page) with the characters in it.
    VqKitText* AddMainText(const std::string& text = "main");
    // A frame without border in parent (the document when null).
    VqFrameContainer* AddFrame(const VqRect& bounds, VqItem* parent = nullptr);

    // The origins the document asked the host to scroll to (event 603), in order. The host
    // takes every request (answer 1): the view stays where it is.
    std::vector<VqPoint> ScrollRequests() const;
    // Forgets the host events and style reports recorded so far.
    void ClearHostLog();
    // Shows the document's window without activating it, with nothing left to paint, so that
    // what the document invalidates can be read back with TakeUpdate.
    void ShowView();
    // A hidden window that shows no document, destroyed with the fixture.
    HWND OtherWindow();
    // The bounding box of the window's update region (empty when nothing awaits painting);
    // then nothing awaits painting.
    VqRect TakeUpdate();

    static std::string TextOf(VqKitText& text) { return text.GetAllText(); }
    // The content of stream 0 (empty without one).
    static std::string Stream0(VqItem& item);
    // The RTF the writer makes of the text's whole content.
    static std::string RtfOf(VqKitText& text);

    FakeEngineServices services;
    FakeItemCommands commands;
    KitTextPage kit;
    HWND window = nullptr;                     // the document's window (the kit's)
    foDocumentDefaults handle;                 // the document's handle, found through the window
    std::unique_ptr<NoticedDocument> document; // keeps the exclusion notices of its items
};
