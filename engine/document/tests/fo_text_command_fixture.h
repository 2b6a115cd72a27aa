// The fixture of the text command and typing tests: the engine document of EngineDocumentTest
// with the engine's text command makers and the item command doubles, and helpers that anchor
// frames in the main text and type into texts.
#pragma once

#include "engine_document_test.h"
#include "fake_item_commands.h"
#include "fo_text_commands.h"
#include "vq_command_stack.h"
#include "vq_container_attributes.h"
#include "vq_frame_container.h"
#include "vq_item_event.h"
#include "vq_layout_attributes.h"

#include <string>
#include <utility>

class TextCommandTest : public EngineDocumentTest {
protected:
    TextCommandTest() : previous_(SetTextCommands(&foTextCommands::Instance())) {}
    ~TextCommandTest() override { SetTextCommands(previous_); }

    using EngineDocumentTest::AddText;
    // A text of the document over the page (or bounds) with the characters in it.
    VqKitText* AddText(const std::string& characters, const VqRect& bounds = {0, 0, 600, 800}) {
        return AddText(*document, bounds, characters);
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

    FakeItemCommands commands;

private:
    VqTextCommands* previous_;
};
