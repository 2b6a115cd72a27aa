#include "fo_command_fixture.h"

#include "vq_container_attributes.h"
#include "vq_item_edit_commands.h"
#include "vq_selection.h"

void CommandTest::SetUp() {
    previousItemCommands_ = SetItemCommands(&VqEngineItemCommands::Instance());
    document = kit.NewDocument(services, 600, 800, &handle);
    window = kit.windows.back();
}

void CommandTest::TearDown() {
    document.reset();
    services.windowHandle = nullptr;
    handle.document = nullptr;
    SetItemCommands(previousItemCommands_);
}

VqKitText* CommandTest::AddText(VqItem& parent, const VqRect& bounds, const std::string& text) {
    auto* item = Place(new VqKitText(), bounds);
    parent.AddChild(item);
    if (item->GetKitObject())
        item->SetText(text.data(), static_cast<int32_t>(text.size()));
    return item;
}

VqKitText* CommandTest::AddMainText(const std::string& text) {
    return FillMainText(*document, text);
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
