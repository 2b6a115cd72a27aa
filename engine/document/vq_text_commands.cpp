#include "vq_text_commands.h"

#include "vq_exception.h"

#include "pgkit.h"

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

VqCommand* VqTextCommands::NewTextPasteCommand(VqKitText*, VqStream*, int32_t, int16_t) {
    throw VqNullObject();
}

VqCommand* VqTextCommands::NewTextScrapPasteCommand(VqKitText*, uintptr_t scrap, int16_t) {
    if (scrap)
        DisposeMemory(scrap);
    throw VqNullObject();
}

VqCommand* VqTextCommands::NewCreateAndInsertTextHyperlinkInRange(VqKitText*,
                                                                  const HyperlinkInfo&, int32_t,
                                                                  int32_t) {
    throw VqNullObject();
}
