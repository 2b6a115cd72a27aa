// The engine document's background colour, the style reports to the host (events 500 to 502),
// picking up and applying settings, and the id of the next undo or redo step.
#include "fo_document.h"

#include "vq_image_tiler.h"

#include "fo_doc_style_change.h"
#include "undo_exports.h"
#include "vq_color_attributes.h"
#include "vq_command.h"
#include "vq_command_stack.h"
#include "vq_container_style.h"
#include "vq_document_defaults.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_item_event.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_window.h"

#include <memory>

namespace {

// The events that carry an item's style to the host.
constexpr int16_t kEventTextStyle = 500;
constexpr int16_t kEventSeparatorStyle = 501;
constexpr int16_t kEventFrameStyle = 502;
// The notification that hands applied settings to the children.
constexpr uint32_t kNotifySettingsApplied = 1281;

uint32_t BackColorOf(const VqItem& item) {
    auto* color =
        dynamic_cast<const VqColorAttribute*>(item.FindAttribute(VqBackColorAttribute::kId));
    return color ? color->GetColorRef() : NO_COLOR;
}

// Runs the request over the selection.
void Dispatch(foDocument& document, int32_t kinds, int32_t requestClass, void* data, int32_t get,
              uint16_t undoName) {
    PropertyRequest request;
    request.fieldMask = kinds;
    request.requestClass = requestClass;
    request.data = data;
    request.get = get;
    request.undoName = undoName;
    document.DispatchPropertyRequest(request);
}

// A style block as a get starts it: every field asked, none seen, none agreed.
void StartStyleGet(ContainerStyle& block) {
    block.requestMask = 0xFFFFFFFF;
    block.answeredMask = 0;
    block.sideUniformity = 0;
}

} // namespace

foDocumentDefaults* foDocument::GetShownHandle() {
    VqWindow* window = GetWindow(0);
    VqEngineServices* services = FindEngineServices();
    if (!window || !window->HasHandle() || !services)
        return nullptr;
    return services->HandleFromWindow(window->GetHandle(), 0);
}

// ---- Background colour ----

uint32_t foDocument::GetBackgroundColor(int32_t ask) {
    const uint32_t color = BackColorOf(*this);
    if (color != NO_COLOR)
        return color;
    return ask ? NO_COLOR : GetEngineServices().GetBrowserInfo().backgroundColor;
}

void foDocument::SetBackgroundColor(uint32_t color, int32_t redraw) {
    if (color == NO_COLOR) {
        DeleteAttribute(VqBackColorAttribute::kId);
    } else {
        auto attribute = std::make_unique<VqBackColorAttribute>();
        attribute->SetColorRef(color);
        // The list owns it once it is in.
        SetAttribute(attribute.get());
        attribute.release();
    }
    ApplyBackgroundColor(redraw);
}

void foDocument::ApplyBackgroundColor(int32_t redraw) {
    VqKitText* main = GetMainText();
    if (!main || !main->GetKitObject())
        return;
    const uint32_t color = GetBackgroundColor(0);
    main->SetPageColor(color, redraw);
    if (VqImageTiler* image = GetImageTiler())
        image->SetBackgroundColor(color);
    // Frames may be taken out while they hear of it: the walk runs over a copy.
    const VqItemList children = GetChildren();
    VqItemListIterator it(&children);
    for (VqItem* child = it.First(); child; child = it.Next()) {
        if (auto* frame = dynamic_cast<VqFrameContainer*>(child))
            frame->SetTextsPageColor(color, redraw);
    }
    if (redraw)
        InvalidateView(1);
}

void foDocument::ReapplyBackgroundColor() {
    ApplyBackgroundColor(1);
}

void foDocument::ApplyCreationBackgroundColor(foDocumentDefaults* handle) {
    if (!handle)
        handle = GetShownHandle();
    if (!handle || !handle->creationInfo || !handle->creationInfo->applyBackground)
        return;
    SetBackgroundColor(handle->creationInfo->backgroundColor, 0);
}

// ---- Style reports ----

