#include "vq_text_commands.h"

#include "vq_exception.h"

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
