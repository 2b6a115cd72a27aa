/*
 * Registers a fixed list of handlers in order and removes them in reverse, with registered_
 * marking how far the list got.
 */
#include "tool_registrations.h"

#include "kezcore.h"
#include "tool_module.h"

bool ToolRegistrations::Register() {
    if (registered_ != 0)
        return true;
    ToolRecord* record = ToolRecordOf();
    void* block = record != nullptr ? &record->registration : nullptr;
    for (const Entry& entry : entries_) {
        void* owner = entry.owner == Owner::Record ? block : nullptr;
        if (!RegisterToolHandler(entry.kind, entry.id, entry.handler, owner, entry.option)) {
            Unregister();
            return false;
        }
        // Counted only after success: if the third entry fails, registered_ is 2 and Unregister
        // removes entries 1 and 0.
        ++registered_;
    }
    return true;
}

void ToolRegistrations::Unregister() {
    while (registered_ != 0) {
        const Entry& entry = entries_[--registered_];
        UnregisterToolHandler(entry.kind, entry.id, entry.handler);
    }
}