int32_t foDocument::SendStyleInfo(VqItem* item, int32_t force) {
    // same: the engine record's comparison with the last record of the kind (1 when equal).
    const auto send = [&](int same, int16_t event, void* record) {
        return same && !force ? same : NotifyHost(event, record);
    };
    if (auto* text = dynamic_cast<VqKitText*>(item)) {
        TextDefaultsRecord record;
        text->GetTextInfo(record, 1);
        return send(GetEngineServices().SetLastTextStyle(record), kEventTextStyle, &record);
    }
    if (auto* separator = dynamic_cast<VqSeparator*>(item)) {
        ContainerStyle style;
        separator->GetStyle(style);
        return send(GetEngineServices().SetLastSeparatorStyle(style), kEventSeparatorStyle, &style);
    }
    if (auto* frame = dynamic_cast<VqFrameContainer*>(item)) {
        ContainerStyle style;
        frame->GetStyle(style);
        return send(GetEngineServices().SetLastFrameStyle(style), kEventFrameStyle, &style);
    }
    return 0;
}

// ---- Settings ----

void foDocument::PickupSettings(CreationInfo& out, int32_t keepColor) {
    out = CreationInfoOf(GetShownHandle());
    if (!keepColor)
        out.backgroundColor = GetBackgroundColor(1);
    out.documentText.fieldMask = 0xFFFFFFFF;
    out.documentText.filledFlags = 0;
    out.documentText.styleSame = 0;
    Dispatch(*this, kKindAll, kRequestTextFormat, &out.documentText, 1, 0xFFFF);
    StartStyleGet(out.frame);
    Dispatch(*this, kKindFrame, kRequestContainerStyle, &out.frame, 1, 0xFFFF);
    StartStyleGet(out.separator);
    Dispatch(*this, kKindSeparator, kRequestContainerStyle, &out.separator, 1, 0xFFFF);
}

void foDocument::ApplySettings(const CreationInfo& info, int32_t toSelection, uint32_t blockFlags) {
    // The handlers may keep pointers into the blocks while the group is open: a copy that
    // outlives the group.
    auto copy = std::make_unique<CreationInfo>(info);
    if (!toSelection) {
        // The background colour as one undoable change; then the children take the new
        // defaults (the containers their styles, from the copy).
        // The background image of the settings comes with the media items.
        BeginCommandGroup(45);
        try {
            ExecuteCommand(new PgCmdDocStyleChange(this, &copy->backgroundColor, 1,
                                                   PgCmdDocStyleChange::kBackgroundColor));
            VqItemEvent applied(kNotifySettingsApplied, nullptr, 0,
                                reinterpret_cast<intptr_t>(copy.get()));
            NotifyChildren(applied, 0);
        } catch (...) {
            EndCommandGroup(false);
            throw;
        }
        EndCommandGroup(false);
        return;
    }
    auto* single = dynamic_cast<VqKitText*>(GetSelection().GetSingleItem());
    const bool activeText = single && single->IsAttached();
    BeginCommandGroup(45);
    try {
        if (blockFlags & 7) {
            copy->documentText.fieldMask = 0xC01F;
            copy->documentText.styleMask = 0xFFFFFFFF;
            Dispatch(*this, kKindAll, kRequestTextFormat, &copy->documentText, 0, 15);
        }
        if (!activeText) {
            if (blockFlags & 0x20) {
                copy->frame.requestMask = 0x1FFF;
                Dispatch(*this, kKindFrame, kRequestContainerStyle, &copy->frame, 0, 16);
            }
            if (blockFlags & 0x40) {
                copy->separator.requestMask = 0x1FFF;
                Dispatch(*this, kKindSeparator, kRequestContainerStyle, &copy->separator, 0, 31);
            }
        }
    } catch (...) {
        // What was done stays one step; an open group would swallow every later edit.
        EndCommandGroup(false);
        throw;
    }
    EndCommandGroup(false);
}

// ---- Undo names ----

int16_t foDocument::GetUndoCommandId(int32_t redo) {
    VqCommandStack* stack = FindCommandStack();
    if (!stack)
        return 0;
    VqCommand* top = stack->GetTopCommand(redo ? VqCommandStack::kRedo : VqCommandStack::kUndo);
    return top ? MapUndoNameId(top->GetUndoNameId()) : 0;
}
