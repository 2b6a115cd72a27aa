/*
 * Applies container styles so that they can be undone, and guards the deletion of frames. Each
 * style command holds two full style records from construction on; Do and Undo differ only in
 * which one they hand to ApplyStyle, so a redo is just another Do.
 */
#include "fo_style_commands.h"

#include "fo_container.h"
#include "vq_exception.h"
#include "vq_frame_container.h"
#include "vq_kit_text.h"

// ---- PgCmdFrameDelete ----

PgCmdFrameDelete::PgCmdFrameDelete(VqItem* parent, const VqItemList* items, int16_t undoNameId)
    : VqOrphanItemCommand(parent, items, undoNameId) {}

void PgCmdFrameDelete::Do() {
    if (CanRedo())
        VqOrphanItemCommand::Do();
}

void PgCmdFrameDelete::Undo() {
    if (CanUndo())
        VqOrphanItemCommand::Undo();
}

// ---- foFrameStyleChange ----

foFrameStyleChange::foFrameStyleChange(foContainer* frame, const ContainerStyle& style,
                                       int16_t undoNameId)
    : VqCommand(undoNameId), new_(style), frame_(frame) {
    if (!frame)
        throw VqNullObject();
    frame->GetStyle(old_);
    // The copied mask also steers Undo: without the caption flag, Apply would never give the
    // detached text back.
    old_.requestMask = style.requestMask;
}

foFrameStyleChange::~foFrameStyleChange() {
    delete held_;
}

bool foFrameStyleChange::CanRedo() {
    return frame_.Get() != nullptr;
}

bool foFrameStyleChange::CanUndo() {
    return frame_.Get() != nullptr;
}

void foFrameStyleChange::Do() {
    VqCommand::Do();
    Apply(new_);
}

void foFrameStyleChange::Undo() {
    VqCommand::Undo();
    Apply(old_);
}

// For a change from caption position 1 to 3, Do detaches the text into held_; Undo applies 1 and
// hands it back.
void foFrameStyleChange::Apply(const ContainerStyle& style) {
    auto* container = dynamic_cast<foContainer*>(frame_.Get());
    if (!container)
        throw VqNullObject();
    if (auto* frame = dynamic_cast<VqFrameContainer*>(container);
        frame && (style.requestMask & ContainerStyle::kCaptionPosition)) {
        if (style.captionPosition == 3) {
            // A text already held is kept, since overwriting the pointer would lose it.
            if (!held_)
                held_ = frame->DetachText();
        } else if (held_) {
            // The frame takes the text over, also when giving it back fails.
            VqKitText* text = held_;
            held_ = nullptr;
            frame->SetText(text);
        }
    }
    container->ApplyStyle(style);
}

uint32_t foFrameStyleChange::GetSize() {
    return held_ ? 832 : 272;
}

// ---- PgCmdSeparatorStyleChange ----

PgCmdSeparatorStyleChange::PgCmdSeparatorStyleChange(foContainer* separator,
                                                     const ContainerStyle& style,
                                                     int16_t undoNameId)
    : VqCommand(undoNameId), new_(style), separator_(separator) {
    if (!separator)
        throw PgCmdException(102);
    // The defaults go in first, so a field that GetStyle leaves alone still has a value.
    separator->GetDefaultStyle(old_);
    separator->GetStyle(old_);
    old_.requestMask = style.requestMask;
    separator->GetBounds(oldBounds_);
}

foContainer& PgCmdSeparatorStyleChange::Separator() const {
    auto* separator = dynamic_cast<foContainer*>(separator_.Get());
    if (!separator)
        throw PgCmdException(102);
    return *separator;
}

bool PgCmdSeparatorStyleChange::CanRedo() {
    return separator_.Get() != nullptr;
}

bool PgCmdSeparatorStyleChange::CanUndo() {
    return separator_.Get() != nullptr;
}

void PgCmdSeparatorStyleChange::Do() {
    // The separator is resolved before the base class call, so a missing one raises before the
    // command's own state changes.
    foContainer& separator = Separator();
    VqCommand::Do();
    separator.ApplyStyle(new_);
}

void PgCmdSeparatorStyleChange::Undo() {
    foContainer& separator = Separator();
    VqCommand::Undo();
    separator.ApplyStyle(old_);
    // The bounds are read only after the old style is on, because applying it can itself move or
    // resize the separator.
    VqRect bounds;
    separator.GetBounds(bounds);
    if (bounds != oldBounds_)
        separator.SetBounds(oldBounds_, 1, 1);
}

uint32_t PgCmdSeparatorStyleChange::GetSize() {
    return 264;
}
