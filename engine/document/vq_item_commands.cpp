#include "vq_item_commands.h"

#include "fo_style_commands.h"
#include "vq_exception.h"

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

VqCommand* VqItemCommands::NewTextDeletionCommand(VqKitText*, int16_t) {
    throw VqNullObject();
}

VqCommand* VqItemCommands::NewHyperlinkStyleCommand(VqHyperLink*, int32_t, uint32_t, int16_t) {
    throw VqNullObject();
}

VqCommand* VqItemCommands::NewRemoveTextHyperlinkCommand(VqTextHyperLink*) {
    throw VqNullObject();
}
