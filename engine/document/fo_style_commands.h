// The style commands of containers and the deletion of frames.
//
// foFrameStyleChange and PgCmdSeparatorStyleChange take the container's style at construction
// and give the old style the asked flags of the new one, so Undo applies exactly the fields Do
// changed. A frame style that removes the caption (position 3) takes the caption text into the
// command, and a later style with a caption gives the same text back: commands recorded on that
// text (its deletion, in the same undo step) then find it again.
//
// Every command holds its container through a reference: once the container is gone, CanUndo
// and CanRedo answer false, and Do or Undo called anyway raise (VqNullObject for a frame,
// PgCmdException 102 for a separator) without touching anything.
// Threads: the user-interface thread.
#pragma once

#include "vq_command.h"
#include "vq_container_style.h"
#include "vq_item.h"
#include "vq_item_edit_commands.h"
#include "vq_rect.h"

class foContainer;
class VqFrameContainer;
class VqKitText;

// Removes containers from their parent (foDocument's clear of the selected frames); Do and Undo
// act only while the command can redo or undo.
class PgCmdFrameDelete : public VqOrphanItemCommand {
public:
    PgCmdFrameDelete(VqItem* parent, const VqItemList* items, int16_t undoNameId);
    void Do() override;
    void Undo() override;
};

class foFrameStyleChange : public VqCommand {
public:
    // frame: a frame container (any other container only gets the style applied).
    foFrameStyleChange(foContainer* frame, const ContainerStyle& style, int16_t undoNameId);
    // Deletes a caption text it holds.
    ~foFrameStyleChange() override;
    void Do() override;
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 832 while it holds a caption text, else 272.
    uint32_t GetSize() override;

    const ContainerStyle& GetNewStyle() const { return new_; }
    const ContainerStyle& GetOldStyle() const { return old_; }
    // The caption text taken out of the frame, or null.
    VqKitText* GetHeldText() const { return held_; }

private:
    void Apply(const ContainerStyle& style);

    ContainerStyle new_;
    ContainerStyle old_;
    VqItem::VqItemRef frame_;
    VqKitText* held_ = nullptr; // owned while the frame shows no caption
};

class PgCmdSeparatorStyleChange : public VqCommand {
public:
    PgCmdSeparatorStyleChange(foContainer* separator, const ContainerStyle& style,
                              int16_t undoNameId);
    void Do() override;
    // The old style, then the old bounds when the style moved or resized the separator.
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 264.
    uint32_t GetSize() override;

    const ContainerStyle& GetOldStyle() const { return old_; }

private:
    foContainer& Separator() const;

    ContainerStyle new_;
    ContainerStyle old_;
    VqRect oldBounds_;
    VqItem::VqItemRef separator_;
};
