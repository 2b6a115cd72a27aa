#include "fo_style_commands.h"

#include "fo_container.h"
#include "vq_frame_container.h"

foFrameStyleChange::foFrameStyleChange(foContainer* frame, const ContainerStyle& style,
                                       int16_t undoNameId)
    : VqItemCommand(undoNameId), container_(frame), style_(style) {}

foFrameStyleChange::~foFrameStyleChange() {
    delete keptCaption_;
}

void foFrameStyleChange::Do() {
    VqItemCommand::Do();
    container_->GetStyle(kept_);
    kept_.requestMask = style_.requestMask;
    auto* frame = dynamic_cast<VqFrameContainer*>(container_);
    if (frame && (style_.requestMask & ContainerStyle::kCaptionPosition) &&
        style_.captionPosition == 3 && frame->GetText() && !keptCaption_)
        keptCaption_ = frame->DetachText();
    container_->ApplyStyle(style_);
}

void foFrameStyleChange::Undo() {
    VqItemCommand::Undo();
    auto* frame = dynamic_cast<VqFrameContainer*>(container_);
    if (frame && keptCaption_) {
        VqKitText* caption = keptCaption_;
        keptCaption_ = nullptr;
        frame->SetText(caption);
    }
    container_->ApplyStyle(kept_);
}

uint32_t foFrameStyleChange::GetSize() {
    return 16 + 2 * static_cast<uint32_t>(sizeof(ContainerStyle));
}

PgCmdSeparatorStyleChange::PgCmdSeparatorStyleChange(foContainer* separator,
                                                     const ContainerStyle& style,
                                                     int16_t undoNameId)
    : foFrameStyleChange(separator, style, undoNameId) {}

void PgCmdSeparatorStyleChange::Do() {
    container_->GetBounds(keptBounds_);
    foFrameStyleChange::Do();
}

void PgCmdSeparatorStyleChange::Undo() {
    foFrameStyleChange::Undo();
    container_->SetBounds(keptBounds_, 1, 0);
}
