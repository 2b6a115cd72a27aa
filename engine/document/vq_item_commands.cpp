#include "vq_item_commands.h"

#include "fo_doc_style_change.h"
#include "fo_link_commands.h"
#include "fo_style_commands.h"
#include "fo_text_edit_commands.h"
#include "vq_exception.h"

#include <memory>

namespace {
VqItemCommands* gCommands = nullptr;
}

VqItemCommands* SetItemCommands(VqItemCommands* commands) {
    VqItemCommands* old = gCommands;
    gCommands = commands;
    return old;
}

VqItemCommands& GetItemCommands() {
    if (!gCommands)
        throw VqNullObject();
    return *gCommands;
}

VqCommand* VqItemCommands::NewFrameStyleChange(foContainer* frame, const ContainerStyle& style,
                                               int16_t undoNameId) {
    return new foFrameStyleChange(frame, style, undoNameId);
}

VqCommand* VqItemCommands::NewSeparatorStyleChange(foContainer* separator,
                                                   const ContainerStyle& style,
                                                   int16_t undoNameId) {
    return new PgCmdSeparatorStyleChange(separator, style, undoNameId);
}

VqCommand* VqItemCommands::NewTextDeletionCommand(VqKitText* text, int16_t undoNameId) {
    return new foTextDeletionCommand(text, undoNameId);
}

VqCommand* VqItemCommands::NewHyperlinkStyleCommand(VqHyperLink* link, int32_t kind, uint32_t color,
                                                    int16_t undoNameId) {
    return new PgCmdHyperlinkStyle(link, kind, color, undoNameId);
}

VqCommand* VqItemCommands::NewRemoveTextHyperlinkCommand(VqTextHyperLink* link) {
    return new RemoveTextHyperlink(link);
}

VqCommand* VqItemCommands::NewFrameDeleteCommand(VqItem* parent, const VqItemList& items,
                                                 int16_t undoNameId) {
    return new PgCmdFrameDelete(parent, &items, undoNameId);
}

VqCommand* VqItemCommands::NewDocumentSizeCommand(foDocument* document, const VqPoint& size,
                                                  int16_t undoNameId) {
    auto command = std::make_unique<PgCmdDocStyleChange>(document, &size, 0,
                                                         PgCmdDocStyleChange::kDocumentSize);
    command->SetUndoNameId(undoNameId);
    return command.release();
}
