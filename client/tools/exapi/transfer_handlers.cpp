// The handlers an install registers while it downloads ("EXAPI_xferInstall" and
// "EXAPI_xferRemove" in the debug list), owner 0, option 1. The transfer engine's own packet,
// download-manager, download-service and frame handlers stay registered from ToolInit to
// ToolEnd (file_transfer.h): the service starts spooled downloads and uploads outside installs.
#include "exapi_state.h"
#include "installer.h"
#include "tool_registrations.h"

namespace {

intptr_t TransferFileHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) {
    try {
        return InstallFileHandler(message, status, unused, args);
    } catch (...) {
        *status = 0;
        return 0;
    }
}

ToolRegistrations& Registrations() {
    static ToolRegistrations registrations = {
        {TOOL_KIND_FILE, TOOL_ID_FILE, TransferFileHandler, ToolRegistrations::Owner::None, 1},
    };
    return registrations;
}

} // namespace

bool RegisterTransferHandlers() {
    if (Registrations().registered())
        return true;
    DebugLine("EXAPI_xferInstall");
    return Registrations().Register();
}

void UnregisterTransferHandlers() {
    if (!Registrations().registered())
        return;
    DebugLine("EXAPI_xferRemove");
    Registrations().Unregister();
}

bool TransferHandlersRegistered() {
    return Registrations().registered();
}
