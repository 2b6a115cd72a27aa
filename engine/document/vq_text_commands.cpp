/*
 * Holds the process-wide pointer to the text command makers and gives the base versions of three
 * of them, two for pasting and one for a link over a given range.
 */
#include "vq_text_commands.h"

#include "fo_link_commands.h"
#include "fo_text_edit_commands.h"
#include "pgkit.h"
#include "vq_exception.h"

#include <memory>

namespace {
VqTextCommands* gTextCommands = nullptr;
}

VqTextCommands* SetTextCommands(VqTextCommands* commands) {
    VqTextCommands* old = gTextCommands;
    gTextCommands = commands;
    return old;
}

VqTextCommands& GetTextCommands() {
    if (!gTextCommands)
        throw VqNullObject();
    return *gTextCommands;
}

VqCommand* VqTextCommands::NewTextPasteCommand(VqKitText* text, VqStream& stream, int32_t plain,
                                               int16_t undoNameId) {
    return new foTextPasteCommand(text, stream, plain, undoNameId);
}

VqCommand* VqTextCommands::NewTextPasteCommand(VqKitText* text, uintptr_t scrap,
                                               int16_t undoNameId) {
    try {
        return new foTextPasteCommand(text, static_cast<KitRef>(scrap), undoNameId);
    } catch (...) {
        // The maker owns the scrap even when the allocation or the constructor raises, so it is
        // freed before the exception goes on.
        if (scrap)
            DisposeMemory(scrap);
        throw;
    }
}

VqCommand* VqTextCommands::NewCreateAndInsertTextHyperlinkInRange(VqKitText* text,
                                                                  const HyperlinkInfo& target,
                                                                  int32_t start, int32_t end) {
    // The smart pointer frees the command if SetRange raises; release then hands it to the caller.
    auto command = std::make_unique<CreateAndInsertTextHyperlink>(text, target);
    command->SetRange(start, end);
    return command.release();
}
