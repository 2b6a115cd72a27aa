// The fixture of the text command tests: engine services (which record the document's host
// events and style reports), the real text command makers and the text kit of the engine record
// for one test, and an engine document on a fixed page shown in a hidden window, in which texts
// get their kit objects as they would in the engine.
#pragma once

#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fo_document.h"
#include "fo_text_commands.h"
#include "kit_text_page.h"
#include "vq_command_stack.h"
#include "vq_container_attributes.h"
#include "vq_document_defaults.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_event.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <windows.h>
#undef GetClassInfo
#undef DrawText

class TextCommandTest : public ::testing::Test {
protected:
    TextCommandTest() : previous_(SetTextCommands(&foTextCommands::Instance())) {}
    ~TextCommandTest() override { SetTextCommands(previous_); }

    void SetUp() override {
        document = kit.NewDocument(services, 600, 800, &handle);
        window = kit.windows.back();
    }
    void TearDown() override {
        document.reset();
        services.windowHandle = nullptr;
        handle.document = nullptr;
    }

    // A text over the page with the characters in it, with its kit object.
    VqKitText* AddText(const std::string& characters, const VqRect& bounds = {0, 0, 600, 800}) {
        auto* text = new VqKitText();
        text->SetTranslation(bounds.TopLeft());
        text->SetSizeField({bounds.Width(), bounds.Height()});
        text->AdoptGeometry(new VqGeometry(bounds));
        document->AddChild(text);
        if (text->GetKitObject() && !characters.empty())
            text->SetText(characters.data(), static_cast<int32_t>(characters.size()));
        return text;
    }
    // The document's own main text with the characters in it.
    VqKitText* AddMainText(const std::string& characters) {
        return FillMainText(*document, characters);
    }
    // A frame anchored to the paragraph at anchor of the main text, its top offset below it.
    VqFrameContainer* AddAnchoredFrame(const VqRect& bounds, int32_t anchor, int32_t offset) {
        auto* frame = new VqFrameContainer();
        frame->SetTranslation(bounds.TopLeft());
        frame->SetSizeField({bounds.Width(), bounds.Height()});
        frame->AdoptGeometry(new VqGeometry(bounds));
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        const VqGeometryHint left{1, bounds.left}, top{4, offset}, right{3, bounds.Width()},
            bottom{3, bounds.Height()};
        frame->SetGeometryHints(left, top, right, bottom, 0, 0);
        frame->SetAttribute(new VqVerticalPositionAttribute(anchor));
        document->AddChild(frame);
        // The container anchors itself where it stands; the test wants its own anchor.
        frame->SetGeometryHints(left, top, right, bottom, 0, 0);
        PositionOf(frame)->anchor = anchor;
        document->NotifyExclusionItemChanged(frame, 1, 0, nullptr);
        return frame;
    }
    static VqVerticalPositionAttribute* PositionOf(VqItem* item) {
        return dynamic_cast<VqVerticalPositionAttribute*>(
            item->FindAttribute(VqVerticalPositionAttribute::kId));
    }
    static int32_t TopOffsetOf(VqItem* item) {
        VqGeometryHint left, top, right, bottom;
        item->GetGeometryHints(left, top, right, bottom);
        return top.value;
    }
    static std::string TextOf(VqKitText& text) { return text.GetAllText(); }
    static std::pair<int32_t, int32_t> Selection(VqKitText& text) {
        int32_t start = 0;
        int32_t end = 0;
        text.GetSelection(start, end);
        return {start, end};
    }
    VqCommandStack& Stack() { return document->GetCommandStack(); }
    size_t UndoCount() { return Stack().UndoStack().GetCount(); }
    // One typed key, as the window hands it to the text.
    void Char(VqKitText& text, char key) {
        VqWindow view(window);
        VqItemEvent event(WM_CHAR, &view, static_cast<uint8_t>(key), 0);
        text.HandleChar(event);
    }
    void Type(VqKitText& text, const std::string& keys) {
        for (char c : keys)
            Char(text, c);
    }

    FakeEngineServices services;
    FakeItemCommands commands;
    KitTextPage kit;
    HWND window = nullptr; // the document's (the kit's)
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;

private:
    VqTextCommands* previous_;
};
