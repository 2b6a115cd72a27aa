#include "vq_item_commands.h"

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
