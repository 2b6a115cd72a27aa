// kezupdat.
#include "template_tools.h"

#include "kezcore.h"
#include "tool_boxes.h"
#include "tool_module.h"
#include "tool_registrations.h"

namespace kezupdat {
namespace {

// Registers one handler for object messages under the broadcast id, so it also sees objects of
// other tools and has to compare the owner id itself. Init answers -1 when the registration is
// refused, and End takes it back.
HINSTANCE g_instance;

ToolRegistrations& Registrations() {
    static ToolRegistrations registrations{{TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, ObjNotifyHandler,
                                            ToolRegistrations::Owner::Record, 0}};
    return registrations;
}

} // namespace

intptr_t Init(HINSTANCE instance, SharedInfoBlock* block, ToolRecord* record) {
    SetToolPointers(block, record);
    g_instance = instance;
    return Registrations().Register() ? 0 : -1;
}

intptr_t End(intptr_t) {
    Registrations().Unregister();
    return 1;
}

intptr_t ObjNotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const auto* record = reinterpret_cast<const ToolObjectRecord*>(args[0]);
    // Other tools' objects pass without a report, and a null record is skipped too.
    if (record != nullptr && record->ownerToolId == kToolId)
        ToolReportAt(5, "object message %u", message & 0xFFFF);
    return 0;
}

} // namespace kezupdat
