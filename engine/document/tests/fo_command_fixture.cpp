/*
 * Runs each test with the engine's own item commands installed, and gives the tests the frames and
 * text selections they act on.
 */
#include "fo_command_fixture.h"

#include "vq_container_attributes.h"
#include "vq_item_edit_commands.h"
#include "vq_selection.h"

void CommandTest::SetUp() {
    // The setter hands back the commands it replaces; TearDown reinstates them after the base
    // teardown, mirroring this order.
    previousItemCommands_ = SetItemCommands(&VqEngineItemCommands::Instance());
    EngineDocumentTest::SetUp();
}

void CommandTest::TearDown() {
    EngineDocumentTest::TearDown();
    SetItemCommands(previousItemCommands_);
}

VqFrameContainer* CommandTest::AddFrame(const VqRect& bounds) {
    auto* frame = Place(new VqFrameContainer(), bounds);
    frame->SetAttribute(new VqCaptionPositionAttribute(3));
    document->AddChild(frame);
    return frame;
}

void CommandTest::SelectIn(VqKitText& text, int32_t start, int32_t end) {
    document->GetSelection().Select(&text, 0);
    text.SetSelection(start, end, 0);
}
