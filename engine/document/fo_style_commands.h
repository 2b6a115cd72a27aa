// The style-change commands of containers: foFrameStyleChange for frames and
// PgCmdSeparatorStyleChange for separators. Do keeps the container's current style
// (foContainer::GetStyle) and applies the block (foContainer::ApplyStyle); Undo applies the kept
// style with the block's request mask. The separator's command also keeps its bounds, which a
// style may change, and puts them back on undo.
//
// A style that removes a frame's caption takes the caption out first and keeps it, and undo
// gives the same text back before the old style applies: commands recorded on that text
// (its deletion, in the same undo step) then find it again instead of a new empty caption.
//
// The container must outlive the command's use; the document's command stack holds commands
// only while their items live.
#pragma once

#include "vq_command.h"
#include "vq_container_style.h"
#include "vq_rect.h"

#include <memory>

class foContainer;
class VqKitText;

class foFrameStyleChange : public VqItemCommand {
public:
    foFrameStyleChange(foContainer* frame, const ContainerStyle& style, int16_t undoNameId);
    // Deletes a caption it still keeps.
    ~foFrameStyleChange() override;
    void Do() override;
    void Undo() override;
    uint32_t GetSize() override;

    const ContainerStyle& GetBlock() const { return style_; }
    foContainer* GetContainer() const { return container_; }

protected:
    foContainer* container_; // not owned
    ContainerStyle style_;
    ContainerStyle kept_;
    VqKitText* keptCaption_ = nullptr; // owned while the caption is removed
};

class PgCmdSeparatorStyleChange : public foFrameStyleChange {
public:
    PgCmdSeparatorStyleChange(foContainer* separator, const ContainerStyle& style,
                              int16_t undoNameId);
    void Do() override;
    void Undo() override;

private:
    VqRect keptBounds_;
};
