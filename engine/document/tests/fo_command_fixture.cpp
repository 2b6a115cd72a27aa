#include "fo_command_fixture.h"

#include "vq_container_attributes.h"
#include "vq_item_edit_commands.h"
#include "vq_selection.h"

void CommandTest::SetUp() {
    previousItemCommands_ = SetItemCommands(&VqEngineItemCommands::Instance());
    window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 800, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    document = std::make_unique<HostedDocument>(VqWindow(window));
    document->SetSizeField({600, 800});
    document->GetWindow(0)->SetBounds({0, 0, 600, 800});
    services.windowDocument = document.get();
    handle.document = document.get();
    services.windowHandle = &handle;
    document->SetDocumentDefaults(&handle);
}

void CommandTest::TearDown() {
    document.reset();
    services.windowHandle = nullptr;
    handle.document = nullptr;
    if (window)
        DestroyWindow(window);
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
    VqKitText* main = AddText(*document, {0, 0, 600, 800}, text);
    document->SetMainText(main);
    return main;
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
