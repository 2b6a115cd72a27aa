#include "vq_text_commands.h"

#include "fo_link_commands.h"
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

VqCommand* VqTextCommands::NewTextPasteCommand(VqKitText*, VqStream&, int32_t, int16_t) {
    throw VqNullObject();
}

VqCommand* VqTextCommands::NewTextPasteCommand(VqKitText*, uintptr_t scrap, int16_t) {
    if (scrap)
        DisposeMemory(scrap);
    throw VqNullObject();
}

VqCommand* VqTextCommands::NewCreateAndInsertTextHyperlinkInRange(VqKitText* text,
                                                                  const HyperlinkInfo& target,
                                                                  int32_t start, int32_t end) {
    auto command = std::make_unique<CreateAndInsertTextHyperlink>(text, target);
    command->SetRange(start, end);
    return command.release();
}
